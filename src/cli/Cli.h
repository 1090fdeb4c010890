#pragma once
// Command registry and argument helpers of brantel-cli.
//
// Each area of the program adds its commands in a file of its own in this
// folder (cmd_<area>.cpp) with a static CommandRegistrar, so adding a command
// never touches main. A handler returns the process exit code; a UsageError
// it throws is printed as one line on stderr and exits with code 2.
//
// The synopsis is the command's help: "ARGS  what it does", the argument
// forms before two spaces (alternative forms separated by " | "), the summary
// after. `--help`, `-h` and `help COMMAND` print it for every command, and
// the shell completion takes the command's options from it, so a command
// with a synopsis needs nothing more; longer notes go in `details`.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/DatabaseLock.h"
#include "platform/Json.h"

namespace brantel::cli {

// The exit codes of every command (the README lists them).
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // the work failed: a missing or bad file, no such test, ...
inline constexpr int kExitUsage = 2;    // the command line is wrong, or the work was refused before it began

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command refused before it did anything; printed like a UsageError and
// exits with code 2.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parsed command line after the command word(s).
// "--name value" options, "--flag" switches (declared by the handler), and
// positional words in order.
class Args {
public:
    Args(std::vector<std::string> words, const std::vector<std::string>& flagNames = {});

    const std::vector<std::string>& positional() const { return positional_; }
    std::string positionalAt(size_t i, const char* what) const;  // UsageError when missing
    bool has(const std::string& name) const;                     // option or flag given
    bool flag(const std::string& name) const { return has(name); }
    std::optional<std::string> option(const std::string& name) const;
    std::string required(const std::string& name) const;  // UsageError when missing
    double number(const std::string& name) const;         // required, parsed as double
    double number(const std::string& name, double fallback) const;
    long integer(const std::string& name) const;  // required, parsed as integer
    long integer(const std::string& name, long fallback) const;
    // UsageError for any option or flag not in names and for any positional
    // word beyond maxPositional: a misspelt option must not be ignored
    // silently while the command prints a result for its default.
    void allowOnly(const std::vector<std::string>& names, size_t maxPositional = 0) const;

private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
};

double parseNumber(const std::string& text, const std::string& what);  // UsageError on junk
long parseInteger(const std::string& text, const std::string& what);

// The whole file as bytes; std::runtime_error naming the path when it cannot be read.
std::string readFile(const std::string& path);

// Commands that write into a database file hold a WriterClaim on it for
// their whole run: a file that a running Brantel holds as its main database
// is refused (Refusal), so nothing is written behind the program's back.
void refuseHeldDatabase(const DatabaseLock::WriterClaim& claim, const std::string& path);

// "brantel-cli COMMAND: n of m WHAT" on stderr, rewritten in place at most
// ten times a second, when stderr is a terminal; nothing in a pipe or file.
// A command that writes its results as it goes shows none when they go to
// the terminal too, where the two would run through each other.
class TerminalProgress {
public:
    TerminalProgress(std::string command, std::string what, size_t total, bool resultsAsTheyCome = false);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    void step();

private:
    std::string command_, what_;
    size_t total_, done_ = 0;
    bool shown_;
    long long lastMs_ = -1000;
};

// A stored single as the shortest decimal that reads back to it (56.1, not
// 56.099998474...).
json::Value single(float v);

using Handler = std::function<int(const std::vector<std::string>& words)>;

struct Command {
    std::string name;      // e.g. "air", or "db create" for a two-word command
    std::string synopsis;  // "ARGS  summary": see the top of this file
    Handler run;
    std::string details;  // more lines for --help (options, examples); may be empty
};

std::vector<Command>& registry();

struct CommandRegistrar {
    CommandRegistrar(std::string name, std::string synopsis, Handler run, std::string details = {});
};

}  // namespace brantel::cli
