/*
 * Keeps this process's one exclusive flock on its main database in file-scope state, with a second
 * pending descriptor for a hand-over. The held file is recognised by device and inode, not by path
 * text, so a path that now names a different file does not count as held. Acquire, transfer and
 * switch each lock the new file before closing the old descriptor, so the claim is never dropped
 * in between. WriterClaim takes a shared lock instead, which an exclusive holder refuses and which
 * in turn makes a later exclusive attempt fail.
 */
#include "database/DatabaseLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brantel::DatabaseLock {

namespace {
// The open descriptor that carries the lock, or -1 when none; the flock lasts exactly as long as
// this descriptor stays open.
int g_fd = -1;
std::string g_path;
// Device and inode read from the locked descriptor, so SameFile compares file identity rather than
// path strings.
dev_t g_dev = 0;
ino_t g_ino = 0;

bool SameFile(const std::string& path)
{
    struct stat st {};
    return g_fd >= 0 && ::stat(path.c_str(), &st) == 0 && st.st_dev == g_dev && st.st_ino == g_ino;
}

// Non-blocking exclusive lock: a holder elsewhere makes flock fail at once with EWOULDBLOCK in err
// instead of waiting; on any failure the descriptor is closed and -1 returned.
int OpenAndLock(const std::string& path, int& err)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        err = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

void Remember(int fd, const std::string& path)
{
    struct stat st {};
    ::fstat(fd, &st);
    g_fd = fd;
    g_path = path;
    g_dev = st.st_dev;
    g_ino = st.st_ino;
}
}  // namespace

Result Acquire(const std::string& path)
{
    if (SameFile(path)) return Result::AlreadyHeld;
    int err = 0;
    int fd = OpenAndLock(path, err);
    if (fd < 0) return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    // The old lock is dropped only after the new one is taken, so a failed Acquire leaves the
    // previous lock in place.
    Release();
    Remember(fd, path);
    return Result::Acquired;
}

bool HeldFor(const std::string& path) { return SameFile(path); }

bool HeldByOther(const std::string& path)
{
    if (SameFile(path)) return false;
    int err = 0;
    int fd = OpenAndLock(path, err);
    // Taking the lock succeeded, so no other process holds it; the probe lets it go at once.
    if (fd < 0) return err == EWOULDBLOCK;
    ::close(fd);
    return false;
}

void Release()
{
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    g_path.clear();
}

namespace {
int g_newFd = -1;
std::string g_newPath;
}  // namespace

bool BeginTransfer(const std::string& newFilePath, const std::string& finalPath)
{
    if (!SameFile(finalPath)) return true;  // nothing held here: nothing to hand over
    int err = 0;
    g_newFd = OpenAndLock(newFilePath, err);
    return g_newFd >= 0;
}

void FinishTransfer(bool renamed)
{
    if (g_newFd < 0) return;
    if (renamed) {
        // The path is kept because the renamed file now sits under it; Remember reads the new
        // descriptor's device and inode, so SameFile then matches the renamed file.
        std::string path = g_path;
        ::close(g_fd);
        Remember(g_newFd, path);
    } else {
        ::close(g_newFd);
    }
    g_newFd = -1;
}

Result BeginSwitch(const std::string& path)
{
    if (SameFile(path)) return Result::AlreadyHeld;
    int err = 0;
    int fd = OpenAndLock(path, err);
    if (fd < 0) return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    if (g_newFd >= 0) ::close(g_newFd);
    g_newFd = fd;
    g_newPath = path;
    return Result::Acquired;
}

void FinishSwitch(bool keepNew)
{
    if (g_newFd < 0) return;
    if (keepNew) {
        if (g_fd >= 0) ::close(g_fd);
        Remember(g_newFd, g_newPath);
    } else {
        ::close(g_newFd);
    }
    g_newFd = -1;
    g_newPath.clear();
}

WriterClaim::WriterClaim(const std::string& path)
{
    if (SameFile(path)) return;  // this process's own file
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Shared and non-blocking: the program's exclusive lock makes this fail with EWOULDBLOCK,
    // while other tools' shared locks do not; other errors leave heldByProgram_ false.
    if (::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
        heldByProgram_ = errno == EWOULDBLOCK;
        ::close(fd_);
        fd_ = -1;
    }
}

WriterClaim::~WriterClaim()
{
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace brantel::DatabaseLock
