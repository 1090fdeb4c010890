// The bench calibration database: defaults, save with the SF110 / RR-105
// recomputation, the flag of the bench in use, and start-up on missing,
// empty, unflagged and foreign files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bench/BenchCal.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "support/TestSupport.h"

using namespace brantel;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary directory with the database path inside it. Message boxes are
// captured so errors can be checked by their text.
struct BenchCalFixture : testing::Test {
    CapturingMessages boxes;
    ScopedMessages useBoxes{boxes};
    test::TempDir tmp{"benchcal"};
    fs::path dir = tmp.dir;
    std::string path;
    void SetUp() override { path = (dir / "FlowBenchCal.mdb").string(); }
    // Opens read-only so counting cannot alter the file. count(*) comes back as the long long
    // alternative of the value variant.
    long long rowCount()
    {
        sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
        auto st = db.prepare("SELECT count(*) FROM BenchCal");
        st.step();
        return std::get<long long>(st.value(0));
    }
    void exec(const std::string& sql)
    {
        sqlite::Database db(path);
        db.exec(sql);
    }
};

// BenchIDNo maps a table index to its bench code and BenchIndexOfCode maps back. The table has 35
// entries, so index 35 and unknown codes both give -1.
TEST(BenchCodes, TableOrder)
{
    EXPECT_EQ(BenchIDNo(0), 0);
    EXPECT_EQ(BenchIDNo(4), 3);
    EXPECT_EQ(BenchIDNo(21), 130);
    EXPECT_EQ(BenchIDNo(34), 4033);
    EXPECT_EQ(BenchIDNo(35), -1);
    EXPECT_EQ(BenchIndexOfCode(3032), 29);
    EXPECT_EQ(BenchIndexOfCode(5), -1);
}

TEST(SF110, CalibrationFlowAndFactor)
{
    struct Case {
        int code;
        double upper, lower, depr, pct, stdFlow, flow, factor;
    };
    // The second case matches the inputs the save test below gives code 100: 111 and 95,
    // depression 10 and 61 percent give factor 1.62794 even with no standard flow. A depression of
    // 0 or below, or a percentage of 0, gives 0 for both results.
    const Case cases[] = {
        {0, 95, 70, 10, 84.42, 153.2, 153.195, 1.00003},
        {100, 111, 95, 10, 61, 0, 6.0255, 1.62794},
        {0, 95, 70, 0, 84.42, 153.2, 0, 0},
        {0, 95, 70, -3, 84.42, 153.2, 0, 0},
        {0, 95, 70, 10, 0, 153.2, 0, 0},
    };
    for (const auto& c : cases) {
        SF110Correction r = CalcSF110Correction(c.code, c.upper, c.lower, c.depr, c.pct, c.stdFlow);
        EXPECT_NEAR(r.flow, c.flow, 5e-4) << c.code << " " << c.depr;
        EXPECT_NEAR(r.factor, c.factor, 5e-6) << c.code << " " << c.depr;
    }
}

TEST_F(BenchCalFixture, DefaultsAreWrittenAndRead)
{
    CurrentBench bench;
    ASSERT_TRUE(dbBenchCal::CreateBenchCalDatabase(path));
    dbBenchCal::UseDefaultBenchCal(path, bench);
    EXPECT_EQ(rowCount(), 21);
    BenchCalTable table{};
    CurrentBench read;
    // -5 is set first so the read must overwrite it with the flagged code 2.
    read.CurrentBenchCode = -5;
    ASSERT_TRUE(dbBenchCal::ReadBenchCalFromFile(path, table, read));
    EXPECT_EQ(read.CurrentBenchCode, 2);
    EXPECT_FLOAT_EQ(read.CurrentRangeCal(1), 35.7f);
    EXPECT_FLOAT_EQ(read.CurrentRangeCal(-2), 76.6f);
    EXPECT_EQ(read.CurrentRangeCal(0), 0);
    EXPECT_EQ(table, DefaultBenchCalTable());
    EXPECT_FLOAT_EQ(table[BenchIndexOfCode(33)].E[9], -0.772896f);
    EXPECT_FLOAT_EQ(table[BenchIndexOfCode(110)].E[10], 29.92f);
    // An existing file is never created over.
    EXPECT_FALSE(dbBenchCal::CreateBenchCalDatabase(path));
    EXPECT_NE(boxes.LastText().find("Error Creating Bench Calibration Database."), std::string::npos);
}

TEST_F(BenchCalFixture, SaveRecomputesTheSF110AndRR105RangesAndFlagsTheBench)
{
    CurrentBench bench;
    dbBenchCal::CreateDefaultBenchCalibration(path, bench);
    BenchCalTable table = DefaultBenchCalTable();
    BenchCalRow& sf = table[BenchIndexOfCode(0)];
    for (int i = 0; i < 9; ++i) sf.I[i] = sf.E[i] = 1;  // stale ranges
    BenchCalRow& rr = table[BenchIndexOfCode(100)];
    rr.I[9] = 111;
    rr.I[10] = 95;
    rr.E[9] = 10;
    rr.E[10] = 61;
    bench.CurrentBenchCode = 3032;
    table[BenchIndexOfCode(3032)].I[0] = 12.5f;
    // The SF110 row gets stale ranges of 1 and code 100 gets its four inputs. Saving must
    // recompute both rows from those inputs, write all 35 table entries rather than the 21
    // defaults, and copy the chosen bench's first range, 12.5, into the bench in use.
    dbBenchCal::SaveInputsToFile(path, table, bench);
    EXPECT_EQ(bench.CurrentRangeCal(1), 12.5f);
    EXPECT_EQ(rowCount(), 35);

    BenchCalTable back{};
    CurrentBench read;
    ASSERT_TRUE(dbBenchCal::ReadBenchCalFromFile(path, back, read));
    EXPECT_EQ(read.CurrentBenchCode, 3032);
    EXPECT_NEAR(back[0].I[0], 10.0003, 1e-4);
    EXPECT_NEAR(back[0].I[8], 185.0055, 1e-3);
    EXPECT_EQ(back[0].E[8], back[0].I[8]);
    // Code 100's ranges are its factor times fixed flows: 1.62794 × 10 = 16.2794 for the first and
    // 1.62794 × 105 for the ninth.
    EXPECT_NEAR(back[BenchIndexOfCode(100)].I[0], 16.2794, 1e-3);
    EXPECT_NEAR(back[BenchIndexOfCode(100)].I[8], 1.62794 * 105, 1e-2);

    // A depression of 0 makes every SF110 range flow 0.
    back[0].E[9] = 0;
    dbBenchCal::SaveInputsToFile(path, back, read);
    BenchCalTable again{};
    dbBenchCal::ReadBenchCalFromFile(path, again, read);
    EXPECT_EQ(again[0].I[3], 0);
}

// 77 stands for a stale code, so each start-up must reset it to the default 2 and rewrite the 21
// rows. This is checked first on a missing file, then on an emptied table; after the drop only the
// rewritten rows are checked.
TEST_F(BenchCalFixture, StartupOnAMissingOrEmptyTableWritesTheDefaults)
{
    CurrentBench bench;
    bench.CurrentBenchCode = 77;
    dbBenchCal::CreateDefaultBenchCalibration(path, bench);
    EXPECT_EQ(bench.CurrentBenchCode, 2);
    EXPECT_EQ(rowCount(), 21);

    exec("DELETE FROM BenchCal");
    bench.CurrentBenchCode = 77;
    dbBenchCal::RetriveBenchCalibration(path, bench);
    EXPECT_EQ(bench.CurrentBenchCode, 2);
    EXPECT_EQ(rowCount(), 21);

    exec("DROP TABLE BenchCal");
    dbBenchCal::RetriveBenchCalibration(path, bench);
    EXPECT_EQ(rowCount(), 21);
}

// Rows without the flag are kept. Start-up falls back to code 2 but takes its stored 99.5 rather
// than the default, and ReadBenchCalFromFile reports false yet still fills the table, as code 40's
// 1.25 shows.
TEST_F(BenchCalFixture, StartupKeepsStoredRowsThatHaveNoFlag)
{
    CurrentBench bench;
    dbBenchCal::CreateDefaultBenchCalibration(path, bench);
    exec("UPDATE BenchCal SET BenchID = BenchID & 255");      // flag gone
    exec("UPDATE BenchCal SET I1 = 99.5 WHERE BenchID = 2");  // a user's calibration
    exec("UPDATE BenchCal SET I1 = 1.25 WHERE BenchID = 40");
    dbBenchCal::RetriveBenchCalibration(path, bench);
    EXPECT_EQ(bench.CurrentBenchCode, 2);
    EXPECT_FLOAT_EQ(bench.CurrentRangeCal(1), 99.5f);
    BenchCalTable table{};
    CurrentBench read;
    EXPECT_FALSE(dbBenchCal::ReadBenchCalFromFile(path, table, read));
    EXPECT_FLOAT_EQ(table[BenchIndexOfCode(40)].I[0], 1.25f);
}

TEST_F(BenchCalFixture, TheLastOfTwoFlaggedRowsWinsAndUnknownCodesAreSkipped)
{
    CurrentBench bench;
    dbBenchCal::CreateDefaultBenchCalibration(path, bench);
    // Code 2 already carries the flag from the defaults, so ORing this bit into code 120 makes a
    // second flagged row, and the read settles on 120. Codes 555 and -4 are not in the table and
    // must be passed over without failing the read.
    exec("UPDATE BenchCal SET BenchID = BenchID | 1073741824 WHERE BenchID = 120");
    exec("INSERT INTO BenchCal (BenchID, I1) VALUES (555, 3)");
    exec("INSERT INTO BenchCal (BenchID, I1) VALUES (-4, 3)");
    BenchCalTable table{};
    CurrentBench read;
    ASSERT_TRUE(dbBenchCal::ReadBenchCalFromFile(path, table, read));
    EXPECT_EQ(read.CurrentBenchCode, 120);
}

TEST_F(BenchCalFixture, AForeignFileIsNeverWritten)
{
    {
        std::ofstream f(path, std::ios::binary);
        f << "Standard Jet DB and then some bytes of an old database file";
    }
    const auto before = fs::file_size(path);
    CurrentBench bench;
    bench.CurrentBenchCode = 77;
    // The file is not a SQLite database. Start-up falls back to code 2 with its default 35.7 and
    // leaves the file's size unchanged.
    dbBenchCal::RetriveBenchCalibration(path, bench);
    EXPECT_EQ(bench.CurrentBenchCode, 2);
    EXPECT_FLOAT_EQ(bench.CurrentRangeCal(1), 35.7f);
    EXPECT_EQ(fs::file_size(path), before);
}

}  // namespace
