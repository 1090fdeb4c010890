/*
 * Provides the shared helpers of the command-line tool. Args sorts the words after the command
 * into options, flags and positional words, and its getters parse values through parseNumber and
 * parseInteger, which turn bad text into a UsageError. It also holds file reading, the refusal for
 * a database a running program holds, a throttled progress line on stderr, shortest-decimal JSON
 * for floats, and the command registry. Static CommandRegistrar objects fill that registry before
 * main runs.
 */
#include "cli/Cli.h"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <chrono>
#include <iostream>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace brantel::cli {

// Only words longer than two characters that begin with "--" are options, so a bare "--" or "-h"
// stays positional. A repeated option keeps its last value. Example: {"--dry","5","--x=1","a"}
// gives --dry=5, --x=1 and positional "a".
Args::Args(std::vector<std::string> words, const std::vector<std::string>& flagNames)
{
    auto isFlag = [&](const std::string& w) {
        for (const auto& f : flagNames)
            if (f == w) return true;
        return false;
    };
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() > 2 && w.rfind("--", 0) == 0) {
            auto eq = w.find('=');
            if (eq != std::string::npos) {
                // The split is at the first '=': "--a=b=c" stores "--a" with "b=c". A flag written
                // this way also gets a value.
                options_[w.substr(0, eq)] = w.substr(eq + 1);
            } else if (isFlag(w)) {
                options_[w] = "";
            } else {
                if (i + 1 >= words.size()) throw UsageError("option " + w + " needs a value");
                // The next word is consumed whatever it is: "--dry --wet" stores "--wet" as the
                // value of --dry.
                options_[w] = words[++i];
            }
        } else {
            positional_.push_back(w);
        }
    }
}

std::string Args::positionalAt(size_t i, const char* what) const
{
    if (i >= positional_.size()) throw UsageError(std::string("missing ") + what);
    return positional_[i];
}

bool Args::has(const std::string& name) const { return options_.count(name) != 0; }

std::optional<std::string> Args::option(const std::string& name) const
{
    auto it = options_.find(name);
    if (it == options_.end()) return std::nullopt;
    return it->second;
}

std::string Args::required(const std::string& name) const
{
    auto v = option(name);
    if (!v) throw UsageError("missing option " + name);
    return *v;
}

double Args::number(const std::string& name) const { return parseNumber(required(name), name); }
double Args::number(const std::string& name, double fallback) const
{
    auto v = option(name);
    return v ? parseNumber(*v, name) : fallback;
}
long Args::integer(const std::string& name) const { return parseInteger(required(name), name); }
long Args::integer(const std::string& name, long fallback) const
{
    auto v = option(name);
    return v ? parseInteger(*v, name) : fallback;
}

// Flags live in options_ too, so they must be listed in names as well.
void Args::allowOnly(const std::vector<std::string>& names, size_t maxPositional) const
{
    for (const auto& [name, value] : options_) {
        bool known = false;
        for (const auto& n : names) known = known || n == name;
        if (!known) throw UsageError("unknown option " + name);
    }
    // positional_[maxPositional] is the first word past the allowed count.
    if (positional_.size() > maxPositional) throw UsageError("unexpected argument " + positional_[maxPositional]);
}

double parseNumber(const std::string& text, const std::string& what)
{
    if (text.empty()) throw UsageError(what + ": empty number");
    char* end = nullptr;
    // errno is cleared first because strtod only sets it on failure.
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // end must reach the end of the text, so "5x" and "5 " are refused. Overflow such as "1e999"
    // sets ERANGE, and isfinite rejects "inf" and "nan", which strtod accepts.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
        throw UsageError(what + ": not a number: " + text);
    return v;
}

long parseInteger(const std::string& text, const std::string& what)
{
    if (text.empty()) throw UsageError(what + ": empty integer");
    char* end = nullptr;
    errno = 0;
    // Base 10 is fixed, so "0x10" stops at 'x' and is refused, while "08" reads as 8.
    long v = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE) throw UsageError(what + ": not an integer: " + text);
    return v;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return s.str();
}

void refuseHeldDatabase(const DatabaseLock::WriterClaim& claim, const std::string& path)
{
    if (claim.HeldByProgram())
        throw Refusal(path + " is the test database of a running Brantel; close the program before changing the file "
                             "from here. Nothing was written.");
}

TerminalProgress::TerminalProgress(std::string command, std::string what, size_t total, bool resultsAsTheyCome)
    : command_(std::move(command)), what_(std::move(what)), total_(total),
      shown_(::isatty(STDERR_FILENO) == 1 && !(resultsAsTheyCome && ::isatty(STDOUT_FILENO) == 1))
{
}

TerminalProgress::~TerminalProgress()
{
    // The final newline leaves the cursor below the rewritten line, so later output does not
    // overwrite it.
    if (shown_ && done_ > 0) std::cerr << "\n";
}

void TerminalProgress::step()
{
    ++done_;
    if (!shown_) return;
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    // Redraws are skipped within 100 ms of the last one, except the last step, so the line ends on
    // "m of m". lastMs_ starting at -1000 lets the first step draw.
    if (done_ < total_ && now - lastMs_ < 100) return;
    lastMs_ = now;
    // '\r' returns to the start of the line, so each draw overwrites the previous one.
    std::cerr << "\rbrantel-cli " << command_ << ": " << done_ << " of " << total_ << " " << what_ << std::flush;
}

json::Value single(float v)
{
    char buf[64];
    // to_chars without a format writes the shortest text that reads back to the same float.
    // Parsing that text as a double gives 56.1 rather than the float's exact value 56.099998474...
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return json::Value(std::strtod(std::string(buf, res.ptr).c_str(), nullptr));
}

std::vector<Command>& registry()
{
    // A function-local static is built on first use, so registrars in other files' static
    // initialisers can push into it whatever order those initialisers run in.
    static std::vector<Command> commands;
    return commands;
}

CommandRegistrar::CommandRegistrar(std::string name, std::string synopsis, Handler run, std::string details)
{
    registry().push_back({std::move(name), std::move(synopsis), std::move(run), std::move(details)});
}

}  // namespace brantel::cli
