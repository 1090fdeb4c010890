// The editing grid: the catalogue, a round trip without change, letters in
// either case, refused cells that leave every row unwritten, the metric
// barometer, and the re-read of loaded tests.
#include "selection/SpreadEdit.h"

#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"
#include "shell/TestJson.h"
#include "shell/TestLoading.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace brantel;
using namespace brantel::SpreadEdit;

namespace {

// Reads a JSON test from the test data folder, renames it, and clears InDB and CustomerID before
// it is saved to a database.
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

// Reads the first column of the first row from a read-only connection, or -999 when no row comes
// back.
double Stored(const std::string& path, const std::string& sql)
{
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    auto st = db.prepare(sql);
    return st.step() ? sqlite::NumberOf(st.value(0), "value") : -999;
}

// Fixture: a default database holding one lift test, saved with a fudge factor of 1, and one
// carburetor test. Their new IDs are kept.
struct Grid {
    test::TempDir tmp{"brantel-spread"};
    AppState state;
    CapturingMessages messages;
    ScopedMessages scoped{messages};
    long lift = 0, carb = 0;
    Grid()
    {
        state.TestDatabasePath = tmp.file("BN Tests.mdb");
        EXPECT_TRUE(DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath));
        FlowTest a = Example("lift-bench2.json", "LIFT");
        a.Condition.FudgeFactor = 1;
        KDDatabase::SaveTest(a, state.TestDatabasePath, true);
        lift = a.TestID;
        FlowTest b = Example("carb-2venturi.json", "CARB");
        KDDatabase::SaveTest(b, state.TestDatabasePath, true);
        carb = b.TestID;
    }
    ~Grid() { ErrorTrace().Clear(); }
    // Finds the grid column bound to a database column, or -1 when there is none.
    int Col(const SpreadEditLogic& l, const std::string& column) const
    {
        for (const auto& c : l.Columns())
            if (c.Column == column) return c.Col;
        return -1;
    }
};

}  // namespace

TEST(SpreadEdit, CatalogueOf95Columns)
{
    std::array<std::string, 27> names{};
    names[1] = "Cam ";
    // Catalogue trims custom names: names[1] "Cam " becomes the title "Cam" at index 17. The next
    // custom column keeps its default title.
    const auto c = Catalogue(names);
    ASSERT_EQ(c.size(), 95u);
    EXPECT_EQ(c[17].Title, "Cam");
    EXPECT_EQ(c[18].Title, "Custom Data B");
    EXPECT_EQ(c[43].Column, "UseLDRatio");
    EXPECT_EQ(c[44].Title, "Int Valves");
    EXPECT_EQ(c[63].Column, "HeadExhaustPer");
    EXPECT_EQ(c[81].Title, "Exh Edge Radius");
    EXPECT_EQ(c[84].Column, "JetMethod");
    EXPECT_EQ(c[94].Column, "SecondaryBoosterOD");
}

TEST(SpreadEdit, OkWithoutChangeKeepsEveryValue)
{
    Grid g;
    // Three IDs make rows 1 to 3. ID 999 is not found, so row 2 stays empty and maps to test 0.
    SpreadEditLogic l(g.state, {g.lift, 999, g.carb});
    auto& grid = l.Grid();
    EXPECT_EQ(grid.CellText(1, 1), "LIFT");
    EXPECT_EQ(grid.CellText(17, 1), "100.000");
    EXPECT_EQ(l.RowTest(2), 0) << "a test that is not found leaves its row empty";
    EXPECT_EQ(grid.CellText(g.Col(l, "HeadIntakeVDia"), 3), "") << "no valve block for a carburetor";
    EXPECT_NE(grid.CellText(g.Col(l, "Venturis"), 3), "");
    // Saving without edits must write back the same values, checked on the fudge factor and the
    // intake valve diameter.
    const double vdia = Stored(g.state.TestDatabasePath, "SELECT HeadIntakeVDia FROM TblManualByLift");
    ASSERT_TRUE(l.SaveTests()) << g.messages.LastText();
    EXPECT_FLOAT_EQ(Stored(g.state.TestDatabasePath, "SELECT FudgeFactor FROM TblTest WHERE ID = 1"), 1);
    EXPECT_FLOAT_EQ(Stored(g.state.TestDatabasePath, "SELECT HeadIntakeVDia FROM TblManualByLift"), vdia);
}

TEST(SpreadEdit, LettersIgnoreCaseAndBadCellsSaveNothing)
{
    Grid g;
    SpreadEditLogic l(g.state, {g.lift, g.carb});
    auto& grid = l.Grid();
    // Yes/no cells are stored as -1 and 0.
    ASSERT_EQ(Stored(g.state.TestDatabasePath, "SELECT WeatherCorrectSF FROM TblTest WHERE ID = 1"), -1);
    // "n" and "y" are read in either case. After the save, Weather Correct is 0 and UseLDRatio is
    // -1.
    grid.SetCellText(16, 1, "n");                      // Weather Correct
    grid.SetCellText(g.Col(l, "UseLDRatio"), 1, "y");  // Use LD Ratio
    grid.SetCellText(1, 1, "RENAMED");
    // Each of these refuses the save; the first row's changes stay unwritten.
    const std::vector<std::pair<int, std::string>> bad = {
        {7, "300"},  {7, "x"},  {8, "2026-02-30"},         {8, "yesterday"},
        {11, "1,5"}, {16, "Q"}, {1, std::string(21, 'N')}, {g.Col(l, "Venturis"), ""},
    };
    // Each bad cell goes into the carburetor row. It refuses the whole save with "Nothing was
    // saved", so even the lift row's good changes stay unwritten. The old text is put back before
    // the next case.
    for (const auto& [col, text] : bad) {
        const int row = 2;  // the carburetor row; the lift row holds the good changes
        const std::string keep = grid.CellText(col, row);
        grid.SetCellText(col, row, text);
        EXPECT_FALSE(l.SaveTests()) << col << " " << text;
        // The refusal is reported through a message, not only through the false return value.
        EXPECT_NE(g.messages.LastText().find("Nothing was saved"), std::string::npos) << g.messages.LastText();
        EXPECT_EQ(Stored(g.state.TestDatabasePath, "SELECT WeatherCorrectSF FROM TblTest WHERE ID = 1"), -1);
        grid.SetCellText(col, row, keep);
    }
    ASSERT_TRUE(l.SaveTests()) << g.messages.LastText();
    EXPECT_EQ(Stored(g.state.TestDatabasePath, "SELECT WeatherCorrectSF FROM TblTest WHERE ID = 1"), 0);
    EXPECT_EQ(Stored(g.state.TestDatabasePath, "SELECT UseLDRatio FROM TblManualByLift"), -1);
}

TEST(SpreadEdit, MetricBarometerAndReReadOfLoadedTests)
{
    Grid g;
    // UnitSystem 1 is metric, and the carburetor test is loaded before the grid opens.
    g.state.UnitSystem = 1;
    std::int32_t kind = kAnyTestKind;
    ASSERT_EQ(LoadKDTest(g.state, g.state.TestDatabasePath, "", kind, true, std::int32_t(g.carb)), 0);
    {
        sqlite::Database db(g.state.TestDatabasePath);
        db.exec("UPDATE TblTest SET Barometer = 29.92");
    }
    SpreadEditLogic l(g.state, {g.lift, g.carb});
    // A stored barometer of 29.92 inHg shows as 760 mmHg (29.92 × 25.4 = 759.97).
    EXPECT_EQ(l.Grid().CellText(12, 1), " 760");
    l.Grid().SetCellText(12, 2, "750");
    l.Grid().SetCellText(g.Col(l, "Restrictor"), 2, "25.4");
    ASSERT_TRUE(l.SaveTests()) << g.messages.LastText();
    // Values typed in metric are stored in inches: 750 mmHg becomes 750/25.4, and a restrictor of
    // 25.4 mm becomes 1.
    EXPECT_NEAR(Stored(g.state.TestDatabasePath, "SELECT Barometer FROM TblTest WHERE ID = 2"), 750 / 25.4, 1e-4);
    // After the save, the loaded copy in LoadedCarbTests holds the new barometer.
    EXPECT_NEAR(g.state.LoadedCarbTests.Item(1)->Condition.Barometer, 750 / 25.4, 1e-4) << "the loaded copy re-read";
    EXPECT_NEAR(Stored(g.state.TestDatabasePath, "SELECT Restrictor FROM TblCarbTest"), 1, 1e-6);
}
