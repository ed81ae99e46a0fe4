/*
 * Implements the unbuffered script file on raw POSIX descriptors and keeps one process-wide
 * multiset of the device and inode pairs that open script files hold, guarded by one mutex. Open
 * refuses a file already in that multiset, opens and stats it, then records its identity; Close
 * removes one entry for its own pair. Files are identified by stat of a path, so two paths that
 * name the same file count as one.
 */
#include "scripting/script_v2/script_file.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TSPScript {

namespace {

// The files that script variables hold open, by device and inode.
std::mutex g_openMutex;
// Each successful Open adds one entry and each Close erases one, so the count for a pair is how
// many script files hold that file.
std::multiset<std::pair<unsigned long long, unsigned long long>> g_open;

}  // namespace

bool ScriptFile::IsHeldOpen(const std::string& path) {
    struct stat st {};
    // A path that cannot be stat'ed, such as one not created yet, is never held open, so Open goes
    // on to create it.
    if (::stat(path.c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> lock(g_openMutex);
    return g_open.count({st.st_dev, st.st_ino}) > 0;
}

bool ScriptFile::Open(const std::string& openPath, const std::string& shownPath, Mode mode) {
    Close();
    // A file another variable writes stays that variable's.
    if (IsHeldOpen(openPath)) return false;
    // The mode 0666 is narrowed by the process umask, and O_CLOEXEC keeps the descriptor out of
    // child processes.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kOverwrite ? O_TRUNC : 0);
    int fd = ::open(openPath.c_str(), flags, 0666);
    if (fd < 0) return false;
    struct stat st {};
    // Append seeks to the end once here and O_APPEND is not set, so later writes go on from the
    // current position.
    if (::fstat(fd, &st) != 0 || (mode == Mode::kAppend && ::lseek(fd, 0, SEEK_END) < 0)) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_path = shownPath;
    // The identity is registered only after every step has succeeded, so a failed Open adds
    // nothing to the multiset.
    std::lock_guard<std::mutex> lock(g_openMutex);
    g_open.insert({m_dev, m_ino});
    return true;
}

void ScriptFile::Close() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
    std::lock_guard<std::mutex> lock(g_openMutex);
    // Erasing through one iterator removes a single entry; erasing by key would drop every entry
    // for that file.
    auto it = g_open.find({m_dev, m_ino});
    if (it != g_open.end()) g_open.erase(it);
}

bool ScriptFile::Write(std::string_view bytes) {
    if (m_fd < 0) return false;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // write may store fewer bytes than asked, so the loop advances by what was written and
        // retries when a signal interrupts the call.
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ScriptFile::IsOpenOn(const std::string& path) const {
    if (m_fd < 0) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return st.st_dev == m_dev && st.st_ino == m_ino;
}


}  // namespace TSPScript
