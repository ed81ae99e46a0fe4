/*
 * Implements CArchive over an in-memory byte vector: writes append little-endian fields to it,
 * reads advance a position through it, and every read first checks the bytes left with
 * RequireBytes. Strings and counts use escalating length prefixes, which ReadStringLength and
 * ReadCount decode in the same order that WriteString and WriteCount encode them. Separate helpers
 * convert between Windows-1252 and UTF-16 or UTF-8 through a table for the bytes 0x80-0x9F.
 */
#include "platform/archive/archive.h"

#include <cstring>

namespace {

// Windows-1252 bytes 0x80-0x9F; 0 marks the five unassigned ones.
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code points below 0x80 and from 0xA0 to 0xFF are the same byte; others are looked up in the
// table and become '?' when absent.
char ToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    // The five unassigned bytes stand for the C1 controls of the same value.
    if (c >= 0x80 && c < 0xA0 && kCp1252High[c - 0x80] == 0) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<char>(0x80 + i);
    return '?';
}

char32_t FromCp1252(unsigned char b) {
    // An unassigned byte maps to itself, which ToCp1252 turns back into the same byte.
    if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : b;
    return b;
}

}  // namespace

CArchive::CArchive() : m_mode(store) {}

CArchive::CArchive(std::vector<std::uint8_t> bytes) : m_mode(load), m_data(std::move(bytes)) {}

CArchive::CArchive(std::string_view bytes) : m_mode(load), m_data(bytes.begin(), bytes.end()) {}

void CArchive::ThrowEndOfFile() {
    throw ArchiveException(ArchiveException::endOfFile, "Unexpected end of file.");
}

void CArchive::ThrowBadFile(const std::string& what) {
    throw ArchiveException(ArchiveException::generic, what);
}

void CArchive::WriteBytes(const void* data, std::size_t n) {
    // A loading archive refuses writes with readOnly.
    if (m_mode != store) throw ArchiveException(ArchiveException::readOnly, "Archive is loading.");
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_data.insert(m_data.end(), p, p + n);
}

void CArchive::WriteU8(std::uint8_t v) { WriteBytes(&v, 1); }

void CArchive::WriteU16(std::uint16_t v) {
    // Low byte first: 0x1234 is written as 34 12.
    std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    WriteBytes(b, 2);
}

void CArchive::WriteU32(std::uint32_t v) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    WriteBytes(b, 4);
}

void CArchive::WriteU64(std::uint64_t v) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    WriteBytes(b, 8);
}

void CArchive::WriteDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    WriteU64(bits);
}

void CArchive::WriteFloat(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    WriteU32(bits);
}

void CArchive::WriteString(std::string_view s) {
    const std::size_t n = s.size();
    // Example: 10 bytes take one length byte; 300 take FF 2C 01; 65534 and up take FF FF FF and a
    // uint32. The uint16 form stops below 65534 because ReadStringLength reads 0xFFFE as the
    // Unicode tag and 0xFFFF as the uint32 escape.
    if (n < 255) {
        WriteU8(static_cast<std::uint8_t>(n));
    } else if (n < 65534) {
        WriteU8(0xFF);
        WriteU16(static_cast<std::uint16_t>(n));
    } else {
        if (n > 0xFFFFFFFFu) throw ArchiveException(ArchiveException::generic, "String too long for an archive.");
        WriteU8(0xFF);
        WriteU16(0xFFFF);
        WriteU32(static_cast<std::uint32_t>(n));
    }
    WriteBytes(s.data(), n);
}

void CArchive::WriteCount(std::size_t n) {
    // 0xFFFF itself is the escape, so 65535 and up are written as FF FF and a uint32: 70000
    // becomes FF FF 70 11 01 00.
    if (n < 0xFFFF) {
        WriteU16(static_cast<std::uint16_t>(n));
    } else {
        if (n > 0xFFFFFFFFu) throw ArchiveException(ArchiveException::generic, "Array too long for an archive.");
        WriteU16(0xFFFF);
        WriteU32(static_cast<std::uint32_t>(n));
    }
}

void CArchive::RequireBytes(std::size_t count, std::size_t elementSize) const {
    if (m_mode != load) throw ArchiveException(ArchiveException::writeOnly, "Archive is storing.");
    // Dividing the bytes left, rather than multiplying the count, cannot overflow; an element size
    // of 0 checks only the mode.
    if (elementSize != 0 && count > BytesLeft() / elementSize) ThrowEndOfFile();
}

void CArchive::ReadBytes(void* data, std::size_t n) {
    RequireBytes(n, 1);
    // Skipped for zero bytes so that an empty vector's data pointer never reaches memcpy.
    if (n) std::memcpy(data, m_data.data() + m_pos, n);
    m_pos += n;
}

std::uint8_t CArchive::ReadU8() {
    std::uint8_t b;
    ReadBytes(&b, 1);
    return b;
}

std::uint16_t CArchive::ReadU16() {
    std::uint8_t b[2];
    ReadBytes(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t CArchive::ReadU32() {
    std::uint8_t b[4];
    ReadBytes(b, 4);
    std::uint32_t v = 0;
    // Built from the last byte down, so the first byte read ends up lowest.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

std::uint64_t CArchive::ReadU64() {
    std::uint8_t b[8];
    ReadBytes(b, 8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
    return v;
}

double CArchive::ReadDouble() {
    std::uint64_t bits = ReadU64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

float CArchive::ReadFloat() {
    std::uint32_t bits = ReadU32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

std::size_t CArchive::ReadStringLength(bool* unicode) {
    *unicode = false;
    std::uint8_t b = ReadU8();
    if (b < 0xFF) return b;
    std::uint16_t w = ReadU16();
    // After the 0xFF escape, 0xFFFE marks a UTF-16 string whose length prefix starts again from
    // one byte.
    if (w == 0xFFFE) {
        // Unicode tag: the length that follows counts 16-bit characters.
        *unicode = true;
        b = ReadU8();
        if (b < 0xFF) return b;
        w = ReadU16();
    }
    // 0xFFFF escapes once more to a uint32 length.
    if (w < 0xFFFF) return w;
    return ReadU32();
}

std::string CArchive::ReadString() {
    bool unicode;
    std::size_t n = ReadStringLength(&unicode);
    if (!unicode) {
        RequireBytes(n, 1);
        std::string s(reinterpret_cast<const char*>(m_data.data() + m_pos), n);
        m_pos += n;
        return s;
    }
    // Two bytes per UTF-16 unit are checked before the wide buffer is allocated.
    RequireBytes(n, 2);
    std::u16string wide(n, u'\0');
    for (std::size_t i = 0; i < n; ++i) wide[i] = static_cast<char16_t>(ReadU16());
    return Utf16ToCp1252(wide);
}

std::size_t CArchive::ReadCount() {
    std::uint16_t w = ReadU16();
    if (w != 0xFFFF) return w;
    return ReadU32();
}

std::size_t CArchive::ReadCountOf(std::size_t elementSize) {
    std::size_t n = ReadCount();
    // A huge count in a short file fails here, before the caller allocates its elements.
    RequireBytes(n, elementSize);
    return n;
}

std::string Utf16ToCp1252(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one becomes a single '?'; an unpaired surrogate goes
        // through ToCp1252 on its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            ++i;  // a surrogate pair lies outside the code page
            out.push_back('?');
            continue;
        }
        out.push_back(ToCp1252(c));
    }
    return out;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char b : text) out.push_back(static_cast<char16_t>(FromCp1252(b)));
    return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) {
        char32_t c = FromCp1252(b);
        // FromCp1252 yields at most 16 bits, so three bytes suffice; byte 0xE9 becomes C3 A9.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        char32_t c;
        std::size_t len;
        // The lead byte gives the sequence length; an invalid lead becomes '?' and the scan moves
        // one byte on.
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
        else { out.push_back('?'); ++i; continue; }
        // A sequence cut short by the end of the text becomes one '?' and ends the conversion.
        if (i + len > text.size()) { out.push_back('?'); break; }
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (cb & 0x3F);
        }
        // A bad continuation byte gives '?' and scanning resumes at the byte after the lead, so
        // that byte is read again as a lead.
        if (!ok) { out.push_back('?'); ++i; continue; }
        // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which ToCp1252 keeps as byte 0xE9.
        out.push_back(ToCp1252(c));
        i += len;
    }
    return out;
}
