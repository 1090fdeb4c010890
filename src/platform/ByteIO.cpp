/*
 * Reads and writes little-endian binary records and files, and replaces files in one step.
 * TransferBuffer walks a cursor over a byte block, and each Rw method either loads a field into
 * the caller's variable or stores it, depending on Reading(), so one routine describing a record
 * layout serves both directions. BinaryFile wraps a stdio stream with positioned reads and writes,
 * and it remembers a failed write until Close or Sync reports it. FileReplacement writes into a
 * hidden temporary file beside the target, and Commit syncs it, restores ownership and permissions
 * and renames it over the target; without a Commit, the destructor deletes it.
 */
#include "platform/ByteIO.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Cp1252.h"

namespace brantel {

std::uint8_t* TransferBuffer::at(size_t n, const char* what)
{
    // Testing n against the size first keeps size - n from wrapping; with a 10-byte block and the
    // cursor at 8, n = 4 fails because 8 > 6. On failure the cursor does not move.
    if (n > bytes_.size() || cursor_ > bytes_.size() - n)
        throw ByteRangeError(std::string("field ") + what + " of " + std::to_string(n) + " bytes at " +
                             std::to_string(cursor_) + " runs past the end of a block of " +
                             std::to_string(bytes_.size()) + " bytes");
    std::uint8_t* p = bytes_.data() + cursor_;
    cursor_ += n;
    return p;
}

void TransferBuffer::Seek(size_t position)
{
    // A position equal to the size is allowed; it leaves room only for zero-length fields.
    if (position > bytes_.size()) throw ByteRangeError("position past the end of the block");
    cursor_ = position;
}

// Going through at gives Skip the same bound check and error text as a field.
void TransferBuffer::Skip(size_t n) { at(n, "skip"); }

namespace {

template <typename U>
U loadLE(const std::uint8_t* p)
{
    U v = 0;
    // Byte i fills bits 8i..8i+7, so bytes 01 02 always give 0x0201 whatever the host byte order.
    for (size_t i = 0; i < sizeof(U); ++i) v |= U(p[i]) << (8 * i);
    return v;
}

template <typename U>
void storeLE(std::uint8_t* p, U v)
{
    for (size_t i = 0; i < sizeof(U); ++i) p[i] = std::uint8_t(v >> (8 * i));
}

}  // namespace

void TransferBuffer::RwSing(float& value)
{
    std::uint8_t* p = at(4, "single");
    std::uint32_t bits;
    if (Reading()) {
        bits = loadLE<std::uint32_t>(p);
        // memcpy moves the raw bit pattern between the integer and the float without type-punning
        // through pointers.
        std::memcpy(&value, &bits, 4);
    } else {
        std::memcpy(&bits, &value, 4);
        storeLE(p, bits);
    }
}

void TransferBuffer::RwDbl(double& value)
{
    std::uint8_t* p = at(8, "double");
    std::uint64_t bits;
    if (Reading()) {
        bits = loadLE<std::uint64_t>(p);
        std::memcpy(&value, &bits, 8);
    } else {
        std::memcpy(&bits, &value, 8);
        storeLE(p, bits);
    }
}

void TransferBuffer::RwInt(std::int16_t& value)
{
    std::uint8_t* p = at(2, "integer");
    // Converting through the unsigned type lets negative values round-trip: 0xFFFF reads as -1.
    if (Reading()) value = std::int16_t(loadLE<std::uint16_t>(p));
    else storeLE(p, std::uint16_t(value));
}

void TransferBuffer::RwLong(std::int32_t& value)
{
    std::uint8_t* p = at(4, "long");
    if (Reading()) value = std::int32_t(loadLE<std::uint32_t>(p));
    else storeLE(p, std::uint32_t(value));
}

void TransferBuffer::RwByte(std::uint8_t& value)
{
    std::uint8_t* p = at(1, "byte");
    if (Reading()) value = *p;
    else *p = value;
}

void TransferBuffer::RwType(std::uint8_t* data, size_t n)
{
    std::uint8_t* p = at(n, "raw");
    // at has already checked and advanced the cursor; the early return skips memcpy, which would
    // otherwise get a possibly null data pointer.
    if (n == 0) return;
    if (Reading()) std::memcpy(data, p, n);
    else std::memcpy(p, data, n);
}

void TransferBuffer::RwStr(std::string& text, size_t n)
{
    std::uint8_t* p = at(n, "text");
    if (Reading()) {
        text = Cp1252ToUtf8(p, n);
    } else {
        std::string bytes = Utf8ToCp1252(text);
        // The converted text is padded with spaces or cut to exactly n bytes, so "AB" in a 4-byte
        // field is stored as "AB  ".
        bytes.resize(n, ' ');
        if (n) std::memcpy(p, bytes.data(), n);
    }
}

std::int16_t ReadInt16LE(const std::uint8_t* data, size_t size, size_t offset)
{
    // Checking size < 2 first keeps size - 2 from wrapping on a tiny buffer.
    if (size < 2 || offset > size - 2) throw ByteRangeError("16-bit field past the end");
    return std::int16_t(loadLE<std::uint16_t>(data + offset));
}

std::int32_t ReadInt32LE(const std::uint8_t* data, size_t size, size_t offset)
{
    if (size < 4 || offset > size - 4) throw ByteRangeError("32-bit field past the end");
    return std::int32_t(loadLE<std::uint32_t>(data + offset));
}

void WriteInt16LE(std::vector<std::uint8_t>& bytes, size_t offset, std::int16_t value)
{
    if (bytes.size() < 2 || offset > bytes.size() - 2) throw ByteRangeError("16-bit field past the end");
    storeLE(bytes.data() + offset, std::uint16_t(value));
}

void WriteInt32LE(std::vector<std::uint8_t>& bytes, size_t offset, std::int32_t value)
{
    if (bytes.size() < 4 || offset > bytes.size() - 4) throw ByteRangeError("32-bit field past the end");
    storeLE(bytes.data() + offset, std::uint32_t(value));
}

bool MemorySource::ReadAt(std::int64_t offset, size_t n, std::vector<std::uint8_t>& out)
{
    // An offset equal to the size with n = 0 passes and yields an empty vector.
    if (offset < 0 || std::uint64_t(offset) > size_ || n > size_ - size_t(offset)) return false;
    out.assign(data_ + offset, data_ + offset + std::int64_t(n));
    return true;
}

// The moved-from object is left without a stream, so its Close does nothing.
BinaryFile::BinaryFile(BinaryFile&& other) noexcept : file_(other.file_), failed_(other.failed_)
{
    other.file_ = nullptr;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& other) noexcept
{
    if (this != &other) {
        // The result of closing the old stream is dropped.
        Close();
        file_ = other.file_;
        failed_ = other.failed_;
        other.file_ = nullptr;
    }
    return *this;
}

bool BinaryFile::Open(const std::string& path, Mode mode)
{
    Close();
    // ReadWrite needs an existing file; any other mode creates the file or truncates it.
    const char* m = mode == Mode::Read ? "rb" : mode == Mode::ReadWrite ? "r+b" : "w+b";
    file_ = std::fopen(path.c_str(), m);
    // The write-failure flag starts fresh for each opened file.
    failed_ = false;
    return file_ != nullptr;
}

bool BinaryFile::Close()
{
    if (!file_) return true;
    // Close returns false after any failed WriteAt, even when fclose succeeds.
    bool ok = std::fclose(file_) == 0 && !failed_;
    file_ = nullptr;
    return ok;
}

bool BinaryFile::Sync()
{
    if (!file_) return false;
    bool ok = std::fflush(file_) == 0 && !failed_;
    // fsync runs even when the flush failed; ok must hold for both.
    ok = ::fsync(fileno(file_)) == 0 && ok;
    return ok;
}

int BinaryFile::Descriptor() const { return file_ ? fileno(file_) : -1; }

std::int64_t BinaryFile::Size() const
{
    if (!file_) return -1;
    // Flushing first makes buffered writes count in the size fstat reports.
    std::fflush(file_);
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0) return -1;
    return std::int64_t(st.st_size);
}

bool BinaryFile::ReadAt(std::int64_t offset, size_t n, std::vector<std::uint8_t>& out)
{
    // out holds n bytes even when the read fails, so callers must check the result.
    out.resize(n);
    if (!file_ || offset < 0) return false;
    if (fseeko(file_, off_t(offset), SEEK_SET) != 0) return false;
    // A short read, for example at the end of the file, counts as failure.
    return std::fread(out.data(), 1, n, file_) == n;
}

bool BinaryFile::WriteAt(std::int64_t offset, const std::uint8_t* data, size_t n)
{
    if (!file_ || offset < 0) return false;
    if (fseeko(file_, off_t(offset), SEEK_SET) != 0 || std::fwrite(data, 1, n, file_) != n) {
        failed_ = true;
        return false;
    }
    return true;
}

bool BinaryFile::MoveBytes(std::int64_t from, std::int64_t to, std::int64_t n, size_t piece)
{
    if (n <= 0 || from == to) return true;
    if (piece == 0) piece = 4096;
    std::vector<std::uint8_t> buf;
    if (to > from) {
        // Towards the end: move the last piece first.
        std::int64_t left = n;
        // Copying back to front reads each overlapping piece before a write covers it. Moving
        // 10000 bytes from 0 to 100 in 4096-byte pieces copies 5904..9999, then 1808..5903, then
        // 0..1807.
        while (left > 0) {
            const auto k = std::int64_t(std::min<std::int64_t>(left, std::int64_t(piece)));
            left -= k;
            if (!ReadAt(from + left, size_t(k), buf) || !WriteAt(to + left, buf)) return false;
        }
    } else {
        // Towards the start, copying front to back is the order that keeps overlapping source
        // bytes intact.
        std::int64_t done = 0;
        while (done < n) {
            const auto k = std::int64_t(std::min<std::int64_t>(n - done, std::int64_t(piece)));
            if (!ReadAt(from + done, size_t(k), buf) || !WriteAt(to + done, buf)) return false;
            done += k;
        }
    }
    return true;
}

std::int64_t FileLength(const std::string& path)
{
    struct stat st {};
    // Returns -1 for a missing path and for anything that is not a regular file, such as a folder.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return std::int64_t(st.st_size);
}

FileReplacement::FileReplacement(const std::string& path) : target_(path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // For a symlink, the file it points to is replaced and the link is kept; if resolving fails,
    // the link path itself is used.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path real = fs::canonical(target, ec);
        if (!ec) target = real;
    }
    target_ = target.string();
    struct stat st {};
    // When stat fails because there is no file yet, existed_ stays false and Commit leaves the
    // default permissions.
    if (::stat(target_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            problem_ = target_ + " is not a file";
            return;
        }
        // Replacing is allowed only where writing into the file would be.
        if ((st.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0) {
            problem_ = target_ + " is read-only";
            return;
        }
        existed_ = true;
        // The full permission bits, including setuid, setgid and sticky, are saved for Commit to
        // restore.
        mode_ = unsigned(st.st_mode & 07777);
        owner_ = st.st_uid;
        group_ = st.st_gid;
    }
    // The temporary sits in the target's folder, so the rename stays within one filesystem.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        // sizeof kLetters - 1 leaves out the terminating zero, giving 62 choices per character.
        for (int i = 0; i < 8; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
        const std::string name = (folder / ("." + target.filename().string() + ".new-" + suffix)).string();
        // A new file is created with 0666 so that the system applies the
        // umask (and a folder's default permissions) as for any new file.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, existed_ ? 0600 : 0666);
        // EEXIST only means the name is taken, so another is tried. The 0600 mode of a replacement
        // holds until Commit copies the old mode.
        if (fd < 0) {
            if (errno == EEXIST) continue;
            problem_ = "cannot create a file in " + folder.string() + " (" + std::strerror(errno) + ")";
            return;
        }
        ::close(fd);
        temporary_ = name;
        // If reopening through BinaryFile fails, the temporary is removed and file_ stays closed,
        // so Commit fails with this message.
        if (!file_.Open(name, BinaryFile::Mode::ReadWrite)) {
            problem_ = "cannot open " + name;
            ::unlink(name.c_str());
            temporary_.clear();
        }
        return;
    }
    // All 100 random names were taken.
    problem_ = "cannot find a free temporary name in " + folder.string();
}

FileReplacement::~FileReplacement()
{
    // After a Commit the temporary has become the target and must survive. An empty name means it
    // was never created or was already removed.
    if (committed_ || temporary_.empty()) return;
    file_.Close();
    ::unlink(temporary_.c_str());
}

bool FileReplacement::Commit()
{
    // Any message the constructor left is kept rather than overwritten.
    if (!file_.IsOpen()) {
        if (problem_.empty()) problem_ = "nothing to commit";
        return false;
    }
    const char* step = "cannot write";
    int err = 0;
    // The data reaches the disk before the rename, so the target is never swapped for a partly
    // written file.
    bool ok = file_.Sync();
    // errno is taken at once because later calls may change it.
    if (!ok) err = errno;
    if (ok && existed_) {
        // Owner and group as before where the system allows it (a group
        // shared by a workshop's users survives); the permissions always.
        if (::fchown(file_.Descriptor(), owner_, group_) != 0) (void)::fchown(file_.Descriptor(), uid_t(-1), group_);
        // fchmod comes after fchown, which may clear setuid and setgid bits.
        ok = ::fchmod(file_.Descriptor(), mode_t(mode_)) == 0;
        if (!ok) err = errno;
    }
    // Close also reports a failed earlier write, through failed_.
    if (!file_.Close() && ok) {
        ok = false;
        err = errno;
    }
    // The rename swaps the target in one step and runs only when every earlier step succeeded.
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        err = errno;
        step = "cannot replace";
    }
    if (!ok) {
        // For example "cannot replace /data/x (Permission denied)"; with err 0 there is no
        // parenthesis.
        problem_ = std::string(step) + " " + target_ + (err ? std::string(" (") + std::strerror(err) + ")" : "");
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    committed_ = true;
    // The rename itself on the disk.
    const std::string folder = std::filesystem::path(target_).has_parent_path()
                                   ? std::filesystem::path(target_).parent_path().string()
                                   : std::string(".");
    // Syncing the folder records the rename itself. If the folder cannot be opened, Commit still
    // returns true.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace brantel
