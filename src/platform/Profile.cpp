/*
 * Reads and writes INI-style settings files, and converts setting values to and from their stored
 * text. ProfileFile keeps a file as blocks of raw lines: a headerless block first, then one block
 * per "[name]" header. ToText can therefore write back every line it did not replace. Section
 * parses one block into a ProfileSection, whose typed getters fall back to a default when a key is
 * absent. ProfileSectionWriter builds entries with the same formatters. ReplaceSection stores an
 * entry list under a header, and Save writes the whole text to a temporary file that is renamed
 * over the target.
 */
#include "platform/Profile.h"

#include "model/Error.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brantel {

namespace {

// Prefix that marks a stored value as escaped text. EscapeProfileText adds it only when needed,
// and UnescapeProfileText passes any value without it through unchanged.
constexpr std::string_view kEscapeMark = "\\:";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Drops blanks, tabs, CR and LF from both ends. A line read with its CR still attached, or a value
// padded around "=", then compares by its content alone.
std::string_view trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (isBlank(s[b]) || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (isBlank(s[e - 1]) || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

// ASCII-only case folding, used for section names: "[setup]" and "[SETUP]" name the same section.
// Bytes outside A to Z must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Section name of a header line, or nullopt when the line is not a header.
std::optional<std::string> headerName(std::string_view line)
{
    std::string_view t = trim(line);
    if (t.empty() || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "[AUX]Tag = -1" is an entry whose key starts with "[" (a curve named
    // by the user), not a header: only blanks or a comment may follow "]".
    std::string_view rest = trim(t.substr(close + 1));
    if (!rest.empty() && rest.front() != ';') return std::nullopt;
    // Blanks inside the brackets are dropped as well: "[ Setup ] ; note" names section "Setup".
    return std::string(trim(t.substr(1, close - 1)));
}

// Round half to even, the way the program has always converted fractions
// to whole numbers.
double roundHalfEven(double v)
{
    // Worked: 2.5 has floor 2 and difference 0.5, and 2 is even, so it stays 2; 3.5 becomes 4. For
    // -2.5 the floor is -3 and fmod(-3, 2) is -1, so the result is -2, again the even neighbour.
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

}  // namespace

// ---- value codec ----------------------------------------------------------

std::string FormatProfileBool(bool value) { return value ? "-1" : "0"; }

std::string FormatProfileInt(long long value) { return std::to_string(value); }

std::string FormatProfileReal(double value)
{
    // The value is stored at single precision, so to_chars gives the shortest text that reads back
    // to that float: 0.1 is written as "0.1", not the longer text the double would need. Values
    // beyond the float range turn into infinity here and are then written as "0".
    float f = static_cast<float>(value);
    if (f == 0.0f || !std::isfinite(f)) return "0";  // no "-0", no "inf" in a file
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, res.ptr);
}

// The year is padded to four digits and the month and day to two, joined by "-", which is the
// first form ParseProfileDate accepts.
std::string FormatProfileDate(std::chrono::year_month_day date)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
    return buf;
}

// Text without CR, LF or a leading mark is stored as it is. Otherwise the whole text gets the
// mark, and each backslash, CR and LF becomes a two-character escape: "a", LF, "b" is stored as
// the mark followed by a, backslash, n, b. Text that merely starts with the mark is escaped too,
// so it reads back unchanged instead of losing its first characters.
std::string EscapeProfileText(std::string_view text)
{
    // The reader drops the blanks around a value before it looks for the
    // mark, so a text whose mark follows blanks is escaped too.
    std::string_view lead = text;
    while (!lead.empty() && isBlank(lead.front())) lead.remove_prefix(1);
    bool needs = text.find_first_of("\r\n") != std::string_view::npos ||
                 lead.substr(0, kEscapeMark.size()) == kEscapeMark;
    if (!needs) return std::string(text);
    std::string out(kEscapeMark);
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// Reverses EscapeProfileText. After the mark only the pairs backslash-backslash, backslash-r and
// backslash-n are decoded; any other backslash, including one at the very end, is kept as a
// literal character.
std::string UnescapeProfileText(std::string_view stored)
{
    if (stored.substr(0, kEscapeMark.size()) != kEscapeMark) return std::string(stored);
    std::string out;
    for (size_t i = kEscapeMark.size(); i < stored.size(); ++i) {
        char c = stored[i];
        if (c == '\\' && i + 1 < stored.size()) {
            char n = stored[i + 1];
            if (n == '\\') {
                out += '\\';
                ++i;
                continue;
            }
            if (n == 'r') {
                out += '\r';
                ++i;
                continue;
            }
            if (n == 'n') {
                out += '\n';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Returns nullopt for empty text, trailing characters, a lone sign, or a value outside the finite
// double range. Worked: "1,5" reads as 1.5 and "+2" as 2, while "12abc" fails because from_chars
// must consume every character.
std::optional<double> ParseProfileReal(std::string_view text)
{
    std::string t(trim(text));
    if (t.empty()) return std::nullopt;
    // Files written on a machine with "," as decimal separator read the same.
    std::replace(t.begin(), t.end(), ',', '.');
    const char* b = t.data();
    const char* e = t.data() + t.size();
    // from_chars does not accept a leading "+", so it is skipped here; a "-" stays for from_chars
    // to handle.
    if (*b == '+') ++b;
    if (b == e) return std::nullopt;
    // from_chars would accept "inf" and "nan"; a setting never holds those.
    char first = (*b == '-' && b + 1 < e) ? b[1] : *b;
    // "-inf" and "nan" fail this check because their first non-sign character is a letter.
    if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '.')) return std::nullopt;
    double v = 0;
    auto res = std::from_chars(b, e, v);
    if (res.ec != std::errc() || res.ptr != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Never fails: unreadable text and magnitudes beyond the float range both give 0, and a readable
// value is narrowed to single precision.
float ParseProfileSingle(std::string_view text)
{
    const double v = ParseProfileReal(text).value_or(0.0);
    if (std::fabs(v) > double(std::numeric_limits<float>::max())) return 0.0f;
    return static_cast<float>(v);
}

std::optional<long long> ParseProfileWhole(std::string_view text)
{
    auto v = ParseProfileReal(text);
    if (!v) return std::nullopt;
    double r = roundHalfEven(*v);
    if (r < -9.2e18 || r > 9.2e18) return std::nullopt;
    return static_cast<long long>(r);
}

// Unreadable or out-of-range text gives 0, not a clamped value: "3000000000" reads as 0.
std::int32_t ParseProfileInt32(std::string_view text)
{
    auto v = ParseProfileWhole(text);
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(*v);
}

// Same rule at 16 bits: "40000" gives 0.
std::int16_t ParseProfileInt16(std::string_view text)
{
    auto v = ParseProfileWhole(text);
    if (!v || *v < std::numeric_limits<std::int16_t>::min() || *v > std::numeric_limits<std::int16_t>::max()) return 0;
    return static_cast<std::int16_t>(*v);
}

// Any text that rounds to a nonzero whole number is true: "-1" (how FormatProfileBool writes
// true), "1" and "0.6". "0.4", "0" and unreadable text are false.
bool ParseProfileBool(std::string_view text) { return ParseProfileInt32(text) != 0; }

namespace {

// The three fields of a date separated by `sep`, each 1 to `width[i]` decimal
// digits (no sign, no blanks); false when the text is not of that form.
bool dateFields(std::string_view t, char sep, const int (&width)[3], int (&out)[3])
{
    // Each of the first two fields ends at the next separator, and the third at the end of the
    // text. A field must be 1 to width digits, so a stray separator or sign in the last field
    // fails the digit check.
    for (int i = 0; i < 3; ++i) {
        const size_t end = i < 2 ? t.find(sep) : t.size();
        if (end == std::string_view::npos || end == 0 || end > size_t(width[i])) return false;
        int v = 0;
        for (char c : t.substr(0, end)) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        out[i] = v;
        // Skips the separator after the first two fields; the last field has none.
        t.remove_prefix(i < 2 ? end + 1 : end);
    }
    return true;
}

}  // namespace

std::optional<std::chrono::year_month_day> ParseProfileDate(std::string_view text)
{
    // Fields are checked as digits of their width before they are converted:
    // a conversion that wraps ("2026-259-04", "99999-01-01") would otherwise
    // read as some other valid date.
    const std::string_view t = trim(text);
    int f[3] = {};
    int y = 0, m = 0, d = 0;
    using namespace std::chrono;
    // The dash form is year-month-day with a year of up to four digits. The slash form is
    // month/day/year, whose year may have two digits.
    if (dateFields(t, '-', {4, 2, 2}, f)) {
        y = f[0], m = f[1], d = f[2];
    } else if (dateFields(t, '/', {2, 2, 4}, f)) {
        m = f[0], d = f[1], y = f[2];
        // Two-digit years pivot at 30: 29 reads as 2029, and 30 as 1930.
        if (y < 100) y += (y < 30 ? 2000 : 1900);
    } else {
        return std::nullopt;
    }
    year_month_day ymd{year(y), month(unsigned(m)), day(unsigned(d))};
    // ok() rejects a day the month lacks, such as February 30, and month 0 or 13, so such text
    // gives nullopt.
    if (ymd.ok()) return ymd;
    return std::nullopt;
}

// ---- ProfileSection -----------------------------------------------------------

ProfileSection ProfileSection::Parse(const std::vector<std::string>& lines)
{
    ProfileSection s;
    for (const std::string& raw : lines) {
        std::string_view line = trim(raw);
        if (line.empty()) continue;
        size_t eq = line.find('=');
        // "=" must be at the second character or later; otherwise the split
        // ends here and the rest of the section is not looked at.
        if (eq == std::string_view::npos || eq == 0) break;
        // Keys and values are trimmed around the first "=", so "Speed = 12 = x" stores key "Speed"
        // and value "12 = x". Duplicate keys are all kept, and Find returns the first.
        s.entries_.push_back({std::string(trim(line.substr(0, eq))), std::string(trim(line.substr(eq + 1)))});
    }
    return s;
}

// Exact, case-sensitive key match that returns the stored text still escaped. The pointer refers
// into entries_.
const std::string* ProfileSection::Find(std::string_view key) const
{
    for (const ProfileEntry& e : entries_)
        if (e.Key == key) return &e.Value;
    return nullptr;
}

// Stored text is unescaped on read, the counterpart of ProfileSectionWriter::Text.
std::string ProfileSection::Text(std::string_view key, std::string_view def) const
{
    const std::string* v = Find(key);
    return v ? UnescapeProfileText(*v) : std::string(def);
}

// The getters use def only when the key is absent. A present but unreadable value gives the
// parser's own fallback (0 or false), not def.
bool ProfileSection::Bool(std::string_view key, bool def) const
{
    const std::string* v = Find(key);
    return v ? ParseProfileBool(*v) : def;
}

std::int16_t ProfileSection::Int16(std::string_view key, std::int16_t def) const
{
    const std::string* v = Find(key);
    return v ? ParseProfileInt16(*v) : def;
}

std::int32_t ProfileSection::Int32(std::string_view key, std::int32_t def) const
{
    const std::string* v = Find(key);
    return v ? ParseProfileInt32(*v) : def;
}

// Goes through single precision, so a stored "0.1" reads as the float nearest 0.1 widened to
// double, matching what FormatProfileReal writes.
double ProfileSection::Real(std::string_view key, double def) const
{
    const std::string* v = Find(key);
    if (!v) return def;
    return static_cast<double>(ParseProfileSingle(*v));
}

// Unlike the number getters, a date that is present but unreadable or invalid also gives def.
std::chrono::year_month_day ProfileSection::Date(std::string_view key, std::chrono::year_month_day def) const
{
    const std::string* v = Find(key);
    if (!v) return def;
    return ParseProfileDate(*v).value_or(def);
}

// ---- ProfileSectionWriter --------------------------------------------------------

void ProfileSectionWriter::Text(std::string_view key, std::string_view value)
{
    // Each writer call appends in call order. A repeated key gives two entries, and readers see
    // only the first.
    entries_.push_back({std::string(key), EscapeProfileText(value)});
}
void ProfileSectionWriter::Bool(std::string_view key, bool value)
{
    entries_.push_back({std::string(key), FormatProfileBool(value)});
}
void ProfileSectionWriter::Int(std::string_view key, long long value)
{
    entries_.push_back({std::string(key), FormatProfileInt(value)});
}
void ProfileSectionWriter::Real(std::string_view key, double value)
{
    entries_.push_back({std::string(key), FormatProfileReal(value)});
}
void ProfileSectionWriter::Date(std::string_view key, std::chrono::year_month_day value)
{
    entries_.push_back({std::string(key), FormatProfileDate(value)});
}
// Stores the value text as given, for values already in stored form; ReplaceSection still escapes
// it if it contains a line break.
void ProfileSectionWriter::Raw(std::string_view key, std::string_view storedValue)
{
    entries_.push_back({std::string(key), std::string(storedValue)});
}

// ---- ProfileFile -----------------------------------------------------------------

ProfileFile ProfileFile::FromText(std::string_view text)
{
    // blocks_[0] is always the headerless block that holds the lines before the first header, so
    // lines at the top of a file survive a round trip.
    ProfileFile f;
    f.blocks_.push_back(Block{});
    size_t lf = text.find('\n');
    // The ending of the first line decides the one ToText uses for every line: a file whose first
    // line ends in CR LF is written back with CR LF throughout.
    f.eol_ = (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') ? "\r\n" : "\n";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A final line without a newline is still taken, and a text that ends in a newline adds no
        // empty line after it.
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto name = headerName(line)) {
            Block b;
            b.Name = *name;
            b.HasHeader = true;
            // The header line is kept verbatim, with its spacing and comment, so a section keeps
            // its original header on output, even after ReplaceSection.
            b.HeaderLine = std::string(line);
            f.blocks_.push_back(std::move(b));
        } else {
            // Non-header lines, including comments and blank lines, go unchanged into the most
            // recent block.
            f.blocks_.back().Lines.emplace_back(line);
        }
    }
    return f;
}

// A missing file, or one whose status cannot be read, gives an empty profile with existed_ false,
// so a first save creates it. A directory, a file that cannot be opened, or a read failure throws
// Error 75 with the path.
ProfileFile ProfileFile::Load(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        ProfileFile f;
        f.blocks_.push_back(Block{});
        return f;
    }
    if (fs::is_directory(st)) throw Error(75, "Path/File access error: " + path);
    // Binary mode keeps the CR characters, so FromText can detect the line ending.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(75, "Path/File access error: " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw Error(75, "Path/File access error: " + path);
    ProfileFile f = FromText(ss.str());
    f.existed_ = true;
    return f;
}

// Case-insensitive, returning the first match: when a name appears twice, only its first block is
// read, replaced or removed.
const ProfileFile::Block* ProfileFile::find(std::string_view name) const
{
    for (const Block& b : blocks_)
        if (b.HasHeader && equalsNoCase(b.Name, name)) return &b;
    return nullptr;
}

ProfileFile::Block* ProfileFile::find(std::string_view name)
{
    for (Block& b : blocks_)
        if (b.HasHeader && equalsNoCase(b.Name, name)) return &b;
    return nullptr;
}

bool ProfileFile::HasSection(std::string_view name) const { return find(name) != nullptr; }

std::vector<std::string> ProfileFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const Block& b : blocks_)
        if (b.HasHeader) names.push_back(b.Name);
    return names;
}

std::vector<std::string> ProfileFile::SectionLines(std::string_view name) const
{
    const Block* b = find(name);
    return b ? b->Lines : std::vector<std::string>{};
}

ProfileSection ProfileFile::Section(std::string_view name) const { return ProfileSection::Parse(SectionLines(name)); }

// An existing block keeps its place and header line, and only its lines are replaced. A new
// section is appended at the end with header "[name]". Each entry is written as "key = value".
void ProfileFile::ReplaceSection(std::string_view name, const std::vector<ProfileEntry>& entries)
{
    Block* b = find(name);
    if (!b) {
        // Keeps the first block headerless even on a profile not built by FromText or Load.
        if (blocks_.empty()) blocks_.push_back(Block{});
        Block nb;
        nb.Name = std::string(name);
        nb.HasHeader = true;
        nb.HeaderLine = "[" + std::string(name) + "]";
        blocks_.push_back(std::move(nb));
        b = &blocks_.back();
    }
    b->Lines.clear();
    for (const ProfileEntry& e : entries) {
        // A raw line break would split the entry and corrupt the file.
        std::string key = e.Key;
        std::replace(key.begin(), key.end(), '\r', ' ');
        std::replace(key.begin(), key.end(), '\n', ' ');
        // Values already escaped by EscapeProfileText contain no line break and are kept as given,
        // so no text is escaped twice.
        std::string value = e.Value.find_first_of("\r\n") == std::string::npos ? e.Value : EscapeProfileText(e.Value);
        b->Lines.push_back(key + " = " + value);
    }
}

// Drops the first matching block with its header and all its lines. Other blocks stay, including a
// later one with the same name.
void ProfileFile::RemoveSection(std::string_view name)
{
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
        if (it->HasHeader && equalsNoCase(it->Name, name)) {
            blocks_.erase(it);
            return;
        }
}

// Every line ends with eol_, the last included, so a file read without a final newline is written
// with one.
std::string ProfileFile::ToText() const
{
    std::string out;
    for (const Block& b : blocks_) {
        if (b.HasHeader) out += b.HeaderLine + eol_;
        for (const std::string& l : b.Lines) out += l + eol_;
    }
    return out;
}

// The text goes to a hidden temporary file in the target's folder, is flushed to disk, and is then
// renamed over the target, so a reader sees either the old file or the new one. The target keeps
// its permission bits, and a new file gets 0666 less the umask. Throws Error 76 when the folder is
// missing and Error 75 for every other failure.
void ProfileFile::Save(const std::string& path) const
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // Replace the file a link points to, not the link.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        // If canonical fails, the link path itself is kept, and the rename then replaces the link.
        fs::path real = fs::canonical(target, ec);
        if (!ec) target = real;
    }
    fs::path dir = target.parent_path();
    // A bare file name is saved in the current directory.
    if (dir.empty()) dir = ".";
    if (!fs::is_directory(dir, ec)) throw Error(76, "Path not found: " + dir.string());

    mode_t mode = 0;
    struct stat st {};
    // stat follows links, so these checks and the kept mode apply to the resolved file.
    if (::stat(target.c_str(), &st) == 0) {
        // A file with no write permission bit is read-only even for a
        // user whom the system would let replace it.
        if (S_ISDIR(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            throw Error(75, "Path/File access error: " + path);
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and restored at once.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // The temporary file sits in the target's own folder so that rename stays within one file
    // system, which it needs to replace the target in one step. mkstemp replaces the six X with a
    // unique suffix.
    std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    // mkstemp edits its template in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) throw Error(75, "Path/File access error: " + path + " (" + std::strerror(errno) + ")");
    std::string text = ToText();
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    // write may store fewer bytes than asked or be interrupted by a signal, so the loop advances
    // by what was written and retries on EINTR.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    if (ok) (void)::fchmod(fd, mode);  // a refusal keeps the temporary file's own mode
    // The data reaches the disk before the rename makes it visible under the target's name.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(name.data(), target.c_str()) == 0;
    if (!ok) {
        // errno is saved before unlink, which may overwrite it, so the message names the original
        // failure.
        int err = errno;
        ::unlink(name.data());
        throw Error(75, "Path/File access error: " + path + " (" + std::strerror(err) + ")");
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    // Best effort: failing to open or sync the folder does not throw.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// A missing file gives an empty section, so every getter returns its default.
ProfileSection ReadProfileSection(const std::string& path, std::string_view section)
{
    return ProfileFile::Load(path).Section(section);
}

// Loads the whole file, replaces one section and saves, so the other sections keep their lines. A
// missing file is created holding only this section.
void WriteProfileSection(const std::string& path, std::string_view section, const std::vector<ProfileEntry>& entries)
{
    ProfileFile f = ProfileFile::Load(path);
    f.ReplaceSection(section, entries);
    f.Save(path);
}

}  // namespace brantel
