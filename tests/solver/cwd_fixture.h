/*
 * Gives each test its own working directory: SetUp saves the current directory in old_ and
 * switches into dir_, TearDown switches back, and the static helpers read, write and test files by
 * plain name, which then resolve inside dir_.
 */
#pragma once
// The engine writes its files in the current directory: run a test inside a fresh folder.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the switch because TearDown needs it; otherwise later tests would keep
        // running in this test's folder.
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
    }
    void TearDown() override { std::filesystem::current_path(old_); }

    static std::vector<unsigned char> Bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Text(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Exists(const std::string& name) { return std::filesystem::exists(name); }
    static void Write(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }

    TempDir dir_;
    std::filesystem::path old_;
};
