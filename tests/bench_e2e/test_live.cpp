// The real serial layer and sensor link (through brantel-cli sensors) reading
// the bench simulator on pseudo-terminals, for every hardware version and
// with every fault the simulator can inject.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/TestSupport.h"
#include "bench/FrameFormats.h"
#include "bench/SensorCalibration.h"
#include "platform/Json.h"

namespace fs = std::filesystem;
using brantel::json::Value;
namespace test = brantel::test;

namespace {

class BenchLive : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Calibration with the lift indicator fitted (six-digit format); every
        // other value is the program's default, which the simulator's counts
        // are made for.
        writeCalibration(4);
    }
    // The file's own version decides whether the bridge values are derived
    // when it is read, so it is written for the version under test.
    void writeCalibration(int hw)
    {
        brantel::SensorCalibration cal;
        cal.DLGKind = 1;
        cal.HardwareVer = hw;
        calPath_ = (dir_ / ("sensor" + std::to_string(hw) + ".cal")).string();
        ASSERT_TRUE(brantel::SensorCalibrationRW(calPath_, false, false, cal));
    }

    std::vector<Value> readings(const test::RunResult& r)
    {
        std::vector<Value> v;
        for (const auto& line : r.lines) {
            try {
                v.push_back(brantel::json::parse(line));
            } catch (...) {
                ADD_FAILURE() << "not JSON: " << line;
            }
        }
        return v;
    }
    static double num(const Value& v, const char* key)
    {
        const Value* x = v.find(key);
        return x && x->isNumber() ? x->asNumber() : -1e9;
    }
    test::RunResult sensors(const std::string& port, int hw, int count, double timeout,
                            std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {BRANTEL_CLI_PATH, "sensors",
                                         "--port",         port,
                                         "--hw",           std::to_string(hw),
                                         "--count",        std::to_string(count),
                                         "--timeout",      std::to_string(timeout),
                                         "--cal",          calPath_};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return test::RunProcess(argv, timeout + 6);
    }
    std::string logText()
    {
        std::ifstream in(dir_ / "commands.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> simArgs(int hw, std::vector<std::string> extra = {})
    {
        std::vector<std::string> a = {"--hw",       std::to_string(hw),
                                      "--duration", "20",
                                      "--seed",     "7",
                                      "--set",      "motors=1",
                                      "--set",      "lift=0.25",
                                      "--set",      "range=2",
                                      "--log",      (dir_ / "commands.log").string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    void faultRun(int hw);

    test::TempDir tmp_{"brantel-e2e"};
    fs::path dir_ = tmp_.dir;
    std::string calPath_;
};

// A reading that came from a whole, valid frame of the running bench.
void expectSane(const Value& r, int hw, const std::string& what)
{
    SCOPED_TRACE(what + ": " + r.dump());
    auto n = [&](const char* k) {
        const Value* x = r.find(k);
        return x && x->isNumber() ? x->asNumber() : -1e9;
    };
    EXPECT_GE(n("Status"), 1);
    EXPECT_GT(n("Depression"), 24);
    EXPECT_LT(n("Depression"), 32);
    if (hw != 8) {
        EXPECT_EQ(std::abs(n("Range")), hw == 7 ? 1 : 2);
    }
}

}  // namespace

TEST_F(BenchLive, EveryHardwareVersionGivesLiveReadings)
{
    struct Case {
        int hw;
        int model;
        bool lift;         // the frame carries the lift indicator
        bool temperature;  // the default calibration reads the simulated air temperature
    } cases[] = {
        {.hw = 2, .model = 0, .lift = true, .temperature = true},
        {.hw = 3, .model = 0, .lift = true, .temperature = true},
        {.hw = 4, .model = 0, .lift = true, .temperature = true},
        {.hw = 7, .model = 0, .lift = true, .temperature = true},
        {.hw = 9, .model = 0, .lift = true, .temperature = true},
        {.hw = 11, .model = 0, .lift = true, .temperature = true},
        {.hw = 12, .model = 0, .lift = false, .temperature = true},
        {.hw = 8, .model = 5, .lift = false, .temperature = false},
        {.hw = 8, .model = 0, .lift = false, .temperature = false},
        {.hw = 5, .model = 0, .lift = false, .temperature = true},
        {.hw = 10, .model = 0, .lift = false, .temperature = true},
        {.hw = 6, .model = 0, .lift = true, .temperature = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("hw " + std::to_string(c.hw) + " model " + std::to_string(c.model));
        writeCalibration(c.hw);
        test::SimProcess sim(simArgs(c.hw, {"--set", "bench-model=" + std::to_string(c.model)}));
        const auto r = sensors(sim.path("sensor"), c.hw, 3, 4, {"--bench-model", std::to_string(c.model)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto v = readings(r);
        ASSERT_EQ(v.size(), 3u);
        for (const auto& x : v) {
            expectSane(x, c.hw, "reading");
            if (c.lift) {
                EXPECT_NEAR(num(x, "Lift"), 0.25, 0.0006) << x.dump();
            }
            if (c.temperature) {
                EXPECT_NEAR(num(x, "Temperature1"), 70, 1.5) << x.dump();
            }
        }
        sim.stop();
        EXPECT_NE(logText().find(c.hw == 8 && c.model != 5 ? "handshake" : "request"), std::string::npos);
    }
}

// Each fault costs a reading (the link asks again after its half-second
// wait) but never yields a wrong one, and the readings go on.
void BenchLive::faultRun(int hw)
{
    for (const char* fault : {"crc", "short", "split", "garbage", "silence"}) {
        SCOPED_TRACE("hw " + std::to_string(hw) + " fault " + fault);
        test::SimProcess sim(simArgs(hw, {"--fault", std::string(fault) + ":0.3"}));
        const auto r = sensors(sim.path("sensor"), hw, 4, 4);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto v = readings(r);
        ASSERT_EQ(v.size(), 4u);
        for (const auto& x : v) expectSane(x, hw, fault);
        sim.stop();
        EXPECT_NE(logText().find(" fault " + std::string(fault)), std::string::npos) << "the fault never struck";
    }
}

TEST_F(BenchLive, FaultsOnTheExtendedBinaryFrame) { faultRun(11); }
TEST_F(BenchLive, FaultsOnTheVersion2Frame) { faultRun(2); }
TEST_F(BenchLive, FaultsOnTheFlowComTextFrame) { faultRun(5); }

// Version 2 with every reply written in pieces: the link asks again after
// each read, so its next request often comes while an answer is still
// arriving. Every reading must be one the simulator sent: the counts of the
// reading are looked up among the frames it wrote. (Emptying the input at
// the request used to read about one reply in twenty shifted by a byte or
// two; over this many readings that could not go unseen.)
TEST_F(BenchLive, SplitVersion2RepliesGiveOnlyReadingsTheSimulatorSent)
{
    writeCalibration(2);
    const std::string frames = (dir_ / "frames.log").string();
    test::SimProcess sim(simArgs(2, {"--duration", "120", "--fault", "split:1", "--frames", frames}));
    const int count = 150;
    // About 12 readings a second; a loaded machine gets its time.
    const auto r = test::RunProcess({BRANTEL_CLI_PATH, "sensors", "--port", sim.path("sensor"), "--hw", "2", "--count",
                                     std::to_string(count), "--timeout", "10", "--cal", calPath_},
                                    120);
    sim.stop();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto v = readings(r);
    ASSERT_EQ(v.size(), size_t(count));

    using Counts = std::array<long, 7>;
    auto counts = [](const brantel::SensorReading& x) {
        return Counts{x.Temp1Count, x.Temp2Count, x.PitotCount, x.DeprCount, x.FlowCount, long(x.AuxCount), x.Range};
    };
    std::set<Counts> sent;
    std::ifstream in(frames);
    double t = 0;
    std::string hex;
    while (in >> t >> hex) {
        brantel::SensorReading x;
        ASSERT_TRUE(brantel::decodeBinaryV2(brantel::bytesFromHex(hex), x).decoded) << hex;
        sent.insert(counts(x));
    }
    ASSERT_GE(sent.size(), 2u);
    for (const auto& x : v) {
        brantel::SensorReading got;
        got.Temp1Count = int32_t(num(x, "Temp1Count"));
        got.Temp2Count = int32_t(num(x, "Temp2Count"));
        got.PitotCount = int32_t(num(x, "PitotCount"));
        got.DeprCount = int32_t(num(x, "DeprCount"));
        got.FlowCount = int32_t(num(x, "FlowCount"));
        got.AuxCount = float(num(x, "AuxCount"));
        got.Range = int16_t(num(x, "Range"));
        EXPECT_TRUE(sent.count(counts(got))) << "a reading the simulator never sent: " << x.dump();
    }
}

TEST_F(BenchLive, VanishedPortEndsTheReadWithAClearErrorAndReadingsResumeOnReturn)
{
    const std::string links = (dir_ / "ports").string();
    const std::string control = (dir_ / "control").string();
    test::SimProcess sim(simArgs(11, {"--links", links, "--control", control}));
    const std::string port = links + "/sensor";
    auto r = sensors(port, 11, 2, 3);
    ASSERT_EQ(r.exitCode, 0) << r.err;

    auto say = [&](const std::string& line) { std::ofstream(control) << line << "\n"; };
    // Gone long enough that a slow start of the reader on a loaded machine
    // still finds it gone.
    say("vanish 4");
    r = sensors(port, 11, 100, 1);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.exitCode, -1) << "the link hung after the port vanished";
    EXPECT_FALSE(r.err.empty());
    ASSERT_FALSE(sim.nextPath("sensor", 15).empty());
    r = sensors(port, 11, 2, 3);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& x : readings(r)) expectSane(x, 11, "after the port came back");
    EXPECT_TRUE(sim.running());
}

TEST_F(BenchLive, CommandLogRecordsTheRequestsWithTimes)
{
    test::SimProcess sim(simArgs(3));
    const auto r = sensors(sim.path("sensor"), 3, 4, 4);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    sim.stop();
    std::istringstream log(logText());
    std::string line;
    int requests = 0;
    double last = -1;
    while (std::getline(log, line)) {
        double t = 0;
        char port[16] = {}, cmd[32] = {};
        if (std::sscanf(line.c_str(), "%lf %15s %31s", &t, port, cmd) != 3) {
            ADD_FAILURE() << "unreadable log line: " << line;
            continue;
        }
        EXPECT_GE(t, last);
        last = t;
        if (std::string(cmd) == "request") {
            ++requests;
            EXPECT_STREQ(port, "sensor");
        }
    }
    EXPECT_GE(requests, 4);
}

// The bench's record button reaches the reading, and the electronics that
// want an acknowledgement get it from the link.
TEST_F(BenchLive, TakeButtonIsSeenAndAcknowledged)
{
    struct Case {
        int hw;
        int model;
        const char* ack;  // what the log shows for the acknowledgement, or nullptr
    } cases[] = {{11, 0, nullptr}, {5, 0, "take-ack register"}, {12, 0, "take-ack FF"}, {8, 5, "take-ack FF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("hw " + std::to_string(c.hw));
        writeCalibration(c.hw);
        test::SimProcess sim(
            simArgs(c.hw, {"--set", "take-every=0.05", "--set", "bench-model=" + std::to_string(c.model)}));
        const auto r = sensors(sim.path("sensor"), c.hw, 60, 4, {"--bench-model", std::to_string(c.model)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        int taken = 0;
        for (const auto& x : readings(r)) {
            const Value* t = x.find("TakeReading");
            if (t && t->isBool() && t->asBool()) ++taken;
        }
        EXPECT_GE(taken, 1);
        sim.stop();
        if (c.ack) {
            EXPECT_NE(logText().find(c.ack), std::string::npos);
        }
    }
}
