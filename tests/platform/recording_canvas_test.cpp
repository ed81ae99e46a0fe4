/*
 * Checks RecordingCanvas, a drawing surface that logs each call as one text line and tracks the
 * selected pen, brush, font and text transparency. Each selection returns the object it replaces,
 * so a caller can restore the previous selection afterwards. Calls() returns the log in call order
 * until ClearCalls empties it.
 */
#include "platform/draw/recording_canvas.h"

#include <gtest/gtest.h>

namespace {

TEST(RecordingCanvas, SelectionsReturnWhatTheyReplace) {
    RecordingCanvas dc;
    const Pen red{{255, 0, 0}, 3};
    EXPECT_EQ(dc.SelectPen(red), (Pen{{0, 0, 0}, 0}));  // a device context starts with a one-pixel black pen
    EXPECT_EQ(dc.SelectPen(Pen{}), red);
    // The initial brush is solid white. The bool marks a hollow brush, which is logged as "brush
    // hollow" in the next test.
    EXPECT_EQ(dc.SelectBrush(Brush{{1, 2, 3}, false}), (Brush{{255, 255, 255}, false}));
    EXPECT_EQ(dc.CurrentBrush().colour, (Rgb{1, 2, 3}));
    // The initial font is a default-constructed Font.
    EXPECT_EQ(dc.SelectFont(Font{"Arial", 80}), Font{});
    EXPECT_EQ(dc.SelectFont(Font{}), (Font{"Arial", 80}));
}

TEST(RecordingCanvas, LogsEveryCallInOrder) {
    RecordingCanvas dc;
    dc.SelectPen({{255, 255, 255}, 5});
    dc.SelectBrush({{}, true});
    dc.SetTransparentText(true);
    dc.Line({1, 2}, {3, 4});
    dc.Polyline({{0, 0}, {5, 0}, {5, 5}});
    dc.Polygon({{0, 0}, {2, 0}, {1, -1}});
    dc.Ellipse({100, 200, 130, 230});
    dc.FillRect({0, 0, 10, 20}, {0, 50, 235});
    dc.SetPixel({7, 8}, {128, 128, 128});
    dc.Text({1, 1}, "No visualization available while process is working.");
    dc.TextInRect({0, 2, 100, 50}, "Tour: a\tb");
    // Each entry is the call name followed by its arguments. Points are written as x,y, rectangles
    // as four comma-separated numbers, colours as r,g,b, and the pen width after "w". Text is
    // logged verbatim, tab included.
    const std::vector<std::string> expected = {
        "pen 255,255,255 w5",
        "brush hollow",
        "transparent 1",
        "line 1,2 3,4",
        "polyline 0,0 5,0 5,5",
        "polygon 0,0 2,0 1,-1",
        "ellipse 100,200,130,230",
        "fill 0,0,10,20 0,50,235",
        "pixel 7,8 128,128,128",
        "text 1,1 No visualization available while process is working.",
        "textrect 0,2,100,50 Tour: a\tb",
    };
    EXPECT_EQ(dc.Calls(), expected);
    EXPECT_TRUE(dc.TransparentText());
    dc.ClearCalls();
    EXPECT_TRUE(dc.Calls().empty());
}

}  // namespace
