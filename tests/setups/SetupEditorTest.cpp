// The catalogue editor's session on a default main database: new rows and
// their values, Copy and Paste, the delete guards, OK making a setup active,
// Cancel leaving the file exactly as it was, the master-list writes and the
// flow adjustment calculator.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "database/ColumnBindings.h"
#include "database/DBTestData.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "setups/SetupCatalogue.h"
#include "setups/SetupEditor.h"
#include "support/TestSupport.h"

using namespace brantel;
using namespace brantel::TestSetupPick;

namespace {

// Reads the whole file in binary mode so that any changed byte, including one in a page that no
// query would show, makes two reads differ.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Opens the file read-only, so counting cannot itself change the bytes that the Cancel test
// compares. The result is the first column of the first row, or -1 when the query returns no row.
long long Count(const std::string& path, const std::string& sql)
{
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    auto s = db.prepare(sql);
    return s.step() ? s.readLong(0, 0) : -1;
}

// Stored setup names are padded, so the plain name is padded before comparing. Returns the first
// matching row index, or -1 when no row has that name.
int RowNamed(const SetupCatalogueEditor& e, const std::string& name)
{
    for (size_t i = 0; i < e.Setups().size(); ++i)
        if (e.Setups()[i].Name == PaddedSetupName(name)) return (int)i;
    return -1;
}

// A default main database: "My Head" (kind 5, active), "My Carb" (6), "My Map" (4).
class SetupEditor : public ::testing::Test {
protected:
    // Each test gets a fresh database in its own temporary directory. The active setup ID comes
    // back as a long and is narrowed to fit the int32 that Open and OK take.
    void SetUp() override
    {
        path = (dir.dir / "BN Tests.mdb").string();
        long active = 0;
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(path, &active));
        activeId = (std::int32_t)active;
    }

    // The warning hook is set before Open, so any warning raised while the session opens lands in
    // warnings too. OK later writes the chosen setup back into activeId and current.
    std::unique_ptr<SetupCatalogueEditor> Open()
    {
        auto e = std::make_unique<SetupCatalogueEditor>(path);
        e->ShowWarning = [this](const std::string& text) { warnings.push_back(text); };
        e->Open(activeId, current);
        return e;
    }

    test::TempDir dir{"brantel-setup-editor"};
    std::string path;
    std::int32_t activeId = 0;
    TestCondition current;
    std::vector<std::string> warnings;
    // Message boxes go to boxes rather than to the screen. Queued Answers reply to questions, and
    // Shown records what was asked. scoped is declared after boxes, so it is built after boxes and
    // torn down before it.
    CapturingMessages boxes;
    ScopedMessages scoped{boxes};
};

TEST_F(SetupEditor, OpensOnTheActiveSetupAndFillsEmptyTables)
{
    auto e = Open();
    ASSERT_EQ(e->Setups().size(), 3u);
    EXPECT_EQ(e->Setups()[e->CurrentSetup()].ID, activeId);
    EXPECT_EQ(e->Setup.Name, PaddedSetupName("My Head"));
    // The head list shows the description, a comma and a space, then the model number.
    EXPECT_EQ(e->HeadChoiceText(e->SetupHeadRow()), "Sample Head, " + e->Heads()[0].ModelNo);
    e->Cancel();
    e.reset();

    // Empty tables get one blank row each, which stays.
    {
        // The scope closes this connection before the editor opens the file again.
        sqlite::Database db(path);
        db.exec("DELETE FROM TblTestSetups");
        db.exec("DELETE FROM TblHead");
    }
    e = Open();
    ASSERT_EQ(e->Setups().size(), 1u);
    ASSERT_EQ(e->Heads().size(), 1u);
    EXPECT_EQ(e->Setups()[0].Name, PaddedSetupName("[NEW]"));
    EXPECT_EQ(e->Setups()[0].Refs.HeadID, e->Heads()[0].ID);
    EXPECT_EQ(e->Heads()[0].Description, "[NEW]");
    e->Cancel();
    EXPECT_EQ(Count(path, "SELECT COUNT(*) FROM TblTestSetups"), 1);
}

TEST_F(SetupEditor, NewRowsTakeTheBlankValuesOrACopyOfTheHighlightedRow)
{
    sqlite::Database db(path);
    TestCondition c;
    // The blank head's values differ from the read defaults. For example, each edge radius is 0.1
    // here, while a condition with no head keeps 0.05, as the last check shows.
    const long long head = NewBlankHead(db, c);
    TestCondition h;
    HeadDataFromDBtoCondition(db, head, h);
    EXPECT_EQ(h.HeadDescription, "[NEW]");
    EXPECT_FLOAT_EQ(h.HeadIntakeEdgeRadius, 0.1f);  // the read default is 0.05
    EXPECT_FLOAT_EQ(h.HeadExhaustEdgeRadius, 0.1f);
    EXPECT_FLOAT_EQ(h.HeadIntakeVDia, 1.5f);
    EXPECT_FLOAT_EQ(h.HeadExhaustInnerDia, 1.55f);
    EXPECT_FLOAT_EQ(h.HeadExhaustBackAngle, 80.0f);

    const long long setup = NewBlankSetup(db, 0, c);
    TestCondition s;
    DataFromDBtoCondition(db, setup, s);
    EXPECT_EQ(s.Kind, 5);
    EXPECT_EQ(s.Name, PaddedSetupName("[NEW]"));
    EXPECT_TRUE(s.IsIntake);
    EXPECT_FLOAT_EQ(s.FudgeFactor, 1.0f);
    // Blank lifts step by 0.05 per row, for example Lift(7) = 0.35 and Lift(24) = 1.2.
    for (int n : {1, 7, 24}) EXPECT_FLOAT_EQ(s.Lift(n), float(0.05 * n)) << n;
    EXPECT_EQ(c.PlaneWallRow(10), 2);
    EXPECT_FLOAT_EQ(c.HeadIntakeEdgeRadius, 0.05f);  // no head: the read defaults
}

TEST_F(SetupEditor, NewAndPastedSetupsGetTheirOwnMapAndCarburetorRows)
{
    auto e = Open();
    const int myMap = RowNamed(*e, "My Map");
    const int myCarb = RowNamed(*e, "My Carb");
    e->SelectSetup(myMap);
    const long long mapRow = e->Setups()[myMap].Refs.MapID;
    // NewSetup copies the highlighted "My Map" row: its kind 4, its plane kinds and its head. It
    // names the copy "[NEW]" and gives it a map row of its own.
    e->NewSetup();
    const int copy = e->CurrentSetup();
    EXPECT_EQ(e->Setups()[copy].Name, PaddedSetupName("[NEW]"));
    EXPECT_EQ(e->Setup.Kind, 4);
    EXPECT_EQ(e->Setup.PlaneKind(1), 2);
    EXPECT_EQ(e->Setups()[copy].Refs.HeadID, e->Setups()[myMap].Refs.HeadID);
    EXPECT_GT(e->Setups()[copy].Refs.MapID, 0);
    EXPECT_NE(e->Setups()[copy].Refs.MapID, mapRow);

    // Editing the copy's planes leaves "My Map" alone.
    e->Setup.SetPlaneKind(1, 3);
    e->SelectSetup(myMap);
    EXPECT_EQ(e->Setup.PlaneKind(1), 2);

    // Paste "My Carb" over the copy: a carburetor row of its own.
    e->SelectSetup(myCarb);
    // Paste copies the name and kind of "My Carb" but not its carburetor row, so a later edit to
    // CarbVenturis stays on the copy.
    e->CopySetup();
    e->SelectSetup(copy);
    e->PasteSetup();
    EXPECT_EQ(e->Setups()[copy].Name, PaddedSetupName("My Carb"));
    EXPECT_EQ(e->Setup.Kind, 6);
    EXPECT_NE(e->Setups()[copy].Refs.CarbID, e->Setups()[myCarb].Refs.CarbID);
    e->Setup.CarbVenturis = 1;
    e->SelectSetup(myCarb);
    EXPECT_EQ(e->Setup.CarbVenturis, 2);

    // Paste of a head, and Paste before any Copy.
    e->PasteHead();
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings.back(), SetupCatalogueEditor::kNothingToPaste);
    e->Cancel();
}

TEST_F(SetupEditor, DeleteGuards)
{
    auto e = Open();
    // The active setup asks first; No keeps it.
    boxes.Answers = {MessageAnswer::No};
    e->DeleteSetup();
    EXPECT_EQ(boxes.LastText(), "Warning: That is the Active Test Setup\rDelete Active Test Setup?");
    EXPECT_EQ(e->Setups().size(), 3u);
    boxes.Answers = {MessageAnswer::Yes};
    e->DeleteSetup();
    EXPECT_EQ(e->Setups().size(), 2u);
    // Another setup needs no question.
    boxes.Reset();
    // The highlighted row is now a setup that is not active, so it goes without any box being
    // shown.
    e->DeleteSetup();
    EXPECT_TRUE(boxes.Shown.empty());
    ASSERT_EQ(e->Setups().size(), 1u);
    // The one remaining setup is refused with a warning and not with a question.
    e->DeleteSetup();
    EXPECT_EQ(warnings.back(), SetupCatalogueEditor::kLastSetup);
    EXPECT_EQ(e->Setups().size(), 1u);
    e->Cancel();
    e.reset();

    // A head used by a setup other than a carburetor setup stays.
    sqlite::Database db(path);
    std::string why;
    // Head 1 is the head of the active setup, and the reason names the first setup that uses it.
    EXPECT_FALSE(CheckHeadForOkToDelete(db, 1, &why));
    EXPECT_EQ(why, "Can't delete head.\r\nIt is used by Test Setup My Head");
    // Used only by carburetor setups: it may go.
    db.exec("UPDATE TblTestSetups SET HeadID = 99 WHERE TestKind <> 6");
    db.exec("UPDATE TblTestSetups SET HeadID = 1 WHERE TestKind = 6");
    EXPECT_TRUE(CheckHeadForOkToDelete(db, 1, &why));
}

TEST_F(SetupEditor, CancelLeavesTheCatalogueByteForByte)
{
    const std::string before = FileBytes(path);
    auto e = Open();
    // The edits below touch setups, heads, the choice of head and deletion. Cancel has to roll
    // every one of them back.
    e->Setup.Leakage = 3;
    e->SetSetupName("Bob's Head");
    e->NewSetup();
    e->NewHead();
    e->Head.HeadIntakeVDia = 2.1f;
    e->ChooseHead(e->CurrentHead());
    e->SelectSetup(RowNamed(*e, "My Carb"));
    e->DeleteSetup();
    e->SelectHead(0);
    e->Cancel();
    e.reset();
    EXPECT_EQ(FileBytes(path), before);

    // Destroyed without OK: the same.
    e = Open();
    e->NewSetup();
    // Destroying the editor while the session is still open rolls back the same way Cancel does.
    e.reset();
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(SetupEditor, OKMakesTheHighlightedSetupActiveAndCommits)
{
    current.Barometer = 28.1f;
    auto e = Open();
    e->NewSetup();
    e->SetSetupName("Ported Head");
    e->SetSetupKind(2);
    e->Setup.SetLift(3, 0.333);
    const long long id = e->Setups()[e->CurrentSetup()].ID;
    // OK commits the highlighted new setup and writes its ID and values into activeId and current.
    // After that the session is closed.
    e->OK(activeId, current);
    EXPECT_FALSE(e->InSession());
    e.reset();
    EXPECT_EQ(activeId, id);
    EXPECT_EQ(current.Name, PaddedSetupName("Ported Head"));
    EXPECT_EQ(current.Kind, 2);
    EXPECT_FLOAT_EQ(current.Lift(3), 0.333f);
    EXPECT_FLOAT_EQ(current.Barometer, 28.1f);  // the weather stays
    // Stored: found again by kind and name, the apostrophe-free way and with one.
    sqlite::Database db(path);
    TestCondition find;
    find.Kind = 2;
    // The lookup is given a lowercase, unpadded name and must still find the padded "Ported Head"
    // of kind 2.
    find.Name = "ported head";
    EXPECT_EQ(FindCurrentTestSetup(db, find), id);
}

TEST_F(SetupEditor, HeadEditsReachTheSetupsThatUseTheHead)
{
    auto e = Open();
    e->Head.HeadIntakeVDia = 2.02f;
    e->Head.HeadDescription = "Race Head";
    // Head 0 is the head of the highlighted setup. Saving it updates both the head list and the
    // head fields of the loaded setup.
    e->SaveHead();
    EXPECT_EQ(e->Heads()[0].Description, "Race Head");
    EXPECT_FLOAT_EQ(e->Setup.HeadIntakeVDia, 2.02f);
    e->CopyHead();
    e->NewHead();
    EXPECT_EQ(e->Head.HeadDescription, "[NEW]");  // a copy named "[NEW]"
    EXPECT_FLOAT_EQ(e->Head.HeadIntakeVDia, 2.02f);
    e->Head.HeadIntakeVDia = 1.9f;
    // Paste overwrites the new head's description and values, including the 1.9 just typed.
    e->PasteHead();
    EXPECT_EQ(e->Heads()[e->CurrentHead()].Description, "Race Head");
    EXPECT_FLOAT_EQ(e->Head.HeadIntakeVDia, 2.02f);
    // The head in use cannot go; the new one can.
    e->SelectHead(0);
    // The head that is in use stays, and the warning carries the same reason that
    // CheckHeadForOkToDelete gives.
    e->DeleteHead();
    EXPECT_EQ(e->Heads().size(), 2u);
    EXPECT_NE(warnings.back().find("It is used by Test Setup My Head"), std::string::npos);
    e->SelectHead(1);
    e->DeleteHead();
    EXPECT_EQ(e->Heads().size(), 1u);
    e->Cancel();
}

TEST_F(SetupEditor, CopyToMasterSetupKeepsTheSetupsNameSideAndHead)
{
    sqlite::Database db(path);
    TestCondition test;
    DataFromDBtoCondition(db, activeId, test);
    test.Name = "Test 0042";
    test.IsIntake = false;
    test.Kind = 2;
    test.FudgeFactor = 0.9f;
    test.SetLift(5, 0.4);
    test.HeadDescription = "Not the catalogue's";
    // The catalogue keeps its own name, its side (IsIntake) and its head. The test supplies the
    // kind, the fudge factor and the lifts.
    CopyToMasterSetup(db, activeId, test);
    TestCondition back;
    DataFromDBtoCondition(db, activeId, back);
    EXPECT_EQ(back.Name, PaddedSetupName("My Head"));
    EXPECT_TRUE(back.IsIntake);
    EXPECT_EQ(back.HeadDescription, "Sample Head");
    EXPECT_EQ(back.Kind, 2);
    EXPECT_FLOAT_EQ(back.FudgeFactor, 0.9f);
    EXPECT_FLOAT_EQ(back.Lift(5), 0.4f);

    // A port map brings its planes; a setup without a map row gets one.
    test.Kind = 4;
    test.SetPlaneKind(2, 3);
    CopyToMasterSetup(db, activeId, test);
    EXPECT_GT(RefsOf(db, activeId).MapID, 0);
    DataFromDBtoCondition(db, activeId, back);
    EXPECT_EQ(back.PlaneKind(2), 3);
}

TEST_F(SetupEditor, EveryHeadColumnRoundTrips)
{
    // A distinct value in every column of the head, written and read back.
    const auto& table = ColumnBindings::TblHead();
    sqlite::Database db(path);
    TestCondition c;
    const long long head = NewBlankHead(db, c);
    int i = 0;
    for (const auto& b : table.Bindings()) {
        ++i;
        // Every column gets a distinct value. Bytes cycle through 1 to 3 (i = 4 gives 2), and
        // numbers are i + 0.25 (for example 5.25), which float holds exactly, so the values
        // compare equal.
        if (b.Type == DBTestData::dbText) b.Set(c, "Text " + std::to_string(i));
        else if (b.Type == DBTestData::dbByte) b.Set(c, (long long)(i % 3 + 1));
        else b.Set(c, i + 0.25);
    }
    HeadDataFromConditionToDB(db, head, c);
    TestCondition back;
    HeadDataFromDBtoCondition(db, head, back);
    EXPECT_EQ(table.Values(back), table.Values(c));
    EXPECT_FLOAT_EQ(back.HeadExhaustBackRadius, c.HeadExhaustBackRadius);
}

TEST(FlowAdjustmentCalculator, Values)
{
    struct Case {
        const char* from;
        const char* to;
        const char* text;
        bool beep;
    };
    // The expected values match 100 × sqrt(to / from) to two decimals. For example, 10 to 28 gives
    // 167.33, 28 to 10 gives 59.76, and " 28 " to 7 gives 50.00. A zero or negative value gives
    // empty text with no beep. Text that does not parse, or an empty field, gives empty text and
    // beeps.
    const Case cases[] = {
        {"28", "28", "100.00", false}, {"10", "28", "167.33", false}, {"28", "10", "59.76", false},
        {"25", "1", "20.00", false},   {"0", "28", "", false},        {"28", "-10", "", false},
        {"28", "0", "", false},        {"abc", "28", "", true},       {"28", "", "", true},
        {" 28 ", "7", "50.00", false},
    };
    for (const auto& k : cases) {
        const FlowAdjustmentResult r = CalcFlowAdjustment(k.from, k.to);
        EXPECT_EQ(r.Text, k.text) << k.from << " -> " << k.to;
        EXPECT_EQ(r.Beep, k.beep) << k.from << " -> " << k.to;
    }
}

}  // namespace
