// The bash completion of brantel-cli, run in bash as the shell would call it:
// commands and options come from the program, file names by their kind.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

using brantel::test::RunCommand;
using brantel::test::TempDir;
using brantel::test::WriteFile;

namespace {

const std::string kScript = BRANTEL_TEST_DATA "/../../src/cli/brantel-cli.bash-completion";

// The words offered for the command line `words` (the last one is being
// typed), sorted, each followed by "|".
std::string complete(const std::string& folder, const std::string& words)
{
    const std::string cmd = "cd '" + folder + "' && bash -c 'source \"" + kScript +
                            "\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _brantel_cli; "
                            "printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort | tr \"\\n\" \"|\"' x " BRANTEL_CLI_PATH " " +
                            words;
    int code = -1;
    std::string out = RunCommand(cmd, &code);
    EXPECT_EQ(code, 0) << cmd;
    return out;
}

TEST(Completion, OffersCommandsOptionsAndFilesOfTheRightKind)
{
    TempDir dir("brantel-complete");
    for (const char* f : {"tests.mdb", "many.KD3", "one.KD", "test.json", "out.csv", "notes.txt"})
        WriteFile(dir.file(f), "");
    struct Case {
        const char* words;
        const char* offered;
    };
    for (const Case& c : std::vector<Case>{
             {"d", "db|decode|"},
             {"db s", "save|show|"},
             {"help db c", "check|compact|create|"},
             {"db show tests.mdb 1 --j", "--json-lines|"},
             {"export tests.mdb 1 --", "--carb-mercury|--conditions|--csv|--help|--kd|--kd3|--unit-system|"},
             {"export tests.mdb 1 --csv ''", "out.csv|"},
             {"export tests.mdb 1 --kd3 ''", "many.KD3|"},
             {"export tests.mdb 1 --unit-system ''", "0|1|2|3|"},
             {"import ''", "many.KD3|one.KD|"},
             {"db list ''", "tests.mdb|"},
             {"compute ''", "test.json|"},
         }) {
        EXPECT_EQ(complete(dir.path(), c.words), c.offered) << c.words;
    }
}

}  // namespace
