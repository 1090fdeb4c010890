/*
 * Keeps named string and 32-bit number values in an INI-style file, one section per key. Every
 * public call loads the whole file into a vector of sections. Readers search that vector; writers
 * change it in memory through update and then save it back whole. Saving writes a temporary file
 * beside the target and renames it over the old one. Readers turn any exception into their default
 * and writers turn it into EIO, so callers only ever see values and status codes.
 */
#include "platform/Registry.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/Json.h"
#include "platform/Paths.h"

namespace brantel {

namespace fs = std::filesystem;

namespace {

// Set by SetRegistryFile; while empty, RegistryFile derives the path again on each call.
std::optional<std::string> registryPath;

// IsNumber chooses which field holds the value: Number keeps a 32-bit value widened to long, Text
// keeps the unescaped string.
struct Value {
    std::string Name;
    bool IsNumber = false;
    long Number = 0;
    std::string Text;
};

struct Section {
    std::string Name;
    std::vector<Value> Values;
};

// The unsigned char casts keep bytes above 127 from reaching tolower as negative values.
bool equalNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Escapes backslash, quote, CR, LF and NUL so every value stays on one line and unquoteText
// restores it; a"b is written as "a\"b".
std::string quoteText(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string unquoteText(const std::string& raw)
{
    // Text without surrounding quotes is returned as it stands, so a hand-edited MainLeft=300
    // reads as 300.
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return raw;  // hand-edited, unquoted
    std::string out;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        char c = raw[i];
        // A backslash directly before the closing quote has no partner and is kept as a literal
        // backslash; any other escaped character than n, r or 0 stands for itself.
        if (c == '\\' && i + 2 < raw.size()) {
            char n = raw[++i];
            switch (n) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case '0': out += '\0'; break;
            default: out += n;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// A missing or unreadable file gives no sections, so readers return their defaults and writers
// start a fresh file.
std::vector<Section> load(const std::string& path)
{
    std::vector<Section> sections;
    std::ifstream in(path, std::ios::binary);
    if (!in) return sections;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = trim(line);
        // Comments, blank lines and entries before the first header are dropped here and so vanish
        // on the next save.
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            sections.push_back({t.substr(1, t.size() - 2), {}});
            continue;
        }
        auto eq = t.find('=');
        if (eq == std::string::npos || sections.empty()) continue;
        Value v;
        v.Name = trim(t.substr(0, eq));
        std::string raw = trim(t.substr(eq + 1));
        // Only a non-empty run of hex digits after "dword:" makes a number; anything else is kept
        // as raw text without unquoting.
        if (raw.rfind("dword:", 0) == 0) {
            char* end = nullptr;
            unsigned long n = std::strtoul(raw.c_str() + 6, &end, 16);
            if (end && *end == '\0' && raw.size() > 6) {
                v.IsNumber = true;
                // Wraps the 32-bit pattern to signed, so dword:ffffffff reads as -1.
                v.Number = long(std::int32_t(std::uint32_t(n)));
            } else {
                v.Text = raw;
            }
        } else {
            v.Text = unquoteText(raw);
        }
        sections.back().Values.push_back(std::move(v));
    }
    return sections;
}

// Returns 0 on success or an errno value.
int save(const std::string& path, const std::vector<Section>& sections)
{
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    if (ec) return ec.value() ? ec.value() : EIO;
    std::ostringstream out;
    bool first = true;
    for (const auto& s : sections) {
        if (!first) out << "\n";
        first = false;
        out << "[" << s.Name << "]\n";
        for (const auto& v : s.Values) {
            out << v.Name << "=";
            if (v.IsNumber) {
                char buf[16];
                // Writes the 32-bit pattern as eight lower-case hex digits: 300 gives
                // dword:0000012c and -1 gives dword:ffffffff.
                std::snprintf(buf, sizeof buf, "%08x", unsigned(std::uint32_t(std::int32_t(v.Number))));
                out << "dword:" << buf;
            } else {
                out << quoteText(v.Text);
            }
            out << "\n";
        }
    }
    // The temporary file sits in the target's folder, so the rename stays within one directory.
    std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return errno ? errno : EIO;
        f << out.str();
        f.flush();
        if (!f) return errno ? errno : EIO;
    }
    // On a failed rename the temporary file is removed and EIO is returned.
    fs::rename(tmp, p, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return EIO;
    }
    return 0;
}

Section* findSection(std::vector<Section>& sections, const std::string& key)
{
    for (auto& s : sections)
        if (equalNoCase(s.Name, key)) return &s;
    return nullptr;
}

// Searches every section of the matching name in order, so a value in a later duplicate section is
// still found; the first match wins.
const Value* findValue(const std::vector<Section>& sections, const std::string& key, const std::string& name)
{
    for (const auto& s : sections)
        if (equalNoCase(s.Name, key))
            for (const auto& v : s.Values)
                if (equalNoCase(v.Name, name)) return &v;
    return nullptr;
}

// Cuts at the first NUL, then drops trailing spaces only (not tabs): "ab \0xy" gives "ab".
std::string cleanString(std::string text)
{
    auto nul = text.find('\0');
    if (nul != std::string::npos) text.erase(nul);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Load, change, save in one step; any exception along the way becomes EIO.
template <class F>
int update(F&& change)
{
    try {
        std::string path = RegistryFile();
        auto sections = load(path);
        change(sections);
        return save(path, sections);
    } catch (...) {
        return EIO;
    }
}

}  // namespace

void SetRegistryFile(const std::string& iniPath) { registryPath = NormalizePath(iniPath); }

std::string RegistryFile()
{
    if (registryPath) return *registryPath;
    return ResolveProgramPaths().ConfigDir + "registry.ini";
}

std::string ReadRegistryValue(const std::string& key, const std::string& name, const std::string& def)
{
    try {
        auto sections = load(RegistryFile());
        const Value* v = findValue(sections, key, name);
        if (!v) return def;
        // A number value comes back as signed decimal text, e.g. dword:ffffffff gives "-1".
        if (v->IsNumber) return std::to_string(v->Number);
        return cleanString(v->Text);
    } catch (...) {
        return def;
    }
}

long ReadRegistryNumber(const std::string& key, const std::string& name, long def)
{
    try {
        auto sections = load(RegistryFile());
        const Value* v = findValue(sections, key, name);
        if (!v) return def;
        if (v->IsNumber) return v->Number;
        std::string t = trim(cleanString(v->Text));
        if (t.empty()) return def;
        char* end = nullptr;
        errno = 0;
        // Empty text, trailing junk or overflow (errno set) gives def; a stored "300" gives 300.
        long n = std::strtol(t.c_str(), &end, 10);
        if (errno || !end || *end) return def;
        return n;
    } catch (...) {
        return def;
    }
}

double ReadRegistryReal(const std::string& key, const std::string& name, double def)
{
    try {
        auto sections = load(RegistryFile());
        const Value* v = findValue(sections, key, name);
        if (!v) return def;
        if (v->IsNumber) return double(v->Number);
        std::string t = trim(cleanString(v->Text));
        if (t.empty()) return def;
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        // Trailing junk or a non-finite result such as "inf" gives def.
        if (!end || *end || !std::isfinite(d)) return def;
        return d;
    } catch (...) {
        return def;
    }
}

int WriteRegistryString(const std::string& key, const std::string& name, const std::string& text)
{
    return update([&](std::vector<Section>& sections) {
        Section* s = findSection(sections, key);
        if (!s) {
            sections.push_back({key, {}});
            s = &sections.back();
        }
        // An existing value with the same name (compared ignoring case) is overwritten and keeps
        // its spelling; otherwise the value is appended to the section, which is created at the
        // end if missing.
        for (auto& v : s->Values)
            if (equalNoCase(v.Name, name)) {
                v.IsNumber = false;
                v.Text = text;
                return;
            }
        s->Values.push_back({name, false, 0, text});
    });
}

int WriteRegistryNumber(const std::string& key, const std::string& name, long value)
{
    return update([&](std::vector<Section>& sections) {
        Section* s = findSection(sections, key);
        if (!s) {
            sections.push_back({key, {}});
            s = &sections.back();
        }
        // Truncates to 32 bits before storing, so 4294967295 is kept as -1, the same value a later
        // read returns.
        long v32 = long(std::int32_t(std::uint32_t(value)));
        for (auto& v : s->Values)
            if (equalNoCase(v.Name, name)) {
                v.IsNumber = true;
                v.Number = v32;
                v.Text.clear();
                return;
            }
        s->Values.push_back({name, true, v32, {}});
    });
}

int DeleteRegistryKey(const std::string& key)
{
    return update([&](std::vector<Section>& sections) {
        // Removes every section whose name matches, not only the first.
        std::erase_if(sections, [&](const Section& s) { return equalNoCase(s.Name, key); });
    });
}

int DeleteRegistryValue(const std::string& key, const std::string& name)
{
    return update([&](std::vector<Section>& sections) {
        // Removes every value of that name, but only within the first matching section.
        if (Section* s = findSection(sections, key))
            std::erase_if(s->Values, [&](const Value& v) { return equalNoCase(v.Name, name); });
    });
}

std::string RegistryRealText(double value) { return json::formatNumber(value); }

}  // namespace brantel
