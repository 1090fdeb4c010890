// The test life cycle shared by the entry windows and the keyboard-entry
// logic: new tests from the active setup, the colour cycle and time text,
// the next test name, discarding, saving (and a save that fails), OK,
// Cancel and New Test.
#include "acquisition/KbdEntry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Typing.h"
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "shell/Beep.h"
#include "support/TestSupport.h"

using namespace brantel;
using brantel::test::Type;
namespace fs = std::filesystem;
namespace K = brantel::ColumnKind;

namespace {

// Each test gets its own temporary folder holding a fresh default test database, a message sink
// that records boxes and answers them from a queue, and a fake clock. The guard members install
// the sink and the clock for the test's lifetime, so no box blocks and every time read is fixed.
// Members initialise in declaration order, so each guard is built after the object it installs.
class EntryTest : public ::testing::Test {
protected:
    test::TempDir tmp{"brantel-kbdentry"};
    // Copies the folder out of tmp, which works only because tmp is declared above it.
    fs::path dir = tmp.dir;
    AppState state;
    // Shown records every box in order; Answers is a queue the next question takes its reply from,
    // so a test pushes the answer before the call that asks.
    CapturingMessages messages;
    ScopedMessages guard{messages};
    // 15*3600 + 10*60 + 25 = 54625 seconds, that is 15:10:25, which a new test shows as "3:10 PM".
    FakeClock clock{15 * 3600.0 + 10 * 60 + 25, 2026, 12, 12};
    ScopedClock clockGuard{clock};

    void SetUp() override
    {
        // Later tests point this path into a missing subfolder to make a save fail, then restore
        // it.
        state.TestDatabasePath = (dir / "BN Tests.mdb").string();
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath));
        TestCondition& c = state.CurrentCondition;
        // The setup kind is By Lift (Auto), yet the first test expects the new test to come out as
        // By Lift (Manual).
        c.Kind = TestKind::ByLiftAuto;
        c.Name = "My Head";
        c.FudgeFactor = 1;
        c.DryBulb = 70;
        c.WetBulb = 60;
        c.IsIntake = true;
        c.HeadIntakeVDia = 2.02f;
        // AdvanceTestName raises the number and keeps its six digits, so this becomes "TEST NO
        // 000010" after a save.
        state.NextTestName = "TEST NO 000009";
        state.CurrentCustomerID = 3;
        state.CurrentOperator = "Pat";
        // The colour counter is static and outlives each test, so it is reset here; otherwise the
        // colour-cycle expectations would depend on how many tests ran before.
        TestLifeCycle::ColourCounter() = 0;
    }

    // Three complete rows typed into the window's sheet.
    static void TypeThreeRows(KbdEntryLogic& e)
    {
        // Each row is typed as values separated by Enter, ending with an extra Enter. Rows two and
        // three skip the first four cells with empty Enters and type only the fifth value. That
        // value reaches the Meter column, column 37 of the flow data, so the third row reads back
        // 66 there.
        Type(e.Sheet(), "0.1\n28\n70\ni2\n40\n\n");
        Type(e.Sheet(), "\n\n\n\n55\n\n");
        Type(e.Sheet(), "\n\n\n\n66\n\n");
    }
};

}  // namespace

TEST_F(EntryTest, NewTestComesFromTheActiveSetup)
{
    TestLifeCycle life(state);
    int no = 0;
    // CreateNewTest sets no to the test's 1-based place in LoadedHeadTests, here 1. It also
    // appends the test, tags its entry and makes it HeadReference, as the checks below show.
    TestPtr t = life.CreateNewTest(no);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(t->Condition.Kind, TestKind::ByLiftManual);  // from By Lift (Auto)
    EXPECT_EQ(t->Name(), "TEST NO 000009");
    // The clock's 15:10:25 becomes 12-hour text with the seconds cut.
    EXPECT_EQ(t->Condition.TheTime, "3:10 PM");
    EXPECT_EQ(t->Condition.TheDate, DateFromYMD(2026, 12, 12));
    // The setup sets no barometer, so 29.92 and the bench values below come from defaults, not
    // from CurrentCondition.
    EXPECT_FLOAT_EQ(t->Condition.Barometer, 29.92f);
    EXPECT_GT(t->Condition.HRatio, 0);
    EXPECT_EQ(t->CustomerID, 3);
    EXPECT_EQ(t->Operator, "Pat");
    EXPECT_EQ(t->BenchKind, 2);
    EXPECT_FLOAT_EQ(t->IntakeRangeCal(1), 35.7f);
    // -1 holds until the test is saved; after a save TestID is the key ReadTest looks the test up
    // by.
    EXPECT_EQ(t->TestID, -1);
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);
    EXPECT_TRUE(state.HeadTestEntries.Item(1).Tag);
    EXPECT_EQ(state.HeadReference, t);

    // CutSeconds drops the ":ss" part and keeps any AM/PM suffix, for 12-hour and 24-hour text
    // alike.
    EXPECT_EQ(TestLifeCycle::CutSeconds("10:05:59 AM"), "10:05 AM");
    EXPECT_EQ(TestLifeCycle::CutSeconds("23:10:25"), "23:10");
}

TEST_F(EntryTest, ColourCycleSkipsBlackAndPortMapsAreYellow)
{
    TestLifeCycle life(state);
    int no = 0;
    std::vector<std::int32_t> colours;
    // Seventeen tests run the counter past one full cycle: indices 0 to 14 get console colours 1
    // to 15, and index 15 wraps to 1 without using 0.
    for (int i = 0; i < 17; ++i) colours.push_back(life.CreateNewTest(no)->PlotColor);
    EXPECT_EQ(colours[0], 0x800000);   // console colour 1
    EXPECT_EQ(colours[14], 0xFFFFFF);  // 15
    EXPECT_EQ(colours[15], 0x800000);  // 0 is skipped: back to 1
    for (auto c : colours) EXPECT_NE(c, 0);
    // A port-map test goes into LoadedMapTests, not the head list, and takes the fixed colour
    // 65535 whatever the counter holds.
    state.CurrentCondition.Kind = TestKind::PortMap;
    EXPECT_EQ(life.CreateNewTest(no)->PlotColor, 65535);
    EXPECT_EQ(state.LoadedMapTests.Count(), 1);
}

TEST_F(EntryTest, AdvanceAndDiscard)
{
    TestLifeCycle life(state);
    life.AdvanceTestName();
    EXPECT_EQ(state.NextTestName, "TEST NO 000010");
    // Spaces around the name are trimmed, and the carry from 99 to 100 still leaves six digits.
    state.NextTestName = " TEST NO 000099 ";
    life.AdvanceTestName();
    EXPECT_EQ(state.NextTestName, "TEST NO 000100");

    int no = 0;
    TestPtr a = life.CreateNewTest(no);
    TestPtr b = life.CreateNewTest(no);
    // Removing a moves HeadReference on to b, the one test left, so the reference never points at
    // a discarded test.
    life.DiscardNewTest(a);
    ASSERT_EQ(state.LoadedHeadTests.Count(), 1);
    EXPECT_EQ(state.LoadedHeadTests.Item(1), b);
    EXPECT_EQ(state.HeadReference, b);  // the reference moved on
    // A test no longer in the list is ignored, so a second discard cannot remove another entry.
    life.DiscardNewTest(a);             // already gone: nothing happens
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);
}

TEST_F(EntryTest, OkWithoutTypingDiscardsWithoutAQuestion)
{
    KbdEntryLogic e(state);
    // NewTest creates the test through the life cycle, marks it BeingEdited and numbers row 1
    // before anything is typed.
    e.NewTest();
    EXPECT_EQ(e.Caption(), "New Test");
    EXPECT_TRUE(e.Test()->BeingEdited);
    EXPECT_EQ(e.Sheet().CellText(e.TestSheet()->ColumnOf(ColumnKind::No), 1), "1");  // numbered before typing
    // true lets the window close. A new test with nothing typed is dropped with no box, and the
    // name is not advanced.
    EXPECT_TRUE(e.OK());
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_EQ(state.LoadedHeadTests.Count(), 0);
    EXPECT_EQ(state.NextTestName, "TEST NO 000009");
}

TEST_F(EntryTest, SavingANewTestStoresItOnceAndAdvancesTheName)
{
    KbdEntryLogic e(state);
    e.NewTest();
    TypeThreeRows(e);
    // Yes answers the save question that OK asks next.
    messages.Answers.push_back(MessageAnswer::Yes);
    EXPECT_TRUE(e.OK());
    ASSERT_EQ(messages.Shown.size(), 1u);
    EXPECT_EQ(messages.Shown[0].Text, "Save changes made to the test?");
    EXPECT_EQ(messages.Shown[0].Buttons, MessageButtons::YesNoCancel);

    TestPtr t = e.Test();
    EXPECT_TRUE(t->InDB);
    EXPECT_FALSE(t->BeingEdited);
    EXPECT_EQ(t->Records(), 3);
    EXPECT_EQ(state.NextTestName, "TEST NO 000010");
    // The test entered LoadedHeadTests when it was created; the save must not add it a second
    // time.
    ASSERT_EQ(state.LoadedHeadTests.Count(), 1);  // not appended a second time
    EXPECT_EQ(state.LoadedHeadTests.Item(1), t);

    // Reading a fresh FlowTest back by TestID shows that the row count, the name and the values
    // reached the database, not just memory.
    FlowTest back;
    back.TestID = t->TestID;
    ASSERT_TRUE(KDDatabase::ReadTest(back, state.TestDatabasePath));
    EXPECT_EQ(back.Records(), 3);
    EXPECT_EQ(back.Name(), "TEST NO 000009");
    EXPECT_FLOAT_EQ(back.FlowData(3, 37), 66);
    // Column 3 holds a derived flow value, and the stored copy must equal the one computed in
    // memory.
    EXPECT_FLOAT_EQ(back.FlowData(2, 3), t->FlowData(2, 3));
}

TEST_F(EntryTest, AFailedSaveKeepsTheTestTheWindowAndTheName)
{
    KbdEntryLogic e(state);
    e.NewTest();
    TypeThreeRows(e);
    // A folder that does not exist makes the save fail without touching the real database.
    state.TestDatabasePath = (dir / "missing" / "BN Tests.mdb").string();
    messages.Answers.push_back(MessageAnswer::Yes);
    // false keeps the window open. The second box must carry the failure text after the save
    // question.
    EXPECT_FALSE(e.OK());  // the window stays
    ASSERT_EQ(messages.Shown.size(), 2u);
    EXPECT_NE(messages.Shown[1].Text.find("The test was not saved."), std::string::npos);
    // The failed save leaves everything of a saved test undone: the name stays, InDB stays false,
    // the test is still being edited and keeps its three rows.
    EXPECT_EQ(state.NextTestName, "TEST NO 000009");
    EXPECT_FALSE(e.Test()->InDB);
    EXPECT_TRUE(e.Test()->BeingEdited);
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);
    EXPECT_EQ(e.Test()->Records(), 3);

    // Once the file is reachable again the same test saves.
    state.TestDatabasePath = (dir / "BN Tests.mdb").string();
    messages.Answers.push_back(MessageAnswer::Yes);
    // The same window saves the same test once the path works again, and only then the name
    // advances.
    EXPECT_TRUE(e.OK());
    EXPECT_TRUE(e.Test()->InDB);
    EXPECT_EQ(state.NextTestName, "TEST NO 000010");
}

TEST_F(EntryTest, AnsweringNoRestoresAnEditedTest)
{
    TestLifeCycle life(state);
    int no = 0;
    TestPtr t = life.CreateNewTest(no);
    // Two rows are written straight into columns 1, 4, 31, 36 and 37 and recalculated; before is
    // the snapshot the No answer must restore.
    t->SetRecords(2);
    for (int r = 1; r <= 2; ++r) {
        t->SetFlowData(r, 1, 0.1 * r);
        t->SetFlowData(r, 4, 28);
        t->SetFlowData(r, 31, 70);
        t->SetFlowData(r, 36, 2);
        t->SetFlowData(r, 37, 30 * r);
    }
    t->ReCalcAll();
    FlowTest before;
    before.Clone(*t);

    KbdEntryLogic e(state);
    // EditOldTest opens an existing test at its list position. In this mode New Test is not
    // offered and the caption differs from a new test's.
    e.EditOldTest(t, no);
    EXPECT_FALSE(e.NewTestAvailable());
    EXPECT_EQ(e.Caption(), "Keyboard Entry/Edit");
    // Typing into row 2's Meter cell writes into the live test at once, so a later No has to undo
    // it from a saved copy.
    e.Sheet().MoveCursor(2, e.TestSheet()->ColumnOf(K::Meter));
    Type(e.Sheet(), "99\n");
    EXPECT_FLOAT_EQ(t->FlowData(2, 37), 99);
    // No restores the test to its state at opening, clears BeingEdited and keeps it in the list.
    messages.Answers.push_back(MessageAnswer::No);
    EXPECT_TRUE(e.OK());
    EXPECT_TRUE(t->SameAs(before));
    EXPECT_FALSE(t->BeingEdited);
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);
}

// A stored test of more than 40 readings (imported tests hold many more)
// opens whole: OK without typing asks nothing and the database keeps every
// reading; a change is saved with all of them.
TEST_F(EntryTest, AStoredTestOfManyReadingsIsNeverCut)
{
    TestLifeCycle life(state);
    int no = 0;
    TestPtr t = life.CreateNewTest(no);
    // 75 rows, well past the 40 a measured test may hold, stored and read back so the test opens
    // with an id and every reading.
    t->SetRecords(75);
    for (int r = 1; r <= 75; ++r) {
        t->SetFlowData(r, 1, 0.004 * r);
        t->SetFlowData(r, 4, 28);
        t->SetFlowData(r, 31, 70);
        t->SetFlowData(r, 36, 2);
        t->SetFlowData(r, 37, 10 + 0.5 * r);
    }
    t->ReCalcAll();
    KDDatabase::SaveTest(*t, state.TestDatabasePath, true);
    ASSERT_TRUE(KDDatabase::ReadTest(*t, state.TestDatabasePath));
    ASSERT_EQ(t->Records(), 75);
    // Each call reads a fresh copy from the database by id, so the checks see what was stored, not
    // the in-memory test.
    auto stored = [&] {
        FlowTest back;
        back.TestID = t->TestID;
        EXPECT_TRUE(KDDatabase::ReadTest(back, state.TestDatabasePath));
        return back;
    };

    {
        KbdEntryLogic e(state);
        e.EditOldTest(t, no);
        // Opening and pressing OK with no change asks nothing and cuts no rows, in memory or in
        // the database.
        EXPECT_TRUE(e.OK());
        EXPECT_TRUE(messages.Shown.empty()) << messages.LastText();
        EXPECT_EQ(t->Records(), 75);
        EXPECT_EQ(stored().Records(), 75);
    }
    {
        KbdEntryLogic e(state);
        e.EditOldTest(t, no);
        // Row 70 lies beyond the first 40, so saving it proves the rows past 40 are written.
        e.Sheet().MoveCursor(70, e.TestSheet()->ColumnOf(K::Meter));
        Type(e.Sheet(), "99\n");
        messages.Answers.push_back(MessageAnswer::Yes);
        EXPECT_TRUE(e.OK());
        ASSERT_EQ(messages.Shown.size(), 1u);
        const FlowTest back = stored();
        ASSERT_EQ(back.Records(), 75);
        EXPECT_FLOAT_EQ(back.FlowData(70, 37), 99);
        // Row 75 still holds 10 + 0.5 * 75 = 47.5, so the rows after the edited one were kept as
        // they were.
        EXPECT_FLOAT_EQ(back.FlowData(75, 37), 47.5f);
    }
}

TEST_F(EntryTest, NewTestCommandFinishesTheTestAndStartsTheNext)
{
    KbdEntryLogic e(state);
    e.NewTest();
    TestPtr first = e.Test();
    // true means a new test started. The untouched first test was dropped, so the one list entry
    // is the new test.
    EXPECT_TRUE(e.NewTestCommand());  // unchanged: discarded without a question
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_NE(e.Test(), first);
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);

    TypeThreeRows(e);
    // Cancel returns false and the typed test carries on; nothing is added or removed.
    messages.Answers.push_back(MessageAnswer::Cancel);
    EXPECT_FALSE(e.NewTestCommand());  // Cancel: the same test goes on
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);

    messages.Answers.push_back(MessageAnswer::No);
    TestPtr declined = e.Test();
    // No drops the typed test and starts another. The single list entry is a different test, and
    // the empty Lift cell in row 1 shows the sheet was cleared.
    EXPECT_TRUE(e.NewTestCommand());  // declined: discarded like Exit does
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);
    EXPECT_NE(state.LoadedHeadTests.Item(1), declined);
    EXPECT_EQ(e.Sheet().CellText(e.TestSheet()->ColumnOf(K::Lift), 1), "");
}

TEST_F(EntryTest, CancelDiscardsANewTestAndKeepsItsConditions)
{
    KbdEntryLogic e(state);
    e.NewTest();
    // The new test's conditions and operator are changed so Cancel's copy-back can be seen.
    e.Test()->Condition.Barometer = 28.5f;
    e.Test()->Operator = "Lee";
    TypeThreeRows(e);
    // Cancel drops the new test with no box even after typing, but copies its barometer and
    // operator back into CurrentCondition and CurrentOperator.
    EXPECT_TRUE(e.Cancel());
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_EQ(state.LoadedHeadTests.Count(), 0);
    EXPECT_FLOAT_EQ(state.CurrentCondition.Barometer, 28.5f);
    EXPECT_EQ(state.CurrentOperator, "Lee");
}

TEST_F(EntryTest, HighlightedTestNeedsAWindowARowAndAFreeTest)
{
    // BeepCount is a running total, so the checks compare against the count before the test.
    const int beeps = BeepCount();
    // An empty window name, an empty list and a test already being edited each give no test; the
    // three refusals beep once each.
    EXPECT_FALSE(HighlightedTestForEntry(state, "").Test);       // no active window
    EXPECT_FALSE(HighlightedTestForEntry(state, "Graph").Test);  // empty list
    TestLifeCycle life(state);
    int no = 0;
    TestPtr t = life.CreateNewTest(no);
    // With one free loaded test the highlighted row is its 1-based place, 1.
    const HighlightedTest h = HighlightedTestForEntry(state, "Graph");
    EXPECT_EQ(h.Test, t);
    EXPECT_EQ(h.Row, 1);
    t->BeingEdited = true;
    EXPECT_FALSE(HighlightedTestForEntry(state, "Graph").Test);
    EXPECT_EQ(BeepCount(), beeps + 3);
}

// A value left in the editor when Insert Row or Delete Row is pressed goes
// into the row it was typed in, never into the row that moves into its place.
TEST_F(EntryTest, RowButtonsEnterTheValueBeingTypedFirst)
{
    KbdEntryLogic e(state);
    e.NewTest();
    TypeThreeRows(e);
    SheetModel& s = e.Sheet();
    const int meter = e.TestSheet()->ColumnOf(K::Meter);

    const int used = e.TestSheet()->UsedRows();
    s.MoveCursor(2, meter);
    // "57" is typed without Enter, so it stays in the cell editor.
    Type(s, "57");
    // DeleteRow enters 57 into row 2 before deleting row 2, so row 3's 66 moves up untouched. If
    // the delete came first, 57 would be written over the 66 that moved into row 2.
    e.DeleteRow();
    EXPECT_FALSE(s.Editing());
    EXPECT_EQ(s.CellText(meter, 2), "66.00");  // row 3 moved up, untouched
    EXPECT_EQ(e.TestSheet()->UsedRows(), used - 1);

    s.MoveCursor(1, meter);
    Type(s, "44");
    // InsertRow enters 44 into row 1 first, then inserts a copy of row 1 below it. The old row 2
    // (66) moves down to row 3.
    e.InsertRow();
    EXPECT_FALSE(s.Editing());
    EXPECT_EQ(s.CellText(meter, 1), "44.00");
    EXPECT_EQ(s.CellText(meter, 2), "44.00");  // the inserted copy
    EXPECT_EQ(s.CellText(meter, 3), "66.00");
}

// A lift still being typed when the details switch to L/D ratio is shown as
// a ratio like every other lift.
TEST_F(EntryTest, DetailsChangingTheRatioConvertTheLiftBeingTyped)
{
    // The EditTestDetails hook is swapped for one that turns on L/D ratio and reports success. The
    // saved hooks are put back right after EditDetails, so later tests see the originals.
    EntryHooks saved = EntryWindowHooks();
    EntryWindowHooks().EditTestDetails = [](FlowTest& t, int) {
        t.Condition.UseLDRatio = true;
        return true;
    };
    KbdEntryLogic e(state);
    e.NewTest();
    // 0.202 is still in the editor of the Lift cell of row 1 when the details change.
    Type(e.Sheet(), "0.202");
    EXPECT_TRUE(e.EditDetails());
    EntryWindowHooks() = saved;
    EXPECT_FALSE(e.Sheet().Editing());
    // The lift is entered first and then shown as a ratio: 0.202 / 2.02 (the setup's valve
    // diameter) = 0.1000. The stored value stays 0.202.
    EXPECT_EQ(e.Sheet().CellText(e.TestSheet()->ColumnOf(K::Lift), 1), "0.1000");
    EXPECT_FLOAT_EQ(e.Test()->FlowData(1, 1), 0.202f);
}
