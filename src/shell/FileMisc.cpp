#include "shell/FileMisc.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "model/Error.h"
#include "platform/Paths.h"
#include "shell/ErrorTrace.h"

namespace brantel {

namespace fs = std::filesystem;

bool FileExists(const std::string& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    auto st = fs::status(fs::path(NormalizePath(path)), ec);
    if (ec) return false;
    return fs::exists(st) && !fs::is_directory(st);
}

std::string Sequence(const std::string& text)
{
    std::string s = text;
    char wrappedTo = 0;  // what the position to the right wrapped to
    for (size_t i = s.size(); i-- > 0;) {
        char& c = s[i];
        if ((c >= '0' && c <= '8') || (c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y')) {
            ++c;
            return s;
        }
        if (c == '9') {
            c = '0';
        } else if (c == 'Z') {
            c = 'A';
        } else if (c == 'z') {
            c = 'a';
        } else if (i + 1 < s.size()) {
            c = wrappedTo;
        }
        // A last character that is neither digit nor letter stays and passes
        // the carry on without a wrap value; the next "other" character then
        // takes over whatever this one is.
        wrappedTo = c;
    }
    return s;
}

std::string AdvanceFileName(const std::string& name)
{
    ETracker trk("FileMisc", "AdvanceFileName");
    // Trim the whole name, then advance only its file-name part: a carry that
    // ran out of the name must never rewrite the folder.
    size_t b = 0, e = name.size();
    while (b < e && std::isspace(static_cast<unsigned char>(name[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(name[e - 1]))) --e;
    std::string trimmed = name.substr(b, e - b);

    size_t slash = trimmed.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);

    size_t dot = file.find_last_of('.');
    if (dot == 0) return trimmed;  // the only "." is the first character
    if (dot == std::string::npos) return folder + Sequence(file);
    return folder + Sequence(file.substr(0, dot)) + file.substr(dot);
}

std::string FirstFreeFileName(const std::string& first)
{
    ETracker trk("FileMisc", "FirstFreeFileName");
    std::string name = first;
    for (int tries = 0; tries < 100000; ++tries) {
        if (!FileExists(name)) return name;
        std::string next = AdvanceFileName(name);
        if (next == name) break;  // cannot advance (".PRJ")
        name = next;
    }
    throw Error(58, "File already exists");
}

}  // namespace brantel
