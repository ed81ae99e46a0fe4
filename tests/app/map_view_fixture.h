#pragma once
// A map view over a small headless document, rendered offscreen, with the display settings and
// the job state at known values.

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/tsp_app.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/draw/map_scale.h"
#include "platform/ui/job_state.h"
#include "pyramids/pyramid.h"

// A pyramid whose every layer is one opaque rectangle over the whole map, so that what is drawn
// above it (white outlines included) stands out.
class FillPyramid : public Pyramid {
public:
    static constexpr Rgb kColour{0, 0, 128};

    bool AskBuildParameters() override { return true; }
    bool AskSolveParameters() override { return true; }
    int Build(const std::vector<City>&, const std::vector<Obstacle>&, const Size&) override { return kBuildDone; }
    void Clear() override {}
    int FindTour() override { return kFindDone; }
    void Draw(Canvas& dc, unsigned level) const override {
        drawnLevels.push_back(level);
        const MapScale scale = MapScale::Current();
        const Point topLeft = scale.ToWindow(Point{0, 0});
        dc.FillRect(Rect{topLeft.x, topLeft.y, topLeft.x + scale.Scaled(m_mapWidth),
                         topLeft.y + scale.Scaled(m_mapHeight)},
                    kColour);
    }
    Tour GetFinalTour() const override { return Tour(); }
    int GetStepTours(std::vector<Tour>&) const override { return 0; }

    mutable std::vector<unsigned> drawnLevels;
};

inline QColor Q(const Rgb& c) { return QColor(c.red, c.green, c.blue); }

class MapViewTest : public ::testing::Test {
protected:
    static constexpr int kMapSize = 200;

    MapViewTest() {
        ResetSettings();
        doc.m_nMapWidth = kMapSize;
        doc.m_nMapHeight = kMapSize;
        view = std::make_unique<CTSPView>(doc);
        view->resize(320, 320);
        view->show();
    }
    ~MapViewTest() override {
        view.reset();
        ResetSettings();
    }

    static void ResetSettings() {
        g_dZoom = 100.0;
        g_nCitySize = 15;
        g_nTourThickness = 5;
        g_nObstacleThickness = 5;
        g_nCursorSize = 20;
        g_bIdle = true;
        g_bBusy = false;
        g_bSessionActive = false;
        g_bQuadPyramid = true;
        g_bPixelPyramid = false;
        g_bFadeTours = false;
    }

    // Puts a FillPyramid under everything at layer 1.
    FillPyramid& ShowFilledLayer(CTSPView& v) {
        auto pyramid = std::make_unique<FillPyramid>();
        pyramid->m_mapWidth = doc.m_nMapWidth;
        pyramid->m_mapHeight = doc.m_nMapHeight;
        FillPyramid& ref = *pyramid;
        doc.m_pyramids.push_back(std::move(pyramid));
        doc.m_pCurrentPyramid = &ref;
        v.m_nLayer = 1;
        return ref;
    }

    // What the viewport shows after the document told its views to redraw.
    QImage Render(CTSPView& v) {
        doc.UpdateAllViews();
        return Grab(v);
    }
    QImage Render() { return Render(*view); }
    // What the viewport shows now, without a redraw request.
    static QImage Grab(CTSPView& v) { return v.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Pixels of a colour inside a rectangle of the image.
    static int Count(const QImage& img, const QRect& r, const QColor& colour) {
        int n = 0;
        for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
                n += img.pixelColor(x, y) == colour;
        return n;
    }

    CTSPDoc doc;
    std::unique_ptr<CTSPView> view;
};
