// brantel-cli commands "air" (moist-air properties of a weather) and
// "format" (the number and quantity formatters).
#include "cli/Cli.h"
#include "model/Units.h"
#include "platform/Json.h"

#include <charconv>
#include <cstdlib>
#include <iostream>

namespace brantel::cli {
namespace {

// Requires --dry and --baro. --wet is required unless --humidity-entered gives the relative
// humidity, in which case it defaults to 0. Prints the derived air properties as one JSON object
// on stdout.
int runAir(const std::vector<std::string>& words)
{
    Args args(words);
    // maxPositional defaults to 0, so any stray word is a UsageError.
    args.allowOnly({"--dry", "--wet", "--baro", "--humidity-entered"});
    float dry = float(args.number("--dry"));
    float baro = float(args.number("--baro"));
    bool humidityEntered = args.has("--humidity-entered");
    float rh = humidityEntered ? float(args.number("--humidity-entered")) : 0.0f;
    // With humidity entered, a missing --wet falls back to 0. Without it, a missing --wet throws a
    // UsageError.
    float wet = humidityEntered ? float(args.number("--wet", 0.0)) : float(args.number("--wet"));

    DerivedWeather w = DeriveWeather(dry, wet, baro, humidityEntered, rh);
    json::Value out = json::Value::object();
    // single() writes each float as its shortest round-trip decimal.
    out.set("Humidity", single(w.Humidity));
    out.set("WetBulb", single(w.WetBulb));
    out.set("HRatio", single(w.HRatio));
    out.set("AirDensity", single(AirDensity(dry, baro, w.HRatio)));
    out.set("AirViscosity", single(AirViscosity(w.Humidity, dry)));
    out.set("HumidityFlowFactor", json::Value(HumidityFlowFactor(w.Humidity, dry)));
    std::cout << out.dump() << "\n";
    return 0;
}

// The value is bounded to -1000..1000 before narrowing long to int, so "--width 5000" is a
// UsageError instead of a wrapped value.
int toInt(long v, const char* what)
{
    if (v < -1000 || v > 1000) throw UsageError(std::string(what) + ": out of range");
    return int(v);
}

int runFormat(const std::vector<std::string>& words)
{
    // Declaring --carb-mercury as a flag keeps Args from taking the next word as its value.
    Args args(words, {"--carb-mercury"});
    args.allowOnly({"--unit-system", "--carb-mercury", "--quantity", "--value", "--width", "--decimals", "--mode"});
    long system = args.integer("--unit-system", 0);
    // The unit system is checked against 0..3 before UnitSettings receives it; it defaults to 0
    // when omitted.
    if (system < 0 || system > 3) throw UsageError("--unit-system: must be 0 to 3");
    UnitSettings u(int(system), args.flag("--carb-mercury"));
    std::string quantity = args.required("--quantity");
    float x = float(args.number("--value"));

    // The live formatters take a display mode instead of width and decimals.
    if (quantity == "liveflow" || quantity == "livedepression" || quantity == "livecarbdepression") {
        // Live quantities require only --mode; --width and --decimals pass allowOnly but are never
        // read on this path.
        int mode = toInt(args.integer("--mode"), "--mode");
        std::string text = quantity == "liveflow"         ? FormatLiveFlow(x, mode, u)
                           : quantity == "livedepression" ? FormatLiveDepression(x, mode, u)
                                                          : FormatLiveCarbDepression(x, mode, u);
        std::cout << text << "\n";
        return 0;
    }

    // --width and --decimals are parsed before the quantity name is checked, so a missing --width
    // is reported even when the quantity is also unknown.
    int w = toInt(args.integer("--width"), "--width");
    int d = toInt(args.integer("--decimals"), "--decimals");
    std::string text;
    if (quantity == "flow") text = FormatFlow(x, w, d, u);
    else if (quantity == "lift") text = FormatLift(x, w, d, u);
    else if (quantity == "length") text = FormatLength(x, w, d, u);
    else if (quantity == "depression") text = FormatDepression(x, w, d, u);
    else if (quantity == "carbdepression") text = FormatCarbDepression(x, w, d, u);
    else if (quantity == "area") text = FormatArea(x, w, d, u);
    else if (quantity == "curtainarea") text = FormatCurtainArea(x, w, d, u);
    else if (quantity == "velocity") text = FormatVelocity(x, w, d, u);
    else if (quantity == "temperature") text = FormatTemperature(x, w, d, u);
    else if (quantity == "tempdifference") text = FormatTempDifference(x, w, d, u);
    else if (quantity == "plain") text = FormatNumber(x, w, d);
    else throw UsageError("--quantity: unknown quantity " + quantity);
    std::cout << text << "\n";
    return 0;
}

// The text before the two spaces becomes the usage form and supplies the options OptionsOf offers
// to completion.
const CommandRegistrar airCommand("air",
                                  "--dry F --wet F --baro INHG [--humidity-entered RH]  moist-air properties as JSON",
                                  runAir);
// The " | " gives two usage forms. The details text is what --help shows after the summary, and
// OptionsOf scans it as well.
const CommandRegistrar formatCommand(
    "format",
    "--unit-system N [--carb-mercury] --quantity Q --value X --width W --decimals D | "
    "--unit-system N [--carb-mercury] --quantity Q --value X --mode M  a value formatted as the program shows it",
    runFormat,
    "Q is flow, lift, length, depression, carbdepression, area, curtainarea, velocity, temperature,\n"
    "tempdifference or plain; liveflow, livedepression and livecarbdepression take --mode M\n"
    "instead of --width and --decimals.");

}  // namespace
}  // namespace brantel::cli
