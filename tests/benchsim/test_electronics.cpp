// The simulated electronics driven byte by byte on an explicit clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Electronics.h"
#include "Faults.h"

using namespace brantel::benchsim;

namespace {

// Sets up a deterministic run for one hardware version. Zero noise makes every count depend only
// on the bench state. The long stream interval means only the request and answer exchanges below
// produce sensor output during the short windows the tests use.
SimConfig quiet(int hw)
{
    SimConfig c;
    c.hardwareVer = hw;
    c.noise = 0;
    c.streamIntervalS = 10;  // keep the meters out of the way
    return c;
}

// Members are built in declaration order, so `log` exists before `sim` is built with a reference
// to it. `t` is the test's own clock. The simulator only moves forward when it is given a later
// time.
struct Rig {
    explicit Rig(const SimConfig& c) : sim(c, log) {}
    CommandLog log;
    Electronics sim;
    double t = 0;
    // Delivers the whole string as one arrival at time `t`, then moves the clock on 10 ms.
    // Consecutive sends therefore arrive at distinct, increasing times.
    void send(Port p, const std::string& s)
    {
        sim.receive(p, s, t);
        t += 0.01;
    }
    // Builds the message from integer byte values. This lets tests write control bytes and values
    // above 127 without string escapes.
    void send(Port p, std::initializer_list<int> bytes)
    {
        std::string s;
        for (int b : bytes) s += static_cast<char>(b);
        send(p, s);
    }
    // Doubled characters as the program writes lift commands, 0.08 s apart.
    void sendDoubled(Port p, const std::string& s)
    {
        // Each character arrives twice, 0.08 s apart, and the next character follows 0.08 s later.
        // A string of n characters therefore moves the clock by 0.16·n s.
        for (char ch : s) {
            sim.receive(p, std::string(1, ch), t);
            t += 0.08;
            sim.receive(p, std::string(1, ch), t);
            t += 0.08;
        }
    }
    // Advancing the simulator lets time-driven state progress: lift travel, fan lag, settling and
    // stale partial requests.
    void wait(double s)
    {
        t += s;
        sim.advanceTo(t);
    }
    std::vector<Bytes> replies()
    {
        // Moves the simulator one second ahead of `t` but leaves `t` itself unchanged, so later
        // sends still arrive at the old clock.
        sim.advanceTo(t + 1);  // past the reply delay without moving the bench far
        return sim.takeAll(Port::Sensor);
    }
    Bytes request(const std::string& req)
    {
        // Drains whatever is already queued so the frame returned can only be the answer to this
        // request. The queue is read straight after the send with no advance. An unrecognised
        // request therefore returns an empty `Bytes`.
        sim.takeAll(Port::Sensor);
        send(Port::Sensor, req);
        auto r = sim.takeAll(Port::Sensor);
        return r.empty() ? Bytes{} : r.back();
    }
};

}  // namespace

// Each row pairs a hardware version, with its bench model, with the request it answers and the
// frame length it sends. A fresh Rig per row keeps the log count to this one exchange.
TEST(BenchsimRequests, EachVersionAnswersItsRequestWithItsFrame)
{
    struct Case {
        int hw;
        int model;
        std::string request;
        size_t length;
    } cases[] = {
        {2, 0, "S", 24},
        {3, 0, "SS", 25},
        {4, 0, "SS", 25},
        {7, 0, "SS", 25},
        {9, 0, "SS", 25},
        {11, 0, "SS", 29},
        {12, 0, "SS", 22},
        {8, 5, "SS", 23},
        {6, 0, "CC", 84},
        {5, 0, "\x02\x13\x03", 328},
        {10, 0, "\x02\x13\x03", 316},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hw);
        SimConfig cfg = quiet(c.hw);
        cfg.benchModel = c.model;
        Rig rig(cfg);
        const Bytes f = rig.request(c.request);
        EXPECT_EQ(f.size(), c.length);
        // Exactly one "request" entry shows that the multi-character request was recognised once,
        // not once per character.
        EXPECT_EQ(rig.log.find("request").size(), 1u);
    }
}

TEST(BenchsimRequests, HalfARequestIsNoRequest)
{
    Rig rig(quiet(4));
    // Version 4 answers "SS", so a single S on a quiet port produces nothing.
    EXPECT_TRUE(rig.request("S").empty());
    rig.wait(1.0);  // the lone S has gone stale
    // After the one-second wait the earlier S no longer pairs, so this second S starts a new
    // half-request instead.
    EXPECT_TRUE(rig.request("S").empty());
    EXPECT_EQ(rig.request("S").size(), 25u);  // the 9 ms pair of version 3 style
}

// The nine moves add up to 200+200+100+20+10+2+2+2+1 = 537 steps. At 0.001 inch per step (the same
// step size used in the stop test below) that ends at 0.537 inch.
TEST(BenchsimLift, MoveOf537StepsInThePartsCommandsArrivesAndCountsDown)
{
    SimConfig cfg = quiet(4);
    cfg.liftSpeed = 200;
    Rig rig(cfg);
    // 200, 200, 100, 20, 10, 2, 2, 2, 1 as bytes code + 32, each doubled.
    const std::string moves = {39, 39, 37, 35, 34, 33, 33, 33, 32};
    // 256 is above any byte value, so the first reading of each move can never count as a rise.
    int lastMoving = 256;
    bool countedDown = true;
    for (char m : moves) {
        rig.sendDoubled(Port::Sensor, std::string(1, m));
        for (;;) {
            const Bytes f = rig.request("SS");
            // Byte 22 of the 25-byte frame holds the steps still to go. The inner loop polls it
            // every 0.05 s until it reaches zero, flagging any reading that went up.
            const int moving = f[22];
            if (moving == 0) break;
            if (moving > lastMoving) countedDown = false;
            lastMoving = moving;
            rig.wait(0.05);
        }
        lastMoving = 256;
    }
    EXPECT_TRUE(countedDown);
    // One "move" entry per move character, even though every character was sent twice.
    EXPECT_EQ(rig.log.find("move").size(), moves.size());
    EXPECT_NEAR(rig.sim.model().sample().liftIn, 0.537, 1e-9);
}

TEST(BenchsimLift, StopClearsTheMoveAndXYMoveAThousandSteps)
{
    SimConfig cfg = quiet(11);
    // After the doubled X and 0.9 s, the 1000-step move is still under way. That gives a stop in
    // mid-travel.
    cfg.liftSpeed = 800;
    Rig rig(cfg);
    rig.sendDoubled(Port::Sensor, "X");
    rig.wait(0.9);
    EXPECT_NE(rig.request("SS")[22], 0);
    rig.sendDoubled(Port::Sensor, "T");
    // Stopped, the steps not yet made stay reported until "U" clears them.
    const int notMade = rig.request("SS")[22];
    rig.wait(0.5);
    EXPECT_EQ(rig.request("SS")[22], notMade);
    EXPECT_GT(notMade, 0);
    EXPECT_LT(notMade, 255);
    // Steps made (lift in thousandths of an inch) plus steps reported as not made must add up to
    // the 1000 steps of X.
    EXPECT_NEAR(rig.sim.model().sample().liftIn + notMade * 0.001, 1.0, 1e-9);
    rig.sendDoubled(Port::Sensor, "U");
    EXPECT_EQ(rig.request("SS")[22], 0);
    const double stopped = rig.sim.model().sample().liftIn;
    EXPECT_GT(stopped, 0.745);
    rig.wait(2.0);
    // Exact equality: once stopped and cleared, the lift does not creep during the two-second
    // wait.
    EXPECT_EQ(rig.sim.model().sample().liftIn, stopped);
    rig.sendDoubled(Port::Sensor, "Y");
    rig.wait(6.0);
    // Y travels 1000 steps the other way. The six-second wait lets the whole move finish, so the
    // lift ends exactly 1.0 inch lower.
    EXPECT_NEAR(rig.sim.model().sample().liftIn, stopped - 1.0, 1e-9);
    // Doubled characters still log a single stop and a single clear.
    EXPECT_EQ(rig.log.find("stop").size(), 1u);
    EXPECT_EQ(rig.log.find("clear").size(), 1u);
}

TEST(BenchsimLift, IndicatorFormatAndMeterSelectionFollowTheirCommands)
{
    SimConfig cfg = quiet(11);
    cfg.startLift = 0.3;
    Rig rig(cfg);
    Bytes f = rig.request("SS");
    EXPECT_EQ(f[19] & 7, 5);  // six-digit, inches
    EXPECT_EQ(f[21] & 0x40, 0x40);
    rig.sendDoubled(Port::Sensor, "W");
    f = rig.request("SS");
    // The indicator's five bytes start at frame offset 16, so bytes 19 and 20 are its b[3] and
    // b[4]. High nibble 4 with low nibble 1 is the four-decimal inch form that `readLift` accepts.
    EXPECT_EQ(f[19] >> 4, 4);  // five-digit, four decimals
    EXPECT_EQ(f[20] & 15, 1);
    rig.sendDoubled(Port::Sensor, "N");
    EXPECT_TRUE(rig.sim.tumbleSelected());
    // After M and V, the tumble selection from N no longer holds and the indicator reports six
    // digits again.
    rig.sendDoubled(Port::Sensor, "MV");
    EXPECT_FALSE(rig.sim.tumbleSelected());
    EXPECT_TRUE(rig.sim.sixDigitIndicator());
}

TEST(BenchsimLift, FuelValveBytesMoveTheFuelValveOnVersion9)
{
    SimConfig cfg = quiet(9);
    cfg.liftSpeed = 1000;
    Rig rig(cfg);
    // The offsets carry the same step codes as the lift moves: code 7 is 200 steps and code 2 is
    // 10. So 48+7 opens 200 and 16+2 closes 10, a net 190 steps, which gives 0.190 inch of fuel
    // valve. The lift stays at 0 because these bytes move only the valve.
    rig.sendDoubled(Port::Sensor, std::string(1, char(48 + 7)));  // open 200
    rig.sendDoubled(Port::Sensor, std::string(1, char(16 + 2)));  // close 10
    rig.wait(1.0);
    EXPECT_NEAR(rig.sim.model().sample().fuelIn, 0.190, 1e-9);
    EXPECT_EQ(rig.sim.model().sample().liftIn, 0);
}

TEST(BenchsimTake, ButtonFlagAndAcknowledgementsPerVersion)
{
    {
        Rig rig(quiet(4));
        rig.sim.pressTake(rig.t);
        EXPECT_EQ(rig.request("SS")[21] & 0x10, 0x10);
        // On version 4 the take flag clears by itself within a second, with no acknowledgement
        // sent.
        rig.wait(1.0);
        EXPECT_EQ(rig.request("SS")[21] & 0x10, 0);
    }
    {
        SimConfig cfg = quiet(8);
        cfg.benchModel = 5;
        Rig rig(cfg);
        rig.sim.pressTake(rig.t);
        // Unlike version 4, the flag is still raised after a second here. It stays up until the
        // "FF" acknowledgement.
        rig.wait(1.0);
        Bytes f = rig.request("SS");
        EXPECT_EQ(f[0] & 3, 2);  // take (bit 0 clear) and acknowledgement asked
        rig.send(Port::Sensor, "FF");
        f = rig.request("SS");
        // After the acknowledgement, bit 0 is set (no take pending) and the
        // acknowledgement-request bit is clear.
        EXPECT_EQ(f[0] & 3, 1);
        EXPECT_EQ(rig.log.find("take-ack").size(), 1u);
    }
    {
        Rig rig(quiet(5));
        rig.sim.pressTake(rig.t);
        Bytes f = rig.request("\x02\x13\x03");
        EXPECT_EQ(std::string(f.begin() + 1, f.begin() + 3), "40");
        rig.send(Port::Sensor, {2, 13, 0, 0, 3});  // the program clears bit 6
        f = rig.request("\x02\x13\x03");
        EXPECT_EQ(std::string(f.begin() + 1, f.begin() + 3), "00");
    }
}

TEST(BenchsimMotor, ControllerTakesDoubledAndSingleCommandsAndHoldsTheSetpoint)
{
    SimConfig cfg = quiet(4);
    cfg.startLift = 0.4;
    Rig rig(cfg);
    // Measuring window: every character twice.
    auto twice = [&](std::initializer_list<int> bytes) {
        // Each character goes out as one two-byte message, the byte and its repeat.
        for (int b : bytes) rig.send(Port::Motor, {b, b});
    };
    // Three gain settings, each a command byte followed by its value byte, are logged as three
    // "gain" entries. The value for 139 carries the same offset of 175 used in the refused-gain
    // step below.
    twice({143, 138, 82 + 172, 139, 42 + 175, 141, 45 + 155});
    const int d = 280;  // 28.0 inches
    // The setpoint is sent in tenths of an inch of water, as two base-64 digits, each plus 192.
    // 280 % 64 = 24 gives byte 216, and 280 / 64 = 4 gives byte 196. The closing 129 leaves the
    // motors running.
    twice({140, 192 + d % 64, 192 + d / 64, 129});
    EXPECT_EQ(rig.log.find("gain").size(), 3u);
    ASSERT_EQ(rig.log.find("setpoint").size(), 1u);
    EXPECT_EQ(rig.log.find("setpoint")[0].detail.substr(0, 11), "inH2O=28.00");
    EXPECT_TRUE(rig.sim.model().motorsOn());
    rig.wait(0.5);
    EXPECT_LT(rig.sim.model().depression(), 20.0);  // the fan lags
    rig.wait(12.0);
    // After 12.5 s in all, the depression has risen to within 0.05 of the 28-inch setpoint.
    EXPECT_NEAR(rig.sim.model().depression(), 28.0, 0.05);
    // Bench calibration window of version 8: the whole text twice over.
    const std::initializer_list<int> text = {142, 140, 192 + 400 % 64, 192 + 400 / 64, 129};
    rig.send(Port::Motor, text);
    // This time the whole text arrives twice as two messages, instead of each character being
    // doubled. The controller accepts that form as well.
    rig.send(Port::Motor, text);
    EXPECT_TRUE(rig.sim.model().powerMode());
    // The power value of 400 is scaled against 1999 into a percentage: 400 / 1999 × 100 ≈ 20.01 %.
    EXPECT_NEAR(rig.sim.model().power(), 400 / 1999.0 * 100, 1e-9);
    // A Y gain byte beyond the controller's range (78) is refused and logged.
    rig.send(Port::Motor, {139, 78 + 175});
    EXPECT_EQ(rig.log.find("bad-gain").size(), 1u);
    twice({130});
    // The doubled 130 switches the motors off.
    EXPECT_FALSE(rig.sim.model().motorsOn());
}

TEST(BenchsimMotor, DriveFramesOfVersion9AreCheckedAndObeyed)
{
    Rig rig(quiet(9));
    // A drive frame is STX, station, text, then two hex digits of the XOR of the station and text
    // bytes, then CR. An explicit `check` replaces the computed one.
    auto frame = [](const std::string& station, const std::string& text, const char* check = nullptr) {
        unsigned x = 0;
        for (char c : station + text) x ^= static_cast<uint8_t>(c);
        return std::string(1, '\x02') + station + text + (check ? check : hexDigits(x, 2)) + "\r";
    };
    // For "FF" + "001": 'F' ^ 'F' = 0 and '0' ^ '0' = 0, leaving '1' = 0x31, so the check is "31".
    EXPECT_EQ(frame("FF", "001"), std::string("\x02"
                                              "FF00131\r"));
    // The deliberately wrong check "32" is refused and logged, so the motors stay off.
    rig.send(Port::Motor, frame("FF", "001", "32"));
    EXPECT_FALSE(rig.sim.model().motorsOn());
    EXPECT_EQ(rig.log.find("drive-bad-check").size(), 1u);
    rig.send(Port::Motor, frame("01", "07A07100000001"));
    rig.send(Port::Motor, frame("01", "01001008"));  // 28 x 36
    rig.send(Port::Motor, frame("FF", "001"));
    EXPECT_TRUE(rig.sim.model().motorsOn());
    EXPECT_FALSE(rig.sim.model().powerMode());
    EXPECT_NEAR(rig.sim.model().setpoint(), 28.0, 1e-9);
    // These two frames differ from the first pair in their last digits. In the checks that follow
    // they go with power mode at 50 % instead of pressure mode at 28.
    rig.send(Port::Motor, frame("01", "07A07100000000"));
    rig.send(Port::Motor, frame("01", "01003000"));  // 50 % x 60
    EXPECT_NEAR(rig.sim.model().power(), 50.0, 1e-9);
    rig.send(Port::Motor, frame("FF", "000"));
    EXPECT_FALSE(rig.sim.model().motorsOn());
}

TEST(BenchsimFlowCom, RegisterPairsRangeChangesAndDirection)
{
    SimConfig cfg = quiet(5);
    cfg.pressureCode = 5;
    Rig rig(cfg);
    // 25 inches of water is 635 mm (25 × 2.54 × 10). 635 = 0x027B, so register 147 gets the low
    // byte 0x7B and register 146 gets the high byte 2.
    const int s = static_cast<int>(std::lround(25.0 * 2.54 * 10));
    const std::initializer_list<int> pair = {2, 13, 147, s & 255, 3, 2, 13, 146, s >> 8, 3};
    rig.send(Port::Sensor, pair);
    rig.send(Port::Sensor, pair);
    EXPECT_NEAR(rig.sim.model().setpoint(), 25.0, 0.03);
    // {2, 16, '1', 3} switches the motors on, as the check after it shows.
    rig.send(Port::Sensor, {2, 16, '1', 3});
    EXPECT_TRUE(rig.sim.model().motorsOn());
    rig.send(Port::Sensor, {2, 5, 18, 'A', 3});  // range 10, code 5 form
    EXPECT_EQ(rig.sim.model().range(), 10);
    EXPECT_FALSE(rig.sim.model().motorsOn());  // code 5: switched with the motors off
    // The range is one hex character: 'A' selected 10 above, and 48 + 3 = '3' selects 3.
    rig.send(Port::Sensor, {2, 5, 18, 48 + 3, 3});
    EXPECT_EQ(rig.sim.model().range(), 3);
    rig.send(Port::Sensor, {2, 16, '1', 3});
    rig.send(Port::Sensor, {2, 5, 4, '1', 3});  // exhaust: code 5 stops the motors
    EXPECT_TRUE(rig.sim.model().exhaust());
    EXPECT_FALSE(rig.sim.model().motorsOn());
    const Bytes f = rig.request("\x02\x13\x03");
    // Range and pressure code are each written as two hex digits at offset 289, so range 3 with
    // code 5 reads "0305".
    EXPECT_EQ(std::string(f.begin() + 289, f.begin() + 293), "0305");
    // The two characters at 305 read "01" with exhaust selected.
    EXPECT_EQ(std::string(f.begin() + 305, f.begin() + 307), "01");
    // Doubled characters from the bench calibration window of version 10 parse too.
    SimConfig c10 = quiet(10);
    Rig r10(c10);
    r10.send(Port::Sensor, {2, 2, 16, 16, '1', '1', 3, 3});
    EXPECT_TRUE(r10.sim.model().motorsOn());
    // A zero register written by the program shows in the next frame.
    r10.send(Port::Sensor, {2, 13, 90, 0x34, 3, 2, 13, 89, 0x12, 3});
    const Bytes g = r10.request("\x02\x13\x03");
    EXPECT_EQ(std::string(g.begin() + 179, g.begin() + 183), "1234");
}

TEST(BenchsimZizozivaz, DoubledCommandsSetRegistersSetpointAndRange)
{
    SimConfig cfg = quiet(6);
    Rig rig(cfg);
    // Each nibble travels as one character, 96 plus its value.
    auto nib = [](int v) { return std::string(1, char(96 + v)); };
    // Nibbles 9 and 8 name register 0x98 = 152, and nibbles 0 and 1 give it the value 1.
    rig.sendDoubled(Port::Sensor, "D" + nib(9) + nib(8) + nib(0) + nib(1));  // register 152 = 1: exhaust
    EXPECT_TRUE(rig.sim.model().exhaust());
    const int s = static_cast<int>(std::lround(28.0 * 2.54 * 10));
    // 28 × 25.4 = 711.2, rounded to 711 = 0x2C7. That is sent as the nibbles 0, 2, 12, 7 between B
    // and A.
    rig.sendDoubled(Port::Sensor, "B" + nib(s >> 12) + nib((s >> 8) & 15) + nib((s >> 4) & 15) + nib(s & 15) + "A");
    EXPECT_NEAR(rig.sim.model().setpoint(), 28.0, 0.03);
    EXPECT_TRUE(rig.sim.model().motorsOn());
    rig.sendDoubled(Port::Sensor, "G" + nib(0) + nib(4));
    EXPECT_EQ(rig.sim.model().range(), 4);
    rig.sendDoubled(Port::Sensor, "E");
    EXPECT_FALSE(rig.sim.model().exhaust());
    const Bytes f = rig.request("CC");
    ASSERT_EQ(f.size(), 84u);
    // Offset 70 of the 84-byte answer holds the range (4 here). Offset 74 holds the range flags,
    // which read 0 once E has cleared exhaust.
    EXPECT_EQ(f[70], 4);
    EXPECT_EQ(f[74], 0);
    rig.sendDoubled(Port::Sensor, "@");
    EXPECT_FALSE(rig.sim.model().motorsOn());
}

TEST(BenchsimProductText, HandshakeSendsTheMaskThenMaskedMessages)
{
    SimConfig cfg = quiet(8);
    cfg.streamIntervalS = 0.1;
    Rig rig(cfg);
    // Byte 10 starts the handshake. The last message then queued is the 8-byte mask message, whose
    // first byte equals `textMask()`.
    rig.send(Port::Sensor, {10});
    rig.wait(0.3);
    auto got = rig.sim.takeAll(Port::Sensor);
    ASSERT_FALSE(got.empty());
    const Bytes mask = got.back();
    ASSERT_EQ(mask.size(), 8u);
    EXPECT_EQ(mask[0], rig.sim.textMask());
    rig.send(Port::Sensor, {7});
    rig.wait(0.25);
    got = rig.sim.takeAll(Port::Sensor);
    ASSERT_FALSE(got.empty());
    const Bytes m = got.back();
    ASSERT_EQ(m.size(), 10u);
    // Every character of a streamed message is XORed with the mask byte. Undoing it on the last of
    // the ten gives the carriage return, 13.
    EXPECT_EQ(m[9] ^ mask[0], 13);
    EXPECT_EQ((m[0] ^ mask[0]) >> 4, 5);  // range 2
}

TEST(BenchsimModel, FlowGrowsWithLiftAndWithTheRootOfDepression)
{
    SimConfig cfg = quiet(4);
    BenchModel m(cfg);
    m.setMotors(true);
    double last = 0;
    for (double lift : {0.05, 0.1, 0.2, 0.4, 0.6}) {
        m.setLift(lift);
        // Twenty seconds at each lift lets the fan settle, so each flow reading is a steady one.
        m.advanceTo(m.now() + 20);
        const double q = m.flow();
        EXPECT_GT(q, last) << lift;
        last = q;
    }
    const double at28 = m.flow();
    m.setSetpoint(7);
    m.advanceTo(m.now() + 20);
    // Flow scales with the root of depression. Going from 28 to 7 gives a ratio of √(7/28) = 0.5.
    EXPECT_NEAR(m.flow() / at28, 0.5, 0.01);
    m.setMotors(false);
    m.advanceTo(m.now() + 20);
    // With the motors off for 20 s, the depression decays to near zero.
    EXPECT_LT(m.depression(), 0.01);
}

TEST(BenchsimCounts, CountsReadBackWithTheDefaultCalibration)
{
    SimConfig cfg = quiet(4);
    CommandLog log;
    Electronics sim(cfg, log);
    BenchSample s;
    s.depressionInH2O = 28;
    s.pitotInH2O = 4;
    s.temp1F = 70;
    s.temp2F = 80;
    s.meterPercent = 50;
    s.range = 3;
    const FrameFields f = sim.countFields(s);
    // The default calibration maps depression as count = 990 + inH2O × 1210 / 32. So 28 gives 990
    // + 1058.75 ≈ 2049, and 4 gives about 1141.
    EXPECT_NEAR((f.deprCount - 990) * 32.0 / 1210, 28, 0.03);
    EXPECT_NEAR((f.pitotCount - 990) * 32.0 / 1210, 4, 0.03);
    // Platinum probe through the bridge the program derives from its defaults.
    const double br = (4095.0 - 1260) * 442 / 1260;
    const double gain = 3122.0 / (4096 * (1335 / (1335 + br) - 0.5));
    const double fr = f.temp1Count / (gain * 4096) + 0.5;
    const double r = br / (1 / fr - 1);
    EXPECT_NEAR((r - 1000) / 3.85 * 1.8 + 32, 70, 0.2);
    // The range word is (range − 1) × 512, so range 3 is 1024, and 1024 / 512 + 1 = 3.
    EXPECT_EQ(std::lround(f.rangeWord / 512.0 + 1), 3);
    // Standard table: 50.1 % at sensor value 5 → count low + 5 x span x 100 / 1975.
    EXPECT_NEAR(f.flowCount, 990 + (5 - 0.1 / 4.9) * 2210 * 100 / 1975.0, 1.0);
}

TEST(BenchsimFaults, EachFaultDoesWhatItsNameSays)
{
    Bytes frame(25);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    // With the CRC appended, the clean frame has a zero CRC residue. Each fault is judged against
    // that 27-byte frame.
    appendCrc(frame);
    auto run = [&](const std::string& text) {
        Fault f;
        EXPECT_TRUE(parseFault(text, f)) << text;
        FaultInjector inj(3);
        inj.add(f);
        bool vanish = false;
        std::string applied;
        // `apply` returns timed chunks and sets `vanish` separately. That is what tells "vanish"
        // apart from "silence", since both leave no chunks.
        auto chunks = inj.apply(frame, 1.0, vanish, applied);
        return std::make_pair(chunks, vanish);
    };
    auto [crc, v1] = run("crc:1");
    ASSERT_EQ(crc.size(), 1u);
    EXPECT_EQ(crc[0].bytes.size(), frame.size());
    // Same length but a non-zero residue, so only the check no longer holds.
    EXPECT_NE(crc16Xmodem(crc[0].bytes.data(), crc[0].bytes.size()), 0);
    auto [shortened, v2] = run("short:1");
    EXPECT_LT(shortened[0].bytes.size(), frame.size());
    auto [split, v3] = run("split:1");
    ASSERT_GE(split.size(), 2u);
    Bytes joined;
    double t = 0;
    for (const auto& c : split) {
        // The pieces must come out in non-decreasing time and join back into the unchanged frame.
        EXPECT_GE(c.time, t);
        t = c.time;
        joined.insert(joined.end(), c.bytes.begin(), c.bytes.end());
    }
    EXPECT_EQ(joined, frame);
    auto [garbage, v4] = run("garbage:1");
    ASSERT_GT(garbage[0].bytes.size(), frame.size());
    // Garbage is placed in front: the original frame forms the tail of the longer chunk.
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), garbage[0].bytes.end() - frame.size()));
    auto [silence, v5] = run("silence:1");
    EXPECT_TRUE(silence.empty());
    auto [vanish, v6] = run("vanish:1");
    EXPECT_TRUE(vanish.empty());
    EXPECT_TRUE(v6);
    auto [none, v7] = run("crc:0");
    // A 0 after the colon leaves the frame as it was. A 1 applied the fault on every run above,
    // and 2 is refused below along with a missing or non-numeric value.
    EXPECT_EQ(none[0].bytes, frame);
    Fault f;
    for (const char* bad : {"", "noise", "crc:2", "crc:x", "split:"}) EXPECT_FALSE(parseFault(bad, f)) << bad;
}

// The program restarts the motors after a range change once the temperature-2
// count stays within 6 counts for 16 readings.
TEST(BenchsimRangeChange, SecondTemperatureShakesThenSettlesWithinSixCounts)
{
    // Built without `quiet`, so noise keeps its default. The temperature count needs that to shake
    // at all.
    SimConfig cfg;
    cfg.hardwareVer = 5;
    cfg.pressureCode = 5;  // the range change stops the motors: the program waits
    cfg.motorsOn = true;
    cfg.rangeSettleS = 2.5;
    cfg.streamIntervalS = 10;
    Rig rig(cfg);
    rig.wait(30);  // warm up with the motors running
    // Selects range 3. With pressure code 5 this stops the motors.
    rig.send(Port::Sensor, {2, 5, 18, 48 + 3, 3});
    auto spread = [&](int readings) {
        int lo = 1 << 30, hi = -1;
        for (int i = 0; i < readings; ++i) {
            const Bytes f = rig.request("\x02\x13\x03");
            // Offset 63 holds the temperature-2 index digit. The three hex digits after it,
            // starting at 64, are the count itself.
            const int count = std::stoi(std::string(f.begin() + 64, f.begin() + 67), nullptr, 16);
            lo = std::min(lo, count);
            hi = std::max(hi, count);
            rig.wait(0.1);
        }
        return hi - lo;
    };
    // 15 readings at 0.1 s right after the change must spread more than 6 counts.
    EXPECT_GT(spread(15), 6);
    // After a further 2.5 s, the configured `rangeSettleS`, the next 16 readings must stay within
    // 6 counts.
    rig.wait(2.5);
    EXPECT_LE(spread(16), 6);
}

TEST(BenchsimConfig, FileKeysOptionsAndErrorsWithTheirLine)
{
    const std::string path = ::testing::TempDir() + "benchsim-config-test.cfg";
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The file mixes a whole-line comment, indentation, a trailing comment, uneven spaces
        // after commas and a blank line. `load` must accept all of them.
        std::fputs("# bench\nhw = 6\nrange-flows = 400, 200,100\n  lift-metric = yes  # mm indicator\n\n", f);
        std::fclose(f);
    }
    SimConfig c;
    EXPECT_EQ(c.load(path), "");
    EXPECT_EQ(c.hardwareVer, 6);
    EXPECT_TRUE(c.liftMetric);
    // Ranges are counted from 1, so range 2 takes the second listed flow, 200.
    EXPECT_EQ(c.rangeFlow(2), 200);
    EXPECT_EQ(c.rangeFlow(9), 100);  // beyond the list: the last range
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::fputs("hw = 4\nsetpoint = lots\n", f);
        std::fclose(f);
    }
    // The error names the file line, here 2, where "setpoint = lots" fails.
    EXPECT_NE(c.load(path).find(":2:"), std::string::npos);
    // Each pair must be refused: a fractional version, an unknown key, a negative flow in the
    // list, and a yes/no key given "maybe".
    for (auto [k, v] : {std::pair{"hw", "4.5"}, {"nosuch", "1"}, {"range-flows", "1,-2"}, {"motors", "maybe"}})
        EXPECT_FALSE(c.set(k, v)) << k << "=" << v;
    std::remove(path.c_str());
}
