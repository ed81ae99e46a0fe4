/*
 * Turns a QImage into file bytes and writes them under a path in one step. GIF goes through giflib
 * with a palette built here: the picture's own colours when there are at most 256, otherwise a
 * fixed 6×7×6 cube with each channel rounded to its nearest level. BMP, JPEG, PNG and TIFF go
 * through Qt's own writers into memory, and either way the bytes reach disk only through
 * WriteFileAtomically.
 */
#include "app/image_export.h"

#include <QBuffer>
#include <gif_lib.h>

#include <map>
#include <vector>

#include "platform/text/text_file.h"

namespace {

// giflib's write callback: appends the bytes to the std::string passed as user data and reports
// all of them written.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::string*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    return length;
}

// Levels of the cube used when a picture has more than 256 colours: 6 reds, 7 greens, 6 blues.
constexpr int kRedLevels = 6;
constexpr int kGreenLevels = 7;
constexpr int kBlueLevels = 6;

// Rounds a 0 to 255 channel to the nearest of levels steps; for example Level(200, 6) is (200·5 +
// 127) / 255 = 4, and 255 always gives levels − 1.
int Level(int value, int levels) { return (value * (levels - 1) + 127) / 255; }

}  // namespace

bool EncodeGif(const QImage& source, std::string* bytes) {
    // RGB32 stores every pixel as 0xffRRGGBB, so the scan lines below can be read as QRgb whatever
    // the source format.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    // GIF stores width and height in 16 bits, so larger or empty pictures are refused.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;

    std::map<QRgb, int> index;
    // Collecting stops at 257 distinct colours, which is enough to know the exact palette cannot
    // be used.
    for (int y = 0; y < height && index.size() <= 256; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width && index.size() <= 256; ++x) index.emplace(line[x] & 0xFFFFFF, 0);
    }
    const bool exact = index.size() <= 256;
    std::vector<GifColorType> colours;
    if (exact) {
        // The map keeps the colours sorted, and each gets its position in the palette as its
        // index.
        for (auto& [rgb, i] : index) {
            i = static_cast<int>(colours.size());
            colours.push_back({static_cast<GifByteType>(qRed(rgb)), static_cast<GifByteType>(qGreen(rgb)),
                               static_cast<GifByteType>(qBlue(rgb))});
        }
    } else {
        // 6·7·6 = 252 entries, laid out so entry (r·7 + g)·6 + b holds those levels.
        for (int r = 0; r < kRedLevels; ++r)
            for (int g = 0; g < kGreenLevels; ++g)
                for (int b = 0; b < kBlueLevels; ++b)
                    colours.push_back({static_cast<GifByteType>(r * 255 / (kRedLevels - 1)),
                                       static_cast<GifByteType>(g * 255 / (kGreenLevels - 1)),
                                       static_cast<GifByteType>(b * 255 / (kBlueLevels - 1))});
    }
    // Starting at 2 keeps a one-colour picture at a legal palette size; 3 colours give 4 and 252
    // give 256.
    int size = 2;  // a palette's size is a power of two
    while (size < static_cast<int>(colours.size())) size *= 2;
    colours.resize(static_cast<std::size_t>(size), GifColorType{0, 0, 0});

    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    if (!map) return false;
    bytes->clear();
    int error = 0;
    GifFileType* gif = EGifOpen(bytes, AppendGifBytes, &error);
    bool ok = gif != nullptr;
    if (ok) {
        ok = EGifPutScreenDesc(gif, width, height, map->BitsPerPixel, 0, map) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        std::vector<GifPixelType> row(static_cast<std::size_t>(width));
        for (int y = 0; ok && y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb rgb = line[x] & 0xFFFFFF;
                // The cube index uses the palette's layout; for colour 0xC8FF00 it is (4·7 + 6)·6
                // + 0 = 204.
                row[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(
                    exact ? index[rgb]
                          : (Level(qRed(rgb), kRedLevels) * kGreenLevels + Level(qGreen(rgb), kGreenLevels)) * kBlueLevels +
                                Level(qBlue(rgb), kBlueLevels));
            }
            ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
        }
        // The file is closed even after a failed step, and success needs every step to have
        // succeeded.
        ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    }
    GifFreeMapObject(map);
    return ok;
}

ImageSaveResult SaveImage(const QImage& image, const std::string& path, const std::string& ext) {
    std::string bytes;
    // Any extension other than the listed ones returns unsupported before any bytes are made.
    if (ext == "gif") {
        if (!EncodeGif(image, &bytes)) return ImageSaveResult::failed;
    } else {
        const char* format = nullptr;
        if (ext == "bmp")
            format = "BMP";
        else if (ext == "jpg" || ext == "jpeg")
            format = "JPEG";
        else if (ext == "png")
            format = "PNG";
        else if (ext == "tif" || ext == "tiff")
            format = "TIFF";
        else
            return ImageSaveResult::unsupported;
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        // Qt's writer fills an in-memory buffer first, so nothing touches the path until the whole
        // picture is encoded.
        if (!image.save(&buffer, format)) return ImageSaveResult::failed;
        bytes.assign(data.constData(), static_cast<std::size_t>(data.size()));
    }
    return WriteFileAtomically(path, bytes) ? ImageSaveResult::written : ImageSaveResult::failed;
}
