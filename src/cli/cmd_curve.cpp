// brantel-cli "curve", "point", "plot" and "area": read one curve of a test
// (in its JSON form) through the curve catalogue, as graphs and reports do.
// A --reference test is the reference of difference curves (head and
// carburetor alike). Values are printed in internal units except "plot",
// whose points are in display units.
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "cli/Cli.h"
#include "model/Curves.h"
#include "model/FlowTest.h"
#include "model/Units.h"
#include "shell/TestJson.h"

namespace brantel::cli {
namespace {

// The test, its optional reference and the curve and mode asked for.
struct CurveRequest {
    FlowTest test;
    std::optional<FlowTest> reference;
    // Curve code, checked by readRequest to lie from 1 to 77 before any file is read.
    int code = 0;
    // X-axis mode, checked by readRequest against XMode::First and XMode::Last.
    int mode = 0;

    // Both references point into the optional member, so they stay valid only while this request
    // lives and must not be kept past the call they are passed to. Without a reference both are
    // empty, and a difference curve then has no value.
    CurveReferences refs() const
    {
        if (!reference) return {};
        return {&*reference, &*reference};
    }
};

// Checks the arguments in order (path, count, code, mode) before reading any file, so a bad option
// is a usage error that never touches the disk. A missing TEST.json is reported by positionalAt.
CurveRequest readRequest(const Args& args)
{
    const std::string path = args.positionalAt(0, "TEST.json");
    if (args.positional().size() > 1) throw UsageError("one test file expected");
    CurveRequest r;
    const long code = args.integer("--code");
    if (code < 1 || code > 77) throw UsageError("--code: must be a curve code from 1 to 77");
    const long mode = args.integer("--mode");
    if (mode < XMode::First || mode > XMode::Last) throw UsageError("--mode: must be an x-axis mode from 1 to 7");
    r.code = int(code);
    r.mode = int(mode);
    r.test = TestFromJsonText(readFile(path));
    // The reference file is read only when --reference is given; otherwise the optional stays
    // empty.
    if (const auto ref = args.option("--reference")) r.reference = TestFromJsonText(readFile(*ref));
    return r;
}

// A curve with no value at the point asked for prints as JSON null instead of a number.
json::Value valueOrNull(const std::optional<float>& v) { return v ? JsonSingle(*v) : json::Value(); }

int runCurve(const std::vector<std::string>& words)
{
    const Args args(words);
    const CurveRequest r = readRequest(args);
    const float x = float(args.number("--x"));
    int next = 0;
    // FDataVal fills next through its reference argument; the value comes back as an optional.
    const auto v = FDataVal(r.test, x, r.mode, r.code, next, r.refs());
    json::Value out = json::Value::object();
    out.set("value", valueOrNull(v));
    // "next" is printed only with a value; when the value is null, the key is absent.
    if (v) out.set("next", next);
    std::cout << out.dump() << "\n";
    return 0;
}

int runPoint(const std::vector<std::string>& words)
{
    const Args args(words);
    const CurveRequest r = readRequest(args);
    const long index = args.integer("--index");
    // The index must fit in 16 signed bits; negative values within that range are passed on
    // unchanged.
    if (index < -32768 || index > 32767) throw UsageError("--index: out of range");
    const auto v = FDataAtPoint(r.test, int(index), r.mode, r.code, r.refs());
    json::Value out = json::Value::object();
    out.set("value", valueOrNull(v));
    std::cout << out.dump() << "\n";
    return 0;
}

int runPlot(const std::vector<std::string>& words)
{
    // --carb-mercury is declared as a flag, so it takes no value of its own.
    const Args args(words, {"--carb-mercury"});
    const CurveRequest r = readRequest(args);
    const long system = args.integer("--unit-system", 0);
    if (system < 0 || system > 3) throw UsageError("--unit-system: must be 0 to 3");
    // Converts the plotted points to display units of the chosen system, with the mercury setting
    // from the flag.
    const UnitSettings u(int(system), args.flag("--carb-mercury"));
    json::Value points = json::Value::array();
    for (const PlotPoint& p : MakePlotData(r.test, r.code, r.mode, r.refs(), u))
        points.push(json::Array{JsonSingle(p.X), JsonSingle(p.Y)});
    json::Value out = json::Value::object();
    out.set("points", points);
    std::cout << out.dump() << "\n";
    return 0;
}

int runArea(const std::vector<std::string>& words)
{
    const Args args(words);
    const CurveRequest r = readRequest(args);
    const float left = float(args.number("--left"));
    const float right = float(args.number("--right"));
    // Written as !(left < right) so that equal edges and NaN edges fail alike: left 2, right 2
    // fails, and so does a NaN on either side.
    if (!(left < right)) throw std::runtime_error("the left edge must lie below the right edge");
    const auto a = AreaUnderCurve(r.test, left, right, r.mode, r.code, r.refs());
    // Unlike curve and point, a missing area is an error with a non-zero exit, not a null value.
    if (!a)
        throw std::runtime_error("curve " + std::to_string(r.code) +
                                 " has no value over the whole span (an edge beyond the last record, "
                                 "or a difference curve without a reference)");
    json::Value out = json::Value::object();
    out.set("value", JsonSingle(*a));
    std::cout << out.dump() << "\n";
    return 0;
}

// Each registrar is a namespace-scope object, so the command is registered when the program
// starts, before main parses words.
const CommandRegistrar curveRegistrar("curve",
                                      "TEST.json --code C --mode M --x X [--reference REF.json]  value of a curve at x",
                                      runCurve);
const CommandRegistrar pointRegistrar(
    "point", "TEST.json --code C --mode M --index I [--reference REF.json]  value of a curve at a record", runPoint);
const CommandRegistrar plotRegistrar(
    "plot",
    "TEST.json --code C --mode M [--reference REF.json] [--unit-system N] [--carb-mercury]  "
    "points of a curve in display units",
    runPlot);
const CommandRegistrar areaRegistrar(
    "area", "TEST.json --code C --mode M --left L --right R [--reference REF.json]  area under a curve", runArea);

}  // namespace
}  // namespace brantel::cli
