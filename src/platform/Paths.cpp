/*
 * Works out the program's folders from a command-line option and the environment, and creates them
 * on disk. It also provides text helpers for "/"-separated paths. The helpers only rewrite
 * strings, turning "\" into "/" first so that stored paths from the other platform split the same
 * way. ResolveProgramPaths uses them to build folder paths that end in "/", and
 * CreateProgramFolders makes those folders.
 */
#include "platform/Paths.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace brantel {

namespace fs = std::filesystem;

namespace {
// An unset variable and an empty one both give nullopt, so BRANTEL_HOME="" does not count as a
// given data root.
std::optional<std::string> env(const char* name)
{
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

std::string homeDir()
{
    // With HOME unset or empty, the XDG fallbacks become "/tmp/.local/share" and "/tmp/.config".
    if (auto h = env("HOME")) return *h;
    return "/tmp";
}
}  // namespace

std::string NormalizePath(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string WithTrailingSlash(const std::string& folder)
{
    std::string f = NormalizePath(folder);
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

// Worked: ("data", "/PRJ") gives "data/PRJ", and ("C:\x\", "a.ini") gives "C:/x/a.ini". An empty
// folder returns only the normalised name.
std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return NormalizePath(name);
    std::string f = WithTrailingSlash(folder);
    std::string n = NormalizePath(name);
    while (!n.empty() && n.front() == '/') n.erase(n.begin());
    return f + n;
}

// A path ending in a separator gives "", and one without any separator is returned whole.
std::string FileNameOf(const std::string& path)
{
    std::string p = NormalizePath(path);
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    std::string p = NormalizePath(path);
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// Only the last dot counts: "a.b.c" gives "a.b". ".ini" stays ".ini" because a dot at position 0
// is not taken as an extension.
std::string FileTitle(const std::string& path)
{
    std::string name = FileNameOf(path);
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// Bytes are cast to unsigned char before tolower, which needs values in that range. Worked:
// "PRJ\A.prj" and "prj/a.PRJ" compare equal.
bool SamePathIgnoringCase(const std::string& a, const std::string& b)
{
    std::string x = NormalizePath(a), y = NormalizePath(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(x[i])) != std::tolower(static_cast<unsigned char>(y[i])))
            return false;
    return true;
}

std::string ExecutableDir()
{
    std::error_code ec;
    // Linux /proc link to the running program; when it cannot be read, the caller gets "./".
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return "./";
    return WithTrailingSlash(exe.parent_path().string());
}

ProgramPaths ResolveProgramPaths(const std::optional<std::string>& dataRootOption)
{
    ProgramPaths p;
    p.AppDir = ExecutableDir();
    std::optional<std::string> given;
    // An empty option counts as absent, so the environment is consulted instead.
    if (dataRootOption && !dataRootOption->empty()) given = *dataRootOption;
    else given = env("BRANTEL_HOME");
    if (given) {
        std::error_code ec;
        // fs::absolute resolves against the current directory, and lexically_normal removes "."
        // and ".." parts: "demo/../root" run from /home/u gives "/home/u/root/". On error the
        // given text is used as it is, only normalised.
        fs::path abs = fs::absolute(fs::path(NormalizePath(*given)), ec);
        p.DataRoot = WithTrailingSlash(ec ? NormalizePath(*given) : abs.lexically_normal().string());
        p.ConfigDir = p.DataRoot + "config/";
        p.DataRootGiven = true;
        return p;
    }
    // The XDG variables are read only when no root was given.
    std::string dataHome = env("XDG_DATA_HOME").value_or(homeDir() + "/.local/share");
    std::string configHome = env("XDG_CONFIG_HOME").value_or(homeDir() + "/.config");
    p.DataRoot = JoinPath(dataHome, "Brantel/");
    p.ConfigDir = JoinPath(configHome, "Brantel/");
    return p;
}

std::string CreateProgramFolders(const ProgramPaths& paths)
{
    std::error_code ec;
    // ec is shared with the error texts below, so each one reports the failure of the folder it
    // names. create_directories succeeds for a folder that already exists, so this can run on
    // every start.
    auto make = [&](const std::string& dir) -> bool {
        fs::create_directories(fs::path(dir), ec);
        return !ec;
    };
    // Stops at the first folder that fails; any folders created before it stay.
    if (!make(paths.DataRoot)) return "cannot create " + paths.DataRoot + ": " + ec.message();
    for (const char* sub : kDataFolders) {
        std::string dir = paths.DataRoot + sub;
        if (!make(dir)) return "cannot create " + dir + ": " + ec.message();
    }
    if (!make(paths.ConfigDir)) return "cannot create " + paths.ConfigDir + ": " + ec.message();
    return {};
}

}  // namespace brantel
