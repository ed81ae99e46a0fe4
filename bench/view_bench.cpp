// Times one scene of the map view (cities and one tour in quad mode) on a 2100 by 2100 image
// against the floor of the same discs and tour strokes drawn by plain QPainter batch calls, on
// random cities of a 2048 map with a short (serpentine strips, as a heuristic's) and a
// random-order tour; then the printed page of the scene at the printer's 1200 dpi, as a PDF.
// One thread; fixed seeds; the best of several runs.
//
//   view_bench [cities ...]   (default: 1000 10000 100000)

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/qpainter_canvas.h"
#include "app/tsp_view.h"
#include "document/tsp_doc.h"
#include "platform/draw/map_scale.h"
#include "platform/draw/tour_colours.h"
#include "platform/ui/job_state.h"

namespace {

constexpr int kMap = 2048;
constexpr int kImage = 2100;

double Best(int runs, const std::function<void()>& f) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::vector<Point> RandomCities(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(0, kMap - 1);
    std::vector<Point> out(static_cast<std::size_t>(n));
    for (Point& p : out) p = Point{coord(rng), coord(rng)};
    return out;
}

// Horizontal strips about twice the mean spacing high, walked left to right and back.
std::vector<int> StripOrder(const std::vector<Point>& cities) {
    const int n = static_cast<int>(cities.size());
    const int strips = std::max(1, static_cast<int>(std::sqrt(n / 2.0)));
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    auto strip = [&](int i) { return std::min(strips - 1, cities[static_cast<std::size_t>(i)].y * strips / kMap); };
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int sa = strip(a), sb = strip(b);
        if (sa != sb) return sa < sb;
        const int xa = cities[static_cast<std::size_t>(a)].x, xb = cities[static_cast<std::size_t>(b)].x;
        return sa % 2 == 0 ? xa < xb : xa > xb;
    });
    return order;
}

std::vector<int> RandomOrder(int n, unsigned seed) {
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    std::mt19937 rng(seed);
    std::shuffle(order.begin(), order.end(), rng);
    return order;
}

// The plain floor: one brush for all discs, one thick and one thin drawLines pass over all sides,
// with the view's round pens, or with Qt's default pens (square caps, bevel joins), which stroke
// faster but are not the view's picture.
void PlainBatch(QImage& image, const std::vector<Point>& cities, const std::vector<Point>& tour, bool roundPens) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const MapScale scale = MapScale::Current();
    p.setPen(QPen(Qt::white, 0));
    p.setBrush(QColor(255, 0, 0));
    for (const Point& c : cities) {
        const Rect box = scale.DiscBox(c);
        p.drawEllipse(QRect(box.left, box.top, box.Width() - 1, box.Height() - 1));
    }
    std::vector<QLine> sides;
    sides.reserve(tour.size());
    for (std::size_t k = 0; k + 1 < tour.size(); ++k) {
        const Point a = scale.ToWindow(tour[k]);
        const Point b = scale.ToWindow(tour[k + 1]);
        sides.emplace_back(a.x, a.y, b.x, b.y);
    }
    const int thickness = g_nTourThickness.load();
    const Qt::PenCapStyle cap = roundPens ? Qt::RoundCap : Qt::SquareCap;
    const Qt::PenJoinStyle join = roundPens ? Qt::RoundJoin : Qt::BevelJoin;
    QPen thick(Qt::black, scale.Scaled(thickness), Qt::SolidLine, cap, join);
    p.setPen(thick);
    p.drawLines(sides.data(), static_cast<int>(sides.size()));
    const Rgb colour = TourColourOf(0);
    QPen thin(QColor(colour.red, colour.green, colour.blue), scale.Scaled(std::max(thickness - 2, 0)), Qt::SolidLine,
              cap, join);
    p.setPen(thin);
    p.drawLines(sides.data(), static_cast<int>(sides.size()));
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // One core: Qt may otherwise split image work across its thread pool.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 100000};

    g_dZoom = 100.0;
    g_bIdle = true;
    g_bBusy = false;
    g_bQuadPyramid = true;
    g_bPixelPyramid = false;
    QTemporaryDir scratch;

    std::printf("%-9s %-8s %10s %11s %9s %10s %6s %14s %6s %14s\n", "cities", "tour", "scene ms", "(cities ms",
                "tour ms)", "batch ms", "ratio", "square pens ms", "ratio", "print page ms");
    for (int n : sizes) {
        for (bool strips : {true, false}) {
            const std::vector<Point> cities = RandomCities(n, 12345u + static_cast<unsigned>(n));
            const std::vector<int> order = strips ? StripOrder(cities) : RandomOrder(n, 777u);
            CTSPDoc doc;
            doc.m_nMapWidth = kMap;
            doc.m_nMapHeight = kMap;
            for (const Point& c : cities) doc.m_cities.emplace_back(c.x, c.y);
            Tour tour;
            tour.name = "Bench tour";
            for (int i : order) {
                tour.points.push_back(cities[static_cast<std::size_t>(i)]);
                tour.ids.push_back(i);
            }
            tour.points.push_back(tour.points.front());
            tour.ids.push_back(tour.ids.front());
            doc.m_tours.push_back(tour);
            CTSPView view(doc);

            QImage image(kImage, kImage, QImage::Format_RGB32);
            const int runs = n >= 100000 ? 3 : 7;
            const double scene = Best(runs, [&] {
                image.fill(Qt::white);
                QPainter p(&image);
                QPainterCanvas canvas(p);
                view.DrawScene(canvas);
            });
            auto layer = [&](bool (CTSPView::*draw)(Canvas&)) {
                return Best(runs, [&] {
                    image.fill(Qt::white);
                    QPainter p(&image);
                    QPainterCanvas canvas(p);
                    (view.*draw)(canvas);
                });
            };
            const double discs = layer(&CTSPView::DrawCities);
            const double strokes = layer(&CTSPView::DrawTours);
            const double batch = Best(runs, [&] { PlainBatch(image, cities, tour.points, true); });
            const double square = Best(runs, [&] { PlainBatch(image, cities, tour.points, false); });
            double print = 0;
            if (n <= 10000) {
                const QString pdf = scratch.filePath("page.pdf");
                print = Best(3, [&] { view.PrintToFile(pdf); });
            }
            std::printf("%-9d %-8s %10.1f %11.1f %9.1f %10.1f %6.2f %14.1f %6.2f %14s\n", n,
                        strips ? "short" : "random", scene * 1e3, discs * 1e3, strokes * 1e3, batch * 1e3, scene / batch,
                        square * 1e3, scene / square, print > 0 ? std::to_string(static_cast<int>(print * 1e3)).c_str() : "-");
            std::fflush(stdout);
        }
    }
    return 0;
}
