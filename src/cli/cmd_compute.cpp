// brantel-cli "compute": reads a test in its JSON form, recomputes it as the
// program does after a test's details change, and prints it in the same form.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "cli/Cli.h"
#include "model/FlowTest.h"
#include "model/Units.h"
#include "shell/TestJson.h"

namespace brantel::cli {
namespace {

int runCompute(const std::vector<std::string>& words)
{
    Args args(words);
    const std::string path = args.positionalAt(0, "TEST.json");
    if (args.positional().size() > 1) throw UsageError("one test file expected");
    const long system = args.integer("--unit-system", 0);
    if (system < 0 || system > 3) throw UsageError("--unit-system: must be 0 to 3");

    FlowTest test = TestFromJsonText(readFile(path));

    // The order the program follows after a change: flows, then the derived
    // columns of a lift test, the carburetor totals, the maximum and average.
    test.ReCalcAll();
    if (test.Condition.Kind != TestKind::PortMap) test.CalcStdFlowAndDC();
    if (test.Condition.Kind == TestKind::Carburetor) test.SortCarbTestRecords();
    test.Calc_Max_Avg_Cfm();

    json::Value out = TestToJson(test);
    if (args.has("--unit-system")) {
        const UnitSettings u(static_cast<int>(system));
        json::Value display = json::Value::object();
        display.set("UnitSystem", static_cast<int>(system));
        display.set("MaxCfm", FormatFlow(test.MaxCfm, 1, 1, u));
        display.set("AvgCfm", FormatFlow(test.AvgCfm, 1, 1, u));
        out.set("Display", display);
    }
    std::cout << out.dump(2) << "\n";
    return 0;
}

const CommandRegistrar registrar("compute",
                                 "TEST.json [--unit-system N]  recompute a test (flows, coefficients, "
                                 "maximum and average) and print it as JSON",
                                 runCompute);

}  // namespace
}  // namespace brantel::cli
