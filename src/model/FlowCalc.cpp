// From a bench reading to flows, and the derived columns of a test.
#include "model/FlowCalc.h"

#include "model/BenchKind.h"
#include "model/FlowTest.h"
#include "model/TestCondition.h"
#include "model/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brantel {

namespace {

// Correction per °F of difference between the two temperature probes of the
// benches that measure it across the flow element.
constexpr double kProbeDifference = 0.0007636363636363637;
constexpr double kPi = 3.141592654;
constexpr double kWaterPerMercury = 13.5951;

double pos(double v) { return v > 0 ? v : 0; }

bool IsWhole(double v) { return std::floor(v) == v; }

// Whole number nearest to v (halves to even), kept within lo..hi so that no
// stored value, however large, overflows the conversion.
int RoundWithin(double v, int lo, int hi)
{
    if (!(v >= lo)) return v > hi ? hi : lo;  // also NaN -> lo
    if (v > hi) return hi;
    return int(std::nearbyint(v));
}

// An input that is not a number counts as 0.
double Input(float v) { return std::isfinite(v) ? double(v) : 0.0; }

// ---- Bench rules --------------------------------------------------------------
//
// Each bench kind has one rule that turns a reading into flows; the table
// kBenchFlowRules below says which. A rule sees the reading with every input
// made finite, the flows given (ACFM is an input of the benches whose
// electronics deliver it) and the test, and returns both flows as doubles.

struct Flows {
    double acfm;
    double ccfm;
};

struct Reading {
    FlowTest& test;
    int Range;  // signed range number: +n intake, -n exhaust
    double Meter, T1, T2, Depression, Aux;
    Flows given;
    double F, L, B;  // the condition's adjustment factor, leakage and barometer

    const TestCondition& Condition() const { return test.Condition; }
    // Calibration of a signed index: 1..12 intake, -1..-12 exhaust, else 0.
    double Cal(int i) const { return test.IERangeCal(i); }
    double RangeCal() const { return Cal(Range); }
    double Density() const { return DensityCorrection(T1, B, test); }
};

using BenchRule = Flows (*)(Reading& r);

// Base flows of the benches whose meter reads a percentage of the range's
// flow, the square of it (orifice plates), or the flow itself.
double PercentOfRange(const Reading& r) { return pos(0.01 * r.Meter * r.RangeCal() - r.L); }
double OrificeFlow(const Reading& r) { return pos(r.Meter < 0 ? 0.0 : r.RangeCal() * std::sqrt(0.01 * r.Meter) - r.L); }

// Flow corrected to standard air density by the weather factor.
Flows DensityCorrected(const Reading& r, double v)
{
    const double acfm = r.F * v;
    return {acfm, acfm * r.Density()};
}

// Benches with two temperature probes across the flow element: the signed
// difference corrects both flows.
Flows ProbeDifferenceRule(Reading& r)
{
    const double f = r.F * PercentOfRange(r) * (1 - (r.T1 - r.T2) * kProbeDifference);
    return {f, f};
}

// SF300, SF600, SF1200: corrected to the test depression of 25 inches, and
// to the weather when the condition asks for it.
Flows SuperflowRule(Reading& r)
{
    const double acfm = r.F * PercentOfRange(r);
    double ccfm = acfm * TestPressureFactor(r.Depression, r.Range);
    if (r.Condition().WeatherCorrection) ccfm = ccfm * r.Density();
    return {acfm, ccfm};
}

// SF1020 and Flow Com electronics work in a mode that the test keeps in its
// intake calibration 12; modes 0 and 1 correct by the probe difference.
Flows SuperflowModeRule(Reading& r, int mode)
{
    double acfm = r.F * PercentOfRange(r);
    double ccfm = acfm;
    r.test.SetIERangeCal(12, float(mode));
    if (mode <= 1) {
        const double d = std::fabs(r.T1 - r.T2) * 0.000777;
        acfm = r.Range > 0 ? acfm * (1 - d) : acfm * (1 + d);
        ccfm = acfm;
    }
    if (r.Condition().WeatherCorrection) ccfm = ccfm * r.Density();
    return {acfm, ccfm};
}

Flows SF1020Rule(Reading& r) { return SuperflowModeRule(r, 5); }

Flows FlowComRule(Reading& r)
{
    const double c12 = r.Cal(12);
    return SuperflowModeRule(r, (IsWhole(c12) && c12 >= 0 && c12 <= 6) ? int(c12) : 3);
}

Flows IdealOrificeRule(Reading& r) { return DensityCorrected(r, OrificeFlow(r)); }

// The meter reads an air speed in feet per minute through a pipe whose
// diameter is the range calibration.
Flows AirSpeedRule(Reading& r)
{
    const double cal = r.RangeCal();
    return DensityCorrected(r, pos(r.Meter * kPi * (cal / 2) * (cal / 2) / 144 - r.L));
}

// Flow Data benches: a negative meter reading gives no flow.
Flows FlowDataHighFlowRule(Reading& r)
{
    if (r.Meter < 0) return {0, 0};
    const TestCondition& c = r.Condition();
    const double Meter = r.Meter, T1 = r.T1;
    double acfm = Meter * r.Cal(1) + Meter * Meter * r.Cal(2);
    double ccfm = acfm;
    // A calibration pressure of 0 means "not set": the pressure ratio is
    // skipped rather than dividing by it.
    if (r.Cal(-11) != 0) ccfm = acfm * (r.B - r.Depression / kWaterPerMercury) / r.Cal(-11);
    const double rh = c.Humidity;
    if (rh < 0 || rh > 90 || T1 < 40 || T1 > 100) return {acfm, ccfm};
    const double Ts = r.Cal(9);
    const double muT = AirViscosity(float(rh), float(T1));
    if (muT > 0) ccfm = ccfm * AirViscosity(0, float(Ts)) / muT;
    if (r.Cal(-9) == 0) return {acfm, ccfm};
    const double kT1 = FahrenheitToKelvin(T1);
    ccfm = ccfm * HumidityFlowFactor(float(rh), float(T1));
    if (kT1 != 0) ccfm = ccfm * FahrenheitToKelvin(Ts) / kT1;
    return {acfm, ccfm};
}

// Flow Data Regular, Large, LSQ Fit and 2 Temperature: interpolation
// between calibration points at whole meter readings.
Flows FlowDataPointsRule(Reading& r)
{
    if (r.Meter < 0) return {0, 0};
    const int kind = r.test.BenchKind;
    const double Meter = r.Meter, T1 = r.T1;
    const int Range = r.Range;
    const double cap = kind == BenchKind::FlowDataLarge ? 8 : 6;
    const int n = int(std::min(std::ceil(Meter), cap));
    const int g = Range < 0 ? -1 : 1;
    const double p0 = n < 2 ? 29.92 - g * r.Cal(-11) / kWaterPerMercury : r.Cal(g * (n - 1));
    const double p1 = n == 0 ? 0.0 : r.Cal(g * n);
    const double q = p0 + (p1 - p0) * (Meter - n + 1);
    double base;
    if (kind == BenchKind::FlowDataLSQFit) base = (Meter * r.Cal(10) + Meter * Meter * r.Cal(-10)) * q / 29.92;
    else base = Meter * r.Cal(11) * q / 239.36;
    const bool twoTemp = kind == BenchKind::FlowData2Temp;
    double acfm = twoTemp ? r.F * base * (1 + 0.00128 * (r.T2 - 60)) : r.F * base;
    acfm = acfm - r.L;

    const double TR = T1 + 459.67, TK = TR / 1.8;
    const double mu = 14.58 * std::pow(TK, 1.5) / (110.4 + TK);
    double f;
    if (twoTemp || r.Cal(-9) == 1243) f = 96332.05 / (TR * mu);
    else f = 181.87 / mu;
    double ccfm = acfm * f * r.B / 29.92;
    if (Range != 0) {
        const double k = g * kWaterPerMercury;
        const double u = 29.92 - r.Cal(-11) / k;
        if (u != 0) ccfm = ccfm * (29.92 - r.Depression / k) / u;
    }
    return {acfm, ccfm};
}

// A negative meter reading cannot reach the square root: flow 0.
Flows FD375KDRule(Reading& r)
{
    const double acfm = r.Meter < 0 ? 0.0 : 166.53 * std::sqrt(r.Meter) * r.F;
    return {acfm, acfm};
}

Flows JKMRule(Reading& r)
{
    const double v = r.Meter < 0 ? 0.0 : pos(r.Cal(1) * std::sqrt(r.Meter / 0.075) - r.L);
    return DensityCorrected(r, v);
}

// Only the actual flow is computed here: the corrected flow stays the one
// given (the live reading's, or the stored column).
Flows SonicFlowRule(Reading& r)
{
    const double cc = r.Range < 0 ? 20.0 : -20.0;
    return {r.F * OrificeFlow(r) * (1 - (r.T1 - r.T2 + cc) * kProbeDifference), r.given.ccfm};
}

// A pitot tube in a pipe whose diameter is the range calibration.
Flows PitotAndPipeRule(Reading& r)
{
    const double d = r.RangeCal();
    const double area = kPi * (d / 2) * (d / 2) / 144;
    const double v = r.Meter < 0 ? 0.0 : pos(4004.4 * std::sqrt(r.Meter) * area - r.L);
    return DensityCorrected(r, v);
}

Flows IntAeroRule(Reading& r)
{
    const double f = r.F * pos(r.Meter * r.RangeCal() - r.L);
    return {f, f};
}

Flows DwyerRule(Reading& r)
{
    const TestCondition& c = r.Condition();
    double T = r.T1 + 459.67;
    if (T == 0) T = 519.67;
    double P = c.Barometer == 0 ? 14.695481 : c.Barometer / 2.036;
    P = r.Range < 0 ? P + r.Depression / 27.71 : P - r.Depression / 27.71;
    double v = 0;
    if (P != 0) {
        const double x = r.Meter * P / T;
        if (x > 0) {
            int nr = RoundWithin(r.Cal(10), -1, 4);
            if (nr < 1 || nr > 3) nr = 1;
            int m = r.Range < 0 ? -RoundWithin(r.Range, -4, 0) : RoundWithin(r.Range, 0, 4);
            if (m < 1 || m > nr) m = 1;
            const double a = r.Cal(3 * m - 2), b = r.Cal(3 * m - 1), e = r.Cal(3 * m);
            v = 128.8 * a * b * b * std::sqrt(x) * 14.7 / P * T / 519.67;
            if (e != 0) v = std::pow(v, e);
        }
    }
    const double acfm = r.F * pos(v - c.Leakage);
    return {acfm, acfm};
}

// Laminar flow element: no adjustment factor, no leakage.
Flows MeriamRule(Reading& r)
{
    const TestCondition& c = r.Condition();
    const double Meter = r.Meter, T1 = r.T1;
    const int i = r.Range < 0 ? -1 : 1;
    const double acfm = Meter * r.Cal(i) + Meter * Meter * r.Cal(2 * i);
    const double rh = r.Cal(8) != 0 ? r.T2 : c.Humidity;
    const double Ts = r.Cal(9);
    // Above 90 % humidity the viscosity table has no band (it gives 0); the
    // dry-air viscosity at the same temperature stands in for it.
    double muT = AirViscosity(float(rh), float(T1));
    if (!(muT > 0)) muT = AirViscosity(0, float(T1));
    double ccfm = muT > 0 ? acfm * AirViscosity(0, float(Ts)) / muT : acfm;
    if (r.Cal(-9) == 0) return {acfm, ccfm};
    ccfm = ccfm * HumidityFlowFactor(float(rh), float(T1));
    // A standard barometer of 0 means "not set": no pressure ratio.
    if (r.Cal(-11) != 0) ccfm = ccfm * r.Aux / r.Cal(-11);
    const double kT1 = FahrenheitToKelvin(T1);
    if (kT1 != 0) ccfm = ccfm * FahrenheitToKelvin(Ts) / kT1;
    return {acfm, ccfm};
}

Flows MiradoJRule(Reading& r)
{
    const double acfm = r.F * PercentOfRange(r);
    return {acfm, RangeCorrection(acfm, r.Range)};
}

Flows MiradoUncorrectedRule(Reading& r)
{
    const double acfm = r.F * PercentOfRange(r);
    return {acfm, acfm};
}

// The electronics deliver ACFM, read or typed in.
Flows MiradoDRule(Reading& r) { return {r.given.acfm, r.F * r.given.acfm}; }
Flows BrantelRule(Reading& r) { return {r.given.acfm, pos(r.F * r.given.acfm - r.L)}; }

// Probe difference taken unsigned, turned round by a negative calibration;
// the flow is not floored.
Flows FMARule(Reading& r)
{
    const double cal = r.RangeCal();
    const double v = 0.01 * r.Meter * cal - r.L;
    double d = std::fabs(r.T1 - r.T2);
    if (cal < 0) d = -d;
    const double f = r.F * v * (1 - d * kProbeDifference);
    return {f, f};
}

// Every bench kind that is not in the table.
Flows OtherBenchRule(Reading& r) { return DensityCorrected(r, PercentOfRange(r)); }

struct BenchFlowRule {
    int Kind;
    BenchRule Rule;
    // Also turns the flows of a keyed-in test: the bench's electronics
    // deliver ACFM, which a keyed-in test holds as well.
    bool KeyedIn = false;
};

constexpr BenchFlowRule kBenchFlowRules[] = {
    {BenchKind::SF110, ProbeDifferenceRule},
    {BenchKind::SF300, SuperflowRule},
    {BenchKind::SF600, SuperflowRule},
    {BenchKind::SF1200, SuperflowRule},
    {BenchKind::SF600Pink, SuperflowRule},
    {BenchKind::SF1020, SF1020Rule},
    {BenchKind::FlowCom, FlowComRule},
    {BenchKind::IdealOrifice, IdealOrificeRule},
    {BenchKind::AirSpeed, AirSpeedRule},
    {BenchKind::FlowDataRegular, FlowDataPointsRule},
    {BenchKind::FlowDataLarge, FlowDataPointsRule},
    {BenchKind::FlowDataLSQFit, FlowDataPointsRule},
    {BenchKind::FlowDataHighFlow, FlowDataHighFlowRule},
    {BenchKind::FD375KD, FD375KDRule},
    {BenchKind::JKMStandard, JKMRule},
    {BenchKind::FlowData2Temp, FlowDataPointsRule},
    {BenchKind::SonicFlow, SonicFlowRule},
    {BenchKind::PitotAndPipe, PitotAndPipeRule},
    {BenchKind::IntAero, IntAeroRule},
    {BenchKind::DwyerDS, DwyerRule},
    {BenchKind::RR105, ProbeDifferenceRule},
    {BenchKind::MeriamLFE, MeriamRule},
    {BenchKind::MiradoJ, MiradoJRule},
    {BenchKind::MiradoS, MiradoUncorrectedRule},
    {BenchKind::MiradoD, MiradoDRule},
    {BenchKind::MiradoK, MiradoUncorrectedRule},
    {BenchKind::Brantel, BrantelRule, true},
    {BenchKind::FMA, FMARule},
};

constexpr BenchFlowRule kOtherBench{-1, OtherBenchRule};

const BenchFlowRule& FlowRuleOf(int benchKind)
{
    for (const BenchFlowRule& b : kBenchFlowRules)
        if (b.Kind == benchKind) return b;
    return kOtherBench;
}

// Flow table lookup: points every 0.05 of lift ratio from 0.05, starting at 0
// for ratio 0; a ratio equal to a point belongs to the segment ending at it.
template <size_t N>
double TableAt(const double (&points)[N], double ratio)
{
    if (ratio <= 0) return 0;
    for (size_t i = 0; i < N; ++i) {
        const double c = 0.05 * double(i + 1);
        if (ratio <= c) {
            const double a = points[i];
            const double b = i == 0 ? 0.0 : points[i - 1];
            return a - (a - b) * (c - ratio) / 0.05;
        }
    }
    return points[N - 1];
}

constexpr double kHemiPoints[] = {35, 65.6, 91, 112.2, 126.2, 136, 140.6, 140.1};
constexpr double kWedgePoints[] = {35, 65.6, 91, 102.7, 110, 114.5};

}  // namespace

float StoreFinite(double value)
{
    const float f = float(value);
    return std::isfinite(f) ? f : 0.0f;
}

double TestPressureFactor(double Depression, int Range)
{
    const double k = Range > 0 ? 0.00095 : -0.0008;
    return 1 + k * (25 - Depression);
}

double RangeCorrection(double q, int Range)
{
    switch (Range) {
    case 1:
    case -1: return q;
    case 2: return q < 140 ? q * 1.0607142857142857 : q + (225 - q) * 0.1;
    case -2:
        if (q < 150) return q;
        if (q < 210) return q + (150 - q) * 0.1;
        return q + 0.188 * (q - 241.9);
    default: return 0;
    }
}

double DensityCorrection(double T, double B, const FlowTest& test)
{
    const double rho = AirDensity(float(T), float(B), test.Condition.HRatio);
    const double r = rho <= 0 ? 1.0 : 1.199504494 / rho;
    // Air Speed, JKM and Pitot & Pipe benches take the whole density ratio's
    // root, every other bench a quarter of it.
    const int brand = test.BenchBrand();
    if (brand == BenchBrand::AirSpeed || brand == BenchBrand::JKM || brand == BenchBrand::PitotAndPipe)
        return std::sqrt(r);
    return (std::sqrt(r) + 3) / 4;
}

double WedgeTable(double ratio) { return TableAt(kWedgePoints, ratio); }
double HemiTable(double ratio) { return TableAt(kHemiPoints, ratio); }

void ReadingToFlow(float& CCFM, float& ACFM, FlowTest& test, int Range, float Meter, float T1, float T2,
                   float Depression, float Aux)
{
    const BenchFlowRule& bench = FlowRuleOf(test.BenchKind);
    const TestCondition& c = test.Condition;
    if (c.Kind == TestKind::ByLiftKeyedIn && !bench.KeyedIn) return;  // keyed-in flows stay as entered
    Reading r{test,          Range,
              Input(Meter),  Input(T1),
              Input(T2),     Input(Depression),
              Input(Aux),    {Input(ACFM), Input(CCFM)},
              c.FudgeFactor, c.Leakage,
              c.Barometer};
    const Flows f = bench.Rule(r);
    ACFM = StoreFinite(f.acfm);
    CCFM = StoreFinite(f.ccfm);
}

double PotentialFlow(const FlowTest& test, double Depression, double lift)
{
    const TestCondition& c = test.Condition;
    const double D = c.ValveDiameter(), S = c.StemDiameter();
    const int M = c.StdFlowMethod;
    const double N = c.NumValves() == 0 ? 1.0 : double(c.NumValves());
    double p;
    if (M == 3) {
        if (D <= 0 || Depression <= 0) return 0;
        p = 146 * std::sqrt(Depression / 28) * 0.7853981635 * D * D;
    } else {
        if (D <= 0 || Depression <= 0 || lift <= 0 || S >= D) return 0;
        switch (M) {
        case 0: p = 4.293509960466666 * std::sqrt(423.943) * D * std::sqrt(Depression) * lift; break;
        case 1: p = WedgeTable(lift / D) * 0.7853981635 * (D * D - S * S) * std::sqrt(Depression / 48); break;
        case 2: p = HemiTable(lift / D) * 0.7853981635 * (D * D - S * S) * std::sqrt(Depression / 48); break;
        default: p = 0;
        }
    }
    return p * N;
}

double AreaFlow(const FlowTest& test, double Depression, double area, double lift)
{
    const int M = test.Condition.StdFlowMethod;
    if (M == 3) {
        if (area <= 0 || Depression <= 0) return 0;
        return 146 * std::sqrt(Depression / 28) * area;
    }
    if (area <= 0 || Depression <= 0 || lift <= 0) return 0;
    const double De = 2 * std::sqrt(area / kPi);
    switch (M) {
    case 0: return 4.293509960466666 * std::sqrt(423.943) * De * std::sqrt(Depression) * lift;
    case 1: return WedgeTable(lift / De) * area * std::sqrt(Depression / 48);
    case 2: return HemiTable(lift / De) * area * std::sqrt(Depression / 48);
    default: return 0;
    }
}

// ---- FlowTest members ----------------------------------------------------

void FlowTest::ReCalcAll()
{
    TestCondition& c = Condition;
    if (c.Kind == TestKind::PortMap) {
        // Every region a plane can hold is recomputed, so a plane of more than
        // 16 regions never keeps velocities from an older barometer.
        for (int plane = 1; plane <= TestCondition::kPlanes; ++plane) {
            const float t = c.PlaneTemperature(plane);
            for (int region = 1; region <= PlaneRecord::kRegions; ++region) {
                const float dp = c.PlaneInches(plane, region);
                if (dp >= 0)
                    c.SetPlaneVelocity(plane, region, StoreFinite(VelocityFromPressure(dp, t, c.Barometer, c.HRatio)));
            }
        }
        return;
    }
    const int n = Records();
    for (int r = 0; r <= n; ++r) {
        float ccfm = FlowData(r, FlowCol::CCFM);
        float acfm = FlowData(r, FlowCol::ACFM);
        const int range = RoundWithin(FlowData(r, FlowDataCode(FlowCol::Range)), -32768, 32767);
        ReadingToFlow(ccfm, acfm, *this, range, FlowData(r, FlowDataCode(FlowCol::Meter)),
                      FlowData(r, FlowCol::Temperature1), FlowData(r, FlowCol::Temperature2),
                      FlowData(r, FlowCol::Depression), FlowData(r, FlowCol::Aux));
        SetFlowData(r, FlowCol::CCFM, ccfm);
        SetFlowData(r, FlowCol::ACFM, acfm);
    }
}

void FlowTest::CalcStdFlowAndDC()
{
    if (!TestKind::IsByLift(Condition.Kind)) return;
    const TestCondition& c = Condition;
    const int n = Records();
    for (int r = 0; r <= n; ++r) {
        const double depression = FlowData(r, FlowCol::Depression);
        const double lift = FlowData(r, FlowCol::Lift);
        const double ccfm = FlowData(r, FlowCol::CCFM);
        const double p = PotentialFlow(*this, depression, lift);
        if (p != 0) {
            SetFlowData(r, FlowCol::Potential, StoreFinite(p));
            SetFlowData(r, FlowCol::ValveCoeff, StoreFinite(ccfm / p));
        } else {
            SetFlowData(r, FlowCol::Potential, 0);
            SetFlowData(r, FlowCol::ValveCoeff, 0);
        }
        for (int j = 1; j <= 4; ++j) {
            double a = c.XArea(c.IsIntake ? j : -j);
            if (a <= 0) a = 0;
            const double f = AreaFlow(*this, depression, a, lift);
            SetFlowData(r, FlowCol::AreaCoeff(j), f != 0 ? StoreFinite(ccfm / f) : 0.0f);
        }
        CalcAVel(r);
    }
}

void FlowTest::CalcAVel(int intJ)
{
    const TestCondition& c = Condition;
    const double ccfm = FlowData(intJ, FlowCol::CCFM);
    for (int j = 1; j <= 4; ++j) {
        const double a = c.XArea(c.IsIntake ? j : -j);
        // 2.4 turns CFM per square inch into feet per second.
        SetFlowData(intJ, FlowCol::AreaVelocity(j), a != 0 ? StoreFinite(2.4 * ccfm / a) : 0.0f);
    }
}

void FlowTest::Calc_Max_Avg_Cfm()
{
    if (!TestKind::HasRecords(Condition.Kind)) {
        MaxCfm = 0;
        AvgCfm = 0;
        return;
    }
    const int n = Records();
    double mx = 0, sum = 0;
    for (int r = 0; r <= n; ++r) {
        const double q = FlowData(r, FlowCol::CCFM);
        mx = std::max(mx, q);
        sum += q;
    }
    MaxCfm = StoreFinite(mx);
    AvgCfm = n > 0 ? StoreFinite(sum / n) : 0.0f;
}

}  // namespace brantel
