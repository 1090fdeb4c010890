#pragma once
// Profile (INI) files read and written by whole sections.
//
// A file is a sequence of sections, each opened by a line "[" + name + "]"
// and followed by entries "key = value". The program reads one section at a
// time, parses it with the rules below and looks keys up in it; it writes a
// section by replacing that section as a whole. Everything else in the file
// (other sections, lines before the first section) is kept byte for byte.
//
// Reading a section:
//   - the whole section is read (no size limit);
//   - blank lines are skipped; each other line, without its surrounding
//     blanks, must hold "=" at its second character or later, otherwise the
//     split stops there and the rest of the section is ignored;
//   - key = text before the first "=", value = text after it, both without
//     the blanks around them;
//   - a key is found by exact, case-sensitive comparison; the first entry
//     with that key wins; a missing key gives the caller's default.
// Section names are matched without regard to case; the first section of a
// name is the one read and replaced.
//
// Writing: the new file text goes to a temporary file in the same folder,
// which then replaces the old file with one atomic rename, so a crash never
// leaves a half-written file. Values never hold a raw CR or LF: a value that
// has one is stored escaped (see EscapeProfileText) and reads back the same;
// a CR or LF in a key is written as a blank.
//
// Value forms (the project file and the sensor calibration file share them):
//   boolean  written "-1" / "0"; read as a 32-bit whole number, non-zero is
//            true, text that does not convert is false
//   integer  written in decimal; read rounded to a whole number (halves to
//            even), text that does not convert (or does not fit) reads 0
//   real     written as the shortest single-precision form with "."; read
//            with "," or "." as the decimal point; junk reads 0
//   date     written yyyy-mm-dd; read as yyyy-mm-dd or m/d/yyyy
//   text     written as it stands, escaped when it holds CR or LF or when
//            the escape mark starts it (after any blanks); read without
//            surrounding blanks (an escaped text keeps its leading ones)
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brantel {

struct ProfileEntry {
    std::string Key;
    std::string Value;  // as stored in the file (escaped form for text)
};

// ---- value codec ----------------------------------------------------------
std::string FormatProfileBool(bool value);  // "-1" / "0"
std::string FormatProfileInt(long long value);
std::string FormatProfileReal(double value);  // shortest single-precision form
std::string FormatProfileDate(std::chrono::year_month_day date);
std::string EscapeProfileText(
    std::string_view text);  // identity unless CR/LF or the escape mark (after any blanks) present
std::string UnescapeProfileText(std::string_view stored);

// nullopt when the text does not convert.
std::optional<double> ParseProfileReal(std::string_view text);      // "," or "." as decimal point
std::optional<long long> ParseProfileWhole(std::string_view text);  // rounded half to even, no range check
// A real setting as stored: single precision; 0 when the text does not
// convert or the value does not fit a single (it would read as infinity).
float ParseProfileSingle(std::string_view text);
bool ParseProfileBool(std::string_view text);
std::int16_t ParseProfileInt16(std::string_view text);  // 0 when junk or out of range
std::int32_t ParseProfileInt32(std::string_view text);
std::optional<std::chrono::year_month_day> ParseProfileDate(std::string_view text);

// ---- one parsed section ---------------------------------------------------
class ProfileSection {
public:
    ProfileSection() = default;
    // Applies the split rule to the raw lines of a section.
    static ProfileSection Parse(const std::vector<std::string>& lines);

    const std::vector<ProfileEntry>& Entries() const { return entries_; }
    // The stored value of the first entry with exactly this key, or nullptr.
    const std::string* Find(std::string_view key) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }

    // Typed look-ups: the key's default when the key is missing, the
    // conversion rules above when it is present.
    std::string Text(std::string_view key, std::string_view def = {}) const;
    bool Bool(std::string_view key, bool def) const;
    std::int16_t Int16(std::string_view key, std::int16_t def) const;
    std::int32_t Int32(std::string_view key, std::int32_t def) const;
    double Real(std::string_view key, double def) const;  // rounded to single precision
    std::chrono::year_month_day Date(std::string_view key, std::chrono::year_month_day def) const;

private:
    std::vector<ProfileEntry> entries_;
};

// Collects the entries of a section to be written, in order.
class ProfileSectionWriter {
public:
    void Text(std::string_view key, std::string_view value);
    void Bool(std::string_view key, bool value);
    void Int(std::string_view key, long long value);
    void Real(std::string_view key, double value);
    void Date(std::string_view key, std::chrono::year_month_day value);
    void Raw(std::string_view key, std::string_view storedValue);
    const std::vector<ProfileEntry>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }

private:
    std::vector<ProfileEntry> entries_;
};

// ---- a whole file ------------------------------------------------------------
class ProfileFile {
public:
    ProfileFile() = default;

    // Reads the file. A missing file gives an empty profile with Existed()
    // false; a file that exists but cannot be read throws brantel::Error.
    static ProfileFile Load(const std::string& path);
    static ProfileFile FromText(std::string_view text);

    bool Existed() const { return existed_; }
    bool HasSection(std::string_view name) const;
    std::vector<std::string> SectionNames() const;
    // The raw lines of the section (empty when missing).
    std::vector<std::string> SectionLines(std::string_view name) const;
    ProfileSection Section(std::string_view name) const;

    // Replaces the section's body with these entries ("key = value" lines);
    // a section not yet in the file is added at its end.
    void ReplaceSection(std::string_view name, const std::vector<ProfileEntry>& entries);
    void RemoveSection(std::string_view name);

    std::string ToText() const;
    // Atomic replace of the file at path (temporary file + rename). Throws
    // brantel::Error (76 path not found, 75 access error) on failure; an
    // existing read-only file is refused, not replaced.
    void Save(const std::string& path) const;

private:
    struct Block {
        std::string Name;  // empty for the lines before the first section
        bool HasHeader = false;
        std::string HeaderLine;          // raw header line
        std::vector<std::string> Lines;  // raw body lines
    };
    const Block* find(std::string_view name) const;
    Block* find(std::string_view name);

    std::vector<Block> blocks_;
    std::string eol_ = "\n";  // line ending kept from the file read (CR LF stays CR LF)
    bool existed_ = false;
};

// Conveniences for callers that touch one section at a time.
ProfileSection ReadProfileSection(const std::string& path, std::string_view section);
void WriteProfileSection(const std::string& path, std::string_view section, const std::vector<ProfileEntry>& entries);

}  // namespace brantel
