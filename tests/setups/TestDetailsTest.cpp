// "Edit Test Details" without its window: the kind list, Cancel putting the
// condition back, customers and operators stored at once, weather entry in
// metric units, the bench list and its calibration table, and OK storing a
// loaded test only when no entry window holds it.
#include <gtest/gtest.h>

#include <string>

#include "database/DBTestData.h"
#include "model/BenchKind.h"
#include "model/TestKind.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "setups/TestDetails.h"
#include "shell/AppState.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {

long long Count(const std::string& path, const std::string& sql)
{
    // Opens read-only, so counting cannot change the file. The result is -1 when the query returns
    // no row.
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    auto s = db.prepare(sql);
    return s.step() ? s.readLong(0, 0) : -1;
}

class TestDetails : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.TestDatabasePath = (dir.dir / "BN Tests.mdb").string();
        // The null pointer means the ID of the active setup is not wanted.
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(app.TestDatabasePath, nullptr));
        test.Condition.Kind = TestKind::ByLiftAuto;
        test.Condition.Name = "T0001";
        test.Condition.FudgeFactor = 1;
        test.Condition.Barometer = 29.92f;
        test.Condition.DryBulb = 70;
        test.Condition.WetBulb = 59;
        test.Condition.TheDate = DateFromYMD(2026, 3, 4);
        test.BenchKind = 7;  // no place in the bench list
        // Intake and exhaust calibrations are 10·i and 11·i, so a value in the wrong slot or the
        // wrong column would show.
        for (int i = 1; i <= 12; ++i) {
            test.SetIntakeRangeCal(i, 10.0 * i);
            test.SetExhaustRangeCal(i, 11.0 * i);
        }
        test.CustomerID = 5;
    }

    test::TempDir dir{"brantel-details"};
    AppState app;
    FlowTest test;
    CapturingMessages boxes;
    ScopedMessages scoped{boxes};
};

TEST_F(TestDetails, KindListAndCancel)
{
    const std::string notes = test.Notes();
    // Test number 0 marks a test still in its entry window.
    TestDetailsLogic d(test, 0, app);
    d.Open();
    // A by-lift test is offered only the two by-lift kinds, and a carburetor test is offered only
    // its own kind.
    EXPECT_EQ(d.KindList(), (std::vector<int>{TestKind::ByLiftManual, TestKind::ByLiftAuto}));
    // The condition is changed directly, and the weather is changed through the field. Cancel has
    // to restore both, along with the notes.
    test.Condition.Kind = TestKind::ByLiftManual;
    d.LeaveWeatherField(TestDetailsLogic::Weather::DryBulb, "90");
    d.NotesText = "not kept";
    d.Cancel();
    EXPECT_EQ(test.Condition.Kind, TestKind::ByLiftAuto);
    EXPECT_FLOAT_EQ(test.Condition.DryBulb, 70.0f);
    EXPECT_EQ(test.Notes(), notes);

    FlowTest carb;
    carb.Condition.Kind = TestKind::Carburetor;
    TestDetailsLogic c(carb, 0, app);
    c.Open();
    EXPECT_EQ(c.KindList(), (std::vector<int>{TestKind::Carburetor}));
}

TEST_F(TestDetails, CustomersAndOperatorsAreAddedAtOnce)
{
    const long long before = Count(app.TestDatabasePath, "SELECT COUNT(*) FROM TblCustomer");
    TestDetailsLogic d(test, 0, app);
    d.Open();
    const std::string longName = "Jones Racing Engines Incorporated!!";  // 35 characters
    // Leading spaces are trimmed and the name is cut to 30 characters. The returned index is the
    // position of the new row in Customers.
    const int at = d.LeaveCustomerText("  " + longName);
    EXPECT_EQ(d.Customers[at].Name, longName.substr(0, 30));
    // The 30-character name in another case matches the row just added, so no row is inserted.
    EXPECT_EQ(d.LeaveCustomerText("jones racing engines incorpora"), at);  // no second row
    d.LeaveOperatorText("Sam O'Neil");
    d.Cancel();
    EXPECT_EQ(Count(app.TestDatabasePath, "SELECT COUNT(*) FROM TblCustomer"), before + 1);
    // The apostrophe is stored as typed. SQL doubles it only inside the literal of the query.
    EXPECT_EQ(Count(app.TestDatabasePath, "SELECT COUNT(*) FROM TblOperator WHERE Name = 'Sam O''Neil'"), 1);

    // The empty entry gives customer -2.
    TestDetailsLogic e(test, 0, app);
    e.Open();
    e.LeaveCustomerText("   ");
    // Blank text selects index 0, and OK turns that into customer ID -2.
    EXPECT_EQ(e.CustomerIndex, 0);
    e.OK();
    EXPECT_EQ(test.CustomerID, -2);
}

TEST_F(TestDetails, WeatherInMetricUnits)
{
    app.UnitSystem = 2;
    test.Condition.HumidityMethod = true;
    TestDetailsLogic d(test, 0, app);
    d.Open();
    // 29.92 inHg × 25.4 = 759.97 mm, which is shown to one decimal as 760.0.
    EXPECT_EQ(d.WeatherText(TestDetailsLogic::Weather::Barometer), "760.0");
    d.LeaveWeatherField(TestDetailsLogic::Weather::Barometer, "750");
    EXPECT_NEAR(test.Condition.Barometer, 750 / 25.4, 1e-4);
    d.LeaveWeatherField(TestDetailsLogic::Weather::DryBulb, "25");
    // 25 °C × 9/5 + 32 = 77 °F, since the condition is kept in inches and Fahrenheit.
    EXPECT_NEAR(test.Condition.DryBulb, 77.0, 1e-3);
    d.LeaveWeatherField(TestDetailsLogic::Weather::Humidity, "50");
    // The wet bulb follows the humidity.
    EXPECT_GT(test.Condition.WetBulb, 60.0f);
    EXPECT_LT(test.Condition.WetBulb, 77.0f);
}

TEST_F(TestDetails, BenchWithoutAPlaceOpensAsBrand2AndKeepsItsValues)
{
    TestDetailsLogic d(test, 0, app);
    d.Open();
    // Bench kind 7 has no position in the list, so the brand list opens on SF600. OK then stores
    // SF600 while leaving the calibration values untouched.
    EXPECT_EQ(TestDetailsLogic::BrandCodes()[d.BrandPosition()], BenchKind::SF600);
    ASSERT_TRUE(d.OK());
    EXPECT_EQ(test.BenchKind, BenchKind::SF600);
    for (int i = 1; i <= 12; ++i) {
        EXPECT_FLOAT_EQ(test.IntakeRangeCal(i), float(10.0 * i)) << i;
        EXPECT_FLOAT_EQ(test.ExhaustRangeCal(i), float(11.0 * i)) << i;
    }

    // The SF110 frame: typed values go into its column, with its range flows
    // recomputed from the correction factor; the other brands keep theirs.
    TestDetailsLogic s(test, 0, app);
    s.Open();
    const int sf110 = TestDetailsLogic::PositionOfBrand(BenchKind::SF110);
    s.ChooseBrand(sf110);
    EXPECT_EQ(s.Frame().caption, " SF110 ");
    const char* typed[] = {"95", "70", "10", "84.42", "153.2"};
    for (int i = 0; i < 5; ++i) s.Boxes[i] = typed[i];
    // Moving to another brand stores the typed boxes into the SF110 column. The two NEAR checks
    // read the recomputed range flows back.
    s.ChooseBrand(TestDetailsLogic::PositionOfBrand(BenchKind::SF300));
    EXPECT_NEAR(s.Calibration(sf110).I[0], 10.0003, 1e-3);
    EXPECT_NEAR(s.Calibration(sf110).I[8], 185.0055, 1e-2);
    s.ChooseBrand(sf110);
    ASSERT_TRUE(s.OK());
    EXPECT_EQ(test.BenchKind, BenchKind::SF110);
    EXPECT_NEAR(test.IntakeRangeCal(9), 185.0055, 1e-2);
    EXPECT_FLOAT_EQ(test.IntakeRangeCal(12), 120.0f);  // not a box of the frame: the test's own
}

TEST_F(TestDetails, OKStoresALoadedTestUnlessAnEntryWindowHoldsIt)
{
    test.SetRecords(1);
    const std::string count = "SELECT COUNT(*) FROM TblTest";
    const long long before = Count(app.TestDatabasePath, count);

    // A test held by an entry window gets its notes on OK, but no row is added to TblTest.
    test.BeingEdited = true;
    TestDetailsLogic held(test, 3, app);
    held.Open();
    held.NotesText = "edited";
    ASSERT_TRUE(held.OK());
    EXPECT_EQ(Count(app.TestDatabasePath, count), before);
    EXPECT_EQ(test.Notes().substr(0, 6), "edited");

    test.BeingEdited = false;
    // The same test not held by an entry window is stored, adding one row.
    TestDetailsLogic loaded(test, 3, app);
    loaded.Open();
    ASSERT_TRUE(loaded.OK());
    EXPECT_EQ(Count(app.TestDatabasePath, count), before + 1);

    // A test still in its entry window (number 0) is never stored here.
    TestDetailsLogic entry(test, 0, app);
    entry.Open();
    ASSERT_TRUE(entry.OK());
    EXPECT_EQ(Count(app.TestDatabasePath, count), before + 1);
}

}  // namespace
