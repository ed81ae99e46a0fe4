/*
 * Gives each document test a fresh CTSPDoc with a RecordingView attached, run inside a temporary
 * folder, plus helpers that list city points and hand-build little-endian file bytes. Members are
 * built in declaration order, so m_oldDir captures the original folder before the constructor body
 * switches into dir. The destructor detaches the view and restores the folder before any member is
 * destroyed. The job globals are reset on both sides, so one test's session flags cannot reach the
 * next.
 */
#pragma once
// A document driven headlessly: scripted answers, a view that records what it was told, a
// fresh current folder (the error log lands there) and the shared job state at its start values.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document_view.h"
#include "document/tsp_doc.h"
#include "platform/text/text_file.h"
#include "platform/ui/job_state.h"
#include "platform/ui/scripted_ui.h"
#include "tests/support/temp_dir.h"

class RecordingView : public DocumentView {
public:
    // Each hook only records: it counts updates and mouse resets, keeps each modified flag passed
    // in, and reads the title back from the document at the moment of notification.
    void OnDocumentUpdate(CTSPDoc&) override { ++updates; }
    void OnModifiedChanged(CTSPDoc&, bool modified) override { modifiedChanges.push_back(modified); }
    void OnTitleChanged(CTSPDoc& doc) override { titles.push_back(doc.GetTitle()); }
    void ResetMouseDownAction() override { ++mouseResets; }

    int updates = 0;
    std::vector<bool> modifiedChanges;
    std::vector<std::string> titles;
    int mouseResets = 0;
};

// The document's cities as points, in order.
inline std::vector<Point> CityPoints(const CTSPDoc& doc) {
    std::vector<Point> out;
    for (const City& c : doc.m_cities) out.push_back(c.GetPoint());
    return out;
}

class DocTest : public ::testing::Test {
protected:
    DocTest() : m_oldDir(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.Path());
        ResetJobState();
        doc.AddView(&view);
    }
    // Members are destroyed in reverse order, so view goes before doc; removing it first leaves
    // the document holding no pointer to it.
    ~DocTest() override {
        doc.RemoveView(&view);
        ResetJobState();
        std::filesystem::current_path(m_oldDir);
    }

    static void ResetJobState() {
        g_bIdle = true;
        g_bBusy = false;
        g_bAbortRequested = false;
        g_bSessionActive = false;
        g_nSessionKind = 0;
        g_bPixelPyramid = true;
        g_bQuadPyramid = false;
        g_dZoom = kDefaultZoom;
        g_nCitySize = kDefaultCitySize;
    }

    std::string ErrorLog() const {
        std::string text;
        ReadWholeFile(dir.File("error.log"), &text);
        return text;
    }

    ScriptedUi ui;
    TempDir dir;
    CTSPDoc doc;
    RecordingView view;

private:
    std::filesystem::path m_oldDir;
};

// Little-endian bytes of the files, built by hand.
class ByteWriter {
public:
    // Casting to uint32 before shifting keeps a negative value from sign-extending: -2 gives the
    // bytes FE FF FF FF.
    ByteWriter& I32(std::int32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    // The IEEE bits are copied out and written low byte first whatever the host order, so 1.0
    // gives 00 00 00 00 00 00 F0 3F.
    ByteWriter& F64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        return *this;
    }
    ByteWriter& U8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};
