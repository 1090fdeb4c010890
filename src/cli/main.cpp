// brantel-cli: command-line front end to the core. Commands register
// themselves (see Cli.h); this file only dispatches.
#include "app/Wiring.h"
#include "cli/Cli.h"

#include <algorithm>
#include <exception>
#include <iostream>

using namespace brantel::cli;

static void printHelp()
{
    std::cout << "usage: brantel-cli COMMAND [ARGS...]\n\ncommands:\n";
    auto cmds = registry();
    std::sort(cmds.begin(), cmds.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const auto& c : cmds) std::cout << "  " << c.name << "  " << c.synopsis << "\n";
}

int main(int argc, char** argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() || words[0] == "--help" || words[0] == "-h" || words[0] == "help") {
        printHelp();
        return words.empty() ? 2 : 0;
    }
    if (words[0] == "--version") {
        std::cout << "Brantel " << BRANTEL_VERSION_TEXT << "\n";
        return 0;
    }
    // The readers of the test database and the exchange files, before any
    // command loads a test.
    brantel::TestReaders() = brantel::DefaultTestReaders();
    // The longest registered name that matches the leading words wins, so
    // "db create" and "db" can both exist.
    const Command* best = nullptr;
    size_t bestWords = 0;
    for (const auto& c : registry()) {
        std::vector<std::string> parts;
        size_t start = 0;
        while (true) {
            auto sp = c.name.find(' ', start);
            parts.push_back(c.name.substr(start, sp - start));
            if (sp == std::string::npos) break;
            start = sp + 1;
        }
        if (parts.size() > words.size()) continue;
        if (!std::equal(parts.begin(), parts.end(), words.begin())) continue;
        if (parts.size() > bestWords) {
            best = &c;
            bestWords = parts.size();
        }
    }
    if (!best) {
        std::cerr << "brantel-cli: unknown command '" << words[0] << "' (try --help)\n";
        return 2;
    }
    try {
        return best->run(std::vector<std::string>(words.begin() + bestWords, words.end()));
    } catch (const UsageError& e) {
        std::cerr << "brantel-cli " << best->name << ": " << e.what() << "\n";
        return 2;
    } catch (const Refusal& e) {
        std::cerr << "brantel-cli " << best->name << ": " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "brantel-cli " << best->name << ": " << e.what() << "\n";
        return 1;
    }
}
