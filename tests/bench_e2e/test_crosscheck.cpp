// The simulator's encoders against the program's decoders, in process: every
// frame the simulated electronics send must read back as the bench state the
// simulator meant. The two sides are written apart from the frame tables, so
// a disagreement here points at a misread field on one side.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "Electronics.h"
#include "bench/FrameFormats.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"

namespace sim = brantel::benchsim;
using brantel::SensorReading;

namespace {

// Aggregate order is field order, so {11, 0, 2, 8, 1, true} is hardware version 11, model 0, DLG
// kind 2, swirl code 8, tumble port 1, exhaust; unset fields keep the defaults.
struct Bench {
    int hw;
    int model = 0;
    int dlgKind = 1;
    int swirlCode = 8;
    int tmbPort = 1;
    bool exhaust = false;
    bool metric = false;
    bool cmm = false;
    int benchKind = 1;
    int tempKind = 1;
};

// sample is the state the simulator encoded, reading what the program's decoders made of it;
// decoded stays false when no format exists or decoding fails.
struct Result {
    sim::BenchSample sample;
    SensorReading reading;
    bool decoded = false;
};

// Besides the Bench fields, motors are on, the lift starts at 0.3125, range is 2 and noise is 0,
// so a decoded value can differ from the sample only through encoding.
sim::SimConfig configFor(const Bench& s)
{
    sim::SimConfig c;
    c.hardwareVer = s.hw;
    c.benchModel = s.model;
    c.dlgKind = s.dlgKind;
    c.swirlCode = s.swirlCode;
    c.tumblePort = s.tmbPort;
    c.exhaust = s.exhaust;
    c.metric = s.metric;
    c.flowInCmm = s.cmm;
    c.benchKind = s.benchKind;
    c.tempKind1 = c.tempKind2 = s.tempKind;
    c.motorsOn = true;
    c.startLift = 0.3125;
    c.range = 2;
    c.noise = 0;
    return c;
}

// The optional hook acts on the simulator after time 20.0 and before the sample, and the frame is
// encoded from that same sample, so both sides describe one state.
Result run(const Bench& s, const std::function<void(sim::Electronics&)>& before = {})
{
    const sim::SimConfig c = configFor(s);
    sim::CommandLog log;
    sim::Electronics e(c, log);
    e.advanceTo(20.0);
    if (before) before(e);
    Result out;
    out.sample = e.model().sample();
    const sim::Bytes frame = e.sensorFrame(out.sample);

    brantel::SensorCalibration cal;
    cal.HardwareVer = s.hw;
    cal.DLGKind = s.dlgKind;
    cal.SwirlPort = s.swirlCode;
    cal.TmbPort = static_cast<int16_t>(s.tmbPort);
    cal.Temp1Kind = cal.Temp2Kind = s.tempKind;
    // The program's default calibration as a read file leaves it: the
    // simulator's counts must read back through it on every version.
    brantel::deriveBridgeValues(cal, true);
    brantel::LinkEnvironment env;
    env.BenchCode = s.benchKind;
    env.BenchModel = s.model;
    brantel::FrameSettings fs;
    fs.HardwareVer = s.hw;
    fs.DLGKind = s.dlgKind;
    fs.SwirlCode = s.swirlCode;
    fs.TmbPort = s.tmbPort;
    fs.BenchModel = s.model;
    const brantel::FrameFormat* fmt = brantel::frameFormatFor(s.hw, s.model);
    // With no format the failure is recorded and decoded stays false, so the caller's ASSERT_TRUE
    // stops that setup.
    if (!fmt) {
        ADD_FAILURE() << "no frame format for " << s.hw;
        return out;
    }
    if (fmt->kind == brantel::FrameKind::ProductText) {
        std::string m;
        // Each text byte is XORed with the simulator's mask; the message must end in a carriage
        // return, which is removed before decoding.
        for (uint8_t b : frame) m += static_cast<char>(b ^ e.textMask());
        EXPECT_EQ(m.back(), '\r');
        m.pop_back();
        out.decoded = brantel::decodeProductText(m, s.model, out.reading);
        return out;
    }
    const brantel::Bytes bytes(frame.begin(), frame.end());
    EXPECT_TRUE(brantel::frameValid(*fmt, bytes)) << "hw " << s.hw;
    out.decoded = brantel::decodeFrame(*fmt, bytes, fs, out.reading).decoded;
    const int hw = s.hw;
    // Versions 5, 6, 8, 10 and 12 are compared as decodeFrame leaves them; the others go through
    // ConvertSensorCounts with the derived calibration and bench environment.
    if (hw != 5 && hw != 6 && hw != 8 && hw != 10 && hw != 12) brantel::ConvertSensorCounts(out.reading, cal, env);
    return out;
}

}  // namespace

TEST(BenchCrossCheck, CountFramesReadBackAsTheSimulatedBench)
{
    Bench thermistor2{2}, thermistor4{4}, thermistor11{11};
    thermistor2.tempKind = thermistor4.tempKind = thermistor11.tempKind = 0;
    Bench kind35{4}, kind0{3}, kind10{2}, kind110{11}, kind34{9};
    kind35.benchKind = 35;
    kind0.benchKind = 0;
    kind10.benchKind = 10;
    kind110.benchKind = 110;
    kind34.benchKind = 34;
    // DLG Kind 0, the program's default, is the five-digit indicator too.
    const Bench setups[] = {
        {2},       {3},        {4},         {9},         {11},         {4, 0, 2}, {11, 0, 2, 8, 1, true},
        {4, 0, 0}, {11, 0, 0}, thermistor2, thermistor4, thermistor11, kind35,    kind0,
        kind10,    kind110,    kind34};
    // Every setup must decode to the simulated bench within fixed tolerances, with status 2 and
    // nothing moving.
    for (const Bench& s : setups) {
        SCOPED_TRACE("hw " + std::to_string(s.hw) + " dlg " + std::to_string(s.dlgKind) + " temperature kind " +
                     std::to_string(s.tempKind) + " bench kind " + std::to_string(s.benchKind));
        const Result r = run(s);
        ASSERT_TRUE(r.decoded);
        const auto& x = r.sample;
        const auto& y = r.reading;
        EXPECT_EQ(y.Status, 2);
        EXPECT_NEAR(y.Depression, x.depressionInH2O, 0.03);
        EXPECT_NEAR(y.Pitot, x.pitotInH2O, 0.03);
        // Percent of full flow, or inches of water across a differential
        // pressure element (full flow at the flow high value, 100).
        const int k = s.benchKind;
        // For bench kinds 9, 31 to 34, 40 and 50 the reading is a square law: meterPercent 50
        // gives 100 × 0.5 × 0.5 = 25.
        const bool squareLaw = k == 9 || (k >= 31 && k <= 34) || k == 40 || k == 50;
        const double meter = squareLaw ? 100 * (x.meterPercent / 100) * (x.meterPercent / 100) : x.meterPercent;
        EXPECT_NEAR(y.MeterReading, meter, 0.1);
        EXPECT_NEAR(y.Temperature1, x.temp1F, 0.2);
        EXPECT_NEAR(y.Temperature2, x.temp2F, 0.2);
        EXPECT_NEAR(y.Lift, x.liftIn, 0.0006);
        // Exhaust setups report range -2, intake setups 2, from the configured range 2.
        EXPECT_EQ(y.Range, s.exhaust ? -2 : 2);
        EXPECT_EQ(y.Moving, 0);
    }
}

TEST(BenchCrossCheck, Version7CarriesTemperatureOnAuxAndHumidityInTheRangeWord)
{
    const Result r = run({7});
    ASSERT_TRUE(r.decoded);
    EXPECT_NEAR(r.reading.Temperature1, r.sample.temp1F, 0.2);
    EXPECT_NEAR(r.reading.RH, r.sample.humidityPct, 0.2);
    EXPECT_EQ(r.reading.Range, 1);
}

TEST(BenchCrossCheck, TakeMovingAndMetersInTheBinaryFrames)
{
    // The lift is moved and take pressed at 20.5, after the 20.0 start, so the frame shows a take
    // and a nonzero moving value.
    auto moveAndTake = [](sim::Electronics& e) {
        e.model().moveLift(600);
        e.advanceTo(20.5);
        e.pressTake(20.5);
    };
    for (int hw : {3, 4, 9, 11}) {
        SCOPED_TRACE(hw);
        const Result r = run({hw}, moveAndTake);
        EXPECT_TRUE(r.reading.TakeReading);
        EXPECT_GT(r.reading.Moving, 0);
    }
    // Swirl code 4 on version 11; a tolerance just over half a unit allows for rounding to whole
    // values.
    const Result swirl = run({11, 0, 1, 4}, {});
    EXPECT_NEAR(swirl.reading.Swirl, swirl.sample.swirl, 0.51);
    // Tumble port 9, with "N" sent to the sensor port at time 20.0 before the sample is taken.
    const Result tumble = run({11, 0, 1, 8, 9}, [](sim::Electronics& e) { e.receive(sim::Port::Sensor, "N", 20.0); });
    EXPECT_NEAR(tumble.reading.TumbleLeft, tumble.sample.tumbleLeft, 0.51);
    EXPECT_NEAR(tumble.reading.TumbleRight, tumble.sample.tumbleRight, 0.51);
}

TEST(BenchCrossCheck, FlowComAndZizozivazDerivedValues)
{
    const Bench setups[] = {{5, 0, 1, 6}, {10, 0, 1, 7}, {6, 0, 1, 6, 1, true}, {6, 0, 2, 7}};
    for (const Bench& s : setups) {
        SCOPED_TRACE("hw " + std::to_string(s.hw) + " swirl code " + std::to_string(s.swirlCode));
        const Result r = run(s);
        ASSERT_TRUE(r.decoded);
        const auto& x = r.sample;
        const auto& y = r.reading;
        // Version 6 reports status 2; versions 5 and 10 report 1.
        EXPECT_EQ(y.Status, s.hw == 6 ? 2 : 1);
        EXPECT_NEAR(y.Depression, x.depressionInH2O, 0.01);
        EXPECT_NEAR(y.Pitot, x.pitotInH2O, 0.01);
        EXPECT_NEAR(y.MeterReading, x.meterPercent, 0.05);
        EXPECT_NEAR(y.FlowComFlow, x.flowCfm, 0.1);
        EXPECT_NEAR(y.Swirl, x.swirl, 1.0);
        EXPECT_NEAR(y.Temperature1, x.temp1F, 0.05);
        EXPECT_NEAR(y.Temperature2, x.temp2F, 0.05);
        EXPECT_EQ(y.Range, s.exhaust ? -2 : 2);
        if (s.hw == 6) {
            EXPECT_NEAR(y.Lift, x.liftIn, 0.0006);
        }
    }
}

TEST(BenchCrossCheck, ProductAndKavixEngineeringValues)
{
    // The third and sixth fields are DLG kind 1 and swirl code 8 as defaults; the trailing
    // booleans select exhaust, metric and flow in cmm.
    const Bench setups[] = {{12},
                            {12, 0, 1, 8, 1, true, true},
                            {12, 0, 1, 8, 1, false, true, true},
                            {8, 5},
                            {8, 5, 1, 8, 1, false, true, true}};
    for (const Bench& s : setups) {
        SCOPED_TRACE("hw " + std::to_string(s.hw) + (s.metric ? " metric" : "") + (s.cmm ? " cmm" : ""));
        const Result r = run(s);
        ASSERT_TRUE(r.decoded);
        const auto& x = r.sample;
        const auto& y = r.reading;
        EXPECT_EQ(y.Status, 1);
        // Metric and cmm setups get wider tolerances than inch and cfm ones.
        EXPECT_NEAR(y.Depression, x.depressionInH2O, s.metric ? 0.005 : 0.001);
        EXPECT_NEAR(y.Pitot, x.pitotInH2O, s.metric ? 0.005 : 0.001);
        EXPECT_NEAR(y.AirSpeed, x.airSpeedFps, s.metric ? 0.2 : 0.06);
        EXPECT_NEAR(y.Flow, x.flowCfm, s.cmm ? 0.2 : 0.06);
        if (s.hw == 12) {
            EXPECT_NEAR(y.Temperature1, x.temp1F, 0.1);
            EXPECT_EQ(y.Range, s.exhaust ? -2 : 2);
        }
    }
}

TEST(BenchCrossCheck, ProductTextMessages)
{
    for (int model : {0, 3}) {
        SCOPED_TRACE(model);
        const Result r = run({8, model});
        ASSERT_TRUE(r.decoded);
        EXPECT_EQ(r.reading.Status, 1);
        EXPECT_NEAR(r.reading.Depression, r.sample.depressionInH2O, model == 3 ? 0.01 : 0.005);
        EXPECT_NEAR(r.reading.Flow, r.sample.flowCfm, 0.05);
        EXPECT_EQ(r.reading.Range, 2);
    }
}

// The program's calibration transfer against the simulated electronics: the
// registers it writes come back in the next frame, and reading the
// calibration from that frame gives back what was sent.
TEST(BenchCrossCheck, CalibrationTransferRoundTrip)
{
    // Version 5 frames go through parseFlowComText and version 6 frames through parseZizozivaz;
    // both yield zero and span arrays.
    for (int hw : {5, 6}) {
        SCOPED_TRACE(hw);
        sim::SimConfig c = configFor({hw});
        sim::CommandLog log;
        sim::Electronics e(c, log);
        e.advanceTo(5);
        auto latest = [&] {
            const sim::Bytes f = e.sensorFrame(e.model().sample());
            const brantel::Bytes b(f.begin(), f.end());
            return hw == 5 ? brantel::parseFlowComText(b) : brantel::parseZizozivaz(b);
        };
        auto frame = latest();
        ASSERT_TRUE(frame);
        brantel::SensorCalibration cal;
        brantel::calibrationFromFrame(*frame, cal);
        // The simulator starts with low counts of 2000 for depression and flow.
        EXPECT_EQ(cal.DeprLowCount, 2000);
        EXPECT_EQ(cal.FlowLowCount, 2000);
        // A new zero and span for depression and pitot, as the bench
        // calibration window would send them.
        cal.DeprLowCount = 2100;
        cal.DeprHiCount = 20000;
        cal.PitotLowCount = 1900;
        const auto writes = brantel::calibrationRegisters(*frame, cal);
        ASSERT_FALSE(writes.empty());
        for (const auto& w : writes) {
            if (hw == 5) {
                const brantel::Bytes cmd = brantel::flowComRegisterCommand(w);
                // Version 5 sends one command per register write; version 6 may send several
                // messages per write, all given to the sensor port at time 6.
                e.receive(sim::Port::Sensor, cmd.data(), cmd.size(), 6);
            } else {
                for (const auto& m : brantel::zizozivazRegisterCommand(w))
                    e.receive(sim::Port::Sensor, m.data(), m.size(), 6);
            }
        }
        // The simulator's command log must hold no "bad-message" or "unpaired" entry.
        EXPECT_TRUE(log.find("bad-message").empty());
        EXPECT_TRUE(log.find("unpaired").empty());
        frame = latest();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->zero[1], 2100);
        EXPECT_EQ(frame->zero[2], 1900);
        for (const auto& w : writes) {
            // Registers from 103 up are spans, those below are zeros, two registers apart:
            // register 89 is zero[1] and register 105 is span[1].
            const int i = w.reg >= 103 ? (w.reg - 103) / 2 : (w.reg - 87) / 2;
            EXPECT_EQ(w.reg >= 103 ? frame->span[i] : frame->zero[i], w.value) << "register " << w.reg;
        }
        brantel::SensorCalibration back;
        brantel::calibrationFromFrame(*frame, back);
        EXPECT_EQ(back.DeprLowCount, 2100);
        // The low counts return exactly, the high count only within 3.
        EXPECT_NEAR(back.DeprHiCount, 20000, 3);
        EXPECT_EQ(back.PitotLowCount, 1900);
    }
}

TEST(BenchCrossCheck, SwirlAndTumbleMeterStreams)
{
    // Both readers keep their state across every feed below, so each frame is read after the
    // previous one.
    brantel::SwirlMeterReader swirl;
    brantel::TumbleMeterReader tumble;
    // Swirl values whose low byte is 255 read too: the two 255 bytes only
    // synchronise while a frame start is awaited. The tumble meter
    // resynchronises on any two 255 bytes, so its list leaves them out.
    for (int v : {255, -511, 1023, 9 * 256 + 255})
        for (int repeat = 0; repeat < 2; ++repeat) {
            // Each value is fed twice, so the second frame follows a completed one and must decode
            // too.
            SCOPED_TRACE(v);
            const sim::Bytes s = sim::encodeSwirlMeter(v);
            EXPECT_EQ(swirl.feed(brantel::Bytes(s.begin(), s.end())), v);
        }
    for (int v : {0, 1, -1, 254, -256, 1234, -9999, 9999, 256 * 3 + 254}) {
        SCOPED_TRACE(v);
        const sim::Bytes s = sim::encodeSwirlMeter(v);
        const auto got = swirl.feed(brantel::Bytes(s.begin(), s.end()));
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, v);
        // The right value is -v / 2 truncated toward zero: v = -1 gives 0, v = -9999 gives 4999.
        const sim::Bytes t = sim::encodeTumbleMeter(v, -v / 2);
        const auto tv = tumble.feed(brantel::Bytes(t.begin(), t.end()));
        ASSERT_TRUE(tv);
        EXPECT_EQ(tv->left, v);
        EXPECT_EQ(tv->right, -v / 2);
    }
}
