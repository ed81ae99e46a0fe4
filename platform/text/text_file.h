#pragma once
// Files as the application writes them. Text-mode files end lines with CR LF; a file that is
// replaced is written under a temporary name first and renamed over the old one, so a failed
// write never destroys what was there.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "\n" becomes "\r\n", as the text mode of the original platform writes it.
std::string ToTextMode(std::string_view text);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes);
bool ReadWholeFile(const std::string& path, std::string* text);

// Reads a file as the original's text mode does: lines end at a line feed, one carriage return
// before it is dropped; a last line without a line feed counts. False when the file cannot be
// opened or read.
bool ReadTextLines(const std::string& path, std::vector<std::string>* lines);

// Writes the bytes to path through a temporary file in the same folder and a rename.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
inline bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}
inline bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

// Appends the bytes as they stand, creating the file when missing, and flushes them to the
// file before returning; false on any failure.
bool AppendToFile(const std::string& path, std::string_view bytes);
