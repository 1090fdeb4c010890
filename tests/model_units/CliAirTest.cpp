// brantel-cli "air" and "format".
#include "platform/Json.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// Exit code of one brantel-cli run and the text it wrote; when stderr is merged, out holds both
// streams.
struct CliRun {
    int code;
    std::string out;
};

// Runs brantel-cli with the whole argument string. withStderr picks Merged so error text lands in
// out; otherwise only stdout is kept.
CliRun cli(const std::string& arguments, bool withStderr = false)
{
    using brantel::test::CliStreams;
    const auto r = brantel::test::RunCli(arguments, withStderr ? CliStreams::Merged : CliStreams::Apart);
    return {r.code, r.out};
}

}  // namespace

TEST(CliAir, PrintsTheDerivedWeather)
{
    CliRun r = cli("air --dry 70 --wet 60 --baro 29.92");
    ASSERT_EQ(r.code, 0);
    auto v = brantel::json::parse(r.out);
    // Dry 70 and wet 60 at 29.92 give these derived fields. The wet bulb comes back exactly
    // because it was given.
    EXPECT_NEAR(v.find("Humidity")->asNumber(), 56.13, 0.01);
    EXPECT_EQ(v.find("WetBulb")->asNumber(), 60);
    EXPECT_NEAR(v.find("HRatio")->asNumber(), 0.00875, 1e-5);
    EXPECT_NEAR(v.find("AirDensity")->asNumber(), 1.193, 0.001);
    EXPECT_NEAR(v.find("AirViscosity")->asNumber(), 181.7, 0.1);
    EXPECT_NEAR(v.find("HumidityFlowFactor")->asNumber(), 0.9948, 1e-4);

    // Without --wet, the entered humidity is used as is and the wet bulb is solved from it. 56.1
    // is the first run's 56.13 rounded, so the solved wet bulb lands within 0.05 of 60.
    r = cli("air --dry 70 --baro 29.92 --humidity-entered 56.1");
    ASSERT_EQ(r.code, 0);
    v = brantel::json::parse(r.out);
    EXPECT_EQ(v.find("Humidity")->asNumber(), 56.1);
    EXPECT_NEAR(v.find("WetBulb")->asNumber(), 60, 0.05);
}

TEST(CliAir, FormatPrintsTheFormattersText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"--unit-system 2 --quantity flow --value 100 --width 5 --decimals 1", "  2.832\n"},
        {"--unit-system 1 --quantity lift --value 0.25 --width 1 --decimals 4", "  6.35\n"},
        {"--unit-system 0 --carb-mercury --quantity carbdepression --value 20.4 --width 3 --decimals 2", " 1.500\n"},
        {"--unit-system 0 --quantity plain --value 0.5 --width 0 --decimals 2", ".50\n"},
        {"--unit-system 3 --quantity temperature --value 70 --width 2 --decimals 1", "21.1\n"},
        {"--unit-system 0 --quantity liveflow --value 12.25 --mode 2", "  12.0\n"},
    };
    // Each case prints the formatter's text plus one newline. For example, flow 100 in system 2 at
    // width 5 with 1 decimal gives 2.832 padded to 7 characters.
    for (auto [args, text] : cases) {
        CliRun r = cli(std::string("format ") + args);
        EXPECT_EQ(r.code, 0) << args;
        EXPECT_EQ(r.out, text) << args;
    }
}

TEST(CliAir, BadArgumentsExitWithTwo)
{
    for (const char* args :
         {"air --dry 70 --baro 29.92", "air --dry hot --wet 60 --baro 29.92",
          "format --unit-system 4 --quantity flow --value 1 --width 1 --decimals 1",
          "format --quantity speed --value 1 --width 1 --decimals 1",
          "format --quantity flow --value x --width 1 --decimals 1", "format --quantity flow --value 1 --decimals 1",
          // A misspelt option or a stray word is refused, not ignored.
          "air --dry 70 --wet 60 --baro 29.92 --humidity-enterd 50", "air --dry 70 --wet 60 --baro 29.92 50",
          "format --quantity flow --value 1 --widht 5 --width 1 --decimals 1"}) {
        // Every case fails before printing anything: exit 2 and an empty stdout. The second run
        // merges stderr so its lines can be counted.
        CliRun r = cli(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_EQ(r.out, "") << args;
        // One line on stderr.
        r = cli(args, true);
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << args << ": " << r.out;
    }
}
