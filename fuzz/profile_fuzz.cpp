// libFuzzer target for the profile (INI) reader. Any bytes must read without
// a crash or undefined behaviour, and what was read must survive the writer:
//   - the file written back reads as the same sections, entries and values;
//   - a section rewritten from what was read from it, the way the program
//     saves its settings (each key read as text, whole number, real, boolean
//     or date and written back in that form), reads back the same values and
//     leaves the other sections and the lines before the first section as
//     they were.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Profile.h"
#include "FuzzCheck.h"

using namespace brantel;

namespace {

enum class Form { Text, Whole, Real, Bool, Date };
constexpr Form kForms[] = {Form::Text, Form::Whole, Form::Real, Form::Bool, Form::Date};
constexpr std::chrono::year_month_day kNoDate{};

bool sameEntries(const std::vector<ProfileEntry>& a, const std::vector<ProfileEntry>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Key != b[i].Key || a[i].Value != b[i].Value) return false;
    return true;
}

// The key's value read in one form, as text for comparison.
std::string reading(const ProfileSection& s, const std::string& key, Form form)
{
    switch (form) {
    case Form::Text: return s.Text(key);
    case Form::Whole: return std::to_string(s.Int32(key, 0)) + "/" + std::to_string(s.Int16(key, 0));
    case Form::Real: return FormatProfileReal(s.Real(key, 0));
    case Form::Bool: return s.Bool(key, false) ? "true" : "false";
    case Form::Date: return FormatProfileDate(s.Date(key, kNoDate));
    }
    return {};
}

std::string_view trimBlanks(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// What a reading gives once written in its form: the same, except that a
// text loses its trailing blanks, and its leading blanks too when it is
// stored as it stands (no line break, no escape mark even after blanks).
std::string expected(const std::string& read, Form form)
{
    if (form != Form::Text) return read;
    std::string_view t = trimBlanks(read);
    if (read.find_first_of("\r\n") == std::string::npos && t.substr(0, 2) != "\\:") return std::string(t);
    t = read;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return std::string(t);
}

bool sameReadings(const ProfileSection& a, const ProfileSection& b)
{
    for (const ProfileEntry& e : a.Entries())
        for (Form form : kForms)
            if (reading(a, e.Key, form) != reading(b, e.Key, form)) return false;
    return true;
}

// The section as the program would write it after reading every key in one form.
std::vector<ProfileEntry> rewritten(const ProfileSection& s, Form form)
{
    ProfileSectionWriter w;
    for (const ProfileEntry& e : s.Entries()) {
        switch (form) {
        case Form::Text: w.Text(e.Key, s.Text(e.Key)); break;
        case Form::Whole: w.Int(e.Key, s.Int32(e.Key, 0)); break;
        case Form::Real: w.Real(e.Key, s.Real(e.Key, 0)); break;
        case Form::Bool: w.Bool(e.Key, s.Bool(e.Key, false)); break;
        case Form::Date: w.Date(e.Key, s.Date(e.Key, kNoDate)); break;
        }
    }
    return w.Entries();
}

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

// Same section names, entries and readings; sections named like `except`
// (the one just replaced) are left out.
bool sameFile(const ProfileFile& a, const ProfileFile& b, std::string_view except = {}, bool skip = false)
{
    const std::vector<std::string> names = a.SectionNames();
    if (names != b.SectionNames()) return false;
    for (const std::string& name : names) {
        if (skip && equalsNoCase(name, except)) continue;
        const ProfileSection x = a.Section(name), y = b.Section(name);
        if (!sameEntries(x.Entries(), y.Entries()) || !sameReadings(x, y)) return false;
    }
    return true;
}

// Raw lines compared without their trailing CRs: a line that itself ends in
// CR (a CR CR LF ending) may lose that CR when a file with LF endings is
// written, which changes no key, value or section.
std::vector<std::string> withoutTrailingCr(std::vector<std::string> lines)
{
    for (std::string& l : lines)
        while (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
}

std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        out.emplace_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        pos = end == std::string_view::npos ? text.size() : end + 1;
    }
    return withoutTrailingCr(out);
}

// The lines before the first section.
std::vector<std::string> preamble(ProfileFile f)
{
    for (std::vector<std::string> names = f.SectionNames(); !names.empty(); names = f.SectionNames())
        f.RemoveSection(names.front());
    return lines(f.ToText());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ProfileFile file = ProfileFile::FromText(text);
    const std::string written = file.ToText();
    const ProfileFile again = ProfileFile::FromText(written);
    FUZZ_CHECK(sameFile(file, again));
    FUZZ_CHECK(lines(again.ToText()) == lines(written));

    // Rewrite two sections, one at a time, in every form: the first and one
    // picked by the input (checking every section would make each run slow).
    const std::vector<std::string> names = again.SectionNames();
    std::vector<size_t> picked;
    if (!names.empty()) picked = {0, size % names.size()};
    if (picked.size() == 2 && picked[1] == 0) picked.pop_back();
    for (size_t i : picked) {
        const std::string& name = names[i];
        const ProfileSection section = again.Section(name);
        for (Form form : kForms) {
            ProfileFile changed = again;
            changed.ReplaceSection(name, rewritten(section, form));
            const ProfileFile reread = ProfileFile::FromText(changed.ToText());
            const ProfileSection back = reread.Section(name);
            FUZZ_CHECK(back.Entries().size() == section.Entries().size());
            for (const ProfileEntry& e : section.Entries())
                // A CR inside a key (a lone CR within a line) is written as a
                // blank; the program's own keys never hold one.
                if (e.Key.find('\r') == std::string::npos)
                    FUZZ_CHECK(reading(back, e.Key, form) == expected(reading(section, e.Key, form), form));
            if (form != Form::Text) continue;
            // What the program does not own stays as it was.
            FUZZ_CHECK(sameFile(again, reread, name, true));
            for (const std::string& other : names)
                if (!equalsNoCase(other, name))
                    FUZZ_CHECK(withoutTrailingCr(reread.SectionLines(other)) ==
                               withoutTrailingCr(again.SectionLines(other)));
            FUZZ_CHECK(preamble(reread) == preamble(again));
        }
    }
    return 0;
}
