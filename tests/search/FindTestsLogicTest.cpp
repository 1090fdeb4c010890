// The search window's logic headless: modes, the list it fills, tagging and
// the action button, with scripted answers and file choices.
#include "selection/FindTests.h"

#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"
#include "shell/FileNameDialog.h"
#include "shell/Settings.h"
#include "support/SearchSeed.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brantel;

namespace {

// Fixture for each test: a temporary default test database seeded with three tests, project
// settings taken from the standalone defaults, and a message capture. Message boxes raised by the
// window logic land in `messages`, where the test reads their text and scripts their answers.
struct Window {
    test::TempDir tmp{"brantel-findlogic"};
    AppState state;
    CapturingMessages messages;
    // Declared after `messages`, so it is constructed after the capture it refers to and destroyed
    // before it.
    ScopedMessages scoped{messages};
    Window()
    {
        StandaloneSettings defaults;
        ApplyKeyDefaults(defaults.Scope());
        state.Prj = defaults.Prj;  // "Any Date", columns Date, Time, Test Type, Test Name, Test Number
        state.TestDatabasePath = tmp.file("BN Tests.mdb");
        // Each SeedTest row becomes one list row. The three rows together make the four-row list
        // (title row plus tests) that the tests below count on.
        EXPECT_TRUE(DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath));
        sqlite::Database db(state.TestDatabasePath);
        test::SeedTest(db, {5, "ALPHA", "Edelbrock", "2026-03-01", true, 200, 250, "", 0, "", 1});
        test::SeedTest(db, {6, "CARB1", "Holley", "2026-03-02", false, 600, 650, "", 0, "", 1});
        test::SeedTest(db, {10, "KEYED", "Dart", "2026-03-05", false, 100, 110, "", 0, "", 1});
    }
    // The error trace is shared state, so it is cleared here and each test starts with an empty
    // trace.
    ~Window() { ErrorTrace().Clear(); }
};

}  // namespace

TEST(FindTestsLogic, CaptionsOfTheModes)
{
    Window w;
    // Each mode is paired with its window caption and its action-button caption. The
    // ExportExchange button text holds a CRLF, so it reads as two lines.
    const std::vector<std::pair<FindMode, std::pair<std::string, std::string>>> modes = {
        {FindMode::Open, {"Open Tests", "Open"}},
        {FindMode::Delete, {"Delete Tests", "Delete"}},
        {FindMode::ExportExchange, {"Export Tests to DOS File", "Export To\r\nKD ver. 3"}},
        {FindMode::ExportDatabase, {"Export Tests to Windows File", "Export"}},
        {FindMode::ImportDatabase, {"Select Tests to Import into Main Database", "Import"}},
        {FindMode::Edit, {"Edit Selected Tests", "Edit"}},
    };
    for (const auto& [mode, texts] : modes) {
        // The database path is passed explicitly here. The later tests build the logic with only
        // the state and the mode, except the import test, which passes its source file.
        FindTestsLogic l(w.state, mode, w.state.TestDatabasePath);
        EXPECT_EQ(l.Caption(), texts.first);
        EXPECT_EQ(l.ActionCaption(), texts.second);
        // Only ExportExchange shows the KD2 control.
        EXPECT_EQ(l.ShowsKD2(), mode == FindMode::ExportExchange);
    }
}

TEST(FindTestsLogic, ListsTagsAndDeletes)
{
    Window w;
    // Cells are addressed as (column, row). Row 0 holds the titles. Column 1 is the loaded mark,
    // so the default columns start at 2 (Date) and the test name sits in column 5.
    FindTestsLogic l(w.state, FindMode::Delete);
    ASSERT_TRUE(l.Search());
    auto& list = l.List();
    // Four rows: one title row plus the three seeded tests.
    ASSERT_EQ(list.RowCount(), 4);
    EXPECT_EQ(list.CellText(2, 0), "Date");
    EXPECT_EQ(list.CellText(5, 1), "ALPHA");
    // The current row starts on the first data row. With nothing tagged, the action button is
    // disabled.
    EXPECT_EQ(list.Row(), 1);
    EXPECT_FALSE(l.ActionEnabled());
    list.SetRowTag(1, true);
    list.SetRowTag(3, true);
    // TaggedIds gives the IDs of the tagged rows in row order.
    EXPECT_EQ(l.TaggedIds(), (std::vector<long>{1, 3}));
    // A delete returns false, so the window stays open, and runs the search again. Two of the
    // three tests are gone, which leaves the title row and CARB1. The tags vanish with their rows,
    // so the button is disabled again.
    EXPECT_FALSE(l.RunAction()) << "the window stays open";
    ASSERT_EQ(list.RowCount(), 2) << "the search ran again";
    EXPECT_EQ(list.CellText(5, 1), "CARB1");
    EXPECT_FALSE(l.ActionEnabled());
}

TEST(FindTestsLogic, ABadConditionWarnsAndListsNothing)
{
    Window w;
    FindTestsLogic l(w.state, FindMode::Open);
    // Field 4 is numeric and the value is not a number. Search returns false, keeps only the title
    // row, and shows a warning instead of running the query.
    l.Spec().Conditions[0] = {TestSearch::kAnd, 4, TestSearch::kRelEquals, "0) OR (1=1"};
    EXPECT_FALSE(l.Search());
    EXPECT_EQ(l.List().RowCount(), 1);
    EXPECT_NE(w.messages.LastText().find("is not a number"), std::string::npos);
}

TEST(FindTestsLogic, OpenMarksLoadedTestsAndCloses)
{
    Window w;
    FindTestsLogic l(w.state, FindMode::Open);
    int opened = 0;
    l.TestsOpened = [&] { ++opened; };
    ASSERT_TRUE(l.Search());
    // The notes pane always holds nine CRLF-ended lines, even for a test with no notes.
    EXPECT_EQ(l.Notes(), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n") << "nine empty lines";
    // Row 2 holds the carburetor test, which is why it ends up in LoadedCarbTests.
    l.List().SetRowTag(2, true);
    // Open returns true, so the window closes. It calls TestsOpened once for the whole batch.
    EXPECT_TRUE(l.RunAction());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(w.state.LoadedCarbTests.Count(), 1);
    // A new window marks tests that are already loaded with "*" in column 1 and leaves the others
    // blank.
    FindTestsLogic again(w.state, FindMode::Open);
    ASSERT_TRUE(again.Search());
    EXPECT_EQ(again.List().CellText(1, 2), "*");
    EXPECT_EQ(again.List().CellText(1, 1), "");
}

TEST(FindTestsLogic, ImportListsTheSourceAndCancelCopiesNothing)
{
    Window w;
    const std::string source = w.tmp.file("source.mdb");
    ASSERT_TRUE(DBTestData::CreateTestsExportFile(source));
    {
        sqlite::Database db(source);
        test::SeedTest(db, {5, "FROM SOURCE", "Brodix", "2026-01-01", true, 1, 1, "", 0, "", 1});
    }
    // In import mode the list comes from the source file, not the main database. One seeded test
    // gives two rows.
    FindTestsLogic l(w.state, FindMode::ImportDatabase, source);
    ASSERT_TRUE(l.Search());
    ASSERT_EQ(l.List().RowCount(), 2);
    EXPECT_EQ(l.List().CellText(5, 1), "FROM SOURCE");
    l.List().SetRowTag(1, true);
    // Answering Cancel to the "delete from source" question abandons the import. RunAction returns
    // false and the row keeps its tag.
    w.messages.Answers = {MessageAnswer::Cancel};
    EXPECT_FALSE(l.RunAction());
    EXPECT_EQ(w.messages.LastText(), "Delete files from source database after importing?");
    EXPECT_TRUE(l.List().RowTag(1)) << "nothing copied";
}

TEST(FindTestsLogic, ExportToADatabaseFileAsksForTheFile)
{
    Window w;
    const std::string dest = w.tmp.file("export.mdb");
    ASSERT_TRUE(DBTestData::CreateTestsExportFile(dest));
    ScriptedFileDialog dialog;
    // A nullopt answer is a cancelled file choice. SetFileDialogBackend returns the backend it
    // replaced, which is restored at the end.
    dialog.Answers = {std::nullopt};
    FileDialogBackend* previous = SetFileDialogBackend(&dialog);
    FindTestsLogic l(w.state, FindMode::ExportDatabase);
    ASSERT_TRUE(l.Search());
    l.List().SetRowTag(1, true);
    // With the file choice cancelled, no message is shown and the tag stays in place.
    EXPECT_FALSE(l.RunAction());
    EXPECT_TRUE(w.messages.Shown.empty()) << "a cancelled choice asks nothing";
    EXPECT_TRUE(l.List().RowTag(1));
    SetFileDialogBackend(previous);
}
