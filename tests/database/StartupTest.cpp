// The database steps of start-up: a second instance on the same data root
// stops and writes nothing while the first goes on; a main database that is
// not one of ours stops start-up with a clear message and stays untouched.
#include "database/DatabaseLock.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "shell/AppState.h"
#include "shell/Startup.h"
#include "shell/TestJson.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

struct TempRoot : test::TempDir {
    TempRoot() : test::TempDir("brantel-start") {}
};

using test::RunCommand;

bool Aborted(const StartupReport& r)
{
    for (const auto& s : r.Steps)
        if (s.Status == StepStatus::Aborted) return true;
    return false;
}

}  // namespace

TEST(StartupDatabase, SecondInstanceStopsAndFirstGoesOn)
{
    TempRoot root;
    CapturingMessages msgs;
    ScopedMessages guard(msgs);
    AppState first;
    InitialiseProgram(first, root.dir.string());
    StartupReport report = RunStartup(first);
    ASSERT_FALSE(Aborted(report));
    const std::string path = first.TestDatabasePath;
    ASSERT_TRUE(fs::exists(path));
    EXPECT_TRUE(DatabaseLock::HeldFor(path));

    std::string before = test::ReadFile(path);
    std::string out = RunCommand(std::string(BRANTEL_CLI_PATH) + " startup --text --data-root " + root.dir.string() + " 2>&1");
    EXPECT_NE(out.find("is not available"), std::string::npos) << out;
    EXPECT_NE(out.find("Program aborted."), std::string::npos);
    EXPECT_EQ(test::ReadFile(path), before);

    std::ifstream in(std::string(BRANTEL_TEST_DATA) + "/lift-bench2.json");
    std::stringstream text;
    text << in.rdbuf();
    FlowTest t = TestFromJsonText(text.str());
    EXPECT_NO_THROW(KDDatabase::SaveTest(t, path, true));
    EXPECT_TRUE(t.InDB);
    DatabaseLock::Release();

    // Once the first has gone the next start-up goes through.
    out = RunCommand(std::string(BRANTEL_CLI_PATH) + " startup --text --data-root " + root.dir.string() + " 2>&1");
    EXPECT_EQ(out.find("is not available"), std::string::npos) << out;
}

TEST(StartupDatabase, ForeignMainDatabaseStopsStartUp)
{
    TempRoot root;
    CapturingMessages msgs;
    ScopedMessages guard(msgs);
    AppState state;
    InitialiseProgram(state, root.dir.string());
    fs::path db = root.dir / "BN Tests.mdb";
    std::string jet(4096, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    { std::ofstream(db, std::ios::binary) << jet; }
    StartupReport report = RunStartup(state);
    EXPECT_TRUE(Aborted(report));
    EXPECT_TRUE(state.StartupAborted);
    ASSERT_FALSE(msgs.Shown.empty());
    EXPECT_NE(msgs.Shown[0].Text.find("Jet"), std::string::npos) << msgs.Shown[0].Text;
    EXPECT_EQ(test::ReadFile(db), jet);
    DatabaseLock::Release();
}
