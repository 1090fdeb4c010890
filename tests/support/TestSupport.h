#pragma once
// Scaffolding shared by the test programs: a throw-away folder, whole-file
// reads and writes, running brantel-cli (or any shell command) with a
// deadline, waiting for a condition (support/Processes.h) and golden files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

#include "support/Processes.h"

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

// How long a command may run before it counts as hung and is killed. Far
// above any normal run, even under the sanitizers on a loaded machine.
inline constexpr double kCommandDeadline = 300;

// Runs a shell command with a deadline.
inline RunResult RunShell(const std::string& command, double deadline = kCommandDeadline)
{
    return RunProcess({"/bin/sh", "-c", command}, deadline);
}

// Runs a shell command and returns what it wrote on stdout; its stderr goes
// to the test's own.
inline std::string RunCommand(const std::string& command, int* exitCode = nullptr)
{
    const RunResult r = RunShell(command);
    std::fputs(r.err.c_str(), stderr);
    if (exitCode) *exitCode = r.exitCode;
    return r.out;
}

#ifdef BRANTEL_CLI_PATH
struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

enum class CliStreams {
    Apart,   // stdout in `out`, stderr in `err`
    Merged,  // both in `out`, in the order written (a message must be the only line)
};

// Runs brantel-cli with the arguments as a shell would split them (quote
// paths yourself).
inline CliResult RunCli(const std::string& args, CliStreams streams = CliStreams::Apart)
{
    std::string command = std::string(BRANTEL_CLI_PATH) + " " + args;
    if (streams == CliStreams::Merged) command += " 2>&1";
    const RunResult r = RunShell(command);
    return {r.exitCode, r.out, r.err};
}
#endif

#ifdef BRANTEL_TEST_DATA
// The folder of the golden files: committed output that a test compares
// byte for byte (tests/data/golden/README.md).
inline std::filesystem::path GoldenFolder() { return std::filesystem::path(BRANTEL_TEST_DATA) / "golden"; }

// True when the golden files are to be written anew from this run's output
// (BRANTEL_REGENERATE_GOLDEN=1) instead of compared with it.
inline bool RegeneratingGolden()
{
    const char* v = std::getenv("BRANTEL_REGENERATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

// The bytes the golden file holds, after writing `bytes` there first when
// regenerating. Compare with EXPECT_EQ so a difference shows in the log.
inline std::string Golden(const std::string& name, const std::string& bytes)
{
    const auto path = GoldenFolder() / name;
    if (RegeneratingGolden()) {
        std::filesystem::create_directories(path.parent_path());
        WriteFile(path, bytes);
    }
    return ReadFile(path);
}
#endif

}  // namespace brantel::test
