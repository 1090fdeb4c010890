// libFuzzer target for the profile (INI) reader. Any bytes must read without
// a crash or undefined behaviour, and what was read must survive the writer:
//   - the file written back reads as the same sections with the same entries
//     and the same typed values;
//   - replacing one section with the entries read from it (what the program
//     does when it saves its settings) gives back exactly those entries and
//     leaves every other section as it was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Profile.h"

using namespace brantel;

namespace {

void mustHold(bool ok)
{
    if (!ok) __builtin_trap();
}

bool sameEntries(const std::vector<ProfileEntry>& a, const std::vector<ProfileEntry>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].Key != b[i].Key || a[i].Value != b[i].Value) return false;
    return true;
}

// Every look-up the program makes of a key gives the same answer in both.
bool sameReadings(const ProfileSection& a, const ProfileSection& b)
{
    for (const ProfileEntry& e : a.Entries()) {
        const std::chrono::year_month_day noDate{};
        if (a.Text(e.Key) != b.Text(e.Key) || a.Bool(e.Key, false) != b.Bool(e.Key, false) ||
            a.Int16(e.Key, 0) != b.Int16(e.Key, 0) || a.Int32(e.Key, 0) != b.Int32(e.Key, 0) ||
            a.Date(e.Key, noDate) != b.Date(e.Key, noDate))
            return false;
        const double x = a.Real(e.Key, 0), y = b.Real(e.Key, 0);
        if (!(x == y)) return false;
    }
    return true;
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
bool sameFile(const ProfileFile& a, const ProfileFile& b, std::string_view except = {})
{
    const std::vector<std::string> names = a.SectionNames();
    if (names != b.SectionNames()) return false;
    for (const std::string& name : names) {
        if (!except.empty() && equalsNoCase(name, except)) continue;
        const ProfileSection x = a.Section(name), y = b.Section(name);
        if (!sameEntries(x.Entries(), y.Entries()) || !sameReadings(x, y)) return false;
    }
    return true;
}

// The lines before the first section.
std::string preamble(ProfileFile f)
{
    for (std::vector<std::string> names = f.SectionNames(); !names.empty(); names = f.SectionNames())
        f.RemoveSection(names.front());
    return f.ToText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ProfileFile file = ProfileFile::FromText(text);
    const std::string written = file.ToText();
    const ProfileFile again = ProfileFile::FromText(written);
    mustHold(sameFile(file, again));
    // Once written, the text is the program's own: it reads back byte for byte.
    mustHold(again.ToText() == written);

    // Replace a few sections, one at a time, with the entries read from them.
    const std::vector<std::string> names = again.SectionNames();
    for (size_t i = 0; i < names.size() && i < 3; ++i) {
        const std::string& name = names[i];
        const ProfileSection section = again.Section(name);
        ProfileFile changed = again;
        changed.ReplaceSection(name, section.Entries());
        const ProfileFile reread = ProfileFile::FromText(changed.ToText());
        const ProfileSection back = reread.Section(name);
        mustHold(sameEntries(back.Entries(), section.Entries()) && sameReadings(section, back));
        mustHold(sameFile(again, reread, name));
        for (const std::string& other : names)
            if (!equalsNoCase(other, name)) mustHold(reread.SectionLines(other) == again.SectionLines(other));
        mustHold(preamble(reread) == preamble(again));
    }
    return 0;
}
