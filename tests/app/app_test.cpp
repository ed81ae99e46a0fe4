#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/main_frame.h"
#include "app/settings_store.h"
#include "app/tsp_app.h"
#include "model/random.h"
#include "platform/ui/job_state.h"
#include "platform/ui/ui_port.h"

namespace {

class AppTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (theApp.MainFrame()) theApp.ExitInstance();
        g_bIdle = true;
        g_bBusy = false;
        g_bSessionActive = false;
    }
};

QStringList TopMenus(QMainWindow* w) {
    QStringList out;
    for (QAction* a : w->menuBar()->actions()) out << a->text();
    return out;
}

TEST_F(AppTest, StartUpCreatesTheFrameWithItsMenusToolbarAndStatusBar) {
    ASSERT_TRUE(theApp.InitInstance({}));
    CMainFrame* frame = theApp.MainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(TopMenus(frame), (QStringList{"&File", "Creation", "&Collection", "&Help", "Ovix"}));
    // Six buttons of 60 by 60: the blank ones never enabled.
    QList<QAction*> buttons;
    for (QAction* a : frame->ToolBar()->actions())
        if (!a->isSeparator()) buttons << a;
    ASSERT_EQ(buttons.size(), 6);
    EXPECT_EQ(frame->ToolBar()->iconSize(), QSize(60, 60));
    frame->UpdateCommandUi();
    EXPECT_FALSE(buttons[1]->isEnabled());
    EXPECT_FALSE(buttons[3]->isEnabled());
    for (QAction* b : buttons) EXPECT_TRUE(b->toolTip().isEmpty() || b->toolTip() == b->text());
    Ui().SetStatusText("Problem 1 of 3");
    QApplication::processEvents();
    EXPECT_EQ(frame->MessagePane()->text(), "Problem 1 of 3");
}

TEST_F(AppTest, EnableAndCheckRulesFollowTheJobState) {
    ASSERT_TRUE(theApp.InitInstance({}));
    CMainFrame* frame = theApp.MainFrame();
    QAction* exit = frame->FindAction("&File/E&xit");
    QAction* twister = frame->FindAction("Ovix/&Options/Use Mersenne Twister Randomizer");
    QAction* pixel = frame->FindAction("Ovix/&Options/Pixel Pyramid");
    QAction* archive = frame->FindAction("Ovix/Devel/Archive/Connect...");
    ASSERT_TRUE(exit && twister && pixel && archive);

    struct Row {
        bool idle, busy, session;
        bool exitEnabled, optionsEnabled;
    };
    const Row rows[] = {
        {true, false, false, true, true},
        {false, false, false, true, false},
        {true, true, false, false, false},
        {true, false, true, false, true},
    };
    for (const Row& r : rows) {
        g_bIdle = r.idle;
        g_bBusy = r.busy;
        g_bSessionActive = r.session;
        frame->UpdateCommandUi();
        EXPECT_EQ(exit->isEnabled(), r.exitEnabled) << r.idle << r.busy << r.session;
        EXPECT_EQ(twister->isEnabled(), r.optionsEnabled) << r.idle << r.busy << r.session;
        EXPECT_FALSE(archive->isEnabled());
    }
    g_bIdle = true;
    g_bBusy = false;
    g_bSessionActive = false;
    frame->UpdateCommandUi();
    bool before = g_bUseMersenneTwister.load();
    twister->trigger();
    frame->UpdateCommandUi();
    EXPECT_NE(g_bUseMersenneTwister.load(), before);
    EXPECT_EQ(twister->isChecked(), g_bUseMersenneTwister.load());
    g_bUseMersenneTwister = true;
    pixel->trigger();
    EXPECT_TRUE(g_bPixelPyramid.load());
    EXPECT_FALSE(g_bQuadPyramid.load());
    frame->FindAction("Ovix/&Options/Quad Pyramid")->trigger();
    EXPECT_FALSE(g_bPixelPyramid.load());
    EXPECT_TRUE(g_bQuadPyramid.load());
}

TEST_F(AppTest, ClosingWhileAJobRunsIsRefused) {
    ASSERT_TRUE(theApp.InitInstance({}));
    g_bIdle = false;
    EXPECT_FALSE(theApp.MainFrame()->close());
    EXPECT_TRUE(theApp.MainFrame()->isVisible());
    g_bIdle = true;
}

TEST(Settings, WrittenAtExitAreReadAtTheNextStart) {
    struct Case {
        double zoom;
        bool pixel;
        double zoomBack;
    };
    for (const Case& c : {Case{150.9, true, 150.0}, Case{75.0, false, 75.0}}) {
        g_dZoom = c.zoom;
        g_nCitySize = 9;
        g_bPixelPyramid = c.pixel;
        g_bQuadPyramid = !c.pixel;
        {
            auto p = CTSPApp::OpenProfile();
            WriteProfileSettings(*p);
        }
        g_dZoom = 1;
        g_nCitySize = 1;
        g_bPixelPyramid = !c.pixel;
        g_bQuadPyramid = c.pixel;
        auto p = CTSPApp::OpenProfile();
        ReadProfileSettings(*p);
        EXPECT_EQ(g_dZoom.load(), c.zoomBack);
        EXPECT_EQ(g_nCitySize.load(), 9);
        EXPECT_EQ(g_bPixelPyramid.load(), c.pixel);
        EXPECT_NE(g_bQuadPyramid.load(), g_bPixelPyramid.load());
    }
}

TEST(Settings, StoredValuesAreCheckedAndDefaulted) {
    struct Case {
        const char* key;
        QVariant stored;
        double zoom;
        int citySize;
        bool pixel;
    };
    const Case cases[] = {
        {"Pyramid Settings/pyramid type", 7, 100, 15, false},
        {"Pyramid Settings/pyramid type", 0, 100, 15, true},
        {"Display Settings/city size", -4, 100, 15, false},
        {"Display Settings/city size", "many", 100, 15, false},
        {"Display Settings/zoom", 0, 100, 15, false},
        // The zoom is a 32-bit value read as unsigned.
        {"Display Settings/zoom", -1, 4294967295.0, 15, false},
    };
    for (const Case& c : cases) {
        {
            auto p = CTSPApp::OpenProfile();
            p->clear();
            p->setValue(c.key, c.stored);
        }
        auto p = CTSPApp::OpenProfile();
        ReadProfileSettings(*p);
        EXPECT_EQ(g_dZoom.load(), c.zoom) << c.key;
        EXPECT_EQ(g_nCitySize.load(), c.citySize) << c.key;
        EXPECT_EQ(g_bPixelPyramid.load(), c.pixel) << c.key;
    }
    auto p = CTSPApp::OpenProfile();
    p->clear();
}

}  // namespace
