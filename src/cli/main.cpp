// brantel-cli: command-line front end to the core. Commands register
// themselves (see Cli.h); Dispatch.cpp finds them and answers for help.
#include "app/Wiring.h"
#include "cli/Dispatch.h"

int main(int argc, char** argv)
{
    // The readers of the test database and the exchange files, before any
    // command loads a test.
    brantel::TestReaders() = brantel::DefaultTestReaders();
    return brantel::cli::Dispatch(std::vector<std::string>(argv + 1, argv + argc));
}
