// Every command of brantel-cli answers for help and keeps to the exit codes:
// 0 done, 1 failed, 2 usage error. The commands come from the program's own
// list, so a command added later is walked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

using brantel::test::RunCli;

namespace {

// Splits text into lines and drops the empty ones, so a trailing newline or a blank line adds no
// entry.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

// The command list comes from the program itself, one name per line.
std::vector<std::string> commands()
{
    auto r = RunCli("help --commands");
    EXPECT_EQ(r.code, 0);
    return lines(r.out);
}

TEST(CliHelp, EveryCommandAnswersHelpAndRefusesAStrayOption)
{
    const auto names = commands();
    // The floor of 20 keeps an empty or cut-short list from passing by walking nothing.
    ASSERT_GE(names.size(), 20u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto help = RunCli(name + " --help");
        EXPECT_EQ(help.code, 0);
        EXPECT_EQ(help.err, "");
        // rfind with position 0 means the help must open with the usage line for this command.
        EXPECT_EQ(help.out.rfind("usage: brantel-cli " + name, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("exit status"), std::string::npos);
        // -h, help NAME, and --help after other words say the same.
        for (const auto& other : {name + " -h", "help " + name, name + " x --help"}) {
            const auto r = RunCli(other);
            EXPECT_EQ(r.code, 0) << other;
            EXPECT_EQ(r.out, help.out) << other;
        }
        // An unknown option is a usage error: nothing on stdout, and one stderr line that starts
        // with the command name and ends with the hint pointing to its help.
        const auto bad = RunCli(name + " --no-such-option");
        EXPECT_EQ(bad.code, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err.rfind("brantel-cli " + name + ": ", 0), 0u) << bad.err;
        EXPECT_NE(bad.err.find("(brantel-cli " + name + " --help shows the usage)\n"), std::string::npos) << bad.err;
        EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << "one line: " << bad.err;
    }
}

TEST(CliHelp, GroupsListTheirCommandsAndUnknownWordsAreUsageErrors)
{
    for (const std::string& group : std::vector<std::string>{"db", "benchcal", "project"}) {
        SCOPED_TRACE(group);
        for (const auto& form : {group + " --help", group + " -h", "help " + group}) {
            const auto r = RunCli(form);
            EXPECT_EQ(r.code, 0) << form;
            // A group's help lists its commands indented by two spaces, its show command among
            // them.
            EXPECT_NE(r.out.find("  " + group + " show "), std::string::npos) << r.out;
        }
        // A group word with no command after it is a usage error, and the group's commands are
        // listed on stderr.
        const auto bare = RunCli(group);
        EXPECT_EQ(bare.code, 2);
        EXPECT_EQ(bare.out, "");
        EXPECT_NE(bare.err.find(group + " show"), std::string::npos);
        EXPECT_EQ(RunCli(group + " nosuch --help").code, 2);
    }
    struct Case {
        const char* args;
        int code;
        bool toStdout;
    };
    // toStdout says where output must go: help lands only on stdout with stderr empty, while a
    // usage error lands only on stderr with stdout empty; the two malformed db show calls count as
    // usage errors.
    for (const Case& c : std::vector<Case>{{"", 2, false},
                                           {"--help", 0, true},
                                           {"-h", 0, true},
                                           {"help", 0, true},
                                           {"nosuch", 2, false},
                                           {"nosuch --help", 2, false},
                                           {"help nosuch", 2, false},
                                           {"db show 1 2 3", 2, false},
                                           {"db show x.mdb notanumber", 2, false}}) {
        SCOPED_TRACE(c.args);
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out.empty(), !c.toStdout) << r.out;
        EXPECT_EQ(r.err.empty(), c.toStdout) << r.err;
    }
    const auto version = RunCli("--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("Brantel ", 0), 0u);
}

// A file that is not there is a failure (1), named on stderr, not a usage error.
TEST(CliHelp, AMissingFileFailsWithCodeOne)
{
    // No such folder exists, so every path below it is missing, whatever suffix the command adds
    // (.mdb, .json or .KD3).
    const std::string m = "/tmp/brantel-no-such-folder/missing";
    for (const std::string& args :
         {"db show " + m + " 1", "db list " + m, "db check " + m, "db compact " + m,
          "db save " + m + ".mdb " + m + ".json", "import " + m, "export " + m + " 1 --kd3 " + m + ".KD3",
          "compute " + m, "curve " + m + " --code 1 --mode 1 --x 1", "project show " + m, "benchcal show " + m,
          "decode --hw 3 --cal " + m + " 00"}) {
        SCOPED_TRACE(args);
        const auto r = RunCli(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    }
}

TEST(CliHelp, CompletionListsTakeOptionsFromTheHelp)
{
    // help --options lists a command's options one per line, --help included, in the alphabetical
    // order expected here.
    const auto options = lines(RunCli("help --options db create").out);
    EXPECT_EQ(options, (std::vector<std::string>{"--help", "--setups", "--tests"}));
    const auto format = lines(RunCli("help --options format").out);
    EXPECT_NE(std::find(format.begin(), format.end(), "--mode"), format.end());
    // An unknown command given to help --options is a usage error too.
    EXPECT_EQ(RunCli("help --options nosuch").code, 2);
}

}  // namespace
