/*
 * Turns text into simulator settings. Pairs come one at a time through set, or from a file through
 * load, which strips '#' comments and blank lines, splits each line at its first '=' and hands
 * both trimmed sides to set. set handles "seed" and the comma list "range-flows" itself and sends
 * every other key through a map of setters, each bound by reference to one field of this config.
 * rangeFlow, bridgeResistor and rtdGain then read the stored fields, falling back to derived
 * defaults where a field is unset.
 */
#include "Config.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace brantel::benchsim {

namespace {

// Accepts only text that strtod consumes to its end and that is finite: "1.5" passes, while
// "1.5x", "inf" and "nan" fail. strtod skips leading whitespace but trailing whitespace fails the
// end check, so callers trim first.
bool toDouble(const std::string& s, double& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == 0 && std::isfinite(out);
}

bool toInt(const std::string& s, int& out)
{
    double d = 0;
    if (!toDouble(s, d) || d != std::floor(d) || std::fabs(d) > 1e9) return false;
    out = static_cast<int>(d);
    return true;
}

// Case-sensitive: "True" or "ON" is refused. The comma expression stores the value and then
// returns true.
bool toBool(const std::string& s, bool& out)
{
    if (s == "1" || s == "true" || s == "yes" || s == "on") return out = true, true;
    if (s == "0" || s == "false" || s == "no" || s == "off") return out = false, true;
    return false;
}

// Strips only space, tab, CR and LF from both ends; all-whitespace input gives an empty string.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

using Setter = std::function<bool(const std::string&)>;

// The settings of plain values by key: each parses its text into its field.
std::map<std::string, Setter> plainSetters(SimConfig& c)
{
    // Each setter holds a reference to a field of c, so the map is usable only while c lives; set
    // builds it and uses it within the same call.
    auto i = [](int& f) -> Setter { return [&f](const std::string& v) { return toInt(v, f); }; };
    auto d = [](double& f) -> Setter { return [&f](const std::string& v) { return toDouble(v, f); }; };
    auto b = [](bool& f) -> Setter { return [&f](const std::string& v) { return toBool(v, f); }; };
    return {
        {"hw", i(c.hardwareVer)},
        {"bench-kind", i(c.benchKind)},
        {"bench-model", i(c.benchModel)},
        {"dcver", i(c.dcVer)},
        {"dlg-kind", i(c.dlgKind)},
        {"lift-indicator", b(c.liftIndicator)},
        {"lift-metric", b(c.liftMetric)},
        {"swirl-code", i(c.swirlCode)},
        {"tmb-port", i(c.tumblePort)},
        {"pressure-code", i(c.pressureCode)},
        {"metric", b(c.metric)},
        {"flow-in-cmm", b(c.flowInCmm)},
        {"depr-low", i(c.deprLow)},
        {"depr-high", i(c.deprHigh)},
        {"depr-hi-real", d(c.deprHiReal)},
        {"flow-low", i(c.flowLow)},
        {"flow-high", i(c.flowHigh)},
        {"flow-hi-real", d(c.flowHiReal)},
        {"pitot-low", i(c.pitotLow)},
        {"pitot-high", i(c.pitotHigh)},
        {"pitot-hi-real", d(c.pitotHiReal)},
        {"aux-low", i(c.auxLow)},
        {"aux-high", i(c.auxHigh)},
        {"aux-lo-real", d(c.auxLoReal)},
        {"aux-hi-real", d(c.auxHiReal)},
        {"rh-low", i(c.rhLow)},
        {"rh-high", i(c.rhHigh)},
        {"br-res1", d(c.brRes1)},
        {"br-res2", d(c.brRes2)},
        {"rtd-gain1", d(c.rtdGain1)},
        {"rtd-gain2", d(c.rtdGain2)},
        {"temp-kind1", i(c.tempKind1)},
        {"temp-kind2", i(c.tempKind2)},
        {"ambient", d(c.ambientF)},
        {"humidity", d(c.humidityPct)},
        {"fan-max-depression", d(c.fanMaxDepression)},
        {"fan-max-flow", d(c.fanMaxFlow)},
        {"motor-lag", d(c.motorLagS)},
        {"port-k", d(c.portK)},
        {"valve-k", d(c.valveK)},
        {"leak-k", d(c.leakK)},
        {"port-area", d(c.portAreaSqIn)},
        {"lift-speed", d(c.liftSpeed)},
        {"noise", d(c.noise)},
        {"range", i(c.range)},
        {"exhaust", b(c.exhaust)},
        {"motors", b(c.motorsOn)},
        {"setpoint", d(c.setpoint)},
        {"power", d(c.power)},
        {"lift", d(c.startLift)},
        {"swirl-per-cfm", d(c.swirlPerCfm)},
        {"tumble-per-cfm", d(c.tumblePerCfm)},
        {"reply-delay", d(c.replyDelayS)},
        {"stream-interval", d(c.streamIntervalS)},
        {"take-every", d(c.takeEveryS)},
        {"range-settle", d(c.rangeSettleS)},
    };
}

}  // namespace

bool SimConfig::set(const std::string& key, const std::string& value)
{
    // The map is rebuilt on every call because its setters are bound to this object's own fields.
    const std::map<std::string, Setter> setters = plainSetters(*this);
    if (key == "seed") {
        int s = 0;
        if (!toInt(value, s)) return false;
        // The value goes through toInt first, so seeds above a billion are refused and a negative
        // one wraps on the cast: -1 becomes 4294967295.
        seed = static_cast<uint32_t>(s);
        return true;
    }
    if (key == "range-flows") {
        std::vector<double> flows;
        std::stringstream ss(value);
        std::string item;
        // Every item is trimmed and must be a positive number, or the whole list is refused and
        // rangeFlows keeps its old value: "600, 300" gives {600, 300}, but "600,,300" and "600,-1"
        // fail.
        while (std::getline(ss, item, ',')) {
            double v = 0;
            if (!toDouble(trim(item), v) || v <= 0) return false;
            flows.push_back(v);
        }
        if (flows.empty()) return false;
        rangeFlows = flows;
        return true;
    }
    const auto it = setters.find(key);
    if (it == setters.end()) return false;
    // Values from load are already trimmed; a direct call to set is trimmed here as well.
    return it->second(trim(value));
}

// Stops at the first bad line and returns its error, so the settings on earlier lines stay
// applied. Line numbers in the message count from 1 and include comment and blank lines.
std::string SimConfig::load(const std::string& path)
{
    std::ifstream in(path);
    if (!in) return "cannot read " + path;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A '#' anywhere cuts off the rest of the line, so no value can contain one.
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        // Only the first '=' splits, so the value may itself contain '='. A non-empty line without
        // one is an error.
        const auto eq = line.find('=');
        if (eq == std::string::npos || !set(trim(line.substr(0, eq)), trim(line.substr(eq + 1))))
            return path + ":" + std::to_string(number) + ": bad setting: " + line;
    }
    return {};
}

double SimConfig::rangeFlow(int r) const
{
    // Ranges are clamped into the list rather than refused: with the ten default flows, range 0
    // reads 600 and range 12 reads 1.2.
    if (rangeFlows.empty()) return 100;
    if (r < 1) r = 1;
    if (r > static_cast<int>(rangeFlows.size())) r = static_cast<int>(rangeFlows.size());
    return rangeFlows[r - 1];
}

// The program derives the bridge resistor and gain from its calibration counts
// on the versions with bridge-read probes; with its default counts these are
// the values below, so the counts sent read back as the simulated temperature.
double SimConfig::bridgeResistor(int channel) const
{
    const double v = channel == 1 ? brRes1 : brRes2;
    // A positive stored resistor wins over any derived value.
    if (v > 0) return v;
    const int kind = channel == 1 ? tempKind1 : tempKind2;
    // Version 2 and the thermistor dividers (kind 0) of versions 9 and 11
    // use the stored 2210 ohm. A bridge-read probe on 9 and 11 whose stored
    // values are the defaults gets the derived ones from the program too.
    if (hardwareVer == 2 || ((hardwareVer == 9 || hardwareVer == 11) && kind == 0)) return 2210;
    // Works out to 2835 x 442 / 1260 = 994.5 ohms.
    return (4095.0 - 1260.0) * 442.0 / 1260.0;
}

double SimConfig::rtdGain(int channel) const
{
    const double v = channel == 1 ? rtdGain1 : rtdGain2;
    if (v > 0) return v;
    // With the derived 994.5 ohm resistor: 1335 / 2329.5 = 0.5731, less 0.5 is 0.0731, times 4096
    // is about 299.3, so the gain is 3122 / 299.3, about 10.43.
    const double e = 4096.0 * (1335.0 / (1335.0 + bridgeResistor(channel)) - 0.5);
    return 3122.0 / e;
}

}  // namespace brantel::benchsim
