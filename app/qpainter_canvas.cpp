#include "app/qpainter_canvas.h"

#include <QPaintDevice>
#include <QPolygon>

#include "platform/archive/archive.h"

namespace {

QColor ToQt(const Rgb& c) { return QColor(c.red, c.green, c.blue); }

QPolygon ToQt(const std::vector<Point>& points) {
    QPolygon poly(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) poly.setPoint(static_cast<int>(i), points[i].x, points[i].y);
    return poly;
}

QString Text(std::string_view s) { return QString::fromStdString(Cp1252ToUtf8(s)); }

}  // namespace

QPainterCanvas::QPainterCanvas(QPainter& painter) : m_painter(painter) {
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setRenderHint(QPainter::TextAntialiasing, false);
    // The device's own font too: text lands in whole pixels of its colour.
    m_deviceFont = m_painter.font();
    m_deviceFont.setStyleStrategy(QFont::NoAntialias);
    m_painter.setFont(m_deviceFont);
    m_brush = Brush{};
    m_painter.setBrush(QColor(255, 255, 255));
    ApplyPen();
}

void QPainterCanvas::ApplyPen() {
    QPen pen(ToQt(m_pen.colour));
    pen.setStyle(Qt::SolidLine);
    if (m_pen.width <= 1) {
        pen.setWidth(0);  // cosmetic: one pixel whatever the transform
        pen.setCapStyle(Qt::SquareCap);
    } else {
        pen.setWidth(m_pen.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    m_painter.setPen(pen);
}

Pen QPainterCanvas::SelectPen(const Pen& pen) {
    Pen old = m_pen;
    m_pen = pen;
    ApplyPen();
    return old;
}

Brush QPainterCanvas::SelectBrush(const Brush& brush) {
    Brush old = m_brush;
    m_brush = brush;
    if (brush.hollow)
        m_painter.setBrush(Qt::NoBrush);
    else
        m_painter.setBrush(ToQt(brush.colour));
    return old;
}

Font QPainterCanvas::SelectFont(const Font& font) {
    Font old = m_font;
    m_font = font;
    if (font.face.empty()) {  // back to the device's own
        m_painter.setFont(m_deviceFont);
        return old;
    }
    QFont f(QString::fromStdString(font.face));
    // Points to pixels at the device's own resolution.
    int dpi = m_painter.device() ? m_painter.device()->logicalDpiY() : 96;
    f.setPixelSize(std::max(1, font.tenthsOfPoint * dpi / 720));
    f.setStyleStrategy(QFont::NoAntialias);
    m_painter.setFont(f);
    return old;
}

void QPainterCanvas::SetTransparentText(bool transparent) { m_transparentText = transparent; }

void QPainterCanvas::Line(const Point& from, const Point& to) { m_painter.drawLine(from.x, from.y, to.x, to.y); }

void QPainterCanvas::Polyline(const std::vector<Point>& points) {
    if (points.size() >= 2) m_painter.drawPolyline(ToQt(points));
}

void QPainterCanvas::Polygon(const std::vector<Point>& points) {
    if (!points.empty()) m_painter.drawPolygon(ToQt(points), Qt::OddEvenFill);
}

void QPainterCanvas::Ellipse(const Rect& box) {
    // The ellipse fits inside the box with its right and bottom edges left out.
    m_painter.drawEllipse(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1));
}

void QPainterCanvas::FillRect(const Rect& rect, const Rgb& colour) {
    m_painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQt(colour));
}

void QPainterCanvas::SetPixel(const Point& at, const Rgb& colour) {
    m_painter.save();
    m_painter.setPen(QPen(ToQt(colour), 0));
    m_painter.drawPoint(at.x, at.y);
    m_painter.restore();
}

void QPainterCanvas::Text(const Point& at, std::string_view text) {
    m_painter.save();
    m_painter.setPen(Qt::black);
    QString t = ::Text(text);
    QFontMetrics fm(m_painter.font());
    if (!m_transparentText)
        m_painter.fillRect(QRect(at.x, at.y, fm.horizontalAdvance(t), fm.height()), Qt::white);
    m_painter.drawText(QPoint(at.x, at.y + fm.ascent()), t);
    m_painter.restore();
}

void QPainterCanvas::TextInRect(const Rect& rect, std::string_view text) {
    m_painter.save();
    m_painter.setPen(Qt::black);
    QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    if (!m_transparentText) m_painter.fillRect(r, Qt::white);
    m_painter.drawText(r, Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop, ::Text(text));
    m_painter.restore();
}
