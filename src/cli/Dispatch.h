#pragma once
// How brantel-cli finds the command a command line names, and the help
// texts, all made from the command registry (Cli.h): a registered command
// answers `--help`, `-h` and `help COMMAND` without code of its own, and a
// word that only starts commands ("db", "benchcal") lists them.
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace brantel::cli {

// The argument forms and the summary of a command, split from its synopsis.
struct Usage {
    std::vector<std::string> forms;  // "PATH ID", ... (without the command's name)
    std::string summary;
};
Usage UsageOf(const Command& command);

// Every option its help names ("--unit-system", ...), sorted, once each.
std::vector<std::string> OptionsOf(const Command& command);

void PrintCommandHelp(std::ostream& out, const Command& command);
// The "usage: ..." lines of one command.
void PrintUsageLines(std::ostream& out, const Command& command);

// Runs a whole command line (the words after the program's name) and
// returns the process exit code.
int Dispatch(const std::vector<std::string>& words);

}  // namespace brantel::cli
