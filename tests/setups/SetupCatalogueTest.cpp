// Loading the active test setup into the current test condition: which setup
// is found (by ID, by kind and name, the first one at start-up), what the
// condition receives from the setup, head, carburetor and map rows (with the
// read defaults for NULL columns), and that a fresh data root starts with
// the default setup active.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/Wiring.h"
#include "database/DBTestData.h"
#include "database/DatabaseLock.h"
#include "platform/Json.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "setups/SetupCatalogue.h"
#include "shell/AppState.h"
#include "shell/Startup.h"
#include "support/TestSupport.h"

using namespace brantel;
using namespace brantel::TestSetupPick;
namespace fs = std::filesystem;

namespace {

// Each fixture and start-up test gets its own temporary data root with the setups prefix.
struct TempRoot : test::TempDir {
    TempRoot() : test::TempDir("brantel-setups") {}
};

// Returns the ID of the setup row whose TestName is exactly this name, or 0 when none matches; the
// name is bound as a parameter, so apostrophes need no escaping.
long long IdOf(const std::string& path, const std::string& name)
{
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    auto s = db.prepare("SELECT ID FROM TblTestSetups WHERE TestName = ?");
    s.bind(1, name);
    return s.step() ? s.readLong("ID", 0) : 0;
}

// Runs raw SQL on a writable connection that closes on return, used to plant NULLs and odd values
// before a load.
void Exec(const std::string& path, const std::string& sql)
{
    sqlite::Database db(path);
    db.exec(sql);
}

// A default main database: "My Head" (kind 5), "My Carb" (6), "My Map" (4).
class SetupCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = (root.dir / "BN Tests.mdb").string();
        long active = 0;
        // CreateDefaultTestDatabase reports the active setup's ID through its second argument;
        // that ID is taken as My Head, and the carburetor and map setups are looked up by name.
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(path, &active));
        myHead = active;
        myCarb = IdOf(path, "My Carb");
        myMap = IdOf(path, "My Map");
    }

    // Loads with the given active ID; returns the failure flag.
    bool Load(std::int32_t& id, bool onStartUp = false)
    {
        bool failed = false;
        // The call fills c and may rewrite id to the setup it found; c is the fixture's member, so
        // it carries over between loads within one test.
        RetrieveCurrentTestCondition(path, c, id, failed, onStartUp);
        return failed;
    }

    TempRoot root;
    std::string path;
    long long myHead = 0, myCarb = 0, myMap = 0;
    TestCondition c;
};

TEST_F(SetupCatalogue, DefaultSetupFillsTheConditionAndKeepsTheWeather)
{
    // Weather values set before the load let the test show that loading a setup leaves them alone.
    c.Barometer = 28.5f;
    c.DryBulb = 81;
    std::int32_t id = (std::int32_t)myHead;
    EXPECT_FALSE(Load(id));
    EXPECT_EQ(id, myHead);
    EXPECT_EQ(c.Kind, 5);
    // The name comes back padded with spaces to 20 characters.
    EXPECT_EQ(c.Name, "My Head             ");
    EXPECT_FLOAT_EQ(c.FudgeFactor, 1.0f);
    EXPECT_TRUE(c.IsIntake);
    EXPECT_EQ(c.SwirlTumble, 1);
    EXPECT_FALSE(c.WeatherCorrection);
    EXPECT_FLOAT_EQ(c.Lift(1), 0.05f);
    EXPECT_FLOAT_EQ(c.Lift(24), 1.2f);
    // The head row.
    EXPECT_EQ(c.HeadDescription, "Sample Head");
    EXPECT_EQ(c.HeadModelNo, "SH-44");
    EXPECT_FLOAT_EQ(c.HeadIntakeVDia, 1.6f);
    EXPECT_FLOAT_EQ(c.HeadExhaustInnerDia, 1.25f);
    EXPECT_FLOAT_EQ(c.HeadIntakeXArea4, 2.9f);
    // Not a setup value: stays as it was.
    EXPECT_FLOAT_EQ(c.Barometer, 28.5f);
    EXPECT_FLOAT_EQ(c.DryBulb, 81.0f);
}

TEST_F(SetupCatalogue, NullColumnsReadAsTheirDefaults)
{
    // NULLs are planted in the setup row and in every head row, and the condition is first given
    // values unlike the defaults, so each check below passes only if the read default was applied.
    Exec(path,
         "UPDATE TblTestSetups SET TestKind = NULL, TestName = NULL, FudgeFactor = NULL, IsIntake = NULL, "
         "StdFlowMethod = NULL, Leakage = NULL, SwirlOn = NULL, Lift3 = NULL, CustomB = NULL, PitotPerLift = NULL "
         "WHERE ID = " +
             std::to_string(myHead));
    Exec(path, "UPDATE TblHead SET IntakeVDia = NULL, ExhaustVDia = NULL, ExhaustInnerDia = NULL, IntakePer = NULL, "
               "Description = NULL, IntakeProfileLength = NULL, ExhaustEdgeRadius = NULL, IntakeBackcutAngle = NULL, "
               "ExhaustSeatWidth = NULL, IntakeEdge = NULL");
    // Values the defaults must replace.
    c.FudgeFactor = 0;
    c.IsIntake = false;
    c.StdFlowMethod = 3;
    c.Leakage = 7;
    c.SwirlTumble = 2;
    c.PitotPerLift = 4;
    c.SetLift(3, 9);
    c.SetCustomData(2, "old");
    c.HeadDescription = "old";
    std::int32_t id = (std::int32_t)myHead;
    ASSERT_FALSE(Load(id));

    struct Case {
        const char* what;
        std::function<bool(const TestCondition&)> ok;
    };
    // Each case pairs a label with a check, and the label is printed when the check fails: text
    // reads as empty (the name as 20 spaces), kind as -100, fudge factor and IsIntake as 1 and
    // true, most numbers as 0, while head sizes get their own defaults such as 1.5 for the intake
    // valve.
    const Case cases[] = {
        {"Kind -100", [](const TestCondition& t) { return t.Kind == -100; }},
        {"Name blank", [](const TestCondition& t) { return t.Name == std::string(20, ' '); }},
        {"FudgeFactor 1", [](const TestCondition& t) { return t.FudgeFactor == 1.0f; }},
        {"IsIntake true", [](const TestCondition& t) { return t.IsIntake; }},
        {"StdFlowMethod 0", [](const TestCondition& t) { return t.StdFlowMethod == 0; }},
        {"Leakage 0", [](const TestCondition& t) { return t.Leakage == 0.0f; }},
        {"SwirlTumble 0", [](const TestCondition& t) { return t.SwirlTumble == 0; }},
        {"PitotPerLift 0", [](const TestCondition& t) { return t.PitotPerLift == 0; }},
        {"Lift3 0", [](const TestCondition& t) { return t.Lift(3) == 0.0f; }},
        {"CustomB empty", [](const TestCondition& t) { return t.CustomData(2).empty(); }},
        {"HeadDescription empty", [](const TestCondition& t) { return t.HeadDescription.empty(); }},
        {"IntakeVDia 1.5", [](const TestCondition& t) { return t.HeadIntakeVDia == 1.5f; }},
        {"ExhaustVDia 1.7", [](const TestCondition& t) { return t.HeadExhaustVDia == 1.7f; }},
        {"ExhaustInnerDia 1.55", [](const TestCondition& t) { return t.HeadExhaustInnerDia == 1.55f; }},
        {"IntakePer 1", [](const TestCondition& t) { return t.HeadIntakePer == 1; }},
        {"IntakeProfileLength 1", [](const TestCondition& t) { return t.HeadIntakeProfileLength == 1.0f; }},
        {"ExhaustEdgeRadius 0.05", [](const TestCondition& t) { return t.HeadExhaustEdgeRadius == 0.05f; }},
        {"IntakeBackcutAngle 75", [](const TestCondition& t) { return t.HeadIntakeBackcutAngle == 75.0f; }},
        {"ExhaustSeatWidth 0.1", [](const TestCondition& t) { return t.HeadExhaustSeatWidth == 0.1f; }},
        {"IntakeEdge 1", [](const TestCondition& t) { return t.HeadIntakeEdge == 1; }},
    };
    for (const auto& k : cases) EXPECT_TRUE(k.ok(c)) << k.what;
}

TEST_F(SetupCatalogue, CarburetorAndPortMapSetupsReadTheirDefinitionRows)
{
    std::int32_t id = (std::int32_t)myCarb;
    ASSERT_FALSE(Load(id));
    EXPECT_EQ(c.Kind, 6);
    EXPECT_EQ(c.HeadDescription, "Sample Carb");  // the carburetor, not the head
    // The carburetor row fills the Carb fields, and its test depressions land in the lift slots.
    EXPECT_EQ(c.CarbVenturis, 2);
    EXPECT_FLOAT_EQ(c.CarbJetSize, 0.03f);
    EXPECT_FLOAT_EQ(c.CarbPrimaryBoosterOD, 0.625f);
    EXPECT_FLOAT_EQ(c.Lift(6), 30.0f);  // test depressions

    // Odd stored planes: kind 7 reads as none, rectangular rows clamp to 8,
    // a circle's wall and centre regions to 2..8 and 0..3.
    Exec(path, "UPDATE TblMapDef SET PlaneKind4 = 7, PlaneKind5 = 2, PlaneRows5 = 12, PlaneCols5 = 0, "
               "PlaneKind6 = 3, PlaneRows6 = 1, PlaneCols6 = 5, PlaneKind7 = 1, PlaneRows7 = NULL, PlaneCols7 = NULL");
    id = (std::int32_t)myMap;
    ASSERT_FALSE(Load(id));
    EXPECT_EQ(c.Kind, 4);
    // A map setup reads the head row, so HeadDescription is the head's.
    EXPECT_EQ(c.HeadDescription, "Sample Head");
    struct Plane {
        int n, kind, rows, cols;
    };
    // Traced from the UPDATE: plane 4 kind 7 reads 0; plane 5 kind 2 clamps 12 rows to 8 and reads
    // 0 columns as 1; plane 6 kind 3 lifts a wall of 1 to 2 and cuts a centre of 5 to 3; plane 7
    // with NULL rows and columns reads 2 and 2; planes 1 to 3 are the defaults and plane 10 keeps
    // 0, 2, 2.
    const Plane planes[] = {{1, 2, 2, 3}, {2, 1, 3, 4}, {3, 3, 6, 3}, {4, 0, 2, 2},
                            {5, 2, 8, 1}, {6, 3, 2, 3}, {7, 1, 2, 2}, {10, 0, 2, 2}};
    for (const auto& p : planes) {
        EXPECT_EQ(c.PlaneKind(p.n), p.kind) << "plane " << p.n;
        EXPECT_EQ(c.PlaneWallRow(p.n), p.rows) << "plane " << p.n;
        EXPECT_EQ(c.PlaneCenterCol(p.n), p.cols) << "plane " << p.n;
    }
}

TEST_F(SetupCatalogue, WhichSetupIsFound)
{
    // Insert a setup whose name holds an apostrophe, and one built to break
    // a criterion with the name pasted into it.
    {
        sqlite::Database db(path);
        // Both names are bound as parameters, so they are stored exactly as written.
        for (const char* name : {"Bob's Head", "x' OR '1'='1"}) {
            auto s = db.prepare(
                "INSERT INTO TblTestSetups (TestKind, TestName, HeadID, FudgeFactor) VALUES (2, ?, 1, 0.9)");
            s.bind(1, std::string(name));
            s.run();
        }
    }
    const long long bob = IdOf(path, "Bob's Head");
    struct Case {
        const char* what;
        std::int32_t id;
        int kind;
        std::string name;
        bool onStartUp;
        bool failed;
        long long foundId;  // 0: condition and ID untouched
    };
    // Each case starts from a fresh condition: an existing ID wins; otherwise kind and name must
    // both match, with padding and case ignored; failing that, only a start-up load falls back to
    // the first setup, My Head, and still reports failure.
    const Case cases[] = {
        {"by ID wins over kind and name", (std::int32_t)myMap, 6, "My Carb", false, false, myMap},
        {"missing ID: kind and name", 999, 6, "My Carb", false, false, myCarb},
        {"name padded and in other case", -1, 6, "my carb             ", false, false, myCarb},
        {"name with an apostrophe", -1, 2, "Bob's Head", false, false, bob},
        {"right name, wrong kind", -1, 5, "My Carb", false, true, 0},
        {"pasted criterion does not match all", -1, 5, "x' OR '1'='1", false, true, 0},
        {"nothing found", 999, -100, "", false, true, 0},
        {"nothing found at start-up: first setup", 999, -100, "", true, true, myHead},
    };
    for (const auto& k : cases) {
        c = TestCondition();
        c.Kind = k.kind;
        c.Name = k.name;
        std::int32_t id = k.id;
        EXPECT_EQ(Load(id, k.onStartUp), k.failed) << k.what;
        // foundId 0 means the load must leave both the ID and the condition untouched; the fudge
        // factor, 0 in a fresh condition, becomes non-zero whenever a setup was read.
        if (k.foundId) {
            EXPECT_EQ(id, k.foundId) << k.what;
            EXPECT_NE(c.FudgeFactor, 0.0f) << k.what;
        } else {
            EXPECT_EQ(id, k.id) << k.what;
            EXPECT_EQ(c.Kind, k.kind) << k.what;
            EXPECT_EQ(c.FudgeFactor, 0.0f) << k.what;
        }
    }
}

TEST_F(SetupCatalogue, UnreadableDatabaseIsAFailureNotAnError)
{
    // A missing file and a plain-text file both fail the start-up load without throwing, leave the
    // condition's kind at 0 and keep the ID.
    for (const std::string& bad : {(root.dir / "missing.mdb").string(), (root.dir / "foreign.mdb").string()}) {
        if (bad.find("foreign") != std::string::npos) std::ofstream(bad) << "not a database at all";
        c = TestCondition();
        std::int32_t id = (std::int32_t)myHead;
        bool failed = false;
        EXPECT_NO_THROW(RetrieveCurrentTestCondition(bad, c, id, failed, true));
        EXPECT_TRUE(failed) << bad;
        EXPECT_EQ(c.Kind, 0) << bad;
        EXPECT_EQ(id, myHead) << bad;
    }
    // An empty setup table at start-up: nothing to fall back on.
    Exec(path, "DELETE FROM TblTestSetups");
    // The ID stays 5 because the start-up fallback finds no first setup.
    std::int32_t id = 5;
    EXPECT_TRUE(Load(id, true));
    EXPECT_EQ(id, 5);
}

TEST_F(SetupCatalogue, WrittenSetupReadsBackTheSame)
{
    struct Case {
        long long setup;
        std::function<void(TestCondition&)> change;
    };
    // Each case reads a setup, changes it, writes it back and reads it again: the head case covers
    // an apostrophe in the name, lift 24 and custom field 26, the map case plane 9, and the
    // carburetor case an over-long description.
    const Case cases[] = {
        {myHead,
         [](TestCondition& t) {
             t.Name = "Ported 'Race' Head";
             t.Kind = 2;
             t.FudgeFactor = 0.95f;
             t.SwirlTumble = 2;
             t.IsIntake = false;
             t.WeatherCorrection = true;
             t.SetLift(24, 0.75);
             t.SetCustomData(26, "cam 280");
         }},
        {myMap,
         [](TestCondition& t) {
             t.SetPlaneKind(9, 3);
             t.SetPlaneWallRow(9, 5);
             t.SetPlaneCenterCol(9, 1);
         }},
        {myCarb,
         [](TestCondition& t) {
             t.CarbVenturis = 4;
             t.CarbJetMethod = true;
             t.HeadDescription = "A carburetor with a description far too long";
         }},
    };
    for (const auto& k : cases) {
        sqlite::Database db(path);
        TestCondition t;
        DataFromDBtoCondition(db, k.setup, t);
        k.change(t);
        // Refs of a new setup copy: no map or carburetor row yet, so one is added.
        SetupRefs refs{1, 0, 0};
        // For kind 4 refs.MapID and for kind 6 refs.CarbID must come back above 0 after the write.
        DataFromHLConditionToDB(db, k.setup, t, refs);
        if (t.Kind == 4) {
            EXPECT_GT(refs.MapID, 0);
        }
        if (t.Kind == 6) {
            EXPECT_GT(refs.CarbID, 0);
        }
        TestCondition back;
        DataFromDBtoCondition(db, k.setup, back);
        // The expected condition is trimmed the way storage trims it: a carburetor description
        // keeps its first 25 characters and the name goes through PaddedSetupName.
        if (t.Kind == 6) t.HeadDescription = t.HeadDescription.substr(0, 25);
        t.Name = PaddedSetupName(t.Name);
        EXPECT_TRUE(back.SameAs(t)) << k.setup;
        // Custom field 26 and the name are checked apart from SameAs.
        EXPECT_EQ(back.CustomData(26), t.CustomData(26));
        EXPECT_EQ(back.Name, t.Name);
    }
    // The rewritten name is found again by kind and name.
    TestCondition find;
    find.Kind = 2;
    find.Name = "Ported 'Race' Head";
    std::int32_t id = -1;
    sqlite::Database db(path);
    // The unpadded name with kind 2 finds the rewritten head setup.
    EXPECT_TRUE(SelectActiveSetup(db, find, id));
    EXPECT_EQ(id, myHead);
}

// ---- start-up on a data root ----------------------------------------------

TEST(SetupStartup, FreshDataRootStartsWithTheDefaultSetupActive)
{
    TempRoot root;
    CapturingMessages msgs;
    ScopedMessages guard(msgs);
    AppState s;
    // An empty string from InitialiseProgram means success; after RunStartup the fresh root has My
    // Head active.
    ASSERT_EQ(InitialiseProgram(s, root.dir.string()), "");
    StartupReport report = RunStartup(s, DefaultStartupHooks());
    ASSERT_TRUE(report.ShowMainWindow);
    const long long myHead = IdOf(s.TestDatabasePath, "My Head");
    EXPECT_EQ(s.CurrentSetupID, myHead);
    EXPECT_EQ(s.CurrentCondition.Kind, 5);
    EXPECT_EQ(s.CurrentCondition.Name, "My Head             ");
    EXPECT_FLOAT_EQ(s.CurrentCondition.FudgeFactor, 1.0f);
    EXPECT_FLOAT_EQ(s.CurrentCondition.Lift(2), 0.1f);
    EXPECT_FLOAT_EQ(s.CurrentCondition.HeadIntakeVDia, 1.6f);
    EXPECT_FLOAT_EQ(s.CurrentCondition.Barometer, 29.92f);  // the project defaults stay

    // The active setup is kept in the project file: the next start-up loads
    // it by its ID.
    const long long myCarb = IdOf(s.TestDatabasePath, "My Carb");
    s.CurrentSetupID = (std::int32_t)myCarb;
    // Shutdown stores the active ID in the project file; the database lock is released so the
    // second start-up in this process can take it.
    RunShutdown(s, std::nullopt, DefaultStartupHooks());
    DatabaseLock::Release();
    AppState next;
    InitialiseProgram(next, root.dir.string());
    RunStartup(next, DefaultStartupHooks());
    EXPECT_EQ(next.CurrentSetupID, myCarb);
    EXPECT_EQ(next.CurrentCondition.Kind, 6);
    EXPECT_EQ(next.CurrentCondition.HeadDescription, "Sample Carb");

    // Opening a project file loads its setup the same way, but a missing
    // setup is not replaced by the first one outside start-up.
    next.CurrentSetupID = (std::int32_t)myHead;
    ActivateNewProjectFile(next, false, DefaultStartupHooks());
    EXPECT_EQ(next.CurrentCondition.Kind, 5);
    next.CurrentSetupID = 999;
    next.CurrentCondition.Kind = 3;
    next.CurrentCondition.Name = "Gone";
    // With ID 999 the load fails, and since this is not start-up there is no fallback: the ID,
    // kind 3 and the name stay as set.
    ActivateNewProjectFile(next, false, DefaultStartupHooks());
    EXPECT_EQ(next.CurrentSetupID, 999);
    EXPECT_EQ(next.CurrentCondition.Kind, 3);
    // Released again so the lock is not left held after this test.
    DatabaseLock::Release();
}

TEST(SetupStartup, CliStartupReportsTheActiveSetup)
{
    TempRoot root;
    // The CLI prints JSON whose State object names the active setup, padded like the in-process
    // name, and gives its ID.
    std::string out = test::RunCli("startup --data-root " + root.dir.string()).out;
    json::Value v = json::parse(out);
    ASSERT_TRUE(v.isObject()) << out;
    const json::Value* st = v.find("State");
    ASSERT_TRUE(st);
    EXPECT_EQ(st->find("CurrentSetup")->asString(), "My Head             ") << out;
    EXPECT_EQ(st->find("CurrentSetupID")->asNumber(), (double)IdOf((root.dir / "BN Tests.mdb").string(), "My Head"))
        << out;
}

}  // namespace
