// Unit conversions, number formatting, x-axis modes and test-kind names.
#include "model/Units.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace brantel;

namespace {

// One row per quantity and unit system: the to-display and from-display functions, the settings,
// an internal value and the number it should show, and the tolerance for the shown side (0 demands
// an exact match).
struct ConversionCase {
    const char* what;
    float (*toDisplay)(float, const UnitSettings&);
    float (*fromDisplay)(float, const UnitSettings&);
    UnitSettings units;
    float internal;
    float shown;
    float tolerance;
};

// A plain integer converts to UnitSettings as the unit system 0 to 3, and the two-argument form
// adds the mercury choice used by carburetor depression. Worked values: 0.5 in is 12.7 mm, 70 F is
// 21.1111 C, a difference of 18 F is 10 C with no offset, 100 CFM is 2.8317 m3/min or 47.195 l/s,
// and 28 in of water is 711.2 mm.
const ConversionCase conversionCases[] = {
    // English shows the internal units.
    {"flow E", FlowToDisplay, FlowFromDisplay, 0, 100, 100, 0},
    {"lift E", LiftToDisplay, LiftFromDisplay, 0, 0.5f, 0.5f, 0},
    {"temp E", TemperatureToDisplay, TemperatureFromDisplay, 0, 70, 70, 0},
    {"depr E", DepressionToDisplay, DepressionFromDisplay, 0, 28, 28, 0},
    // Half Metric: lengths and temperatures metric, depression and flow not.
    {"lift HM", LiftToDisplay, LiftFromDisplay, 1, 0.5f, 12.7f, 1e-4f},
    {"depr HM", DepressionToDisplay, DepressionFromDisplay, 1, 28, 28, 0},
    {"flow HM", FlowToDisplay, FlowFromDisplay, 1, 100, 100, 0},
    {"temp HM", TemperatureToDisplay, TemperatureFromDisplay, 1, 70, 21.1111f, 1e-4f},
    {"tdiff HM", TempDifferenceToDisplay, TempDifferenceFromDisplay, 1, 18, 10, 1e-5f},
    {"length HM", LengthToDisplay, LengthFromDisplay, 1, 2, 50.8f, 1e-4f},
    {"area HM", AreaToDisplay, AreaFromDisplay, 1, 1, 6.4516f, 1e-4f},
    {"curtain HM", CurtainAreaToDisplay, CurtainAreaFromDisplay, 1, 1, 645.16f, 1e-2f},
    {"velocity HM", VelocityToDisplay, VelocityFromDisplay, 1, 328.08333f, 100, 1e-3f},
    // Full Metric in CMM: depression in mm of water, flow in m3/min.
    {"flow FM", FlowToDisplay, FlowFromDisplay, 2, 100, 2.8317018f, 1e-6f},
    {"depr FM", DepressionToDisplay, DepressionFromDisplay, 2, 28, 711.2f, 1e-3f},
    {"lift FM", LiftToDisplay, LiftFromDisplay, 2, 0.5f, 12.7f, 1e-4f},
    // Full Metric in l/s.
    {"flow FM l/s", FlowToDisplay, FlowFromDisplay, 3, 100, 47.195027f, 1e-4f},
    {"depr FM l/s", DepressionToDisplay, DepressionFromDisplay, 3, 28, 711.2f, 1e-3f},
    // Carburetor depression: mercury on request, mm of mercury in Full Metric.
    {"carb E", CarbDepressionToDisplay, CarbDepressionFromDisplay, UnitSettings(0, false), 20.4f, 20.4f, 0},
    {"carb E Hg", CarbDepressionToDisplay, CarbDepressionFromDisplay, UnitSettings(0, true), 20.4f, 1.50044f, 1e-5f},
    {"carb HM Hg", CarbDepressionToDisplay, CarbDepressionFromDisplay, UnitSettings(1, true), 20.4f, 1.50044f, 1e-5f},
    {"carb FM Hg", CarbDepressionToDisplay, CarbDepressionFromDisplay, UnitSettings(2, true), 20.4f, 38.1112f, 1e-3f},
    {"carb FM water", CarbDepressionToDisplay, CarbDepressionFromDisplay, UnitSettings(3, false), 20.4f, 518.16f,
     1e-2f},
};

}  // namespace

TEST(UnitConversion, ShowsEachQuantityInTheSystemsUnitAndReadsItBack)
{
    for (const auto& c : conversionCases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.toDisplay(c.internal, c.units), c.shown, c.tolerance);
        // The read-back tolerance is one millionth of the internal value, so 328.08333 gets about
        // 3.3e-4 of slack while the small English values get almost none.
        EXPECT_NEAR(c.fromDisplay(c.shown, c.units), c.internal, c.internal * 1e-6f);
    }
}

TEST(UnitConversion, EveryFromDisplayInvertsItsToDisplayInEverySystem)
{
    using Fn = float (*)(float, const UnitSettings&);
    const std::pair<Fn, Fn> pairs[] = {
        {FlowToDisplay, FlowFromDisplay},
        {LiftToDisplay, LiftFromDisplay},
        {LengthToDisplay, LengthFromDisplay},
        {DepressionToDisplay, DepressionFromDisplay},
        {CarbDepressionToDisplay, CarbDepressionFromDisplay},
        {TemperatureToDisplay, TemperatureFromDisplay},
        {TempDifferenceToDisplay, TempDifferenceFromDisplay},
        {AreaToDisplay, AreaFromDisplay},
        {CurtainAreaToDisplay, CurtainAreaFromDisplay},
        {VelocityToDisplay, VelocityFromDisplay},
    };
    // Every pair must round-trip in all four systems, with and without mercury. It is tried on
    // five values (a negative, zero, a fraction, a typical depression and a large flow), including
    // pairs that the system leaves unconverted.
    for (int system = 0; system <= 3; ++system)
        for (bool hg : {false, true})
            for (size_t i = 0; i < std::size(pairs); ++i)
                for (float x : {-12.5f, 0.0f, 0.3125f, 28.0f, 512.75f}) {
                    UnitSettings u(system, hg);
                    // The tolerance grows with the value: 1e-5 at zero, about 5.1e-3 at 512.75.
                    EXPECT_NEAR(pairs[i].second(pairs[i].first(x, u), u), x, 1e-5f * (1 + std::abs(x)))
                        << "pair " << i << " system " << system << " hg " << hg << " x " << x;
                }
}

TEST(UnitConversion, XValueFollowsTheModesQuantity)
{
    UnitSettings fm(2);
    // Each mode converts with the function of its own quantity, while the two ratio modes are
    // unitless and pass straight through.
    EXPECT_FLOAT_EQ(XValueToDisplay(0.5f, XMode::Lift, fm), LiftToDisplay(0.5f, fm));
    EXPECT_FLOAT_EQ(XValueToDisplay(0.25f, XMode::LiftDiameterRatio, fm), 0.25f);
    EXPECT_FLOAT_EQ(XValueToDisplay(0.25f, XMode::SeatLiftDiameterRatio, fm), 0.25f);
    EXPECT_FLOAT_EQ(XValueToDisplay(28, XMode::Depression, fm), DepressionToDisplay(28, fm));
    // The mercury depression mode converts with the plain depression function here.
    EXPECT_FLOAT_EQ(XValueToDisplay(2, XMode::DepressionMercury, fm), DepressionToDisplay(2, fm));
    EXPECT_FLOAT_EQ(XValueToDisplay(1.5f, XMode::CurtainArea, fm), CurtainAreaToDisplay(1.5f, fm));
    EXPECT_FLOAT_EQ(XValueToDisplay(100, XMode::AirFlow, fm), FlowToDisplay(100, fm));
    // A mode past the known ones, here 9, leaves the value unconverted.
    EXPECT_FLOAT_EQ(XValueToDisplay(100, 9, fm), 100);
    // Modes 0 to 8, including the two that carry no name, must invert closely enough to get 3.5
    // back.
    for (int mode = 0; mode <= 8; ++mode)
        EXPECT_NEAR(XValueFromDisplay(XValueToDisplay(3.5f, mode, fm), mode, fm), 3.5f, 1e-5f) << mode;
}

// With width 0 there is no padding and no zero before the point, but a whole-number result still
// shows one digit. A minus sign sits inside the padded field: -12.345 at width 4 with 2 decimals
// gives one space then -12.35, which is 7 characters, 4 + 2 + 1.
TEST(FormatNumber, FollowsPatternPaddingAndRounding)
{
    struct Case {
        float value;
        int width, decimals;
        const char* text;
    };
    const Case cases[] = {
        {3.14159f, 3, 2, "  3.14"},  // width 3 + 2 decimals + point
        {0.5f, 0, 2, ".50"},         // no leading zero, no padding
        {7, 4, 0, "   7"},
        {0.5f, 1, 2, "0.50"},  // leading zero when a width is given
        {0, 0, 2, ".00"},
        {0, 0, 0, "0"},  // a whole number always shows a digit
        {0.4f, 0, 0, "0"},
        {2.5f, 3, 0, "  3"},  // halves go away from zero
        {-2.5f, 3, 0, " -3"},
        {2.675f, 1, 2, "2.68"},  // the written decimal, not its binary neighbour
        {0.125f, 1, 2, "0.13"},
        {9.995f, 2, 2, "10.00"},  // carry into a new digit; longer text is not cut
        {123456.7f, 2, 1, "123456.7"},
        {-0.004f, 3, 2, "  0.00"},  // rounds to zero: no minus sign
        {-0.5f, 0, 2, "-.50"},
        {-12.345f, 4, 2, " -12.35"},
        {1234.5f, 3, -1, "1235"},  // negative decimals: a whole number, padded to w + d + 1
        {12.5f, 5, -1, "   13"},
        {100, 3, 0, "100"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value, c.width, c.decimals), c.text)
            << c.value << " w" << c.width << " d" << c.decimals;
}

TEST(FormatNumber, DecimalPointIsAlwaysAPeriod)
{
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // harmless when the locale is not installed
    EXPECT_EQ(FormatNumber(1.5f, 1, 1), "1.5");
    // Restore the C locale so the tests that run after this one format under the usual settings.
    std::setlocale(LC_ALL, "C");
}

// Each formatter converts to the display unit, then shifts width and decimals to suit it before
// formatting. For CMM flow, width 5 with 1 decimal becomes width 3 with 3 decimals, so 2.832 is
// padded to 7 characters.
TEST(QuantityFormatters, AdjustWidthAndDecimalsToTheDisplayUnit)
{
    struct Case {
        const char* what;
        std::function<std::string(float, int, int, const UnitSettings&)> format;
        UnitSettings units;
        float value;
        int width, decimals;
        const char* text;
    };
    // Formatters with other signatures are wrapped in lambdas to fit the common std::function. The
    // plane depression formatter takes no decimals and shows 27.6 as 28, or 701 in Full Metric,
    // from 27.6 × 25.4 = 701.04.
    const Case cases[] = {
        {"flow E", FormatFlow, 0, 123.45f, 5, 1, "  123.5"},
        {"flow HM", FormatFlow, 1, 123.45f, 5, 1, "  123.5"},
        {"flow CMM", FormatFlow, 2, 100, 5, 1, "  2.832"},       // w - 2, d + 2
        {"flow CMM narrow", FormatFlow, 2, 100, 1, 1, "2.832"},  // width not below 0: no padding
        {"flow l/s", FormatFlow, 3, 100, 5, 1, "   47.2"},
        {"lift E", FormatLift, 0, 0.25f, 1, 4, "0.2500"},
        {"lift HM", FormatLift, 1, 0.25f, 1, 4, "  6.35"},  // mm: w + 2, d - 2
        {"lift l/s", FormatLift, 3, 0.25f, 1, 4, "  6.35"},
        {"length FM", FormatLength, 2, 1.75f, 2, 3, "  44.5"},
        {"depr HM", FormatDepression, 1, 28, 3, 1, " 28.0"},      // still inches of water
        {"depr FM", FormatDepression, 2, 28, 3, 1, "  711"},      // mm: w + 2, d - 2 (whole, padded to 5)
        {"depr FM 2dp", FormatDepression, 3, 28, 3, 2, "  711"},  // width 5, 0 decimals
        // A port-map plane's depression is stored with its fraction, shown whole.
        {"plane depr E", [](float x, int w, int, const UnitSettings& u) { return FormatPlaneDepression(x, w, u); }, 0,
         27.6f, 3, 0, " 28"},
        {"plane depr FM", [](float x, int w, int, const UnitSettings& u) { return FormatPlaneDepression(x, w, u); }, 2,
         27.6f, 3, 0, " 701"},
        {"carb E", FormatCarbDepression, UnitSettings(0, false), 20.4f, 3, 2, " 20.40"},
        {"carb E Hg", FormatCarbDepression, UnitSettings(0, true), 20.4f, 3, 2, " 1.500"},   // w - 1, d + 1
        {"carb FM", FormatCarbDepression, UnitSettings(2, false), 20.4f, 3, 2, "  518"},     // w + 2, d - 2
        {"carb FM Hg", FormatCarbDepression, UnitSettings(2, true), 20.4f, 3, 2, "  38.1"},  // w + 1, d - 1
        {"area E", FormatArea, 0, 1.5f, 2, 3, " 1.500"},
        {"area HM", FormatArea, 1, 1.5f, 2, 3, "  9.68"},              // cm2: w + 1, d - 1
        {"curtain HM", FormatCurtainArea, 1, 1.5f, 2, 2, " 968"},      // mm2: w + 2, d - 2
        {"velocity HM", FormatVelocity, 1, 328.08333f, 3, 1, " 100"},  // m/s: w + 1, d - 1
        {"velocity E", FormatVelocity, 0, 328.08333f, 3, 1, "328.1"},
        {"temp HM", FormatTemperature, 1, 70, 2, 1, "21.1"},
        {"temp E", FormatTemperature, 0, 70, 3, 1, " 70.0"},
        {"tdiff FM", FormatTempDifference, 2, 9, 2, 1, " 5.0"},
        {"plain FM", [](float x, int w, int d, const UnitSettings&) { return FormatPlain(x, w, d); }, 2, 12.5f, 2, 2,
         "12.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.format(c.value, c.width, c.decimals, c.units), c.text) << c.what;
}

// The live formatters take a display mode instead of width and decimals. For flow, 0 shows tenths,
// 1 whole numbers and 2 halves; for depression, 0 shows hundredths, 1 tenths and 2 twentieths. In
// Half Metric twentieths, 27.98 × 20 = 559.6 rounds to 560 and shows 28.00.
TEST(LiveFormatters, RoundHalvesToEvenOnlyInTheHalvesMode)
{
    struct Case {
        const char* what;
        std::string (*format)(float, int, const UnitSettings&);
        UnitSettings units;
        float value;
        int mode;
        const char* text;
    };
    const Case cases[] = {
        {"flow tenths", FormatLiveFlow, 0, 123.45f, 0, " 123.5"},
        {"flow whole", FormatLiveFlow, 0, 123.45f, 1, " 123"},
        {"flow halves down to even", FormatLiveFlow, 0, 12.25f, 2, "  12.0"},  // 24.5 -> 24
        {"flow halves up to even", FormatLiveFlow, 0, 12.75f, 2, "  13.0"},    // 25.5 -> 26
        {"flow halves plain", FormatLiveFlow, 0, 12.6f, 2, "  12.5"},
        {"flow CMM", FormatLiveFlow, 2, 100, 0, " 2.832"},       // width 2, 3 decimals
        {"flow CMM whole", FormatLiveFlow, 2, 100, 1, " 2.83"},  // width 2, 2 decimals
        {"flow l/s", FormatLiveFlow, 3, 100, 0, "  47.2"},
        {"depr hundredths", FormatLiveDepression, 0, 27.996f, 0, "28.00"},
        {"depr tenths", FormatLiveDepression, 0, 27.96f, 1, "28.0"},
        {"depr twentieths even down", FormatLiveDepression, 0, 0.025f, 2, " 0.00"},  // 0.5 -> 0
        {"depr twentieths even up", FormatLiveDepression, 0, 0.075f, 2, " 0.10"},    // 1.5 -> 2
        {"depr twentieths", FormatLiveDepression, 1, 27.98f, 2, "28.00"},
        {"depr FM", FormatLiveDepression, 2, 28, 0, " 711"},  // width 4, 0 decimals
        {"carb Hg", FormatLiveCarbDepression, UnitSettings(0, true), 20.4f, 0, "1.500"},
        {"carb Hg halves", FormatLiveCarbDepression, UnitSettings(0, true), 20.4f, 2, "1.500"},
        {"carb FM Hg", FormatLiveCarbDepression, UnitSettings(2, true), 20.4f, 0, " 38.1"},
        {"carb water", FormatLiveCarbDepression, UnitSettings(1, false), 20.4f, 1, "20.4"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.format(c.value, c.mode, c.units), c.text) << c.what;
}

// RoundToFraction scales by the fraction count, rounds with exact halves going to the even
// neighbour, and scales back. So 1.3 × 2 = 2.6 rounds to 3, giving 1.5, and -2.5 goes to -2, not
// -3.
TEST(LiveFormatters, RoundToFractionSendsExactHalvesToEven)
{
    EXPECT_FLOAT_EQ(RoundToFraction(2.5f, 1), 2.0f);
    EXPECT_FLOAT_EQ(RoundToFraction(3.5f, 1), 4.0f);
    EXPECT_FLOAT_EQ(RoundToFraction(-2.5f, 1), -2.0f);
    EXPECT_FLOAT_EQ(RoundToFraction(1.25f, 2), 1.0f);
    EXPECT_FLOAT_EQ(RoundToFraction(1.3f, 2), 1.5f);
    EXPECT_FLOAT_EQ(RoundToFraction(0.125f, 20), 0.1f);  // 2.5 -> 2
    EXPECT_FLOAT_EQ(RoundToFraction(0.175f, 20), 0.2f);  // 3.5 -> 4
}

// Names are indexed by mode 0 to 8 with 0 and 8 blank, and those two blank modes also format to an
// empty string.
TEST(XAxisModes, NamesAndFormats)
{
    const char* names[] = {"",
                           "Lift",
                           "Lift/Diameter Ratio",
                           "Seat Lift/Diameter Ratio",
                           "Depression",
                           "Curtain Area",
                           "Air Flow (CFM or CMM)",
                           "Depression (Hg)",
                           ""};
    for (int mode = 0; mode <= 8; ++mode) EXPECT_EQ(XModeName(mode), names[mode]) << mode;

    UnitSettings e(0), fm(2);
    EXPECT_EQ(FormatXValue(0.3f, 1, e), "0.3000");
    EXPECT_EQ(FormatXValue(0.3f, 1, fm), "  7.62");
    EXPECT_EQ(FormatXValue(0.25f, 2, fm), " 0.250");
    EXPECT_EQ(FormatXValue(0.2165f, 3, e), " 0.217");
    EXPECT_EQ(FormatXValue(28, 4, e), " 28.00");
    EXPECT_EQ(FormatXValue(1.5f, 5, e), " 1.50");
    EXPECT_EQ(FormatXValue(250, 6, e), "  250.0");
    EXPECT_EQ(FormatXValue(28 * float(MercuryPerWater), 7, e), " 2.059");
    EXPECT_EQ(FormatXValue(1, 0, e), "");
    EXPECT_EQ(FormatXValue(1, 8, e), "");
}

// Each listed code and its name map both ways. Codes outside the list name a single space, and
// name lookup also accepts the alias By Test Pressure for 3 and returns 0 for an unknown name.
TEST(TestKinds, NamesAndCodes)
{
    const std::pair<int, const char*> kinds[] = {
        {2, "By Lift (Auto)"}, {3, "By Depression"},           {4, "Port Map"}, {5, "By Lift (Manual)"},
        {6, "Carburetor"},     {10, "By Lift (Keyed In CFM)"}, {-200, "[ANY]"},
    };
    for (auto [code, name] : kinds) {
        EXPECT_EQ(TestKindName(code), name);
        EXPECT_EQ(TestKindFromName(name), code);
    }
    for (int other : {-1, 0, 1, 7, 9, 11, 102}) EXPECT_EQ(TestKindName(other), " ") << other;
    EXPECT_EQ(TestKindFromName("By Test Pressure"), 3);
    EXPECT_EQ(TestKindFromName("Flow Bench"), 0);
}

// Systems 2 and 3 share one name, so the name cannot tell the two Full Metric flow units apart; 4
// is past the range and gives an empty name.
TEST(UnitSystems, Names)
{
    EXPECT_EQ(UnitSystemName(0), "English");
    EXPECT_EQ(UnitSystemName(1), "Half Metric");
    EXPECT_EQ(UnitSystemName(2), "Full Metric");
    EXPECT_EQ(UnitSystemName(3), "Full Metric");
    EXPECT_EQ(UnitSystemName(4), "");
}
