// brantel-cli benchcal: the default database and its rows as JSON; bad
// arguments exit with code 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Json.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

int runCli(const std::string& args, std::string& out)
{
    const auto r = brantel::test::RunCli(args);
    out = r.out;
    return r.code;
}

TEST(CliBenchCal, DefaultThenShow)
{
    const brantel::test::TempDir tmp("cli-benchcal");
    const fs::path& dir = tmp.dir;
    const std::string path = (dir / "FlowBenchCal.mdb").string();
    std::string out;
    ASSERT_EQ(runCli("benchcal default " + path, out), 0);
    ASSERT_EQ(runCli("benchcal show " + path, out), 0);
    auto v = brantel::json::parse(out);
    ASSERT_TRUE(v.find("CurrentBenchCode"));
    EXPECT_EQ(v.find("CurrentBenchCode")->asNumber(), 2);
    const auto* rows = v.find("rows");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->asArray().size(), 35u);
    const auto& sf110 = rows->asArray().at(0);
    EXPECT_EQ(sf110.find("I")->asArray().at(0).asNumber(), 10.0003);
    EXPECT_EQ(sf110.find("E")->asArray().at(11).asNumber(), 153.2);
    // An existing file is not created over.
    EXPECT_EQ(runCli("benchcal default " + path, out), 2);
    EXPECT_EQ(runCli("benchcal show " + (dir / "missing.mdb").string(), out), 1);
    EXPECT_EQ(runCli("motor --port /dev/null --dcver 7 start", out), 2);
    // A misspelt option or a stray word is refused before any port opens:
    // the motors must never run on a default the user did not mean.
    for (const char* bad :
         {"lift --port /dev/null --hv 4 --steps 1000", "lift --port /dev/null --hw 4 --steps 10 extra",
          "motor --port /dev/null --dcver 1 --setpiont 250 start", "motor --port /dev/null --dcver 1 stop now",
          "benchcal show a b", "benchcal show x --force",
          // no lift indicator: a move could never end
          "lift --port /dev/null --hw 9 --steps 120"}) {
        EXPECT_EQ(runCli(bad, out), 2) << bad;
    }
}

}  // namespace
