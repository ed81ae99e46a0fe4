#pragma once
// Writing a picture of the map in the format its file extension names.

#include <QImage>
#include <string>

enum class ImageSaveResult { written, unsupported, failed };

// ext is the lower-cased extension: "bmp", "gif", "jpg", "jpeg", "png", "tif" or "tiff". The
// file is replaced through a temporary name, so a failed write leaves no file under the path.
ImageSaveResult SaveImage(const QImage& image, const std::string& path, const std::string& ext);

// GIF bytes of the picture: an exact palette for at most 256 colours, else a colour cube.
bool EncodeGif(const QImage& image, std::string* bytes);
