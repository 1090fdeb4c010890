// Moist-air properties and colour helpers.
#include "model/Units.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brantel;

TEST(AirProperties, ReferenceWeather)
{
    // Dry 70 F, wet 60 F, 29.92 inches.
    EXPECT_NEAR(RelativeHumidity(60, 70, 29.92f), 56.1f, 0.05f);
    // The inverse functions must agree: these bulbs give a humidity ratio of 0.00875, and 56.1 %
    // leads back to a 60 F wet bulb.
    EXPECT_NEAR(HumidityRatio(70, 60, 29.92f), 0.00875f, 0.000005f);
    EXPECT_NEAR(WetBulbFromHumidity(56.1f, 70, 29.92f), 60.0f, 0.05f);
    // Saturated air: equal bulbs give 100 %.
    EXPECT_NEAR(RelativeHumidity(70, 70, 29.92f), 100.0f, 0.5f);
    // Dry air at 70 F and 29.92 inches is the standard density.
    EXPECT_NEAR(AirDensity(70, 29.92f, 0), StandardAirDensity, 1e-4);
    // Fahrenheit to Kelvin is checked at freezing and at boiling, and the saturation pressure at
    // 212 F must lie within 200 Pa of one standard atmosphere.
    EXPECT_NEAR(FahrenheitToKelvin(32), 273.15, 1e-12);
    EXPECT_NEAR(FahrenheitToKelvin(212), 373.15, 1e-9);
    EXPECT_NEAR(SaturationPressure(FahrenheitToKelvin(212)), 101325.0f, 200.0f);
}

TEST(AirProperties, WetBulbFromHumidityInvertsRelativeHumidity)
{
    // Solving for the wet bulb and feeding it back must recover each humidity within 0.01 %, from
    // cool to hot air and from dry to nearly saturated.
    for (float dry : {40.0f, 70.0f, 95.0f})
        for (float rh : {5.0f, 30.0f, 56.1f, 90.0f}) {
            float wet = WetBulbFromHumidity(rh, dry, 29.0f);
            EXPECT_NEAR(RelativeHumidity(wet, dry, 29.0f), rh, 0.01f) << dry << " " << rh;
        }
}

TEST(AirProperties, BarometerOfZeroFallsBackInsteadOfDividingByZero)
{
    // A barometer of 0 is not divided by. Relative humidity gives the 29.92-inch result, the
    // humidity ratio becomes 0, and density returns 1.199504494, the figure the velocity test uses
    // for standard air, even at a 90 F dry bulb.
    EXPECT_FLOAT_EQ(RelativeHumidity(60, 70, 0), RelativeHumidity(60, 70, 29.92f));
    EXPECT_EQ(HumidityRatio(70, 60, 0), 0.0f);
    EXPECT_FLOAT_EQ(AirDensity(90, 0, 0.01f), 1.199504494f);
}

TEST(AirProperties, ViscosityHumidityFactorBands)
{
    // Above 90 % humidity at 50 F or more no band applies and the viscosity is 0. Below 3 % or
    // below 50 F the factor is 1, so 2 % gives the dry viscosity of about 181.87.
    EXPECT_EQ(AirViscosity(95, 70), 0.0f);                // over 90 % at 50 F or more
    EXPECT_EQ(AirViscosityHumidityFactor(2, 70), 1.0f);   // below 3 %
    EXPECT_EQ(AirViscosityHumidityFactor(95, 49), 1.0f);  // below 50 F
    EXPECT_FLOAT_EQ(AirViscosity(2, 70), AirViscosity(0, 70));
    EXPECT_NEAR(AirViscosity(0, 70), 181.87f, 0.01f);
    // A band includes its upper bound.
    auto band = [](double c, double d, double e, double t) { return float(c + d * t + e * t * t); };
    EXPECT_FLOAT_EQ(AirViscosityHumidityFactor(3, 70), band(0.998092, 5.892857e-5, -4.52381e-7, 70));
    EXPECT_FLOAT_EQ(AirViscosityHumidityFactor(10, 70), band(0.998092, 5.892857e-5, -4.52381e-7, 70));
    EXPECT_FLOAT_EQ(AirViscosityHumidityFactor(10.5f, 70), band(0.995011, 0.0001560714, -1.214285e-6, 70));
    EXPECT_FLOAT_EQ(AirViscosityHumidityFactor(50, 80), band(0.995714, 0.0001742857, -1.714286e-6, 80));
    EXPECT_FLOAT_EQ(AirViscosityHumidityFactor(90, 50), band(0.992258, 0.0003296429, -3.547619e-6, 50));
    // Just past 90 % at 50 F the factor is 0.
    EXPECT_EQ(AirViscosityHumidityFactor(90.01f, 50), 0.0f);
}

TEST(AirProperties, HumidityFlowFactor)
{
    // With humidity and temperature both 0, only the constant term remains.
    EXPECT_DOUBLE_EQ(HumidityFlowFactor(0, 0), 1.0061653571);
    // At 100 % and 100 F every term counts.
    double expected = -3.1887755105e-6 * 100 - 0.00029761904693 + 0.00065688775389 - 0.0091549319722 +
                      0.00033971938776 * 100 - 4.9107142857e-6 * 10000 + 1.0061653571 - 0.00030030952381 * 100 +
                      4.5416666667e-6 * 10000 - 2.166666666e-8 * 1e6;
    EXPECT_NEAR(HumidityFlowFactor(100, 100), expected, 1e-12);
    // 50 % humidity at 70 F lowers the factor to about 0.99532.
    EXPECT_NEAR(HumidityFlowFactor(50, 70), 0.99532, 1e-5);
}

TEST(AirProperties, VelocityAndPressure)
{
    // A pressure of 1 inch at 70 F and 29.92 inches gives 73.1556667 divided by the square root of
    // the standard density. PressureFromVelocity inverts it, and a negative pressure gives a
    // velocity of 0.
    float v = VelocityFromPressure(1.0f, 70, 29.92f, 0);
    EXPECT_NEAR(v, 73.1556667 / std::sqrt(1.199504494), 0.01);
    EXPECT_NEAR(PressureFromVelocity(v, 70, 29.92f, 0), 1.0f, 1e-5f);
    EXPECT_EQ(VelocityFromPressure(-0.5f, 70, 29.92f, 0), 0.0f);
    EXPECT_NEAR(AirMassFlow(100, 70, 29.92f, 0), 3.7456956541482787 * 1.199504494 * 100, 0.01);

    // At 100 counts per inch, 9 counts is 0.09 inch, below the 0.1-inch floor, so the velocity is
    // 0; 100 counts is 1 inch and matches the velocity above.
    auto scaling = [](long count) { return count / 100.0f; };            // 100 counts per inch of water
    EXPECT_EQ(PitotVelocityFromCount(9, 70, 29.92f, 0, scaling), 0.0f);  // below 0.1 inch
    EXPECT_NEAR(PitotVelocityFromCount(100, 70, 29.92f, 0, scaling), v, 0.01f);
}

// Garbage weather typed in (or read from a damaged file) must not turn into
// NaN or infinity that would spread through every computed flow.
TEST(AirProperties, ExtremeInputsStayFinite)
{
    // Zero and negative Kelvin give no saturation pressure, and a -500 F dry bulb gives no
    // viscosity.
    EXPECT_EQ(SaturationPressure(0), 0.0f);
    EXPECT_EQ(SaturationPressure(-20), 0.0f);
    EXPECT_EQ(AirViscosity(50, -500), 0.0f);
    // A dry bulb at absolute zero and a humidity ratio of exactly -1/1.6078 must still give finite
    // densities.
    EXPECT_TRUE(std::isfinite(AirDensity(-459.67f, 29.92f, 0)));
    EXPECT_TRUE(std::isfinite(AirDensity(70, 29.92f, -1 / 1.6078f)));
    EXPECT_TRUE(std::isfinite(RelativeHumidity(60, -500, 29.92f)));
    EXPECT_TRUE(std::isfinite(HumidityRatio(70, 1200, 29.92f)));
    // A barometer below the vapour pressure makes the humidity flat in the
    // wet bulb: the secant step would divide by zero.
    for (float baro : {0.01f, 0.1f, 0.5f}) {
        float wet = WetBulbFromHumidity(50, 70, baro);
        EXPECT_TRUE(std::isfinite(wet)) << baro;
    }
    // A humidity of 0 at a low barometer must also give a finite wet bulb.
    EXPECT_TRUE(std::isfinite(WetBulbFromHumidity(0, 70, 0.1f)));
    EXPECT_TRUE(std::isfinite(VelocityFromPressure(1, -459.67f, 29.92f, 0)));
}

TEST(AirProperties, DerivedWeatherFollowsTheEntryMethod)
{
    // With the wet-bulb method, the given wet bulb is kept, and the humidity and the ratio are
    // computed from it.
    DerivedWeather byWet = DeriveWeather(70, 60, 29.92f, false, 0);
    EXPECT_EQ(byWet.WetBulb, 60.0f);
    EXPECT_NEAR(byWet.Humidity, 56.1f, 0.05f);
    EXPECT_FLOAT_EQ(byWet.HRatio, HumidityRatio(70, 60, 29.92f));

    // With the humidity method, the wet bulb passed in (0) is ignored and solved from 56.1 %, and
    // the ratio uses the solved wet bulb.
    DerivedWeather byRh = DeriveWeather(70, 0, 29.92f, true, 56.1f);
    EXPECT_EQ(byRh.Humidity, 56.1f);
    EXPECT_NEAR(byRh.WetBulb, 60.0f, 0.05f);
    EXPECT_FLOAT_EQ(byRh.HRatio, HumidityRatio(70, byRh.WetBulb, 29.92f));
}

TEST(Colours, HsvConversions)
{
    float h = -1, s = -1, v = -1;
    // Hue is in degrees, and saturation and value run from 0 to 1.
    RgbToHsv(ColourFromRgb(255, 0, 0), h, s, v);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(v, 1);
    // With red as the maximum, the hue is 60*(0-128)/255 = -30.12, which wraps by 360 to 329.88.
    RgbToHsv(ColourFromRgb(255, 0, 128), h, s, v);  // red max, hue below 0 wraps
    EXPECT_NEAR(h, 329.88f, 0.01f);
    RgbToHsv(ColourFromRgb(0, 0, 255), h, s, v);
    EXPECT_FLOAT_EQ(h, 240);
    RgbToHsv(ColourFromRgb(0, 255, 0), h, s, v);
    EXPECT_FLOAT_EQ(h, 120);

    // A grey has no hue: the caller's is kept.
    h = 77;
    RgbToHsv(ColourFromRgb(90, 90, 90), h, s, v);
    EXPECT_FLOAT_EQ(h, 77);
    EXPECT_FLOAT_EQ(s, 0);
    EXPECT_NEAR(v, 90 / 255.0f, 1e-6f);

    // Converting to HSV and back must return each colour exactly, black included.
    for (Colour c : {ColourFromRgb(255, 0, 0), ColourFromRgb(12, 200, 99), ColourFromRgb(250, 250, 10),
                     ColourFromRgb(0, 0, 0), ColourFromRgb(128, 64, 255)}) {
        h = 0;
        RgbToHsv(c, h, s, v);
        EXPECT_EQ(HsvToRgb(h, s, v), c) << std::hex << c;
    }
    // Hue 360 falls in the same sector as 0, while 400 and -10 fall outside every sector and give
    // black.
    EXPECT_EQ(HsvToRgb(360, 1, 1), HsvToRgb(0, 1, 1));
    EXPECT_EQ(HsvToRgb(400, 1, 1), 0u);  // invalid sector: black
    EXPECT_EQ(HsvToRgb(-10, 1, 1), 0u);
}

TEST(Colours, ShadesAndThreeBitCode)
{
    Colour light = 1, dark = 1;
    // The light shade raises the value to 1, turning red 200 into 255 and grey 100 into white. The
    // dark shade has value 0.3, and 0.3*255 = 76.5 rounds to 77.
    ShadeColors(ColourFromRgb(200, 0, 0), light, dark);
    EXPECT_EQ(light, ColourFromRgb(255, 0, 0));
    EXPECT_EQ(dark, ColourFromRgb(77, 0, 38));  // hue 330, value 0.3
    ShadeColors(ColourFromRgb(100, 100, 100), light, dark);
    EXPECT_EQ(light, ColourFromRgb(255, 255, 255));
    EXPECT_EQ(dark, ColourFromRgb(77, 77, 77));

    // Each channel of 128 or more sets one bit, red 4, green 2 and blue 1; 127 leaves its bit
    // clear, so (127,128,0) gives 2.
    EXPECT_EQ(ColorToThreeBit(ColourFromRgb(0, 0, 0)), 0);
    EXPECT_EQ(ColorToThreeBit(ColourFromRgb(128, 0, 0)), 4);
    EXPECT_EQ(ColorToThreeBit(ColourFromRgb(127, 128, 0)), 2);
    EXPECT_EQ(ColorToThreeBit(ColourFromRgb(0, 0, 200)), 1);
    EXPECT_EQ(ColorToThreeBit(ColourFromRgb(255, 255, 255)), 7);
}
