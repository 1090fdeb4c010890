// Every report kind, in English and metric units, character for character:
// brantel-cli report over a database of fixture tests, against the golden
// files of tests/data/reports (see the README there for regenerating them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "model/FlowTest.h"
#include "platform/Sqlite.h"
#include "shell/TestJson.h"
#include "support/TestSupport.h"

namespace brantel {
namespace {

// The test data directory comes from a compile-time macro.
const std::string kData = BRANTEL_TEST_DATA;

// Loads a JSON test and renames it. A non-negative `records` cuts the record count. Every record's
// meter reading (records numbered from 1) is scaled by `meterFactor`, so tests from the same file
// give different flows.
FlowTest Fixture(const std::string& file, const std::string& name, float meterFactor, int records = -1)
{
    FlowTest t = TestFromJsonText(test::ReadFile(kData + "/" + file));
    t.SetName(name);
    if (records >= 0) t.SetRecords(records);
    for (int r = 1; r <= t.Records(); ++r)
        t.SetFlowData(r, FlowDataCode(FlowCol::Meter), t.FlowData(r, FlowDataCode(FlowCol::Meter)) * meterFactor);
    return t;
}

// Takes the test by value, so the caller's copy stays unsorted and uncalculated. Carburetor
// records are sorted before ReCalcAll, and maximum and average CFM are computed last, so the
// database holds the derived values the reports print.
void Store(FlowTest t, const std::string& db)
{
    if (t.Condition.Kind == TestKind::Carburetor) t.SortCarbTestRecords();
    t.ReCalcAll();
    t.Calc_Max_Avg_Cfm();
    KDDatabase::SaveTest(t, db, true);
}

// Tests 1-4 head (two intakes, two exhausts; the second exhaust ends at
// 0.3 inch), 5 and 6 carburetors. Test 1 belongs to a customer.
class GoldenReports : public ::testing::Test {
protected:
    // One database for the whole suite. The report arguments name the tests as 1 to 6, so the
    // insertion order here has to match.
    static void SetUpTestSuite()
    {
        dir_ = new test::TempDir("brantel-reports");
        db_ = dir_->file("tests.db");
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(db_));
        long customer = 0;
        {
            sqlite::Database db(db_);
            db.exec("INSERT INTO TblCustomer (Name) VALUES ('Acme Racing')");
            auto s = db.prepare("SELECT ID FROM TblCustomer WHERE Name = 'Acme Racing'");
            ASSERT_TRUE(s.step());
            customer = s.readLong("ID", 0);
        }
        FlowTest one = Fixture("lift-bench2.json", "SBC 23 deg intake", 1.0f);
        one.CustomerID = std::int32_t(customer);
        Store(one, db_);
        FlowTest two = Fixture("lift-bench2.json", "SBC ported intake", 1.08f);
        two.SetNotes("Ported by Pat.\nRunner floor raised 0.060.\nShort turn blended.");
        Store(two, db_);
        FlowTest three = Fixture("lift-bench2.json", "SBC exhaust", 0.72f);
        three.Condition.IsIntake = false;
        Store(three, db_);
        FlowTest four = Fixture("lift-bench2.json", "SBC exhaust ported", 0.78f, 3);
        four.Condition.IsIntake = false;
        Store(four, db_);
        Store(Fixture("carb-2venturi.json", "Carb 750", 1.0f), db_);
        Store(Fixture("carb-2venturi.json", "Carb 750 ported", 1.05f), db_);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    // Runs the report and compares it with (or, when regenerating, writes)
    // tests/data/reports/<name>.txt.
    void Check(const std::string& name, const std::string& args)
    {
        // The database and project paths are single-quoted for the shell.
        const auto r = test::RunCli("report '" + db_ + "' " + args + " --project '" + kData + "/reports/reports.prj'");
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string golden = kData + "/reports/" + name + ".txt";
        // With BRANTEL_REGENERATE_GOLDEN set, the output is written to the golden file before the
        // comparison, which then passes.
        if (std::getenv("BRANTEL_REGENERATE_GOLDEN")) test::WriteFile(golden, r.out);
        EXPECT_EQ(r.out, test::ReadFile(golden)) << "report " << args << " differs from " << golden;
    }

    // Static, so the database built in SetUpTestSuite is shared by every test of the suite.
    static test::TempDir* dir_;
    static std::string db_;
};

test::TempDir* GoldenReports::dir_ = nullptr;
std::string GoldenReports::db_;

TEST_F(GoldenReports, EachKindInEnglishAndMetricUnits)
{
    struct Case {
        std::string name, args;
    } cases[] = {
        {"one-test", "1 --def 1"},
        {"compare-data", "1 2 3 --def 11 --reference 1"},
        {"compare-area", "1 2 --def 21"},
        {"carb-one-test", "6 --def 31"},
        {"carb-compare-data", "5 6 --def 41 --reference 5"},
        {"carb-compare-area", "5 6 --def 51"},
        {"notes-head", "1 2 --def notes"},
        {"notes-carb", "5 6 --def notes"},
        {"intake-exhaust", "1 2 3 4 --def ie"},
    };
    // Every case runs in unit systems 0 and 2, against golden files named with "-u0" and "-u2".
    for (const Case& c : cases)
        for (int system : {0, 2})
            Check(c.name + "-u" + std::to_string(system), c.args + " --unit-system " + std::to_string(system));
}

}  // namespace
}  // namespace brantel
