// The program's motion control closing the loop through the simulated bench:
// its commands go through the routes of each hardware version into the
// simulated electronics, whose frames come back through the program's
// decoders into the next step of the motion states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "Electronics.h"
#include "bench/FrameFormats.h"
#include "bench/Motion.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"
#include "shell/Settings.h"

namespace sim = brantel::benchsim;
using brantel::Bytes;
using brantel::SensorReading;

namespace {

// The byte routes as the electronics see them: per-character pacing advances
// the simulated clock, doubled characters arrive twice.
struct SimRoutes : brantel::MotionOutput {
    // The routes hold references to the electronics and to Loop's clock, so each send moves the
    // same time that Loop::step reads.
    SimRoutes(sim::Electronics& electronics, double& clock, int hardwareVer, int dcVersion)
        : e(electronics), t(clock), hw(hardwareVer), dcVer(dcVersion)
    {
    }
    sim::Electronics& e;
    double& t;
    int hw, dcVer;

    // Each byte is delivered on its own, twice when doubled, and every delivery advances the clock
    // 0.08 s. A 3-byte doubled text therefore takes 6 deliveries and 0.48 s.
    void paced(sim::Port port, const Bytes& text, bool doubled)
    {
        for (uint8_t b : text) {
            for (int i = 0; i < (doubled ? 2 : 1); ++i) {
                e.receive(port, &b, 1, t);
                t += 0.08;
                e.advanceTo(t);
            }
        }
    }
    // The whole text is delivered in one receive with no clock advance. When doubled, each
    // character repeats in place, so "AB" becomes "AABB".
    void atOnce(sim::Port port, const Bytes& text, bool doubled)
    {
        Bytes b;
        for (uint8_t c : text) {
            b.push_back(c);
            if (doubled) b.push_back(c);
        }
        e.receive(port, b.data(), b.size(), t);
    }
    void SendLift(const Bytes& text) override
    {
        // Versions 3, 4, 6, 7, 9 and 11 get each lift character twice; all other versions get it
        // once.
        const bool doubled = hw == 3 || hw == 4 || hw == 6 || hw == 7 || hw == 9 || hw == 11;
        paced(sim::Port::Sensor, text, doubled);
    }
    void SendMotor(const Bytes& text) override
    {
        // Version 9 sends at once on the motor port and then waits 0.5 s. With dcVer 2, versions
        // 5, 10 and 6 use the sensor port, doubled only on 6. dcVer 1 is paced and doubled on the
        // motor port, and any other combination is not delivered.
        if (hw == 9) {
            atOnce(sim::Port::Motor, text, false);
            t += 0.5;
        } else if (dcVer == 2 && (hw == 5 || hw == 10 || hw == 6)) {
            atOnce(sim::Port::Sensor, text, hw == 6);
        } else if (dcVer == 1) {
            paced(sim::Port::Motor, text, true);
        }
    }
    void SendRange(const Bytes& text) override { atOnce(sim::Port::Sensor, text, hw == 6); }
    // The gauge number is ignored; only 0.1 s passes.
    void PrepareLiftGauge(int) override { t += 0.1; }
    // The pause is given in milliseconds: 500 ms moves the clock 0.5 s.
    void PauseSensorPort(int ms) override { t += ms / 1000.0; }
    bool LiftBusy() const override { return false; }
};

// The parts are built in dependency order. The electronics need cfg and log, the routes need the
// electronics and t, and MotionControl needs the routes, cal and prj.
struct Loop {
    Loop(int hw, int dcVer, std::function<void(sim::SimConfig&)> tweak = {})
    {
        cfg.hardwareVer = hw;
        cfg.dcVer = dcVer;
        cfg.dlgKind = 1;
        cfg.noise = 0.2;
        cfg.startLift = 0.1;
        cfg.range = 2;
        cfg.streamIntervalS = 100;
        // The tweak runs after the defaults and before the electronics are built, so it can
        // override any of them, for example pressureCode.
        if (tweak) tweak(cfg);
        e = std::make_unique<sim::Electronics>(cfg, log);
        routes = std::make_unique<SimRoutes>(*e, t, hw, dcVer);
        cal.HardwareVer = hw;
        cal.DCVer = dcVer;
        cal.DLGKind = 1;
        cal.SwirlPort = 8;
        // The bridge resistor and RTD gain are copied from the simulator's own config, so
        // ConvertSensorCounts turns its counts back into its values.
        cal.BrRes1 = cal.BrRes2 = static_cast<float>(cfg.bridgeResistor(1));
        cal.RtdGain1 = cal.RtdGain2 = static_cast<float>(cfg.rtdGain(1));
        prj.DeprSetpoint = 28;
        prj.PowerLevel = 20;
        prj.LiftStep = 0.05f;
        // motorState() is shared by every test, so it is reset here; tests set MotorsOn on it
        // directly.
        brantel::motorState() = brantel::MotorState{};
        mc = std::make_unique<brantel::MotionControl>(*routes, cal, prj);
        mc->Test.Kind = 5;
        env.BenchCode = 1;
    }
    // One reading of the electronics through the program's decoder, then one
    // step of the motion states.
    SensorReading step(double dt = 0.1)
    {
        // The clock advances before the sample, so each reading belongs to the new time.
        t += dt;
        e->advanceTo(t);
        const sim::Bytes frame = e->sensorFrame(e->model().sample());
        const brantel::FrameFormat* fmt = brantel::frameFormatFor(cfg.hardwareVer, 0);
        brantel::FrameSettings fs;
        fs.HardwareVer = cfg.hardwareVer;
        fs.DLGKind = 1;
        fs.SwirlCode = 8;
        const Bytes bytes(frame.begin(), frame.end());
        brantel::decodeFrame(*fmt, bytes, fs, r);
        const int hw = cfg.hardwareVer;
        // Readings from versions 5, 6 and 10 go to Step as decoded, without ConvertSensorCounts.
        if (hw != 5 && hw != 6 && hw != 10) brantel::ConvertSensorCounts(r, cal, env);
        mc->Step(r);
        return r;
    }
    void run(double seconds, double dt = 0.1)
    {
        // Sends inside Step also advance t, so fewer than seconds / dt steps may run. At 0.1 s, 15
        // seconds gives at most 150 steps.
        const double end = t + seconds;
        while (t < end) step(dt);
    }
    std::vector<int> moves() const
    {
        std::vector<int> v;
        // Each number is the text after the first '=' in a "move" entry's detail; std::stoi throws
        // if that text is not a number.
        for (const auto& x : log.find("move")) v.push_back(std::stoi(x.detail.substr(x.detail.find('=') + 1)));
        return v;
    }

    sim::SimConfig cfg;
    sim::CommandLog log;
    std::unique_ptr<sim::Electronics> e;
    double t = 0;
    std::unique_ptr<SimRoutes> routes;
    brantel::SensorCalibration cal;
    brantel::Settings prj;
    brantel::LinkEnvironment env;
    std::unique_ptr<brantel::MotionControl> mc;
    SensorReading r;
};

}  // namespace

TEST(MotionLoop, OwnControllerStartsTheMotorsHoldsTheSetpointAndMovesTheLift)
{
    Loop loop(4, 1);
    // One reading goes through Step before the first command.
    loop.step();
    loop.mc->StartMotorControl();
    loop.run(15);
    EXPECT_NEAR(loop.r.Depression, 28, 0.4);
    ASSERT_EQ(loop.log.find("gain").size(), 3u);
    EXPECT_EQ(loop.log.find("gain")[0].detail.substr(0, 4), "P=82");
    ASSERT_EQ(loop.log.find("setpoint").size(), 1u);
    EXPECT_EQ(loop.log.find("setpoint")[0].detail.substr(0, 11), "inH2O=28.00");
    EXPECT_EQ(loop.log.find("motors-start").size(), 1u);
    EXPECT_EQ(loop.log.find("indicator").size(), 1u);  // "V" for the six-digit indicator

    loop.mc->MoveTo(0.637);
    // Requiring a logged move stops the loop ending on a step where the state is still 0 before
    // the move begins. There are at most 600 steps of 0.05 s.
    for (int i = 0; i < 600 && (loop.mc->State() != 0 || loop.moves().empty()); ++i) loop.step(0.05);
    EXPECT_EQ(loop.mc->State(), 0);
    EXPECT_NEAR(loop.e->model().sample().liftIn, 0.637, 0.0009);
    // The moves sum to 537 steps for 0.537 in of travel (0.1 to 0.637), which is 1000 steps per
    // inch.
    EXPECT_EQ(loop.moves(), (std::vector<int>{200, 200, 100, 20, 10, 2, 2, 2, 1}));

    loop.mc->SendMotorStop();
    loop.run(8);
    EXPECT_FALSE(loop.e->model().motorsOn());
    EXPECT_LT(loop.r.Depression, 1);
}

TEST(MotionLoop, HeldF2OpensInThousandStepMovesAndStopsOnRelease)
{
    Loop loop(4, 1);
    loop.step();
    loop.mc->OpenValve(true);
    loop.run(6);  // one "X" runs 4 s at 250 steps/s; the next starts when Moving reads 0
    loop.mc->KeyUp(brantel::HoldSource::F2);
    loop.run(1);
    EXPECT_EQ(loop.mc->State(), 0);
    // After 6 s the second move has started, and the release stops it. The stop and clear are each
    // logged once.
    EXPECT_EQ(loop.moves().size(), 2u);
    EXPECT_EQ(loop.log.find("stop").size(), 1u);
    EXPECT_EQ(loop.log.find("clear").size(), 1u);
    const double lift = loop.e->model().sample().liftIn;
    // At 1000 steps per inch, the first move alone reaches 1.1 in and a second full move would
    // reach 2.1 in.
    EXPECT_GT(lift, 1.1);
    EXPECT_LT(lift, 2.1);
    EXPECT_EQ(loop.r.Moving, 0);
}

TEST(MotionLoop, Version9DriveFramesAndFuelValve)
{
    Loop loop(9, 1);
    loop.step();
    loop.mc->StartMotorControl();
    loop.run(15);
    EXPECT_TRUE(loop.e->model().motorsOn());
    EXPECT_FALSE(loop.e->model().powerMode());
    EXPECT_NEAR(loop.e->model().setpoint(), 28, 1e-6);
    EXPECT_NEAR(loop.r.Depression, 28, 0.4);
    EXPECT_TRUE(loop.log.find("drive-bad-check").empty());
    loop.mc->PressExtend();  // version 9: open the fuel valve
    loop.run(1);
    loop.mc->ReleaseButton();
    loop.run(1);
    EXPECT_GT(loop.e->model().sample().fuelIn, 0.1);
    // Exact equality: the fuel valve command left the lift where it started.
    EXPECT_EQ(loop.e->model().sample().liftIn, 0.1);
}

TEST(MotionLoop, FlowComSetpointRegistersAndRangeChangeWait)
{
    // The tweak sets pressureCode 5 before the electronics are built; the next test runs without
    // it.
    Loop loop(5, 2, [](sim::SimConfig& c) { c.pressureCode = 5; });
    loop.step();
    loop.mc->StartMotorControl();
    loop.run(15);
    EXPECT_TRUE(loop.e->model().motorsOn());
    EXPECT_NEAR(loop.e->model().setpoint(), 28, 0.05);
    EXPECT_NEAR(loop.r.Depression, 28, 0.4);
    // MotorsOn is set on the shared state so ChangeRange sees running motors.
    brantel::motorState().MotorsOn = true;
    std::vector<std::string> statuses;
    // Every status change is recorded, so a passing kStatusRangeDone is seen even if it does not
    // last.
    loop.mc->StatusChanged = [&] { statuses.push_back(loop.mc->Status()); };
    ASSERT_TRUE(loop.mc->ChangeRange(3));
    EXPECT_EQ(loop.e->model().range(), 3);
    EXPECT_FALSE(loop.e->model().motorsOn());
    EXPECT_EQ(loop.mc->Status(), brantel::kStatusRangeWait);
    // This runs 15 s in 0.3 s steps.
    loop.run(15, 0.3);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), brantel::kStatusRangeDone), statuses.end());
    EXPECT_EQ(loop.mc->State(), 0);
    EXPECT_TRUE(loop.e->model().motorsOn());
    EXPECT_EQ(loop.r.Range, 3);
    // The motors start twice: once at the start and once after the range change.
    EXPECT_EQ(loop.log.find("motors-start").size(), 2u);
}

TEST(MotionLoop, FlowComRangeChangeOnOtherCodesKeepsTheMotorsRunning)
{
    Loop loop(10, 2);
    loop.step();
    loop.mc->StartMotorControl();
    loop.run(10);
    brantel::motorState().MotorsOn = true;
    ASSERT_TRUE(loop.mc->ChangeRange(1));
    // Without pressureCode 5, the state is 0 as soon as ChangeRange returns.
    EXPECT_EQ(loop.mc->State(), 0);
    loop.run(5);
    EXPECT_TRUE(loop.e->model().motorsOn());
    EXPECT_EQ(loop.r.Range, 1);
    EXPECT_NEAR(loop.r.Depression, 28, 0.4);
}

TEST(MotionLoop, ZizozivazSetpointRangeAndDirection)
{
    Loop loop(6, 2);
    loop.step();
    loop.mc->StartMotorControl();
    loop.run(15);
    EXPECT_TRUE(loop.e->model().motorsOn());
    EXPECT_NEAR(loop.e->model().setpoint(), 28, 0.05);
    EXPECT_TRUE(loop.log.find("bad-message").empty());
    EXPECT_TRUE(loop.log.find("unpaired").empty());
    ASSERT_TRUE(loop.mc->ChangeRange(4));
    EXPECT_EQ(loop.e->model().range(), 4);
    loop.run(1);
    // After ChangeRange(200), the test expects exhaust on and Range reading -4, the range 4 set
    // before with its sign flipped.
    ASSERT_TRUE(loop.mc->ChangeRange(200));
    loop.run(1);
    EXPECT_TRUE(loop.e->model().exhaust());
    EXPECT_EQ(loop.r.Range, -4);
}
