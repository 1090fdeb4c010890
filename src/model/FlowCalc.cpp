// From a bench reading to flows, and the derived columns of a test.
#include "model/FlowCalc.h"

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

// Column numbers of the reading table used here.
enum Col {
    ColLift = 1, ColACFM = 2, ColCCFM = 3, ColDepression = 4,
    ColPotential = 20, ColValveCoeff = 21, ColAreaCoeff = 21 /* + j */,
    ColAreaVelocity = 25 /* + j */, ColAux = 30, ColT1 = 31, ColT2 = 32,
    ColRange = 36 /* code of column 33 */, ColMeter = 37 /* code of column 34 */,
};

double pos(double v) { return v > 0 ? v : 0; }

// Calibration of a signed index: 1..12 intake, -1..-12 exhaust, else 0.
double Cal(const FlowTest& test, int i) { return test.IERangeCal(i); }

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

// The three rule families that have their own sections below; each returns
// with ACFM and CCFM set (as doubles) or leaves a guarded value.
struct Flows {
    double acfm;
    double ccfm;
};

Flows FlowDataRules(const FlowTest& test, int Range, double Meter, double T1, double T2,
                    double Depression)
{
    const TestCondition& c = test.Condition;
    const int kind = test.BenchKind;
    const double F = c.FudgeFactor, L = c.Leakage, B = c.Barometer;
    if (Meter < 0) return {0, 0};

    if (kind == 34) {
        double acfm = Meter * Cal(test, 1) + Meter * Meter * Cal(test, 2);
        double ccfm = acfm;
        // A calibration pressure of 0 means "not set": the pressure ratio is
        // skipped rather than dividing by it.
        if (Cal(test, -11) != 0)
            ccfm = acfm * (B - Depression / kWaterPerMercury) / Cal(test, -11);
        const double rh = c.Humidity;
        if (rh < 0 || rh > 90 || T1 < 40 || T1 > 100) return {acfm, ccfm};
        const double Ts = Cal(test, 9);
        const double muT = AirViscosity(float(rh), float(T1));
        if (muT > 0) ccfm = ccfm * AirViscosity(0, float(Ts)) / muT;
        if (Cal(test, -9) == 0) return {acfm, ccfm};
        const double kT1 = FahrenheitToKelvin(T1);
        ccfm = ccfm * HumidityFlowFactor(float(rh), float(T1));
        if (kT1 != 0) ccfm = ccfm * FahrenheitToKelvin(Ts) / kT1;
        return {acfm, ccfm};
    }

    // Bench kinds 31, 32, 33 and 50: interpolation between calibration points
    // at whole meter readings.
    const double cap = kind == 32 ? 8 : 6;
    const int n = int(std::min(std::ceil(Meter), cap));
    const int g = Range < 0 ? -1 : 1;
    const double p0 = n < 2 ? 29.92 - g * Cal(test, -11) / kWaterPerMercury : Cal(test, g * (n - 1));
    const double p1 = n == 0 ? 0.0 : Cal(test, g * n);
    const double q = p0 + (p1 - p0) * (Meter - n + 1);
    double base;
    if (kind == 33)
        base = (Meter * Cal(test, 10) + Meter * Meter * Cal(test, -10)) * q / 29.92;
    else
        base = Meter * Cal(test, 11) * q / 239.36;
    double acfm = kind == 50 ? F * base * (1 + 0.00128 * (T2 - 60)) : F * base;
    acfm = acfm - L;

    const double TR = T1 + 459.67, TK = TR / 1.8;
    const double mu = 14.58 * std::pow(TK, 1.5) / (110.4 + TK);
    double f;
    if (kind == 50 || Cal(test, -9) == 1243)
        f = 96332.05 / (TR * mu);
    else
        f = 181.87 / mu;
    double ccfm = acfm * f * B / 29.92;
    if (Range != 0) {
        const double k = g * kWaterPerMercury;
        const double u = 29.92 - Cal(test, -11) / k;
        if (u != 0) ccfm = ccfm * (29.92 - Depression / k) / u;
    }
    return {acfm, ccfm};
}

double DwyerFlow(const FlowTest& test, int Range, double Meter, double T1, double Depression)
{
    const TestCondition& c = test.Condition;
    double T = T1 + 459.67;
    if (T == 0) T = 519.67;
    double P = c.Barometer == 0 ? 14.695481 : c.Barometer / 2.036;
    P = Range < 0 ? P + Depression / 27.71 : P - Depression / 27.71;
    double v = 0;
    if (P != 0) {
        const double x = Meter * P / T;
        if (x > 0) {
            int nr = RoundWithin(Cal(test, 10), -1, 4);
            if (nr < 1 || nr > 3) nr = 1;
            int m = Range < 0 ? -RoundWithin(Range, -4, 0) : RoundWithin(Range, 0, 4);
            if (m < 1 || m > nr) m = 1;
            const double a = Cal(test, 3 * m - 2), b = Cal(test, 3 * m - 1), e = Cal(test, 3 * m);
            v = 128.8 * a * b * b * std::sqrt(x) * 14.7 / P * T / 519.67;
            if (e != 0) v = std::pow(v, e);
        }
    }
    return pos(v - c.Leakage);
}

Flows MeriamRules(const FlowTest& test, int Range, double Meter, double T1, double T2, double Aux)
{
    const TestCondition& c = test.Condition;
    const int i = Range < 0 ? -1 : 1;
    const double acfm = Meter * Cal(test, i) + Meter * Meter * Cal(test, 2 * i);
    const double rh = Cal(test, 8) != 0 ? T2 : c.Humidity;
    const double Ts = Cal(test, 9);
    // Above 90 % humidity the viscosity table has no band (it gives 0); the
    // dry-air viscosity at the same temperature stands in for it.
    double muT = AirViscosity(float(rh), float(T1));
    if (!(muT > 0)) muT = AirViscosity(0, float(T1));
    double ccfm = muT > 0 ? acfm * AirViscosity(0, float(Ts)) / muT : acfm;
    if (Cal(test, -9) == 0) return {acfm, ccfm};
    ccfm = ccfm * HumidityFlowFactor(float(rh), float(T1));
    // A standard barometer of 0 means "not set": no pressure ratio.
    if (Cal(test, -11) != 0) ccfm = ccfm * Aux / Cal(test, -11);
    const double kT1 = FahrenheitToKelvin(T1);
    if (kT1 != 0) ccfm = ccfm * FahrenheitToKelvin(Ts) / kT1;
    return {acfm, ccfm};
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

bool IsLiftKind(int kind) { return kind == 2 || kind == 5 || kind == 10 || kind == -1; }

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
    case -1:
        return q;
    case 2:
        return q < 140 ? q * 1.0607142857142857 : q + (225 - q) * 0.1;
    case -2:
        if (q < 150) return q;
        if (q < 210) return q + (150 - q) * 0.1;
        return q + 0.188 * (q - 241.9);
    default:
        return 0;
    }
}

double DensityCorrection(double T, double B, const FlowTest& test)
{
    const double rho = AirDensity(float(T), float(B), test.Condition.HRatio);
    const double r = rho <= 0 ? 1.0 : 1.199504494 / rho;
    const int brand = test.BenchBrand();
    if (brand == 4 || brand == 6 || brand == 8) return std::sqrt(r);
    return (std::sqrt(r) + 3) / 4;
}

double WedgeTable(double ratio) { return TableAt(kWedgePoints, ratio); }
double HemiTable(double ratio) { return TableAt(kHemiPoints, ratio); }

void ReadingToFlow(float& CCFM, float& ACFM, FlowTest& test, int Range, float MeterIn,
                   float T1In, float T2In, float DepressionIn, float AuxIn)
{
    const TestCondition& c = test.Condition;
    const int kind = test.BenchKind;
    const int brand = test.BenchBrand();
    const double F = c.FudgeFactor, L = c.Leakage, B = c.Barometer;
    const double Meter = Input(MeterIn), T1 = Input(T1In), T2 = Input(T2In);
    const double Depression = Input(DepressionIn), Aux = Input(AuxIn);
    double acfm = Input(ACFM), ccfm = Input(CCFM);

    auto store = [&] {
        ACFM = StoreFinite(acfm);
        CCFM = StoreFinite(ccfm);
    };

    // The bench's own electronics deliver ACFM; this comes first so that it
    // also holds for keyed-in tests.
    if (kind == 130) {
        ccfm = pos(F * acfm - L);
        return store();
    }
    if (c.Kind == 10) return;  // keyed-in flows stay as entered
    if (kind == 35) {
        // A negative meter reading cannot reach the square root: flow 0.
        acfm = Meter < 0 ? 0.0 : 166.53 * std::sqrt(Meter) * F;
        ccfm = acfm;
        return store();
    }
    if (brand == 5) {
        const Flows fl = FlowDataRules(test, Range, Meter, T1, T2, Depression);
        acfm = fl.acfm;
        ccfm = fl.ccfm;
        return store();
    }
    if (kind == 40) {
        const double v = Meter < 0 ? 0.0 : pos(Cal(test, 1) * std::sqrt(Meter / 0.075) - L);
        acfm = F * v;
        ccfm = acfm * DensityCorrection(T1, B, test);
        return store();
    }
    if (kind == 90) {
        acfm = F * DwyerFlow(test, Range, Meter, T1, Depression);
        ccfm = acfm;
        return store();
    }
    if (kind == 70) {
        const double d = Cal(test, Range);
        const double area = kPi * (d / 2) * (d / 2) / 144;
        const double v = Meter < 0 ? 0.0 : pos(4004.4 * std::sqrt(Meter) * area - L);
        acfm = F * v;
        ccfm = acfm * DensityCorrection(T1, B, test);
        return store();
    }
    if (kind == 110) {
        const Flows fl = MeriamRules(test, Range, Meter, T1, T2, Aux);
        acfm = fl.acfm;
        ccfm = fl.ccfm;
        return store();
    }
    if (kind == 122) {
        ccfm = F * acfm;
        return store();
    }
    if (kind == 140) {
        const double cal = Cal(test, Range);
        const double v = 0.01 * Meter * cal - L;
        double d = std::fabs(T1 - T2);
        if (cal < 0) d = -d;
        acfm = ccfm = F * v * (1 - d * kProbeDifference);
        return store();
    }

    // Every other bench kind.
    double v;
    const double cal = Cal(test, Range);
    if (kind == 10 || kind == 60)
        v = Meter < 0 ? 0.0 : cal * std::sqrt(0.01 * Meter) - L;
    else if (kind == 20)
        v = Meter * kPi * (cal / 2) * (cal / 2) / 144 - L;
    else if (kind == 80)
        v = Meter * cal - L;
    else
        v = 0.01 * Meter * cal - L;
    v = pos(v);

    if (kind == 60) {
        // Only the actual flow is computed here: the corrected flow stays the
        // one given (the live reading's, or the stored column).
        const double cc = Range < 0 ? 20.0 : -20.0;
        acfm = F * v * (1 - (T1 - T2 + cc) * kProbeDifference);
        return store();
    }
    if (kind == 80) {
        acfm = ccfm = F * v;
        return store();
    }
    if (kind == 0 || kind == 100) {
        acfm = ccfm = F * v * (1 - (T1 - T2) * kProbeDifference);
        return store();
    }
    acfm = F * v;
    if (brand == 1 || brand == 2) {
        ccfm = acfm;
        if (kind == 8 || kind == 9) {
            int m = 5;
            if (kind == 9) {
                const double c12 = Cal(test, 12);
                m = (IsWhole(c12) && c12 >= 0 && c12 <= 6) ? int(c12) : 3;
            }
            test.SetIERangeCal(12, float(m));
            if (m <= 1) {
                const double d = std::fabs(T1 - T2) * 0.000777;
                acfm = Range > 0 ? acfm * (1 - d) : acfm * (1 + d);
                ccfm = acfm;
            }
        } else {
            ccfm = ccfm * TestPressureFactor(Depression, Range);
        }
        if (c.WeatherCorrection) ccfm = ccfm * DensityCorrection(T1, B, test);
    } else if (brand == 13) {
        if (kind == 120)
            ccfm = RangeCorrection(acfm, Range);
        else
            ccfm = acfm;  // 121 and 123
    } else {
        ccfm = acfm * DensityCorrection(T1, B, test);
    }
    store();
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
        case 0:
            p = 4.293509960466666 * std::sqrt(423.943) * D * std::sqrt(Depression) * lift;
            break;
        case 1:
            p = WedgeTable(lift / D) * 0.7853981635 * (D * D - S * S) * std::sqrt(Depression / 48);
            break;
        case 2:
            p = HemiTable(lift / D) * 0.7853981635 * (D * D - S * S) * std::sqrt(Depression / 48);
            break;
        default:
            p = 0;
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
    case 0:
        return 4.293509960466666 * std::sqrt(423.943) * De * std::sqrt(Depression) * lift;
    case 1:
        return WedgeTable(lift / De) * area * std::sqrt(Depression / 48);
    case 2:
        return HemiTable(lift / De) * area * std::sqrt(Depression / 48);
    default:
        return 0;
    }
}

// ---- FlowTest members ----------------------------------------------------

void FlowTest::ReCalcAll()
{
    TestCondition& c = Condition;
    if (c.Kind == 4) {
        // Every region a plane can hold is recomputed, so a plane of more than
        // 16 regions never keeps velocities from an older barometer.
        for (int plane = 1; plane <= 10; ++plane) {
            const float t = c.PlaneTemperature(plane);
            for (int region = 1; region <= PlaneRecord::kRegions; ++region) {
                const float dp = c.PlaneInches(plane, region);
                if (dp >= 0)
                    c.SetPlaneVelocity(plane, region,
                                       StoreFinite(VelocityFromPressure(dp, t, c.Barometer, c.HRatio)));
            }
        }
        return;
    }
    const int n = Records();
    for (int r = 0; r <= n; ++r) {
        float ccfm = FlowData(r, ColCCFM);
        float acfm = FlowData(r, ColACFM);
        const int range = RoundWithin(FlowData(r, ColRange), -32768, 32767);
        ReadingToFlow(ccfm, acfm, *this, range, FlowData(r, ColMeter), FlowData(r, ColT1),
                      FlowData(r, ColT2), FlowData(r, ColDepression), FlowData(r, ColAux));
        SetFlowData(r, ColCCFM, ccfm);
        SetFlowData(r, ColACFM, acfm);
    }
}

void FlowTest::CalcStdFlowAndDC()
{
    if (!IsLiftKind(Condition.Kind)) return;
    const TestCondition& c = Condition;
    const int n = Records();
    for (int r = 0; r <= n; ++r) {
        const double depression = FlowData(r, ColDepression);
        const double lift = FlowData(r, ColLift);
        const double ccfm = FlowData(r, ColCCFM);
        const double p = PotentialFlow(*this, depression, lift);
        if (p != 0) {
            SetFlowData(r, ColPotential, StoreFinite(p));
            SetFlowData(r, ColValveCoeff, StoreFinite(ccfm / p));
        } else {
            SetFlowData(r, ColPotential, 0);
            SetFlowData(r, ColValveCoeff, 0);
        }
        for (int j = 1; j <= 4; ++j) {
            double a = c.XArea(c.IsIntake ? j : -j);
            if (a <= 0) a = 0;
            const double f = AreaFlow(*this, depression, a, lift);
            SetFlowData(r, ColAreaCoeff + j, f != 0 ? StoreFinite(ccfm / f) : 0.0f);
        }
        CalcAVel(r);
    }
}

void FlowTest::CalcAVel(int intJ)
{
    const TestCondition& c = Condition;
    const double ccfm = FlowData(intJ, ColCCFM);
    for (int j = 1; j <= 4; ++j) {
        const double a = c.XArea(c.IsIntake ? j : -j);
        // 2.4 turns CFM per square inch into feet per second.
        SetFlowData(intJ, ColAreaVelocity + j, a != 0 ? StoreFinite(2.4 * ccfm / a) : 0.0f);
    }
}

void FlowTest::Calc_Max_Avg_Cfm()
{
    const int kind = Condition.Kind;
    if (!(kind == 2 || kind == 3 || kind == 5 || kind == 6 || kind == 10 || kind == -1)) {
        MaxCfm = 0;
        AvgCfm = 0;
        return;
    }
    const int n = Records();
    double mx = 0, sum = 0;
    for (int r = 0; r <= n; ++r) {
        const double q = FlowData(r, ColCCFM);
        mx = std::max(mx, q);
        sum += q;
    }
    MaxCfm = StoreFinite(mx);
    AvgCfm = n > 0 ? StoreFinite(sum / n) : 0.0f;
}

}  // namespace brantel
