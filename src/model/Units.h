#pragma once
// Units, number formatting, moist-air properties, test-kind names and colour
// helpers.
//
// Every stored and computed value is in the internal units: inches, square
// inches, CFM, degrees Fahrenheit, inches of water (depressions, also the
// carburetor's), inches of mercury (barometer), feet per second, percent
// relative humidity, kg water per kg dry air, kg/m3 and micropoise. What the
// user sees and types is converted at the edge by the ...ToDisplay /
// ...FromDisplay pairs below, according to the measurement system.
//
// The measurement system lives in the application state; it is passed in
// here explicitly as a UnitSettings (an int converts implicitly, so
// FlowToDisplay(x, 2) reads as "in system 2"). Nothing here keeps state.
//
// Reals are single precision like the stored values, except where a
// function says otherwise. Formatted numbers always use "." as the decimal
// point, whatever the locale.
#include <cstdint>
#include <functional>
#include <string>

#include "model/TestKind.h"

namespace brantel {

// ---------------------------------------------------------------------------
// Measurement system

// 0 "English", 1 "Half Metric", 2 "Full Metric" (flow in CMM),
// 3 "Full Metric" (flow in l/s).
struct UnitSettings {
    int UnitSystem = 0;
    // Carburetor depressions shown in inches (English, Half Metric) or mm
    // (Full Metric) of mercury instead of water.
    bool CarbDeprInMercury = false;

    constexpr UnitSettings() = default;
    constexpr UnitSettings(int unitSystem, bool carbDeprInMercury = false)  // NOLINT: implicit on purpose
        : UnitSystem(unitSystem), CarbDeprInMercury(carbDeprInMercury)
    {
    }

    constexpr bool AnyMetric() const { return UnitSystem != 0; }
    constexpr bool FullMetric() const { return UnitSystem == 2 || UnitSystem == 3; }
};

// Name of a measurement system as the setup window lists it ("" outside 0..3).
std::string UnitSystemName(int unitSystem);

// Conversion factors (internal unit per display unit unless noted).
constexpr double CfmPerCmm = 35.31445483391204;
constexpr double CfmPerLitrePerSecond = 2.1188672900347223;
constexpr double InchesPerMm = 0.03937007874015748;
constexpr double MmPerInch = 25.4;
constexpr double SqInPerSqCm = 0.15500031000062;
constexpr double SqInPerSqMm = 0.0015500031000062;
constexpr double FpsPerMps = 3.2808333333333333;
constexpr double WaterPerMercury = 13.596;       // inches of water per inch of mercury
constexpr double MercuryPerWater = 0.073551044;  // inches of mercury per inch of water (x-axis mode 7)
constexpr double PascalPerInchMercury = 3386.4;
constexpr double StandardPressurePascal = 101321.088;  // 29.92 inches of mercury
constexpr double StandardAirDensity = 1.199504494;     // dry air at 70 F and 29.92 inches, kg/m3

// ---------------------------------------------------------------------------
// Unit conversions. Each ...FromDisplay is the inverse of its ...ToDisplay.

float FlowToDisplay(float x, const UnitSettings& u);
float FlowFromDisplay(float x, const UnitSettings& u);
float LiftToDisplay(float x, const UnitSettings& u);
float LiftFromDisplay(float x, const UnitSettings& u);
float LengthToDisplay(float x, const UnitSettings& u);
float LengthFromDisplay(float x, const UnitSettings& u);
float DepressionToDisplay(float x, const UnitSettings& u);
float DepressionFromDisplay(float x, const UnitSettings& u);
float CarbDepressionToDisplay(float x, const UnitSettings& u);
float CarbDepressionFromDisplay(float x, const UnitSettings& u);
float TemperatureToDisplay(float x, const UnitSettings& u);
float TemperatureFromDisplay(float x, const UnitSettings& u);
float TempDifferenceToDisplay(float x, const UnitSettings& u);
float TempDifferenceFromDisplay(float x, const UnitSettings& u);
float AreaToDisplay(float x, const UnitSettings& u);
float AreaFromDisplay(float x, const UnitSettings& u);
float CurtainAreaToDisplay(float x, const UnitSettings& u);
float CurtainAreaFromDisplay(float x, const UnitSettings& u);
float VelocityToDisplay(float x, const UnitSettings& u);
float VelocityFromDisplay(float x, const UnitSettings& u);

// ---------------------------------------------------------------------------
// X-axis modes: what the x value of a record is in graphs, reports and plot
// data.
namespace XMode {
constexpr int Lift = 1;
constexpr int LiftDiameterRatio = 2;
constexpr int SeatLiftDiameterRatio = 3;
constexpr int Depression = 4;
constexpr int CurtainArea = 5;
constexpr int AirFlow = 6;
constexpr int DepressionMercury = 7;
constexpr int First = 1;
constexpr int Last = 7;
}  // namespace XMode

// Name as the graph setup list shows it ("" outside 1..7).
std::string XModeName(int mode);
float XValueToDisplay(float x, int mode, const UnitSettings& u);
float XValueFromDisplay(float x, int mode, const UnitSettings& u);
// Display text of an x value (already in internal units) in its mode's
// format; "" for a mode outside 1..7.
std::string FormatXValue(float x, int mode, const UnitSettings& u);

// ---------------------------------------------------------------------------
// Number formatting

// Right-aligned fixed-point text. decimals <= 0: a whole number. width > 0:
// at least one digit before the point and padded with leading spaces to
// width + decimals + 1 characters (width when decimals is 0); width <= 0: no
// leading zero (".50") and no padding. Longer text is never cut. Halves round
// away from zero on the value's shortest decimal form (2.675 -> 2.68).
std::string FormatNumber(float value, int width, int decimals);

// Quantity formatters: convert to the display unit, then FormatNumber with
// width and decimals adjusted to the display unit's resolution.
std::string FormatFlow(float x, int width, int decimals, const UnitSettings& u);
std::string FormatLift(float x, int width, int decimals, const UnitSettings& u);
std::string FormatLength(float x, int width, int decimals, const UnitSettings& u);
std::string FormatDepression(float x, int width, int decimals, const UnitSettings& u);
std::string FormatCarbDepression(float x, int width, int decimals, const UnitSettings& u);
std::string FormatArea(float x, int width, int decimals, const UnitSettings& u);
std::string FormatCurtainArea(float x, int width, int decimals, const UnitSettings& u);
std::string FormatVelocity(float x, int width, int decimals, const UnitSettings& u);
std::string FormatTemperature(float x, int width, int decimals, const UnitSettings& u);
std::string FormatTempDifference(float x, int width, int decimals, const UnitSettings& u);
std::string FormatPlain(float x, int width, int decimals);
// A port-map plane's depression as windows and reports show it: a whole
// number of the display unit (whole inches of water in English units), the
// form the bench sets it in. The stored value keeps its fraction.
std::string FormatPlaneDepression(float x, int width, const UnitSettings& u);

// Live display resolutions (project keys "FlwDec" and "DprDec").
namespace LiveMode {
constexpr int Fine = 0;    // flow 0.1 CFM, depression 0.01 inch
constexpr int Whole = 1;   // flow 1 CFM, depression 0.1 inch
constexpr int Halves = 2;  // flow 0.5 CFM, depression 0.05 inch
}  // namespace LiveMode

// Rounds x to the nearest 1/k, a value exactly halfway going to the even
// multiple.
float RoundToFraction(float x, int k);

// Live-reading formatters of the measuring window. mode is
// FlowDisplayMode or DepressionDisplayMode.
std::string FormatLiveFlow(float x, int mode, const UnitSettings& u);
std::string FormatLiveDepression(float x, int mode, const UnitSettings& u);
std::string FormatLiveCarbDepression(float x, int mode, const UnitSettings& u);

// ---------------------------------------------------------------------------
// Test kinds (the codes are in model/TestKind.h)

// "By Lift (Auto)", ..., "[ANY]" for -200, " " (one space) for any other code.
std::string TestKindName(int kind);
// Inverse of TestKindName for the names of a kind list; "By Test Pressure"
// also gives 3. Returns 0 for an unknown name.
int TestKindFromName(const std::string& name);

// ---------------------------------------------------------------------------
// Air properties. Temperatures in F unless stated, barometer in inches of
// mercury, humidity in percent.

double FahrenheitToKelvin(double t);
// Saturation vapour pressure over water in pascal; T in kelvin.
float SaturationPressure(double kelvin);
// Humidity ratio from dry and wet bulb (kelvin) at pressure P (pascal).
float HumidityRatioFromBulbs(double dryKelvin, double wetKelvin, double pascal);
float HumidityRatio(float dry, float wet, float baro);
// Partial pressure of the water vapour in pascal (a barometer of 0 counts as
// 29.92 inches).
float VapourPressure(float wet, float dry, float baro);
float RelativeHumidity(float wet, float dry, float baro);
// Wet bulb that gives relative humidity rh (secant method, at most 100 steps).
float WetBulbFromHumidity(float rh, float dry, float baro);
// Moist-air density in kg/m3; W is the humidity ratio.
float AirDensity(float t, float baro, float W);
// Pounds of air per hour for a flow in CFM.
float AirMassFlow(float flow, float t, float baro, float W);
// Air speed in ft/s from a velocity pressure in inches of water, and back.
float VelocityFromPressure(float dp, float t, float baro, float W);
float PressureFromVelocity(float v, float t, float baro, float W);
// Air speed in ft/s from a raw pitot count; countToInches is the sensor
// scaling of the pitot channel (count -> inches of water).
float PitotVelocityFromCount(long count, float t, float baro, float W, const std::function<float(long)>& countToInches);
// Viscosity in micropoise, with the humidity factor of AirViscosityHumidityFactor.
float AirViscosity(float rh, float t);
float AirViscosityHumidityFactor(float rh, float t);
// Flow correction factor for humidity (computed in double precision).
double HumidityFlowFactor(double rh, double t);

// The weather of a test with its derived values. When the humidity is
// entered, the wet bulb is derived from it; otherwise the humidity is derived
// from the wet bulb. The humidity ratio always comes from the bulbs.
struct DerivedWeather {
    float WetBulb = 0;
    float Humidity = 0;
    float HRatio = 0;
};
DerivedWeather DeriveWeather(float dry, float wet, float baro, bool humidityEntered, float humidity);

// ---------------------------------------------------------------------------
// Colour helpers. A colour is a 32-bit value with red in the lowest byte,
// then green, then blue.

using Colour = std::uint32_t;

constexpr Colour ColourFromRgb(int r, int g, int b)
{
    return Colour(r & 0xFF) | (Colour(g & 0xFF) << 8) | (Colour(b & 0xFF) << 16);
}

// hue in degrees 0..360 (left unchanged for a grey), saturation and value 0..1.
void RgbToHsv(Colour colour, float& hue, float& saturation, float& value);
Colour HsvToRgb(float hue, float saturation, float value);
// The two ends of a port-map colour scale made from one colour.
void ShadeColors(Colour colour, Colour& light, Colour& dark);
// 4 (red) + 2 (green) + 1 (blue) for each channel of 128 or more.
int ColorToThreeBit(Colour colour);

}  // namespace brantel
