// Lift and motor commands on their byte sequences, the motion states on
// scripted readings with a fake clock, and the routes to the ports with
// their pacing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "bench/Motion.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "shell/Settings.h"

using namespace brantel;

namespace {

// Builds a byte string from small integers; each value is narrowed to uint8_t, so 'F' becomes 70
// and anything above 255 would wrap modulo 256.
Bytes B(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}
// Copies the characters of s one for one, with no terminator, so S("TU") is exactly two bytes.
Bytes S(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ---- encoders ---------------------------------------------------------------

TEST(MotionEncode, LiftMoveSizesAndCodes)
{
    // One row of the encoder table: d is the requested move, as in the 537-step test below, hw the
    // hardware version, byte the single command byte expected and steps the signed step count that
    // byte stands for.
    struct Case {
        double d;
        int hw;
        int byte;  // -1: nothing
        double steps;
    };
    // Read across the rows, the piece is the largest of 1, 2, 10, 20, 50, 100, 150 and 200 steps
    // not above |d|: 199.9 gives 150 and 99.99998 gives 50. Anything from 0.46 up to below 2 gives
    // one step, and 0.45 or less gives nothing. Versions 4, 6, 7 and 11 alone send 'X' or 'Y' for
    // 1000 steps, capped there (2500 still gives 1000), and only once |d| reaches 1000.
    const Case cases[] = {
        {537, 2, 39, 200},    {-537, 2, 7, -200},     {200, 2, 39, 200},     {199.9, 2, 38, 150},
        {150, 8, 38, 150},    {100, 8, 37, 100},      {99.99998, 8, 36, 50}, {-99.99998, 8, 4, -50},
        {50, 8, 36, 50},      {37, 8, 35, 20},        {17, 8, 34, 10},       {7, 8, 33, 2},
        {2, 8, 33, 2},        {1.99, 8, 32, 1},       {0.46, 8, 32, 1},      {-0.46, 8, 0, -1},
        {0.45, 8, -1, 0},     {-0.45, 8, -1, 0},      {0.4, 8, -1, 0},       {0, 8, -1, 0},
        {1000, 4, 'X', 1000}, {-1000, 6, 'Y', -1000}, {2500, 7, 'X', 1000},  {-1200, 11, 'Y', -1000},
        {999.9, 4, 39, 200},  {1000, 2, 39, 200},     {-1000, 9, 7, -200},
    };
    // Each row is encoded on its own; no state carries between rows.
    for (const auto& c : cases) {
        MoveCommand m = EncodeLiftMove(c.d, c.hw);
        // The trace names d and hw in any failure, since the table has no row names.
        SCOPED_TRACE(testing::Message() << "d=" << c.d << " hw=" << c.hw);
        // A byte of -1 means no command at all: the text must be empty and the step count zero,
        // not merely a zero byte.
        if (c.byte < 0) {
            EXPECT_TRUE(m.text.empty());
            EXPECT_EQ(m.steps, 0);
        } else {
            EXPECT_EQ(m.text, B({c.byte}));
            EXPECT_EQ(m.steps, c.steps);
        }
    }
}

// The fuel-valve bytes are the lift bytes plus 16: 200 steps out is 39 + 16 = 55, back is 7 + 16 =
// 23, and 3 steps gives the 2-step piece 33 + 16 = 49. Even a request of 1000 stays at the
// 200-step piece.
TEST(MotionEncode, FuelValveHasNoBigMove)
{
    EXPECT_EQ(EncodeFuelValveMove(1000).text, B({55}));
    EXPECT_EQ(EncodeFuelValveMove(-1000).text, B({23}));
    EXPECT_EQ(EncodeFuelValveMove(-1000).steps, -200);
    EXPECT_EQ(EncodeFuelValveMove(3).text, B({49}));
    EXPECT_TRUE(EncodeFuelValveMove(0.3).text.empty());
}

// The frame is STX (2), the address, the data, two hex digits of the XOR of the address and data
// characters, then CR (13). For "FF","001" the two F's cancel and the noughts cancel, leaving '1'
// = 0x31, written "31".
TEST(MotionEncode, DriveFrameChecksum)
{
    // With "000" the XOR is '0' = 0x30, so the checksum characters are "30".
    EXPECT_EQ(DriveFrame("FF", "001"), B({2, 'F', 'F', '0', '0', '1', '3', '1', 13}));
    EXPECT_EQ(DriveFrame("FF", "000"), B({2, 'F', 'F', '0', '0', '0', '3', '0', 13}));
    // XOR below 16 keeps its leading zero.
    Bytes f = DriveFrame("FF", "AB");
    // For "AB", 'A' ^ 'B' is 0x03, which must still be written as two digits, "03", ahead of the
    // CR.
    EXPECT_EQ(Bytes(f.end() - 3, f.end()), S("03\r"));
}

TEST(MotionEncode, StartStopPerHardware)
{
    // Version 9 starts its drive with a frame addressed to all ("FF"). With DCVer 2, versions 5
    // and 10 use STX, 16, '0' or '1', ETX, while version 6 uses 'A' and 64. The command bytes 129
    // and 130 serve DCVer 1, and 130 also for DCVer 0.
    EXPECT_EQ(MotorStartStopCommands(9, 0).start, DriveFrame("FF", "001"));
    EXPECT_EQ(MotorStartStopCommands(5, 2).stop, B({2, 16, '0', 3}));
    EXPECT_EQ(MotorStartStopCommands(10, 2).start, B({2, 16, '1', 3}));
    EXPECT_EQ(MotorStartStopCommands(6, 2).start, S("A"));
    EXPECT_EQ(MotorStartStopCommands(6, 2).stop, B({64}));
    EXPECT_EQ(MotorStartStopCommands(2, 1).start, B({129}));
    EXPECT_EQ(MotorStartStopCommands(2, 0).stop, B({130}));
}

// A gain outside its range is replaced before encoding and written back into the calibration, so
// later commands send the replacement too: a PGain of 90 becomes 82, a YGain of 16 becomes 42 and
// a DGain of 100 becomes 45.
TEST(MotionEncode, GainsOutsideTheirRangeAreReplacedAndKept)
{
    SensorCalibration cal;
    cal.PGain = 90;
    EXPECT_EQ(PGainCommand(cal), B({138, 254}));
    EXPECT_EQ(cal.PGain, 82);
    cal.PGain = 20;
    EXPECT_EQ(PGainCommand(cal), B({138, 192}));
    cal.YGain = 16;
    EXPECT_EQ(YGainCommand(cal), B({139, 217}));
    EXPECT_EQ(cal.YGain, 42);
    cal.DGain = 100;
    EXPECT_EQ(DGainCommand(cal), B({141, 200}));
    EXPECT_EQ(cal.DGain, 45);
    // A DGain of 99 is still in range and is sent as given, with the value byte 254.
    cal.DGain = 99;
    EXPECT_EQ(DGainCommand(cal), B({141, 254}));
}

TEST(MotionEncode, ControllerSetpointAndPowerValues)
{
    // A value goes out as command 140 and then two base-64 digits, low digit first, each plus 192.
    // The setpoint 28 goes out as 280 = 4 × 64 + 24, giving 192 + 24 and then 192 + 4.
    EXPECT_EQ(ControllerSetpointCommand(280), B({140, 192 + 24, 192 + 4}));
    // A power level in percent is scaled to 0..1999 and clamped, so 101 % gives 1999 and -1 %
    // gives 0.
    EXPECT_EQ(PowerLevelValue(101), 1999);
    EXPECT_EQ(PowerLevelValue(-1), 0);
    EXPECT_EQ(PowerLevelValue(50), 1000);  // 999.5 to even
    EXPECT_EQ(PowerLevelValue(20), 400);   // 399.8
    // Never a command byte in place of a value.
    EXPECT_EQ(ControllerSetpointCommand(-5), B({140, 192, 192}));
    EXPECT_EQ(ControllerSetpointCommand(99999), B({140, 255, 255}));
}

TEST(MotionEncode, FlowComSetpointRegisters)
{
    // With exponent 1 the setpoint 28 gives s = 711 and f = 9175. These are the register values
    // that follow.
    FlowComSetpoint v = FlowComSetpointValues(28, 1, 0);
    EXPECT_EQ(v.s, 711);
    EXPECT_EQ(v.f, 9175);
    // Each register is written as STX, 13, register, byte, ETX. s = 711 = 2 × 256 + 199 goes to
    // register 147 (low byte) and register 146 (high byte). f = 9175 = 35 × 256 + 215 goes to
    // registers 151 and 150.
    EXPECT_EQ(FlowComSetpointRegisters(v),
              B({2, 13, 147, 199, 3, 2, 13, 146, 2, 3, 2, 13, 151, 215, 3, 2, 13, 150, 35, 3}));
    // A setpoint above full scale is full scale.
    EXPECT_EQ(FlowComSetpointValues(120, 1, 100).f, 32768);
    // Each nibble, high nibble first, is added to 0x60: 0x2C7 gives 0x60, 0x62, 0x6C, 0x67.
    EXPECT_EQ(NibbleChars(0x2C7), S("`blg"));
    // Sixteen bits at most.
    EXPECT_EQ(FlowComSetpointValues(210, 3, 0).s, 65535);
}

TEST(MotionEncode, PowerRampHeldFor25Steps)
{
    // p goes back through float on every step, as the stored PowerLevel field is a float, so the
    // thresholds are checked on the rounded values the program would really hold.
    double p = 20.0;
    std::map<int, double> at;
    for (int k = 1; k <= 25; ++k) {
        p = float(PowerRampStep(p, k, true));
        at[k] = p;
        EXPECT_LE(p, 100.0);
    }
    // The step grows with k: 0.1 for the first five steps (20.5 at step 5), then 0.5 up to step 10
    // (23), then 1 up to step 15 (28).
    EXPECT_NEAR(at[5], 20.5, 1e-4);
    EXPECT_EQ(at[6], 21.0);
    EXPECT_EQ(at[10], 23.0);
    EXPECT_EQ(at[11], 24.0);
    EXPECT_EQ(at[15], 28.0);
    // From step 16 the level rises in larger jumps, reaching 50 at step 20 and 100 at step 25. It
    // never passes 100.
    EXPECT_EQ(at[16], 30.0);
    EXPECT_EQ(at[20], 50.0);
    EXPECT_EQ(at[21], 60.0);
    EXPECT_EQ(at[25], 100.0);
    // Going down from 0.05 stops at zero rather than going below it.
    EXPECT_EQ(PowerRampStep(0.05, 1, false), 0.0);
}

TEST(MotionEncode, StatusFormats)
{
    // One decimal place, with no leading zero below 1 (0.5 shows as ".5").
    EXPECT_EQ(FormatPowerStatus(20.5), "20.5");
    EXPECT_EQ(FormatPowerStatus(0.5), ".5");
    EXPECT_EQ(FormatPowerStatus(100), "100.0");
    // A lift target shows at least three decimals, and a fourth when the value has one.
    EXPECT_EQ(FormatLiftTarget(0.5), "0.500");
    EXPECT_EQ(FormatLiftTarget(0.1234), "0.1234");
    EXPECT_EQ(FormatLiftTarget(12.7), "12.700");
}

TEST(MotionEncode, StopDuringAMoveReturnsTheValveToItsStartBothWays)
{
    // 300 steps commanded, 150 not yet made when stopped: 150 were made.
    EXPECT_EQ(StepsAfterStop(300, 150, 200), 150);
    // Closing: -300 commanded, 150 unmade; returning must open by 150.
    EXPECT_EQ(StepsAfterStop(-300, 150, -200), -150);
    // The sign of the unmade count is ignored: 150 and -150 unmade both return -150 for a closing
    // move of -300.
    EXPECT_EQ(StepsAfterStop(-300, -150, -200), -150);
}

// ---- the motion states ------------------------------------------------------

struct Recorder : MotionOutput {
    // One captured send, tagged with the route it took.
    struct Sent {
        char route;  // 'L' lift, 'M' motor, 'R' range
        Bytes bytes;
    };
    // Every send in call order across all three routes, so ordering between the lift and motor
    // routes can be checked.
    std::vector<Sent> sent;
    // What LiftBusy reports; set true to stand for lift bytes still queued on the port.
    bool busy = false;
    // Counts PrepareLiftGauge calls; the motor start should prepare the gauge once.
    int gaugeOpens = 0;
    void SendLift(const Bytes& t) override { sent.push_back({'L', t}); }
    void SendMotor(const Bytes& t) override { sent.push_back({'M', t}); }
    void SendRange(const Bytes& t) override { sent.push_back({'R', t}); }
    void PrepareLiftGauge(int) override { ++gaugeOpens; }
    // Pausing the sensor port has no effect here, so readings go on being fed by hand.
    void PauseSensorPort(int) override {}
    bool LiftBusy() const override { return busy; }
    // What MotorBusy reports; holds the power ramp back while true.
    bool motorBusy = false;
    bool MotorBusy() const override { return motorBusy; }
    // Filters the log to one route, keeping the order the bytes were sent in.
    std::vector<Bytes> of(char route) const
    {
        std::vector<Bytes> v;
        for (const auto& s : sent)
            if (s.route == route) v.push_back(s.bytes);
        return v;
    }
};

// Members are built in declaration order: the clock and message sink are installed before
// MotionControl, and out, cal and prj exist before mc takes references to them.
struct MotionFixture : testing::Test {
    // The fake clock starts at 36000 s, ten hours into the day; the motor start time is checked
    // against this value.
    FakeClock clock{10 * 3600.0};
    ScopedClock useClock{clock};
    CapturingMessages boxes;
    ScopedMessages useBoxes{boxes};
    Recorder out;
    SensorCalibration cal;
    Settings prj;
    MotionControl mc{out, cal, prj};

    // The defaults are version 2 hardware with a motor controller of its own (DCVer 1) and a lift
    // indicator (DLGKind 1). motorState() is shared outside the fixture, so it is reset here;
    // otherwise MotorsOn would carry from one test into the next.
    void SetUp() override
    {
        cal.HardwareVer = 2;
        cal.DCVer = 1;
        cal.DLGKind = 1;
        prj.DeprSetpoint = 28;
        prj.PowerLevel = 20;
        prj.LiftStep = 0.05f;
        motorState() = MotorState{};
    }
    // Builds a reading with the lift narrowed to float, as the real field is. Moving defaults to 0
    // (stopped) and Status to 2.
    SensorReading reading(double lift, int moving = 0, int status = 2)
    {
        SensorReading r;
        r.Lift = float(lift);
        r.Moving = int16_t(moving);
        r.Status = status;
        return r;
    }
};

// A bench whose lift makes every commanded move at once.
TEST_F(MotionFixture, A537StepMoveGoesOutPieceByPiece)
{
    // The simulated lift makes each commanded piece exactly: every byte sent is decoded back into
    // steps and added to the lift.
    double lift = 0.1;
    mc.Step(reading(lift));
    mc.MoveTo(0.637);
    std::vector<double> made;
    // Runs until the state machine returns to 0 after at least one piece has gone out, with 200
    // steps as a bound against a machine that never ends.
    for (int i = 0; i < 200 && (mc.State() != 0 || made.empty()); ++i) {
        size_t before = out.sent.size();
        mc.Step(reading(lift));
        for (size_t k = before; k < out.sent.size(); ++k) {
            uint8_t b = out.sent[k].bytes.at(0);
            static const double sizes[] = {1, 2, 10, 20, 50, 100, 150, 200};
            // A byte of 32 or more extends by sizes[b - 32] and a smaller byte retracts by
            // sizes[b]: 39 is +200 and 7 is -200.
            double steps = b >= 32 ? sizes[b - 32] : -sizes[b];
            made.push_back(steps);
            lift += steps * kLiftPerStep;
        }
    }
    EXPECT_EQ(mc.State(), 0);
    // 537 steps are 200 + 200 + 100 + 20 + 10 and then 7 left over. With no 5-step size, 7 becomes
    // 2, 2, 2 and finally 1.
    EXPECT_EQ(made, (std::vector<double>{200, 200, 100, 20, 10, 2, 2, 2, 1}));
    // After the nine pieces the lift lands on the target, within rounding.
    EXPECT_NEAR(lift, 0.637, 1e-6);
}

// Without a lift indicator the lift never reads back: a move to a lift
// would be repeated without end, so none starts.
TEST_F(MotionFixture, NoMoveToALiftWithoutALiftIndicator)
{
    // With DLGKind 0 every way of starting a move is tried in turn: a move to a target, a single
    // step and opening or closing with and without a hold.
    cal.DLGKind = 0;
    mc.Step(reading(0.1));
    mc.MoveTo(0.3);
    mc.StepOpen();
    mc.OpenValve(false);
    mc.CloseValve(false);
    for (int i = 0; i < 10; ++i) mc.Step(reading(0.1));
    EXPECT_TRUE(out.sent.empty());
    EXPECT_EQ(mc.State(), 0);
}

TEST_F(MotionFixture, StatusTextsOfAMove)
{
    // The first reading gives the machine a current lift before the target is set.
    mc.Step(reading(0.2));
    mc.MoveTo(0.25);
    mc.Step(reading(0.2));
    // The target shows with three decimals while the move runs.
    EXPECT_EQ(mc.Status(), "MOVING TO 0.250");
    // 0.25 - 0.2f is 49.99999 steps: not yet the 50-step size.
    EXPECT_EQ(out.of('L'), (std::vector<Bytes>{B({35})}));
    // Unit system 2 scales the shown target by 25.4, so 0.25 reads 6.350; the bytes sent do not
    // change.
    mc.UnitSystem = 2;
    mc.Step(reading(0.2));
    EXPECT_EQ(mc.Status(), "MOVING TO 6.350");
    // A reading at the target moves the machine into the first wait for a settled lift reading.
    mc.Step(reading(0.25));
    EXPECT_EQ(mc.State(), MotionStateNo::WaitLift1);
    mc.Step(reading(0.25));
    EXPECT_EQ(mc.Status(), "WAITING FOR LIFT READING");
}

TEST_F(MotionFixture, ARemainderOf4TenThousandthsSendsNothingAndEnds)
{
    // 0.1004 - 0.1f is about 0.4 steps, under the 0.46 needed for a single step, so no byte goes
    // out and the move ends.
    mc.Step(reading(0.1));
    mc.MoveTo(0.1004);
    for (int i = 0; i < 8; ++i) mc.Step(reading(0.1));
    EXPECT_TRUE(out.sent.empty());
    EXPECT_EQ(mc.State(), 0);
}

// The version 2 frame says nothing about motion, so its readings show the
// motor "stopped" as soon as our bytes are out, while the lift has not
// started or is still on its way (on a busy machine the readings come in
// bursts). The remainder is taken once the lift reads where the move aimed,
// or has stopped short of it; taken on the way, it sent the
// valve past the target and back, hunting without end.
TEST_F(MotionFixture, OnVersion2TheRemainderWaitsUntilTheLiftHasStopped)
{
    mc.Step(reading(0.25));
    mc.MoveTo(0.45);
    mc.Step(reading(0.25));
    // 0.45 - 0.25 is 200 steps, the largest piece, byte 39.
    ASSERT_EQ(out.of('L'), (std::vector<Bytes>{B({39})}));  // 200 steps
    // Not started yet, then on its way: no new piece.
    for (int i = 0; i < 4; ++i) mc.Step(reading(0.25));
    double lift = 0.25;
    for (int i = 0; i < 4; ++i) mc.Step(reading(lift += 0.03));
    // Readings from 0.28 to 0.37 are on the way to the target, so the machine waits in WaitLift3
    // and sends nothing more.
    EXPECT_EQ(mc.State(), MotionStateNo::WaitLift3);
    EXPECT_EQ(out.of('L').size(), 1u);
    // Arrived where it aimed: done at once.
    mc.Step(reading(0.45));
    EXPECT_EQ(mc.State(), 0);
    EXPECT_EQ(out.of('L').size(), 1u);

    // A move that falls short: the remainder once the lift has read the
    // same for a second after our bytes went out (not while they wait).
    mc.MoveTo(0.65);
    // From 0.45 to 0.65 is 200 steps again, so a second byte 39 goes out.
    mc.Step(reading(0.45));
    ASSERT_EQ(out.of('L').size(), 2u);
    // While busy the bytes are still queued: 20 × 0.08 = 1.6 s of unchanged readings must not
    // count as the lift standing still.
    out.busy = true;
    for (int i = 0; i < 20; ++i) {
        clock.Advance(0.08);
        mc.Step(reading(0.45));
    }
    out.busy = false;
    // After the queue drains, twelve readings at 0.6 add up to 0.96 s, still under the one second
    // the lift must read the same.
    for (int i = 0; i < 12; ++i) {
        clock.Advance(0.08);
        mc.Step(reading(0.6));
    }
    EXPECT_EQ(out.of('L').size(), 2u);
    // Two more readings bring the still time to 1.12 s, past one second, so the remainder goes
    // out.
    for (int i = 0; i < 2; ++i) {
        clock.Advance(0.08);
        mc.Step(reading(0.6));
    }
    // 0.65 - 0.6f is just under 50 steps: a 20-step piece.
    EXPECT_EQ(out.of('L'), (std::vector<Bytes>{B({39}), B({39}), B({35})}));

    // A lift that never moves (the command left late, or the valve is at a
    // stop): the remainder again only after three seconds.
    for (int i = 0; i < 36; ++i) {
        // The remainder is out, but the lift stays at 0.6.
        clock.Advance(0.08);
        mc.Step(reading(0.6));
    }
    // 36 × 0.08 = 2.88 s with no movement is still short of three seconds, so nothing is resent
    // yet.
    EXPECT_EQ(out.of('L').size(), 3u);
    // Three more readings reach 3.12 s, and the remainder is sent once more.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(0.08);
        mc.Step(reading(0.6));
    }
    EXPECT_EQ(out.of('L').size(), 4u);
}

TEST_F(MotionFixture, MovingIsNotBelievedWhileOurBytesAreStillQueued)
{
    mc.Step(reading(0.1));
    mc.MoveTo(0.3);
    mc.Step(reading(0.1));
    // A Moving of 0 while our bytes are queued may belong to a frame taken before the command, so
    // five such readings leave the state at Moving.
    out.busy = true;
    for (int i = 0; i < 5; ++i) mc.Step(reading(0.1, 0));
    EXPECT_EQ(mc.State(), MotionStateNo::Moving);
    out.busy = false;
    // Once the queue is empty, a moving reading and then a stopped one at a new lift are believed,
    // and the machine goes on to wait for the lift.
    mc.Step(reading(0.1, 120));
    mc.Step(reading(0.2, 0));
    EXPECT_EQ(mc.State(), MotionStateNo::WaitLift1);
}

TEST_F(MotionFixture, HoldingF2OnVersion4SendsXAgainWhenTheMotorStopsAndTUOnRelease)
{
    // Version 4 holds extend with the 'X' command, which is why a stop during the hold is answered
    // with a new 'X'.
    cal.HardwareVer = 4;
    mc.Step(reading(0.1));
    mc.OpenValve(true);
    mc.Step(reading(0.1));
    EXPECT_EQ(mc.Status(), "EXTENDING");
    EXPECT_EQ(out.of('L'), (std::vector<Bytes>{S("X")}));
    mc.Step(reading(0.1, 0));    // a reply to a request made before the X
    mc.Step(reading(0.3, 700));  // moving
    mc.Step(reading(0.9, 100));
    EXPECT_EQ(out.of('L').size(), 1u);
    // A stop while F2 is still held sends 'X' again, so the valve keeps extending for as long as
    // the key is down.
    mc.Step(reading(1.1, 0));  // stopped
    EXPECT_EQ(out.of('L'), (std::vector<Bytes>{S("X"), S("X")}));
    mc.Step(reading(1.1, 0));
    // Only the release of the key that started the hold ends it.
    mc.KeyUp(HoldSource::F3);  // another key: still held
    mc.Step(reading(1.2, 300));
    EXPECT_EQ(mc.State(), MotionStateNo::ExtendKeyHold);
    out.busy = true;  // released while bytes are still queued
    mc.KeyUp(HoldSource::F2);
    // On the release 'TU' goes out even though bytes are still queued, and the state returns to 0
    // at once.
    mc.Step(reading(1.3, 300, 0));
    EXPECT_EQ(out.of('L').back(), S("TU"));
    EXPECT_EQ(mc.State(), 0);
    mc.Step(reading(1.3));
    // Once the hold is over, no further 'X' follows.
    EXPECT_EQ(out.of('L').size(), 3u);
}

TEST_F(MotionFixture, ButtonHoldsAndFuelValveOnVersion9)
{
    cal.HardwareVer = 9;
    // On version 9 the retract button drives the fuel valve, not the lift. Its byte 23 is the fuel
    // valve's 200-step close, as in FuelValveHasNoBigMove.
    mc.PressRetract();
    EXPECT_EQ(mc.State(), MotionStateNo::FuelCloseButton);
    mc.Step(reading(0));
    EXPECT_EQ(mc.Status(), "CLOSING SOLVENT VALVE");
    EXPECT_EQ(out.of('L'), (std::vector<Bytes>{B({23})}));
    // Letting go of the button ends the hold with 'TU' on the next reading.
    mc.ReleaseButton();
    mc.Step(reading(0));
    EXPECT_EQ(out.of('L').back(), S("TU"));
    EXPECT_EQ(mc.State(), 0);
    cal.HardwareVer = 2;
    // The same extend button on version 2 moves the lift by its 200-step piece, byte 39.
    mc.PressExtend();
    mc.Step(reading(0));
    EXPECT_EQ(mc.Status(), "EXTENDING");
    EXPECT_EQ(out.of('L').back(), B({39}));
}

TEST_F(MotionFixture, PowerRampWhileHeld)
{
    // Test kind 5 with UsePowerLevel set makes the held button ramp the power level rather than
    // the setpoint.
    mc.Test.Kind = 5;
    prj.UsePowerLevel = true;
    mc.PressPowerUp();
    for (int i = 0; i < 6; ++i) mc.Step(reading(0));
    // Six readings make six ramp steps: 20 + 5 × 0.1 = 20.5, then + 0.5 = 21.0, matching at[6] in
    // PowerRampHeldFor25Steps.
    EXPECT_EQ(prj.PowerLevel, 21.0f);
    EXPECT_EQ(mc.Status(), "Power Level = 21.0%");
    // Each step sends the level: byte 140 and round(21 / 100 x 1999) = 420.
    EXPECT_EQ(out.of('M').back(), B({140, 192 + 420 % 64, 192 + 420 / 64}));
    // Releasing the button ends the ramp and sets its step count back to 0, so the next hold
    // starts again at the smallest step.
    mc.ReleaseButton();
    mc.Step(reading(0));
    EXPECT_EQ(mc.State(), 0);
    EXPECT_EQ(mc.RampCount(), 0);
}

// Readings arrive faster than the paced motor route sends a value: the ramp
// takes its next step only when the last value has gone out.
TEST_F(MotionFixture, PowerRampStepsOnlyWhenTheLastValueIsOut)
{
    mc.Test.Kind = 5;
    prj.UsePowerLevel = true;
    mc.PressPowerUp();
    mc.Step(reading(0));
    EXPECT_EQ(mc.RampCount(), 1);
    // While the motor route is busy, thirty readings give no new step and no new value on the
    // route.
    out.motorBusy = true;
    for (int i = 0; i < 30; ++i) mc.Step(reading(0));
    EXPECT_EQ(mc.RampCount(), 1);
    EXPECT_EQ(out.of('M').size(), 1u);
    // Once the route is free, the next reading takes step 2.
    out.motorBusy = false;
    mc.Step(reading(0));
    EXPECT_EQ(mc.RampCount(), 2);
    // Released while the route is busy: the ramp still ends.
    out.motorBusy = true;
    mc.ReleaseButton();
    mc.Step(reading(0));
    EXPECT_EQ(mc.State(), 0);
}

TEST_F(MotionFixture, StartMotorControlOnAControllerOfItsOwn)
{
    // A PGain of 90 is out of range, so the start sequence must carry the replacement 82 and leave
    // it stored in cal.
    cal.PGain = 90;
    mc.StartMotorControl();
    // The status stays dark red only until the next reading clears it.
    EXPECT_EQ(mc.Status(), kStatusStartingMotors);
    EXPECT_TRUE(mc.StatusDarkRed());
    EXPECT_EQ(out.gaugeOpens, 1);
    EXPECT_EQ(out.of('L'), (std::vector<Bytes>{S("V")}));
    // The order of the sends is 143, the gains P, Y and D, the setpoint 280 and then start (129).
    // The lift route gets a single 'V'.
    EXPECT_EQ(out.of('M'), (std::vector<Bytes>{B({143}), B({138, 254}), B({139, 217}), B({141, 200}),
                                               B({140, 192 + 24, 192 + 4}), B({129})}));
    EXPECT_EQ(cal.PGain, 82);
    // The start time is read from the installed fake clock, which still shows its starting 36000
    // s.
    EXPECT_EQ(mc.MotorStartTime(), 10 * 3600.0);
    mc.Step(reading(0));
    EXPECT_EQ(mc.Status(), "");
    EXPECT_FALSE(mc.StatusDarkRed());
}

TEST_F(MotionFixture, StartMotorControlOnVersion9AndFlowCom)
{
    cal.HardwareVer = 9;
    mc.StartMotorControl();
    // Version 9 sends two frames to drive address 01 and then the start frame addressed to all.
    EXPECT_EQ(out.of('M'), (std::vector<Bytes>{DriveFrame("01", "07A07100000001"), DriveFrame("01", "01001008"),
                                               DriveFrame("FF", "001")}));
    out.sent.clear();
    cal.HardwareVer = 5;
    cal.DCVer = 2;
    // The expected registers use exponent 1, the value in the reading stepped just before the
    // start.
    SensorReading r = reading(0);
    r.DepressionExponent = 1;
    mc.Step(r);
    mc.StartMotorControl();
    Bytes regs = FlowComSetpointRegisters(FlowComSetpointValues(28, 1, 0));
    // On a FlowCom controller the setpoint registers go out twice, ahead of the start frame.
    EXPECT_EQ(out.of('M'), (std::vector<Bytes>{regs, regs, B({2, 16, '1', 3})}));
}

TEST_F(MotionFixture, SetpointIsCappedAt210)
{
    prj.DeprSetpoint = 300;
    mc.SendSetpoint();
    // The setpoint is capped at 210 and the capped value is stored back into the settings.
    EXPECT_EQ(prj.DeprSetpoint, 210.0f);
    // 210 goes out as 2100 = 32 × 64 + 52, giving the digit bytes 192 + 52 and then 192 + 32.
    EXPECT_EQ(out.of('M').back(), B({140, 192 + 2100 % 64, 192 + 2100 / 64}));
}

TEST_F(MotionFixture, ZizozivazSetpointAsNibbles)
{
    // Version 6 with DCVer 2 writes the setpoint as 'B' plus the nibbles of s, then 'H' plus the
    // nibbles of f. The exponent is 0, as no reading has been stepped.
    cal.HardwareVer = 6;
    cal.DCVer = 2;
    mc.SendSetpoint();
    FlowComSetpoint v = FlowComSetpointValues(28, 0, 0);
    Bytes b = S("B"), h = S("H");
    Bytes ns = NibbleChars(v.s), nf = NibbleChars(v.f);
    b.insert(b.end(), ns.begin(), ns.end());
    h.insert(h.end(), nf.begin(), nf.end());
    EXPECT_EQ(out.of('M'), (std::vector<Bytes>{b, h}));
}

TEST_F(MotionFixture, RangeChanges)
{
    cal.HardwareVer = 5;
    cal.DCVer = 2;
    mc.Test.MaxRange = 6;
    SensorReading r = reading(0);
    r.Converted = 5;
    r.Range = 3;
    // Whether a range change is accepted depends on the last reading stepped, so each change of
    // Converted is followed by a Step.
    mc.Step(r);
    EXPECT_TRUE(mc.ChangeRange(10));
    // The range is written as STX, 5, 18, a single hex-digit character, ETX, so range 10 is 'A'
    // and range 6 below is '6' (54).
    EXPECT_EQ(out.of('R').back(), B({2, 5, 18, 'A', 3}));
    r.Converted = 1;
    mc.Step(r);
    // Once Converted is 1, range 7 is refused.
    EXPECT_FALSE(mc.ChangeRange(7));
    EXPECT_TRUE(mc.ChangeRange(6));
    EXPECT_EQ(out.of('R').back(), B({2, 5, 18, 54, 3}));
    EXPECT_FALSE(mc.ChangeRange(200 - 100));  // intake only from exhaust
    EXPECT_TRUE(mc.ChangeRange(200));
    // Range 200 goes out on register 4 as '1' instead of register 18.
    EXPECT_EQ(out.of('R').back(), B({2, 5, 4, '1', 3}));
    // Bench code 9 has its own highest range.
    mc.CurrentBenchCode = 9;
    r.Converted = 2;
    mc.Step(r);
    EXPECT_TRUE(mc.ChangeRange(6));
    EXPECT_FALSE(mc.ChangeRange(7));
    r.Converted = 1;
    mc.Step(r);
    EXPECT_TRUE(mc.ChangeRange(9));
    EXPECT_FALSE(mc.ChangeRange(10));
    // Zizozivaz: "G" and two nibble characters; exhaust by register 152.
    cal.HardwareVer = 6;
    mc.CurrentBenchCode = 0;
    EXPECT_TRUE(mc.RangeKey('3'));
    // 'G' and then the range 3 as two nibble characters, 0x60 and 0x63.
    EXPECT_EQ(out.of('R').back(), S("G`c"));
    r.RangeFlags = 0x10;
    mc.Step(r);
    EXPECT_TRUE(mc.RangeKey('E'));
    // The register 152 = 0x98 is written as the nibble characters "ih", followed by "aa".
    EXPECT_EQ(out.of('R').back(), S("Dihaa"));
    cal.HardwareVer = 2;
    // On version 2 range keys are refused and nothing is sent.
    EXPECT_FALSE(mc.RangeKey('3'));
}

TEST_F(MotionFixture, RangeChangeWaitRestartsTheMotors)
{
    cal.HardwareVer = 5;
    cal.DCVer = 2;
    // The motors are marked on so that the end of the wait must restart them.
    motorState().MotorsOn = true;
    SensorReading r = reading(0, 0, 1);
    r.Converted = 5;
    r.Temp2Count = 1000;
    mc.Step(r);
    // State 21 is the state to return to once the range change has settled.
    mc.SetState(21);
    ASSERT_TRUE(mc.ChangeRange(2));
    EXPECT_EQ(mc.State(), MotionStateNo::RangeWaitCount);
    // The motors restart only after the Temp2Count readings have settled.
    EXPECT_EQ(mc.Status(), kStatusRangeWait);
    out.sent.clear();
    // Fifteen readings of an unchanged count take the wait on to its second phase.
    for (int i = 0; i < 15; ++i) mc.Step(r);
    EXPECT_EQ(mc.State(), MotionStateNo::RangeWaitStable);
    // A jump of 10 in the count restarts the settling count.
    r.Temp2Count = 1010;  // not settled: start counting again
    mc.Step(r);
    for (int i = 0; i < 15; ++i) {
        // Swings of 6 (1010 to 1016) are within tolerance, so the count survives them and still
        // nothing is sent.
        r.Temp2Count = 1010 + (i % 2) * 6;
        mc.Step(r);
    }
    EXPECT_EQ(mc.State(), MotionStateNo::RangeWaitStable);
    EXPECT_TRUE(out.sent.empty());
    // One more reading completes the wait: the earlier state 21 is restored and the FlowCom start
    // frame goes out.
    mc.Step(r);
    EXPECT_EQ(mc.State(), 21);
    EXPECT_EQ(mc.Status(), "Range change complete.  Restarting motors.");
    EXPECT_EQ(out.of('M').back(), B({2, 16, '1', 3}));
}

TEST_F(MotionFixture, FocusLossStopsTheMotors)
{
    // Losing focus with the motors on stops the lift with 'T' and the motors with 130, and marks
    // the motors off.
    motorState().MotorsOn = true;
    mc.FocusLost();
    EXPECT_EQ(out.of('L'), (std::vector<Bytes>{S("T")}));
    EXPECT_EQ(out.of('M'), (std::vector<Bytes>{B({130})}));
    EXPECT_FALSE(motorState().MotorsOn);
    out.sent.clear();
    // A second loss of focus with the motors already off sends nothing.
    mc.FocusLost();
    EXPECT_TRUE(out.sent.empty());
}

// The release of a held key or button goes to the window that took the
// focus: the hold must end anyway, or the valve runs to its end stop.
TEST_F(MotionFixture, FocusLossEndsAHold)
{
    cal.HardwareVer = 4;
    // The key hold and the button hold are run one after the other against the same machine, so
    // each pass first clears the log.
    for (bool key : {true, false}) {
        SCOPED_TRACE(key ? "F2" : "button");
        out.sent.clear();
        mc.Step(reading(0.1));
        if (key) mc.OpenValve(true);
        else mc.PressExtend();
        mc.Step(reading(0.1));
        EXPECT_EQ(out.of('L'), (std::vector<Bytes>{S("X")}));
        mc.FocusLost();
        // The 'TU' goes out on the next reading after the focus loss, even with the lift moving.
        mc.Step(reading(0.3, 700));
        EXPECT_EQ(out.of('L').back(), S("TU"));
        EXPECT_EQ(mc.State(), 0);
        // Later stopped readings must not send 'X' again, which they would if the hold were still
        // active.
        for (int i = 0; i < 4; ++i) mc.Step(reading(1.1, 0));
        EXPECT_EQ(out.of('L').size(), 2u);
    }
}

TEST_F(MotionFixture, SetpointDialogModeChange)
{
    mc.Test.Kind = 5;
    motorState().MotorsOn = true;
    prj.UsePowerLevel = true;
    // The order of the sends is stop (130), 142, the level 20 % as 400, then start (129), because
    // the motors are running and the power level is in use.
    mc.AfterSetpointDialog(true, 28, 20, false);
    EXPECT_EQ(out.of('M'),
              (std::vector<Bytes>{B({130}), B({142}), B({140, 192 + 400 % 64, 192 + 400 / 64}), B({129})}));
    out.sent.clear();
    prj.DeprSetpoint = 30;  // not the quantity in use: nothing to send
    // The setpoint changed, but the power level is the quantity in use and is still 20, so there
    // is nothing to send.
    mc.AfterSetpointDialog(true, 28, 20, true);
    EXPECT_TRUE(out.sent.empty());
    // With false as the first argument, a single motor command goes out.
    mc.AfterSetpointDialog(false, 28, 20, true);
    EXPECT_EQ(out.of('M').size(), 1u);
}

TEST_F(MotionFixture, CancelAndClose)
{
    mc.MoveTo(0.3);
    // Cancelling a move sends 'TU' at once and leaves the machine in its RunEnd state.
    mc.CancelMovement();
    EXPECT_EQ(mc.State(), MotionStateNo::RunEnd);
    EXPECT_EQ(out.of('L').back(), S("TU"));
    cal.HardwareVer = 11;
    // On version 11, closing the window sends 'O' to the lift; version 2 sends nothing.
    mc.WindowClosing();
    EXPECT_EQ(out.of('L').back(), S("O"));
    cal.HardwareVer = 2;
    out.sent.clear();
    mc.WindowClosing();
    EXPECT_TRUE(out.sent.empty());
}

// ---- routes ---------------------------------------------------------------------

class FakeLine : public SerialLine {
public:
    // One recorded send: the bytes, the delay before the first byte and the pause after each byte,
    // both in milliseconds.
    struct Sent {
        Bytes bytes;
        int delayMs;
        int perCharMs;
    };
    // Opening always succeeds and records the number, so routes that check comNumber can be
    // driven.
    SerialError open(int n) override
    {
        open_ = true;
        com_ = n;
        return SerialError::None;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    std::string path() const override { return "fake"; }
    int comNumber() const override { return com_; }
    void setReceiveThreshold(int) override {}
    size_t bytesWaiting() override { return 0; }
    Bytes read(size_t) override { return {}; }
    void clearInput() override {}
    // Sends made while the line is closed are dropped, so an empty log shows that a route never
    // reached an open port.
    void send(const Bytes& b, int d, int p) override
    {
        if (open_) sent.push_back({b, d, p});
    }
    // Set to stand for bytes still waiting in the line's own queue.
    bool sendPending() const override { return pending; }
    // The planted error is returned once and then cleared, so the send after the reopen succeeds.
    SerialError takeError() override
    {
        SerialError e = error;
        error = SerialError::None;
        return e;
    }
    bool open_ = false;
    int com_ = 0;
    bool pending = false;
    std::vector<Sent> sent;
    SerialError error = SerialError::None;
};

// The link gets the four fake lines in this order; MotionLink sends as the measuring client and
// needs that client to own the sensor port.
struct RouteFixture : testing::Test {
    FakeClock clock{10 * 3600.0};
    ScopedClock useClock{clock};
    CapturingMessages boxes;
    ScopedMessages useBoxes{boxes};
    FakeLine com, dc, swirl, tumble;
    SensorCalibration cal;
    SensorLink link{{&com, &dc, &swirl, &tumble}, cal};
    MotionLink motion{link, cal, kClientMeasure};

    void SetUp() override
    {
        cal.HardwareVer = 2;
        cal.DCVer = 0;
        cal.SensorPort = 0;
        cal.DCPort = 2;
    }
    // Takes the sensor port for the measuring client and discards whatever opening the port sent,
    // so later counts cover only the motion bytes.
    void open()
    {
        ASSERT_TRUE(link.OpenSensorComPort(kClientMeasure, true));
        com.sent.clear();
    }
};

TEST_F(RouteFixture, LiftCommandsArePacedAndDoubledPerVersion)
{
    open();
    motion.SendLift(S("TU"));
    ASSERT_EQ(com.sent.size(), 1u);
    EXPECT_EQ(com.sent[0].bytes, S("TU"));
    // Lift bytes go out 80 ms apart, with no delay before the first while nothing is pending.
    EXPECT_EQ(com.sent[0].perCharMs, 80);
    EXPECT_EQ(com.sent[0].delayMs, 0);
    // The next command waits out the pause after the last character.
    com.pending = true;
    motion.SendLift(S("V"));
    // While the line still has bytes pending, the next command waits the full 80 ms first.
    EXPECT_EQ(com.sent[1].delayMs, 80);
    com.pending = false;
    clock.Advance(10);
    cal.HardwareVer = 4;
    motion.SendLift(S("X"));
    // Version 4 sends each lift command twice, doubling "X" to "XX".
    EXPECT_EQ(com.sent[2].bytes, S("XX"));
    EXPECT_EQ(com.sent[2].delayMs, 0);
    // Queue drained a moment ago: the rest of the pause is still owed.
    motion.SendLift(S("Y"));
    // Right after "XX" went out, part of the 80 ms after the last character is still owed, so the
    // delay lies between 0 and 80.
    EXPECT_GT(com.sent[3].delayMs, 0);
    EXPECT_LE(com.sent[3].delayMs, 80);
}

TEST_F(RouteFixture, OurBytesAreBusyUntilTheirPacingHasRunOut)
{
    open();
    EXPECT_FALSE(motion.LiftBusy());
    // The clock is set 0.1 s before the end of the day, so the busy time must be measured across
    // the wrap.
    clock.Set(kSecondsPerDay - 0.1);  // across midnight
    cal.HardwareVer = 4;
    // On version 4 "TU" is doubled to four characters: 4 × 80 ms = 320 ms busy.
    motion.SendLift(S("TU"));  // four characters, 80 ms each
    EXPECT_TRUE(motion.LiftBusy());
    // 0.2 s after the send, still busy.
    clock.Advance(0.2);
    EXPECT_TRUE(motion.LiftBusy());
    // 0.4 s after the send, past 320 ms, so free again.
    clock.Advance(0.2);
    EXPECT_FALSE(motion.LiftBusy());
    // Behind the link's own queued bytes: an allowance for them.
    com.pending = true;
    motion.SendLift(S("X"));
    // "XX" alone would be free after 160 ms, but with the link's own bytes pending it is still
    // busy at 0.3 s. It is free by 0.9 s.
    clock.Advance(0.3);
    EXPECT_TRUE(motion.LiftBusy());
    clock.Advance(0.6);
    EXPECT_FALSE(motion.LiftBusy());
}

TEST_F(RouteFixture, NothingIsSentWithoutOwningThePort)
{
    // No client owns the port yet, so nothing goes out.
    motion.SendLift(S("X"));
    EXPECT_TRUE(com.sent.empty());
    // Once the bench calibration client owns the port, the measuring client's lift and range bytes
    // are dropped.
    ASSERT_TRUE(link.OpenSensorComPort(kClientBenchCal, true));
    com.sent.clear();
    motion.SendLift(S("X"));
    motion.SendRange(S("E"));
    EXPECT_TRUE(com.sent.empty());
}

TEST_F(RouteFixture, AnInternalPortFailureReopensAndResends)
{
    open();
    // The planted error makes the first send ask for a reopen; the route reopens the line and
    // sends again, so two sends are logged.
    com.error = SerialError::NeedsReopen;
    motion.SendLift(S("T"));
    EXPECT_EQ(com.sent.size(), 2u);
    EXPECT_TRUE(com.isOpen());
}

TEST_F(RouteFixture, MotorRoutes)
{
    // Version 9: the drive on the DC port, at once, then half a second.
    cal.HardwareVer = 9;
    // Version 9 sends to the DC line, which is opened by hand here.
    dc.open(3);
    motion.SendMotor(DriveFrame("FF", "001"));
    dc.pending = true;
    motion.SendMotor(DriveFrame("FF", "000"));
    ASSERT_EQ(dc.sent.size(), 2u);
    // The first drive frame goes out unpaced, and one sent while the line is pending waits 500 ms.
    EXPECT_EQ(dc.sent[0].perCharMs, 0);
    EXPECT_EQ(dc.sent[1].delayMs, 500);
    dc.sent.clear();
    dc.pending = false;
    // The clock is advanced five seconds so that no pause from the drive frames carries into the
    // next case.
    clock.Advance(5);

    // A controller of its own on a separate port: doubled, paced.
    cal.HardwareVer = 2;
    cal.DCVer = 1;
    motion.SendMotor(B({129}));
    // A controller on a separate port gets each byte doubled and paced 80 ms apart.
    EXPECT_EQ(dc.sent.back().bytes, B({129, 129}));
    EXPECT_EQ(dc.sent.back().perCharMs, 80);

    // Sharing the sensor port: only for the owner, never on version 8.
    open();
    // Pointing the DC port at the sensor port makes the motor bytes go out on the line the
    // measuring client owns.
    cal.DCPort = cal.SensorPort;
    motion.SendMotor(B({130}));
    EXPECT_EQ(com.sent.back().bytes, B({130, 130}));
    cal.HardwareVer = 8;
    com.sent.clear();
    // On version 8 a shared port gets nothing.
    motion.SendMotor(B({130}));
    EXPECT_TRUE(com.sent.empty());

    // Inside the electronics: at once; Zizozivaz characters doubled.
    cal.DCVer = 2;
    cal.HardwareVer = 6;
    // Version 6 inside the electronics doubles the character but does not pace it.
    motion.SendMotor(S("A"));
    EXPECT_EQ(com.sent.back().bytes, S("AA"));
    EXPECT_EQ(com.sent.back().perCharMs, 0);
    cal.HardwareVer = 5;
    // A version 5 frame goes out once, as it is, with no doubling.
    motion.SendMotor(B({2, 16, '1', 3}));
    EXPECT_EQ(com.sent.back().bytes, B({2, 16, '1', 3}));
    cal.HardwareVer = 3;
    com.sent.clear();
    // Version 3 with DCVer 2 gets no motor bytes.
    motion.SendMotor(S("A"));
    EXPECT_TRUE(com.sent.empty());
    // No motor control: nothing.
    cal.DCVer = 0;
    // DCVer 0 means no motor control: nothing is sent.
    motion.SendMotor(B({129}));
    EXPECT_TRUE(com.sent.empty());
}

TEST_F(RouteFixture, MotorRouteIsBusyUntilThePauseAfterADriveFrame)
{
    cal.HardwareVer = 9;
    dc.open(3);
    EXPECT_FALSE(motion.MotorBusy());
    // After a drive frame the route is busy for half a second: still busy at 0.4 s, free at 0.6 s.
    motion.SendMotor(DriveFrame("01", "01001008"));
    clock.Advance(0.4);
    EXPECT_TRUE(motion.MotorBusy());
    clock.Advance(0.2);
    EXPECT_FALSE(motion.MotorBusy());
    // Bytes pending on the line make the route busy whatever the clock says.
    dc.pending = true;
    EXPECT_TRUE(motion.MotorBusy());
}

TEST_F(RouteFixture, BenchCalibrationWindowRoute)
{
    // A second MotionLink for the bench calibration client, which owns the port in this test.
    MotionLink benchCal{link, cal, kClientBenchCal};
    ASSERT_TRUE(link.OpenSensorComPort(kClientBenchCal, true));
    com.sent.clear();
    cal.HardwareVer = 3;
    // Version 3 doubles the byte and paces it 80 ms apart.
    benchCal.SendBenchCalMotor(B({129}), false);
    EXPECT_EQ(com.sent.back().bytes, B({129, 129}));
    EXPECT_EQ(com.sent.back().perCharMs, 80);
    cal.HardwareVer = 6;
    // Version 6 doubles the byte but does not pace it.
    benchCal.SendBenchCalMotor(B({64}), true);
    EXPECT_EQ(com.sent.back().bytes, B({64, 64}));
    EXPECT_EQ(com.sent.back().perCharMs, 0);
    cal.HardwareVer = 5;
    // A version 5 frame goes out once, as it is.
    benchCal.SendBenchCalMotor(B({2, 16, '0', 3}), true);
    EXPECT_EQ(com.sent.back().bytes, B({2, 16, '0', 3}));
    cal.HardwareVer = 8;
    dc.open(3);
    // On version 8 the bytes go to the DC line, where two sends are logged.
    benchCal.SendBenchCalMotor(B({130}), false);
    EXPECT_EQ(dc.sent.size(), 2u);
}

TEST(BenchCalMotorsTest, StartStopAndSpinner)
{
    SensorCalibration cal;
    Settings prj;
    prj.DeprSetpoint = 28;
    prj.PowerLevel = 20;
    cal.HardwareVer = 8;
    cal.PGain = 82;
    cal.DGain = 45;
    cal.YGain = 42;
    std::vector<std::pair<Bytes, bool>> sent;
    // The sender passes on each byte string together with its flag, so both the order and the flag
    // can be checked.
    BenchCalMotors m([&](const Bytes& b, bool f) { sent.push_back({b, f}); }, cal, prj);
    motorState() = MotorState{};
    // Start on version 8 sends the gains in the order P, D, Y, then 142, the level 20 % as 400 and
    // start (129), and marks the motors on.
    m.Start();
    EXPECT_TRUE(motorState().MotorsOn);
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].first, B({138, 254}));
    EXPECT_EQ(sent[1].first, B({141, 200}));
    EXPECT_EQ(sent[2].first, B({139, 217}));
    EXPECT_EQ(sent[3].first, B({142}));
    EXPECT_EQ(sent[4].first, B({140, 192 + 400 % 64, 192 + 400 / 64}));
    EXPECT_EQ(sent[5].first, B({129}));
    sent.clear();
    // One spinner step raises the power by 0.1 and sends a single value.
    m.SpinStep(true);
    EXPECT_FLOAT_EQ(prj.PowerLevel, 20.1f);
    EXPECT_EQ(sent.size(), 1u);
    prj.PowerLevel = 100;
    // At 100 % the spinner does not go higher.
    m.SpinStep(true);
    EXPECT_EQ(prj.PowerLevel, 100.0f);
    sent.clear();
    // Stop sends 130 and then 143 and marks the motors off. After that a spinner step sends
    // nothing.
    m.Stop();
    EXPECT_EQ(sent[0].first, B({130}));
    EXPECT_EQ(sent[1].first, B({143}));
    EXPECT_FALSE(motorState().MotorsOn);
    sent.clear();
    m.SpinStep(false);
    EXPECT_TRUE(sent.empty());

    // On version 5 in unit system 0 the spinner leaves a setpoint of 99.9 unchanged. Start then
    // sends the FlowCom start frame with the flag set.
    cal.HardwareVer = 5;
    m.UnitSystem = 0;
    prj.DeprSetpoint = 99.9f;
    m.SpinStep(true);
    EXPECT_FLOAT_EQ(prj.DeprSetpoint, 99.9f);
    m.Start();
    EXPECT_EQ(sent.back().first, B({2, 16, '1', 3}));
    EXPECT_TRUE(sent.back().second);
}

// A held spinner steps every 50 ms; a paced route takes longer per value.
// While it is busy only the latest value waits, so the motors stop changing
// when the button is let go instead of seconds of queued values later.
TEST(BenchCalMotorsTest, AHeldSpinnerSendsOnlyTheLatestValueWhileTheRouteIsBusy)
{
    SensorCalibration cal;
    cal.HardwareVer = 8;
    Settings prj;
    prj.PowerLevel = 20;
    std::vector<Bytes> sent;
    bool busy = false;
    BenchCalMotors m([&](const Bytes& b, bool) { sent.push_back(b); }, cal, prj);
    // With Busy supplied, values made while the route is busy are held back instead of being sent.
    m.Busy = [&] { return busy; };
    motorState() = MotorState{};
    m.Start();
    sent.clear();
    m.SpinStep(true);
    ASSERT_EQ(sent.size(), 1u);
    busy = true;
    // Twenty steps while busy send nothing; only the latest value is kept.
    for (int i = 0; i < 20; ++i) m.SpinStep(true);
    EXPECT_EQ(sent.size(), 1u);
    // Flush sends nothing while the route is still busy.
    m.Flush();
    EXPECT_EQ(sent.size(), 1u);
    busy = false;
    // Once free, one Flush sends the single latest value: the level after all 21 steps, not each
    // step on the way.
    m.Flush();
    ASSERT_EQ(sent.size(), 2u);
    const int d = PowerLevelValue(prj.PowerLevel);
    EXPECT_EQ(sent.back(), B({140, 192 + d % 64, 192 + d / 64}));
    // Nothing is owed any longer, so a further Flush sends nothing.
    m.Flush();
    EXPECT_EQ(sent.size(), 2u);
    // Stopped: nothing owed goes out after the stop.
    busy = true;
    m.SpinStep(true);
    // Stop drops the held value, so the last bytes out are the stop's 143 and not an old level.
    m.Stop();
    busy = false;
    m.Flush();
    EXPECT_EQ(sent.back(), B({143}));
    // The shared motor state is reset so that MotorsOn does not leak into later tests.
    motorState() = MotorState{};
}

}  // namespace
