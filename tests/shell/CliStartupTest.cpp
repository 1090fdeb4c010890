// The headless start-up command works on a fresh root and never outside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Json.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {
// The exit code in `status`.
std::string run(const std::string& command, int& status) { return test::RunCommand(command, &status); }
}  // namespace

TEST(CliStartup, FreshRootGetsItsLayoutAndTheMainWindowMayShow)
{
    test::TempDir dir;
    std::string root = dir.path() + "Brantel";
    int status = -1;
    // HOME points into the temporary folder too: nothing may land in a real home.
    std::string out = run("HOME='" + dir.path() + "home' '" BRANTEL_CLI_PATH "' startup --data-root '" + root +
                              "' --shutdown 2>/dev/null",
                          status);
    ASSERT_EQ(status, 0) << out;
    json::Value v = json::parse(out);
    EXPECT_TRUE(v.find("ShowMainWindow")->asBool());
    const json::Value& state = *v.find("State");
    EXPECT_EQ(state.find("DataRoot")->asString(), root + "/");
    EXPECT_EQ(state.find("RegistryFile")->asString(), root + "/config/registry.ini");
    EXPECT_EQ(state.find("ProjectFilePath")->asString(), root + "/PRJ/Brantel.PRJ");
    for (const char* sub : {"PRJ", "DOS KD", "Win KD", "Reports", "Graph Captures", "config"})
        EXPECT_TRUE(std::filesystem::is_directory(root + "/" + sub)) << sub;
    EXPECT_TRUE(std::filesystem::exists(root + "/config/registry.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "home"));
    // The default project file is made as an installation would ship it, so a
    // new user is not greeted with a "not a project file" warning.
    EXPECT_TRUE(std::filesystem::exists(root + "/PRJ/Brantel.PRJ"));
    for (const auto& box : v.find("Messages")->asArray())
        EXPECT_EQ(box.find("Text")->asString().find("project file"), std::string::npos) << box.find("Text")->asString();
    // Steps come in the order of the sequence.
    int last = 0;
    for (const auto& step : v.find("Steps")->asArray()) {
        int n = int(step.find("Number")->asNumber());
        EXPECT_GE(n, last);
        last = n;
    }
    EXPECT_EQ(last, 14);
}

TEST(CliStartup, MissingDataRootIsAUsageError)
{
    int status = -1;
    run("'" BRANTEL_CLI_PATH "' startup 2>/dev/null", status);
    EXPECT_EQ(status, 2);
}
