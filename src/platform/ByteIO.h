#pragma once
// Bounds-checked little-endian bytes: a transfer buffer that reads or writes
// fixed-width fields at a cursor, and a small binary file with positioned
// reads and writes.
//
// Fields are copied byte by byte in little-endian order (no packed structs,
// no alignment assumptions), so the code reads the same on any host. A field
// that would reach past the end of the buffer is never touched: the access
// throws ByteRangeError and the cursor stays where it was. Callers that take
// sizes from a file check them first; the exception is the safety net.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/Error.h"

namespace brantel {

inline constexpr long kByteRangeErrorNumber = 9;  // "Subscript out of range"

struct ByteRangeError : Error {
    explicit ByteRangeError(const std::string& what) : Error(kByteRangeErrorNumber, what) {}
};

// A block of bytes being taken apart (Read) or built (Write). One primitive
// per field width serves both directions: reading copies the bytes at the
// cursor into the value, writing copies the value to the cursor; both
// advance the cursor by the width. The buffer never grows: a block is sized
// before it is built.
class TransferBuffer {
public:
    enum class Direction { Read, Write };

    TransferBuffer(std::vector<std::uint8_t>& bytes, Direction direction, size_t cursor = 0)
        : bytes_(bytes), direction_(direction), cursor_(cursor)
    {
    }

    bool Reading() const { return direction_ == Direction::Read; }
    bool Writing() const { return direction_ == Direction::Write; }
    size_t Cursor() const { return cursor_; }
    void Seek(size_t position);  // ByteRangeError past the end
    void Skip(size_t n);         // ByteRangeError past the end
    size_t Size() const { return bytes_.size(); }
    size_t Remaining() const { return bytes_.size() - cursor_; }

    void RwSing(float& value);                  // 4 bytes, IEEE 754 single
    void RwInt(std::int16_t& value);            // 2 bytes, signed
    void RwLong(std::int32_t& value);           // 4 bytes, signed
    void RwDbl(double& value);                  // 8 bytes, IEEE 754 double
    void RwByte(std::uint8_t& value);           // 1 byte
    void RwType(std::uint8_t* data, size_t n);  // n raw bytes
    // Text of n 8-bit characters in code page 1252 (the text itself is
    // UTF-8). Reading yields all n characters, padding included; writing cuts
    // the text to n characters or pads it with blanks.
    void RwStr(std::string& text, size_t n);

private:
    std::uint8_t* at(size_t n, const char* what);

    std::vector<std::uint8_t>& bytes_;
    Direction direction_;
    size_t cursor_;
};

// Little-endian field access at an offset of a byte span; ByteRangeError when
// the field does not fit.
std::int16_t ReadInt16LE(const std::uint8_t* data, size_t size, size_t offset);
std::int32_t ReadInt32LE(const std::uint8_t* data, size_t size, size_t offset);
void WriteInt16LE(std::vector<std::uint8_t>& bytes, size_t offset, std::int16_t value);
void WriteInt32LE(std::vector<std::uint8_t>& bytes, size_t offset, std::int32_t value);

// Something whose bytes can be read at any position: a file, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::int64_t Size() const = 0;
    // Reads n bytes at offset into out (resized to n). False when they are
    // not all there; out is then unspecified.
    virtual bool ReadAt(std::int64_t offset, size_t n, std::vector<std::uint8_t>& out) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit MemorySource(const std::vector<std::uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}
    std::int64_t Size() const override { return std::int64_t(size_); }
    bool ReadAt(std::int64_t offset, size_t n, std::vector<std::uint8_t>& out) override;

private:
    const std::uint8_t* data_;
    size_t size_;
};

// A binary file held open for positioned reads and writes; closed by the
// destructor. Open failures are reported by IsOpen(), I/O failures by the
// return values; nothing throws.
class BinaryFile : public ByteSource {
public:
    enum class Mode { Read, ReadWrite, Create /* truncates or creates */ };

    BinaryFile() = default;
    BinaryFile(const std::string& path, Mode mode) { Open(path, mode); }
    ~BinaryFile() override { Close(); }
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;
    BinaryFile(BinaryFile&& other) noexcept;
    BinaryFile& operator=(BinaryFile&& other) noexcept;

    bool Open(const std::string& path, Mode mode);
    bool IsOpen() const { return file_ != nullptr; }
    // Flushes; false when the data could not be written out.
    bool Close();
    // Flushes and asks the system to put the data on the disk; false when
    // either fails.
    bool Sync();
    // The system's descriptor of the open file (-1 when closed).
    int Descriptor() const;

    std::int64_t Size() const override;
    bool ReadAt(std::int64_t offset, size_t n, std::vector<std::uint8_t>& out) override;
    bool WriteAt(std::int64_t offset, const std::uint8_t* data, size_t n);
    bool WriteAt(std::int64_t offset, const std::vector<std::uint8_t>& bytes)
    {
        return WriteAt(offset, bytes.data(), bytes.size());
    }
    // Moves the bytes [from, from + n) to [to, to + n) in pieces of at most
    // `piece` bytes, in the order that never overwrites bytes not yet moved.
    bool MoveBytes(std::int64_t from, std::int64_t to, std::int64_t n, size_t piece = 4096);

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

// The length of a file in bytes; -1 when it does not exist or is not a file.
std::int64_t FileLength(const std::string& path);

// A new content for a file, built in a temporary file beside it and put in
// its place with one rename when it is complete. Whoever reads the file, and
// a program killed at any moment of the write, finds the old content whole
// or the new content whole, never a mixture.
//
// The new file keeps the old file's permissions; a file that did not exist
// gets the usual ones of a new file (0666 less the umask). A link is
// followed: the file it points to is replaced. A file without any write
// permission is refused, as writing into it in place would be.
//
// The temporary file is hidden ("." + name + ".new-" + random letters) and
// removed unless Commit succeeds; only a program killed during the write
// leaves it behind.
class FileReplacement {
public:
    explicit FileReplacement(const std::string& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // False when the temporary file could not be made; Problem() says why.
    bool IsOpen() const { return file_.IsOpen(); }
    BinaryFile& File() { return file_; }
    const std::string& TemporaryPath() const { return temporary_; }
    const std::string& Problem() const { return problem_; }

    // Puts the written data on the disk and the new file in the old one's
    // place. False (with Problem()) when any step fails; the old file is then
    // as it was.
    bool Commit();

private:
    std::string target_;
    std::string temporary_;
    std::string problem_;
    BinaryFile file_;
    bool existed_ = false;
    unsigned mode_ = 0;
    unsigned owner_ = 0;
    unsigned group_ = 0;
    bool committed_ = false;
};

}  // namespace brantel
