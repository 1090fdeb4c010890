// brantel-cli curve, point, plot and area on tests written in their JSON form.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/FlowTest.h"
#include "shell/TestJson.h"
#include "support/TestSupport.h"

using namespace brantel;
namespace fs = std::filesystem;

namespace {

// Two-record lift test, with lifts 0.1 and 0.2 in column 1 and flows 50 and the given value in
// column 3, on a 2 inch valve. No depression column is set, so depression-axis plots put x at 0.
FlowTest LiftTest(float second)
{
    FlowTest t;
    t.Condition.Kind = 5;
    t.Condition.HeadIntakeVDia = 2;
    t.SetRecords(2);
    t.SetFlowData(1, 1, 0.1);
    t.SetFlowData(1, 3, 50);
    t.SetFlowData(2, 1, 0.2);
    t.SetFlowData(2, 3, second);
    return t;
}

class CurveCli : public testing::Test {
protected:
    void SetUp() override
    {
        write("test.json", LiftTest(90));
        write("ref.json", LiftTest(80));
    }

    // The ofstream is a temporary, so the file is flushed and closed when the statement ends,
    // before any command runs.
    void write(const std::string& name, const FlowTest& t) { std::ofstream(dir_ / name) << TestToJsonText(t); }

    // Runs brantel-cli with the words; returns stdout, sets the exit code.
    std::string run(const std::string& words, int& code)
    {
        test::CliResult r = test::RunCli(words);
        code = r.code;
        return r.out;
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // tmp_ is declared before dir_, so it is constructed first and dir_ can copy its path;
    // swapping the two declarations would read an unconstructed member.
    test::TempDir tmp_{"brantel-curve-cli"};
    fs::path dir_ = tmp_.dir;
};

}  // namespace

// At x 0.15 the flow is halfway, (50 + 90) / 2 = 70, and against the reference's 65 the difference
// is 5. Point 2 gives (90 − 80) / 80 × 100 = 12.5 percent. The area is 0.1 × 50 / 2 + 0.1 × (50 +
// 90) / 2 = 9.5. In l/s, 50 and 90 CFM become 23.597513 and 42.475525. Empty lookups print null
// and exit 0; bad edges or a missing file exit 1; an unknown code or mode exits 2.
TEST_F(CurveCli, PrintsValuesPointsAndAreas)
{
    const std::string test = path("test.json"), ref = " --reference " + path("ref.json");
    struct C {
        std::string words;
        std::string out;
        int code;
    };
    for (const C& c : std::vector<C>{
             {"curve " + test + " --code 3 --mode 1 --x 0.15", "{\"value\": 70, \"next\": 2}\n", 0},
             {"curve " + test + " --code 3 --mode 1 --x 0.21", "{\"value\": null}\n", 0},
             {"curve " + test + " --code 33 --mode 1 --x 0.15", "{\"value\": null}\n", 0},
             {"curve " + test + " --code 33 --mode 1 --x 0.15" + ref, "{\"value\": 5, \"next\": 2}\n", 0},
             {"point " + test + " --code 34 --mode 1 --index 2" + ref, "{\"value\": 12.5}\n", 0},
             {"point " + test + " --code 3 --mode 1 --index 3", "{\"value\": null}\n", 0},
             {"plot " + test + " --code 3 --mode 1", "{\"points\": [[0, 0], [0.1, 50], [0.2, 90]]}\n", 0},
             {"plot " + test + " --code 35 --mode 1", "{\"points\": [[0, 0]]}\n", 0},
             {"plot " + test + " --code 3 --mode 4 --unit-system 3", "{\"points\": [[0, 23.597513], [0, 42.475525]]}\n",
              0},
             {"area " + test + " --code 3 --mode 1 --left 0 --right 0.2", "{\"value\": 9.5}\n", 0},
             {"area " + test + " --code 3 --mode 1 --left 0.2 --right 0.2", "", 1},
             {"area " + test + " --code 3 --mode 1 --left 0 --right 0.3", "", 1},
             {"curve " + test + " --code 78 --mode 1 --x 0.1", "", 2},
             {"curve " + test + " --code 3 --mode 9 --x 0.1", "", 2},
             {"curve " + path("missing.json") + " --code 3 --mode 1 --x 0.1", "", 1},
         }) {
        int code = -1;
        EXPECT_EQ(run(c.words, code), c.out) << c.words;
        EXPECT_EQ(code, c.code) << c.words;
    }
}
