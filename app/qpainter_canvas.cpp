#include "app/qpainter_canvas.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "platform/archive/archive.h"

namespace {

QColor ToQt(const Rgb& c) { return QColor(c.red, c.green, c.blue); }

QPolygon ToQt(const std::vector<Point>& points) {
    QPolygon poly(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) poly.setPoint(static_cast<int>(i), points[i].x, points[i].y);
    return poly;
}

QString Text(std::string_view s) { return QString::fromStdString(Cp1252ToUtf8(s)); }

struct TextPiece {
    int x;  // from the left of the text's box
    QString text;
};
using TextLine = std::vector<TextPiece>;

// Lines of text for a box of the given width: a line feed ends a line, a tab moves on to the
// next column (every eight widths of "x"), and a word that would cross the right edge starts
// a new line, unless it is the line's first.
std::vector<TextLine> LayOutText(const QFontMetrics& fm, int width, const QString& text) {
    const int column = std::max(1, 8 * fm.horizontalAdvance(QLatin1Char('x')));
    std::vector<TextLine> lines;
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    if (paragraphs.size() > 1 && paragraphs.back().isEmpty()) paragraphs.removeLast();  // the text's last line feed
    for (QString paragraph : paragraphs) {
        if (paragraph.endsWith(QLatin1Char('\r'))) paragraph.chop(1);
        TextLine line;
        int x = 0;
        auto breakLine = [&] {
            lines.push_back(std::move(line));
            line.clear();
            x = 0;
        };
        const QStringList cells = paragraph.split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c) {
            if (c > 0) {
                x = (x / column + 1) * column;
                if (x >= width && !line.empty()) breakLine();
            }
            const QString& cell = cells[c];
            for (int i = 0; i < cell.size();) {
                // A word with the blanks before it.
                int j = i;
                while (j < cell.size() && cell[j] == QLatin1Char(' ')) ++j;
                while (j < cell.size() && cell[j] != QLatin1Char(' ')) ++j;
                QString word = cell.mid(i, j - i);
                i = j;
                if (x > 0 && x + fm.horizontalAdvance(word) > width) {
                    breakLine();
                    word = word.trimmed();
                }
                line.push_back({x, word});
                x += fm.horizontalAdvance(word);
            }
        }
        breakLine();
    }
    return lines;
}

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
    m_stamps.clear();
    for (const CachedPen& cached : m_penCache) {
        if (cached.used && cached.pen == m_pen) {
            m_painter.setPen(cached.qpen);
            return;
        }
    }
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
    m_penCache[m_nextPenSlot] = CachedPen{true, m_pen, pen};
    m_nextPenSlot = (m_nextPenSlot + 1) % 4;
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
    m_stamps.clear();
    if (brush.hollow)
        m_painter.setBrush(Qt::NoBrush);
    else
        m_painter.setBrush(ToQt(brush.colour));
    return old;
}

Font QPainterCanvas::SelectFont(const Font& font) {
    Font old = m_font;
    m_font = font;
    m_metrics.reset();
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
    if (points.size() < 2) return;
    // The map's strokes are short: no allocation for them.
    constexpr std::size_t kShort = 8;
    if (points.size() <= kShort) {
        QPoint q[kShort];
        for (std::size_t i = 0; i < points.size(); ++i) q[i] = QPoint(points[i].x, points[i].y);
        m_painter.drawPolyline(q, static_cast<int>(points.size()));
        return;
    }
    m_painter.drawPolyline(ToQt(points));
}

void QPainterCanvas::Polygon(const std::vector<Point>& points) {
    if (!points.empty()) m_painter.drawPolygon(ToQt(points), Qt::OddEvenFill);
}

void QPainterCanvas::Ellipse(const Rect& box) {
    // The ellipse fits inside the box with its right and bottom edges left out.
    m_painter.drawEllipse(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1));
}

const QImage* QPainterCanvas::EllipseStamp(int width, int height) {
    const QPaintEngine* engine = m_painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    // A high-density device draws the ellipse finer than a stamp of window pixels would be.
    if (m_painter.device() && m_painter.device()->devicePixelRatio() != 1.0) return nullptr;
    const QTransform& t = m_painter.worldTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return nullptr;
    if (width <= 0 || height <= 0 || width > 256 || height > 256) return nullptr;
    for (const Stamp& s : m_stamps)
        if (s.width == width && s.height == height) return &s.image;
    // Room for the pen around the box.
    m_stampMargin = std::max(m_pen.width, 1) + 2;
    QImage image(width + 2 * m_stampMargin, height + 2 * m_stampMargin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHints(m_painter.renderHints());
        p.setPen(m_painter.pen());
        p.setBrush(m_painter.brush());
        p.drawEllipse(QRect(m_stampMargin, m_stampMargin, width - 1, height - 1));
    }
    m_stamps.push_back(Stamp{width, height, std::move(image)});
    return &m_stamps.back().image;
}

void QPainterCanvas::Ellipses(const std::vector<Rect>& boxes) {
    // Without antialiasing every pixel of the ellipse is opaque and the rest transparent, and an
    // ellipse's pixels move with whole-pixel shifts of its box: stamping one image gives the
    // same picture as drawing each, at a fraction of the cost.
    for (const Rect& box : boxes) {
        const QImage* stamp = m_painter.testRenderHint(QPainter::Antialiasing) ? nullptr
                                                                                : EllipseStamp(box.Width(), box.Height());
        if (!stamp) {
            Ellipse(box);
            continue;
        }
        m_painter.drawImage(QPoint(box.left - m_stampMargin, box.top - m_stampMargin), *stamp);
    }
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
    // A map labels every city: the pen is put back by hand and the metrics kept per font,
    // rather than saving the painter's whole state each time.
    if (!m_metrics) m_metrics.emplace(m_painter.font());
    const QFontMetrics& fm = *m_metrics;
    const QPen pen = m_painter.pen();
    m_painter.setPen(Qt::black);
    QString t = ::Text(text);
    if (!m_transparentText)
        m_painter.fillRect(QRect(at.x, at.y, fm.horizontalAdvance(t), fm.height()), Qt::white);
    m_painter.drawText(QPoint(at.x, at.y + fm.ascent()), t);
    m_painter.setPen(pen);
}

void QPainterCanvas::TextInRect(const Rect& rect, std::string_view text) { TextLinesInRect(rect, text, 0); }

int QPainterCanvas::TextLinesInRect(const Rect& rect, std::string_view text, int first) {
    m_painter.save();
    m_painter.setPen(Qt::black);
    const QRect r(rect.left, rect.top, rect.Width(), rect.Height());
    if (!m_transparentText) m_painter.fillRect(r, Qt::white);
    m_painter.setClipRect(r, Qt::IntersectClip);
    // The painter's metrics are the device's: on a printer, tab columns and line breaks fall
    // where they fall on the screen, in inches.
    const QFontMetrics fm = m_painter.fontMetrics();
    const std::vector<TextLine> lines = LayOutText(fm, r.width(), ::Text(text));
    const int count = static_cast<int>(lines.size());
    int k = std::max(first, 0);
    for (int y = r.top(); k < count && y + fm.height() <= r.top() + r.height(); ++k, y += fm.lineSpacing())
        for (const TextPiece& piece : lines[static_cast<std::size_t>(k)])
            m_painter.drawText(QPoint(r.left() + piece.x, y + fm.ascent()), piece.text);
    m_painter.restore();
    return k < count ? k : -1;
}
