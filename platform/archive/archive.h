#pragma once
// The binary archive of the application's files: little-endian fixed-width fields, the
// length-prefixed string and the array count, written field by field. A loading archive
// holds the whole input and bounds every read by what is left of it, so a cut or garbled
// file ends in an ArchiveException, never in an overrun or a huge allocation.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ArchiveException : public std::runtime_error {
public:
    enum Cause { none = 0, generic = 1, readOnly = 2, endOfFile = 3, writeOnly = 4, badIndex = 5, badClass = 6, badSchema = 7 };
    ArchiveException(Cause cause, const std::string& text) : std::runtime_error(text), m_cause(cause) {}
    Cause cause() const { return m_cause; }

private:
    Cause m_cause;
};

class CArchive {
public:
    enum Mode { store, load };

    // A storing archive collects its bytes in memory; the caller writes them out.
    CArchive();
    // A loading archive reads from a copy of the given bytes.
    explicit CArchive(std::vector<std::uint8_t> bytes);
    explicit CArchive(std::string_view bytes);

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }

    // Storing.
    void WriteBytes(const void* data, std::size_t n);
    void WriteU8(std::uint8_t v);
    void WriteU16(std::uint16_t v);
    void WriteU32(std::uint32_t v);
    void WriteU64(std::uint64_t v);
    void WriteI8(std::int8_t v) { WriteU8(static_cast<std::uint8_t>(v)); }
    void WriteI16(std::int16_t v) { WriteU16(static_cast<std::uint16_t>(v)); }
    void WriteI32(std::int32_t v) { WriteU32(static_cast<std::uint32_t>(v)); }
    void WriteI64(std::int64_t v) { WriteU64(static_cast<std::uint64_t>(v)); }
    void WriteDouble(double v);
    void WriteFloat(float v);
    // The string's bytes as they stand (the 8-bit code page of the files).
    void WriteString(std::string_view s);
    // The framework's array count: uint16, or 0xFFFF and a uint32 from 65535 on.
    void WriteCount(std::size_t n);

    // Loading. Each raises ArchiveException::endOfFile when the input ends inside the field.
    void ReadBytes(void* data, std::size_t n);
    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::uint64_t ReadU64();
    std::int8_t ReadI8() { return static_cast<std::int8_t>(ReadU8()); }
    std::int16_t ReadI16() { return static_cast<std::int16_t>(ReadU16()); }
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::int64_t ReadI64() { return static_cast<std::int64_t>(ReadU64()); }
    double ReadDouble();
    float ReadFloat();
    // Reads either string form; a UTF-16 string is converted to Windows-1252.
    std::string ReadString();
    std::size_t ReadCount();
    // A count of elements of elementSize bytes each, checked against the bytes left before
    // anything is allocated for it.
    std::size_t ReadCountOf(std::size_t elementSize);
    // Checks that count elements of elementSize bytes can still be read.
    void RequireBytes(std::size_t count, std::size_t elementSize) const;

    // Stores or loads a field, as the archive's direction says: one Serialize body for both.
    void Exchange(std::int32_t& v) { IsStoring() ? WriteI32(v) : void(v = ReadI32()); }
    void Exchange(std::uint32_t& v) { IsStoring() ? WriteU32(v) : void(v = ReadU32()); }
    void Exchange(double& v) { IsStoring() ? WriteDouble(v) : void(v = ReadDouble()); }

    std::size_t BytesLeft() const { return m_data.size() - m_pos; }
    std::size_t Position() const { return m_pos; }
    bool AtEnd() const { return m_pos >= m_data.size(); }

    const std::vector<std::uint8_t>& Bytes() const { return m_data; }

    [[noreturn]] static void ThrowEndOfFile();
    [[noreturn]] static void ThrowBadFile(const std::string& what);

private:
    std::size_t ReadStringLength(bool* unicode);

    Mode m_mode;
    std::vector<std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

// Windows-1252 conversions, used for archive strings and wherever the files' 8-bit text meets
// Unicode. Code points outside the code page become '?'.
std::string Utf16ToCp1252(const std::u16string& text);
std::u16string Cp1252ToUtf16(std::string_view text);
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);
