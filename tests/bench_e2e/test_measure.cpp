// brantel-cli measure against the bench simulator: an automatic By Lift run
// of 12 lifts through the measuring session and the real serial link,
// checked against the simulator's own truth, stored and loaded into the head
// list; its raw serial log replayed gives the same test number for number;
// a silent bench or a wrong command line stores nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/BenchCal.h"
#include "bench/SensorCalibration.h"
#include "support/Processes.h"
#include "database/KDDatabase.h"
#include "platform/Json.h"
#include "shell/AppState.h"
#include "shell/TestLoading.h"

namespace fs = std::filesystem;
using brantel::json::Value;

namespace {

// One line of the simulator's truth file, reduced to the fields these tests check; motors is true
// only when the line's motors field reads 1.
struct Truth {
    double lift, depression, flow;
    bool motors;
};

// Each test gets its own directory holding the calibration, the truth file, the databases and the
// serial log. It is emptied in SetUp and removed in TearDown.
class MeasureE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep concurrent runs and the two tests in separate
        // directories.
        dir_ = fs::temp_directory_path() / ("brantel-measure-e2e-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Anything left under the same name is cleared, so the truth file and the databases start
        // empty.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        brantel::SensorCalibration cal;
        cal.DLGKind = 1;
        // Version 3 matches the --hw 3 given to both the simulator and measure.
        cal.HardwareVer = 3;
        cal.StabilizeTime = 0.5f;
        cal.SampleTime = 1.5f;
        calPath_ = (dir_ / "sensor.cal").string();
        // The calibration file must exist before any process starts, because measure reads it
        // through --cal.
        ASSERT_TRUE(brantel::SensorCalibrationRW(calPath_, false, false, cal));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The simulator's flow element made for bench 2's default calibration,
    // so that a meter reading means the same flow to both.
    std::vector<std::string> simArgs()
    {
        // This is the default bench calibration row for bench code 2, the same code as
        // --bench-kind 2 in both command lines.
        const auto& row = brantel::DefaultBenchCalTable()[size_t(brantel::BenchIndexOfCode(2))];
        std::string flows;
        // The six values are joined with commas and no leading comma, since k == 0 adds an empty
        // string.
        for (int k = 0; k < 6; ++k) flows += (k ? "," : "") + std::to_string(row.I[k]);
        // The duration of 300 is longer than measure's 240-second limit, so the simulator outlives
        // the run it serves.
        return {"--hw",         "3",
                "--bench-kind", "2",
                "--set",        "dcver=1",
                "--set",        "lift=0.05",
                "--set",        "range=4",
                "--set",        "range-flows=" + flows,
                "--set",        "lift-speed=2000",
                "--truth",      (dir_ / "truth.txt").string(),
                "--duration",   "300",
                "--seed",       "11"};
    }
    // The range 0.05:0.6:0.05 gives (0.6 - 0.05) / 0.05 + 1 = 12 lifts, the 12 records checked
    // below. The ports are appended by the caller, so the same list also serves the replay.
    std::vector<std::string> measureArgs(const std::string& db)
    {
        return {BRANTEL_CLI_PATH, "measure", "--hw", "3", "--cal",     calPath_,
                "--bench-kind",   "2",       "--db", db,  "--by-lift", "0.05:0.6:0.05"};
    }
    std::vector<Truth> truth()
    {
        std::vector<Truth> v;
        std::ifstream in(dir_ / "truth.txt");
        std::string line;
        while (std::getline(in, line)) {
            Truth t{};
            int motors = 0;
            // Each %*f or %*d skips a field. A line is kept only when all four values are
            // assigned, so lines with any other layout are ignored.
            if (std::sscanf(line.c_str(),
                            "%*f lift=%lf depression=%lf flow=%lf meter=%*f temp1=%*f temp2=%*f "
                            "humidity=%*f range=%*d exhaust=%*d motors=%d",
                            &t.lift, &t.depression, &t.flow, &motors) == 4) {
                t.motors = motors == 1;
                v.push_back(t);
            }
        }
        return v;
    }
    // Only the last output line is parsed, and empty output gives a default Value.
    static Value json(const brantel::test::RunResult& r)
    {
        return r.lines.empty() ? Value() : brantel::json::parse(r.lines.back());
    }

    fs::path dir_;
    std::string calPath_;
};

// The true flow at a lift, brought to the 28 inch setpoint the test is
// stored at: the last two seconds at that lift with the depression settled.
double trueFlowAt(const std::vector<Truth>& truth, double lift)
{
    // Samples count only with the motors on, the lift within 0.0006 of the target and the
    // depression within 0.5 of 28. Each flow is scaled by sqrt(28 / depression); for example, flow
    // 100 at 27.5 becomes about 100.9.
    std::vector<double> flows;
    for (const Truth& t : truth)
        if (t.motors && std::fabs(t.lift - lift) < 0.0006 && std::fabs(t.depression - 28) < 0.5)
            flows.push_back(t.flow * std::sqrt(28 / t.depression));
    // A return of 0 means no sample qualified; the caller asserts it is positive.
    if (flows.empty()) return 0;
    // At most the last 40 qualifying samples are averaged, or all of them when there are fewer.
    const size_t keep = std::min<size_t>(flows.size(), 40);
    double sum = 0;
    for (size_t i = flows.size() - keep; i < flows.size(); ++i) sum += flows[i];
    return sum / double(keep);
}

}  // namespace

TEST_F(MeasureE2E, ByLiftRunMatchesTheSimulatorAndItsLogReplaysNumberForNumber)
{
    brantel::test::SimProcess sim(simArgs());
    const std::string db = (dir_ / "tests.mdb").string(), log = (dir_ / "serial.log").string();
    auto args = measureArgs(db);
    args.insert(args.end(), {"--port", sim.path("sensor"), "--dc-port", sim.path("motor"), "--serial-log", log});
    // Measure writes the raw serial traffic to serial.log, which the replay below reads.
    const auto r = brantel::test::RunProcess(args, 240);
    // The simulator is stopped before its truth file is read, so every line it wrote is in the
    // file.
    sim.stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Value out = json(r);
    const Value& test = *out.find("Test");
    const Value& table = *test.find("ReadingTable");
    ASSERT_EQ(test.find("Records")->asNumber(), 12);

    const std::vector<Truth> t = truth();
    for (int row = 1; row <= 12; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        // Data rows are 1 to 12; index 0 of ReadingTable is not checked. Column 0 is the lift,
        // column 1 the flow and column 3 the depression.
        const auto& rec = table.asArray().at(size_t(row)).asArray();
        const double lift = rec.at(0).asNumber(), acfm = rec.at(1).asNumber();
        EXPECT_NEAR(lift, 0.05 * row, 0.0009);
        EXPECT_EQ(rec.at(3).asNumber(), 28);  // stored at the setpoint
        const double expected = trueFlowAt(t, lift);
        ASSERT_GT(expected, 0);
        // A tolerance of 0.5 percent: an expected 100 allows 99.5 to 100.5.
        EXPECT_NEAR(acfm, expected, expected * 0.005);
    }

    // Stored: it loads into the head list.
    brantel::AppState state;
    state.TestDatabasePath = db;
    std::int32_t kind = brantel::TestKind::ByLiftAuto;
    // The TestID printed by measure selects the stored test; a return of 0 means it loaded.
    ASSERT_EQ(brantel::LoadKDTest(state, db, "", kind, true, int(out.find("TestID")->asNumber())), 0);
    // Items are numbered from 1.
    ASSERT_EQ(state.LoadedHeadTests.Count(), 1);
    EXPECT_EQ(state.LoadedHeadTests.Item(1)->Records(), 12);

    // The raw serial log gives the same test again, with no bench.
    auto replayArgs = measureArgs((dir_ / "replay.mdb").string());
    // The replay has no --port, so its readings come only from the log, and it writes to its own
    // database.
    replayArgs.push_back("--replay");
    replayArgs.push_back(log);
    const auto again = brantel::test::RunProcess(replayArgs, 120);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // Comparing the dumped text means any differing number in any row fails.
    EXPECT_EQ(json(again).find("Test")->find("ReadingTable")->dump(), table.dump());
}

TEST_F(MeasureE2E, SilentBenchOrWrongArgumentsStoreNothing)
{
    // The simulator answers nothing: every reply is dropped.
    brantel::test::SimProcess sim({"--hw", "3", "--fault", "silence:1", "--duration", "60"});
    const std::string db = (dir_ / "tests.mdb").string();
    auto args = measureArgs(db);
    // A short --wait keeps the failing run well inside its 60-second limit.
    args.insert(args.end(), {"--port", sim.path("sensor"), "--dc-port", sim.path("motor"), "--wait", "2"});
    const auto r = brantel::test::RunProcess(args, 60);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("the bench does not answer"), std::string::npos) << r.err;
    // No output lines means no test was printed.
    EXPECT_TRUE(r.lines.empty());
    brantel::AppState state;
    state.TestDatabasePath = db;
    std::int32_t kind = brantel::kAnyTestKind;
    // Loading test id 1 of any kind must fail, which shows nothing was stored.
    EXPECT_NE(brantel::LoadKDTest(state, db, "", kind, true, 1), 0);

    // Each entry differs from a good command line in one way. The lift runs downward, a depression
    // list contains 0, a lift range has no step, both modes are given, bench kind 7 is used, an
    // unknown option is added, or --dcver is 0.
    const std::vector<std::vector<std::string>> wrong = {
        {"--bench-kind", "2", "--by-lift", "0.1:0.05:0.05"},
        {"--bench-kind", "2", "--by-depression", "10,0"},
        {"--bench-kind", "2", "--by-lift", "0.1:0.2"},
        {"--bench-kind", "2", "--by-lift", "0.1:0.2:0.05", "--by-depression", "10"},
        {"--bench-kind", "7", "--by-lift", "0.1:0.2:0.05"},
        {"--bench-kind", "2", "--by-lift", "0.1:0.2:0.05", "--frobnicate", "1"},
        {"--bench-kind", "2", "--by-lift", "0.1:0.2:0.05", "--dcver", "0"},
    };
    for (const auto& extra : wrong) {
        // The base line has no --dc-port and no bench kind; each entry supplies its own
        // --bench-kind.
        std::vector<std::string> a = {BRANTEL_CLI_PATH, "measure", "--port", sim.path("sensor"), "--hw", "3", "--cal",
                                      calPath_,         "--db",    db};
        a.insert(a.end(), extra.begin(), extra.end());
        const auto w = brantel::test::RunProcess(a, 30);
        // Every entry has at least four items, so extra[3] is always the mode's value or the bench
        // kind.
        EXPECT_EQ(w.exitCode, 2) << extra[3] << ": " << w.err;
    }
}
