// brantel-cli db show ... --json-lines: several tests, one JSON line each, in
// the order asked, each the same test `db show` prints for its ID alone.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "support/TestSupport.h"

using brantel::test::RunCli;
using brantel::test::TempDir;

namespace {

// Unlike the splitter in HelpTest.cpp, this one keeps empty lines, so a blank line in the output
// changes the count.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(JsonLines, StreamsSeveralTestsAndNamesTheMissingOne)
{
    TempDir dir("brantel-jsonl");
    const std::string db = "'" + dir.file("t.mdb") + "'";
    ASSERT_EQ(RunCli("db create " + db).code, 0);
    std::vector<std::string> ids;
    // Three sample tests are saved; each save prints the new ID on the first line of its output.
    for (const char* file : {"/lift-bench2.json", "/carb-2venturi.json", "/portmap-20regions.json"}) {
        const auto r = RunCli("db save " + db + " '" BRANTEL_TEST_DATA + std::string(file) + "' --new");
        ASSERT_EQ(r.code, 0) << r.err;
        ids.push_back(lines(r.out).at(0));
    }
    // The IDs are requested out of saving order, to show that the output follows the order asked.
    const auto all = RunCli("db show " + db + " " + ids[2] + " " + ids[0] + " " + ids[1] + " --json-lines");
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(all.err, "");
    const auto got = lines(all.out);
    ASSERT_EQ(got.size(), 3u);
    const std::vector<std::string> order{ids[2], ids[0], ids[1]};
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(order[i]);
        const auto single = RunCli("db show " + db + " " + order[i]);
        ASSERT_EQ(single.code, 0);
        // Both sides are parsed and dumped again, so only the JSON content is compared, not its
        // spacing.
        EXPECT_EQ(brantel::json::parse(got[i]).dump(), brantel::json::parse(single.out).dump());
    }

    // A missing ID in the middle gives exit 1; the two tests that exist are still printed, and the
    // missing ID is named on stderr.
    const auto gap = RunCli("db show " + db + " " + ids[0] + " 9999 " + ids[1] + " --json-lines");
    EXPECT_EQ(gap.code, 1);
    EXPECT_EQ(lines(gap.out).size(), 2u);
    EXPECT_NE(gap.err.find("9999"), std::string::npos) << gap.err;

    // Two IDs without --json-lines, --json-lines without IDs, and a non-numeric ID are each usage
    // errors with nothing on stdout.
    for (const std::string& bad : {ids[0] + " " + ids[1], std::string("--json-lines"), ids[0] + " x --json-lines"}) {
        SCOPED_TRACE(bad);
        const auto r = RunCli("db show " + db + " " + bad);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace

namespace {

// Long work counts on stderr when it is a terminal (run under script(1)
// here), and says nothing into a pipe.
TEST(Progress, ShownOnATerminalAndQuietInAPipe)
{
    TempDir dir("brantel-progress");
    const std::string db = "'" + dir.file("t.mdb") + "'";
    ASSERT_EQ(RunCli("db create " + db).code, 0);
    const auto saved = RunCli("db save " + db + " '" BRANTEL_TEST_DATA "/lift-bench2.json' --new");
    ASSERT_EQ(saved.code, 0);
    const std::string id = lines(saved.out).at(0);
    const std::string exportArgs = "export " + db + " " + id + " --csv '" + dir.file("o.csv") + "'";
    // RunCli's stderr is not a terminal, so nothing may be written to it.
    const auto piped = RunCli(exportArgs);
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.err, "");
    int code = -1;
    // script -qec runs the command in a pseudo-terminal and returns its exit status; stdout goes
    // to /dev/null, so what comes back is what stderr wrote to the terminal.
    const std::string onTerminal = brantel::test::RunCommand(
        "script -qec \"" BRANTEL_CLI_PATH " " + exportArgs + " >/dev/null\" /dev/null", &code);
    EXPECT_EQ(code, 0);
    EXPECT_NE(onTerminal.find("brantel-cli export: 1 of 1 tests read"), std::string::npos) << onTerminal;
}

}  // namespace
