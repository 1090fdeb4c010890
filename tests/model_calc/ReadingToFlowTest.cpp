// ReadingToFlow for every bench kind: one table of worked readings per rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "model/FlowCalc.h"
#include "model/FlowTest.h"

using namespace brantel;

namespace {

using Cals = std::vector<std::pair<int, double>>;

// Raw inputs for one ReadingToFlow call. Cases use designated initializers, so any field they
// leave out keeps these defaults: range 1, both temperatures 70, depression 28, no auxiliary
// reading and no flows handed in.
struct Reading {
    int range = 1;
    float meter = 0, t1 = 70, t2 = 70, depression = 28, aux = 0;
    float ccfm = 0, acfm = 0;  // flows passed in
};

// One worked reading, filled positionally: name, bench, calibrations, reading, expected ACFM and
// CCFM, then optionally fudge, leakage, kind, weather, humidity and barometer. For example {"own
// bench", 130, {}, {.acfm = 100}, 100, 99, 1.02, 3} sets fudge 1.02 and leakage 3, and 1.02 × 100
// − 3 = 99.
struct Case {
    std::string name;
    int bench;
    // Signed calibration slots with their values; the exhaust cases put theirs at negative indexes
    // to match a negative range.
    Cals cals;
    Reading in;
    double acfm, ccfm;  // expected
    double fudge = 1, leakage = 0;
    // Test kind 5 unless a case passes another; the keyed-in cases pass 10.
    int kind = 5;
    bool weather = false;
    double humidity = 0;
    double barometer = 29.92;
};

// Builds a fresh FlowTest for one case, copying the condition fields and writing each calibration
// through SetIERangeCal, so no state carries over from one case to the next.
FlowTest BenchTest(const Case& c)
{
    FlowTest t;
    t.BenchKind = c.bench;
    t.Condition.Kind = c.kind;
    t.Condition.FudgeFactor = float(c.fudge);
    t.Condition.Leakage = float(c.leakage);
    t.Condition.Barometer = float(c.barometer);
    t.Condition.WeatherCorrection = c.weather;
    t.Condition.Humidity = float(c.humidity);
    for (const auto& [i, v] : c.cals) t.SetIERangeCal(i, v);
    return t;
}

// Takes the FlowTest by non-const reference because ReadingToFlow can write into it, as the
// bench-mode test shows for intake calibration 12. The flows start as the reading's passed-in
// values and come back as {ACFM, CCFM}, the order of Case's expected fields.
std::pair<float, float> RunReading(FlowTest& t, const Reading& r)
{
    float cc = r.ccfm, ac = r.acfm;
    ReadingToFlow(cc, ac, t, r.range, r.meter, r.t1, r.t2, r.depression, r.aux);
    return {ac, cc};
}

// Runs every case on its own FlowTest and compares both flows within 0.01. SCOPED_TRACE puts the
// case name on any failure, and because EXPECT is used, the remaining cases still run.
void Check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowTest t = BenchTest(c);
        const auto [ac, cc] = RunReading(t, c.in);
        EXPECT_NEAR(ac, c.acfm, 0.01);
        EXPECT_NEAR(cc, c.ccfm, 0.01);
    }
}

}  // namespace

TEST(ReadingToFlow, DirectFlowBenchesAndKeyedInTests)
{
    // Bench 130 leaves ACFM as passed in: at 2 ACFM, 1.02 × 2 − 3 = −0.96 and CCFM floors to 0.
    // Kind 10 gives the same 99 on that bench. On bench 2 the keyed-in case would compute 250 × 80
    // / 100 = 200 from the meter, yet returns the 66 and 55 handed in. Bench 122 with fudge 1.1
    // gives 110, with no leakage.
    Check({
        // Own bench: CCFM = (F × ACFM − L)+, ACFM stays as delivered.
        {"own bench", 130, {}, {.acfm = 100}, 100, 99, 1.02, 3},
        {"own bench below leakage", 130, {}, {.acfm = 2}, 2, 0, 1.02, 3},
        {"own bench keyed in", 130, {}, {.acfm = 100}, 100, 99, 1.02, 3, 10},
        {"keyed in stays as entered",
         2,
         {{3, 250}},
         {.range = 3, .meter = 80, .ccfm = 55, .acfm = 66},
         66,
         55,
         1,
         0,
         10},
        {"D series", 122, {}, {.acfm = 100}, 100, 110, 1.1},
    });
}

// Weather correction leaves ACFM at 50. At 100 F it multiplies CCFM by 1.00698, giving 50.349;
// that is (f + 3) / 4 with f = 1.0279295, the quarter form checked in the density test. At 70 F
// and 29.92 the factor is 1. On bench 9, mode 1 moves 200 to 198.446 on intake and to 201.554 on
// exhaust, the same 1.554 either way, while mode 4 leaves 200.
TEST(ReadingToFlow, BrandOneAndTwoBenches)
{
    // Calibration 250 at meter 80 gives 200 ACFM. At depression 25 CCFM equals it. At the default
    // 28, CCFM is 200 × 0.99715 = 199.43 on intake and 200 × 1.0024 = 200.48 on exhaust, the
    // factors TestPressureFactor returns below for ranges 3 and −3. With fudge 1.1 and leakage −2,
    // 1.1 × 50 + 2 = 57.2 for both flows, and 5 − 10 floors to 0.
    Check({
        {"intake at test depression", 2, {{3, 250}}, {.range = 3, .meter = 80, .depression = 25}, 200, 200},
        {"intake above test depression", 2, {{3, 250}}, {.range = 3, .meter = 80}, 200, 199.43},
        {"exhaust above test depression", 2, {{-3, 250}}, {.range = -3, .meter = 80}, 200, 200.48},
        {"adjustment and leakage", 1, {{1, 100}}, {.range = 1, .meter = 50, .depression = 25}, 57.2, 57.2, 1.1, -2},
        {"reading below leakage floors at 0", 3, {{1, 100}}, {.range = 1, .meter = 5, .depression = 25}, 0, 0, 1, 10},
        {"weather correction at standard air",
         4,
         {{1, 100}},
         {.range = 1, .meter = 50, .depression = 25},
         50,
         50,
         1,
         0,
         5,
         true},
        {"weather correction at 100 F",
         4,
         {{1, 100}},
         {.range = 1, .meter = 50, .t1 = 100, .depression = 25},
         50,
         50.349,
         1,
         0,
         5,
         true},
        // Bench 8 works in mode 5 (no probe correction).
        {"kind 8", 8, {{2, 300}}, {.range = 2, .meter = 50, .t1 = 90}, 150, 150},
        // Mode 1 corrects with the probe difference: intake down, exhaust up.
        {"kind 9 mode 1 intake", 9, {{12, 1}, {2, 200}}, {.range = 2, .meter = 100, .t1 = 80}, 198.446, 198.446},
        {"kind 9 mode 1 exhaust", 9, {{12, 1}, {-2, 200}}, {.range = -2, .meter = 100, .t1 = 80}, 201.554, 201.554},
        {"kind 9 mode 4", 9, {{12, 4}, {2, 200}}, {.range = 2, .meter = 100, .t1 = 80}, 200, 200},
    });
}

TEST(ReadingToFlow, BenchModeIsWrittenToIntakeCalibration12)
{
    struct ModeCase {
        int bench;
        double cal12;
        float expected;
    };
    for (const ModeCase& m :
         std::vector<ModeCase>{{9, 2.5, 3}, {9, 7, 3}, {9, -1, 3}, {9, 0, 0}, {9, 6, 6}, {8, 1, 5}, {2, 2.5, 2.5}}) {
        SCOPED_TRACE(testing::Message() << "bench " << m.bench << " cal12 " << m.cal12);
        // The expected flows of 0 only fill the aggregate; this test reads back the calibration
        // and ignores the flows.
        Case c{"", m.bench, {{12, m.cal12}, {1, 100}}, {.meter = 50}, 0, 0};
        FlowTest t = BenchTest(c);
        RunReading(t, c.in);
        EXPECT_EQ(t.IERangeCal(12), m.expected);
        EXPECT_EQ(t.IERangeCal(-12), 0.0f);
    }
}

TEST(ReadingToFlow, SquareRootBenches)
{
    Check({
        {"FD375KD", 35, {}, {.meter = 4}, 333.06, 333.06},
        {"JKM at standard air", 40, {{1, 10}}, {.meter = 0.075f}, 10, 10},
        {"JKM leakage floors", 40, {{1, 10}}, {.meter = 0.075f}, 0, 0, 1, 12},
        {"ideal orifice", 10, {{1, 100}}, {.meter = 25}, 50, 50},
        {"ideal orifice at 100 F", 10, {{1, 100}}, {.meter = 25, .t1 = 100}, 50, 50.349},
        {"pitot and pipe", 70, {{1, 12}}, {.meter = 1}, 3145.05, 3145.05},
        // Sonic flow: probe term with −20 on intake, +20 on exhaust; CCFM as given.
        {"sonic flow intake", 60, {{1, 100}}, {.meter = 25, .ccfm = 42}, 50.7636, 42},
        {"sonic flow exhaust", 60, {{-1, 100}}, {.range = -1, .meter = 25, .ccfm = 42}, 49.2364, 42},
    });
}

// With leakage −5 the ideal orifice still gives 0, not 0 + 5, so leakage does not lift a negative
// reading above zero flow.
TEST(ReadingToFlow, NegativeMeterReadingGivesNoFlowWhereItMeetsARoot)
{
    Check({
        {"FD375KD", 35, {}, {.meter = -1}, 0, 0},
        {"JKM", 40, {{1, 10}}, {.meter = -1}, 0, 0},
        {"ideal orifice", 10, {{1, 100}}, {.meter = -1}, 0, 0},
        {"ideal orifice negative leakage", 10, {{1, 100}}, {.meter = -1}, 0, 0, 1, -5},
        {"sonic flow keeps CCFM", 60, {{1, 100}}, {.meter = -1, .ccfm = 42}, 0, 42},
        {"pitot and pipe", 70, {{1, 12}}, {.meter = -1}, 0, 0},
    });
}

// Cal × meter / 100 gives 100 for cal 200 at 50. The signed probe cases, at T1 80 and 60 against
// T2 70, get 100 × 0.992364 and 100 × 1.007636. J series CCFM follows RangeCorrection: 106.07 for
// range 2 and 0 for range 3. On FMA, leakage 120 comes off before the probe factor, (100 − 120) ×
// 0.992364 = −19.8473, and is not floored. Calibration −200 gives −100 × 1.007636. Air speed at
// 100 F multiplies CCFM by the full factor 1.02793.
TEST(ReadingToFlow, LinearBenches)
{
    Check({
        {"air speed", 20, {{1, 2}}, {.meter = 1000}, 21.8166, 21.8166},
        {"air speed at 100 F (square-root density)", 20, {{1, 2}}, {.meter = 1000, .t1 = 100}, 21.8166, 22.4259},
        {"int aero", 80, {{1, 50}}, {.meter = 2, .t1 = 100}, 100, 100},
        {"SF110 signed probe difference", 0, {{1, 200}}, {.meter = 50, .t1 = 80}, 99.2364, 99.2364},
        {"R-105 signed probe difference", 100, {{1, 200}}, {.meter = 50, .t1 = 60}, 100.7636, 100.7636},
        {"J series range 2", 120, {{2, 200}}, {.range = 2, .meter = 50}, 100, 106.07},
        {"J series range 3", 120, {{3, 200}}, {.range = 3, .meter = 50}, 100, 0},
        {"S series", 121, {{1, 200}}, {.meter = 50, .t1 = 100}, 100, 100},
        {"K series", 123, {{-2, 200}}, {.range = -2, .meter = 50, .t1 = 100}, 100, 100},
        {"FMA", 140, {{1, 200}}, {.meter = 50, .t1 = 80}, 99.2364, 99.2364},
        {"FMA below leakage is negative", 140, {{1, 200}}, {.meter = 50, .t1 = 80}, -19.8473, -19.8473, 1, 120},
        {"FMA negative calibration flips the probe term",
         140,
         {{1, -200}},
         {.meter = 50, .t1 = 80},
         -100.7636,
         -100.7636},
        {"unknown bench kind", 77, {{1, 200}}, {.meter = 50}, 100, 100},
    });
}

// High flow special expects 39 from slots 1 = 10 and 2 = 1 at a reading of 3, which equals 10 × 3
// + 1 × 3². Humidity and barometer 29.0 are the last two positional fields. ACFM stays 39 in every
// variant, so only CCFM moves with slots −11, 9, −9 and the humidity.
TEST(ReadingToFlow, FlowDataBenches)
{
    // Shared calibration set. Each variant copies it and adds slots, so its results differ only
    // through those additions: 7 and 8 for the large bench, 10 and −10 for the fit, −9 for the
    // SCFM correction.
    const Cals fd = {{1, 29.0}, {2, 28.5}, {3, 28.0}, {4, 27.5}, {5, 27.0}, {6, 26.5}, {11, 100}, {-11, 10}};
    Cals eightPoints = fd;  // points 7 and 8 off the straight line of 1..6
    eightPoints.insert(eightPoints.end(), {{7, 25.0}, {8, 24.0}});
    Cals lsq = fd;
    lsq.insert(lsq.end(), {{10, 30}, {-10, 0.5}});
    Cals scfm = fd;
    scfm.push_back({-9, 1243});
    // Meter 0 at depression 0 with leakage 2 returns −2 for both flows, not floored here, while a
    // negative meter gives 0. The exhaust case gets 0 because only intake points are set. A second
    // temperature on bench 50 moves both flows away from the single-temperature 29.5058 and
    // 28.1669.
    Check({
        {"regular between points", 31, fd, {.meter = 2.5f}, 29.5058, 28.1669},
        {"regular below point 1", 31, fd, {.meter = 0.5f}, 6.0771, 5.8013},
        {"meter 0 gives minus the leakage", 31, fd, {.range = 0, .meter = 0, .depression = 0}, -2, -2, 1, 2},
        {"negative meter", 31, fd, {.meter = -1}, 0, 0, 1, 2},
        {"two temperatures", 50, fd, {.meter = 2.5f, .t2 = 80}, 30.2611, 28.8883},
        {"exhaust without exhaust points", 31, fd, {.range = -1, .meter = 2.5f, .t1 = 80}, 0, 0},
        // Large: eight points, so a reading of 7.5 lies between points 7 and 8;
        // the others stop at point 6 and go on along its last segment.
        {"large between points 7 and 8", 32, eightPoints, {.meter = 7.5f}, 76.7672, 73.2838},
        {"regular beyond point 6", 31, eightPoints, {.meter = 7.5f}, 80.6839, 77.0228},
        {"LSQ fit", 33, lsq, {.meter = 3.2f}, 94.2930, 90.0144},
        // "Correct to SCFM" (1243) takes the density form of the viscosity term.
        {"regular at 80 F", 31, fd, {.meter = 2.5f, .t1 = 80}, 29.5058, 27.7637},
        {"regular at 80 F to SCFM", 31, scfm, {.meter = 2.5f, .t1 = 80}, 29.5058, 27.2495},
        // High flow special, humidity steps skipped outside 0..90 %.
        {"high flow special",
         34,
         {{1, 10}, {2, 1}, {-11, 29.92}},
         {.meter = 3},
         39,
         35.1162,
         1,
         0,
         5,
         false,
         200,
         29.0},
        {"high flow special corrected",
         34,
         {{1, 10}, {2, 1}, {-11, 29.92}, {9, 68}, {-9, 1}},
         {.meter = 3, .t1 = 80},
         39,
         33.7488,
         1,
         0,
         5,
         false,
         0,
         29.0},
        {"high flow special in a humidity band",
         34,
         {{1, 10}, {2, 1}, {-11, 29.92}, {9, 68}, {-9, 1}},
         {.meter = 3, .t1 = 75},
         39,
         34.1419,
         1,
         0,
         5,
         false,
         55,
         29.0},
        {"high flow special in a humidity band, no correction",
         34,
         {{1, 10}, {2, 1}, {-11, 29.92}, {9, 68}},
         {.meter = 3, .t1 = 75},
         39,
         34.8068,
         1,
         0,
         5,
         false,
         55,
         29.0},
    });
}

// Meriam expects 88 from slots 1 = 20 and 2 = 0.5 at reading 4, equal to 20 × 4 + 0.5 × 4².
// Exhaust slots of 10 and 0.25 give 10 × 4 + 0.25 × 16 = 44. At T1 68, equal to slot 9, CCFM
// equals ACFM. With slot 10 at 1, Dwyer range 3 returns range 1's result, and a zero reading gives
// no flow.
TEST(ReadingToFlow, DwyerAndMeriam)
{
    const Cals dwyer = {{10, 1}, {1, 0.6}, {2, 2.0}};
    Cals dwyerExp = dwyer;
    dwyerExp.push_back({3, 0.9});
    const Cals meriam = {{1, 20}, {2, 0.5}, {-1, 10}, {-2, 0.25}, {9, 68}};
    Cals scfm = meriam;
    scfm.push_back({-9, 1});
    scfm.push_back({-11, 29.92});
    Cals sensor = scfm;
    sensor.push_back({8, 1});
    // The two humidity cases give the same 84.4121. The first reads humidity 45 from the
    // condition; the second, with slot 8 set, takes 45 from T2 and ignores the condition's 80.
    Check({
        {"dwyer intake", 90, dwyer, {.meter = 4, .t1 = 60}, 107.7675, 107.7675},
        {"dwyer exhaust", 90, dwyer, {.range = -1, .meter = 4, .t1 = 60}, 100.5955, 100.5955},
        {"dwyer exponent", 90, dwyerExp, {.meter = 4, .t1 = 60}, 67.49, 67.49},
        {"dwyer range beyond count uses range 1", 90, dwyer, {.range = 3, .meter = 4, .t1 = 60}, 107.7675, 107.7675},
        {"dwyer zero reading", 90, dwyer, {.meter = 0, .t1 = 60}, 0, 0},
        {"meriam viscosity only", 110, meriam, {.meter = 4, .t1 = 80}, 88, 86.4868},
        {"meriam exhaust coefficients", 110, meriam, {.range = -1, .meter = 4, .t1 = 68}, 44, 44},
        {"meriam to SCFM", 110, scfm, {.meter = 4, .t1 = 80, .aux = 29.0f}, 88, 81.9728},
        // In a humidity band: the sensor's T2 is the humidity when intake 8 says
        // there is a sensor, else the condition's humidity.
        {"meriam humidity from the condition",
         110,
         scfm,
         {.meter = 4, .t1 = 75, .t2 = 70, .aux = 29.5f},
         88,
         84.4121,
         1,
         0,
         5,
         false,
         45},
        {"meriam humidity from the sensor",
         110,
         sensor,
         {.meter = 4, .t1 = 75, .t2 = 45, .aux = 29.5f},
         88,
         84.4121,
         1,
         0,
         5,
         false,
         80},
    });
}

// Each case sets up a value that would be a zero divisor, and each expects a finite result. The
// high flow case lacks slot −11, and its CCFM then equals the 39 ACFM.
TEST(ReadingToFlow, DivisorsOfZeroGiveFiniteDocumentedResults)
{
    const Cals meriam = {{1, 20}, {2, 0.5}, {9, 70}, {-9, 1}};
    Cals withBaro = meriam;
    withBaro.push_back({-11, 29.92});
    Check({
        // Above 90 % humidity the dry-air viscosity stands in: at 70 F and
        // standard temperature 70 F the viscosity ratio is 1.
        {"meriam humid air", 110, withBaro, {.meter = 4, .aux = 29.92f}, 88, 88 * 0.991137, 1, 0, 5, false, 95},
        // A standard barometer of 0 skips the pressure ratio.
        {"meriam no standard barometer", 110, meriam, {.meter = 4, .aux = 29.0f}, 88, 88 * 0.999966},
        // A calibration pressure of 0 skips the pressure ratio.
        {"high flow special no calibration pressure", 34, {{1, 10}, {2, 1}}, {.meter = 3}, 39, 39, 1, 0, 5, false, 200},
    });
}

// 29 benches, five temperatures, five meter readings and eight ranges make 5800 readings. ASSERT
// stops at the first non-finite flow, and its message names the inputs.
TEST(ReadingToFlow, NeverStoresNaNOrInfinity)
{
    // Hostile inputs on every bench kind: temperatures at and below absolute
    // zero, huge and negative readings, zero and negative calibration.
    const std::vector<int> benches = {0,  1,  2,  3,  4,  8,   9,   10,  20,  31,  32,  33,  34,  35, 40,
                                      50, 60, 70, 80, 90, 100, 110, 120, 121, 122, 123, 130, 140, 999};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> temps = {-459.67f, -600, 70, 1e30f, nan};
    const std::vector<float> meters = {-5, 0, 3.5f, 1e30f, nan};
    // One calibration set for every bench: negative, zero and 1e30 values, slot −11 at 0, and slot
    // 8 set so that T2 is read as the sensor humidity.
    const Cals cals = {{1, -3}, {2, 0}, {3, 1e30}, {9, -500}, {10, 1e30}, {-11, 0}, {-9, 1243}, {-10, -1}, {8, 1}};
    for (int bench : benches) {
        for (float t : temps) {
            for (float m : meters) {
                // The int minimum is written as −2147483647 − 1 because the literal 2147483648
                // does not fit in int, so negating it would not give an int.
                for (int range : {-2147483647 - 1, -3, -1, 0, 1, 2, 3, 2147483647}) {
                    // Positional tail: fudge 1, leakage 0, kind 5, weather correction on, humidity
                    // 95 and barometer 0. With T2 at 95 and slot 8 set, the sensor humidity is
                    // also 95.
                    Case c{"",   bench,
                           cals, {.range = range, .meter = m, .t1 = t, .t2 = 95, .aux = 0, .ccfm = 10, .acfm = 10},
                           0,    0,
                           1,    0,
                           5,    true,
                           95,   0};
                    FlowTest test = BenchTest(c);
                    const auto [ac, cc] = RunReading(test, c.in);
                    ASSERT_TRUE(std::isfinite(ac) && std::isfinite(cc))
                        << "bench " << bench << " T1 " << t << " meter " << m << " range " << range;
                }
            }
        }
    }
}

// 1.0279295 is √(559.67 / 529.67), the ratio of 100 F and 70 F measured from −459.67 F, which is
// why the factor is 1 at 70 F. A quarter-form bench gets (f + 3) / 4 = 1.00698 at 100 F.
TEST(FlowFactors, DensityCorrectionIsOneAtStandardAirForEveryBrand)
{
    for (int bench : {0, 2, 8, 10, 20, 31, 40, 60, 70, 80, 90, 100, 110, 120, 130, 140}) {
        FlowTest t;
        t.BenchKind = bench;
        EXPECT_NEAR(DensityCorrection(70, 29.92, t), 1.0, 1e-6) << "bench " << bench;
    }
    // Brands 4, 6 and 8 take the full square root; the others a quarter of it.
    FlowTest full, quarter;
    full.BenchKind = 70;
    quarter.BenchKind = 10;
    const double f = DensityCorrection(100, 29.92, full);
    EXPECT_NEAR(f, 1.0279295, 1e-5);
    EXPECT_NEAR(DensityCorrection(100, 29.92, quarter), (f + 3) / 4, 1e-9);
    // A barometer of 0 takes the standard density: factor 1.
    EXPECT_NEAR(DensityCorrection(100, 0, full), 1.0, 1e-9);
}

// TestPressureFactor is 1 at depression 25. At 28 it gives 0.99715 for a positive range, and
// 1.0024 for a negative range and for range 0. RangeCorrection leaves ranges 1 and −1 unchanged
// and returns 0 for ranges 0 and 3. On ranges 2 and −2 the change depends on the flow: 100 on
// range −2 stays 100, while 180 drops to 177.
TEST(FlowFactors, TestPressureFactorAndRangeCorrection)
{
    EXPECT_NEAR(TestPressureFactor(28, 3), 0.99715, 1e-9);
    EXPECT_NEAR(TestPressureFactor(28, -3), 1.0024, 1e-9);
    EXPECT_NEAR(TestPressureFactor(28, 0), 1.0024, 1e-9);
    EXPECT_DOUBLE_EQ(TestPressureFactor(25, 1), 1.0);

    struct RC {
        double q;
        int range;
        double expected;
    };
    for (const RC& c : std::vector<RC>{{100, 2, 106.0714},
                                       {140, 2, 148.5},
                                       {200, 2, 202.5},
                                       {180, -2, 177},
                                       {100, -2, 100},
                                       {220, -2, 215.8828},
                                       {100, 3, 0},
                                       {100, 1, 100},
                                       {100, -1, 100},
                                       {100, 0, 0}}) {
        EXPECT_NEAR(RangeCorrection(c.q, c.range), c.expected, 1e-4) << c.q << " range " << c.range;
    }
}
