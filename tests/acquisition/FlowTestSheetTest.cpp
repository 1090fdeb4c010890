// The test sheet: typing a test cell by cell, range and venturi entries,
// the precision rule, contiguous rows, the write-back and its sorting, and
// the column order kept in the project file.
#include "acquisition/FlowTestSheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Typing.h"
#include "model/FlowCalc.h"
#include "platform/Messages.h"
#include "shell/AppState.h"
#include "shell/ProjectFile.h"
#include "shell/TestJson.h"
#include "support/TestSupport.h"

using namespace brantel;
using brantel::test::Type;
namespace fs = std::filesystem;
namespace K = brantel::ColumnKind;

namespace {

FlowTest LoadExample(const std::string& name)
{
    std::ifstream in(std::string(BRANTEL_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return TestFromJsonText(s.str());
}

// A lift test on bench kind 2 with its default calibration.
FlowTest LiftTestBench2(int kind = TestKind::ByLiftManual)
{
    FlowTest t;
    t.Condition.Kind = kind;
    t.Condition.FudgeFactor = 1;
    t.Condition.Barometer = 29.92f;
    t.Condition.DryBulb = 70;
    t.Condition.WetBulb = 60;
    t.Condition.SetHRatio();
    t.Condition.IsIntake = true;
    t.Condition.HeadIntakeVDia = 2.02f;
    t.BenchKind = 2;
    const float in[] = {35.7f, 72.1f, 152, 302, 453, 607};
    for (int i = 0; i < 6; ++i) {
        t.SetIntakeRangeCal(i + 1, in[i]);
        t.SetExhaustRangeCal(i + 1, in[i]);
    }
    return t;
}

struct SheetFixture {
    SheetModel sheet;
    SheetSettings settings;
    std::array<std::int16_t, 30> order{};
    FlowTest test;
    std::unique_ptr<FlowTestSheet> fts;

    explicit SheetFixture(FlowTest t, int unitSystem = 0) : test(std::move(t))
    {
        settings.Units = UnitSettings(unitSystem);
        settings.ColumnOrder = &order;
        fts = std::make_unique<FlowTestSheet>(sheet, settings);
        sheet.DataChange = [this](int row, int col) { fts->DataChange(row, col); };
        fts->SetTest(&test);
        fts->ConfigureSheet(true);
        fts->FillSheet();
        sheet.SetRow(1);
        sheet.SetCol(col(K::Lift) ? col(K::Lift) : col(K::Depr));
    }
    int col(int kind) const { return fts->ColumnOf(kind); }
    const std::string& text(int kind, int row) const { return sheet.CellText(col(kind), row); }
    void set(int kind, int row, const std::string& t) { sheet.SetCellText(col(kind), row, t); }
};

}  // namespace

TEST(FlowTestSheet, ColumnsOfALiftTestOnBench2)
{
    SheetFixture f(LiftTestBench2());
    std::vector<std::string> titles;
    for (int c = 1; c < f.sheet.ColCount(); ++c) titles.push_back(f.sheet.CellText(c, 0));
    ASSERT_GE(titles.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 10),
              (std::vector<std::string>{"No.", " LIFT ", " DEPR", "TEMP", "RANGE", "PERCENT", "ACFM", "CCFM",
                                        "ACTUAL DEPR", "EXTRA"}));
    EXPECT_EQ(f.col(K::Temp2), 0);  // one temperature on this bench
    EXPECT_FALSE(f.sheet.ColEditable(f.col(K::ACFM)));
    EXPECT_FALSE(f.sheet.ColEditable(f.col(K::No)));
    EXPECT_EQ(f.sheet.ColFormat(f.col(K::Lift)), "#0.0000");
    EXPECT_EQ(f.sheet.ColWidth(f.col(K::Range)), 700);
    EXPECT_EQ(f.sheet.ColWidth(f.col(K::Lift)), 16 * 9 * 6);
    EXPECT_EQ(f.sheet.RowCount(), 41);
    EXPECT_EQ(f.sheet.ColUnit(f.col(K::Depr)), "in H2O");

    SheetFixture m(LiftTestBench2(), 2);  // full metric in CMM
    EXPECT_EQ(m.sheet.CellText(m.col(K::ACFM), 0), "ACMM");
    EXPECT_EQ(m.sheet.ColFormat(m.col(K::CCFM)), "#0.000");
    EXPECT_EQ(m.sheet.ColFormat(m.col(K::Depr)), "#0");
    EXPECT_EQ(m.sheet.ColUnit(m.col(K::Lift)), "mm");
}

// A By Lift test typed cell by cell: each row's flows are those of the
// reading-to-flow computation with the typed values.
TEST(FlowTestSheet, TypedRowsComputeFlowsAsTheModelSays)
{
    SheetFixture f(LiftTestBench2());
    Type(f.sheet, "0.1\n28\n70\ni3\n45.5\n\n");  // the last Enter accepts the proposed actual depression
    EXPECT_EQ(f.sheet.Row(), 2);
    EXPECT_EQ(f.text(K::Range, 1), "I3");
    EXPECT_EQ(f.text(K::ActualDepr, 1), "28.00");  // the depression as shown after its entry
    EXPECT_EQ(f.text(K::Lift, 1), "0.1000");
    EXPECT_EQ(f.text(K::Lift, 2), "0.2000");  // proposed: twice the lift before
    Type(f.sheet, "\n\n\n\n60\n\n");          // accept the lift, depression, temperature, range
    Type(f.sheet, "0.35\n27.5\n71\ne2\n70\n\n");

    FlowTest calc = LiftTestBench2();
    struct Row {
        float lift, depr, temp;
        int range;
        float meter;
    };
    const Row rows[] = {{0.1f, 28, 70, 3, 45.5f}, {0.2f, 28, 70, 3, 60}, {0.35f, 27.5f, 71, -2, 70}};
    for (int r = 1; r <= 3; ++r) {
        const Row& x = rows[r - 1];
        float cc = 0, ac = 0;
        ReadingToFlow(cc, ac, calc, x.range, x.meter, x.temp, 0, x.depr, 0);
        SCOPED_TRACE(r);
        EXPECT_GT(cc, 0);
        EXPECT_EQ(f.test.FlowData(r, 2), ac);
        EXPECT_EQ(f.test.FlowData(r, 3), cc);
        EXPECT_EQ(f.text(K::ACFM, r), SheetModel::FormatValue(ac, "#0.0"));
        EXPECT_EQ(f.text(K::CCFM, r), SheetModel::FormatValue(cc, "#0.0"));
    }
    f.fts->RetreiveSheet();
    EXPECT_EQ(f.test.Records(), 3);
    EXPECT_FLOAT_EQ(f.test.FlowData(3, 1), 0.35f);
    EXPECT_EQ(f.test.FlowData(3, 36), -2);
}

TEST(FlowTestSheet, RangeAndVenturiEntriesNormalise)
{
    struct Case {
        std::string entry;
        int maxRange;
        int bench;
        std::string text;
    };
    const Case cases[] = {
        {.entry = "e25", .maxRange = 6, .bench = 2, .text = "E1"},
        {.entry = "i3", .maxRange = 2, .bench = 1, .text = "I1"},
        {.entry = "3", .maxRange = 6, .bench = 2, .text = "E1"},
        {.entry = "E2", .maxRange = 6, .bench = 2, .text = "E2"},
        {.entry = "I3", .maxRange = 1, .bench = 40, .text = "I"},
        {.entry = "e", .maxRange = 1, .bench = 40, .text = "E"},
        {.entry = " i 4 ", .maxRange = 6, .bench = 2, .text = "I4"},
        {.entry = "", .maxRange = 6, .bench = 2, .text = "E1"},
    };
    for (const Case& c : cases) EXPECT_EQ(CanonicalRangeText(c.entry, c.maxRange, c.bench), c.text) << c.entry;
    EXPECT_EQ(ParseRangeText("i0"), 1);
    EXPECT_EQ(ParseRangeText("E21"), -1);
    EXPECT_EQ(ParseRangeText("5"), 0);

    struct V {
        std::string entry;
        int venturis;
        std::string text;
    };
    const V vs[] = {{"front", 4, "LF"}, {"rf", 4, "RF"},   {"rear", 2, "R"}, {"RF", 2, "F"},
                    {"rr", 4, "RR"},    {"xyz", 4, "ALL"}, {"LF", 1, "ALL"}};
    for (const V& v : vs) EXPECT_EQ(VenturiText(ParseVenturiText(v.entry), v.venturis), v.text) << v.entry;

    // Through the sheet: the entry is rewritten in place.
    SheetFixture f(LiftTestBench2());
    f.set(K::Lift, 1, "0.1");
    f.sheet.MoveCursor(1, f.col(K::Range));
    Type(f.sheet, "e25\t");
    EXPECT_EQ(f.text(K::Range, 1), "E1");
}

// Reopening a stored test and leaving it untouched keeps every stored value,
// also those with more digits than the sheet shows, in every unit system.
TEST(FlowTestSheet, UntouchedStoredTestStaysUnchanged)
{
    for (int units = 0; units <= 3; ++units) {
        FlowTest t = LoadExample("lift-bench2.json");
        t.SetFlowData(2, 4, 27.93456);
        t.SetFlowData(2, 37, 22.01374);
        t.SetFlowData(3, 1, 0.30017);
        t.SetFlowData(1, 31, 72.046);
        t.ReCalcAll();
        const FlowTest stored = [&] {
            FlowTest c;
            c.Clone(t);
            return c;
        }();
        SheetFixture f(std::move(t), units);
        f.fts->RetreiveSheet();
        EXPECT_TRUE(f.test.SameAs(stored)) << "unit system " << units;
        EXPECT_EQ(f.test.FlowData(2, 4), stored.FlowData(2, 4));
        EXPECT_EQ(f.test.FlowData(3, 1), stored.FlowData(3, 1));
    }
}

TEST(FlowTestSheet, RowsStayContiguous)
{
    SheetFixture f(LiftTestBench2());
    Type(f.sheet, "0.1\n28\n70\ni1\n40\n\n");
    Type(f.sheet, "\n\n\n\n50\n\n");
    EXPECT_EQ(f.sheet.Row(), 3);
    f.sheet.MoveCursor(2, f.col(K::Temp));
    f.sheet.MoveCursor(5, f.col(K::Temp));
    EXPECT_EQ(f.sheet.Row(), 3);  // row 2 complete: lands on row 3
    EXPECT_EQ(f.sheet.Col(), f.col(K::Temp));
    EXPECT_EQ(f.text(K::Lift, 3), "0.3000");  // proposed when the row was first reached
    EXPECT_EQ(f.text(K::Temp, 3), "70.0");    // proposed from the row before
    f.set(K::Lift, 3, "");
    f.sheet.MoveCursor(3, f.col(K::Meter));
    EXPECT_EQ(f.sheet.Col(), f.col(K::Lift));  // a row starts at its empty lift
    EXPECT_EQ(f.fts->UsedRows(), 3);

    // A 41st reading has no row.
    f.sheet.MoveCursor(41, 1);
    EXPECT_LE(f.sheet.Row(), 40);
}

TEST(FlowTestSheet, HalfTypedLastRowIsNotStored)
{
    SheetFixture f(LiftTestBench2());
    Type(f.sheet, "0.1\n28\n70\ni1\n40\n\n");
    Type(f.sheet, "\n\n\n\n50\n\n");
    Type(f.sheet, "0.3\n");  // row 3: lift and proposals, no meter reading
    EXPECT_GE(f.test.Records(), 3);
    f.fts->RetreiveSheet();
    EXPECT_EQ(f.test.Records(), 2);
    EXPECT_EQ(f.fts->UsedRows(), 2);
}

TEST(FlowTestSheet, WriteBackSortsByLiftAndCarburetorTestsByVenturiThenDepression)
{
    SheetFixture f(LiftTestBench2());
    const char* lifts[] = {"0.3", "0.1", "0.2"};
    for (int r = 1; r <= 3; ++r) {
        f.set(K::Lift, r, lifts[r - 1]);
        f.set(K::Depr, r, "28");
        f.set(K::Temp, r, "70");
        f.set(K::Range, r, "I2");
        f.set(K::Meter, r, std::to_string(20 * r));
    }
    f.fts->RetreiveSheet();
    ASSERT_EQ(f.test.Records(), 3);
    EXPECT_FLOAT_EQ(f.test.FlowData(1, 1), 0.1f);
    EXPECT_FLOAT_EQ(f.test.FlowData(1, 37), 40);  // the meter reading went along
    EXPECT_FLOAT_EQ(f.test.FlowData(3, 37), 20);
    EXPECT_EQ(f.text(K::Lift, 1), "0.1");  // the sheet follows the new order

    FlowTest carb = LiftTestBench2(TestKind::Carburetor);
    carb.Condition.CarbVenturis = 4;
    SheetFixture c(std::move(carb));
    EXPECT_EQ(c.col(K::Lift), 0);
    struct R {
        const char* venturi;
        const char* depr;
    };
    const R rows[] = {{"RR", "1.5"}, {"lf", "2.5"}, {"LF", "1.0"}, {"rf", "3.0"}, {"LF", "2.0"}};
    for (int r = 1; r <= 5; ++r) {
        c.set(K::Venturi, r, rows[r - 1].venturi);
        c.set(K::Depr, r, rows[r - 1].depr);
        c.set(K::Temp, r, "70");
        c.set(K::Range, r, "I1");
        c.set(K::Meter, r, "50");
    }
    c.fts->RetreiveSheet();
    ASSERT_EQ(c.test.Records(), 5);
    const float venturi[] = {1, 1, 1, 2, 4};
    const float depr[] = {1.0f, 2.0f, 2.5f, 3.0f, 1.5f};
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(c.test.FlowData(r, 1), venturi[r - 1]) << r;
        EXPECT_FLOAT_EQ(c.test.FlowData(r, 4), depr[r - 1]) << r;
    }
}

// Sorting moves whole records: values the sheet does not show (here the
// second temperature, hidden on bench kind 2) stay with their readings.
TEST(FlowTestSheet, WriteBackMovesWholeRecordsNotOnlyTheShownColumns)
{
    FlowTest t = LiftTestBench2();
    t.SetRecords(3);
    for (int r = 1; r <= 3; ++r) {
        t.SetFlowData(r, 1, 0.1 * r);
        t.SetFlowData(r, 4, 28);
        t.SetFlowData(r, 31, 70);
        t.SetFlowData(r, 36, 2);
        t.SetFlowData(r, 37, 20 * r);
        t.SetFlowData(r, 32, 60 + r);        // hidden
        t.SetFDataForClone(35, r, 500 + r);  // no curve at all
    }
    t.ReCalcAll();
    SheetFixture f(std::move(t));
    ASSERT_EQ(f.col(K::Temp2), 0);
    f.sheet.MoveCursor(1, f.col(K::Lift));
    Type(f.sheet, "0.5\n");  // the first reading becomes the last
    f.fts->RetreiveSheet();
    ASSERT_EQ(f.test.Records(), 3);
    const float lift[] = {0.2f, 0.3f, 0.5f}, meter[] = {40, 60, 20}, temp2[] = {62, 63, 61};
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_FLOAT_EQ(f.test.FlowData(r, 1), lift[r - 1]);
        EXPECT_FLOAT_EQ(f.test.FlowData(r, 37), meter[r - 1]);
        EXPECT_FLOAT_EQ(f.test.FlowData(r, 32), temp2[r - 1]);
        EXPECT_FLOAT_EQ(f.test.FDataForClone(35, r), temp2[r - 1] + 440);
    }
}

// A stored test of more readings than a typed one may have (imported tests
// hold many more) is shown whole: the sheet grows to its readings, leaving
// it untouched changes nothing, and Insert on a full sheet adds a row
// instead of pushing the last reading off.
TEST(FlowTestSheet, StoredTestOfMoreThan40ReadingsIsShownAndKeptWhole)
{
    FlowTest t = LiftTestBench2();
    t.SetRecords(60);
    for (int r = 1; r <= 60; ++r) {
        t.SetFlowData(r, 1, 0.005 * r);
        t.SetFlowData(r, 4, 28);
        t.SetFlowData(r, 31, 70);
        t.SetFlowData(r, 36, 2);
        t.SetFlowData(r, 37, 10 + r);
    }
    t.ReCalcAll();
    const FlowTest stored = [&] {
        FlowTest c;
        c.Clone(t);
        return c;
    }();
    SheetFixture f(std::move(t));
    EXPECT_EQ(f.sheet.RowCount(), 61);
    EXPECT_EQ(f.fts->UsedRows(), 60);
    EXPECT_EQ(f.text(K::Lift, 60), "0.3000");
    EXPECT_EQ(f.text(K::No, 60), "60");
    f.fts->RetreiveSheet();
    EXPECT_TRUE(f.test.SameAs(stored));

    f.sheet.MoveCursor(55, f.col(K::Meter));
    Type(f.sheet, "77\n");
    f.fts->RetreiveSheet();
    ASSERT_EQ(f.test.Records(), 60);
    EXPECT_FLOAT_EQ(f.test.FlowData(55, 37), 77);
    EXPECT_FLOAT_EQ(f.test.FlowData(60, 37), 70);

    f.sheet.SetRow(10);
    f.fts->InsertRow();
    EXPECT_EQ(f.fts->UsedRows(), 61);
    EXPECT_EQ(f.sheet.RowCount(), 62);
    f.fts->RetreiveSheet();
    ASSERT_EQ(f.test.Records(), 61);
    EXPECT_FLOAT_EQ(f.test.FlowData(61, 1), 0.3f);
    EXPECT_FLOAT_EQ(f.test.FlowData(61, 37), 70);

    // The next test on the same sheet has the usual 40 rows again.
    f.test.SetRecords(0);
    f.fts->ConfigureSheet(true);
    f.fts->FillSheet();
    EXPECT_EQ(f.sheet.RowCount(), 41);
}

TEST(FlowTestSheet, InsertAndDeleteActOnUsedRowsOnly)
{
    SheetFixture empty(LiftTestBench2());
    EXPECT_EQ(empty.fts->UsedRows(), 0);
    empty.fts->InsertRow();
    empty.fts->DeleteRow();
    EXPECT_EQ(empty.fts->UsedRows(), 0);
    EXPECT_EQ(empty.test.Records(), 0);

    SheetFixture f(LoadExample("lift-bench2.json"));
    ASSERT_EQ(f.fts->UsedRows(), 4);
    f.sheet.SetRow(2);
    f.fts->DeleteRow();
    EXPECT_EQ(f.fts->UsedRows(), 3);
    EXPECT_EQ(f.test.Records(), 3);
    EXPECT_EQ(f.text(K::Lift, 2), "0.3000");
    EXPECT_EQ(f.text(K::No, 3), "3");
    EXPECT_EQ(f.text(K::No, 4), "");
    f.sheet.SetRow(1);
    f.fts->InsertRow();
    EXPECT_EQ(f.fts->UsedRows(), 4);
    EXPECT_EQ(f.text(K::Lift, 2), "0.1000");  // the inserted row starts as a copy
}

TEST(FlowTestSheet, LiftShownAsRatioAndBack)
{
    FlowTest t = LoadExample("lift-bench2.json");
    SheetFixture f(std::move(t));
    f.test.Condition.UseLDRatio = true;
    f.fts->AdjustForUseDlgChange();
    EXPECT_EQ(f.text(K::Lift, 2), SheetModel::FormatValue(0.2 / 2.02, "#0.0000"));
    f.fts->RetreiveSheet();
    EXPECT_NEAR(f.test.FlowData(2, 1), 0.2, 1e-4);  // stored as a lift still
    f.test.Condition.UseLDRatio = false;
    f.fts->AdjustForUseDlgChange();
    EXPECT_EQ(f.text(K::Lift, 2), "0.2000");
}

TEST(FlowTestSheet, ColumnOrderSurvivesARestart)
{
    CapturingMessages quiet;
    ScopedMessages guard(quiet);
    const test::TempDir tmp("brantel-kbd");
    const fs::path& dir = tmp.dir;
    auto fresh = [&] {
        auto s = std::make_unique<AppState>();
        s->DataRoot = dir.string() + "/";
        s->ConfigDir = dir.string() + "/";
        s->HeadCurves = MakeCurveList(false);
        s->CarbCurves = MakeCurveList(true);
        DefaultIniValues(*s);
        return s;
    };
    const std::string prj = (dir / "ORDER.PRJ").string();
    std::vector<std::string> before;
    {
        auto s = fresh();
        SheetModel sheet;
        FlowTest t = LiftTestBench2();
        FlowTestSheet fts(sheet, *s);
        fts.SetTest(&t);
        fts.ConfigureSheet(true);
        sheet.MoveColumn(fts.ColumnOf(K::Meter), fts.ColumnOf(K::Lift));  // PERCENT before LIFT
        EXPECT_EQ(fts.KindOf(2), K::Meter);
        for (int c = 1; c < sheet.ColCount(); ++c) before.push_back(sheet.CellText(c, 0));
        fts.CaptureColumnOrder();
        ASSERT_TRUE(ProjectFileRw(*s, prj, false, false));
    }
    auto s = fresh();
    ASSERT_TRUE(ProjectFileRw(*s, prj, true, false));
    SheetModel sheet;
    FlowTest t = LiftTestBench2();
    FlowTestSheet fts(sheet, *s);
    fts.SetTest(&t);
    fts.ConfigureSheet(true);
    std::vector<std::string> after;
    for (int c = 1; c < sheet.ColCount(); ++c) after.push_back(sheet.CellText(c, 0));
    EXPECT_EQ(after, before);
    EXPECT_EQ(after[1], "PERCENT");

    // A test with other columns keeps the kinds it does not show where they were.
    FlowTest carb = LiftTestBench2(TestKind::Carburetor);
    SheetModel sheet2;
    FlowTestSheet carbSheet(sheet2, *s);
    carbSheet.SetTest(&carb);
    carbSheet.ConfigureSheet(true);
    carbSheet.CaptureColumnOrder();
    EXPECT_EQ(s->Prj.KbdColOrd[K::Meter], 2);
}

TEST(FlowTestSheet, PrintoutBodyHasTheXColumnAndTheSelectedCurves)
{
    std::array<bool, 78> printed{};
    printed[37] = true;  // flow-meter reading
    printed[3] = true;   // corrected flow
    FlowTest t = LoadExample("lift-bench2.json");
    SheetModel sheet;
    SheetSettings settings;
    settings.PrintoutCurves = &printed;
    FlowTestSheet fts(sheet, settings);
    fts.SetTest(&t);
    fts.ConfigureSheet(false);
    fts.FillSheet();
    std::vector<std::vector<std::string>> body;
    fts.GetPrintoutBody(body);
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0][0], " LIFT ");
    EXPECT_EQ(body[1][0], "PERCENT");
    EXPECT_EQ(body[2][0], "CCFM");
    EXPECT_EQ(body[0].size(), 5u);  // titles and four readings
    EXPECT_EQ(body[1][4], "41.00");
    EXPECT_FALSE(sheet.ColEditable(fts.ColumnOf(K::Lift)));  // read-only when not editable
}

TEST(FlowTestSheet, PrintoutBoosterColumnFollowsTheBoosterBox)
{
    FlowTest carb = LiftTestBench2(TestKind::Carburetor);
    carb.Condition.CarbVenturis = 2;
    for (bool box : {true, false}) {
        std::array<bool, 78> printed{};
        printed[54] = box;  // "Booster"
        SheetModel sheet;
        SheetSettings settings;
        settings.PrintoutCurves = &printed;
        FlowTestSheet fts(sheet, settings);
        fts.SetTest(&carb);
        fts.ConfigureSheet(false);
        fts.FillSheet();
        ASSERT_NE(fts.ColumnOf(K::Booster), 0);
        std::vector<std::vector<std::string>> body;
        fts.GetPrintoutBody(body);
        const std::string title = sheet.CellText(fts.ColumnOf(K::Booster), 0);
        bool found = false;
        for (const auto& column : body) found = found || column[0] == title;
        EXPECT_EQ(found, box);
    }
}

TEST(FlowTestSheet, LiveRowsFromReadingsAndPitots)
{
    FlowTest t = LiftTestBench2();
    t.Condition.PitotPerLift = 3;
    SheetModel sheet;
    SheetSettings settings;
    FlowTestSheet fts(sheet, settings);
    fts.SetTest(&t);
    fts.RealTimeTest = true;
    fts.ConfigureSheet(false);
    EXPECT_NE(fts.ColumnOf(K::Vel1 + 2), 0);  // three pitots per lift
    EXPECT_EQ(fts.ColumnOf(K::Vel1 + 3), 0);
    MeasuredReading r;
    r.Lift = 0.25f;
    r.TestDepression = 28;
    r.ActualDepression = 27.9f;
    r.Temperature1 = 71;
    r.MeterReading = 52.5f;
    r.Range = -2;
    r.ACFM = 123.45f;
    r.CCFM = 120.04f;
    fts.FillRow(r, 1);
    EXPECT_EQ(sheet.CellText(fts.ColumnOf(K::Lift), 1), "0.2500");
    EXPECT_EQ(sheet.CellText(fts.ColumnOf(K::Range), 1), "E2");
    EXPECT_EQ(sheet.CellText(fts.ColumnOf(K::ACFM), 1), "123.5");
    EXPECT_EQ(sheet.CellText(fts.ColumnOf(K::ActualDepr), 1), "27.90");
    EXPECT_EQ(sheet.CellText(fts.ColumnOf(K::Vel1), 1), "");
    fts.AddPitot(250.25f, 2, 1);
    EXPECT_EQ(sheet.CellText(fts.ColumnOf(K::Vel1 + 1), 1), "250.3");
    fts.AddPitot(99, 5, 1);  // not shown: nothing happens
    EXPECT_EQ(fts.UsedRows(), 1);

    // Pitot pressure per record: only the first velocity column, in inches of water.
    FlowTest p = LiftTestBench2();
    p.Condition.PitotPerLift = -1;
    SheetModel sheet2;
    FlowTestSheet pressure(sheet2, settings);
    pressure.SetTest(&p);
    pressure.RealTimeTest = true;
    pressure.ConfigureSheet(false);
    EXPECT_NE(pressure.ColumnOf(K::Vel1), 0);
    EXPECT_EQ(pressure.ColumnOf(K::Vel1 + 1), 0);
    r.PitotDepression = 1.234f;
    pressure.FillRow(r, 1);
    EXPECT_EQ(sheet2.CellText(pressure.ColumnOf(K::Vel1), 1), "1.23");
    EXPECT_EQ(sheet2.ColUnit(pressure.ColumnOf(K::Vel1)), "in H2O");
}

// A By Lift (Keyed In CFM) test: no range or meter reading, the corrected
// flow is typed on the Enter path and kept as typed; a row without it is not
// a reading.
TEST(FlowTestSheet, KeyedInFlowIsTypedAndNeededForARow)
{
    SheetFixture f(LiftTestBench2(TestKind::ByLiftKeyedIn));
    EXPECT_EQ(f.col(K::Range), 0);
    EXPECT_EQ(f.col(K::Meter), 0);
    EXPECT_EQ(f.col(K::ACFM), 0);
    ASSERT_NE(f.col(K::CCFM), 0);
    Type(f.sheet, "0.1\n28\n70\n123.45\n");
    EXPECT_EQ(f.text(K::CCFM, 1), "123.5");
    EXPECT_FLOAT_EQ(f.test.FlowData(1, 3), 123.45f);
    Type(f.sheet, "\n");  // ACTUAL DEPR as proposed, on to row 2
    EXPECT_EQ(f.sheet.Row(), 2);
    Type(f.sheet, "\n\n\n");  // lift, depression, temperature; no flow
    f.fts->RetreiveSheet();
    EXPECT_EQ(f.test.Records(), 1);
    EXPECT_FLOAT_EQ(f.test.FlowData(1, 3), 123.45f);
}
