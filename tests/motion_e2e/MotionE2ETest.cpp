// brantel-cli lift and motor against the bench simulator on pseudo-terminals:
// the valve goes to the commanded position, the motors start and the
// depression comes to the setpoint; the simulator's command log says what
// the electronics received.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/SensorCalibration.h"
#include "support/TestSupport.h"
#include "platform/Json.h"

namespace fs = std::filesystem;
using brantel::json::Value;
namespace test = brantel::test;

namespace {

// One line of the simulator's command log, split so that, for example, "12.5 sensor move
// steps=200" gives time 12.5, port "sensor", command "move" and detail "steps=200".
struct LogLine {
    double time = 0;
    std::string port, command, detail;
};

class MotionE2E : public ::testing::Test {
protected:
    // Writes a calibration file for hardware version hw into the temporary directory, so each
    // hardware version gets its own file; the EXPECT_TRUE turns a failed write into a test
    // failure.
    std::string calibration(int hw)
    {
        brantel::SensorCalibration cal;
        cal.DLGKind = 1;
        cal.HardwareVer = hw;
        const std::string path = (dir_ / ("sensor" + std::to_string(hw) + ".cal")).string();
        EXPECT_TRUE(brantel::SensorCalibrationRW(path, false, false, cal));
        return path;
    }
    // The log path and the fixed seed are always present; caller flags in extra go after the
    // defaults.
    std::vector<std::string> simArgs(int hw, std::vector<std::string> extra = {})
    {
        std::vector<std::string> a = {
            "--hw",  std::to_string(hw), "--duration", "60",      "--seed", "3",
            "--set", "lift=0.1",         "--set",      "range=2", "--log",  (dir_ / "commands.log").string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // Rereads the whole log on each call, so every find sees all entries written so far; a missing
    // file reads as an empty list.
    std::vector<LogLine> log()
    {
        std::ifstream in(dir_ / "commands.log");
        std::vector<LogLine> v;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            LogLine l;
            s >> l.time >> l.port >> l.command;
            // The detail is whatever follows the command, possibly several words; only the one
            // separating space is removed.
            std::getline(s, l.detail);
            if (!l.detail.empty() && l.detail[0] == ' ') l.detail.erase(0, 1);
            v.push_back(l);
        }
        return v;
    }
    // Matches the command field exactly, so "motors-start" and "motors-stop" are counted apart.
    std::vector<LogLine> find(const std::string& command)
    {
        std::vector<LogLine> v;
        for (auto& l : log())
            if (l.command == command) v.push_back(l);
        return v;
    }
    // The result is taken from the last output line only; an empty output gives a default Value,
    // on which num returns -1e9.
    static Value json(const test::RunResult& r)
    {
        if (r.lines.empty()) return Value();
        return brantel::json::parse(r.lines.back());
    }
    // A missing or non-numeric key gives -1e9, far from any expected value, so EXPECT_NEAR fails
    // instead of passing on 0.
    static double num(const Value& v, const char* key)
    {
        const Value* x = v.find(key);
        return x && x->isNumber() ? x->asNumber() : -1e9;
    }

    test::TempDir tmp_{"brantel-motion-e2e"};
    // Initialised from tmp_, which is declared first and so is built first.
    fs::path dir_ = tmp_.dir;
};

TEST_F(MotionE2E, LiftMovesTheValveToTheCommandedPosition)
{
    for (int hw : {11, 2}) {
        SCOPED_TRACE("hw " + std::to_string(hw));
        test::SimProcess sim(simArgs(hw));
        const std::string cal = calibration(hw);
        // About 10 s; a heavily loaded machine may take several times that
        // (each piece waits for lift readings), a hang never ends.
        const auto r = test::RunProcess({BRANTEL_CLI_PATH, "lift", "--port", sim.path("sensor"), "--hw",
                                         std::to_string(hw), "--steps", "537", "--cal", cal, "--timeout", "90"},
                                        100);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Value out = json(r);
        // 537 steps are expected to raise the lift by 0.537, allowing 0.0015.
        EXPECT_NEAR(num(out, "lift") - num(out, "startLift"), 0.537, 0.0015);
        // Stopped before the log is read, so no entries are added while the moves are counted.
        sim.stop();
        // Every piece the electronics received was a move of the listed sizes,
        // adding up to the distance.
        int total = 0;
        for (const auto& m : find("move")) {
            int steps = 0;
            // Each move's detail must start with "steps=N"; sscanf returns 1 only when N was read.
            ASSERT_EQ(std::sscanf(m.detail.c_str(), "steps=%d", &steps), 1) << m.detail;
            total += steps;
        }
        EXPECT_NEAR(total, 537, 1);
        // No log entry may have the command "unknown".
        EXPECT_TRUE(find("unknown").empty());
    }
}

TEST_F(MotionE2E, MotorsStartAndTheDepressionComesToTheSetpoint)
{
    const int hw = 11;
    // dcver=1 on the simulator matches the --dcver 1 passed to both motor calls.
    test::SimProcess sim(simArgs(hw, {"--set", "dcver=1"}));
    const std::string cal = calibration(hw);
    const auto start = test::RunProcess({BRANTEL_CLI_PATH, "motor", "--port", sim.path("sensor"), "--dc-port",
                                         sim.path("motor"), "--dcver", "1", "--hw", std::to_string(hw), "--cal", cal,
                                         "--setpoint", "20", "start"},
                                        30);
    ASSERT_EQ(start.exitCode, 0) << start.err;
    ASSERT_EQ(find("motors-start").size(), 1u);
    ASSERT_FALSE(find("setpoint").empty());
    // The first 11 characters are compared, which is exactly "inH2O=20.00".
    EXPECT_EQ(find("setpoint").back().detail.substr(0, 11), "inH2O=20.00");
    EXPECT_EQ(find("gain").size(), 3u);

    // The depression follows the setpoint through the fan's lag.
    double depression = 0;
    int exitCode = 0;
    std::string err;
    // Polls every 500 ms; the predicate also stops on a failing sensors call, so the assertion
    // below reports that error instead of waiting out the limit.
    test::WaitUntil(
        [&] {
            const auto r = test::RunProcess({BRANTEL_CLI_PATH, "sensors", "--port", sim.path("sensor"), "--hw",
                                             std::to_string(hw), "--count", "1", "--timeout", "5", "--cal", cal},
                                            12);
            exitCode = r.exitCode;
            err = r.err;
            depression = num(json(r), "Depression");
            // Done once the reading is within 1 of the setpoint of 20.
            return exitCode != 0 || std::fabs(depression - 20) <= 1;
        },
        30, {}, std::chrono::milliseconds(500));
    ASSERT_EQ(exitCode, 0) << err;
    EXPECT_NEAR(depression, 20, 1);

    // The stop is issued with --wait 0.
    const auto stop = test::RunProcess({BRANTEL_CLI_PATH, "motor", "--port", sim.path("sensor"), "--dc-port",
                                        sim.path("motor"), "--dcver", "1", "--hw", std::to_string(hw), "--cal", cal,
                                        "--wait", "0", "stop"},
                                       30);
    ASSERT_EQ(stop.exitCode, 0) << stop.err;
    EXPECT_EQ(find("motors-stop").size(), 1u);
}

}  // namespace
