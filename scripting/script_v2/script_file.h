#pragma once
// The file a script's file variable holds: unbuffered, so every write goes to the file at once
// and at the present position, byte for byte. It keeps the path it was opened with and closes
// when destroyed.

#include <cstddef>
#include <string>
#include <string_view>

namespace TSPScript {

class ScriptFile {
public:
    enum class Mode { kOverwrite, kAppend };

    ScriptFile() = default;
    ~ScriptFile() { Close(); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Opens openPath for writing (created when missing; truncated or positioned at its end);
    // shownPath is what the variable prints. An open file is closed first; a file that another
    // script file holds open is refused. False leaves the file closed.
    bool Open(const std::string& openPath, const std::string& shownPath, Mode mode);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // One write of all bytes at the present position; false when not open or on failure.
    bool Write(std::string_view bytes);
    const std::string& Path() const { return m_path; }
    // True when this file is open on the same file as path (device and inode).
    bool IsOpenOn(const std::string& path) const;
    // True when some script file of the process is open on path (device and inode): a second
    // writer would overwrite the first one's bytes.
    static bool IsHeldOpen(const std::string& path);

private:
    int m_fd = -1;
    std::string m_path;
    unsigned long long m_dev = 0;
    unsigned long long m_ino = 0;
};

}  // namespace TSPScript
