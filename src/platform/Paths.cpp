/*
 * Maps game-style names to real paths and does the file work on them with direct system calls.
 * Functions that take a name pass it through ResolvePath first; those that take a resolved path
 * use it as given. Reads and probes report failure by result, some with a reason text.
 * WriteFileReplacing builds the new content beside the target and renames it into place, while
 * appending and creating write to the file directly.
 */
#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
// lstat does not follow links, so a dangling link counts as present and keeps its spelling.
bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring ASCII letter case, or empty.
std::string FindIgnoringCase(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        // When several entries differ only in case, the first one the directory yields wins.
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may take only part of the bytes, so the loop goes on from where it stopped; a
        // signal before any byte was taken just repeats the call.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}
}  // namespace

// Builds the path one component at a time, each looked up in the directory resolved so far. With
// init/map.sdb on disk, ".\Init\MAP.SDB" loses its dot, then Init becomes init and MAP.SDB becomes
// map.sdb.
std::string ResolvePath(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    bool absolute = !s.empty() && s[0] == '/';
    // Split into components, dropping "." and empty ones.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string::npos) j = s.size();
        std::string part = s.substr(i, j - i);
        if (!part.empty() && part != ".") parts.push_back(part);
        i = j + 1;
    }
    std::string path = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string candidate = path.empty() || path == "/" ? path + parts[k] : path + "/" + parts[k];
        // The exact spelling wins when it exists. A component found in no spelling is kept as
        // written, so names of files yet to be created resolve too.
        if (!Exists(candidate) && parts[k] != "..") {
            std::string other = FindIgnoringCase(path.empty() ? "." : path, parts[k]);
            if (!other.empty()) candidate = path.empty() || path == "/" ? path + other : path + "/" + other;
        }
        path = candidate;
    }
    // Nothing is left of an empty name or of ".", and both mean the working directory.
    if (path.empty()) path = ".";
    return path;
}

bool IsConfinedName(std::string_view name) {
    if (name.empty()) return false;
    // The system calls take C strings and would stop at the NUL, seeing another name than the one
    // checked here.
    if (name.find('\0') != std::string_view::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t i = 0;
    while (i <= name.size()) {
        // Both separators count, because ResolvePath later turns backslashes into slashes. Only a
        // whole ".." component is refused: "a..b" passes, "a\..\b" does not.
        size_t j = name.find_first_of("/\\", i);
        if (j == std::string_view::npos) j = name.size();
        if (name.substr(i, j - i) == "..") return false;
        i = j + 1;
    }
    return true;
}

bool FileExists(std::string_view name) {
    struct stat st;
    return ::stat(ResolvePath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TFileState ProbeFile(std::string_view name, std::string* reason) {
    const std::string path = ResolvePath(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        // Saved at once, since the lstat below can overwrite errno.
        const int failure = errno;
        // A link to a target that is not there (a mount not up yet) names a file all the same:
        // taken for missing, it would be made anew over the link and the target orphaned.
        if (failure == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            if (reason) *reason = "a symbolic link whose target is missing";
            return TFileState::Unreadable;
        }
        // ENOTDIR means that a parent in the path is no directory, so nothing can have this name.
        // The reason is left untouched for Missing.
        if (failure == ENOENT || failure == ENOTDIR) return TFileState::Missing;
        if (reason) *reason = std::strerror(failure);
        return TFileState::Unreadable;
    }
    if (S_ISDIR(st.st_mode)) {
        if (reason) *reason = std::strerror(EISDIR);
        return TFileState::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        if (reason) *reason = "not a regular file";
        return TFileState::Unreadable;
    }
    // Opening is the real test of access, as stat succeeds on files that may not be read.
    // Non-blocking, in case a pipe has taken the name since the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (reason) *reason = std::strerror(errno);
        return TFileState::Unreadable;
    }
    ::close(fd);
    return TFileState::Readable;
}

bool ReadWholeFile(std::string_view name, std::string& out) {
    int fd = ::open(ResolvePath(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Cleared only after the open succeeded: a file that cannot be opened leaves out as it was,
    // while a read error leaves the part read so far.
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

TFileState ListDirectory(const std::string& path, std::vector<std::string>& names, std::string* reason) {
    names.clear();
    DIR* d = ::opendir(path.c_str());
    if (!d) {
        if (errno == ENOENT) return TFileState::Missing;
        if (reason) *reason = std::strerror(errno);
        return TFileState::Unreadable;
    }
    for (;;) {
        // readdir returns null both at the end and on an error; only errno, zeroed before each
        // call, tells them apart.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) break;
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // Taken before closedir, which may change errno. On an error the names may hold a partial,
    // unsorted list.
    const int failure = errno;
    ::closedir(d);
    if (failure != 0) {
        if (reason) *reason = std::strerror(failure);
        return TFileState::Unreadable;
    }
    std::sort(names.begin(), names.end());
    return TFileState::Readable;
}

bool ReadFileHead(const std::string& path, size_t maxBytes, std::string& out, std::string* reason) {
    out.clear();
    const auto fail = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    // Non-blocking, so that opening a pipe cannot wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(std::strerror(errno));
    // Zeroed so that the mode test below reads a defined value even when fstat fails.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool dir = S_ISDIR(st.st_mode);
        ::close(fd);
        return fail(dir ? std::strerror(EISDIR) : "not a regular file");
    }
    char buf[8192];
    while (out.size() < maxBytes) {
        // Never asks for more than is still wanted: with maxBytes 10000 the first read takes up to
        // 8192 and, if that is filled, the next up to 1808.
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes - out.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int failure = errno;
            ::close(fd);
            return fail(std::strerror(failure));
        }
        if (n == 0) break;
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

bool EnsureParentDirectory(std::string_view resolvedPath) {
    std::string p(resolvedPath);
    size_t slash = p.rfind('/');
    // No slash, or only the leading one, means the parent is the working directory or the root,
    // which need no making.
    if (slash == std::string::npos || slash == 0) return true;
    std::string dir = p.substr(0, slash);
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Ancestors come first: for "a/b/c.txt" with neither folder there, the inner call makes "a"
    // and this one then "a/b". EEXIST below counts as success, because another process may have
    // made the folder since the stat.
    if (!EnsureParentDirectory(dir)) return false;
    // Logs, dumps and storage exports live in these folders: owner-only, like the files.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteFileReplacing(std::string_view name, std::string_view bytes, unsigned mode) {
    std::string target = ResolvePath(name);
    if (!EnsureParentDirectory(target)) return false;
    struct stat st;
    // A private file is owner-only whatever mode it had; another keeps the one it has.
    if ((mode & 077) != 0 && ::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // Beside the target, so that the rename stays within one file system; the process id keeps two
    // processes from sharing a temporary file.
    std::string tmp = target + ".tmp" + std::to_string(::getpid());
    // The umask can trim the mode given here, and a leftover temporary file keeps its old one, so
    // fchmod sets it outright.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    ::fchmod(fd, mode);
    // The sync must come before the rename, or a crash could leave the new name on content that
    // never reached the disk.
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close stands first in the condition so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool AppendToFile(std::string_view name, std::string_view bytes, unsigned mode) {
    std::string target = ResolvePath(name);
    // O_APPEND places each write at the current end of the file. The mode matters only on
    // creation, and missing parent folders are not made.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    ::close(fd);
    return ok;
}

bool CreateNewFile(std::string_view name, std::string_view bytes, unsigned mode) {
    std::string target = ResolvePath(name);
    // O_EXCL makes the existence check and the creation one step, so two callers cannot both
    // create the file.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    ::close(fd);
    return ok;
}
