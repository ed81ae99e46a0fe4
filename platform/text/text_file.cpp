/*
 * Reads and writes whole files with stdio and POSIX calls. Reads fill a cleared container in 64
 * KiB chunks, and ReadTextLines splits that text at line feeds. Replacements go through a synced
 * temporary file renamed over the target; appends are synced and cut back to their old length on
 * failure.
 */
#include "platform/text/text_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string ToTextMode(std::string_view text) {
    std::string out;
    // Reserves room for one added carriage return per 16 bytes; "a\nb" becomes "a\r\nb".
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

namespace {

template <class Container>
bool ReadInto(const std::string& path, Container* out) {
    out->clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    bool ok = true;
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        out->insert(out->end(), buf, buf + n);
        // A short read ends the loop at end of file or on an error, which ferror tells apart.
        if (n < sizeof buf) {
            ok = !std::ferror(f);
            break;
        }
    }
    std::fclose(f);
    return ok;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            // An interrupted call wrote nothing and is retried; a partial write advances the
            // pointer and loops for the rest.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) { return ReadInto(path, bytes); }

bool ReadWholeFile(const std::string& path, std::string* text) { return ReadInto(path, text); }

bool ReadTextLines(const std::string& path, std::vector<std::string>* lines) {
    lines->clear();
    std::string text;
    if (!ReadWholeFile(path, &text)) return false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        // next equals end only for a last line without a line feed, so its trailing carriage
        // return stays: "a\r\nb\r" gives "a" and "b\r".
        if (next != end && stop > start && text[stop - 1] == '\r') --stop;
        lines->emplace_back(text, start, stop - start);
        start = next;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
    std::string temp = path + ".tmp-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data, size) && ::fsync(fd) == 0;
    // mkstemp creates the file private to its owner; give it the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename lives in the folder: without syncing it a power cut may lose the new name
    // while a synced log already names the file.
    const std::size_t slash = path.rfind('/');
    // "maps/a.tsp" syncs "maps", "/a.tsp" syncs "/", and a bare "a.tsp" syncs ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    // From here on the rename has happened, so false means only that the folder could not be
    // synced.
    if (dir < 0) return false;
    ok = ::fsync(dir) == 0;
    ::close(dir);
    return ok;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (fd < 0) return false;
    struct stat before {};
    // The length before writing is what a failed append is cut back to; if it cannot be read
    // nothing is written.
    const bool sized = ::fstat(fd, &before) == 0;
    bool ok = sized && WriteAll(fd, bytes.data(), bytes.size()) && ::fdatasync(fd) == 0;
    // A cut line would run into the next append: back to the length before this one.
    if (!ok && sized && ::ftruncate(fd, before.st_size) == 0) ::fdatasync(fd);
    ok = (::close(fd) == 0) && ok;
    return ok;
}
