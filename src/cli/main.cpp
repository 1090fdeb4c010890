// brantel-cli: command-line front end to the core. Commands register
// themselves (see Cli.h); Dispatch.cpp finds them and answers for help.
#include "cli/Dispatch.h"

int main(int argc, char** argv) { return brantel::cli::Dispatch(std::vector<std::string>(argv + 1, argv + argc)); }
