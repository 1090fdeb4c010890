#pragma once
// The earlier product's exchange test files: version 2 (".KD", one by-lift
// test per file) and version 3 (".KD3", a container of any number of tests
// of every kind, found by name and full kind through a directory at the head
// of the file). Readers and writers of FlowTest for both.
//
// Error flags are 16-bit, 0 meaning success; the codes of each routine are
// listed with it. Every size taken from a file is checked before it is used:
// a file that does not hold what its header claims is refused with a flag
// and, when the caller passes `problem`, a one-line reason. The readers
// leave the test partly filled on failure: callers discard such a test.
//
// Files are opened, worked on and closed within one call. Blocks are read and
// written whole, one transfer each; blocks of a version 3 file move in pieces
// of at most 4096 bytes.
//
// What the formats cannot carry (and so does not come back from a write and a
// read): see docs/exchange-files.md.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/FlowTest.h"
#include "platform/ByteIO.h"

namespace brantel {

// Called after each marked step of a read (the caller advances its bar).
using ExchangeProgress = std::function<void()>;

// ---- text and dates --------------------------------------------------------

// The text without leading and trailing blanks and NUL characters.
std::string QPTrim(std::string_view text);
// The name under which a test is entered in a version 3 directory and looked
// up again: its first 8 characters, trimmed.
std::string KD3NameKey(std::string_view name);
// "MM/DD/YY" (8 characters); 8 blanks for a test without a date (serial 0).
std::string ExchangeDateText(TestDate date);
// Reads M/D/Y with "/", "-" or "." between the parts; a year of two digits
// lies in 1930..2029. Blank text gives 0 (no date). False (date 0) when the
// text is not a date.
bool ExchangeDateFromText(std::string_view text, TestDate& date);

// ---- version 2 (".KD") -----------------------------------------------------

inline constexpr int kKD2MaxRecords = 40;

// Fills the test from the version 2 file test.PathFile(). action 2: notes and
// header only; any other value: everything. Flags: 1 file too short, unknown
// layout letter, more than 40 (or a negative number of) records, or records
// running past the end; -1 wrong signature or the file cannot be opened;
// 3 a file without records.
std::int16_t R2DataFile(FlowTest& test, int action, const ExchangeProgress& progress = {},
                        std::string* problem = nullptr);
// The same on bytes already at hand.
std::int16_t R2DataSource(FlowTest& test, ByteSource& source, int action, const ExchangeProgress& progress = {},
                          std::string* problem = nullptr);
std::int16_t R2Notes(FlowTest& test, std::string* problem = nullptr);

// Writes the test as a version 2 file at test.PathFile() (layout 5; the file
// is replaced as a whole). Flags: -2 the test cannot be written in this
// format (its kind is neither 5 nor 10, it has no records or more than 40,
// or it was measured on a bench the format cannot name): nothing written;
// -1 the file cannot be written.
std::int16_t W2DataFile(FlowTest& test, std::string* problem = nullptr);
// The bytes W2DataFile writes (same flags, nothing written anywhere).
std::int16_t BuildKD2Bytes(const FlowTest& test, std::vector<std::uint8_t>& bytes, std::string* problem = nullptr);

// ---- version 3 (".KD3") ----------------------------------------------------

inline constexpr int kKD3HeaderBytes = 362;
inline constexpr int kKD3NotesBytes = 513;
inline constexpr int kKD3MinEntryLength = 312;  // shorter entries count as absent
inline constexpr int kKD3ReservedEntries = 20;
inline constexpr int kKD3NewFileBytes = 7 + 16 * kKD3ReservedEntries;  // 327

struct TestDirEntry {
    std::string Name;           // as stored (8 characters, padding included)
    std::int16_t FullKind = 0;  // kind + 100 averaged + 200 totaled
    std::int16_t Length = 0;    // bytes of the test's block
    std::int32_t Offset = 0;    // from the start of the file
};

struct KD3Head {
    int Version = 0;                    // 1 or 2
    std::string SharedNotes;            // version 1 only: the notes of every test
    std::int64_t DirectoryStart = 0;    // 520 (version 1) or 7 (version 2)
    std::vector<TestDirEntry> Entries;  // in directory order (entry k is Entries[k - 1])
};

// Reads the head and the directory of a version 3 file. Flags: -1 not a valid
// version 3 file (326 bytes or less, wrong signature or version letter, a
// version 1 file shorter than 520 bytes, a directory past the end).
std::int16_t Read3Head(ByteSource& source, KD3Head& head, std::string* problem = nullptr);
// The same on a file, which on success stays open in `file` for the caller.
// Flag 2 when the file does not exist or is empty (an empty file is deleted).
std::int16_t Read3Head(const std::string& path, BinaryFile& file, KD3Head& head, std::string* problem = nullptr);

// Reads or writes (by the buffer's direction) the 362-byte test header at the
// buffer's cursor. Reading also sets UseLDRatio false, one valve per side,
// exhaust calibration 12 and, for benches 0 and 100, the SF110 correction.
void Rw3Header(FlowTest& test, TransferBuffer& buffer);

// Finds the test of name KD3NameKey(test.Name()) and full kind
// test.Condition.FullTestKind() in the version 3 file test.PathFile() and
// fills the test from it (Condition.Kind may carry the full kind: it is split
// into Kind, AveragedTest and TotaledTest). readMode 2: notes and header only.
// Flags: 2 no such file (or an empty one); -1 not a valid file, the test is
// not in it, or its block is inconsistent.
std::int16_t R3DataFile(FlowTest& test, int readMode, const ExchangeProgress& progress = {},
                        std::string* problem = nullptr);
std::int16_t R3DataSource(FlowTest& test, ByteSource& source, const KD3Head& head, int readMode,
                          const ExchangeProgress& progress = {}, std::string* problem = nullptr);
std::int16_t R3Notes(FlowTest& test, std::string* problem = nullptr);

// Writes the test into the version 3 file test.PathFile(), replacing the test
// of the same name key and full kind or adding it; creates the file when it
// does not exist; converts a version 1 file first. -1 on any failure. The new
// file is built beside the old one and renamed over it, so a failure, or a
// program killed at any moment, leaves the old file whole (see
// FileReplacement).
std::int16_t W3DataFile(FlowTest& test, std::string* problem = nullptr);
// Several tests written into one version 3 file in one step, in order, each
// as W3DataFile writes it (a later test of the same name key and full kind
// replaces an earlier one): the file holds all of them or, on failure, none.
std::int16_t W3DataFiles(const std::vector<const FlowTest*>& tests, const std::string& path,
                         std::string* problem = nullptr);

// The block W3DataFile writes for the test (notes, header, data); -1 with a
// reason when the test cannot be written in this format. Nothing is written.
std::int16_t BuildKD3Block(const FlowTest& test, std::vector<std::uint8_t>& block, std::string* problem = nullptr);

// Rewrites a version 1 file as a version 2 file, every test keeping the old
// shared notes as its own. The new file replaces the old one with one atomic
// rename; on failure the old file is untouched and no temporary file stays.
std::int16_t ConvertVersion1File(const std::string& path, std::string* problem = nullptr);

// The trimmed names and full kinds of the tests in a version 3 file (entries
// counted absent are left out). Read3Head's flag on failure (arrays empty).
std::int16_t ReadKD3TestNames(const std::string& path, std::vector<std::string>& names, std::vector<int>& kinds,
                              std::string* problem = nullptr);

// The SF110 correction of a test read from a version 3 header (benches 0 and
// 100): exhaust calibration 10 becomes 10 and 11 the correction factor.
void CalcFileSF110Correction(FlowTest& test);

// Splits a full kind (kind + 100 averaged + 200 totaled) into the condition.
void SetFullTestKind(TestCondition& condition, int fullKind);

// What kind of exchange file the bytes at the head of a file are: 2, 3, or 0.
int ExchangeFileVersion(const std::string& path);

// The version 2 layout letter for a bench, as the writer picks it.
char KD2LayoutLetter(int benchKind);

// The column codes of one version 3 reading row of a (plain) kind, in file
// order; pitotCount pitot columns from 8 on for kinds 5 and 10.
std::vector<int> KD3RowColumns(int kind, int pitotCount);

}  // namespace brantel
