// Tests through the database and back: every kind round-trips (compared
// with SameAs), the read defaults of hand-made rows, the re-save trimming,
// the all-or-nothing save and delete, the loaded-list clean-up, customers
// and custom data names.
#include "database/DBTestData.h"
#include "database/DatabaseSession.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"
#include "shell/TestJson.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace brantel;
using namespace brantel::KDDatabase;
using sqlite::Database;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory holding a freshly created default database. A failed
// creation is only an EXPECT, so the test still runs on whatever file is there.
struct TempDb {
    test::TempDir tmp{"brantel-store"};
    std::string path = tmp.file("BN Tests.mdb");
    TempDb() { EXPECT_TRUE(DBTestData::CreateDefaultTestDatabase(path)); }
};

// Reads the whole example file, in binary mode, from the test data directory and parses it with
// TestFromJsonText. A file that cannot be opened passes empty text to the parser.
FlowTest LoadExample(const std::string& name)
{
    std::ifstream in(std::string(BRANTEL_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return TestFromJsonText(s.str());
}

// What the database does not keep: values derived from others, the fields
// of the exchange files, lifts past 24, the record column 7 of a lift test.
void TakeUnstored(FlowTest& read, const FlowTest& original)
{
    // The read copy is changed in place, taking these values from the original, so that SameAs
    // compares only what the database actually holds.
    auto& r = read.Condition;
    const auto& o = original.Condition;
    r.HRatio = o.HRatio;
    r.ValveArea = o.ValveArea;
    r.SeatArea = o.SeatArea;
    r.AveragedTest = o.AveragedTest;
    r.TotaledTest = o.TotaledTest;
    // Lifts 1 to 24 are left as read. Lifts 25 to kLifts are copied over.
    for (int n = 25; n <= TestCondition::kLifts; ++n) r.SetLift(n, o.Lift(n));
    read.BenchFileName = original.BenchFileName;
    read.SetPathFile(original.PathFile());
    // For kind 6, column 7 stays as read and so takes part in the comparison. Rows run from 0
    // through Records() inclusive.
    if (o.Kind != 6)
        for (int row = 0; row <= read.Records(); ++row) read.SetFDataForClone(7, row, original.FDataForClone(7, row));
}

// Serialises both tests to JSON and lists each differing line as "n: left | right". It stops at
// the end of the shorter text, so lines that only one side has are not listed.
std::string JsonDiff(const FlowTest& a, const FlowTest& b)
{
    std::istringstream x(TestToJsonText(a)), y(TestToJsonText(b));
    std::string la, lb, out;
    int n = 0;
    while (std::getline(x, la) && std::getline(y, lb)) {
        ++n;
        if (la != lb) out += std::to_string(n) + ": " + la + " | " + lb + "\n";
    }
    return out;
}

// SaveTest sets original.TestID, which the empty read copy is then seeded with. CalcStdFlowAndDC
// runs on the original after the save, so the original carries computed flow values to compare
// against.
FlowTest RoundTrip(FlowTest& original, const std::string& path)
{
    SaveTest(original, path, true);
    original.CalcStdFlowAndDC();
    FlowTest read;
    read.TestID = original.TestID;
    EXPECT_TRUE(ReadTest(read, path));
    TakeUnstored(read, original);
    return read;
}

// Opens a fresh connection for each call and binds id to the single placeholder. It returns column
// 0 of the first row, and std::get throws if that value is not held as a long long. Callers pass 0
// with "ID >= ?" to count every row.
long long Count(const std::string& path, const std::string& sql, long long id)
{
    Database db(path);
    auto s = db.prepare(sql);
    s.bind(1, id);
    s.step();
    return std::get<long long>(s.value(0));
}

}  // namespace

TEST(Storage, EveryKindRoundTrips)
{
    TempDb db;
    struct Case {
        const char* file;
        int kind;
        int pitot;
    };
    // Each case sets a kind and a PitotPerLift value. The lift example is reused for most kinds,
    // so its records must fit each kind's layout once SetRecordLength has run.
    for (const Case& c :
         {Case{"lift-bench2.json", 5, 0}, Case{"lift-bench2.json", 5, -2}, Case{"lift-bench2.json", -1, -1},
          Case{"lift-bench2.json", 2, 0}, Case{"lift-bench2.json", 3, 0}, Case{"lift-bench2.json", 10, 3},
          Case{"carb-2venturi.json", 6, 0}, Case{"portmap-20regions.json", 4, 0}}) {
        FlowTest t = LoadExample(c.file);
        t.Condition.Kind = c.kind;
        t.Condition.PitotPerLift = (std::int16_t)c.pitot;
        // SetRecordLength works from the kind, so kind -1 is given 5 just for that call and then
        // restored.
        t.Condition.Kind = c.kind == -1 ? 5 : c.kind;  // kind -1 has the layout of kind 5
        t.SetRecordLength();
        t.Condition.Kind = c.kind;
        if (c.kind == 10)  // a keyed-in CFM test keeps no lifts
            for (int n = 1; n <= TestCondition::kLifts; ++n) t.Condition.SetLift(n, 0);
        // The apostrophe in the custom data checks that quoting survives the save.
        t.Condition.SetCustomData(3, "O'Brien");
        t.Operator = "Ann";
        t.CustomerID = -2;
        // A nonzero pitot setting gets values in column 9 to round-trip. Record r holds 100 + r,
        // so record 3 holds 103.
        if (c.pitot)
            for (int r = 1; r <= t.Records(); ++r) t.SetFlowData(r, 9, 100.0 + r);
        FlowTest read = RoundTrip(t, db.path);
        // On a mismatch, the differing JSON lines are printed next to the case.
        EXPECT_TRUE(read.SameAs(t)) << c.file << " kind " << c.kind << "\n" << JsonDiff(t, read);
        EXPECT_TRUE(read.InDB);
    }
}

TEST(Storage, ReadTestRecomputesTheHumidityRatioSoCorrectedFlowIsNotForDryAir)
{
    TempDb db;
    FlowTest t = LoadExample("lift-bench2.json");
    // The humidity ratio must be nonzero. If the read came back with 0, the corrected flow would
    // be for dry air and the CCFM comparison below would fail.
    t.Condition.SetHRatio();
    ASSERT_GT(t.Condition.HRatio, 0);
    t.CalcStdFlowAndDC();
    SaveTest(t, db.path, true);
    FlowTest read;
    read.TestID = t.TestID;
    ASSERT_TRUE(ReadTest(read, db.path));
    // These are exact comparisons. The humidity ratio and CCFM recomputed on reading must equal
    // the originals bit for bit.
    EXPECT_EQ(read.Condition.HRatio, t.Condition.HRatio);
    for (int r = 1; r <= t.Records(); ++r)
        EXPECT_EQ(read.FlowData(r, FlowCol::CCFM), t.FlowData(r, FlowCol::CCFM)) << "reading " << r;
}

TEST(Storage, PitotPerLiftEncoding)
{
    TempDb db;
    struct Case {
        int pitot;
        long long stored;
        long long pitotRows;
    };
    // Negative settings are stored in their byte form, 256 + value, so -2 becomes 254 and -3
    // becomes 253. Pitot data rows exist for -2, -1 and 4, but not for 0 or -3. Each value reads
    // back with its original sign.
    for (Case c : {Case{-2, 254, 1}, Case{-1, 255, 1}, Case{-3, 253, 0}, Case{0, 0, 0}, Case{4, 4, 1}}) {
        FlowTest t = LoadExample("lift-bench2.json");
        t.Condition.PitotPerLift = (std::int16_t)c.pitot;
        SaveTest(t, db.path, true);
        EXPECT_EQ(Count(db.path, "SELECT PitotPerLift FROM TblManualByLift WHERE TestID = ?", t.TestID), c.stored);
        // The query's "count(*) > 0" yields 1 or 0, matching pitotRows.
        EXPECT_EQ(Count(db.path, "SELECT count(*) > 0 FROM TblByLiftPitotData WHERE TestID = ?", t.TestID),
                  c.pitotRows);
        FlowTest read;
        read.TestID = t.TestID;
        ASSERT_TRUE(ReadTest(read, db.path));
        EXPECT_EQ(read.Condition.PitotPerLift, c.pitot);
    }
}

TEST(Storage, ResaveReusesIdAndTrimsSurplusRows)
{
    TempDb db;
    FlowTest t = LoadExample("lift-bench2.json");
    ASSERT_GE(t.Records(), 3);
    // Saving with false still creates a row when the ID is absent from the file, and replaces the
    // ID.
    t.TestID = 12345;  // not in the file: a new row and a new ID
    SaveTest(t, db.path, false);
    long id = t.TestID;
    EXPECT_NE(id, 12345);
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblManualByLift WHERE TestID = ?", id), 1);
    int before = t.Records();
    // Two fewer records: with 5 records, the re-save must leave 3 data rows with ItemNo 1 to 3.
    // The old rows 4 and 5 must be gone.
    t.SetRecords(before - 2);
    SaveTest(t, db.path, false);
    EXPECT_EQ(t.TestID, id);
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblByLiftOrDeprData WHERE TestID = ?", id), before - 2);
    EXPECT_EQ(Count(db.path, "SELECT max(ItemNo) FROM TblByLiftOrDeprData WHERE TestID = ?", id), before - 2);
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblTest WHERE ID = ?", id), 1);
}

TEST(Storage, FailedSaveWritesNothingAndKeepsId)
{
    TempDb db;
    FlowTest t = LoadExample("lift-bench2.json");
    SaveTest(t, db.path, true);
    long id = t.TestID;
    // A value the column cannot hold fails the save after the TblTest row was written.
    t.Condition.Name = "changed";
    // 300 cannot be stored in the byte that holds PitotPerLift, whose range is 0 to 255.
    t.Condition.PitotPerLift = 300;
    EXPECT_THROW(SaveTest(t, db.path, true), Error);
    EXPECT_EQ(t.TestID, id);
    // Only the first save's row remains. The partly written second save is undone and the test
    // keeps its old ID.
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblTest WHERE ID >= ?", 0), 1);

    FlowTest big = LoadExample("lift-bench2.json");
    // A fresh test with 256 records is refused. It must not be marked InDB or leave a TblTest row.
    big.SetRecords(256);
    big.TestID = 0;
    big.InDB = false;
    EXPECT_THROW(SaveTest(big, db.path, true), Error);
    EXPECT_FALSE(big.InDB);
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblTest WHERE ID >= ?", 0), 1);
}

TEST(Storage, ReadDefaultsOfHandMadeRows)
{
    TempDb db;
    {
        Database d(db.path);
        // Only key columns are given, so every other value comes from the reader's defaults.
        d.exec("INSERT INTO TblTest (ID, TestKind) VALUES (7, 5)");
        d.exec("INSERT INTO TblManualByLift (TestID) VALUES (7)");
        d.exec("INSERT INTO TblByLiftOrDeprData (TestID, ItemNo) VALUES (7, 1)");
        // Numeric columns default to 0 on insert; a NULL is what older rows hold.
        d.exec("UPDATE TblTest SET Barometer = NULL, WetBulb = NULL, DryBulb = NULL, FudgeFactor = NULL, "
               "PlotColor = NULL, BenchBrand = NULL, CylinderNo = NULL");
        d.exec("UPDATE TblByLiftOrDeprData SET Depr = NULL, Temperature1 = NULL, Range = NULL");
        // An older TblTest without TumbleOn: swirl comes from SwirlOn alone.
        d.exec("ALTER TABLE TblTest DROP COLUMN TumbleOn");
        d.exec("INSERT INTO TblTest (ID, TestKind, SwirlOn) VALUES (8, 99, 0)");
        // This has no WHERE, so it clears the head diameters on every TblManualByLift row.
        d.exec("UPDATE TblManualByLift SET HeadIntakeVDia = NULL, HeadExhaustInnerDia = NULL, HeadExhaustVDia = NULL, "
               "HeadIntakeStemDia = NULL");
    }
    FlowTest t;
    t.TestID = 7;
    ASSERT_TRUE(ReadTest(t, db.path));
    const auto& c = t.Condition;
    struct D {
        const char* what;
        double got;
        double want;
    };
    // The date must decode to year 1980, month 1.
    int y = 0, m = 0, dd = 0;
    YMDFromDate(c.TheDate, y, m, dd);
    // Values are cast to float before comparing, so that float constants such as 29.92f and 1.7f
    // match the reader's values within float precision.
    for (D d : {D{"Barometer", c.Barometer, 29.92f},
                D{"WetBulb", c.WetBulb, 59},
                D{"DryBulb", c.DryBulb, 70},
                D{"FudgeFactor", c.FudgeFactor, 1},
                D{"PlotColor", (double)t.PlotColor, 65535},
                D{"BenchKind", (double)t.BenchKind, 2},
                D{"CylinderNo", double(c.CylinderNo), 1},
                D{"IsIntake", double(c.IsIntake), 1},
                D{"UseRH", double(c.HumidityMethod), 1},
                D{"SwirlTumble", (double)c.SwirlTumble, 0},
                D{"IntakeVDia", c.HeadIntakeVDia, 1.5},
                D{"ExhaustVDia", c.HeadExhaustVDia, 1.7f},
                D{"ExhaustInnerDia", c.HeadExhaustInnerDia, 1.55f},
                D{"IntakeStemDia", c.HeadIntakeStemDia, 0.3445f},
                D{"Year", (double)y, 1980},
                D{"Month", (double)m, 1},
                D{"Records", (double)t.Records(), 1},
                D{"Depr", t.FlowData(1, 4), 28},
                D{"Temperature1", t.FlowData(1, 31), 70},
                D{"Range", t.FlowData(1, 36), 1}})
        EXPECT_FLOAT_EQ((float)d.got, (float)d.want) << d.what;
    EXPECT_EQ(c.Name, "");

    FlowTest other;
    other.TestID = 8;
    // Kind 99 has no per-kind tables, yet the read still succeeds and keeps the kind.
    EXPECT_TRUE(ReadTest(other, db.path));  // a kind with no tables of its own
    EXPECT_EQ(other.Condition.Kind, 99);

    FlowTest missing;
    missing.TestID = 999;
    // An ID with no TblTest row makes ReadTest return false.
    EXPECT_FALSE(ReadTest(missing, db.path));
}

// A plane's depression comes back as stored, fraction and all, so saving a
// test that was only read never changes it; a missing value reads 28.
TEST(Storage, PortMapDepressionIsNotRoundedWhenRead)
{
    TempDb db;
    FlowTest t = LoadExample("portmap-20regions.json");
    FlowTest read;
    // 27.6 and 10.25 carry fractions and 300.5 is over 255. Each must come back exactly, since it
    // is compared with EXPECT_EQ.
    for (float depression : {27.6f, 10.25f, 300.5f}) {
        t.Condition.SetPlaneDepression(1, depression);
        // The argument is true only while t has no positive ID. The first pass creates the row and
        // later passes rewrite it.
        SaveTest(t, db.path, t.TestID <= 0);
        read.TestID = t.TestID;
        ASSERT_TRUE(ReadTest(read, db.path));
        EXPECT_EQ(read.Condition.PlaneDepression(1), depression);
        // Read and saved again: still the same.
        SaveTest(read, db.path, false);
        ASSERT_TRUE(ReadTest(read, db.path));
        EXPECT_EQ(read.Condition.PlaneDepression(1), depression);
    }
    {
        Database d(db.path);
        auto s = d.prepare("UPDATE TblPortMap SET Depr1 = NULL WHERE TestID = ?");
        s.bind(1, (long long)t.TestID);
        s.run();
    }
    ASSERT_TRUE(ReadTest(read, db.path));
    EXPECT_EQ(read.Condition.PlaneDepression(1), 28.0f);
    // A port-map row that names a plane outside 1..10 is ignored, not written out of bounds.
    {
        Database d(db.path);
        // Plane 200 and region 70000 are both out of range. The read must still succeed, as the
        // next line checks.
        auto s = d.prepare("UPDATE TblPortMapData SET PlaneNo = 200, Region = 70000 WHERE TestID = ?");
        s.bind(1, (long long)t.TestID);
        s.run();
    }
    EXPECT_TRUE(ReadTest(read, db.path));
}

TEST(Storage, DeleteRemovesRowsAndOnlyMainDatabaseCopies)
{
    TempDb db;
    AppState state;
    state.TestDatabasePath = db.path;
    FlowTest t = LoadExample("lift-bench2.json");
    SaveTest(t, db.path, true);
    // A loaded copy in the head list with one entry and current row 1, tied to
    // state.TestDatabasePath.
    auto loaded = std::make_shared<FlowTest>(t);
    state.LoadedHeadTests.Add(loaded);
    state.HeadTestEntries.Add(LoadedTestEntry{});
    state.HeadCurrentRow = 1;

    // The same ID in another file is another test: the loaded copy stays.
    TempDb other;
    FlowTest o = LoadExample("lift-bench2.json");
    SaveTest(o, other.path, true);
    ASSERT_EQ(o.TestID, t.TestID);
    // The deletion is in another file, so the loaded copy with the same ID stays.
    DeleteTest(o.TestID, other.path, &state);
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);

    DeleteTest(t.TestID, db.path, &state);
    EXPECT_EQ(state.LoadedHeadTests.Count(), 0);
    EXPECT_EQ(state.HeadTestEntries.Count(), 0);
    // The list is emptied, but HeadCurrentRow is left at 1.
    EXPECT_EQ(state.HeadCurrentRow, 1);
    // Each entry carries its key column name, so concatenation gives for example "SELECT count(*)
    // FROM TblTest WHERE ID = ?".
    for (const char* table : {"TblTest WHERE ID", "TblManualByLift WHERE TestID", "TblByLiftOrDeprData WHERE TestID"})
        EXPECT_EQ(Count(db.path, std::string("SELECT count(*) FROM ") + table + " = ?", t.TestID), 0) << table;

    // A test not in the file still clears loaded copies of that ID from the head list.
    auto ghost = std::make_shared<FlowTest>();
    // ID 4242 was never saved to the file, yet the deletion still removes its loaded copy.
    ghost->TestID = 4242;
    state.LoadedHeadTests.Add(ghost);
    state.HeadTestEntries.Add(LoadedTestEntry{});
    DeleteTest(4242, db.path, &state);
    EXPECT_EQ(state.LoadedHeadTests.Count(), 0);
}

TEST(Customers, NamesAndCopying)
{
    TempDb src, dst;
    // An unknown customer reads as 30 spaces, not as an empty string.
    EXPECT_EQ(CustomerName(-2, src.path), std::string(30, ' '));
    {
        Database d(src.path);
        // The stored name has leading and trailing spaces and a doubled quote. CustomerName
        // returns it trimmed and unescaped.
        d.exec("INSERT INTO TblCustomer (ID, Name, Phone) VALUES (3, '  O''Brien Racing ', '555')");
        d.exec("INSERT INTO TblCustomer (ID, Name) VALUES (4, 'Acme')");
        Database e(dst.path);
        // The destination holds two case variants of Acme. Copying customer 4 must pick ID 7.
        e.exec("INSERT INTO TblCustomer (ID, Name) VALUES (7, 'ACME')");
        e.exec("INSERT INTO TblCustomer (ID, Name) VALUES (8, 'Acme')");
    }
    EXPECT_EQ(CustomerName(3, src.path), "O'Brien Racing");
    FlowTest t;
    t.CustomerID = 4;
    CopyCustomerToDBFile(src.path, dst.path, t);
    EXPECT_EQ(t.CustomerID, 7);  // the first match; names compare without case
    t.CustomerID = 3;
    CopyCustomerToDBFile(src.path, dst.path, t);
    // No match exists in the destination, so the customer is added with the next ID after the
    // highest there (8 gives 9). The phone is not copied, as the NULL check below shows.
    EXPECT_EQ(t.CustomerID, 9);
    EXPECT_EQ(CustomerName(9, dst.path), "O'Brien Racing");
    EXPECT_EQ(Count(dst.path, "SELECT count(*) FROM TblCustomer WHERE Phone IS NULL AND ID = ?", 9), 1);
    t.CustomerID = 55;  // no such customer in the source: the number stays
    CopyCustomerToDBFile(src.path, dst.path, t);
    EXPECT_EQ(t.CustomerID, 55);
}

TEST(CustomNames, ReadIgnoresStrayRowsAndStoreWritesAllEvenIntoAnEmptyTable)
{
    TempDb db;
    {
        Database d(db.path);
        d.exec("UPDATE TblCustomNames SET Name = 'Cam' WHERE ItemNo = 2");
        // Items 0 and 27 lie outside 1 to 26. The read skips them.
        d.exec("INSERT INTO TblCustomNames (ItemNo, Name) VALUES (0, 'zero')");
        d.exec("INSERT INTO TblCustomNames (ItemNo, Name) VALUES (27, 'late')");
    }
    ReadCustomDataNames(db.path);
    EXPECT_EQ(CustomDataNames()[2], "Cam");
    EXPECT_EQ(CustomDataCaption(1), "Custom Data A");
    EXPECT_EQ(CustomDataCaption(2), "Cam");
    // Names are indexed 1 to 26, so index 26 is the last item.
    CustomDataNames()[26] = "Spring";
    StoreCustomDataNames(db.path);
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblCustomNames WHERE ItemNo BETWEEN ? AND 26", 1), 26);
    // Counting every ItemNo gives 26, the same as items 1 to 26. So the stray rows 0 and 27 are
    // gone after the store.
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblCustomNames WHERE ItemNo >= ?", 0), 26);
    // Even into an empty table all 26 are written.
    {
        Database d(db.path);
        d.exec("DELETE FROM TblCustomNames");
    }
    StoreCustomDataNames(db.path);
    // In-memory names are cleared so that "Spring" can only come back from the database.
    CustomDataNames().fill("");
    ReadCustomDataNames(db.path);
    EXPECT_EQ(CustomDataNames()[26], "Spring");
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblCustomNames WHERE ItemNo >= ?", 0), 26);
}

TEST(Storage, StepCodes)
{
    // Codes run a to z for 0 to 25 and A to Z for 26 to 51. A second letter starts at 52, so 52 is
    // "aa" and 53 is "ab".
    EXPECT_EQ(StepCode(0), "a");
    EXPECT_EQ(StepCode(25), "z");
    EXPECT_EQ(StepCode(26), "A");
    EXPECT_EQ(StepCode(51), "Z");
    EXPECT_EQ(StepCode(52), "aa");
    EXPECT_EQ(StepCode(53), "ab");
}

TEST(Storage, FailedSaveReportNamesLastStep)
{
    TempDb db;
    CapturingMessages msgs;
    ScopedMessages guard(msgs);
    FlowTest t = LoadExample("lift-bench2.json");
    t.Condition.PitotPerLift = 300;  // refused by the per-kind row
    // RunReported returns false when the call throws, and shows exactly one message.
    EXPECT_FALSE(RunReported("frmMain", "mnuSave_Click", [&] { SaveTest(t, db.path, true); }));
    ASSERT_EQ(msgs.Shown.size(), 1u);
    // The letter after the procedure name is the step reached. "e" is what StepCode gives for 4.
    EXPECT_NE(msgs.Shown[0].Text.find("KDDataBase/SaveTest e"), std::string::npos) << msgs.Shown[0].Text;
}

TEST(Storage, ProgressMovesByThreeAndEndsAtMaximum)
{
    TempDb db;
    FlowTest t = LoadExample("lift-bench2.json");
    ProgressBar bar;
    bar.Max = 10;
    std::vector<int> seen;
    // Every change of Value is recorded, so the whole sequence can be checked.
    bar.Changed = [&](const ProgressBar& b) { seen.push_back(b.Value); };
    SaveTest(t, db.path, true, &bar);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], 3);
    EXPECT_EQ(seen[1], 6);
    EXPECT_EQ(seen[2], 10);  // 6 is within 5 of 10
    EXPECT_EQ(seen.back(), 10);
}

TEST(Storage, ResaveWithAnotherKindLeavesNoOldRows)
{
    TempDb db;
    FlowTest t = LoadExample("lift-bench2.json");
    t.Condition.PitotPerLift = -1;
    SaveTest(t, db.path, true);
    // The re-save under kind 3 must delete the first save's by-lift and pitot rows and write one
    // TblByDepr row.
    t.Condition.Kind = 3;
    SaveTest(t, db.path, false);
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblManualByLift WHERE TestID = ?", t.TestID), 0);
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblByLiftPitotData WHERE TestID = ?", t.TestID), 0);
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblByDepr WHERE TestID = ?", t.TestID), 1);
    EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblByLiftOrDeprData WHERE TestID = ?", t.TestID), t.Records());
}

// Every layout a plane can hold is stored and read back whole; a layout it
// cannot hold (more than 64 regions, an unknown kind, sizes outside the byte
// columns) is refused before anything is written, instead of being saved and
// never read back.
TEST(Storage, PortMapLayoutsReadBackWholeOrAreRefusedBeforeSaving)
{
    TempDb db;
    struct Layout {
        int kind, rows, cols;
    };
    const Layout kept[] = {{2, 8, 8}, {2, 9, 7}, {2, 64, 1}, {1, 17, 17}, {1, 2, 32}, {3, 18, 7}, {3, 2, 0}, {2, 0, 5}};
    // Pairs such as {2, 8, 8} kept and {2, 8, 9} refused lie either side of a limit. Kinds 4 and
    // -1 and sizes -1 and 300 are refused.
    const Layout refused[] = {{2, 9, 8},   {2, 8, 9}, {2, 64, 64}, {1, 64, 64}, {1, 18, 18},
                              {3, 60, 10}, {4, 2, 2}, {-1, 2, 2},  {2, -1, 3},  {0, 300, 2}};
    // Plane 1 takes the layout under test. Plane 3 is a fixed kind 3, 8 by 3 layout, so
    // neighbouring planes are checked too. Regions are capped at kRegions, so a refused layout
    // never writes past the plane's arrays.
    auto makeTest = [](const Layout& l) {
        FlowTest t;
        auto& c = t.Condition;
        c.Kind = 4;
        c.Name = "layout " + std::to_string(l.kind) + " " + std::to_string(l.rows) + "x" + std::to_string(l.cols);
        for (int n : {1, 3}) {
            c.SetPlaneKind(n, n == 1 ? l.kind : 3);
            c.SetPlaneWallRow(n, n == 1 ? l.rows : 8);
            c.SetPlaneCenterCol(n, n == 1 ? l.cols : 3);
            c.SetPlaneDepression(n, 28);
            c.SetPlaneTemperature(n, 70 + n);
            const int regions = std::min(c.PlaneRegionCnt(n), PlaneRecord::kRegions);
            for (int r = 1; r <= regions; ++r) {
                c.SetPlaneInches(n, r, 0.25 * r + n);
                c.SetPlaneVelocity(n, r, 10.5 * r + n);
            }
        }
        t.SetRecordLength();
        return t;
    };
    auto storedTests = [&] {
        Database d(db.path);
        auto s = d.prepare("SELECT count(*) FROM TblTest");
        s.step();
        return std::get<long long>(s.value(0));
    };
    for (const Layout& l : kept) {
        FlowTest t = makeTest(l);
        ASSERT_NO_THROW(SaveTest(t, db.path, true)) << t.Name();
        FlowTest read;
        read.TestID = t.TestID;
        ASSERT_TRUE(ReadTest(read, db.path)) << t.Name();
        // Every plane is compared, including the untouched ones, which must read back as they
        // were.
        for (int n = 1; n <= TestCondition::kPlanes; ++n)
            EXPECT_TRUE(read.Condition.Plane(n) == t.Condition.Plane(n)) << t.Name() << ", plane " << n;
    }
    const long long before = storedTests();
    for (const Layout& l : refused) {
        FlowTest t = makeTest(l);
        // A set ID shows that a refused save leaves both TestID and InDB as they were.
        t.TestID = 77;
        try {
            SaveTest(t, db.path, true);
            ADD_FAILURE() << t.Name() << " was saved";
        } catch (const Error& e) {
            EXPECT_NE(e.Description.find("Plane 1 of the port map"), std::string::npos) << e.Description;
        }
        EXPECT_EQ(t.TestID, 77);
        EXPECT_FALSE(t.InDB);
    }
    EXPECT_EQ(storedTests(), before);
    // Clears the errors recorded by the refused saves.
    ErrorTrace().Clear();
}

// A batch in one session: all-or-nothing drops every test when one cannot be
// stored; each-on-its-own keeps the others and leaves nothing of the failed
// one. Either way the session goes on working afterwards.
TEST(Session, BatchesKeepAllOrEachOnItsOwn)
{
    struct Case {
        DatabaseSession::Failure failure;
        long long kept;
    };
    for (Case c : {Case{DatabaseSession::Failure::AllOrNothing, 0}, Case{DatabaseSession::Failure::EachOnItsOwn, 2}}) {
        TempDb db;
        DatabaseSession session(db.path);
        {
            DatabaseSession::Batch batch(session, c.failure);
            for (int i = 0; i < 3; ++i) {
                FlowTest t = LoadExample("lift-bench2.json");
                // The second of three tests cannot be stored.
                if (i == 1) t.Condition.PitotPerLift = 300;  // no byte holds it
                try {
                    SaveTest(session, t, true);
                    EXPECT_TRUE(t.InDB);
                } catch (const Error&) {
                    // The trace is cleared after each caught failure, so later saves start without
                    // it.
                    ErrorTrace().Clear();
                    EXPECT_FALSE(t.InDB);
                }
            }
            // After a failure inside the batch, an all-or-nothing commit throws and nothing is
            // kept.
            if (c.failure == DatabaseSession::Failure::AllOrNothing) EXPECT_THROW(batch.commit(), Error);
            else batch.commit();
        }
        EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblTest WHERE ID > ?", 0), c.kept);
        // Each stored example adds 4 data rows, so 2 kept tests give 8.
        EXPECT_EQ(Count(db.path, "SELECT count(*) FROM TblByLiftOrDeprData WHERE TestID > ?", 0), c.kept * 4);
        // Saving and reading again after the batch shows that the session still works.
        FlowTest after = LoadExample("lift-bench2.json");
        SaveTest(session, after, true);
        FlowTest back;
        back.TestID = after.TestID;
        EXPECT_TRUE(ReadTest(session, back));
    }
}
