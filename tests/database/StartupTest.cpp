// The database steps of start-up: a second instance on the same data root
// stops and writes nothing while the first goes on; a main database that is
// not one of ours stops start-up with a clear message and stays untouched.
#include "app/Wiring.h"
#include "database/DBTestData.h"
#include "database/DamagedFiles.h"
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
    StartupReport report = RunStartup(first, DefaultStartupHooks());
    ASSERT_FALSE(Aborted(report));
    const std::string path = first.TestDatabasePath;
    ASSERT_TRUE(fs::exists(path));
    EXPECT_TRUE(DatabaseLock::HeldFor(path));

    std::string before = test::ReadFile(path);
    std::string out = test::RunCli("startup --text --data-root " + root.dir.string(), test::CliStreams::Merged).out;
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
    out = test::RunCli("startup --text --data-root " + root.dir.string(), test::CliStreams::Merged).out;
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
    {
        std::ofstream(db, std::ios::binary) << jet;
    }
    StartupReport report = RunStartup(state, DefaultStartupHooks());
    EXPECT_TRUE(Aborted(report));
    EXPECT_TRUE(state.StartupAborted);
    ASSERT_FALSE(msgs.Shown.empty());
    EXPECT_NE(msgs.Shown[0].Text.find("Jet"), std::string::npos) << msgs.Shown[0].Text;
    EXPECT_EQ(test::ReadFile(db), jet);
    DatabaseLock::Release();
}

// A main database that cannot be used at all gets the one message that says
// why, not a second one blaming another program.
TEST(StartupDatabase, UnusableMainDatabaseGetsOneMessageNotAnotherProgram)
{
    std::string jet(4096, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    std::string badHeader = "SQLite format 3";
    badHeader += '\0';
    badHeader += std::string(4080, '\x7f');
    for (const std::string& bytes : {jet, std::string(4096, 'j'), badHeader}) {
        TempRoot root;
        CapturingMessages msgs;
        ScopedMessages guard(msgs);
        AppState state;
        InitialiseProgram(state, root.dir.string());
        fs::path db = root.dir / "BN Tests.mdb";
        test::WriteFile(db, bytes);
        StartupReport report = RunStartup(state, DefaultStartupHooks());
        EXPECT_TRUE(Aborted(report));
        ASSERT_EQ(msgs.Shown.size(), 1u) << msgs.Shown.back().Text;
        EXPECT_EQ(msgs.Shown[0].Text.find("Another program"), std::string::npos) << msgs.Shown[0].Text;
        EXPECT_NE(msgs.Shown[0].Text.find("Program aborted."), std::string::npos);
        EXPECT_EQ(test::ReadFile(db), bytes);
        DatabaseLock::Release();
    }
}

// Damaged pages are found at start-up and reported with where the copy of
// the file as found is kept; start-up goes on (the tests that read still can).
TEST(StartupDatabase, DamagedPagesAreReportedAtStartUp)
{
    TempRoot root;
    CapturingMessages msgs;
    ScopedMessages guard(msgs);
    const std::string path = (root.dir / "BN Tests.mdb").string();
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(path));
    test::FillWithRows(path, 3000);
    test::DamageThreePages(path);
    const std::string damaged = test::ReadFile(path);
    AppState state;
    InitialiseProgram(state, root.dir.string());
    StartupReport report = RunStartup(state, DefaultStartupHooks());
    EXPECT_FALSE(Aborted(report));
    const MessageRecord* warning = nullptr;
    for (const auto& m : msgs.Shown)
        if (m.Text.find("is damaged") != std::string::npos) warning = &m;
    ASSERT_NE(warning, nullptr) << (msgs.Shown.empty() ? "no message" : msgs.Shown[0].Text);
    EXPECT_EQ(warning->Icon, MessageIcon::Warning);
    const size_t at = warning->Text.find("is kept as ");
    ASSERT_NE(at, std::string::npos) << warning->Text;
    std::string backup = warning->Text.substr(at + 11);
    backup.pop_back();  // the full stop
    EXPECT_EQ(test::ReadFile(backup), damaged);
    DatabaseLock::Release();
}

// A main database lacking its default rows (no test setup, no custom names:
// what a creation cut short used to leave) is repaired at start-up, and a
// 0-byte one is made a new database, instead of either being used as it is.
TEST(StartupDatabase, MissingDefaultRowsAndEmptyFileAreRepairedAtStartUp)
{
    for (bool empty : {false, true}) {
        TempRoot root;
        CapturingMessages msgs;
        ScopedMessages guard(msgs);
        const std::string path = (root.dir / "BN Tests.mdb").string();
        if (empty) {
            test::WriteFile(path, "");
        } else {
            ASSERT_TRUE(DBTestData::CreateTestDatabase(path));  // the tables alone
        }
        AppState state;
        InitialiseProgram(state, root.dir.string());
        StartupReport report = RunStartup(state, DefaultStartupHooks());
        EXPECT_FALSE(Aborted(report));
        ASSERT_FALSE(msgs.Shown.empty());
        EXPECT_NE(msgs.Shown[0].Text.find(empty ? "was empty" : "default rows"), std::string::npos)
            << msgs.Shown[0].Text;
        sqlite::Database db(path);
        EXPECT_TRUE(DBTestData::MissingDefaultRows(db).empty());
        auto s = db.prepare("SELECT count(*) FROM TblTestSetups");
        s.step();
        EXPECT_EQ(std::get<long long>(s.value(0)), 3);
        EXPECT_EQ(state.CurrentCondition.Name.rfind("My Head", 0), 0u) << state.CurrentCondition.Name;
        DatabaseLock::Release();
    }
}
