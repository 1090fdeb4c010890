/*
 * Converts test values between their internal units and the units the user picked, formats them as
 * fixed-width text, names measurement systems, x-axis modes and test kinds, derives moist-air
 * properties from the weather readings, and shades colours. Most Format functions convert with the
 * matching ToDisplay function, then pass the number to FormatNumber, which rounds from the
 * shortest decimal form of the single and pads it to a column. The air functions build on one
 * another: SaturationPressure feeds HumidityRatioFromBulbs, which feeds VapourPressure,
 * RelativeHumidity, WetBulbFromHumidity and DeriveWeather, while AirDensity feeds the mass-flow
 * and velocity functions. Nothing here keeps state between calls.
 */
#include "model/Units.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace brantel {

// ---------------------------------------------------------------------------
// Measurement system

std::string UnitSystemName(int unitSystem)
{
    // Codes 2 and 3 share one name; only the flow conversions tell them apart, 2 dividing by
    // CfmPerCmm and 3 by CfmPerLitrePerSecond.
    switch (unitSystem) {
    case 0: return "English";
    case 1: return "Half Metric";
    case 2:
    case 3: return "Full Metric";
    default: return "";
    }
}

// ---------------------------------------------------------------------------
// Unit conversions. The factors are double; the product is taken in double
// and stored back as a single like every other value of a test.

float FlowToDisplay(float x, const UnitSettings& u)
{
    // Systems 0 and 1 keep CFM, so half metric shows flow in CFM beside metric lengths.
    if (u.UnitSystem == 2) return float(x / CfmPerCmm);
    if (u.UnitSystem == 3) return float(x / CfmPerLitrePerSecond);
    return x;
}

float FlowFromDisplay(float x, const UnitSettings& u)
{
    if (u.UnitSystem == 2) return float(x * CfmPerCmm);
    if (u.UnitSystem == 3) return float(x * CfmPerLitrePerSecond);
    return x;
}

// Lift, length, area, curtain area, temperature and velocity change under AnyMetric; depression
// changes only under FullMetric, so half metric still shows inches of water.
float LiftToDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x / InchesPerMm) : x; }
float LiftFromDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x * InchesPerMm) : x; }
float LengthToDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x * MmPerInch) : x; }
float LengthFromDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x / MmPerInch) : x; }
float DepressionToDisplay(float x, const UnitSettings& u) { return u.FullMetric() ? float(x / InchesPerMm) : x; }
float DepressionFromDisplay(float x, const UnitSettings& u) { return u.FullMetric() ? float(x * InchesPerMm) : x; }

float CarbDepressionToDisplay(float x, const UnitSettings& u)
{
    // Mercury comes first: inches of water become inches of mercury, then the full-metric step
    // scales that inch figure to millimetres.
    float y = u.CarbDeprInMercury ? float(x / WaterPerMercury) : x;
    return DepressionToDisplay(y, u);
}

float CarbDepressionFromDisplay(float x, const UnitSettings& u)
{
    // Undoes CarbDepressionToDisplay; each step is one scale factor, so the order changes the
    // result only by single-precision rounding.
    float y = u.CarbDeprInMercury ? float(x * WaterPerMercury) : x;
    return DepressionFromDisplay(y, u);
}

float TemperatureToDisplay(float x, const UnitSettings& u)
{
    // 0.5555555555555556 is 5/9. Example: 212 °F gives (212 - 32) * 5/9 = 100.
    return u.AnyMetric() ? float((x - 32.0) * 0.5555555555555556) : x;
}
float TemperatureFromDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x * 1.8 + 32.0) : x; }
// A difference skips the 32 offset: a rise of 18 °F is 10 °C.
float TempDifferenceToDisplay(float x, const UnitSettings& u)
{
    return u.AnyMetric() ? float(x * 0.5555555555555556) : x;
}
float TempDifferenceFromDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x * 1.8) : x; }
float AreaToDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x / SqInPerSqCm) : x; }
float AreaFromDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x * SqInPerSqCm) : x; }
float CurtainAreaToDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x / SqInPerSqMm) : x; }
float CurtainAreaFromDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x * SqInPerSqMm) : x; }
float VelocityToDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x / FpsPerMps) : x; }
float VelocityFromDisplay(float x, const UnitSettings& u) { return u.AnyMetric() ? float(x * FpsPerMps) : x; }

// ---------------------------------------------------------------------------
// X-axis modes

std::string XModeName(int mode)
{
    switch (mode) {
    case XMode::Lift: return "Lift";
    case XMode::LiftDiameterRatio: return "Lift/Diameter Ratio";
    case XMode::SeatLiftDiameterRatio: return "Seat Lift/Diameter Ratio";
    case XMode::Depression: return "Depression";
    case XMode::CurtainArea: return "Curtain Area";
    case XMode::AirFlow: return "Air Flow (CFM or CMM)";
    case XMode::DepressionMercury: return "Depression (Hg)";
    default: return "";
    }
}

// The two ratio modes and any unknown mode pass through unchanged; both depression modes use the
// water-column conversion, not the carburetor one.
float XValueToDisplay(float x, int mode, const UnitSettings& u)
{
    switch (mode) {
    case XMode::Lift: return LiftToDisplay(x, u);
    case XMode::Depression:
    case XMode::DepressionMercury: return DepressionToDisplay(x, u);
    case XMode::CurtainArea: return CurtainAreaToDisplay(x, u);
    case XMode::AirFlow: return FlowToDisplay(x, u);
    default: return x;
    }
}

float XValueFromDisplay(float x, int mode, const UnitSettings& u)
{
    switch (mode) {
    case XMode::Lift: return LiftFromDisplay(x, u);
    case XMode::Depression:
    case XMode::DepressionMercury: return DepressionFromDisplay(x, u);
    case XMode::CurtainArea: return CurtainAreaFromDisplay(x, u);
    case XMode::AirFlow: return FlowFromDisplay(x, u);
    default: return x;
    }
}

// Each mode fixes its own integer and decimal digit counts, which the unit-aware Format functions
// then shift for metric; an unknown mode gives empty text.
std::string FormatXValue(float x, int mode, const UnitSettings& u)
{
    switch (mode) {
    case XMode::Lift: return FormatLift(x, 1, 4, u);
    case XMode::LiftDiameterRatio:
    case XMode::SeatLiftDiameterRatio: return FormatNumber(x, 2, 3);
    case XMode::Depression: return FormatDepression(x, 3, 2, u);
    case XMode::CurtainArea: return FormatCurtainArea(x, 2, 2, u);
    case XMode::AirFlow: return FormatFlow(x, 5, 1, u);
    case XMode::DepressionMercury: return FormatDepression(x, 2, 3, u);
    default: return "";
    }
}

// ---------------------------------------------------------------------------
// Number formatting

namespace {

// Width counts the digits before the point, so with decimals the field is width + decimals + 1
// characters. Example: width 3, decimals 2 pads "1.50" to "  1.50". Longer text is returned
// unchanged.
std::string PadLeft(std::string text, int width, int decimals)
{
    if (width <= 0) return text;
    int total = decimals != 0 ? width + decimals + 1 : width;
    if (total > int(text.size())) text.insert(0, size_t(total - int(text.size())), ' ');
    return text;
}

}  // namespace

// Negative decimals show zero places but still enter PadLeft's width sum, which lets the metric
// formatters move digits across the point while keeping the field width.
std::string FormatNumber(float value, int width, int decimals)
{
    const int places = std::max(decimals, 0);
    if (!std::isfinite(value)) {
        // Not a number a bench can produce; show it rather than a wrong digit.
        return PadLeft(std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf"), width, decimals);
    }

    // The shortest decimal that reads back as this single: the number the
    // user typed or saw, so 2.675 rounds up like the written 2.675 does.
    char buf[128];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, res.ptr);

    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.erase(0, 1);
    }
    std::string intPart = text;
    std::string fracPart;
    if (auto dot = text.find('.'); dot != std::string::npos) {
        intPart = text.substr(0, dot);
        fracPart = text.substr(dot + 1);
    }

    // Only the first dropped digit decides. Example: 2.675 with 2 places: fraction "675", its '5'
    // sets roundUp, the fraction is cut to "67", and digits "267" become "268", giving "2.68".
    bool roundUp = int(fracPart.size()) > places && fracPart[size_t(places)] >= '5';  // halves away from zero
    // Resizing also pads a short fraction with zeros: 1.5 with 3 places gets "500".
    fracPart.resize(size_t(places), '0');
    std::string digits = intPart + fracPart;
    // The carry runs through integer and fraction digits together; when every digit is 9 a leading
    // 1 is added. Example: 9.996 with 2 places: "999" becomes "000", then "1000", which splits
    // into "10" and "00".
    if (roundUp) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
            } else {
                ++digits[size_t(i)];
                break;
            }
        }
        if (i < 0) digits.insert(0, 1, '1');
    }
    // The last places characters are the fraction again; with 0 places the whole string is the
    // integer part.
    intPart = digits.substr(0, digits.size() - size_t(places));
    fracPart = digits.substr(digits.size() - size_t(places));

    // A value that rounds to zero is shown without a sign.
    if (digits.find_first_not_of('0') == std::string::npos) negative = false;

    // Leading zeros left by to_chars or by the split are stripped here. Example: 0.5 with width 0
    // and 2 places gives ".50"; -0.001 with 2 places gives "0.00" with no sign.
    size_t firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? std::string() : intPart.substr(firstNonZero);
    // "0" before the point unless the pattern has no leading zero (width <= 0
    // with decimals); a whole number always shows at least one digit.
    if (intPart.empty() && (width > 0 || places == 0)) intPart = "0";

    std::string out = negative ? "-" : "";
    out += intPart;
    if (places > 0) {
        out += '.';
        out += fracPart;
    }
    return PadLeft(out, width, decimals);
}

std::string FormatFlow(float x, int width, int decimals, const UnitSettings& u)
{
    // System 2 moves two digits from the integer part to the fraction: width 5 with 1 decimal
    // becomes 3 with 3, seven characters either way; max keeps the width from going negative.
    if (u.UnitSystem == 2) return FormatNumber(FlowToDisplay(x, u), std::max(width - 2, 0), decimals + 2);
    return FormatNumber(FlowToDisplay(x, u), width, decimals);
}

std::string FormatLift(float x, int width, int decimals, const UnitSettings& u)
{
    // Metric lift moves two digits the other way: width 1 with 4 decimals becomes 3 with 2, six
    // characters either way in PadLeft.
    if (u.AnyMetric()) return FormatNumber(LiftToDisplay(x, u), width + 2, decimals - 2);
    return FormatNumber(x, width, decimals);
}

std::string FormatLength(float x, int width, int decimals, const UnitSettings& u)
{
    if (u.AnyMetric()) return FormatNumber(LengthToDisplay(x, u), width + 2, decimals - 2);
    return FormatNumber(x, width, decimals);
}

std::string FormatDepression(float x, int width, int decimals, const UnitSettings& u)
{
    if (u.FullMetric()) return FormatNumber(DepressionToDisplay(x, u), width + 2, decimals - 2);
    return FormatNumber(x, width, decimals);
}

// Plane depressions show no decimals; in full metric the decimals become -2, which FormatNumber
// shows as zero places.
std::string FormatPlaneDepression(float x, int width, const UnitSettings& u)
{
    return FormatDepression(x, width, 0, u);
}

std::string FormatCarbDepression(float x, int width, int decimals, const UnitSettings& u)
{
    // a moves two digits into the integer part for millimetres and m moves one into the fraction
    // for mercury. Example: full metric in mercury with width 3 and 1 decimal gives width 4 and 0
    // decimals.
    int a = u.FullMetric() ? 2 : 0;
    int m = u.CarbDeprInMercury ? 1 : 0;
    return FormatNumber(CarbDepressionToDisplay(x, u), width + a - m, decimals + m - a);
}

std::string FormatArea(float x, int width, int decimals, const UnitSettings& u)
{
    // Square centimetres move one digit, not two: width 2 with 3 decimals becomes 3 with 2.
    if (u.AnyMetric()) return FormatNumber(AreaToDisplay(x, u), width + 1, decimals - 1);
    return FormatNumber(x, width, decimals);
}

std::string FormatCurtainArea(float x, int width, int decimals, const UnitSettings& u)
{
    if (u.AnyMetric()) return FormatNumber(CurtainAreaToDisplay(x, u), width + 2, decimals - 2);
    return FormatNumber(x, width, decimals);
}

std::string FormatVelocity(float x, int width, int decimals, const UnitSettings& u)
{
    if (u.AnyMetric()) return FormatNumber(VelocityToDisplay(x, u), width + 1, decimals - 1);
    return FormatNumber(x, width, decimals);
}

// Temperatures keep the caller's digit counts in every system.
std::string FormatTemperature(float x, int width, int decimals, const UnitSettings& u)
{
    return FormatNumber(TemperatureToDisplay(x, u), width, decimals);
}

std::string FormatTempDifference(float x, int width, int decimals, const UnitSettings& u)
{
    return FormatNumber(TempDifferenceToDisplay(x, u), width, decimals);
}

std::string FormatPlain(float x, int width, int decimals) { return FormatNumber(x, width, decimals); }

// k is the number of steps per unit: 2 rounds to halves, 20 to twentieths. Example: 0.37 with k 20
// scales to 7.4, rounds to 7, and gives 0.35.
float RoundToFraction(float x, int k)
{
    if (k <= 0) return x;
    // The product is taken in single precision like the reading itself, so
    // a displayed 0.025 times 20 is exactly the half 0.5; nearbyint in the
    // default rounding mode then sends it to the even neighbour.
    float scaled = x * float(k);
    return std::nearbyint(scaled) / float(k);
}

std::string FormatLiveFlow(float x, int mode, const UnitSettings& u)
{
    // Halves rounds the displayed flow to the nearest 0.5; Whole shows no decimals and other modes
    // one, and system 2 trades two integer digits for two more decimals.
    float v = FlowToDisplay(x, u);
    if (mode == LiveMode::Halves) v = RoundToFraction(v, 2);
    int c = u.UnitSystem == 2 ? 2 : 0;
    return FormatNumber(v, 4 - c, (mode != LiveMode::Whole ? 1 : 0) + c);
}

std::string FormatLiveDepression(float x, int mode, const UnitSettings& u)
{
    // Here Halves means the nearest 0.05 after conversion; Whole still shows one decimal and the
    // others two, less two in full metric.
    float v = DepressionToDisplay(x, u);
    if (mode == LiveMode::Halves) v = RoundToFraction(v, 20);
    int a = u.FullMetric() ? 2 : 0;
    return FormatNumber(v, 2 + a, (mode == LiveMode::Whole ? 1 : 2) - a);
}

std::string FormatLiveCarbDepression(float x, int mode, const UnitSettings& u)
{
    // Live depression digits with the carburetor shifts: mercury adds one decimal and full metric
    // moves two digits into the integer part.
    float v = CarbDepressionToDisplay(x, u);
    if (mode == LiveMode::Halves) v = RoundToFraction(v, 20);
    int a = u.FullMetric() ? 2 : 0;
    int m = u.CarbDeprInMercury ? 1 : 0;
    return FormatNumber(v, 2 + a - m, (mode == LiveMode::Whole ? 1 : 2) + m - a);
}

// ---------------------------------------------------------------------------
// Test kinds

std::string TestKindName(int kind)
{
    // Unset, Legacy1, ExchangeLift, Discarded and any other code all fall to a single space.
    switch (kind) {
    case TestKind::ByLiftAuto: return "By Lift (Auto)";
    case TestKind::ByDepression: return "By Depression";
    case TestKind::PortMap: return "Port Map";
    case TestKind::ByLiftManual: return "By Lift (Manual)";
    case TestKind::Carburetor: return "Carburetor";
    case TestKind::ByLiftKeyedIn: return "By Lift (Keyed In CFM)";
    case TestKind::Any: return "[ANY]";
    default: return " ";
    }
}

// Reverses TestKindName by trying the seven named kinds; none of them is named " ", so a blank
// name or unknown text gives Unset.
int TestKindFromName(const std::string& name)
{
    static const int kinds[] = {TestKind::ByLiftAuto,   TestKind::ByDepression, TestKind::PortMap,
                                TestKind::ByLiftManual, TestKind::Carburetor,   TestKind::ByLiftKeyedIn,
                                TestKind::Any};
    for (int k : kinds)
        if (TestKindName(k) == name) return k;
    // An extra label read as ByDepression that TestKindName never produces.
    if (name == "By Test Pressure") return TestKind::ByDepression;
    return TestKind::Unset;
}

// ---------------------------------------------------------------------------
// Air properties

double FahrenheitToKelvin(double t) { return 0.5555555555555556 * (t - 32.0) + 273.15; }

// T is in kelvin; HumidityRatioFromBulbs compares the result with pressures in pascals.
float SaturationPressure(double T)
{
    // The formula takes the logarithm of T: below absolute zero (a garbage
    // temperature) there is no vapour pressure to speak of.
    if (!(T > 0)) return 0.0f;
    double e = -5800.2206 / T + 1.3914993 - 0.048640239 * T + 4.1764768e-5 * T * T - 1.4452093e-8 * T * T * T +
               6.5459673 * std::log(T);
    // A power that overflows gives 0 rather than infinity.
    double p = std::pow(2.71828, e);
    return std::isfinite(p) ? float(p) : 0.0f;
}

float HumidityRatioFromBulbs(double Td, double Tw, double P)
{
    // Temperatures in kelvin, P in pascals. pw is the saturation pressure at the wet bulb and Ws
    // the saturated humidity ratio there; when pw reaches P no ratio exists and 0 is returned.
    double pw = SaturationPressure(Tw);
    if (P - pw <= 0) return 0.0f;
    double Ws = 0.62198 * pw / (P - pw);
    double denominator = 3151.3699 + 1.805 * Td - 4.186 * Tw;
    // Zero only for a wet bulb hundreds of degrees above the dry bulb.
    if (denominator == 0) return 0.0f;
    // The dry-minus-wet difference lowers the ratio from Ws; equal bulbs make numerator and
    // denominator factors cancel and give exactly Ws.
    return float(((3151.3699 - 2.381 * Tw) * Ws - (Td - Tw)) / denominator);
}

// Adapts the stored °F and inches of mercury to the kelvin and pascal inputs.
float HumidityRatio(float dry, float wet, float baro)
{
    return HumidityRatioFromBulbs(FahrenheitToKelvin(dry), FahrenheitToKelvin(wet),
                                  double(baro) * PascalPerInchMercury);
}

float VapourPressure(float wet, float dry, float baro)
{
    // A barometer of 0 falls back to StandardPressurePascal. W * P / (W + 0.62198) is the vapour
    // partial pressure for ratio W; note wet comes before dry here, the reverse of HumidityRatio.
    double P = baro == 0 ? StandardPressurePascal : double(baro) * PascalPerInchMercury;
    float W = HumidityRatioFromBulbs(FahrenheitToKelvin(dry), FahrenheitToKelvin(wet), P);
    double d = double(W) + 0.62198;
    if (d == 0) return 0.0f;
    return float(W * P / d);
}

float RelativeHumidity(float wet, float dry, float baro)
{
    // Equal bulbs give 100 up to rounding, since the vapour pressure then equals the saturation
    // pressure at the dry bulb.
    float ps = SaturationPressure(FahrenheitToKelvin(dry));
    if (ps <= 0) return 0.0f;
    return float(100.0 * VapourPressure(wet, dry, baro) / ps);
}

// Solves RelativeHumidity(wet, dry, baro) = rh for the wet bulb by the secant method, starting
// from the dry bulb and ten degrees below it, for at most 100 steps.
float WetBulbFromHumidity(float rh, float dry, float baro)
{
    float x0 = dry;
    float f0 = rh - RelativeHumidity(x0, dry, baro);
    float x1 = dry - 10.0f;
    float x2 = x1;
    for (int step = 1; step <= 100; ++step) {
        float f1 = rh - RelativeHumidity(x1, dry, baro);
        // A flat stretch (no humidity change between the two estimates, as
        // when the barometer is below the vapour pressure) leaves the secant
        // undefined: the current estimate is the best there is.
        if (f1 == f0) return x1;
        x2 = x1 - f1 * (x1 - x0) / (f1 - f0);
        if (!std::isfinite(x2)) return x1;
        x0 = x1;
        x1 = x2;
        f0 = f1;
        // The test uses the residual at x1, so on exit x2 is one secant step beyond an estimate
        // already within 0.0002 percentage points.
        if (std::fabs(f1) <= 0.0002f) break;
    }
    return x2;
}

float AirDensity(float t, float baro, float W)
{
    double P = double(baro) * PascalPerInchMercury;
    // A barometer of 0 gives StandardAirDensity instead of zero. With W of 0 the result is P /
    // (287.055 * kelvin); the W terms adjust it for moisture.
    if (P == 0) return float(StandardAirDensity);
    double denominator = 287.055 * FahrenheitToKelvin(t) * (1.0 + 1.6078 * W);
    // Absolute zero or an impossible humidity ratio; callers treat a density
    // of 0 or below as unknown.
    if (denominator == 0) return 0.0f;
    return float(P * (1.0 + W) / denominator);
}

// A zero or negative density from AirDensity passes straight through as zero or negative mass
// flow.
float AirMassFlow(float flow, float t, float baro, float W)
{
    return float(3.7456956541482787 * AirDensity(t, baro, W) * flow);
}

// Negative pressure gives 0 speed and an unknown density is replaced by 0.075. Speed grows with
// the square root of dp over density: four times the pressure gives twice the speed.
float VelocityFromPressure(float dp, float t, float baro, float W)
{
    if (dp < 0) return 0.0f;
    float rho = AirDensity(t, baro, W);
    if (rho <= 0) rho = 0.075f;
    return float(73.1556667 * std::sqrt(double(dp) / rho));
}

// Inverse of VelocityFromPressure with the same fallback density; squaring v / 73.1556667 undoes
// the square root.
float PressureFromVelocity(float v, float t, float baro, float W)
{
    float rho = AirDensity(t, baro, W);
    if (rho <= 0) rho = 0.075f;
    double r = v / 73.1556667;
    return float(rho * r * r);
}

// A missing converter gives pressure 0, and converted readings under 0.1 also count as 0. The
// fallback density here is 1.1995045, not the 0.075 of the other two velocity functions.
float PitotVelocityFromCount(long count, float t, float baro, float W, const std::function<float(long)>& countToInches)
{
    float dp = countToInches ? countToInches(count) : 0.0f;
    if (dp < 0.1f) dp = 0;
    float rho = AirDensity(t, baro, W);
    if (rho <= 0) rho = 1.1995045f;
    return float(73.1556667 * std::sqrt(double(dp) / rho));
}

// Below 3 % or 50 °F there is no correction; otherwise the first band whose upper limit is at or
// above rh supplies a quadratic in t. Example: rh 25 uses the band ending at 30.
float AirViscosityHumidityFactor(float rh, float t)
{
    if (rh < 3 || t < 50) return 1.0f;
    struct Band {
        float upper;
        double c, d, e;
    };
    static const Band bands[] = {
        {10, 0.998092, 5.892857e-5, -4.52381e-7},   {20, 0.995011, 0.0001560714, -1.214285e-6},
        {30, 0.996268, 0.0001360714, -1.214286e-6}, {40, 0.995138, 0.0001821429, -1.666667e-6},
        {50, 0.995714, 0.0001742857, -1.714286e-6}, {60, 0.997442, 0.0001521429, -1.809524e-6},
        {70, 0.994474, 0.0002446429, -2.595238e-6}, {80, 0.994829, 0.0002407143, -2.714286e-6},
        {90, 0.992258, 0.0003296429, -3.547619e-6},
    };
    for (const Band& b : bands)
        if (rh <= b.upper) return float(b.c + b.d * t + b.e * double(t) * t);
    return 0.0f;  // over 90 %
}

// Multiplies the temperature term K^1.5 / (110.4 + K) by the humidity factor, so a humidity over
// 90 % makes the result 0.
float AirViscosity(float rh, float t)
{
    double K = FahrenheitToKelvin(t);
    // K^1.5 has no value below absolute zero.
    if (!(K > 0)) return 0.0f;
    return float(14.58 * std::pow(K, 1.5) / (110.4 + K) * AirViscosityHumidityFactor(rh, t));
}

// A cubic in t and h = rh / 100 with cross terms; at rh 0 only a7 to a10 remain, and at rh 0 and t
// 0 the factor is a7.
double HumidityFlowFactor(double rh, double t)
{
    const double a1 = -3.1887755105e-6, a2 = -0.00029761904693, a3 = 0.00065688775389, a4 = -0.0091549319722,
                 a5 = 0.00033971938776, a6 = -4.9107142857e-6, a7 = 1.0061653571, a8 = -0.00030030952381,
                 a9 = 4.5416666667e-6, a10 = -2.166666666e-8;
    double h = rh / 100.0;
    return a1 * t * h * h + a2 * h * h * h + a3 * h * h + a4 * h + a5 * t * h + a6 * h * t * t + a7 + a8 * t +
           a9 * t * t + a10 * t * t * t;
}

// Whichever of wet bulb and humidity was entered is kept and the other derived; HRatio is then
// taken from the resulting wet bulb on both paths.
DerivedWeather DeriveWeather(float dry, float wet, float baro, bool humidityEntered, float humidity)
{
    DerivedWeather w;
    if (humidityEntered) {
        w.Humidity = humidity;
        w.WetBulb = WetBulbFromHumidity(humidity, dry, baro);
    } else {
        w.WetBulb = wet;
        w.Humidity = RelativeHumidity(wet, dry, baro);
    }
    w.HRatio = HumidityRatio(dry, w.WetBulb, baro);
    return w;
}

// ---------------------------------------------------------------------------
// Colour helpers

void RgbToHsv(Colour colour, float& hue, float& saturation, float& value)
{
    // Colour keeps red in the low byte, green in the next and blue in the third; each channel is
    // scaled to 0..1.
    float r = float(colour & 0xFF) / 255.0f;
    float g = float((colour >> 8) & 0xFF) / 255.0f;
    float b = float((colour >> 16) & 0xFF) / 255.0f;
    float max = std::max({r, g, b});
    float min = std::min({r, g, b});
    value = max;
    float delta = max - min;
    if (delta == 0) {
        saturation = 0;
        return;  // a grey has no hue: keep the caller's
    }
    // Black always leaves through delta 0, so max is never 0 here.
    saturation = delta / max;
    float h;
    // The brightest channel picks the sector, ties going to red, then blue. Example: pure green
    // gives h = 2 + 0, times 60 = 120.
    if (r == max) h = (g - b) / delta;
    else if (b == max) h = 4 + (r - g) / delta;
    else h = 2 + (b - r) / delta;
    h *= 60;
    while (h < 0) h += 360;
    while (h >= 360) h -= 360;
    hue = h;
}

Colour HsvToRgb(float hue, float saturation, float value)
{
    // 360 is the same hue as 0; other hues outside 0..360, and NaN, fail the sector test and give
    // black.
    if (hue == 360) hue = 0;
    double sectorReal = std::floor(double(hue) / 60.0);
    if (!(sectorReal >= 0 && sectorReal <= 5)) return 0;  // invalid sector: black
    int sector = int(sectorReal);
    double f = double(hue) / 60.0 - sector;
    double v = value, s = saturation;
    // Example: hue 90, saturation 1, value 1: sector 1, f 0.5, q 0.5, so red rounds to 128, green
    // is 255 and blue 0.
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    // Rounding then clamping keeps each channel in 0..255 even for saturation or value outside
    // 0..1.
    auto channel = [](double c) { return int(std::clamp<long>(std::lround(c * 255.0), 0, 255)); };
    return ColourFromRgb(channel(r), channel(g), channel(b));
}

void ShadeColors(Colour colour, Colour& light, Colour& dark)
{
    // The hue starts at 0 because RgbToHsv leaves it untouched for a grey.
    float hue = 0, saturation = 0, value = 0;
    RgbToHsv(colour, hue, saturation, value);
    light = HsvToRgb(hue, saturation, 1.0f);
    // Adding 330 and taking the remainder turns the hue back 30 degrees to a whole degree: hue 10
    // gives 340, hue 200 gives 170.
    dark = HsvToRgb(float(std::lround(hue + 330.0f) % 360), saturation, 0.3f);
}

// Each channel at 128 or more sets one bit: red 4, green 2, blue 1. Example: red 128, green 255,
// blue 0 gives 6.
int ColorToThreeBit(Colour colour)
{
    int code = 0;
    if ((colour & 0xFF) >= 128) code += 4;
    if (((colour >> 8) & 0xFF) >= 128) code += 2;
    if (((colour >> 16) & 0xFF) >= 128) code += 1;
    return code;
}

}  // namespace brantel
