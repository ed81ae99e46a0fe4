#pragma once
// Runs scripts written into a fresh folder, with a recording UI, and builds the texts a user
// would see.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/own_progress.h"
#include "platform/ui/scripted_ui.h"
#include "scripting/script_v2/interpreter.h"
#include "tests/support/temp_dir.h"

class ScriptTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = dir.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Loads and runs the script in a new interpreter, kept in `interp` for inspection.
    bool Run(const std::string& text, OwnProgressDialog* dialog = nullptr, const std::string& name = "main.tsps") {
        std::string path = Write(name, text);
        interp = std::make_unique<TSPScript::ScriptInterpreter>(dialog, dialog ? &dialog->Progress() : nullptr);
        interp->SetRunFolder(dir.Path().string());
        EXPECT_TRUE(interp->LoadScriptFile(path));
        return interp->RunLines(nullptr);
    }
    // Runs more lines in the same interpreter, its variables kept.
    bool RunMore(const std::string& text) {
        interp->m_lines.clear();
        std::size_t b = 0;
        while (b < text.size()) {
            std::size_t e = text.find('\n', b);
            if (e == std::string::npos) e = text.size();
            interp->m_lines.push_back(text.substr(b, e - b) + "\n");
            b = e + 1;
        }
        interp->m_nLineCount = static_cast<int>(interp->m_lines.size());
        return interp->RunLines(nullptr);
    }
    std::string Report(const std::string& message, int line, int programLine, const std::string& file = "main.tsps") {
        return "Script Error: " + message + "\nScript File: " + dir.File(file) + "\nScript Line: " +
               std::to_string(line) + "\nProgram File: TSPScript\nProgram Line: " + std::to_string(programLine);
    }
    template <class T>
    T* Var(const std::string& name) {
        return static_cast<T*>(interp->m_vars.FindVariable(name));
    }

    TempDir dir;
    ScriptedUi ui;
    std::unique_ptr<TSPScript::ScriptInterpreter> interp;
};
