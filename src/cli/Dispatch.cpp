/*
 * Turns a command line into a registered command and runs it, or prints help. Dispatch first
 * handles the top-level words (--help, --version, help). findCommand then picks the registered
 * name with the most words that starts the line, and runCommand runs its handler with the
 * remaining words, mapping exceptions to exit codes. Words that match no command go to noCommand,
 * which looks for a group prefix. All help text is derived from each command's synopsis: UsageOf
 * splits it into forms and a summary, and OptionsOf collects its "--name" words for the shell
 * completion.
 */
#include "cli/Dispatch.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <set>

namespace brantel::cli {
namespace {

const char* const kExitText = "exit status: 0 done; 1 failed (a missing or bad file, no such test, ...);\n"
                              "             2 usage error, or refused before anything was done\n";

// Doubled spaces yield no empty parts: "db  create" splits at 2, skips the space at 3 (sp ==
// start), then takes "create", giving {"db","create"}.
std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const auto sp = text.find(' ', start);
        if (sp != start) parts.push_back(text.substr(start, sp - start));
        if (sp == std::string::npos) break;
        start = sp + 1;
    }
    return parts;
}

std::string trimmed(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool isHelpWord(const std::string& w) { return w == "--help" || w == "-h"; }

std::vector<const Command*> sortedCommands()
{
    std::vector<const Command*> out;
    for (const auto& c : registry()) out.push_back(&c);
    // Sorting by name makes listings alphabetical whatever order the static registrars ran in.
    std::sort(out.begin(), out.end(), [](const Command* a, const Command* b) { return a->name < b->name; });
    return out;
}

// The command named by the longest run of leading words (so "db create" and
// "db" could both exist), and how many words its name took.
std::pair<const Command*, size_t> findCommand(const std::vector<std::string>& words)
{
    const Command* best = nullptr;
    size_t bestWords = 0;
    for (const auto& c : registry()) {
        const auto parts = splitWords(c.name);
        // Names longer than the line, or not longer than the best match so far, are skipped, so a
        // tie keeps the first registered. For {"db","create","x"}, "db" matches with 1 word and
        // "db create" replaces it with 2.
        if (parts.size() > words.size() || parts.size() <= bestWords) continue;
        if (!std::equal(parts.begin(), parts.end(), words.begin())) continue;
        best = &c;
        bestWords = parts.size();
    }
    return {best, bestWords};
}

// The commands whose names begin with these words and go on ("db" gives
// "db create", "db check", ...).
std::vector<const Command*> commandsUnder(const std::vector<std::string>& prefix)
{
    std::vector<const Command*> out;
    for (const auto* c : sortedCommands()) {
        const auto parts = splitWords(c->name);
        // The name must be strictly longer than the prefix, so a command named exactly like the
        // prefix is not listed as a member.
        if (parts.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), parts.begin())) out.push_back(c);
    }
    return out;
}

std::string joined(const std::vector<std::string>& words, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count && i < words.size(); ++i) out += (i ? " " : "") + words[i];
    return out;
}

void printOverview(std::ostream& out)
{
    out << "usage: brantel-cli COMMAND [ARGS...]\n"
           "       brantel-cli COMMAND --help   (or -h, or brantel-cli help COMMAND)\n"
           "       brantel-cli --version\n\ncommands:\n";
    size_t width = 0;
    // Summaries are aligned two columns past the longest name; width + 2 - size is never below 2.
    for (const auto* c : sortedCommands()) width = std::max(width, c->name.size());
    for (const auto* c : sortedCommands())
        out << "  " << c->name << std::string(width + 2 - c->name.size(), ' ') << UsageOf(*c).summary << "\n";
    out << "\n" << kExitText;
}

void printGroup(std::ostream& out, const std::string& group, const std::vector<const Command*>& members)
{
    out << "usage: brantel-cli " << group << " SUBCOMMAND [ARGS...]\n\nsubcommands:\n";
    for (const auto* c : members) {
        for (const auto& form : UsageOf(*c).forms) out << "  " << c->name << (form.empty() ? "" : " ") << form << "\n";
        out << "      " << UsageOf(*c).summary << "\n";
    }
    out << "\n" << kExitText;
}

// A line that names no command: a group word lists its commands (on stdout
// when that is what was asked for), anything else is a usage error.
int noCommand(const std::vector<std::string>& words)
{
    // The longest prefix is tried first. "db frob --help" tries three words, then two, then finds
    // members under "db".
    for (size_t k = words.size(); k > 0; --k) {
        const auto members = commandsUnder(std::vector<std::string>(words.begin(), words.begin() + long(k)));
        if (members.empty()) continue;
        const std::string group = joined(words, k);
        // Only help words after the group count as a help request, answered on stdout with code 0.
        // A bare group (k == words.size()) is an error instead.
        const bool onlyHelp = k < words.size() && std::all_of(words.begin() + long(k), words.end(), isHelpWord);
        if (onlyHelp) {
            printGroup(std::cout, group, members);
            return kExitOk;
        }
        if (k == words.size()) std::cerr << "brantel-cli " << group << ": which one? (a subcommand is missing)\n";
        else std::cerr << "brantel-cli " << group << ": unknown subcommand '" << words[k] << "'\n";
        printGroup(std::cerr, group, members);
        return kExitUsage;
    }
    // No prefix names a group, so the first word is reported.
    std::cerr << "brantel-cli: unknown command '" << words[0] << "' (brantel-cli --help lists them)\n";
    return kExitUsage;
}

// "help", "help COMMAND...", and the lists the shell completion reads:
// "help --commands" (every command's name) and "help --options COMMAND...".
int runHelp(const std::vector<std::string>& rest)
{
    if (rest.empty()) {
        printOverview(std::cout);
        return kExitOk;
    }
    if (rest[0] == "--commands") {
        for (const auto* c : sortedCommands()) std::cout << c->name << "\n";
        return kExitOk;
    }
    const bool options = rest[0] == "--options";
    // The "--options" word is dropped before the remaining words are looked up as a name.
    const std::vector<std::string> named(rest.begin() + (options ? 1 : 0), rest.end());
    const auto [command, used] = findCommand(named);
    // used must cover every word, so "help db create extra" is not taken as help for "db create".
    if (command && used == named.size()) {
        if (options)
            for (const auto& o : OptionsOf(*command)) std::cout << o << "\n";
        else PrintCommandHelp(std::cout, *command);
        return kExitOk;
    }
    if (options) return kExitUsage;  // the completion asks blindly; nothing to say
    // The group list is printed only when no command matched at all.
    if (!command && !named.empty() && !commandsUnder(named).empty()) {
        printGroup(std::cout, joined(named, named.size()), commandsUnder(named));
        return kExitOk;
    }
    std::cerr << "brantel-cli help: no command '" << joined(named, named.size())
              << "' (brantel-cli --help lists them)\n";
    return kExitUsage;
}

int runCommand(const Command& command, const std::vector<std::string>& rest)
{
    // UsageError and Refusal both derive from std::runtime_error, so they must be caught before
    // std::exception; otherwise they would exit with code 1.
    try {
        return command.run(rest);
    } catch (const UsageError& e) {
        // One line, as scripts read it; the usage is a --help away.
        std::cerr << "brantel-cli " << command.name << ": " << e.what() << " (brantel-cli " << command.name
                  << " --help shows the usage)\n";
        return kExitUsage;
    } catch (const Refusal& e) {
        std::cerr << "brantel-cli " << command.name << ": " << e.what() << "\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "brantel-cli " << command.name << ": " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace

Usage UsageOf(const Command& command)
{
    Usage u;
    std::string forms = command.synopsis;
    // The summary begins after the first double space. Without one, the whole synopsis is forms
    // and the summary is empty. Example: "PATH ID  checks a test" gives forms "PATH ID" and
    // summary "checks a test".
    if (const auto gap = command.synopsis.find("  "); gap != std::string::npos) {
        forms = command.synopsis.substr(0, gap);
        u.summary = trimmed(command.synopsis.substr(gap));
    }
    const std::string self = command.name + " ";
    size_t start = 0;
    while (true) {
        const auto bar = forms.find(" | ", start);
        // When no bar is found, npos as the length takes the rest of the text.
        std::string form = trimmed(forms.substr(start, bar == std::string::npos ? bar : bar - start));
        // A form that repeats the command's name at its start loses it, because the usage lines
        // print the name themselves.
        if (form.rfind(self, 0) == 0) form = form.substr(self.size());
        u.forms.push_back(form);
        if (bar == std::string::npos) break;
        // Skips the three characters of " | ".
        start = bar + 3;
    }
    return u;
}

std::vector<std::string> OptionsOf(const Command& command)
{
    // The set keeps the names sorted and unique, and always holds --help, which Dispatch answers
    // for every command.
    std::set<std::string> found{"--help"};
    const std::string text = command.synopsis + "\n" + command.details;
    for (size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        // "--" counts only at the start or after a space, '[', '|', '(' or newline, and only when
        // a letter follows. "[--humidity-entered RH]" yields "--humidity-entered", and "--x=1"
        // yields "--x" because the name stops at '='.
        const bool starts = at == 0 || std::string(" [|(\n").find(text[at - 1]) != std::string::npos;
        size_t end = at + 2;
        while (end < text.size() && (std::isalnum((unsigned char)text[end]) || text[end] == '-')) ++end;
        if (starts && end > at + 2 && std::isalpha((unsigned char)text[at + 2]))
            found.insert(text.substr(at, end - at));
    }
    return {found.begin(), found.end()};
}

void PrintUsageLines(std::ostream& out, const Command& command)
{
    bool first = true;
    for (const auto& form : UsageOf(command).forms) {
        out << (first ? "usage: " : "       ") << "brantel-cli " << command.name << (form.empty() ? "" : " ") << form
            << "\n";
        first = false;
    }
}

void PrintCommandHelp(std::ostream& out, const Command& command)
{
    PrintUsageLines(out, command);
    const Usage u = UsageOf(command);
    if (!u.summary.empty()) out << "\n" << u.summary << "\n";
    // Adds a newline when details lacks a trailing one.
    if (!command.details.empty()) out << "\n" << command.details << (command.details.back() == '\n' ? "" : "\n");
    out << "\n" << kExitText;
}

int Dispatch(const std::vector<std::string>& words)
{
    if (words.empty()) {
        // An empty line is a usage error: the overview goes to stderr with code 2, while --help
        // prints it to stdout with code 0.
        printOverview(std::cerr);
        return kExitUsage;
    }
    if (isHelpWord(words[0])) {
        printOverview(std::cout);
        return kExitOk;
    }
    if (words[0] == "--version") {
        std::cout << "Brantel " << BRANTEL_VERSION_TEXT << "\n";
        return kExitOk;
    }
    if (words[0] == "help") return runHelp(std::vector<std::string>(words.begin() + 1, words.end()));
    const auto [command, used] = findCommand(words);
    if (!command) return noCommand(words);
    const std::vector<std::string> rest(words.begin() + long(used), words.end());
    // A help word anywhere after the name prints help instead of running, even where Args would
    // have read it as an option's value, as in "air --dry --help".
    if (std::any_of(rest.begin(), rest.end(), isHelpWord)) {
        PrintCommandHelp(std::cout, *command);
        return kExitOk;
    }
    return runCommand(*command, rest);
}

}  // namespace brantel::cli
