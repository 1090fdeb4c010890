// Moving tests and setups between database files, and the search window's
// action loops: nothing is lost when a copy fails half way, IDs are
// renumbered, customers merged by name, the same file is refused, and a
// delete keeps the reference test on its test.
#include "database/DBTestData.h"
#include "database/DatabaseSession.h"
#include "database/KDDatabase.h"
#include "database/SetupTransfer.h"
#include "platform/Messages.h"
#include "selection/ExchangeFiles.h"
#include "selection/SearchActions.h"
#include "selection/TestSearch.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"
#include "shell/FileNameDialog.h"
#include "shell/TestJson.h"
#include "shell/TestLoading.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace brantel;
using namespace brantel::SearchActions;
namespace fs = std::filesystem;

namespace {

// Reads a JSON test from the test data folder, renames it, and clears InDB and CustomerID before
// it is saved.
FlowTest Example(const std::string& name, const std::string& testName)
{
    std::ifstream in(std::string(BRANTEL_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    FlowTest t = TestFromJsonText(s.str());
    t.SetName(testName);
    t.InDB = false;
    t.CustomerID = 0;
    return t;
}

// The first column of the first row as a long, with a null read as 0 and -1 when no row comes
// back.
long Count(const std::string& path, const std::string& sql)
{
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    auto st = db.prepare(sql);
    return st.step() ? long(st.readLong(0, 0)) : -1;
}

// All test names in the file, in ID order.
std::vector<std::string> Names(const std::string& path)
{
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    auto st = db.prepare("SELECT TestName FROM TblTest ORDER BY ID");
    std::vector<std::string> out;
    while (st.step()) out.push_back(st.readText(0, ""));
    return out;
}

// Fixture: a main database with one customer and three tests, T1 to T3, all belonging to that
// customer. T2 is a carburetor test and the other two are lift tests. `ids` holds their IDs in
// save order.
struct Files {
    test::TempDir tmp{"brantel-transfer"};
    AppState state;
    CapturingMessages messages;
    ScopedMessages scoped{messages};
    std::vector<long> ids;
    Files()
    {
        state.TestDatabasePath = tmp.file("BN Tests.mdb");
        EXPECT_TRUE(DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath));
        const long acme = AddCustomer(state.TestDatabasePath, "Acme Heads");
        for (const char* name : {"T1", "T2", "T3"}) {
            FlowTest t = Example(name == std::string("T2") ? "carb-2venturi.json" : "lift-bench2.json", name);
            t.CustomerID = std::int32_t(acme);
            KDDatabase::SaveTest(t, state.TestDatabasePath, true);
            ids.push_back(t.TestID);
        }
    }
    ~Files() { ErrorTrace().Clear(); }
    // Inserts a customer with the name bound as a parameter and returns the new row ID.
    static long AddCustomer(const std::string& path, const std::string& name)
    {
        sqlite::Database db(path);
        db.cached("INSERT INTO TblCustomer (Name) VALUES (?)").bind(1, name).run();
        return long(db.lastInsertId());
    }
    // Creates an empty tests export file at a temporary path.
    std::string NewTestsFile(const std::string& name)
    {
        const std::string p = tmp.file(name);
        EXPECT_TRUE(DBTestData::CreateTestsExportFile(p));
        return p;
    }
};

}  // namespace

TEST(TestTransfer, ExportRenumbersMergesCustomersAndDeletesOnlyWhatWasStored)
{
    Files f;
    const std::string dest = f.NewTestsFile("export.mdb");
    Files::AddCustomer(dest, "Other");
    // The second destination customer has the source customer's name in another case. The copies
    // are matched to it rather than given a new customer.
    Files::AddCustomer(dest, "ACME HEADS");  // the same customer, by name
    // A loaded copy of the first test leaves its list with the test.
    std::int32_t kind = kAnyTestKind;
    // T1 is loaded first, so the export with delete must also take it off LoadedHeadTests.
    ASSERT_EQ(LoadKDTest(f.state, f.state.TestDatabasePath, "", kind, true, std::int32_t(f.ids[0])), 0);

    // With delete on, each test is removed from the source once its copy is stored. Copied and
    // Deleted list the source IDs, and NewIDs lists the IDs given in the destination.
    auto out = CopyTests(f.state, f.state.TestDatabasePath, dest, f.ids, true, Direction::Export);
    EXPECT_FALSE(out.Failed) << out.Problem;
    EXPECT_EQ(out.Copied, f.ids);
    EXPECT_EQ(out.Deleted, f.ids);
    EXPECT_EQ(Names(dest), (std::vector<std::string>{"T1", "T2", "T3"}));
    EXPECT_EQ(Count(f.state.TestDatabasePath, "SELECT COUNT(*) FROM TblTest"), 0);
    EXPECT_EQ(f.state.LoadedHeadTests.Count(), 0);
    // Two customers remain, and every copied test points at ID 2, the existing customer matched by
    // name.
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblCustomer"), 2) << "no second Acme";
    EXPECT_EQ(Count(dest, "SELECT COUNT(DISTINCT CustomerID) FROM TblTest"), 1);
    EXPECT_EQ(Count(dest, "SELECT CustomerID FROM TblTest LIMIT 1"), 2);
    // The copies read back whole, readings included.
    for (long id : out.NewIDs) {
        FlowTest t;
        t.TestID = std::int32_t(id);
        EXPECT_TRUE(KDDatabase::ReadTest(t, dest));
        EXPECT_GT(t.Records(), 0);
    }

    // Exporting the same tests twice makes two tests there.
    auto back = CopyTests(f.state, dest, f.state.TestDatabasePath, out.NewIDs, false, Direction::Import);
    EXPECT_EQ(back.Copied.size(), 3u);
    back = CopyTests(f.state, dest, f.state.TestDatabasePath, out.NewIDs, false, Direction::Import);
    EXPECT_EQ(Count(f.state.TestDatabasePath, "SELECT COUNT(*) FROM TblTest"), 6);
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblTest"), 3) << "No: nothing deleted from the source";
}

TEST(TestTransfer, AFailureHalfWayLosesNothing)
{
    Files f;
    const std::string dest = f.NewTestsFile("export.mdb");
    {
        // The destination refuses its second test, as a full disk would.
        sqlite::Database db(dest);
        // The trigger aborts every insert into TblTest once the table already has one row, so only
        // T1 gets in.
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON TblTest WHEN (SELECT COUNT(*) FROM TblTest) >= 1 "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    auto out = CopyTests(f.state, f.state.TestDatabasePath, dest, f.ids, true, Direction::Export);
    // The copy stops at the first refused test. The trigger's message reaches Problem and a shown
    // message. T1, already copied, is deleted from the source, while T2 and T3 stay there.
    EXPECT_TRUE(out.Failed);
    EXPECT_NE(out.Problem.find("disk full"), std::string::npos) << out.Problem;
    EXPECT_EQ(out.Copied, std::vector<long>{f.ids[0]});
    EXPECT_EQ(out.Deleted, std::vector<long>{f.ids[0]});
    EXPECT_EQ(Names(dest), std::vector<std::string>{"T1"});
    EXPECT_EQ(Names(f.state.TestDatabasePath), (std::vector<std::string>{"T2", "T3"}));
    // No half-written test: the refused carburetor test left no rows behind.
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblCarbTest"), 0);
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblCarbData"), 0);
    ASSERT_FALSE(f.messages.Shown.empty());
    EXPECT_NE(f.messages.LastText().find("disk full"), std::string::npos);
}

TEST(TestTransfer, SameFileIsRefused)
{
    Files f;
    // A different spelling of the path of the main file itself.
    const std::string other = f.tmp.path() + "./" + fs::path(f.state.TestDatabasePath).filename().string();
    // The same file as destination is refused before anything is copied. CopyTestSetups also
    // refuses it and leaves the setups as they were.
    auto out = CopyTests(f.state, f.state.TestDatabasePath, other, f.ids, true, Direction::Export);
    EXPECT_TRUE(out.Failed);
    EXPECT_TRUE(out.Copied.empty());
    EXPECT_EQ(Count(f.state.TestDatabasePath, "SELECT COUNT(*) FROM TblTest"), 3);

    const long setups = Count(f.state.TestDatabasePath, "SELECT COUNT(*) FROM TblTestSetups");
    EXPECT_FALSE(DBTestData::CopyTestSetups(f.state.TestDatabasePath, other));
    EXPECT_EQ(Count(f.state.TestDatabasePath, "SELECT COUNT(*) FROM TblTestSetups"), setups);
    EXPECT_NE(f.messages.LastText().find("Error while copying test setups"), std::string::npos);
}

TEST(TestTransfer, UnreadableTestsAreSkipped)
{
    Files f;
    const std::string dest = f.NewTestsFile("export.mdb");
    // An ID that cannot be read is listed in Skipped, and the copy carries on without failing.
    auto out = CopyTests(f.state, f.state.TestDatabasePath, dest, {999, f.ids[1]}, false, Direction::Export);
    EXPECT_FALSE(out.Failed);
    EXPECT_EQ(out.Skipped, std::vector<long>{999});
    EXPECT_EQ(out.Copied, std::vector<long>{f.ids[1]});
}

TEST(SetupTransfer, CopyRenumbersReferencesAndMergesCustomers)
{
    Files f;
    const std::string dest = f.tmp.file("setups.mdb");
    ASSERT_TRUE(DBTestData::CreateSetupsExportFile(dest));
    // The destination already holds the source's customer and one of its own, which should survive
    // the copy.
    Files::AddCustomer(dest, "Acme Heads");
    Files::AddCustomer(dest, "Local");
    {
        sqlite::Database db(f.state.TestDatabasePath);
        // Push the source's IDs away from 1 so a copy that kept them would show.
        db.exec("INSERT INTO TblHead (Description) VALUES ('spare')");
        db.exec("DELETE FROM TblHead WHERE ID = (SELECT MIN(ID) FROM TblHead)");
        // A setup whose head does not exist keeps its HeadID of 4242 unchanged.
        db.exec("INSERT INTO TblTestSetups (TestName, TestKind, HeadID) VALUES ('orphan', 5, 4242)");
        db.exec("INSERT INTO TblOperator (Name) VALUES ('Ann')");
        db.exec("UPDATE TblCustomNames SET Name = 'Cam' WHERE ItemNo = 1");
    }
    // Export checks that counts of setups and heads match, that heads are renumbered to the
    // destination's copies, that the customer is merged by name, and that operators are copied.
    ASSERT_TRUE(SetupTransfer::ExportSetups(f.state, dest)) << f.messages.LastText();
    EXPECT_EQ(f.messages.LastText(), "Setup Transfer Completed");
    const std::string src = f.state.TestDatabasePath;
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblTestSetups"), Count(src, "SELECT COUNT(*) FROM TblTestSetups"));
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblHead"), Count(src, "SELECT COUNT(*) FROM TblHead"));
    // Every setup's head is the destination's copy of the source's head.
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblTestSetups s LEFT JOIN TblHead h ON s.HeadID = h.ID "
                          "WHERE s.HeadID <> 4242 AND s.HeadID <> 0 AND h.ID IS NULL"),
              0);
    EXPECT_EQ(Count(dest, "SELECT HeadID FROM TblTestSetups WHERE TestName LIKE 'orphan%'"), 4242);
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblCustomer"), 2) << "Acme exists already; Local stays";
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblOperator WHERE Name = 'Ann'"), 1);

    // Importing brings the custom data names into memory at once.
    KDDatabase::CustomDataNames().fill("");
    AppState other;
    other.TestDatabasePath = f.tmp.file("other.mdb");
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(other.TestDatabasePath));
    // ImportSetups loads the file's custom data names into memory straight away.
    ASSERT_TRUE(SetupTransfer::ImportSetups(other, dest));
    EXPECT_EQ(KDDatabase::CustomDataNames()[1], "Cam");
    KDDatabase::CustomDataNames().fill("");
}

TEST(SetupTransfer, AFailedCopyLeavesTheDestinationAsItWas)
{
    Files f;
    const std::string dest = f.tmp.file("setups.mdb");
    ASSERT_TRUE(DBTestData::CreateSetupsExportFile(dest));
    ASSERT_TRUE(DBTestData::CopyTestSetups(f.state.TestDatabasePath, dest));
    const long heads = Count(dest, "SELECT COUNT(*) FROM TblHead");
    {
        // The source has a column the destination lacks: the copy fails after
        // it emptied and refilled the earlier tables.
        sqlite::Database db(f.state.TestDatabasePath);
        // A column the destination lacks makes the copy fail partway. The destination's head count
        // stays at its earlier value, so the whole copy is undone.
        db.exec("ALTER TABLE TblOperator ADD COLUMN Shift TEXT");
        db.exec("INSERT INTO TblHead (Description) VALUES ('extra')");
    }
    EXPECT_FALSE(DBTestData::CopyTestSetups(f.state.TestDatabasePath, dest));
    EXPECT_NE(f.messages.LastText().find("Error while copying test setups\r"), std::string::npos);
    EXPECT_EQ(Count(dest, "SELECT COUNT(*) FROM TblHead"), heads);
}

TEST(SearchActionsTest, DeleteKeepsTheReferenceOnItsTest)
{
    Files f;
    // A fourth lift test makes three head tests: T1, T3 and T4.
    FlowTest extra = Example("lift-bench2.json", "T4");
    KDDatabase::SaveTest(extra, f.state.TestDatabasePath, true);
    f.ids.push_back(extra.TestID);
    for (long id : f.ids) {
        std::int32_t kind = kAnyTestKind;
        LoadKDTest(f.state, f.state.TestDatabasePath, "", kind, true, std::int32_t(id));
    }
    // T1, T3 and T4 are head tests; make T3 the reference, then delete T1.
    ASSERT_EQ(f.state.LoadedHeadTests.Count(), 3);
    // HeadRefIndex 2 picks T3, the second of the three head tests.
    f.state.HeadRefIndex = 2;
    SelectCurrentReferences(f.state);
    const FlowTest* reference = f.state.HeadReference.get();
    ASSERT_EQ(reference->Name(), "T3");
    EXPECT_TRUE(TestSearch::IsTestLoaded(f.state, f.ids[0]));

    std::vector<std::string> banners;
    std::vector<int> percents;
    Progress p{[&](const std::string& b) { banners.push_back(b); }, [&](int v) { percents.push_back(v); }};
    // Each deleted test gets a "Deleting Test No." banner, and progress reaches 100.
    EXPECT_EQ(DeleteTests(f.state, {f.ids[0]}, p), 1);
    EXPECT_EQ(banners, std::vector<std::string>{"Deleting Test No. " + std::to_string(f.ids[0])});
    EXPECT_EQ(percents, std::vector<int>{100});
    // Deleting T1 moves the index down to 1 and keeps the same reference object.
    EXPECT_EQ(f.state.HeadRefIndex, 1);
    EXPECT_EQ(f.state.HeadReference.get(), reference);
    // Deleting the reference itself makes the first test the reference.
    DeleteTests(f.state, {f.ids[2]});
    EXPECT_EQ(f.state.HeadRefIndex, 1);
    EXPECT_EQ(f.state.HeadReference->Name(), "T4");
    EXPECT_FALSE(TestSearch::IsTestLoaded(f.state, f.ids[0]));
}

TEST(SearchActionsTest, OpenLoadsIntoTheListsOfTheirKinds)
{
    Files f;
    std::vector<int> percents;
    Progress p{{}, [&](int v) { percents.push_back(v); }};
    // ID 999 cannot be read but still counts toward progress. Three steps report 33, 67 and 100,
    // and only two tests open.
    EXPECT_EQ(OpenTests(f.state, {f.ids[0], 999, f.ids[1]}, p), 2);
    EXPECT_EQ(percents, (std::vector<int>{33, 67, 100}));
    EXPECT_EQ(f.state.LoadedHeadTests.Count(), 1);
    EXPECT_EQ(f.state.LoadedCarbTests.Count(), 1);
}

TEST(SearchActionsTest, DeleteQuestionTexts)
{
    CapturingMessages m;
    ScopedMessages s(m);
    // The second answer is used by the second question; the third call finds none left.
    m.Answers = {MessageAnswer::Yes, MessageAnswer::Cancel};
    EXPECT_EQ(AskDeleteAfter(Direction::Export), DeleteChoice::Yes);
    EXPECT_EQ(m.LastText(), "Delete files from main database after exporting?");
    EXPECT_EQ(AskDeleteAfter(Direction::Import), DeleteChoice::Cancel);
    EXPECT_EQ(m.LastText(), "Delete files from source database after importing?");
    EXPECT_EQ(m.Shown.back().Icon, MessageIcon::Warning);
    // With no scripted answer left, the result is No, the preselected button.
    EXPECT_EQ(AskDeleteAfter(Direction::Import), DeleteChoice::No) << "No is preselected";
}

TEST(SearchActionsTest, ExportToVersion3AsksBeforeOverwritingAndReportsFailures)
{
    Files f;
    const std::string kd3 = f.tmp.file("out.KD3");
    // A test that cannot be read is skipped without a message.
    auto out = ExportToKD3(f.state, {f.ids[0], 999}, kd3);
    EXPECT_EQ(out.Written, std::vector<long>{f.ids[0]});
    EXPECT_EQ(out.Skipped, std::vector<long>{999});
    EXPECT_TRUE(f.messages.Shown.empty());

    // T1 is already in the file. Answering No skips it, and T3 is still written.
    f.messages.Answers = {MessageAnswer::No};
    out = ExportToKD3(f.state, {f.ids[0], f.ids[2]}, kd3);
    EXPECT_EQ(out.Skipped, std::vector<long>{f.ids[0]});
    EXPECT_EQ(out.Written, std::vector<long>{f.ids[2]});
    EXPECT_EQ(f.messages.Shown[0].Text, "T1 test exists in " + kd3 + "\r\nOverwrite existing test?");

    // T3 now exists too, so the first question comes for T3. Cancel stops the export with nothing
    // written.
    f.messages.Answers = {MessageAnswer::Cancel};
    out = ExportToKD3(f.state, {f.ids[2], f.ids[0]}, kd3);
    EXPECT_TRUE(out.Cancelled);
    EXPECT_TRUE(out.Written.empty());

    f.messages.Reset();
    // A folder that does not exist fails with one "Error Writing File" message.
    out = ExportToKD3(f.state, {f.ids[0]}, f.tmp.file("no such folder/out.KD3"));
    EXPECT_TRUE(out.Failed);
    ASSERT_EQ(f.messages.Shown.size(), 1u);
    EXPECT_NE(f.messages.LastText().find("Error Writing File for "), std::string::npos);
}

TEST(SetupTransfer, DestinationFilesAreCheckedCreatedOrRepairedOnlyWhenAgreed)
{
    Files f;
    // After InstallDatabaseFileRules, GetFileName checks the chosen file for the kind of
    // destination. It asks before overwriting, repairing or creating a file.
    SetupTransfer::InstallDatabaseFileRules();
    ScriptedFileDialog dialog;
    const std::string setups = f.tmp.file("setups.mdb");
    ASSERT_TRUE(DBTestData::CreateSetupsExportFile(setups));
    const std::string fresh = f.tmp.file("fresh.mdb");

    // An existing setups file: confirmed with a question.
    dialog.Answers = {setups};
    f.messages.Answers = {MessageAnswer::Yes};
    bool cancelled = false;
    std::string path;
    EXPECT_TRUE(GetFileName(kFileExportSetupsDestination, cancelled, path, dialog));
    EXPECT_EQ(path, setups);
    EXPECT_EQ(f.messages.LastText(), "Overwrite Setups in Existing File?");

    // As a destination of tests it lacks the test tables: declining the
    // repair leaves it alone and shows the dialog again (then cancelled).
    f.messages.Reset();
    // Declining the repair shows the dialog again, and the scripted nullopt then cancels it.
    // FixTestsExportFile still returns false for the file, so it was left alone.
    dialog.Answers = {setups, std::nullopt};
    f.messages.Answers = {MessageAnswer::No};
    EXPECT_FALSE(GetFileName(kFileExportTestsDestination, cancelled, path, dialog));
    EXPECT_NE(f.messages.Shown.at(0).Text.find("does not have the required structures"), std::string::npos);
    EXPECT_FALSE(DBTestData::FixTestsExportFile(setups, true));
    // Agreeing repairs it.
    dialog.Answers = {setups};
    f.messages.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(GetFileName(kFileExportTestsDestination, cancelled, path, dialog));
    EXPECT_TRUE(DBTestData::FixTestsExportFile(setups, true));

    // A missing destination is created after "Create new file?".
    f.messages.Reset();
    dialog.Answers = {fresh};
    f.messages.Answers = {MessageAnswer::Yes};
    EXPECT_TRUE(GetFileName(kFileExportTestsDestination, cancelled, path, dialog));
    EXPECT_EQ(f.messages.Shown.at(0).Text, "Create new file?");
    EXPECT_TRUE(DBTestData::FixTestsExportFile(fresh, true));

    // A file that is not a database is refused with its reason.
    const std::string text = f.tmp.file("notes.mdb");
    test::WriteFile(text, "just some text, not a database");
    f.messages.Reset();
    // A file that is not a database gets one message with an error icon. Its contents are left
    // unchanged, and the dialog opens again, where the choice is cancelled.
    dialog.Answers = {text, std::nullopt};
    EXPECT_FALSE(GetFileName(kFileExportSetupsDestination, cancelled, path, dialog));
    ASSERT_EQ(f.messages.Shown.size(), 1u);
    EXPECT_EQ(f.messages.Shown[0].Icon, MessageIcon::Error);
    EXPECT_EQ(test::ReadFile(text), "just some text, not a database");
}
