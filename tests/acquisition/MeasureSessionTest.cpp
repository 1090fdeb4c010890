// The measuring session headless on a fake clock: the watchdog per
// electronics version, reading conditioning, the three take methods, storing
// a take (corrections, the 40-row limit, the aux value of the flow), the live
// display, the automatic runs, the Holmark check and leaving a test.
#include "acquisition/MeasureSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "model/BenchKind.h"
#include "model/FlowCalc.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

using namespace brantel;
namespace fs = std::filesystem;

namespace {

// Lift and motor bytes as they leave, with the lift moves turned back into
// steps (every piece EncodeLiftMove can make for the version).
struct RecordingOutput : MotionOutput {
    // Must match cal.HardwareVer, since lift bytes are decoded with the version's encoding.
    int hw = 3;
    std::vector<Bytes> lift, motor;
    double stepsSent = 0;
    // Each piece size is tried in both directions until one encodes to the sent bytes, and its
    // signed steps are added. stepsSent is therefore the valve's net travel in steps. Bytes that
    // match no piece are recorded and add no steps.
    void SendLift(const Bytes& t) override
    {
        lift.push_back(t);
        for (double size : {200, 150, 100, 50, 20, 10, 2, 1, 1000})
            for (double s : {size, -size})
                if (EncodeLiftMove(s, hw).text == t) {
                    stepsSent += EncodeLiftMove(s, hw).steps;
                    return;
                }
    }
    void SendMotor(const Bytes& t) override { motor.push_back(t); }
    void SendRange(const Bytes&) override {}
    void PrepareLiftGauge(int) override {}
    void PauseSensorPort(int) override {}
    bool LiftBusy() const override { return false; }
};

// Request reopens the sensor port and CloseSensorPort shuts it; both are counted so the watchdog's
// closes and requests can be checked.
struct FakeLink : MeasureLink {
    bool open = true, routed = true;
    int requests = 0, closes = 0;
    bool SensorPortOpen() const override { return open; }
    bool Routed() const override { return routed; }
    void Request(int) override
    {
        ++requests;
        open = true;
    }
    void CloseSensorPort() override
    {
        ++closes;
        open = false;
    }
};

// Everything the session shows is recorded in order instead of drawn, so tests can inspect
// statuses, live values, panels and beeps.
struct FakeView : MeasureView {
    std::vector<std::string> statuses, panels, warnings;
    std::vector<LiveDisplay> lives;
    std::string flowCaption, caption;
    bool flowRed = false;
    int beeps = 0, closed = 0;
    std::vector<bool> passFail;
    void ShowStatus(const std::string& t) override { statuses.push_back(t); }
    void ShowFlowCaption(const std::string& t, bool red) override
    {
        flowCaption = t;
        flowRed = red;
    }
    void ShowLive(const LiveDisplay& l) override { lives.push_back(l); }
    void ShowCaption(const std::string& c) override { caption = c; }
    void ShowPanel(const std::string& t, const std::string&) override { panels.push_back(t); }
    void ShowPassFail(bool pass) override { passFail.push_back(pass); }
    void Warning(const std::string& t, const std::string&) override { warnings.push_back(t); }
    void Beep() override { ++beeps; }
    void CloseWindow() override { ++closed; }
};

// Members initialise in declaration order, so motion, the sheets and session are each built after
// the objects passed to them, with session last.
class MeasureTest : public ::testing::Test {
protected:
    fs::path dir;
    AppState state;
    SensorCalibration cal;
    CapturingMessages messages;
    ScopedMessages messageGuard{messages};
    FakeClock clock{10 * 3600.0, 2026, 12, 13};
    ScopedClock clockGuard{clock};
    RecordingOutput out;
    MotionControl motion{out, cal, state.Prj};
    FakeLink link;
    FakeView view;
    SheetModel sheetModel;
    SheetSettings sheetSettings;
    FlowTestSheet testSheet{sheetModel, sheetSettings};
    FlowTestSheetAdapter sheet{testSheet};
    MeasureSession session{state, cal, motion, link, sheet, view};
    double lift = 0.0;  // the bench's valve, inches

    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place and creates the folder; TearDown removes it with
        // everything in it.
        char tmpl[] = "/tmp/brantel-measure-XXXXXX";
        dir = ::mkdtemp(tmpl);
        state.TestDatabasePath = (dir / "BN Tests.mdb").string();
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath));
        Settings& p = state.Prj;
        // Method 0 is the take held by Enter; tests for the timed (1) and counted (2) takes set
        // their own. MRSecs and MRSmpls give those takes 5 seconds and 2 samples.
        p.MRMthd = 0;
        p.MRSecs = 5;
        p.MRSmpls = 2;
        p.DCRng = 0.5f;
        p.DspIntv = 0.25f;
        // The depression bench() reports while the motors run, and the value near which a stored
        // depression is corrected.
        p.DeprSetpoint = 28;
        p.LiftStep = 0.05f;
        cal.HardwareVer = 3;
        cal.DCVer = 1;
        cal.DLGKind = 1;
        cal.StabilizeTime = 6;
        cal.SampleTime = 5;
        TestCondition& c = state.CurrentCondition;
        c.Kind = TestKind::ByLiftManual;
        c.Name = "Head";
        c.FudgeFactor = 1;
        c.DryBulb = 70;
        c.WetBulb = 60;
        c.IsIntake = true;
        c.HeadIntakeVDia = 2.0f;
        state.NextTestName = "TEST NO 000001";
        // motorState() is shared global state; clearing it in SetUp and TearDown keeps motors
        // switched on by one test from reaching the next.
        motorState() = {};
    }
    void TearDown() override
    {
        motorState() = {};
        fs::remove_all(dir);
    }

    // A test of the kind with the point list, opened for editing.
    TestPtr openTest(int kind, std::vector<float> points = {}, int benchKind = BenchKind::SF600)
    {
        // The test gets the current condition, the kind, the 1-based lift points and twelve range
        // calibrations of 100 * i, and is opened in the session at list position 1.
        auto t = std::make_shared<FlowTest>();
        t->Condition.Clone(state.CurrentCondition);
        t->Condition.Kind = kind;
        t->BenchKind = benchKind;
        for (size_t i = 0; i < points.size(); ++i) t->Condition.SetLift(int(i) + 1, points[i]);
        for (int i = 1; i <= 12; ++i) t->SetIntakeRangeCal(i, 100.0 * i);
        session.EditOldTest(t, 1);
        return t;
    }

    // One reading of the bench: the valve where the moves put it, the
    // depression at the setpoint while the motors run.
    SensorReading bench(float meter = 50)
    {
        SensorReading r;
        r.Status = 2;
        // The valve starts at 0.1 inch and follows every net step sent, so it is back at 0.1 once
        // the steps sent sum to zero.
        lift = 0.1 + out.stepsSent * kLiftPerStep;
        r.Lift = float(lift);
        // The depression reaches the setpoint only while the motors run, and is 0 otherwise.
        r.Depression = motorState().MotorsOn ? state.Prj.DeprSetpoint : 0;
        r.TargetDepression = r.Depression;
        r.MeterReading = meter;
        r.Temperature1 = r.Temperature2 = 70;
        r.Range = 1;
        return r;
    }
    void frame(SensorReading r, double dt = 0.1)
    {
        // The clock moves before the reading arrives, so every time the session measures is
        // counted in dt.
        clock.Advance(dt);
        session.OnFrame(r);
    }
    // Readings at a steady depression (the ring full of it).
    SensorReading steady(float depression, float meter = 50)
    {
        SensorReading r = bench(meter);
        r.Depression = r.TargetDepression = depression;
        // Nine equal frames fill the smoothing ring; a fresh ring starts at zero, so the first
        // reading alone gives a ninth of its value.
        for (int i = 0; i < 9; ++i) frame(r);
        return r;
    }
    void runUntil(const std::function<bool()>& done, int maxFrames = 5000)
    {
        // Bench frames are fed until done() holds or maxFrames is reached, so a stuck state ends
        // the loop rather than hanging.
        for (int i = 0; i < maxFrames && !done(); ++i) frame(bench());
    }
};

}  // namespace

// ---- the timer and its watchdog ------------------------------------------------------

TEST_F(MeasureTest, TimerBlockFollowsAFrameAfterTheTicksOfTheHardware)
{
    struct Case {
        int hw, benchModel, ticks;
    } cases[] = {{2, 0, 11}, {5, 0, 21}, {10, 0, 21}, {8, 0, 21}, {8, 2, 5}, {3, 0, 5}, {12, 0, 5}, {11, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("hw " + std::to_string(c.hw) + " model " + std::to_string(c.benchModel));
        cal.HardwareVer = c.hw;
        session.BenchModel = c.benchModel;
        openTest(TestKind::ByLiftManual);
        // One frame first, so the count of ticks starts from a received reading.
        frame(bench());
        const int before = link.requests;
        int ticks = 0;
        while (link.requests == before && ticks < 50) {
            session.OnTick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks);
    }
}

TEST_F(MeasureTest, ThreeSilentBlocksCloseThePortAndTheNextRequestReopensIt)
{
    openTest(TestKind::ByLiftManual);
    frame(bench());
    // On version 3 a block is 5 ticks, so ten ticks make two silent blocks.
    for (int i = 0; i < 5 * 2; ++i) session.OnTick();  // two blocks
    EXPECT_EQ(link.closes, 0);
    // A frame between blocks sets the count of silent blocks back to zero.
    frame(bench());  // a frame between: the count starts again
    for (int i = 0; i < 5 * 2; ++i) session.OnTick();
    EXPECT_EQ(link.closes, 0);
    for (int i = 0; i < 5; ++i) session.OnTick();  // the third block in a row
    EXPECT_EQ(link.closes, 1);
    // The port was closed once and is open again, since the request of that same block reopened
    // it.
    EXPECT_TRUE(link.open);  // the request of the same block reopened it
}

// ---- reading conditioning ---------------------------------------------------------------

TEST_F(MeasureTest, FreshRingGivesOneNinthOfTheFirstDepression)
{
    openTest(TestKind::ByLiftManual);
    SensorReading r = bench();
    r.Depression = 27;
    frame(r);
    // The ring starts full of zeros, so the first depression of 27 smooths to 27 / 9 = 3.
    EXPECT_FLOAT_EQ(session.Reading().Depression, 3.0f);
}

TEST_F(MeasureTest, FlowComMeterReadingIsBroughtToTheSetpoint)
{
    cal.HardwareVer = 5;
    openTest(TestKind::ByLiftManual, {}, BenchKind::FlowCom);
    struct Case {
        float depression, expected;
    } cases[] = {{14, 50 * std::sqrt(2.0f)}, {9, 0}, {0, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depression);
        SensorReading r = bench();
        r.Depression = c.depression;
        frame(r);
        EXPECT_NEAR(session.Reading().MeterReading, c.expected, 1e-4);
        EXPECT_FALSE(std::isnan(session.Reading().MeterReading));
    }
}

TEST_F(MeasureTest, OverRangeWaitsTenSecondsAfterTheMotorStartThenStopsTheMotors)
{
    cal.HardwareVer = 8;  // readings as they come: no smoothing ring
    TestPtr t = openTest(TestKind::ByDepression, {28});
    session.StartStop();
    ASSERT_TRUE(motorState().MotorsOn);
    motion.SetState(0);
    const size_t motorBytes = out.motor.size();
    // Five seconds after the motor start an over-range reading of 120 changes nothing. Six seconds
    // later, 11 after the start, the panel appears and the stop command is sent.
    frame(bench(120), 5);
    EXPECT_TRUE(view.panels.empty());
    EXPECT_EQ(out.motor.size(), motorBytes);
    frame(bench(120), 6);
    ASSERT_EQ(view.panels.size(), 1u);
    EXPECT_EQ(view.panels[0], kOverRangePanel);
    EXPECT_EQ(view.flowCaption, kOverRangeCaption);
    EXPECT_TRUE(view.flowRed);
    EXPECT_EQ(out.motor.back(), MotorStartStopCommands(8, 1).stop);
    EXPECT_TRUE(session.Paused());
    // Closing the panel sends the start command again, and the ten-second wait counts from this
    // restart, so a reading a second later shows no panel.
    session.PanelClosed();
    EXPECT_EQ(out.motor.back(), MotorStartStopCommands(8, 1).start);
    // Just restarted: the next over-range reading waits again.
    frame(bench(120), 1);
    EXPECT_EQ(view.panels.size(), 1u);
}

// ---- the take collector ------------------------------------------------------------------

TEST_F(MeasureTest, CountedTakeLeavesOutTheReadingThatRaisedTheSignal)
{
    // Method 2 takes a counted number of readings, here MRSamples = 2.
    state.Prj.MRMthd = 2;
    TestPtr t = openTest(TestKind::ByLiftManual);
    steady(28);
    SensorReading r = bench(10);
    r.Depression = 28;
    // The frame raising TakeReading starts collecting but is not a sample; the two frames after it
    // make the take.
    r.TakeReading = true;
    frame(r);
    EXPECT_TRUE(session.Collecting());
    EXPECT_EQ(session.SampleCount(), 0);
    r.TakeReading = false;
    r.MeterReading = 40;
    frame(r);
    r.MeterReading = 60;
    frame(r);
    ASSERT_EQ(t->Records(), 1);
    // Smoothed over the ring: nine readings of 50, then 10, 40 and 60.
    const float m1 = (7 * 50 + 10 + 40) / 9.0f, m2 = (6 * 50 + 10 + 40 + 60) / 9.0f;
    EXPECT_NEAR(t->FlowData(1, 37), (m1 + m2) / 2, 1e-3);
}

TEST_F(MeasureTest, TimedTakeWithALateReadingKeepsTheFirstAlone)
{
    // Method 1 takes readings for MRSecs = 5 seconds. The second frame arrives 6 seconds after the
    // start, so it ends the take without joining it, and the row holds 60 alone.
    state.Prj.MRMthd = 1;
    TestPtr t = openTest(TestKind::ByLiftManual);
    SensorReading r = steady(28);
    r.TakeReading = true;
    r.Temperature1 = 60;
    frame(r);
    r.Temperature1 = 90;
    frame(r, 6);
    ASSERT_EQ(t->Records(), 1);
    EXPECT_FLOAT_EQ(t->FlowData(1, 31), 60);
    EXPECT_EQ(session.SampleCount(), 0);
    // TakeReading is still on; a new take starts only after the signal drops.
    frame(r);  // the signal is still on: no new take until it drops
    EXPECT_FALSE(session.Collecting());
}

TEST_F(MeasureTest, HeldTakeAveragesWhileEnterIsDown)
{
    TestPtr t = openTest(TestKind::ByLiftManual);
    SensorReading r = steady(28);
    // While Enter is held, readings are gathered and nothing is stored. After EnterUp the next
    // frame stores their mean, (60 + 80) / 2 = 70, and moves the cursor to row 2.
    session.EnterDown();
    r.Temperature1 = 60;
    frame(r);
    r.Temperature1 = 80;
    frame(r);
    EXPECT_EQ(t->Records(), 0);
    EXPECT_EQ(session.Status(), kMeasuringStatus);
    session.EnterUp();
    frame(r);
    ASSERT_EQ(t->Records(), 1);
    EXPECT_FLOAT_EQ(t->FlowData(1, 31), 70);
    EXPECT_EQ(sheet.CurrentRow(), 2);
}

// ---- storing ---------------------------------------------------------------------------------

TEST_F(MeasureTest, DepressionNearTheSetpointIsStoredAtIt)
{
    struct Case {
        float depression;
        bool corrected;
    } cases[] = {{27.6f, true}, {27.4f, false}, {28.4f, true}};
    int row = 0;
    TestPtr t = openTest(TestKind::ByLiftManual);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depression);
        SensorReading r = steady(c.depression);
        session.EnterDown();
        frame(r);
        session.EnterUp();
        frame(r);
        ++row;
        ASSERT_EQ(t->Records(), row);
        const float meter = c.corrected ? float(50 * std::sqrt(28.0 / c.depression)) : 50;
        EXPECT_NEAR(t->FlowData(row, 4), c.corrected ? 28 : c.depression, 1e-4);
        EXPECT_NEAR(t->FlowData(row, 5), c.depression, 1e-4);
        EXPECT_NEAR(t->FlowData(row, 37), meter, 1e-3);
    }
}

TEST_F(MeasureTest, StoredFlowUsesTheConvertedAuxValue)
{
    // Version 11 on a Meriam LFE bench reads AuxCount. Column 30 must hold a value other than 0.
    cal.HardwareVer = 11;
    TestPtr t = openTest(TestKind::ByLiftManual, {}, BenchKind::MeriamLFE);
    SensorReading r = bench();
    r.Depression = r.TargetDepression = 10;  // outside the band: stored as read
    r.AuxCount = 1500;
    for (int i = 0; i < 9; ++i) frame(r);
    session.EnterDown();
    frame(r);
    session.EnterUp();
    frame(r);
    ASSERT_EQ(t->Records(), 1);
    const float aux = t->FlowData(1, 30);
    EXPECT_NE(aux, 0);
    float ccfm = 0, acfm = 0;
    // Running ReadingToFlow on the stored columns reproduces the stored flows in columns 3 and 2,
    // so they were computed with the converted aux value in column 30.
    ReadingToFlow(ccfm, acfm, *t, 1, t->FlowData(1, 37), t->FlowData(1, 31), t->FlowData(1, 32), 10, aux);
    EXPECT_FLOAT_EQ(t->FlowData(1, 3), ccfm);
    EXPECT_FLOAT_EQ(t->FlowData(1, 2), acfm);
}

TEST_F(MeasureTest, FortyRowsAtMostAndTheFortyFirstStoresNothing)
{
    TestPtr t = openTest(TestKind::ByLiftManual);
    SensorReading r = steady(28);
    // Forty-one takes: the forty-first stores nothing, shows the too-many-readings panel, beeps
    // and stops collecting.
    for (int i = 0; i < 41; ++i) {
        session.EnterDown();
        frame(r);
        session.EnterUp();
        frame(r);
    }
    EXPECT_EQ(t->Records(), 40);
    ASSERT_EQ(view.panels.size(), 1u);
    EXPECT_EQ(view.panels[0], kTooManyReadingsPanel);
    EXPECT_GE(view.beeps, 1);
    EXPECT_FALSE(session.Collecting());
}

TEST_F(MeasureTest, PitotReadingsFollowTheirRow)
{
    TestPtr t = openTest(TestKind::ByLiftManual);
    // With two pitot readings per lift a row takes one flow reading and then two pitot readings.
    // The cursor stays on the row until both are in, and PitotIndex counts through them back to 0.
    t->Condition.PitotPerLift = 2;
    SensorReading r = steady(28);
    auto take = [&](float speed) {
        r.AirSpeed = speed;
        session.EnterDown();
        frame(r);
        session.EnterUp();
        frame(r);
    };
    take(0);
    EXPECT_EQ(session.PitotIndex(), 1);
    EXPECT_EQ(sheet.CurrentRow(), 1);
    take(100);
    take(200);
    EXPECT_EQ(session.PitotIndex(), 0);
    EXPECT_EQ(sheet.CurrentRow(), 2);
    EXPECT_FLOAT_EQ(t->FlowData(1, FlowCol::Pitot(1)), 100);
    EXPECT_FLOAT_EQ(t->FlowData(1, FlowCol::Pitot(2)), 200);
}

// ---- the live display -----------------------------------------------------------------------

TEST_F(MeasureTest, DisplayShowsTheMeansOfEachInterval)
{
    TestPtr t = openTest(TestKind::ByLiftManual);
    SensorReading r = steady(0);
    view.lives.clear();
    // One second on, so the first display is due and the next frame is shown at once.
    clock.Advance(1);
    r.Lift = 0.25f;
    frame(r, 0.1);  // shown at once: the first display time has come
    ASSERT_EQ(view.lives.size(), 1u);
    r.Lift = 0.3f;
    frame(r, 0.1);
    r.Lift = 0.4f;
    frame(r, 0.1);
    EXPECT_EQ(view.lives.size(), 1u);
    frame(r, 0.1);
    ASSERT_EQ(view.lives.size(), 2u);
    // The second display averages the three lifts since the first: (0.3 + 0.4 + 0.4) / 3 = 0.3667.
    // The motors never ran, so Value2 is "OFF".
    EXPECT_EQ(view.lives[1].Value4, "0.3667");
    EXPECT_EQ(view.lives[1].Caption4, " Lift ");
    EXPECT_EQ(view.lives[1].Value3, "----");
    EXPECT_EQ(view.lives[1].Value2, "OFF");
    EXPECT_EQ(view.lives[1].FlowPercent, "50.0%");
    r.Lift = -0.01f;
    // A negative lift turns its value yellow.
    frame(r, 0.3);
    EXPECT_TRUE(view.lives.back().Value4Yellow);
}

// ---- the automatic runs ------------------------------------------------------------------------

TEST_F(MeasureTest, ByLiftRunMeasuresEachPointAndReturnsTheValve)
{
    TestPtr t = openTest(TestKind::ByLiftAuto, {0.1f, 0.2f});
    steady(0);
    session.StartStop();
    ASSERT_EQ(session.State(), RunState::LiftNextPoint);
    // State 0 is where a finished run ends; the loop stops there or after 5000 frames.
    runUntil([&] { return session.State() == 0; });
    ASSERT_EQ(t->Records(), 2);
    // Each row's lift is within 0.0009 inch of its point, and the depression is stored at the
    // setpoint of 28.
    EXPECT_NEAR(t->FlowData(1, 1), 0.1, 0.0009);
    EXPECT_NEAR(t->FlowData(2, 1), 0.2, 0.0009);
    EXPECT_FLOAT_EQ(t->FlowData(2, 4), 28);
    // The valve came back by every step commanded, the motors stopped.
    EXPECT_EQ(out.stepsSent, 0);
    EXPECT_EQ(session.StepsMoved(), 0);
    EXPECT_FALSE(motorState().MotorsOn);
    EXPECT_EQ(out.motor.back(), MotorStartStopCommands(3, 1).stop);
    const std::vector<std::string>& s = view.statuses;
    EXPECT_NE(std::find(s.begin(), s.end(), "MOVING TO 0.200"), s.end());
    EXPECT_NE(std::find(s.begin(), s.end(), "RETRACT TO START POSITION"), s.end());
}

TEST_F(MeasureTest, StoppingALiftRunTakesTheStepsNotMadeOff)
{
    openTest(TestKind::ByLiftAuto, {0.3f});
    steady(0);
    session.StartStop();
    // The first frame after start sends one piece of 200 steps toward 0.3 inch.
    frame(bench());  // 15: the first piece of 200 steps goes out
    ASSERT_EQ(session.StepsMoved(), 200);
    SensorReading r = bench();
    // Moving reports 150 steps still to go. Stopping subtracts them, 200 - 150 = 50 steps actually
    // made, and retracts by those.
    r.Moving = 150;
    frame(r);
    session.StartStop();
    EXPECT_EQ(session.StepsMoved(), 50);
    EXPECT_EQ(session.State(), RunState::Retract);
}

TEST_F(MeasureTest, DepressionThatWandersRestartsTheStabilizeWait)
{
    openTest(TestKind::ByLiftAuto, {0.1f});
    steady(0);
    session.StartStop();
    runUntil([&] { return session.State() == RunState::LiftStable; });
    SensorReading r = bench();
    // Four seconds into the stable wait.
    frame(r, 4);
    // The smoothed depression drifts 0.6 inch away over a ring of readings.
    r.Depression = 28.6f;
    for (int i = 0; i < 9; ++i) frame(r, 0.01);
    // The wander restarts stabilizing, and a ring back at the setpoint makes the valve stable
    // again with the wait starting afresh. 0.09 + 5.8 = 5.89 seconds is short of StabilizeTime 6;
    // a further 0.3 gives 6.19 and measuring begins.
    EXPECT_EQ(session.State(), RunState::LiftStabilizing);
    r = bench();
    for (int i = 0; i < 9; ++i) frame(r, 0.01);
    EXPECT_EQ(session.State(), RunState::LiftStable);
    frame(r, 5.8);
    EXPECT_EQ(session.State(), RunState::LiftStable);
    frame(r, 0.3);
    EXPECT_EQ(session.State(), RunState::LiftMeasuring);
}

TEST_F(MeasureTest, ByDepressionRunStepsTheSetpoint)
{
    // Start sets the setpoint to the first point, 10. Each row is stored at the setpoint of its
    // point.
    TestPtr t = openTest(TestKind::ByDepression, {10, 20});
    session.StartStop();
    EXPECT_FLOAT_EQ(state.Prj.DeprSetpoint, 10);
    runUntil([&] { return session.State() == 0; });
    ASSERT_EQ(t->Records(), 2);
    EXPECT_FLOAT_EQ(t->FlowData(1, 4), 10);
    EXPECT_FLOAT_EQ(t->FlowData(2, 4), 20);
    EXPECT_FALSE(motorState().MotorsOn);
    EXPECT_NE(std::find(view.statuses.begin(), view.statuses.end(), "STABILIZING at 20.0"), view.statuses.end());
}

TEST_F(MeasureTest, CarburetorPointsSpanTheVenturisPlusOne)
{
    // With two venturis each of the three points is measured 3 times, giving 9 rows; the run waits
    // in CarbWaiting for a take each time.
    TestPtr t = openTest(TestKind::Carburetor, {10, 20, 30});
    t->Condition.CarbVenturis = 2;
    session.StartStop();
    std::vector<float> setpoints;
    // At most 10 rows with 50 frames of waiting each, so a run that never reaches 0 still ends the
    // loop.
    for (int row = 1; row <= 10 && session.State() != 0; ++row) {
        runUntil([&] { return session.State() == RunState::CarbWaiting || session.State() == 0; }, 50);
        if (session.State() == 0) break;
        setpoints.push_back(state.Prj.DeprSetpoint);
        SensorReading r = bench();
        r.Depression = r.TargetDepression = state.Prj.DeprSetpoint;
        session.EnterDown();
        frame(r);
        session.EnterUp();
        frame(r);
    }
    EXPECT_EQ(setpoints, (std::vector<float>{10, 10, 10, 20, 20, 20, 30, 30, 30}));
    EXPECT_EQ(t->Records(), 9);
    EXPECT_EQ(session.State(), 0);
    // Venturis in the order 0, 1, 3 for two.
    EXPECT_FLOAT_EQ(t->FlowData(2, 1), 1);
    EXPECT_FLOAT_EQ(t->FlowData(3, 1), 3);
}

TEST_F(MeasureTest, HolmarkRunIsJudgedOnTheFirstTwoRows)
{
    // This site name turns on the pass/fail check of a depression run.
    state.SiteName = kHolmarkSite;
    struct Case {
        float row1, row2;
        bool pass;
    } cases[] = {{25, 15, true}, {25.1f, 15, false}, {20, 20, true}, {20, 20.1f, false}, {19.9f, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row1);
        // Points 28 and 15, then the bounds 20..25 and 10..20.
        TestPtr t = openTest(TestKind::ByDepression, {28, 15, 0, 0, 20, 10, 0, 0, 25, 20});
        view.passFail.clear();
        session.StartStop();
        int taken = 0;
        // Each pass fills the ring at the current row's depression and then lets 0.5 seconds go
        // by. The depression switches to the second row's value once the first row is stored, and
        // up to 400 passes are allowed before the verdict.
        for (int i = 0; i < 400 && view.passFail.empty(); ++i) {
            SensorReading r = bench();
            r.Depression = taken == 0 ? c.row1 : c.row2;
            for (int k = 0; k < 9; ++k) frame(r, 0.01);  // steady over the ring
            frame(r, 0.5);
            taken = t->Records();
        }
        ASSERT_EQ(view.passFail.size(), 1u);
        EXPECT_EQ(view.passFail[0], c.pass);
        EXPECT_FLOAT_EQ(t->FlowData(1, 4), c.row1);  // stored at the actual depression
        // The motors left on by this case are cleared before the next one starts.
        motorState() = {};
    }
}

// ---- leaving a test ---------------------------------------------------------------------------

TEST_F(MeasureTest, FailedSaveKeepsTheWindowTheTestAndTheNextName)
{
    // A new test with one held take, so Exit has a change to ask about.
    session.NewTest();
    TestPtr t = session.Test();
    SensorReading r = steady(28);
    session.EnterDown();
    frame(r);
    session.EnterUp();
    frame(r);
    ASSERT_EQ(t->Records(), 1);
    state.TestDatabasePath = (dir / "missing" / "BN Tests.mdb").string();
    messages.Answers = {MessageAnswer::Yes};
    // Exit returns false when the save fails: the same test stays with its row, the name is not
    // advanced and the list keeps one entry.
    EXPECT_FALSE(session.Exit());
    EXPECT_EQ(session.Test(), t);
    EXPECT_EQ(t->Records(), 1);
    EXPECT_EQ(state.NextTestName, "TEST NO 000001");
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);
    state.TestDatabasePath = (dir / "BN Tests.mdb").string();
    messages.Answers = {MessageAnswer::Yes};
    // Once the path works, Exit saves and advances the name. The test, already in its list since
    // creation, is not added again.
    EXPECT_TRUE(session.Exit());
    EXPECT_EQ(state.NextTestName, "TEST NO 000002");
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);  // entered its list once
    EXPECT_TRUE(t->InDB);
}

TEST_F(MeasureTest, NewTestDiscardsAnUnchangedOrDeclinedNewTest)
{
    session.NewTest();
    TestPtr first = session.Test();
    // An unchanged new test is replaced with no box; the one list entry is the new test.
    EXPECT_TRUE(session.NewTestCommand());  // unchanged: no question
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);
    EXPECT_NE(session.Test(), first);
    SensorReading r = steady(28);
    session.EnterDown();
    frame(r);
    session.EnterUp();
    frame(r);
    messages.Answers = {MessageAnswer::No};
    // No drops the test that has a take and starts another, so the list still holds one.
    EXPECT_TRUE(session.NewTestCommand());
    EXPECT_EQ(state.LoadedHeadTests.Count(), 1);
    messages.Answers = {MessageAnswer::Cancel};
    session.EnterDown();
    frame(r);
    session.EnterUp();
    frame(r);
    TestPtr kept = session.Test();
    // Cancel returns false and the session keeps the same test.
    EXPECT_FALSE(session.NewTestCommand());
    EXPECT_EQ(session.Test(), kept);
}
