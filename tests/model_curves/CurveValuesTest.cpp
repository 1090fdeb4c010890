// Curve values: search and interpolation, differences from the reference,
// the equivalent jet, plot data and areas.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "model/Curves.h"
#include "model/FlowTest.h"

using namespace brantel;

namespace {

// A lift test (kind 5) with records {lift, CCFM} at depression 28.
FlowTest LiftTest(const std::vector<std::pair<float, float>>& recs, float valve = 2.0f)
{
    FlowTest t;
    t.Condition.Kind = 5;
    t.Condition.IsIntake = true;
    t.Condition.HeadIntakeVDia = valve;
    t.SetRecords(int(recs.size()));
    for (size_t i = 0; i < recs.size(); ++i) {
        t.SetFlowData(int(i) + 1, 1, recs[i].first);
        t.SetFlowData(int(i) + 1, 3, recs[i].second);
        // Every record gets depression 28, so depression-axis modes see the same x for all of
        // them.
        t.SetFlowData(int(i) + 1, 4, 28);
    }
    return t;
}

// A By Depression test with records {depression, CCFM}.
FlowTest DepressionTest(const std::vector<std::pair<float, float>>& recs)
{
    FlowTest t;
    t.Condition.Kind = 3;
    // Column 4 carries the depression axis and column 3 the flow; no lift column is set.
    t.SetRecords(int(recs.size()));
    for (size_t i = 0; i < recs.size(); ++i) {
        t.SetFlowData(int(i) + 1, 4, recs[i].first);
        t.SetFlowData(int(i) + 1, 3, recs[i].second);
    }
    return t;
}

// One carburetor record: venturi number (column 1), depression (column 4), flow (column 3) and
// booster signal (column 7).
struct CarbRec {
    float venturi, depression, flow, booster;
};

// A two-venturi carburetor test, grouped and totalled as loading does.
FlowTest CarbTest(const std::vector<CarbRec>& recs, float jet = 0.07f)
{
    FlowTest t;
    t.Condition.Kind = 6;
    t.Condition.CarbVenturis = 2;
    t.Condition.CarbJetMethod = false;
    t.Condition.CarbJetSize = jet;
    t.SetRecords(int(recs.size()));
    for (size_t i = 0; i < recs.size(); ++i) {
        const int r = int(i) + 1;
        t.SetFlowData(r, 1, recs[i].venturi);
        t.SetFlowData(r, 4, recs[i].depression);
        t.SetFlowData(r, 3, recs[i].flow);
        t.SetFlowData(r, 7, recs[i].booster);
    }
    // Sorting groups and totals the records, so record numbers no longer follow input order. The
    // tests locate each group with VenturiRecsFirst instead of fixed indexes.
    t.SortCarbTestRecords();
    return t;
}

// Venturi 1 has flows 100 and 140 and venturi 2 has 90 and 130, at depressions 10 and 20. scale
// multiplies every flow and boosterScale every booster signal, so a boosterScale of 0 removes the
// booster signal.
FlowTest StandardCarb(float scale = 1, float boosterScale = 1)
{
    return CarbTest({{1, 10, 100 * scale, 1.0f * boosterScale},
                     {2, 10, 90 * scale, 1.2f * boosterScale},
                     {1, 20, 140 * scale, 2.0f * boosterScale},
                     {2, 20, 130 * scale, 2.2f * boosterScale}});
}

// The expected value at x, or nullopt for no value, and the record index the search reports as
// next.
struct ValueCase {
    float x;
    std::optional<float> value;
    int next;
};

void CheckValues(const FlowTest& t, int mode, int code, const std::vector<ValueCase>& cases,
                 const CurveReferences& refs = {}, double tol = 1e-3)
{
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << code << " mode " << mode << " at " << c.x);
        // next starts at −1, so a call that leaves it unset fails the check.
        int next = -1;
        const auto v = FDataVal(t, c.x, mode, code, next, refs);
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_NEAR(*v, *c.value, tol);
        }
        EXPECT_EQ(next, c.next);
    }
}

}  // namespace

// Between records 0.1 and 0.2, 0.15 gives (50 + 90) / 2 = 70; below the first record, x
// interpolates from the origin, so 0.05 gives 25. next is the first record above x, so x equal to
// a record reports the one after it. Mode 2 halves the lift on a 2 inch valve, so 0.075 reads the
// same 70.
TEST(CurveValues, LiftAxisSearchAndInterpolation)
{
    const FlowTest t = LiftTest({{0.1f, 50}, {0.2f, 90}});
    CheckValues(t, 1, 3,
                {
                    {0.15f, 70, 2},
                    {0.05f, 25, 1},  // from the origin row
                    {0.1f, 50, 2},   // at a record: one past it
                    {0.2f, 90, 3},
                    {0.2004f, 90, 3},  // overshoot within 0.00055 accepted
                    {0.21f, std::nullopt, 0},
                    {0, 0, 1},
                });
    // Lift/diameter axis of a 2 inch valve: x is half the lift.
    CheckValues(t, 2, 3, {{0.075f, 70, 2}, {0.1f, 90, 3}});
    // A port map, or a test without records, has no curve.
    FlowTest map = t;
    map.Condition.Kind = 4;
    CheckValues(map, 1, 3, {{0.15f, std::nullopt, 0}});
    CheckValues(FlowTest(), 1, 3, {{0.15f, std::nullopt, 0}});
    CheckValues(t, 1, 78, {{0.15f, std::nullopt, 0}});
}

// Between depressions 10 and 20, 15 gives 125. With rows 10, 28 and 20, the first pair, 10 to 28,
// already brackets both 24 and 20. So 20 reads 100 + 80 × 10 / 18 ≈ 144.4 instead of its own
// record's 150.
TEST(CurveValues, DepressionAxis)
{
    const FlowTest t = DepressionTest({{10, 100}, {20, 150}, {28, 180}});
    CheckValues(t, 4, 3,
                {
                    {5, std::nullopt, 0},  // below the first depression: nothing to interpolate from
                    {10, 100, 2},
                    {15, 125, 2},
                    {28, 180, 4},
                    {30, std::nullopt, 0},
                });
    // Inches of mercury: the search value is x × 13.596 inches of water.
    CheckValues(t, 7, 3, {{15 / 13.596f, 125, 2}}, {}, 1e-2);
    // Out of order: the first pair of rows that brackets x wins.
    const FlowTest unordered = DepressionTest({{10, 100}, {28, 180}, {20, 150}});
    CheckValues(unordered, 4, 3, {{24, 100 + 80 * 14 / 18.0f, 2}, {20, 100 + 80 * 10 / 18.0f, 2}});
}

// At 0.15 the test reads 70 and the reference 60. That gives a difference of 10, a percent
// difference of 70 / 60 × 100 − 100 ≈ 16.7 and a percent of ≈ 116.7. A one-record reference has no
// value at 0.15 or at record 2. FDataAtPoint's index 0 is the origin, where PERCENT OF is 100.
TEST(CurveValues, DifferencesFromTheHeadReference)
{
    const FlowTest t = LiftTest({{0.1f, 50}, {0.2f, 90}});
    const FlowTest ref = LiftTest({{0.1f, 40}, {0.2f, 80}});
    const FlowTest shortRef = LiftTest({{0.1f, 40}});
    const FlowTest zeroRef = LiftTest({{0.1f, 0}, {0.2f, 0}});
    CheckValues(t, 1, 33, {{0.15f, std::nullopt, 0}});  // no reference
    CheckValues(t, 1, 33, {{0.15f, 10, 2}, {0.2f, 10, 3}}, {&ref});
    CheckValues(t, 1, 34, {{0.15f, 70.0f / 60 * 100 - 100, 2}}, {&ref});
    CheckValues(t, 1, 35, {{0.15f, 70.0f / 60 * 100, 2}}, {&ref});
    CheckValues(t, 1, 33, {{0.15f, std::nullopt, 0}}, {&shortRef});
    // A reference flow of 0: no percentages, except PERCENT OF at x = 0.
    CheckValues(t, 1, 34, {{0.15f, 0, 2}, {0, 0, 1}}, {&zeroRef});
    CheckValues(t, 1, 35, {{0.15f, 0, 2}, {0, 100, 1}}, {&zeroRef});

    EXPECT_NEAR(*FDataAtPoint(t, 1, 1, 33, {&ref}), 10, 1e-4);
    EXPECT_NEAR(*FDataAtPoint(t, 2, 1, 34, {&ref}), 12.5, 1e-4);
    EXPECT_NEAR(*FDataAtPoint(t, 0, 1, 35, {&ref}), 100, 1e-4);
    EXPECT_FALSE(FDataAtPoint(t, 2, 1, 33, {&shortRef}));
    EXPECT_FALSE(FDataAtPoint(t, 1, 1, 33));
}

// Codes 76 and 77 come from columns 74 and 75. Record 1 gives (10 + 30) / 2 = 20 and 10 + 30 = 40,
// and record 2 gives 30 and 60, so at 0.15 they interpolate to 25 and 50. Column 36 reads back as
// stored, and index 0 gives flow 0.
TEST(CurveValues, TumbleAndRecordColumns)
{
    FlowTest t = LiftTest({{0.1f, 50}, {0.2f, 90}});
    t.SetFlowData(1, 74, 10);
    t.SetFlowData(1, 75, 30);
    t.SetFlowData(2, 74, 20);
    t.SetFlowData(2, 75, 40);
    t.SetFlowData(1, 36, -2);  // range
    struct P {
        int index, code;
        std::optional<float> value;
    };
    for (const P& p : std::vector<P>{{1, 74, 10},
                                     {1, 75, 30},
                                     {1, 76, 20},
                                     {1, 77, 40},
                                     {1, 36, -2},
                                     {1, 3, 50},
                                     {0, 3, 0},
                                     {3, 3, std::nullopt},
                                     {-1, 3, std::nullopt},
                                     {1, 78, std::nullopt}}) {
        const auto v = FDataAtPoint(t, p.index, 1, p.code);
        ASSERT_EQ(v.has_value(), p.value.has_value()) << "code " << p.code << " index " << p.index;
        if (v) {
            EXPECT_FLOAT_EQ(*v, *p.value) << "code " << p.code;
        }
    }
    CheckValues(t, 1, 76, {{0.15f, 25, 2}});
    CheckValues(t, 1, 77, {{0.15f, 50, 2}});
}

// Venturi 1 reads 100 and 140 at depressions 10 and 20, so 120 at 15. Venturi 2 gives 110, and the
// totals of 190 and 270 give 230. On the flow axis, mode 6, venturi 1's depression at flow 50 is
// 10 × 50 / 100 = 5. Each group holds two records, so index 3 has no value.
TEST(CurveValues, CarburetorVenturiGroups)
{
    const FlowTest t = StandardCarb();
    ASSERT_EQ(t.VenturiRecsCount(1), 2);
    CheckValues(t, 4, 42, {{15, 120, t.VenturiRecsFirst(1) + 1}, {10, 100, t.VenturiRecsFirst(1) + 1}});
    CheckValues(t, 4, 44, {{15, 110, t.VenturiRecsFirst(2) + 1}});  // RF is venturi 2
    CheckValues(t, 4, 43, {{15, std::nullopt, 0}});                 // LR/R has no records
    CheckValues(t, 4, 38, {{20, 270, t.VenturiRecsFirst(5) + 2}, {15, 230, t.VenturiRecsFirst(5) + 1}});
    CheckValues(t, 4, 42, {{5, std::nullopt, 0}, {25, std::nullopt, 0}});
    // On the flow axis the group's first record interpolates from the origin.
    CheckValues(t, 6, 46, {{50, 5, t.VenturiRecsFirst(1)}});

    struct P {
        int index, code;
        std::optional<float> value;
    };
    for (const P& p : std::vector<P>{{2, 42, 140},
                                     {1, 44, 90},
                                     {3, 42, std::nullopt},
                                     {1, 43, std::nullopt},
                                     {2, 38, 270},
                                     {1, 54, 1.0f},
                                     {0, 42, 0}}) {
        const auto v = FDataAtPoint(t, p.index, 4, p.code);
        ASSERT_EQ(v.has_value(), p.value.has_value()) << "code " << p.code << " index " << p.index;
        if (v) {
            EXPECT_NEAR(*v, *p.value, 1e-4) << "code " << p.code;
        }
    }
}

// Against the half-flow reference, venturi 1 at 15 reads 120 against 60: a difference of 60 and a
// percent difference of 100. The totals at 20 give 270 − 135 = 135. The equivalent jet needs a
// reference and a booster signal on both tests.
TEST(CurveValues, CarburetorDifferencesAndEquivalentJet)
{
    const FlowTest t = StandardCarb();
    const FlowTest half = StandardCarb(0.5f);
    CheckValues(t, 4, 58, {{15, std::nullopt, 0}});  // no reference
    CheckValues(t, 4, 58, {{15, 60, t.VenturiRecsFirst(1) + 1}}, {nullptr, &half});
    CheckValues(t, 4, 62, {{15, 100, t.VenturiRecsFirst(1) + 1}}, {nullptr, &half});
    CheckValues(t, 4, 39, {{20, 135, t.VenturiRecsFirst(5) + 2}}, {nullptr, &half});
    EXPECT_NEAR(*FDataAtPoint(t, 2, 4, 40, {nullptr, &half}), 100, 1e-3);

    // Against itself the jet is the reference's jet; twice the flow at the
    // same booster signal is 2^0.25 times the jet.
    const FlowTest twice = StandardCarb(2);
    EXPECT_NEAR(*FDataAtPoint(t, 1, 4, 41, {nullptr, &t}), 0.07, 1e-6);
    EXPECT_NEAR(*FDataAtPoint(twice, 2, 4, 41, {nullptr, &t}), 0.07 * std::pow(2.0, 0.25), 1e-6);
    CheckValues(twice, 4, 41, {{15, float(0.07 * std::pow(2.0, 0.25)), twice.VenturiRecsFirst(5) + 1}}, {nullptr, &t},
                1e-6);
    EXPECT_FALSE(FDataAtPoint(t, 1, 4, 41));
    const FlowTest noBooster = StandardCarb(1, 0);
    EXPECT_FALSE(FDataAtPoint(noBooster, 1, 4, 41, {nullptr, &t}));
    EXPECT_FALSE(FDataAtPoint(t, 1, 4, 41, {nullptr, &noBooster}));
    EXPECT_FALSE(FDataAtPoint(t, 3, 4, 41, {nullptr, &t}));
}

// Mode 2 halves x; mode 4 puts every point at depression 28 and drops the origin. Code 21 gives 0
// at each record and no origin point. With no reference, or no records, the list holds one point
// at x 0. Unit system 2 shows a lift of 0.2 in as 5.08 mm and 90 CFM as 2.5486 CMM.
TEST(PlotData, StartsWhereTheCurveStarts)
{
    const FlowTest t = LiftTest({{0.1f, 50}, {0.2f, 90}});
    struct C {
        int code, mode;
        std::vector<PlotPoint> points;
    };
    for (const C& c : std::vector<C>{
             {3, 1, {{0, 0}, {0.1f, 50}, {0.2f, 90}}},
             {3, 2, {{0, 0}, {0.05f, 50}, {0.1f, 90}}},
             {3, 4, {{28, 50}, {28, 90}}},
             {21, 1, {{0.1f, 0}, {0.2f, 0}}},
             {34, 1, {{0, 0}}},  // no reference: the single empty point
         }) {
        const auto pts = MakePlotData(t, c.code, c.mode, {}, 0);
        ASSERT_EQ(pts.size(), c.points.size()) << "code " << c.code << " mode " << c.mode;
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_NEAR(pts[i].X, c.points[i].X, 1e-6) << "code " << c.code << " point " << i;
            EXPECT_NEAR(pts[i].Y, c.points[i].Y, 1e-4) << "code " << c.code << " point " << i;
        }
    }
    const auto none = MakePlotData(FlowTest(), 3, 1, {}, 0);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].X, 0.0f);
    // Display units: millimetres and CMM.
    const auto cmm = MakePlotData(t, 3, 1, {}, 2);
    EXPECT_NEAR(cmm[2].X, 5.08, 1e-4);
    EXPECT_NEAR(cmm[2].Y, 90 / 35.31445483391204, 1e-5);
}

// The x values merge both tests' records after the origin: 0.1, 0.15, 0.2 and 0.3. At 0.15 both
// read 70. At 0.2 the reference interpolates to 70 + 30 × 0.05 / 0.15 = 80, so 90 − 80 = 10. The
// carburetor totals give 190 − 95 = 95 and 270 − 135 = 135 with no origin point, and LF/F
// depression 10 shows as 10 / 13.596 in mercury.
TEST(PlotData, DifferenceCurvesMergeTheReferencePositions)
{
    const FlowTest t = LiftTest({{0.1f, 50}, {0.2f, 90}, {0.3f, 110}});
    const FlowTest ref = LiftTest({{0.1f, 40}, {0.15f, 70}, {0.3f, 100}});
    const auto pts = MakePlotData(t, 33, 1, {&ref}, 0);
    const std::vector<PlotPoint> expected = {{0, 0}, {0.1f, 10}, {0.15f, 0}, {0.2f, 90 - 80}, {0.3f, 10}};
    ASSERT_EQ(pts.size(), expected.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(pts[i].X, expected[i].X, 1e-6) << i;
        EXPECT_NEAR(pts[i].Y, expected[i].Y, 1e-3) << i;
    }
    // Carburetor: the total flow difference on the depression axis.
    const FlowTest carb = StandardCarb();
    const FlowTest half = StandardCarb(0.5f);
    const auto carbPts = MakePlotData(carb, 39, 4, {nullptr, &half}, 0);
    ASSERT_EQ(carbPts.size(), 2u);
    EXPECT_NEAR(carbPts[0].Y, 95, 1e-3);
    EXPECT_NEAR(carbPts[1].Y, 135, 1e-3);
    // Carburetor depressions show in mercury on request.
    const auto depr = MakePlotData(carb, 46, 6, {}, UnitSettings(0, true));
    ASSERT_EQ(depr.size(), 3u);  // origin, then the two LF/F records
    EXPECT_NEAR(depr[1].Y, 10 / 13.596, 1e-5);
}

// Trapezoids on the interpolated curve: from 0.05 to 0.15 it reads 25, 50 and 70, so 0.05 × (25 +
// 50) / 2 + 0.05 × (50 + 70) / 2 = 4.875. Edges that meet or cross, or a right edge past the last
// record, give no area.
TEST(AreaUnderCurve, TrapezoidsBetweenTwoEdges)
{
    const FlowTest t = LiftTest({{0.1f, 50}, {0.2f, 90}});
    struct C {
        float left, right;
        int mode;
        std::optional<float> area;
    };
    for (const C& c : std::vector<C>{
             {0, 0.2f, 1, 9.5f},
             {0.05f, 0.15f, 1, 4.875f},
             {0, 0.1f, 2, 4.75f},  // L/D axis of a 2 inch valve: half the lift
             {0.1f, 0.1f, 1, std::nullopt},
             {0.2f, 0.1f, 1, std::nullopt},
             {0, 0.3f, 1, std::nullopt},  // right edge beyond the last record
         }) {
        const auto a = AreaUnderCurve(t, c.left, c.right, c.mode, 3);
        SCOPED_TRACE(testing::Message() << c.left << ".." << c.right << " mode " << c.mode);
        ASSERT_EQ(a.has_value(), c.area.has_value());
        if (a) {
            EXPECT_NEAR(*a, *c.area, 1e-4);
        }
    }

    // Venturi 1 from depression 10 to 20 gives 10 × (100 + 140) / 2 = 1200, and its difference
    // against the half-flow reference gives 10 × (50 + 70) / 2 = 600. The percent difference gives
    // 100, which matches 1200 against 600 rather than the 1000 a trapezoid over a flat 100 % curve
    // would give.
    const FlowTest carb = StandardCarb();
    const FlowTest half = StandardCarb(0.5f);
    EXPECT_NEAR(*AreaUnderCurve(carb, 10, 20, 4, 42), 1200, 1e-2);
    EXPECT_NEAR(*AreaUnderCurve(carb, 10, 20, 4, 58, {nullptr, &half}), 600, 1e-2);
    EXPECT_NEAR(*AreaUnderCurve(carb, 10, 20, 4, 62, {nullptr, &half}), 100, 1e-3);
    EXPECT_FALSE(AreaUnderCurve(carb, 10, 20, 4, 58));
    EXPECT_FALSE(AreaUnderCurve(carb, 5, 20, 4, 42));  // no value below the first depression
}

TEST(XAxis, ModeMultipliersAndTheirInverse)
{
    FlowTest t = LiftTest({{0.5f, 200}}, 2.0f);
    t.Condition.HeadIntakeInnerDia = 1.8f;
    t.Condition.HeadIntakeSeatAngle = 60;  // cos 60° = 0.5
    t.SetFlowData(1, 4, 28);
    struct M {
        int mode;
        double multiplier, x;
    };
    for (const M& m : std::vector<M>{
             {1, 1, 0.5},
             {2, 0.5, 0.25},
             {3, 0.5 / 1.8, 0.5 * 0.5 / 1.8},
             {4, 1, 28},
             {5, 6.283185308 * 1.8, 0.5 * 6.283185308 * 1.8},
             {6, 1, 200},
             {7, 0.073551044, 28 * 0.073551044},
         }) {
        SCOPED_TRACE(testing::Message() << "mode " << m.mode);
        EXPECT_NEAR(XModeMultiplier(t, m.mode), m.multiplier, 1e-6);
        const auto x = XAxisValue(t, 1, m.mode);
        ASSERT_TRUE(x);
        EXPECT_NEAR(*x, m.x, 1e-4);
        // NoModeLift takes the mode's x back to the raw lift, depression or flow.
        const double raw = m.mode == 4 || m.mode == 7 ? 28 : m.mode == 6 ? 200 : 0.5;
        // The inverse is checked to within 0.2 % of the raw value.
        EXPECT_NEAR(NoModeLift(t, *x, m.mode), raw, 2e-3 * raw);
    }
    // Zero diameters give a multiplier of 0 instead of a division by zero.
    FlowTest bare = LiftTest({{0.5f, 200}}, 0.0f);
    EXPECT_EQ(XModeMultiplier(bare, 2), 0.0f);
    EXPECT_EQ(XModeMultiplier(bare, 3), 0.0f);
    // Mode 5 with no inner diameter returns 0 instead of dividing by a zero multiplier.
    EXPECT_EQ(NoModeLift(bare, 1.0f, 5), 0.0f);
    // No x outside the records or for a port map.
    EXPECT_FALSE(XAxisValue(t, 2, 1));
    EXPECT_FALSE(XAxisValue(t, -1, 1));
    EXPECT_TRUE(XAxisValue(t, 0, 1));
    // Changing the kind to 4, a port map, removes both the x and the curve value of an existing
    // record.
    t.Condition.Kind = 4;
    EXPECT_FALSE(XAxisValue(t, 1, 1));
    EXPECT_FALSE(FDataAtPoint(t, 1, 1, 3));
}
