#pragma once
// Starting and ending the application in a test as a user would meet it: a clean profile, the
// display settings at their defaults, and no save prompt when it ends.

#include <QAction>
#include <QSettings>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/doc_window.h"
#include "app/main_frame.h"
#include "app/tsp_app.h"
#include "document/tsp_doc.h"
#include "model/city.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "tests/app/settle.h"
#include "tests/support/temp_dir.h"

inline bool StartApp() {
    CTSPApp::OpenProfile()->clear();
    g_dZoom = 100.0;
    g_nCitySize = 15;
    if (!theApp.InitInstance({"ovix"})) return false;
    Settle();
    return true;
}

inline void EndApp() {
    g_bIdle = true;
    g_bSessionActive = false;
    for (DocWindow* w : theApp.DocWindows()) w->Document().SetModifiedFlag(false);
    theApp.ExitInstance();
}

// A test of the application started in a fresh current folder of its own, with its frame at hand.
class AppInFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(dir.Path());
        ASSERT_TRUE(StartApp());
        frame = theApp.MainFrame();
    }
    void TearDown() override {
        EndApp();
        std::filesystem::current_path(m_oldDir);
    }
    // Runs a menu item as a click would: only when its update rule enables it.
    void Run(const QString& path) {
        Settle();
        QAction* a = frame->FindAction(path);
        ASSERT_NE(a, nullptr) << path.toStdString();
        frame->UpdateCommandUi();
        ASSERT_TRUE(a->isEnabled()) << path.toStdString();
        a->trigger();
        Settle();
    }

    TempDir dir;
    CMainFrame* frame = nullptr;

private:
    std::filesystem::path m_oldDir;
};

// A test list of two three-city problems, a.tsp and b.tsp, as s.testlist in the folder.
inline bool WriteTwoProblemTestList(const TempDir& dir) {
    const std::vector<std::pair<std::string, std::vector<City>>> problems = {
        {"a.tsp", {City(20, 20), City(150, 20), City(80, 120)}},
        {"b.tsp", {City(30, 30), City(160, 40), City(40, 150)}}};
    for (const auto& [name, cities] : problems) {
        CTSPDoc problem;
        problem.m_cities = cities;
        if (!problem.OnSaveDocument(dir.File(name))) return false;
    }
    return WriteFileAtomically(dir.File("s.testlist"), std::string("# s\r\n\r\na.tsp\r\n0\r\nb.tsp\r\n0\r\n"));
}
