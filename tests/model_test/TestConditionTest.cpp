/*
 * Checks the TestCondition model: its defaults, the range rules of its 1-based indexed accessors,
 * the side-dependent valve setters, and derived values such as plane region counts, full test
 * kinds, jet diameter and weather. It also checks the day-serial date helpers and which fields
 * SameAs and Clone cover. Most indexed getters and setters are probed at 0, at their first and
 * last valid index and one past the end, which pins down the bounds a caller may rely on. SameAs
 * is run from both sides against a Clone to show that it is symmetric.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/TestCondition.h"

using namespace brantel;

TEST(TestCondition, StartsEmptyWithUnmeasuredRegions)
{
    // A fresh condition marks every region of all 10 planes, each of 64 regions, as unmeasured
    // with -1 rather than 0, so a real zero reading can still be told apart.
    TestCondition c;
    EXPECT_EQ(c.Kind, 0);
    EXPECT_EQ(c.Name, "");
    EXPECT_FALSE(c.IsIntake);
    for (int p = 1; p <= 10; ++p)
        for (int r = 1; r <= 64; ++r) {
            EXPECT_EQ(c.PlaneInches(p, r), -1.0f);
            EXPECT_EQ(c.PlaneVelocity(p, r), -1.0f);
        }
}

TEST(TestCondition, IndexedPropertiesIgnoreOutOfRange)
{
    TestCondition c;
    c.HeadIntakeXArea1 = 1.5f;
    c.HeadExhaustXArea2 = 2.5f;
    // Index 0, 5 and -5 lie outside 1 to 4, so these writes are dropped, reads there return 0, and
    // the named fields keep their values.
    c.SetXArea(0, 9);
    c.SetXArea(5, 9);
    c.SetXArea(-5, 9);
    EXPECT_EQ(c.XArea(0), 0.0f);
    EXPECT_EQ(c.XArea(5), 0.0f);
    // XArea(1) reads HeadIntakeXArea1, the same value that IntakeXArea(1) returns.
    EXPECT_EQ(c.XArea(1), 1.5f);
    EXPECT_EQ(c.ExhaustXArea(2), 2.5f);
    EXPECT_EQ(c.IntakeXArea(1), 1.5f);
    // The setter takes a double and stores a float; 3.25 is exact in both, so the equality holds.
    c.SetExhaustXArea(4, 3.25);
    EXPECT_EQ(c.HeadExhaustXArea4, 3.25f);

    struct Case {
        int index;
        bool valid;
    };
    // Lifts are numbered 1 to 40; index 0, 41 and -1 ignore the write and read back 0.
    for (Case k : {Case{0, false}, Case{1, true}, Case{40, true}, Case{41, false}, Case{-1, false}}) {
        c.SetLift(k.index, 0.3);
        EXPECT_EQ(c.Lift(k.index), k.valid ? 0.3f : 0.0f) << "lift " << k.index;
    }
    // Custom data slots run from 1 to 26, and an out-of-range read gives an empty string.
    for (Case k : {Case{0, false}, Case{1, true}, Case{26, true}, Case{27, false}}) {
        c.SetCustomData(k.index, "abc");
        EXPECT_EQ(c.CustomData(k.index), k.valid ? "abc" : "") << "custom " << k.index;
    }
    // Planes run from 1 to 10, and every per-plane property follows the same rule.
    for (Case k : {Case{0, false}, Case{1, true}, Case{10, true}, Case{11, false}}) {
        c.SetPlaneKind(k.index, 2);
        c.SetPlaneTemperature(k.index, 71);
        c.SetPlaneDepression(k.index, 28);
        c.SetPlaneWallRow(k.index, 5);
        EXPECT_EQ(c.PlaneKind(k.index), k.valid ? 2 : 0) << "plane " << k.index;
        EXPECT_EQ(c.PlaneTemperature(k.index), k.valid ? 71.0f : 0.0f);
        EXPECT_EQ(c.PlaneDepression(k.index), k.valid ? 28.0f : 0.0f);
        EXPECT_EQ(c.PlaneWallRow(k.index), k.valid ? 5 : 0);
    }
    struct Region {
        int plane, region;
        bool valid;
    };
    // Both the plane (1 to 10) and the region (1 to 64) must be in range; an out-of-range read
    // returns 0, not the -1 that marks an unmeasured region.
    for (Region k : {Region{1, 0, false}, Region{1, 1, true}, Region{10, 64, true}, Region{1, 65, false},
                     Region{0, 1, false}, Region{11, 1, false}}) {
        c.SetPlaneInches(k.plane, k.region, 1.25);
        c.SetPlaneVelocity(k.plane, k.region, 80);
        EXPECT_EQ(c.PlaneInches(k.plane, k.region), k.valid ? 1.25f : 0.0f) << k.plane << "/" << k.region;
        EXPECT_EQ(c.PlaneVelocity(k.plane, k.region), k.valid ? 80.0f : 0.0f);
    }
}

TEST(TestCondition, SidePropertiesFollowIsIntake)
{
    // Each side setter writes the intake or exhaust field chosen by IsIntake at the time of the
    // call, and each getter reads by IsIntake at the time of the read, so the two sides keep
    // separate values.
    TestCondition c;
    c.IsIntake = true;
    c.SetValveDiameter(2.02);
    c.SetStemDiameter(0.34);
    c.SetSeatAngle(45);
    c.SetNumValves(2);
    c.SetEdge(1);
    c.SetSeatWidth(0.06);
    c.IsIntake = false;
    c.SetValveDiameter(1.6);
    c.SetNumValves(300);  // kept in a byte: clamped

    EXPECT_EQ(c.ValveDiameter(), 1.6f);
    // The exhaust stem diameter was never set, so the exhaust side still reads 0 while the intake
    // side holds 0.34.
    EXPECT_EQ(c.StemDiameter(), 0.0f);
    EXPECT_EQ(c.NumValves(), 255);
    EXPECT_EQ(c.edge(), 0);
    c.IsIntake = true;
    EXPECT_EQ(c.ValveDiameter(), 2.02f);
    EXPECT_EQ(c.StemDiameter(), 0.34f);
    EXPECT_EQ(c.SeatAngle(), 45.0f);
    EXPECT_EQ(c.NumValves(), 2);
    EXPECT_EQ(c.edge(), 1);
    EXPECT_EQ(c.SeatWidth(), 0.06f);
    // The named fields confirm that 2.02 went to the intake field and 1.6 to the exhaust field.
    EXPECT_EQ(c.HeadIntakeVDia, 2.02f);
    EXPECT_EQ(c.HeadExhaustVDia, 1.6f);
}

TEST(TestCondition, PlaneRegionCnt)
{
    struct Case {
        int kind, rows, cols, expected;
    };
    // An open rectangle above 2 rows counts only its border cells: 5x4 gives 2*4 + 2*(5-2) = 14
    // and 3x3 gives 2*3 + 2*1 = 8. At 2 rows every cell is on the border, so 2x4 gives 8. A full
    // rectangle counts rows times columns, and the circle case expects rows plus columns, 8 + 4 =
    // 12.
    const Case cases[] = {
        {.kind = 0, .rows = 5, .cols = 4, .expected = 0},   // no plane
        {.kind = 1, .rows = 5, .cols = 4, .expected = 14},  // open rectangle: border cells only
        {.kind = 1, .rows = 2, .cols = 4, .expected = 8},   // open rectangle not above 2 rows: every cell
        {.kind = 1, .rows = 3, .cols = 3, .expected = 8},   // open rectangle of 3 rows: border cells only
        {.kind = 2, .rows = 5, .cols = 4, .expected = 20},  // full rectangle
        {.kind = 3, .rows = 8, .cols = 4, .expected = 12},  // circle: wall + center regions
        {.kind = 2, .rows = 8, .cols = 8, .expected = 64},
    };
    for (const Case& k : cases) {
        TestCondition c;
        c.SetPlaneKind(3, k.kind);
        c.SetPlaneWallRow(3, k.rows);
        c.SetPlaneCenterCol(3, k.cols);
        EXPECT_EQ(c.PlaneRegionCnt(3), k.expected) << k.kind << " " << k.rows << "x" << k.cols;
    }
    TestCondition c;
    // Plane numbers outside 1 to 10 count no regions.
    EXPECT_EQ(c.PlaneRegionCnt(0), 0);
    EXPECT_EQ(c.PlaneRegionCnt(11), 0);
}

TEST(TestCondition, DerivedTexts)
{
    TestCondition c;
    c.CylinderNo = 3;
    c.IsIntake = true;
    EXPECT_EQ(c.IntExhCylinderNo(), "I3");
    c.IsIntake = false;
    c.CylinderNo = 12;
    EXPECT_EQ(c.IntExhCylinderNo(), "E12");

    struct Case {
        int kind;
        bool averaged, totaled;
        int expected;
    };
    // FullTestKind adds 100 to Kind for an averaged test and 200 for a totaled one. Kind 5 stays
    // 5, averaged 5 becomes 105, totaled -1 becomes 199, and kind 2 with both flags gives 302.
    for (Case k :
         {Case{5, false, false, 5}, Case{5, true, false, 105}, Case{-1, false, true, 199}, Case{2, true, true, 302}}) {
        c.Kind = k.kind;
        c.AveragedTest = k.averaged;
        c.TotaledTest = k.totaled;
        EXPECT_EQ(c.FullTestKind(), k.expected);
    }
}

TEST(TestCondition, CarbJetDia)
{
    TestCondition c;
    c.CarbJetSize = 70;
    c.CarbJetMethod = true;
    // With CarbJetMethod set, the size is converted to a diameter, so 70 gives about 0.0714.
    // Without it, the size is returned unchanged, only widened to double.
    EXPECT_NEAR(c.CarbJetDia(), 0.0714, 0.00005);
    c.CarbJetMethod = false;
    EXPECT_EQ(c.CarbJetDia(), 70.0);
    c.CarbJetSize = 0.081f;
    EXPECT_EQ(c.CarbJetDia(), double(0.081f));
}

TEST(TestCondition, WeatherDerivedValues)
{
    TestCondition c;
    c.DryBulb = 70;
    c.WetBulb = 60;
    c.Barometer = 29.92f;
    c.HumidityMethod = false;
    // With HumidityMethod false, the humidity is computed from the bulbs: 70 F dry and 60 F wet at
    // 29.92 inches give about 56.1 %.
    c.CalcHumidity();
    EXPECT_NEAR(c.Humidity, 56.1, 0.05);
    c.SetHRatio();
    EXPECT_NEAR(c.HRatio, 0.00875, 0.00001);

    // With HumidityMethod true, the direction reverses: the wet bulb is solved from the humidity
    // and comes back to the 60 F of the first half.
    c.HumidityMethod = true;
    c.WetBulb = 0;
    c.Humidity = 56.1f;
    c.CalcHumidity();
    EXPECT_NEAR(c.WetBulb, 60.0, 0.05);
}

TEST(TestCondition, DateSerials)
{
    struct Case {
        int y, m, d;
        double serial;
    };
    // Serials count days from 1899-12-30 as day 0, so 1900-01-01 is 2 and 1899-12-01 is -29.
    // 2000-02-29 checks the leap day of a century year divisible by 400.
    for (Case k : {Case{1899, 12, 30, 0}, Case{1900, 1, 1, 2}, Case{1980, 1, 1, 29221}, Case{2000, 2, 29, 36585},
                   Case{1899, 12, 1, -29}}) {
        EXPECT_EQ(DateFromYMD(k.y, k.m, k.d), k.serial) << k.y << "-" << k.m << "-" << k.d;
        int y = 0, m = 0, d = 0;
        YMDFromDate(k.serial + 0.75, y, m, d);  // the time of day does not move the date
        // Packing year, month and day into one number compares all three in a single assertion.
        EXPECT_EQ(y * 10000 + m * 100 + d, k.y * 10000 + k.m * 100 + k.d);
    }
}

namespace {

// Builds a condition with scalar values, one indexed lift, one custom data slot and a 5x5
// full-rectangle plane whose 25 regions get velocities 101 to 125.
TestCondition filledCondition()
{
    TestCondition c;
    c.Kind = 4;
    c.Name = "SBC 23";
    c.IsIntake = true;
    c.HeadIntakeVDia = 2.02f;
    c.Barometer = 29.5f;
    c.TheDate = DateFromYMD(2026, 3, 4);
    c.TheTime = "10:15";
    c.CarbVenturis = 4;
    c.SetLift(7, 0.35);
    c.SetCustomData(1, "ported");
    c.SetPlaneKind(2, 2);
    c.SetPlaneWallRow(2, 5);
    c.SetPlaneCenterCol(2, 5);
    for (int r = 1; r <= 25; ++r) c.SetPlaneVelocity(2, r, 100 + r);
    return c;
}

}  // namespace

// What SameAs compares and what it deliberately leaves out.
TEST(TestCondition, SameAsComparesTheListedFields)
{
    // Each case makes one change to a clone and states whether SameAs should still find the two
    // equal.
    struct Case {
        const char* what;
        void (*change)(TestCondition&);
        bool same;
    };
    // Custom data, profile length, edge, seat width and back radius are left out of the
    // comparison. The rows of plane 5 are ignored because that plane's kind is still 0, while the
    // same change on the used plane 2 counts.
    const Case cases[] = {
        {"nothing", [](TestCondition&) {}, true},
        {"custom data A", [](TestCondition& c) { c.SetCustomData(1, "stock"); }, true},
        {"profile length", [](TestCondition& c) { c.HeadIntakeProfileLength = 1; }, true},
        {"edge", [](TestCondition& c) { c.HeadExhaustEdge = 2; }, true},
        {"seat width", [](TestCondition& c) { c.HeadIntakeSeatWidth = 0.1f; }, true},
        {"back radius", [](TestCondition& c) { c.HeadExhaustBackRadius = 0.1f; }, true},
        {"kind", [](TestCondition& c) { c.Kind = 5; }, false},
        {"name", [](TestCondition& c) { c.Name = "SBC 24"; }, false},
        {"lift 40", [](TestCondition& c) { c.SetLift(40, 0.1); }, false},
        {"exhaust area 4", [](TestCondition& c) { c.HeadExhaustXArea4 = 1; }, false},
        {"date", [](TestCondition& c) { c.TheDate += 1; }, false},
        {"time", [](TestCondition& c) { c.TheTime = "10:16"; }, false},
        {"humidity ratio", [](TestCondition& c) { c.HRatio = 0.001f; }, false},
        {"serial number", [](TestCondition& c) { c.HeadSerialNo = "x"; }, false},
        {"cylinder", [](TestCondition& c) { c.CylinderNo = 2; }, false},
        {"exhaust stem", [](TestCondition& c) { c.HeadExhaustStemDia = 0.3f; }, false},
        {"secondary booster OD", [](TestCondition& c) { c.CarbSecondaryBoosterOD = 0.5f; }, false},
        {"plane rows", [](TestCondition& c) { c.SetPlaneWallRow(2, 4); }, false},
        {"rows of an unused plane", [](TestCondition& c) { c.SetPlaneWallRow(5, 4); }, true},
        {"plane kind", [](TestCondition& c) { c.SetPlaneKind(5, 3); }, false},
        {"plane depression", [](TestCondition& c) { c.SetPlaneDepression(2, 10); }, false},
        {"region 3 velocity", [](TestCondition& c) { c.SetPlaneVelocity(2, 3, 1); }, false},
        // Planes of more than 16 regions are stored, so a change there counts.
        {"region 20 velocity", [](TestCondition& c) { c.SetPlaneVelocity(2, 20, 1); }, false},
        {"region 64 inches", [](TestCondition& c) { c.SetPlaneInches(10, 64, 1); }, false},
    };
    const TestCondition base = filledCondition();
    for (const Case& k : cases) {
        // The clone starts as a default condition, so every compared field must come from base.
        TestCondition copy;
        copy.Clone(base);
        k.change(copy);
        EXPECT_EQ(copy.SameAs(base), k.same) << k.what;
        // Checking both directions shows that SameAs gives the same answer whichever side is the
        // receiver.
        EXPECT_EQ(base.SameAs(copy), k.same) << k.what;
    }
}

TEST(TestCondition, CloneCopiesEverythingIncludingUncomparedFields)
{
    TestCondition base = filledCondition();
    // HeadIntakeMargin shows that Clone copies a field SameAs does not compare.
    base.HeadIntakeMargin = 0.04f;
    TestCondition copy;
    // Slot 2 must end up empty after cloning from base, which shows that Clone replaces the custom
    // data rather than merging it.
    copy.SetCustomData(2, "old");
    copy.Clone(base);
    EXPECT_TRUE(copy.SameAs(base));
    EXPECT_EQ(copy.CustomData(1), "ported");
    EXPECT_EQ(copy.CustomData(2), "");
    EXPECT_EQ(copy.HeadIntakeMargin, 0.04f);
    // Region 25 is the last of the 5x5 plane, and its value 125 shows that plane data beyond 16
    // regions is copied.
    EXPECT_EQ(copy.PlaneVelocity(2, 25), 125.0f);
}
