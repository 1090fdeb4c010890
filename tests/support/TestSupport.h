#pragma once
// Scaffolding shared by the test programs: a throw-away folder, whole-file
// reads and writes, and running brantel-cli (or any shell command).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <sys/wait.h>
#include <unistd.h>

namespace brantel::test {

// A fresh folder under /tmp for one test, removed with all it holds at the
// end. The prefix only names the folder, so a left-over one shows its test.
struct TempDir {
    std::filesystem::path dir;

    explicit TempDir(const std::string& prefix = "brantel-test")
    {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        const char* made = ::mkdtemp(tmpl.data());
        if (made) dir = made;
    }
    ~TempDir()
    {
        if (dir.empty()) return;
        std::error_code ec;
        // A test may have taken the owner's rights away to provoke a failure.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The full name of an entry of the folder.
    std::string file(const std::string& name) const { return (dir / name).string(); }
    // The folder's name ending in "/".
    std::string path() const { return dir.empty() ? std::string() : dir.string() + "/"; }
};

// The whole file, byte for byte; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with exactly these bytes.
inline void WriteFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

// Runs a shell command and returns what it wrote on stdout.
inline std::string RunCommand(const std::string& command, int* exitCode = nullptr)
{
    std::string out;
    FILE* f = ::popen(command.c_str(), "r");
    if (!f) {
        if (exitCode) *exitCode = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int status = ::pclose(f);
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

#ifdef BRANTEL_CLI_PATH
struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs brantel-cli with the arguments as a shell would split them (quote
// paths yourself); stdout and stderr are kept apart.
inline CliResult RunCli(const std::string& args)
{
    CliResult r;
    TempDir errDir("brantel-clierr");
    const std::string errFile = errDir.file("stderr");
    r.out = RunCommand(std::string(BRANTEL_CLI_PATH) + " " + args + " 2>'" + errFile + "'", &r.code);
    r.err = ReadFile(errFile);
    return r;
}
#endif

}  // namespace brantel::test
