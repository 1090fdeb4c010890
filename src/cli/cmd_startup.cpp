// brantel-cli "startup": runs the program's start-up sequence headless on a
// data root and shows each step with its outcome, the message boxes it
// raised and the resulting application state. With --shutdown the shutdown
// runs afterwards (registry values and project file written).
#include <charconv>
#include <cstdlib>
#include <iostream>

#include "app/Wiring.h"
#include "cli/Cli.h"
#include "platform/Json.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "shell/Startup.h"

namespace brantel::cli {
namespace {

// A single as the decimal it was meant to be (29.92, not 29.920000076...).
json::Value single(float v)
{
    // std::to_chars with a float writes the shortest text that reads back as the same float, so
    // 29.92f gives "29.92". strtod then turns that text into the double 29.92, and that double is
    // what the JSON shows.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return json::Value(std::strtod(std::string(buf, res.ptr).c_str(), nullptr));
}

// Each CR, LF or CRLF pair becomes " | ", so "a\r\nb\nc" gives "a | b | c". Two LFs in a row give
// two separators.
std::string oneLine(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += " | ";
        } else {
            out += c;
        }
    }
    return out;
}

json::Value stepsJson(const std::vector<StepOutcome>& steps)
{
    json::Value arr = json::Value::array();
    for (const auto& o : steps) {
        json::Value v = json::Value::object();
        v.set("Number", o.Number);
        v.set("Name", o.Name);
        v.set("Status", StepStatusName(o.Status));
        v.set("Detail", o.Detail);
        arr.push(v);
    }
    return arr;
}

// The loaded test lists and curve lists are summarised by their counts only.
json::Value stateJson(const AppState& s)
{
    json::Value v = json::Value::object();
    v.set("AppDir", s.AppDir);
    v.set("DataRoot", s.DataRoot);
    v.set("ConfigDir", s.ConfigDir);
    v.set("RegistryFile", RegistryFile());
    v.set("TestDatabasePath", s.TestDatabasePath);
    v.set("BenchCalDatabasePath", s.BenchCalDatabasePath);
    v.set("SensorCalFilePath", s.SensorCalFilePath);
    v.set("ProjectFilePath", s.ProjectFilePath);
    v.set("UnitSystem", s.UnitSystem);
    v.set("CarbDeprInMercury", s.CarbDeprInMercury);
    v.set("CurrentSetup", s.CurrentCondition.Name);
    v.set("CurrentSetupID", s.CurrentSetupID);
    v.set("NextTestName", s.NextTestName);
    json::Value w = json::Value::object();
    w.set("Barometer", single(s.BenchWeather.Barometer));
    w.set("DryBulb", single(s.BenchWeather.DryBulb));
    w.set("WetBulb", single(s.BenchWeather.WetBulb));
    w.set("Humidity", single(s.BenchWeather.Humidity));
    w.set("HRatio", single(s.BenchWeather.HRatio));
    v.set("BenchWeather", w);
    json::Value p = json::Value::object();
    p.set("Left", s.MainPlacement.Left);
    p.set("Top", s.MainPlacement.Top);
    p.set("Width", s.MainPlacement.Width);
    p.set("Height", s.MainPlacement.Height);
    v.set("MainPlacement", p);
    v.set("LoadedHeadTests", s.LoadedHeadTests.Count());
    v.set("LoadedMapTests", s.LoadedMapTests.Count());
    v.set("LoadedCarbTests", s.LoadedCarbTests.Count());
    v.set("HeadCurves", int(s.HeadCurves.size()));
    v.set("CarbCurves", int(s.CarbCurves.size()));
    v.set("StartupAborted", s.StartupAborted);
    v.set("SkipProjectWrite", s.SkipProjectWrite);
    // For example, major 6 and minor 1 give the string "6.1".
    v.set("OsVersion", std::to_string(s.OsMajorVersion) + "." + std::to_string(s.OsMinorVersion));
    v.set("SiteName", s.SiteName);
    return v;
}

void printSteps(const char* title, const std::vector<StepOutcome>& steps)
{
    std::cout << title << "\n";
    for (const auto& o : steps) {
        // Numbers below 10 get a leading space, so one- and two-digit numbers line up.
        std::cout << "  " << (o.Number < 10 ? " " : "") << o.Number << "  " << o.Name;
        // Names are padded to 40 columns; a name of 40 characters or more gets a single space
        // before its status.
        size_t pad = o.Name.size() < 40 ? 40 - o.Name.size() : 1;
        std::cout << std::string(pad, ' ') << StepStatusName(o.Status) << "\n";
        if (!o.Detail.empty()) std::cout << "        " << oneLine(o.Detail) << "\n";
    }
}

int runStartup(const std::vector<std::string>& words)
{
    // --text and --shutdown are passed as flags that take no value.
    Args args(words, {"--text", "--shutdown"});
    std::string root = args.required("--data-root");
    if (root.empty()) throw UsageError("--data-root: must not be empty");

    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    // Uses the program's global state from App(), not a fresh one, because the start-up sequence
    // runs against that state.
    AppState& state = App();
    // An empty string means initialisation succeeded; any other text stops the command with exit
    // code 1 before any step runs.
    std::string problem = InitialiseProgram(state, root);
    if (!problem.empty()) {
        std::cerr << "brantel-cli startup: " << problem << "\n";
        return 1;
    }
    StartupHooks hooks = DefaultStartupHooks();
    StartupReport report = RunStartup(state, hooks);
    std::vector<StepOutcome> shutdown;
    // Shutdown runs only after the whole start-up, with the state's own main placement and the
    // same hooks.
    if (args.flag("--shutdown")) shutdown = RunShutdown(state, state.MainPlacement, hooks);

    if (args.flag("--text")) {
        printSteps("Start-up:", report.Steps);
        if (args.flag("--shutdown")) printSteps("Shutdown:", shutdown);
        std::cout << "Message boxes:" << (boxes.Shown.empty() ? " none" : "") << "\n";
        for (const auto& m : boxes.Shown)
            std::cout << "  [" << MessageIconName(m.Icon) << "] " << oneLine(m.Text) << "\n";
        std::cout << "Main window: " << (report.ShowMainWindow ? "shown" : "not shown (start-up aborted)") << "\n";
        std::cout << "Application state:\n";
        json::Value summary = stateJson(state);
        // Each key is padded to 22 columns. String values print bare, and other values print as
        // JSON.
        for (const auto& [key, value] : summary.asObject())
            std::cout << "  " << key << std::string(key.size() < 22 ? 22 - key.size() : 1, ' ')
                      << (value.isString() ? value.asString() : value.dump()) << "\n";
        // The exit code is 1 whenever the main window would not be shown, even though the full
        // report has been printed.
        return report.ShowMainWindow ? 0 : 1;
    }

    json::Value out = json::Value::object();
    out.set("Steps", stepsJson(report.Steps));
    if (args.flag("--shutdown")) out.set("Shutdown", stepsJson(shutdown));
    json::Value msgs = json::Value::array();
    for (const auto& m : boxes.Shown) {
        json::Value v = json::Value::object();
        v.set("Icon", MessageIconName(m.Icon));
        v.set("Title", m.Title);
        v.set("Text", m.Text);
        msgs.push(v);
    }
    out.set("Messages", msgs);
    out.set("ShowMainWindow", report.ShowMainWindow);
    out.set("State", stateJson(state));
    std::cout << out.dump(2) << "\n";
    return report.ShowMainWindow ? 0 : 1;
}

CommandRegistrar reg("startup",
                     "--data-root DIR [--text] [--shutdown]  run the start-up sequence headless and show each step",
                     runStartup);

}  // namespace
}  // namespace brantel::cli
