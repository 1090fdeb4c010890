// Standard flows, coefficients, air speeds, maximum and average, and the
// recomputation of a whole test.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/FlowCalc.h"
#include "model/FlowTest.h"
#include "model/Units.h"

using namespace brantel;

namespace {

// Builds a lift test (kind 5, intake side) with the given standard-flow method, valve and stem
// diameters and valve count; exhaust-side fields keep their defaults.
FlowTest ValveTest(int method, float valve, float stem, int valves = 1)
{
    FlowTest t;
    t.Condition.Kind = 5;
    t.Condition.IsIntake = true;
    t.Condition.StdFlowMethod = method;
    t.Condition.HeadIntakeVDia = valve;
    t.Condition.HeadIntakeStemDia = stem;
    t.Condition.HeadIntakePer = std::uint8_t(valves);
    return t;
}

}  // namespace

TEST(FlowTables, AtAndBetweenTheirPoints)
{
    struct P {
        double ratio, hemi, wedge;
    };
    // Points between table entries are interpolated: 0.025 lies halfway from 0 to 0.05 and gives
    // 17.5. Both tables stay flat past their last entries, the wedge from 0.3 at 114.5 and the
    // hemi from 0.4 at 140.1, up to a ratio of 3.
    for (const P& p : std::vector<P>{{0, 0, 0},
                                     {0.025, 17.5, 17.5},
                                     {0.05, 35, 35},
                                     {0.125, 78.3, 78.3},
                                     {0.15, 91, 91},
                                     {0.2, 112.2, 102.7},
                                     {0.225, 119.2, 106.35},
                                     {0.3, 136, 114.5},
                                     {0.35, 140.6, 114.5},
                                     {0.375, 140.35, 114.5},
                                     {0.4, 140.1, 114.5},
                                     {0.5, 140.1, 114.5},
                                     {3, 140.1, 114.5}}) {
        EXPECT_NEAR(HemiTable(p.ratio), p.hemi, 1e-9) << "hemi at " << p.ratio;
        EXPECT_NEAR(WedgeTable(p.ratio), p.wedge, 1e-9) << "wedge at " << p.ratio;
    }
}

TEST(StandardFlow, PotentialFlowByMethod)
{
    struct C {
        const char* name;
        int method;
        float valve, stem;
        int valves;
        double depression, lift, expected;
    };
    // Method 0 scales with the valve count, and a count of 0 is taken as one. The orifice method
    // gives the same 458.67 at lift 0 and with a stem as wide as the valve. For hemi and wedge,
    // lift 0.25 over a 2-inch valve is ratio 0.125, and at depression 48 the expected flow is the
    // table value times π/4 × (2² − 0.3²). Any zero input or an unknown method yields 0.
    for (const C& c : std::vector<C>{
             {"round pipe", 0, 2.0f, 0.3f, 1, 28, 0.5, 467.78},
             {"round pipe two valves", 0, 2.0f, 0.3f, 2, 28, 0.5, 935.57},
             {"no valve count counts as one", 0, 2.0f, 0.3f, 0, 28, 0.5, 467.78},
             {"orifice", 3, 2.0f, 0.3f, 1, 28, 0.5, 458.67},
             {"orifice at lift 0", 3, 2.0f, 0.3f, 1, 28, 0, 458.67},
             {"orifice ignores the stem", 3, 2.0f, 2.0f, 1, 28, 0.5, 458.67},
             {"hemi at ratio 0.125", 2, 2.0f, 0.3f, 1, 48, 0.25, 78.3 * 0.7853981635 * (4 - 0.09f * 1.0)},
             {"wedge at ratio 0.5", 1, 2.0f, 0.3f, 1, 48, 1.0, 114.5 * 0.7853981635 * (4 - 0.09f * 1.0)},
             {"stem as large as the valve", 0, 2.0f, 2.0f, 1, 28, 0.5, 0},
             {"no lift", 0, 2.0f, 0.3f, 1, 28, 0, 0},
             {"no depression", 3, 2.0f, 0.3f, 1, 0, 0.5, 0},
             {"no valve diameter", 3, 0.0f, 0.0f, 1, 28, 0.5, 0},
             {"unknown method", 7, 2.0f, 0.3f, 1, 28, 0.5, 0},
         }) {
        const FlowTest t = ValveTest(c.method, c.valve, c.stem, c.valves);
        EXPECT_NEAR(PotentialFlow(t, c.depression, c.lift), c.expected, 0.01) << c.name;
    }
}

TEST(StandardFlow, AreaFlowUsesTheEquivalentDiameterAndNoValveCount)
{
    const double pi = 3.141592654;
    struct C {
        const char* name;
        int method;
        double area, depression, lift, expected;
    };
    for (const C& c : std::vector<C>{
             {"orifice", 3, 1.0, 28, 0, 146},
             {"round pipe of a 2 inch circle", 0, pi, 28, 0.5, 467.78},
             {"hemi of a 2 inch circle", 2, pi, 48, 0.25, 78.3 * pi},
             {"wedge of a 2 inch circle", 1, pi, 48, 1.0, 114.5 * pi},
             {"no area", 0, 0, 28, 0.5, 0},
             {"negative area", 3, -1, 28, 0.5, 0},
             {"no lift", 1, pi, 48, 0, 0},
         }) {
        // The test carries two valves, yet the 2-inch circle of area π gives the one-valve 467.78;
        // zero or negative areas yield 0.
        const FlowTest t = ValveTest(c.method, 2.0f, 0.3f, 2);
        EXPECT_NEAR(AreaFlow(t, c.depression, c.area, c.lift), c.expected, 0.01) << c.name;
    }
}

TEST(DerivedColumns, CoefficientsAndAirSpeedsOfALiftTest)
{
    FlowTest t = ValveTest(0, 2.0f, 0.3f);
    t.Condition.HeadIntakeXArea1 = 3;
    t.Condition.HeadIntakeXArea2 = 0;
    t.Condition.HeadIntakeXArea3 = -2;  // a negative area counts as none for the coefficient
    t.Condition.HeadExhaustXArea1 = 6;
    t.SetRecords(2);
    t.SetFlowData(1, 1, 0.5);
    t.SetFlowData(1, 3, 200);
    t.SetFlowData(1, 4, 28);
    t.SetFlowData(2, 1, 0.5);
    t.SetFlowData(2, 3, 100);
    t.SetFlowData(2, 4, 0);  // no depression: no potential flow
    // Row 1 has lift, flow and depression. Row 2 lacks depression, so its potential flow and
    // coefficient stay 0 while its air speed is still computed.
    t.CalcStdFlowAndDC();

    EXPECT_NEAR(t.FlowData(1, 20), 467.78, 0.01);
    EXPECT_NEAR(t.FlowData(1, 21), 200 / 467.78, 1e-4);
    const double de = 2 * std::sqrt(3 / 3.141592654);
    EXPECT_NEAR(t.FlowData(1, 22), 200 / (4.293509960466666 * std::sqrt(423.943) * de * std::sqrt(28.0) * 0.5), 1e-4);
    // Columns 22 to 24 follow the three intake areas. The expected value for area 3 uses the
    // equivalent diameter de, the root of the depression and the lift, while the zero and negative
    // areas give 0.
    EXPECT_EQ(t.FlowData(1, 23), 0.0f);
    EXPECT_EQ(t.FlowData(1, 24), 0.0f);
    EXPECT_NEAR(t.FlowData(1, 26), 160, 1e-3);  // 2.4 × 200 / 3
    EXPECT_EQ(t.FlowData(1, 27), 0.0f);
    EXPECT_NEAR(t.FlowData(1, 28), -240, 1e-3);  // air speed: the area is not clipped
    EXPECT_EQ(t.FlowData(2, 20), 0.0f);
    EXPECT_EQ(t.FlowData(2, 21), 0.0f);
    EXPECT_NEAR(t.FlowData(2, 26), 80, 1e-3);
    // Row 0, the origin, is computed too and stays zero.
    EXPECT_EQ(t.FlowData(0, 20), 0.0f);
    EXPECT_EQ(t.FlowData(0, 26), 0.0f);

    // The exhaust side reads the exhaust areas.
    t.Condition.IsIntake = false;
    // With IsIntake false, CalcAVel for row 1 reads HeadExhaustXArea1, which is 6, so the same 200
    // gives 2.4 × 200 / 6 = 80; the second slot has no exhaust area and gives 0.
    t.CalcAVel(1);
    EXPECT_NEAR(t.FlowData(1, 26), 80, 1e-3);
    EXPECT_EQ(t.FlowData(1, 27), 0.0f);
}

TEST(DerivedColumns, OnlyLiftKindsGetCoefficients)
{
    for (int kind : {2, 5, 10, -1, 3, 6}) {
        FlowTest t = ValveTest(3, 2.0f, 0.3f);
        t.Condition.Kind = kind;
        t.SetRecords(1);
        t.SetFlowData(1, 3, 200);
        t.SetFlowData(1, 4, 28);
        t.CalcStdFlowAndDC();
        // Kinds 2, 5, 10 and −1 count as lift kinds; for 3 and 6, column 20 stays at zero.
        const bool lift = kind == 2 || kind == 5 || kind == 10 || kind == -1;
        EXPECT_EQ(t.FlowData(1, 20) != 0, lift) << "kind " << kind;
    }
}

TEST(DerivedColumns, MaximumAndAverageFlow)
{
    struct C {
        int kind;
        std::vector<float> flows;
        float max, avg;
    };
    for (const C& c : std::vector<C>{
             {5, {50, 100, 150, 200}, 200, 125},
             {6, {50, 100, 150, 200}, 200, 125},
             {3, {-5, -10}, 0, -7.5},
             {5, {}, 0, 0},
             {4, {50, 100}, 0, 0},
             {7, {50, 100}, 0, 0},
         }) {
        FlowTest t;
        t.Condition.Kind = c.kind;
        // Both start at 99, so each case shows that they are overwritten. Kinds 5, 6 and 3 average
        // column 3 over the rows, and all-negative flows give a maximum of 0 with an average of
        // −7.5. No rows give 0 with no division, and kinds 4 and 7 give 0.
        t.MaxCfm = t.AvgCfm = 99;
        t.SetRecords(int(c.flows.size()));
        for (size_t i = 0; i < c.flows.size(); ++i) t.SetFlowData(int(i) + 1, 3, c.flows[i]);
        t.Calc_Max_Avg_Cfm();
        EXPECT_FLOAT_EQ(t.MaxCfm, c.max) << "kind " << c.kind;
        EXPECT_FLOAT_EQ(t.AvgCfm, c.avg) << "kind " << c.kind;
    }
}

TEST(Recalculation, RecomputesEveryRowFromItsReadings)
{
    FlowTest t;
    t.Condition.Kind = 5;
    t.Condition.FudgeFactor = 1;
    t.BenchKind = 2;
    t.SetIERangeCal(3, 250);
    t.SetIERangeCal(-3, 250);
    t.SetRecords(2);
    // Range 2.6 rounds to 3; range -3.4 to -3.
    const float readings[2][3] = {{2.6f, 80, 28}, {-3.4f, 80, 28}};
    for (int r = 1; r <= 2; ++r) {
        t.SetFlowData(r, 36, readings[r - 1][0]);
        t.SetFlowData(r, 37, readings[r - 1][1]);
        t.SetFlowData(r, 4, readings[r - 1][2]);
    }
    // Each row gets a range in column 36, 80 in column 37 and depression 28 in column 4. With 250
    // calibrated for ranges 3 and −3, row 1 gets 200 in column 2, and the two ranges give
    // different column-3 flows.
    t.ReCalcAll();
    EXPECT_NEAR(t.FlowData(1, 2), 200, 1e-3);
    EXPECT_NEAR(t.FlowData(1, 3), 199.43, 1e-3);
    EXPECT_NEAR(t.FlowData(2, 3), 200.48, 1e-3);
    EXPECT_EQ(t.FlowData(0, 3), 0.0f);
    // The derived columns are left to CalcStdFlowAndDC.
    EXPECT_EQ(t.FlowData(1, 20), 0.0f);
}

TEST(Recalculation, PortMapRecomputesMeasuredRegionsOnly)
{
    FlowTest t;
    t.Condition.Kind = 4;
    t.Condition.Barometer = 29.92f;
    t.Condition.SetPlaneKind(1, 2);
    t.Condition.SetPlaneTemperature(1, 80);
    t.Condition.SetPlaneInches(1, 1, 1.0);
    t.Condition.SetPlaneInches(1, 2, 0.0);
    t.Condition.SetPlaneInches(1, 20, 4.0);
    t.Condition.SetPlaneVelocity(1, 3, 55);  // region 3 not measured (-1 inches): kept
    t.Condition.SetPlaneInches(2, 1, 2.0);
    t.Condition.SetPlaneTemperature(2, 60);
    // Plane 1 has a kind and temperature 80. Its regions with inches get velocities from
    // VelocityFromPressure at the shared barometer, 0 inches gives 0, and plane 2 uses its own
    // temperature of 60.
    t.ReCalcAll();
    EXPECT_NEAR(t.Condition.PlaneVelocity(1, 1), VelocityFromPressure(1, 80, 29.92f, 0), 1e-4);
    EXPECT_EQ(t.Condition.PlaneVelocity(1, 2), 0.0f);
    EXPECT_EQ(t.Condition.PlaneVelocity(1, 3), 55.0f);
    EXPECT_NEAR(t.Condition.PlaneVelocity(1, 20), VelocityFromPressure(4, 80, 29.92f, 0), 1e-4);
    EXPECT_NEAR(t.Condition.PlaneVelocity(2, 1), VelocityFromPressure(2, 60, 29.92f, 0), 1e-4);
    // This is a bound on the result, beyond matching the same function it is computed with.
    EXPECT_GT(t.Condition.PlaneVelocity(1, 1), 60.0f);
}
