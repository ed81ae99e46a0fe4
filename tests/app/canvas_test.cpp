/*
 * Each test paints on a white RGB32 image through a QPainterCanvas bound to a QPainter, then reads
 * single pixels back to check where lines, rectangles, ellipses, polygons and text land. Painting
 * happens inside an inner block, so the painter has ended before any pixel is read. The tests
 * cover pen and brush selection, pen width and end caps, edge rules for boxes, the absence of
 * antialiasing, and font selection returning the previous font.
 */
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "app/qpainter_canvas.h"

namespace {

// A 40 by 40 image filled white; white is the "untouched" colour the probes compare against.
QImage Blank() {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

TEST(QPainterCanvas, PixelsLandWhereTheShapesPutThem) {
    QImage img = Blank();
    {
        // The painter and canvas live only in this block, so painting ends at its closing brace,
        // before the probes read pixels.
        QPainter p(&img);
        QPainterCanvas c(p);
        // A pen is given as colour then width; width 0 draws the thinnest line, which the probe at
        // (5,0) finds red.
        c.SelectPen({{255, 0, 0}, 0});
        c.Line({0, 0}, {10, 0});
        c.SetPixel({20, 20}, {0, 0, 255});
        // The box is left, top, right, bottom: it fills x 30 to 32 and y 30 to 31, matching the
        // green and white probes below.
        c.FillRect({30, 30, 33, 32}, {0, 255, 0});
        // A false second field gives a filled brush; the second test shows that true leaves shapes
        // hollow.
        c.SelectBrush({{0, 0, 0}, false});
        c.SelectPen({{0, 0, 0}, 0});
        // The box 0,10,11,21 follows the same edge rule as FillRect: (10,15) is black but (11,15)
        // and (5,21) stay white.
        c.Ellipse({0, 10, 11, 21});
    }
    struct Probe {
        int x, y;
        QColor colour;
    };
    const Probe probes[] = {
        {5, 0, Qt::red},       {20, 20, Qt::blue},       {30, 30, Qt::green}, {32, 31, Qt::green},
        {33, 31, Qt::white},   {32, 32, Qt::white},      // right and bottom edges are excluded
        {5, 15, Qt::black},    {10, 15, Qt::black},      // filled ellipse, inside its box
        {11, 15, Qt::white},   {5, 21, Qt::white},
        {1, 1, Qt::white},     // no antialiasing grey anywhere near the line
    };
    // The coordinates go into the failure message so a failing probe can be named.
    for (const Probe& pr : probes) EXPECT_EQ(img.pixelColor(pr.x, pr.y), pr.colour) << pr.x << "," << pr.y;
}

TEST(QPainterCanvas, WidePensHaveRoundEndsAndHollowBrushesDoNotFill) {
    QImage img = Blank();
    {
        QPainter p(&img);
        QPainterCanvas c(p);
        c.SelectPen({{0, 0, 255}, 10});
        // SelectPen returns the pen that was selected before, here the identical width-10 pen from
        // the previous line.
        Pen old = c.SelectPen({{0, 0, 255}, 10});
        EXPECT_EQ(old.width, 10);
        // A 10-wide line along y 20 from x 10 to 30: (20,24) lies within half the width, (20,27)
        // does not, and (6,20) is 4 pixels before the start but inside the round cap.
        c.Polyline({{10, 20}, {30, 20}});
        c.SelectPen({{0, 0, 0}, 0});
        c.SelectBrush({{0, 0, 0}, true});
        // The square runs from 2 to 8 and is drawn with a width-0 black pen and the hollow brush,
        // so only its outline is painted.
        c.Polygon({{2, 2}, {8, 2}, {8, 8}, {2, 8}});
    }
    EXPECT_EQ(img.pixelColor(20, 24), QColor(Qt::blue));   // half the width below the line
    EXPECT_EQ(img.pixelColor(6, 20), QColor(Qt::blue));    // the round cap reaches past the end
    EXPECT_EQ(img.pixelColor(20, 27), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(2, 5), QColor(Qt::black));    // outline
    EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));    // hollow inside
}

}  // namespace

namespace {

// Text is black or untouched, never grey: with the chosen font and with the device's own.
TEST(QPainterCanvas, TextIsNotAntialiased) {
    // The first pass uses the painter's own font, the second a font selected through the canvas.
    for (bool selectFont : {false, true}) {
        QImage img(200, 30, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            QPainterCanvas c(p);
            if (selectFont) c.SelectFont({"Arial", 80});
            // Both transparent-text passes expect only black glyph pixels on the white fill.
            c.SetTransparentText(true);
            c.Text({1, 1}, "No visualization available");
        }
        int black = 0;
        int other = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor px = img.pixelColor(x, y);
                // A bool adds 0 or 1, so these lines count black pixels and pixels that are
                // neither black nor white.
                black += px == QColor(Qt::black);
                other += px != QColor(Qt::black) && px != QColor(Qt::white);
            }
        // More than 50 black pixels shows that text was drawn at all; no other colour rules out
        // grey edges.
        EXPECT_GT(black, 50) << selectFont;
        EXPECT_EQ(other, 0) << selectFont;
    }
}

}  // namespace

namespace {

TEST(QPainterCanvas, SelectingNoFontGivesBackTheDevicesFont) {
    QImage img(40, 40, QImage::Format_RGB32);
    QPainter p(&img);
    const QString family = p.font().family();
    QPainterCanvas c(p);
    // SelectFont returns the previously selected font, and on a fresh canvas that font has an
    // empty face.
    const Font none = c.SelectFont({"Arial", 80});
    EXPECT_TRUE(none.face.empty());
    // Selecting the empty font returns the Arial one and puts the painter's original family back.
    EXPECT_EQ(c.SelectFont(none), (Font{"Arial", 80}));
    EXPECT_EQ(p.font().family(), family);
    // The restored font must still have a usable height of more than 4 pixels.
    EXPECT_GT(QFontMetrics(p.font()).height(), 4);
}

}  // namespace
