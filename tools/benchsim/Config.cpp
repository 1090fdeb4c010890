#include "Config.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace brantel::benchsim {

namespace {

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

bool toBool(const std::string& s, bool& out)
{
    if (s == "1" || s == "true" || s == "yes" || s == "on") return out = true, true;
    if (s == "0" || s == "false" || s == "no" || s == "off") return out = false, true;
    return false;
}

std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

bool SimConfig::set(const std::string& key, const std::string& value)
{
    using Setter = std::function<bool(const std::string&)>;
    auto i = [](int& f) -> Setter { return [&f](const std::string& v) { return toInt(v, f); }; };
    auto d = [](double& f) -> Setter { return [&f](const std::string& v) { return toDouble(v, f); }; };
    auto b = [](bool& f) -> Setter { return [&f](const std::string& v) { return toBool(v, f); }; };
    const std::map<std::string, Setter> setters = {
        {"hw", i(hardwareVer)},
        {"bench-kind", i(benchKind)},
        {"bench-model", i(benchModel)},
        {"dcver", i(dcVer)},
        {"dlg-kind", i(dlgKind)},
        {"lift-indicator", b(liftIndicator)},
        {"lift-metric", b(liftMetric)},
        {"swirl-code", i(swirlCode)},
        {"tmb-port", i(tumblePort)},
        {"pressure-code", i(pressureCode)},
        {"metric", b(metric)},
        {"flow-in-cmm", b(flowInCmm)},
        {"depr-low", i(deprLow)},
        {"depr-high", i(deprHigh)},
        {"depr-hi-real", d(deprHiReal)},
        {"flow-low", i(flowLow)},
        {"flow-high", i(flowHigh)},
        {"flow-hi-real", d(flowHiReal)},
        {"pitot-low", i(pitotLow)},
        {"pitot-high", i(pitotHigh)},
        {"pitot-hi-real", d(pitotHiReal)},
        {"aux-low", i(auxLow)},
        {"aux-high", i(auxHigh)},
        {"aux-lo-real", d(auxLoReal)},
        {"aux-hi-real", d(auxHiReal)},
        {"rh-low", i(rhLow)},
        {"rh-high", i(rhHigh)},
        {"br-res1", d(brRes1)},
        {"br-res2", d(brRes2)},
        {"rtd-gain1", d(rtdGain1)},
        {"rtd-gain2", d(rtdGain2)},
        {"temp-kind1", i(tempKind1)},
        {"temp-kind2", i(tempKind2)},
        {"ambient", d(ambientF)},
        {"humidity", d(humidityPct)},
        {"fan-max-depression", d(fanMaxDepression)},
        {"fan-max-flow", d(fanMaxFlow)},
        {"motor-lag", d(motorLagS)},
        {"port-k", d(portK)},
        {"valve-k", d(valveK)},
        {"leak-k", d(leakK)},
        {"port-area", d(portAreaSqIn)},
        {"lift-speed", d(liftSpeed)},
        {"noise", d(noise)},
        {"range", i(range)},
        {"exhaust", b(exhaust)},
        {"motors", b(motorsOn)},
        {"setpoint", d(setpoint)},
        {"power", d(power)},
        {"lift", d(startLift)},
        {"swirl-per-cfm", d(swirlPerCfm)},
        {"tumble-per-cfm", d(tumblePerCfm)},
        {"reply-delay", d(replyDelayS)},
        {"stream-interval", d(streamIntervalS)},
        {"take-every", d(takeEveryS)},
        {"range-settle", d(rangeSettleS)},
    };
    if (key == "seed") {
        int s = 0;
        if (!toInt(value, s)) return false;
        seed = static_cast<uint32_t>(s);
        return true;
    }
    if (key == "range-flows") {
        std::vector<double> flows;
        std::stringstream ss(value);
        std::string item;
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
    return it->second(trim(value));
}

std::string SimConfig::load(const std::string& path)
{
    std::ifstream in(path);
    if (!in) return "cannot read " + path;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos || !set(trim(line.substr(0, eq)), trim(line.substr(eq + 1))))
            return path + ":" + std::to_string(number) + ": bad setting: " + line;
    }
    return {};
}

double SimConfig::rangeFlow(int r) const
{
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
    if (v > 0) return v;
    const int kind = channel == 1 ? tempKind1 : tempKind2;
    // Version 2 and the thermistor dividers (kind 0) of versions 9 and 11
    // use the stored 2210 ohm. A bridge-read probe on 9 and 11 whose stored
    // values are the defaults gets the derived ones from the program too.
    if (hardwareVer == 2 || ((hardwareVer == 9 || hardwareVer == 11) && kind == 0)) return 2210;
    return (4095.0 - 1260.0) * 442.0 / 1260.0;
}

double SimConfig::rtdGain(int channel) const
{
    const double v = channel == 1 ? rtdGain1 : rtdGain2;
    if (v > 0) return v;
    const double e = 4096.0 * (1335.0 / (1335.0 + bridgeResistor(channel)) - 0.5);
    return 3122.0 / e;
}

}  // namespace brantel::benchsim
