/*
 * Builds and sends the byte commands that drive a flow bench's valve lift, solvent valve, motors
 * and measuring ranges, picking each form from the calibration's hardware and DC version numbers.
 * Free encoder functions turn distances, gains and setpoints into byte strings. MotionLink paces
 * those bytes onto the sensor or DC serial line and keeps track of when each line will be free.
 * MotionControl is a state machine, stepped once per sensor reading, that issues moves, holds,
 * power ramps and range waits through a MotionOutput. BenchCalMotors sends start, stop and
 * setpoint values through a callback, and both classes read and write the one shared MotorState.
 */
#include "bench/Motion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"
#include "model/BenchKind.h"
#include "model/Units.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "shell/Settings.h"

namespace brantel {

// A function-local static created on first use and shared by every caller, so FocusLost,
// ChangeRange, rangeWait and BenchCalMotors all see and change the same MotorsOn flag.
MotorState& motorState()
{
    static MotorState s;
    return s;
}

// ---- encoders -------------------------------------------------------------

namespace {

// A move size in motor steps, paired with the code byte sent for it.
struct MoveSize {
    double size;
    uint8_t code;
};
// Ordered largest first, so sizeFor's scan returns the largest size that does not exceed the
// request.
constexpr MoveSize kSizes[] = {{200, 7}, {150, 6}, {100, 5}, {50, 4}, {20, 3}, {10, 2}, {2, 1}, {1, 0}};

// Returns the largest size not above a: 175 gives {150, 6} and 9.9 gives {2, 1}. Anything under 1
// falls through to {1, 0}.
MoveSize sizeFor(double a)
{
    for (const auto& s : kSizes)
        if (a >= s.size) return s;
    return {1, 0};
}

// Hardware versions whose lift takes the single 1000-step move.
bool bigMoves(int hw) { return hw == 4 || hw == 6 || hw == 7 || hw == 11; }

// Copies the characters of a C string, without its terminating zero.
Bytes text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

}  // namespace

// Encodes one lift move as a single byte for the largest fixed size that fits, not the full
// distance. The returned steps say how far that byte goes, so the caller can send the rest later.
// Example: d = 175 on hardware 2 gives byte 38 (code 6 + 32) and steps 150, and d = -175 gives
// byte 6 and steps -150. Magnitudes of 0.45 or less leave text empty.
MoveCommand EncodeLiftMove(double d, int hw)
{
    MoveCommand c;
    const double a = std::fabs(d);
    // The negated test also rejects NaN, because every comparison with NaN is false.
    if (!(a > 0.45)) return c;
    const double sign = d > 0 ? 1 : -1;
    // On these versions 1000 or more goes out as one 'X' or 'Y' byte worth exactly 1000 steps. On
    // other versions it falls to the 200-step size.
    if (bigMoves(hw) && a >= 1000) {
        c.text = Bytes{uint8_t(d > 0 ? 'X' : 'Y')};
        c.steps = 1000 * sign;
        return c;
    }
    MoveSize s = sizeFor(a);
    c.text = Bytes{uint8_t(d > 0 ? s.code + 32 : s.code)};
    c.steps = s.size * sign;
    return c;
}

// Uses the same size table as the lift, but positive moves add 48 and negative ones add 16, so +10
// gives byte 50 and -10 gives byte 18. There is no 1000-step form here.
MoveCommand EncodeFuelValveMove(double d)
{
    MoveCommand c;
    const double a = std::fabs(d);
    if (!(a > 0.45)) return c;
    MoveSize s = sizeFor(a);
    c.text = Bytes{uint8_t(d > 0 ? s.code + 48 : s.code + 16)};
    c.steps = d > 0 ? s.size : -s.size;
    return c;
}

// Frames a drive command as byte 2, the station, the body, two uppercase hex digits of the XOR of
// every station and body character, then CR (13). Example: station "FF" XORs to 0, so body "001"
// gives 0x30^0x30^0x31 = 0x31, and the frame is 2 F F 0 0 1 3 1 13.
Bytes DriveFrame(const std::string& station, const std::string& body)
{
    uint8_t x = 0;
    for (char ch : station) x ^= uint8_t(ch);
    for (char ch : body) x ^= uint8_t(ch);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", unsigned(x));
    Bytes f{2};
    for (char ch : station) f.push_back(uint8_t(ch));
    for (char ch : body) f.push_back(uint8_t(ch));
    f.push_back(uint8_t(hex[0]));
    f.push_back(uint8_t(hex[1]));
    f.push_back(13);
    return f;
}

// Chosen by hardware first, then DC version. Hardware 9 gets drive frames to station FF; DC
// version 2 on hardware 5 or 10 gets framed 2,16,'1'/'0',3; any other DC version 2 gets 'A'/64.
// Everything else, DC version 1 included, gets 129/130.
MotorStartStop MotorStartStopCommands(int hw, int dcVer)
{
    if (hw == 9) return {DriveFrame("FF", "001"), DriveFrame("FF", "000")};
    if (dcVer == 2 && (hw == 5 || hw == 10)) return {Bytes{2, 16, '1', 3}, Bytes{2, 16, '0', 3}};
    if (dcVer == 2) return {Bytes{'A'}, Bytes{64}};
    return {Bytes{129}, Bytes{130}};
}

namespace {
// A gain outside [lo, hi] is replaced inside the calibration itself, so the corrected value stays
// in cal as well as being sent.
int16_t checkedGain(int16_t& g, const GainRange& r)
{
    if (g < r.lo || g > r.hi) g = int16_t(r.replacement);
    return g;
}
}  // namespace

// Each gain command is a lead byte followed by the checked gain plus a fixed offset, truncated to
// one byte.
Bytes PGainCommand(SensorCalibration& cal) { return Bytes{138, uint8_t(checkedGain(cal.PGain, kPGainRange) + 172)}; }
Bytes YGainCommand(SensorCalibration& cal) { return Bytes{139, uint8_t(checkedGain(cal.YGain, kYGainRange) + 175)}; }
Bytes DGainCommand(SensorCalibration& cal) { return Bytes{141, uint8_t(checkedGain(cal.DGain, kDGainRange) + 155)}; }

// std::nearbyint uses the current rounding mode, which by default is to nearest with ties to even:
// 2.5 gives 2 and 3.5 gives 4.
double RoundHalfEven(double v) { return std::nearbyint(v); }

// Maps a percentage onto 0..1999. For example, 50 gives 999.5, which rounds to the even 1000.
// Values above 100 give 1999 and negatives give 0.
int PowerLevelValue(double p)
{
    if (p > 100) return 1999;
    if (p < 0) return 0;
    return int(RoundHalfEven(p / 100.0 * 1999.0));
}

// Sends d as two 6-bit digits, low digit first, each offset by 192. For example, d = 1000 is 15*64
// + 40, giving bytes 232 and 207.
Bytes ControllerSetpointCommand(int d)
{
    // Two 6-bit digits: anything outside them would put a command byte on
    // the line instead of a value.
    d = std::clamp(d, 0, 4095);
    return Bytes{140, uint8_t(192 + d % 64), uint8_t(192 + d / 64)};
}

// s scales the depression setpoint by 2.54 and 10^exponent; f is the setpoint's share of full
// scale, in units of 1/32768. A zero full scale is taken as 100, and a setpoint above full scale
// raises full scale to match. Example: depr 10, exponent 1, fullScale 0 gives s = 254 and f =
// round(3276.8) = 3277.
FlowComSetpoint FlowComSetpointValues(double depr, int exponent, double fullScale)
{
    double fs = fullScale == 0 ? 100 : fullScale;
    if (depr > fs) fs = depr;
    FlowComSetpoint v;
    double s = RoundHalfEven(depr * 2.54 * std::pow(10.0, exponent));
    // fs reaches zero or below here only from a negative fullScale, and then f is 0.
    double f = fs > 0 ? RoundHalfEven(depr / fs * 32768.0) : 0;
    // A register holds 16 bits: a value beyond them is sent as the nearest
    // one they hold, never wrapped round to a small setpoint.
    v.s = int(std::clamp(std::isfinite(s) ? s : 0.0, 0.0, 65535.0));
    v.f = int(std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 65535.0));
    return v;
}

// v.s is built with 146 and v.f with 150, and the two are joined so both go out in one send.
Bytes FlowComSetpointRegisters(const FlowComSetpoint& v)
{
    Bytes out = flowComRegisterCommand({146, uint16_t(v.s)});
    Bytes f = flowComRegisterCommand({150, uint16_t(v.f)});
    out.insert(out.end(), f.begin(), f.end());
    return out;
}

// Writes the low count*4 bits of value as count characters, most significant nibble first, each as
// 96 plus the nibble. Example: 0x1A3 with count 4 gives 96, 97, 106, 99. Bits above count*4 are
// dropped.
Bytes NibbleChars(int value, int count)
{
    Bytes out;
    for (int i = count - 1; i >= 0; --i) out.push_back(uint8_t(96 + ((value >> (4 * i)) & 15)));
    return out;
}

// Repeats each byte in place: "AB" becomes "AABB".
Bytes Doubled(const Bytes& t)
{
    Bytes out;
    out.reserve(t.size() * 2);
    for (uint8_t c : t) {
        out.push_back(c);
        out.push_back(c);
    }
    return out;
}

// One ramp step from power p. k, the steps taken so far in this hold, picks the step size. Steps
// 1-5 add 0.1. Steps 6-10 round p + 0.5 to the nearest half. Steps 11-15 round p and add 1. Steps
// 16-20 move to a multiple of 5, and later steps to a multiple of 10. Example, up at k = 17 from
// 23.4: round to 23, floor to 20, plus 5 gives 25. The result is clamped to 0..100.
double PowerRampStep(double p, int k, bool up)
{
    const double sign = up ? 1 : -1;
    double v;
    if (k <= 5) {
        v = p + 0.1 * sign;
    } else if (k <= 10) {
        v = RoundHalfEven(2 * p + sign) / 2;
    } else if (k <= 15) {
        v = RoundHalfEven(p) + sign;
    } else if (k <= 20) {
        v = std::floor(RoundHalfEven(p) / 5) * 5 + 5 * sign;
    } else {
        v = std::floor(RoundHalfEven(p) / 10) * 10 + 10 * sign;
    }
    return std::clamp(v, 0.0, 100.0);
}

// Formats with one decimal and drops a lone leading zero: 0.5 gives ".5", -0.5 gives "-.5", and
// 12.34 gives "12.3".
std::string FormatPowerStatus(double level)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", level);
    std::string s = buf;
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
    return s;
}

std::string FormatLiftTarget(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    std::string s = buf;
    if (!s.empty() && s.back() == '0') s.pop_back();
    if (s == "-0.000") s = "0.000";
    return s;
}

// Returns the steps actually travelled when a move stops early. The unmade remainder in moving is
// added back for a negative move and taken off a positive one. Example: 150 commanded, 40 unmade,
// gives 110; -150 with 40 unmade gives -110.
double StepsAfterStop(double stepsMoved, int moving, double lastCommandedSteps)
{
    const double unmade = std::abs(moving);
    return lastCommandedSteps < 0 ? stepsMoved + unmade : stepsMoved - unmade;
}

// ---- routes -----------------------------------------------------------------

namespace {
// Hardware versions whose lift bytes are each sent twice.
bool doublesLift(int hw) { return hw == 3 || hw == 4 || hw == 6 || hw == 7 || hw == 9 || hw == 11; }
// Hardware versions whose bench-calibration motor bytes are each sent twice.
bool doublesBenchCal(int hw) { return hw == 3 || hw == 4 || hw == 6 || hw == 7; }
// Times are seconds since midnight, so the deadline checks below unwrap differences that cross
// midnight.
double nowSeconds() { return Clock().SecondsSinceMidnight(); }
}  // namespace

// Keeps references to link and cal, so both must outlive this object.
MotionLink::MotionLink(SensorLink& link, SensorCalibration& cal, int client) : link_(link), cal_(cal), client_(client)
{
}

// Bytes go onto the sensor line only while the SensorLink reports this client as the port's owner.
bool MotionLink::ownsSensorPort() const { return link_.SensorPortOwner() == client_; }

// The sensor line's queue also carries the link's own requests (some
// versions keep it busy all the time), so our bytes are judged by when they
// are due out: their pacing, plus an allowance for whatever was queued
// before them.
bool MotionLink::LiftBusy() const
{
    // A negative sensorDoneAt_ means nothing is outstanding. A difference beyond half a day is
    // shifted by a whole day, so a deadline at 0.5 s after midnight, seen at 86399.8, has 0.7 s
    // left.
    if (sensorDoneAt_ < 0) return false;
    double left = sensorDoneAt_ - nowSeconds();
    if (left > kSecondsPerDay / 2) left -= kSecondsPerDay;
    if (left < -kSecondsPerDay / 2) left += kSecondsPerDay;
    return left > 0;
}

bool MotionLink::MotorBusy() const
{
    // Pending bytes on the sensor line or on the DC line count as a busy motor, as does a DC gap
    // that has not yet run out.
    if (LiftBusy() || link_.DCPort().sendPending()) return true;
    if (readyAt_[1] < 0) return false;
    double owed = readyAt_[1] - nowSeconds();
    if (owed > kSecondsPerDay / 2) owed -= kSecondsPerDay;
    if (owed < -kSecondsPerDay / 2) owed += kSecondsPerDay;
    return owed > 0;
}

// Pauses only grow until the next sensor send uses them: a pause of 100 then 300 waits 300 ms.
void MotionLink::PauseSensorPort(int ms) { pendingPauseMs_ = std::max(pendingPauseMs_, ms); }

// Sends on one line (idx 0 for the sensor line, 1 for DC) with a start delay that keeps the gap
// the previous send asked for. While the line still has bytes queued, the whole previous gap is
// used. Once it is idle, only what is left of that gap is used, capped at the gap and rounded up
// to whole milliseconds. Example: a 20 ms gap with readyAt_ 8 ms away gives an 8 ms delay.
void MotionLink::sendOn(SerialLine& line, const Bytes& bytes, int perCharMs, int gapAfterMs, int idx)
{
    if (bytes.empty() || !line.isOpen()) return;
    const double now = nowSeconds();
    int delay = 0;
    if (line.sendPending()) {
        delay = gapMs_[idx];
    } else if (readyAt_[idx] >= 0) {
        double owed = readyAt_[idx] - now;
        if (owed > kSecondsPerDay / 2) owed -= kSecondsPerDay;
        if (owed < -kSecondsPerDay / 2) owed += kSecondsPerDay;
        delay = int(std::ceil(std::clamp(owed, 0.0, gapMs_[idx] / 1000.0) * 1000));
    }
    // A pending sensor pause replaces any shorter delay, and it is used once.
    if (idx == 0) {
        delay = std::max(delay, pendingPauseMs_);
        pendingPauseMs_ = 0;
    }
    // Read before send, which itself makes a send pending.
    const bool queued = line.sendPending();
    line.send(bytes, delay, perCharMs);
    // While the last sensor deadline has not passed, the new one is counted from it, so sends made
    // back to back add up. Bytes that join a queue also get kQueuedAllowance for whatever was
    // ahead of them.
    if (idx == 0) {
        const int pacing = delay + (perCharMs > 0 ? perCharMs * int(bytes.size()) : 0);
        const double base = LiftBusy() ? sensorDoneAt_ : now;
        sensorDoneAt_ = base + pacing / 1000.0 + (queued ? kQueuedAllowance : 0.0);
    }
    // readyAt_ is when the last character starts (size - 1 character times after the delay) plus
    // the gap asked for after it. Example: no delay, 4 bytes at 10 ms each, and a 10 ms gap gives
    // ready 40 ms later.
    int total = delay + (perCharMs > 0 ? perCharMs * int(bytes.size() - 1) : 0);
    readyAt_[idx] = now + (total + gapAfterMs) / 1000.0;
    gapMs_[idx] = gapAfterMs;
}

void MotionLink::sendSensor(const Bytes& bytes, int perCharMs, int gapAfterMs)
{
    SerialLine& com = link_.ComPort();
    // Tries at most twice. After a NeedsReopen error the port is closed, reopened through the
    // link, and the bytes are sent again. After a second such error the port is reopened but the
    // bytes are not sent again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Ownership is checked again on each try, after any reopen.
        if (!ownsSensorPort()) return;
        sendOn(com, bytes, perCharMs, gapAfterMs, 0);
        if (com.takeError() != SerialError::NeedsReopen) return;
        com.close();
        link_.OpenSensorComPort(client_, true);
    }
}

// Lift bytes are paced one character at a time, with the same pause after the last one.
void MotionLink::SendLift(const Bytes& t)
{
    const Bytes out = doublesLift(cal_.HardwareVer) ? Doubled(t) : t;
    sendSensor(out, kCharPauseMs, kCharPauseMs);
}

// Hardware 9 frames go unpaced on the DC line. DC version 2 goes unpaced on the sensor line,
// doubled on hardware 6 and not sent at all on hardware other than 5, 6 and 10. DC version 1 is
// doubled and paced: on the sensor line when the calibration puts both on one port (except
// hardware 8), otherwise on the DC line. Any other DC version sends nothing.
void MotionLink::SendMotor(const Bytes& t)
{
    const int hw = cal_.HardwareVer;
    if (hw == 9) {
        sendOn(link_.DCPort(), t, 0, kDriveFramePauseMs, 1);
        return;
    }
    switch (cal_.DCVer) {
    case 2:
        if (hw == 5 || hw == 10) sendSensor(t, 0, 0);
        else if (hw == 6) sendSensor(Doubled(t), 0, 0);
        return;
    case 1:
        if (cal_.DCPort == cal_.SensorPort) {
            if (hw != 8) sendSensor(Doubled(t), kCharPauseMs, kCharPauseMs);
        } else {
            sendOn(link_.DCPort(), Doubled(t), kCharPauseMs, kCharPauseMs, 1);
        }
        return;
    default: return;
    }
}

// Range commands go unpaced on the sensor line, doubled on hardware 6.
void MotionLink::SendRange(const Bytes& t) { sendSensor(cal_.HardwareVer == 6 ? Doubled(t) : t, 0, 0); }

// Reopens the sensor port in the given tumble or swirl mode, then holds the next sensor send back
// by at least 100 ms.
void MotionLink::PrepareLiftGauge(int swirlTumble)
{
    link_.OpenSensorComPort(client_, false, swirlTumble);
    PauseSensorPort(100);
}

// FlowCom strings go unpaced on the sensor line, doubled except on hardware 5. Hardware 8 sends
// the bytes twice, as two separate DC sends. Everything else is paced on the sensor line and
// doubled on versions 3, 4, 6 and 7.
void MotionLink::SendBenchCalMotor(const Bytes& t, bool flowComString)
{
    const int hw = cal_.HardwareVer;
    if (flowComString) {
        sendSensor(hw == 5 ? t : Doubled(t), 0, 0);
    } else if (hw == 8) {
        sendOn(link_.DCPort(), t, 0, kCharPauseMs, 1);
        sendOn(link_.DCPort(), t, 0, kCharPauseMs, 1);
    } else {
        sendSensor(doublesBenchCal(hw) ? Doubled(t) : t, kCharPauseMs, kCharPauseMs);
    }
}

// ---- the motion states --------------------------------------------------------

using namespace MotionStateNo;

MotionControl::MotionControl(MotionOutput& out, SensorCalibration& cal, Settings& prj) : out_(out), cal_(cal), prj_(prj)
{
}

// StatusChanged fires only when the text or colour actually changes, so states that set their
// status on every reading do not fire it each time.
void MotionControl::setStatus(const std::string& t, bool darkRed)
{
    if (t == status_ && darkRed == darkRed_) return;
    status_ = t;
    darkRed_ = darkRed;
    if (StatusChanged) StatusChanged();
}

// Sends one encoded lift move, which may be shorter than asked, and returns the steps it covers.
// The aim and the send-time lift are reset to the latest lift before the empty check, so a move
// too small to encode leaves the aim at the current lift. After a send, the reading count and the
// lift-change clock restart, so Step waits for fresh readings.
double MotionControl::move(double steps)
{
    MoveCommand c = EncodeLiftMove(steps, cal_.HardwareVer);
    aimedLift_ = liftAtSend_ = double(latest_.Lift);
    if (c.text.empty()) return 0;
    out_.SendLift(c.text);
    readingsSinceSend_ = 0;
    aimedLift_ += c.steps * kLiftPerStep;
    liftChangedAt_ = nowSeconds();
    liftMoved_ = false;
    return c.steps;
}

double MotionControl::MoveLift(double steps) { return move(steps); }

// Solvent-valve moves share the lift route and reset the reading count, but leave the lift aim and
// the change clock untouched.
void MotionControl::fuelMove(double steps)
{
    MoveCommand c = EncodeFuelValveMove(steps);
    if (c.text.empty()) return;
    out_.SendLift(c.text);
    readingsSinceSend_ = 0;
}

void MotionControl::startMove(double target)
{
    // A move to a lift ends on lift readings: without a lift indicator the
    // remaining distance never shrinks and the valve would be driven on
    // until it hits something.
    if (!MoveCommandsEnabled()) return;
    // The move itself goes out on the next Step, measured from the lift in that reading.
    target_ = target;
    state_ = MoveStart;
}

// Button holds and power ramps last while the button is down and the hold came from it. Retract
// and close key holds last while F3 is the source; extend and open key holds last while F2 is.
bool MotionControl::held(int s) const
{
    switch (s) {
    case RetractButtonHold:
    case ExtendButtonHold:
    case FuelCloseButtonHold:
    case FuelOpenButtonHold:
    case PowerUp:
    case PowerDown: return pressed_ && hold_ == HoldSource::Button;
    case RetractKeyHold:
    case FuelCloseKeyHold: return hold_ == HoldSource::F3;
    case ExtendKeyHold:
    case FuelOpenKeyHold: return hold_ == HoldSource::F2;
    default: return false;
    }
}

// A hold moves again once the bench says the motor stopped. The reading must
// come after the last move went out (our bytes are queued, not yet seen by
// the electronics, and the reply to a request queued before them may still
// arrive): two fresh readings after the queue drained.
void MotionControl::stepHold(double steps, bool fuel)
{
    if (held(state_)) {
        if (readingsSinceSend_ >= 2 && latest_.Status != 0 && latest_.Moving == 0) {
            if (fuel) fuelMove(steps);
            else move(steps);
        }
    } else {
        // On release, "TU" goes out and every hold flag is cleared.
        out_.SendLift(text("TU"));
        state_ = Idle;
        hold_ = HoldSource::None;
        pressed_ = false;
    }
}

// Shows the target converted to display units.
static std::string liftTargetText(double target, int unitSystem)
{
    return "MOVING TO " + FormatLiftTarget(LiftToDisplay(float(target), unitSystem));
}

// Called once per reading. It records the reading, works out whether the lift is within
// kArrivedDistance of aimedLift_ or has settled short of it, then passes the reading to the
// current state's handler. busy is read once, so noteReading and the handler see the same value.
void MotionControl::Step(const SensorReading& r)
{
    const bool busy = out_.LiftBusy();
    noteReading(r, busy);
    const bool liftReading = r.Status == 2;
    // Only readings with Status 2 carry a lift.
    const bool liftArrived = liftReading && std::fabs(double(r.Lift) - aimedLift_) < kArrivedDistance;
    // Short of the aim: stopped once it has moved and then read the same for
    // a while, or when it never moved at all for longer (the command may
    // leave later than its pacing said, on a busy machine).
    const bool liftSettled = liftReading && SecondsBetween(liftChangedAt_, nowSeconds()) >=
                                                (liftMoved_ ? kLiftSettleSeconds : kLiftStartSeconds);
    // Press states run startHold once and turn into hold states. Hold states then step on each
    // reading until released.
    switch (state_) {
    case MoveStart:
    case Moving:
    case WaitLift1:
    case WaitLift2:
    case WaitLift3: stepMoveTo(r, busy, liftArrived || liftSettled); break;
    case RetractButton:
    case RetractKey:
    case ExtendButton:
    case ExtendKey:
    case FuelCloseButton:
    case FuelCloseKey:
    case FuelOpenButton:
    case FuelOpenKey: startHold(); break;
    case RetractButtonHold:
    case RetractKeyHold: stepHold(-1000, false); break;
    case ExtendButtonHold:
    case ExtendKeyHold: stepHold(1000, false); break;
    case FuelCloseButtonHold:
    case FuelCloseKeyHold: stepHold(-1000, true); break;
    case FuelOpenButtonHold:
    case FuelOpenKeyHold: stepHold(1000, true); break;
    case PowerUp:
    case PowerDown: stepPower(); break;
    case RangeWaitCount:
    case RangeWaitStable: rangeWait(r); break;
    default: break;
    }
}

// What a reading tells before the state acts on it: whether the bytes sent
// have been answered, and whether the lift is still changing.
void MotionControl::noteReading(const SensorReading& r, bool busy)
{
    latest_ = r;
    // Status 0 readings, and readings that arrive while our bytes are still going out, are not
    // counted, so the count holds replies received after the queue drained.
    if (r.Status != 0 && !busy) ++readingsSinceSend_;
    // The dark-red starting status clears at the first reading taken after the start bytes are
    // out.
    if (starting_ && !busy) {
        starting_ = false;
        setStatus("", false);
    }
    if (r.Status == 2) {
        // While our bytes are still going out the lift cannot have stopped:
        // it has not been told to move yet.
        if (busy || !previousLift_ || std::fabs(double(r.Lift) - double(*previousLift_)) >= kArrivedDistance)
            liftChangedAt_ = nowSeconds();
        // liftMoved_ is set only once the lift is kArrivedDistance away from where it stood when
        // the move went out.
        if (!busy && std::fabs(double(r.Lift) - liftAtSend_) >= kArrivedDistance) liftMoved_ = true;
        // Before the first lift reading previousLift_ is empty, so that first reading always
        // counts as a change.
        previousLift_ = r.Lift;
    }
}

// A move to the target lift: sent, awaited, checked against the lift read and
// the remainder sent until the lift is there. `stopped`: the lift reads where
// the last move aimed, or has stopped short of it.
void MotionControl::stepMoveTo(const SensorReading& r, bool busy, bool stopped)
{
    const bool liftReading = r.Status == 2;
    switch (state_) {
    case MoveStart:
        setStatus(liftTargetText(target_, UnitSystem));
        // Example: target 0.300 with the lift at 0.100 asks for 0.2 / kLiftPerStep steps. The
        // encoder may send fewer, and WaitLift3 finds the rest.
        move((target_ - double(r.Lift)) / kLiftPerStep);
        state_ = Moving;
        break;
    case Moving:
        setStatus(liftTargetText(target_, UnitSystem));
        // Waits for an empty queue, two counted readings and a zero motion value.
        if (!busy && readingsSinceSend_ >= 2 && r.Moving == 0) state_ = WaitLift1;
        break;
    case WaitLift1:
        setStatus("WAITING FOR LIFT READING");
        // WaitLift2 sets no status, so the text from WaitLift1 stays up.
        if (liftReading) state_ = WaitLift2;
        break;
    case WaitLift2:
        if (liftReading) state_ = WaitLift3;
        break;
    case WaitLift3:
        setStatus("WAITING FOR LIFT READING");
        // The version 2 frame carries no motion byte (its place holds the
        // CRC): "stopped" above only means our bytes are out and readings
        // came, and the lift may not even have started. The remainder is
        // taken once the lift reads where the last move aimed, or has
        // stopped short of it; taken from a lift still on its way it sent
        // the valve past the target and back, without end.
        if (liftReading && (cal_.HardwareVer != 2 || stopped)) {
            const double rem = target_ - double(r.Lift);
            // Within kArrivedDistance the move ends at Idle. Otherwise the rest goes out and the
            // cycle repeats from Moving.
            if (std::fabs(rem) < kArrivedDistance) {
                state_ = Idle;
            } else {
                move(rem / kLiftPerStep);
                state_ = Moving;
            }
        }
        break;
    default: break;
    }
}

// The first move of a button or key held down; the hold state moves on.
void MotionControl::startHold()
{
    // Each first move asks for 1000 steps. On the lift this is one 1000-step byte or a 200-step
    // one, depending on hardware; on the solvent valve it is always 200.
    switch (state_) {
    case RetractButton:
    case RetractKey:
        setStatus("RETRACTING");
        move(-1000);
        // Button and key presses turn into their matching hold states, so held() checks the right
        // source.
        state_ = state_ == RetractButton ? RetractButtonHold : RetractKeyHold;
        break;
    case ExtendButton:
    case ExtendKey:
        setStatus("EXTENDING");
        move(1000);
        state_ = state_ == ExtendButton ? ExtendButtonHold : ExtendKeyHold;
        break;
    case FuelCloseButton:
    case FuelCloseKey:
        setStatus("CLOSING SOLVENT VALVE");
        fuelMove(-1000);
        state_ = state_ == FuelCloseButton ? FuelCloseButtonHold : FuelCloseKeyHold;
        break;
    case FuelOpenButton:
    case FuelOpenKey:
        setStatus("OPENING SOLVENT VALVE");
        fuelMove(1000);
        state_ = state_ == FuelOpenButton ? FuelOpenButtonHold : FuelOpenKeyHold;
        break;
    default: break;
    }
}

// The power level ramps while a power button is held.
void MotionControl::stepPower()
{
    if (held(state_)) {
        // One step per value sent: readings come faster than a paced
        // route sends, and stepping per reading would race the ramp
        // up to full power.
        if (out_.MotorBusy()) return;
        // ramp_ counts the steps of this hold and sets the step size in PowerRampStep. It goes
        // back to 0 when the hold ends.
        ++ramp_;
        prj_.PowerLevel = float(PowerRampStep(prj_.PowerLevel, ramp_, state_ == PowerUp));
        SendSetpoint();
        setStatus("Power Level = " + FormatPowerStatus(prj_.PowerLevel) + "%");
    } else {
        state_ = Idle;
        ramp_ = 0;
        hold_ = HoldSource::None;
    }
}

// The return state is saved only when coming from outside a range wait, so starting again during a
// wait keeps the first one.
void MotionControl::enterRangeWait()
{
    if (state_ != RangeWaitCount && state_ != RangeWaitStable) returnState_ = state_;
    state_ = RangeWaitCount;
    rangeReadings_ = 0;
    stable_ = 0;
    keptTemp2_ = latest_.Temp2Count;
    setStatus(kStatusRangeWait);
}

// Works in two phases. RangeWaitCount lets 15 non-zero-status readings pass. RangeWaitStable then
// needs 16 readings in a row whose Temp2Count stays within 6 of a kept value, and any larger jump
// restarts the run from the new value. After that the motors are restarted if still on, and the
// earlier state returns.
void MotionControl::rangeWait(const SensorReading& r)
{
    setStatus(kStatusRangeWait);
    // Status 0 readings neither count nor break a stable run.
    if (r.Status == 0) return;
    if (state_ == RangeWaitCount) {
        if (++rangeReadings_ >= 15) {
            state_ = RangeWaitStable;
            keptTemp2_ = r.Temp2Count;
        }
        return;
    }
    if (std::abs(r.Temp2Count - keptTemp2_) <= 6) {
        if (++stable_ >= 16) {
            // StartMotorControl sends the full start sequence again: mode, setpoint and start, for
            // whatever the hardware needs.
            if (motorState().MotorsOn) StartMotorControl();
            state_ = returnState_;
            setStatus(kStatusRangeDone);
        }
    } else {
        stable_ = 0;
        keptTemp2_ = r.Temp2Count;
        setStatus(kStatusRangeWait);
    }
}

// Power level replaces the depression setpoint when a manual-lift test uses power level. Except on
// hardware 9, it also does so for a depression test at one named site.
bool MotionControl::PowerLevelOperation() const
{
    const bool manualLift = TestKind::IsManualLift(Test.Kind);
    if (cal_.HardwareVer == 9) return manualLift && prj_.UsePowerLevel;
    return (Test.Kind == TestKind::ByDepression && SiteName == "Holmark") || (manualLift && prj_.UsePowerLevel);
}

MotorStartStop MotionControl::StartStop() const { return MotorStartStopCommands(cal_.HardwareVer, cal_.DCVer); }

// Carburettor and port-map tests open neither tumble nor swirl, while other tests prefer tumble
// over swirl. Versions 2, 3, 4, 7 and 11 then get 'V' or 'W' by DLGKind, and version 11 also gets
// 'N' or 'M' by tumble.
void MotionControl::SelectLiftGauge()
{
    int st = 0;
    if (Test.Kind != TestKind::Carburetor && Test.Kind != TestKind::PortMap)
        st = Test.Tumble ? kOpenTumble : Test.Swirl ? kOpenSwirl : 0;
    out_.PrepareLiftGauge(st);
    const int hw = cal_.HardwareVer;
    if (hw == 2 || hw == 3 || hw == 4 || hw == 7 || hw == 11)
        out_.SendLift(Bytes{uint8_t(cal_.DLGKind == 1 ? 'V' : 'W')});
    if (hw == 11) out_.SendLift(Bytes{uint8_t(Test.Tumble ? 'N' : 'M')});
}

// DC version 1 gets 142 for power level and 143 otherwise. Hardware 9 gets a station 01 frame
// whose last body digit is 0 for power level and 1 otherwise. Other versions get nothing.
void MotionControl::SelectMotorMode()
{
    const bool plo = PowerLevelOperation();
    if (cal_.HardwareVer == 9) {
        out_.SendMotor(DriveFrame("01", std::string("07A0710000000") + (plo ? "0" : "1")));
    } else if (cal_.DCVer == 1) {
        out_.SendMotor(Bytes{uint8_t(plo ? 142 : 143)});
    }
}

void MotionControl::SendSetpoint()
{
    // The stored setpoint is capped first, so every route sends the same capped value it keeps.
    if (prj_.DeprSetpoint > kMaxDeprSetpoint) prj_.DeprSetpoint = kMaxDeprSetpoint;
    const int hw = cal_.HardwareVer;
    const bool plo = PowerLevelOperation();
    if (hw == 9) {
        // Power times 60, or depression times 36, clamped to six digits and zero-padded. Power 50
        // gives the body "01003000".
        double v = RoundHalfEven(plo ? double(prj_.PowerLevel) * 60 : double(prj_.DeprSetpoint) * 36);
        v = std::clamp(v, 0.0, 999999.0);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06d", int(v));
        out_.SendMotor(DriveFrame("01", std::string("01") + digits));
    } else if (cal_.DCVer == 2 && (hw == 5 || hw == 10)) {
        // The registers go out twice, scaled by this reading's exponent and full scale.
        Bytes regs = FlowComSetpointRegisters(
            FlowComSetpointValues(prj_.DeprSetpoint, latest_.DepressionExponent, latest_.FullScaleDepression));
        out_.SendMotor(regs);
        out_.SendMotor(regs);
    } else if (cal_.DCVer == 2 && hw == 6) {
        FlowComSetpoint v = FlowComSetpointValues(prj_.DeprSetpoint, latest_.DepressionExponent,
                                                  latest_.FullScaleDepression);
        // 'B' carries s and 'H' carries f, both as nibble characters.
        Bytes b{'B'}, h{'H'};
        Bytes ns = NibbleChars(v.s), nf = NibbleChars(v.f);
        b.insert(b.end(), ns.begin(), ns.end());
        h.insert(h.end(), nf.begin(), nf.end());
        out_.SendMotor(b);
        out_.SendMotor(h);
    } else if (cal_.DCVer == 1) {
        int d;
        if (plo) {
            // At that site the depression setpoint is copied into the power level before it is
            // sent.
            if (Test.Kind == TestKind::ByDepression && SiteName == "Holmark") prj_.PowerLevel = prj_.DeprSetpoint;
            d = PowerLevelValue(prj_.PowerLevel);
        } else {
            // Depression is sent in tenths: 12.34 gives 123.4, which rounds to 123.
            d = int(RoundHalfEven(double(prj_.DeprSetpoint) * 10));
        }
        out_.SendMotor(ControllerSetpointCommand(d));
    }
    // Fires on every call, even when no route matched.
    if (TargetChanged) TargetChanged();
}

void MotionControl::SendMotorStart() { out_.SendMotor(StartStop().start); }
void MotionControl::SendMotorStop() { out_.SendMotor(StartStop().stop); }
void MotionControl::RestartMotors()
{
    SendMotorStart();
    startTime_ = Clock().SecondsSinceMidnight();
}

// Each path sends the setpoint before the start command. The last path also selects the gauge and
// mode, and for DC version 1 sends the P, Y and D gains. starting_ keeps the dark-red status up
// until noteReading clears it.
void MotionControl::StartMotorControl()
{
    setStatus(kStatusStartingMotors, true);
    starting_ = true;
    const int hw = cal_.HardwareVer;
    if (hw == 9) {
        SelectMotorMode();
        SendSetpoint();
        SendMotorStart();
    } else if (cal_.DCVer == 2 && (hw == 5 || hw == 10)) {
        SendSetpoint();
        SendMotorStart();
    } else if (cal_.DCVer == 2 && hw == 6) {
        SendSetpoint();
        out_.SendMotor(Bytes{'A'});
    } else {
        SelectLiftGauge();
        SelectMotorMode();
        if (cal_.DCVer == 1) {
            out_.SendMotor(PGainCommand(cal_));
            out_.SendMotor(YGainCommand(cal_));
            out_.SendMotor(DGainCommand(cal_));
        }
        SendSetpoint();
        SendMotorStart();
    }
    startTime_ = Clock().SecondsSinceMidnight();
}

// For FlowCom the highest range comes from the Converted code: 1 gives 9, 5 gives 10, and anything
// else gives 6. Other benches use the test's MaxRange.
int MotionControl::HighestRange() const
{
    if (CurrentBenchCode == BenchKind::FlowCom) {
        const int code = latest_.Converted;
        return code == 1 ? 9 : code == 5 ? 10 : 6;
    }
    return Test.MaxRange;
}

// n from 1 to 10 selects a range, 100 selects intake and 200 exhaust. Only hardware 5, 6 and 10
// accept these; anything else returns false with nothing sent.
bool MotionControl::ChangeRange(int n)
{
    const int hw = cal_.HardwareVer;
    if (hw != 5 && hw != 6 && hw != 10) return false;
    const int code = latest_.Converted;
    if (n >= 1 && n <= 10) {
        const uint8_t rangeChar = uint8_t(n == 10 ? 'A' : '0' + n);
        bool wait = false;
        if (hw == 6) {
            if (n > HighestRange()) return false;
            // With Converted code 5 the range character goes in nibble form, otherwise the number
            // does. Range 3 becomes 99, 99 or 96, 99.
            const int value = code == 5 ? rangeChar : n;
            Bytes c{'G'};
            Bytes nib = NibbleChars(value, 2);
            c.insert(c.end(), nib.begin(), nib.end());
            out_.SendRange(c);
            wait = true;
        } else if (code != 5) {
            // The code 5 form on hardware 5 and 10 skips the HighestRange check.
            if (n > HighestRange()) return false;
            out_.SendRange(Bytes{2, 5, 18, uint8_t(48 + n), 3});
        } else {
            out_.SendRange(Bytes{2, 5, 18, rangeChar, 3});
            wait = true;
        }
        // A range wait follows only the forms that set wait, and only while the motors are on.
        if (wait && motorState().MotorsOn) enterRangeWait();
        return true;
    }
    if (n != 100 && n != 200) return false;
    const bool exhaust = n == 200;
    // Exhaust needs the latest Range to be above zero, and intake needs it below zero. Otherwise
    // the call returns false and sends nothing.
    if (exhaust ? !(latest_.Range > 0) : !(latest_.Range < 0)) return false;
    // Bit 0 of RangeFlags is set for exhaust and cleared for intake; the other bits are kept.
    const uint8_t flags = uint8_t(exhaust ? (latest_.RangeFlags | 1) : (latest_.RangeFlags & ~1));
    if (hw == 6 && code == 5) {
        out_.SendRange(Bytes{uint8_t(exhaust ? 'F' : 'E')});
    } else if (hw == 6) {
        Bytes c{'D', 'i', 'h'};
        Bytes nib = NibbleChars(flags, 2);
        c.insert(c.end(), nib.begin(), nib.end());
        out_.SendRange(c);
    } else if (hw == 10) {
        out_.SendRange(Bytes{2, 13, 152, flags, 3});
    } else {
        out_.SendRange(Bytes{2, 5, 4, uint8_t(exhaust ? '1' : '0'), 3});
        // With code 5 the motors are marked off and MotorsChanged fires, but no stop command is
        // sent from here.
        if (code == 5 && motorState().MotorsOn) {
            motorState().MotorsOn = false;
            if (MotorsChanged) MotorsChanged();
        }
    }
    return true;
}

// ---- events ----------------------------------------------------------------

void MotionControl::PressExtend()
{
    // Presses are ignored unless Idle. Hardware 9 turns extend and retract into solvent-valve open
    // and close.
    if (state_ != Idle) return;
    state_ = cal_.HardwareVer == 9 ? FuelOpenButton : ExtendButton;
    hold_ = HoldSource::Button;
    pressed_ = true;
}

void MotionControl::PressRetract()
{
    if (state_ != Idle) return;
    state_ = cal_.HardwareVer == 9 ? FuelCloseButton : RetractButton;
    hold_ = HoldSource::Button;
    pressed_ = true;
}

void MotionControl::PressPowerUp()
{
    if (state_ != Idle) return;
    state_ = PowerUp;
    hold_ = HoldSource::Button;
    pressed_ = true;
}

void MotionControl::PressPowerDown()
{
    if (state_ != Idle) return;
    state_ = PowerDown;
    hold_ = HoldSource::Button;
    pressed_ = true;
}

// The state is left as it is; the next Step sees held() false and ends the hold.
void MotionControl::ReleaseButton()
{
    pressed_ = false;
    if (hold_ == HoldSource::Button) hold_ = HoldSource::None;
}

// Clears the hold only if it came from this same key.
void MotionControl::KeyUp(HoldSource key)
{
    if (hold_ == key) hold_ = HoldSource::None;
}

namespace {
// The lift step comes from the settings, or 0.05 when that setting is zero or negative.
double liftStepOf(const Settings& prj) { return prj.LiftStep > 0 ? prj.LiftStep : 0.05; }
}  // namespace

// A held key starts a hold; otherwise this makes one move of one lift step from the latest lift.
void MotionControl::OpenValve(bool keyHeld)
{
    if (state_ != Idle) return;
    if (keyHeld) {
        state_ = cal_.HardwareVer == 9 ? FuelOpenKey : ExtendKey;
        hold_ = HoldSource::F2;
    } else {
        startMove(double(latest_.Lift) + liftStepOf(prj_));
    }
}

void MotionControl::CloseValve(bool keyHeld)
{
    if (state_ != Idle) return;
    if (keyHeld) {
        state_ = cal_.HardwareVer == 9 ? FuelCloseKey : RetractKey;
        hold_ = HoldSource::F3;
    } else {
        startMove(double(latest_.Lift) - liftStepOf(prj_));
    }
}

void MotionControl::StepOpen()
{
    if (state_ == Idle) startMove(double(latest_.Lift) + liftStepOf(prj_));
}

void MotionControl::StepClose()
{
    if (state_ == Idle) startMove(double(latest_.Lift) - liftStepOf(prj_));
}

void MotionControl::MoveTo(double targetLift) { startMove(targetLift); }

// RunEnd is not Idle, so the press, valve and step handlers ignore input while in it.
void MotionControl::CancelMovement()
{
    out_.SendLift(text("TU"));
    state_ = RunEnd;
    hold_ = HoldSource::None;
    pressed_ = false;
}

bool MotionControl::RangeKey(char key)
{
    const int hw = cal_.HardwareVer;
    if (hw != 5 && hw != 6 && hw != 10) return false;
    if (key >= '1' && key <= '9') return ChangeRange(key - '0');
    if (key == '0') return ChangeRange(10);
    if (key == 'I' || key == 'i') return ChangeRange(100);
    if (key == 'E' || key == 'e') return ChangeRange(200);
    return false;
}

void MotionControl::FocusLost()
{
    // The key-up or mouse-up of a hold goes to whichever window has the
    // focus now: without this the valve would go on moving to its end stop.
    // The next step ends the hold with "TU" as a release would.
    if (hold_ != HoldSource::None || pressed_) {
        hold_ = HoldSource::None;
        pressed_ = false;
    }
    // With the motors off, only the hold is dropped.
    if (!motorState().MotorsOn) return;
    out_.SendLift(text("T"));
    SendMotorStop();
    // The motors are stopped: say so, or a later range change would start
    // them again behind the operator's back.
    motorState().MotorsOn = false;
    if (MotorsChanged) MotorsChanged();
}

// On versions 4, 6, 7 and 11 an 'O' goes out, and the next sensor send is held back by at least
// 300 ms.
void MotionControl::WindowClosing()
{
    const int hw = cal_.HardwareVer;
    if (hw == 4 || hw == 6 || hw == 7 || hw == 11) {
        out_.SendLift(text("O"));
        out_.PauseSensorPort(300);
    }
}

// Sends the lift 'T', the motor stop, then 'U', in that order.
void MotionControl::StopAutoRun()
{
    out_.SendLift(text("T"));
    SendMotorStop();
    out_.SendLift(text("U"));
}

// A mode change counts only when allowed. Running motors are stopped before the new mode is sent
// and restarted after the setpoint. When allowed, the setpoint is sent if the active quantity or
// the mode changed. When not allowed, only a change to the depression setpoint counts.
void MotionControl::AfterSetpointDialog(bool allowed, float oldSetpoint, float oldPower, bool oldUsePower)
{
    const bool modeChanged = allowed && prj_.UsePowerLevel != oldUsePower;
    if (modeChanged) {
        if (motorState().MotorsOn) SendMotorStop();
        SelectMotorMode();
        if (MotorsChanged) MotorsChanged();
    }
    bool send;
    if (allowed) {
        const bool quantity = prj_.UsePowerLevel ? prj_.PowerLevel != oldPower : prj_.DeprSetpoint != oldSetpoint;
        send = quantity || modeChanged;
    } else {
        send = prj_.DeprSetpoint != oldSetpoint;
    }
    if (send) SendSetpoint();
    if (modeChanged && motorState().MotorsOn) {
        SendMotorStart();
        startTime_ = Clock().SecondsSinceMidnight();
    }
    if (TargetChanged) TargetChanged();
}

// Move commands need a non-zero DLGKind.
bool MotionControl::MoveCommandsEnabled() const { return cal_.DLGKind != 0; }

bool MotionControl::PowerButtonsShown() const
{
    const int hw = cal_.HardwareVer;
    // Versions 5, 6 and 10 never show the power buttons.
    return TestKind::IsManualLift(Test.Kind) && prj_.UsePowerLevel && cal_.DCVer != 0 && hw != 5 && hw != 6 && hw != 10;
}

// ---- the bench calibration window's motor commands ------------------------------

BenchCalMotors::BenchCalMotors(Sender send, SensorCalibration& cal, Settings& prj)
    : send_(std::move(send)), cal_(cal), prj_(prj)
{
}

// Hardware 5 and 6 step the depression setpoint; the others step the power level.
bool BenchCalMotors::SpinsSetpoint() const { return cal_.HardwareVer == 5 || cal_.HardwareVer == 6; }

namespace {
// 'B' plus the s nibbles, optionally followed in the same string by 'H' plus the f nibbles.
Bytes zizozivazSetpoint(const FlowComSetpoint& v, bool withH)
{
    Bytes b{'B'};
    Bytes ns = NibbleChars(v.s);
    b.insert(b.end(), ns.begin(), ns.end());
    if (withH) {
        b.push_back('H');
        Bytes nf = NibbleChars(v.f);
        b.insert(b.end(), nf.begin(), nf.end());
    }
    return b;
}
}  // namespace

// Hardware 5 sends the registers twice, then a start frame. Hardware 6 sends 'B' then 'A'. Others
// send the P, D and Y gains, mode 142, the power setpoint and start 129, all flagged false.
// MotorsOn is set in every case, with no reply checked.
void BenchCalMotors::Start()
{
    if (prj_.DeprSetpoint > kMaxDeprSetpoint) prj_.DeprSetpoint = kMaxDeprSetpoint;
    const int hw = cal_.HardwareVer;
    const FlowComSetpoint v = FlowComSetpointValues(prj_.DeprSetpoint, DepressionExponent, FullScaleDepression);
    if (hw == 5) {
        Bytes regs = FlowComSetpointRegisters(v);
        send_(regs, true);
        send_(regs, true);
        send_(Bytes{2, 16, '1', 3}, true);
    } else if (hw == 6) {
        // The same nibble form as every other Zizozivaz value: raw setpoint
        // bytes could be taken for commands.
        send_(zizozivazSetpoint(v, false), true);
        send_(Bytes{'A'}, true);
    } else {
        send_(PGainCommand(cal_), false);
        send_(DGainCommand(cal_), false);
        send_(YGainCommand(cal_), false);
        send_(Bytes{142}, false);
        send_(ControllerSetpointCommand(PowerLevelValue(prj_.PowerLevel)), false);
        send_(Bytes{129}, false);
    }
    motorState().MotorsOn = true;
}

void BenchCalMotors::Stop()
{
    // Clears any owed value, so Flush sends nothing after a stop.
    valueOwed_ = false;
    const int hw = cal_.HardwareVer;
    if (hw == 5) {
        send_(Bytes{2, 16, '0', 3}, true);
    } else if (hw == 6) {
        send_(Bytes{64}, true);
    } else {
        send_(Bytes{130}, false);
        send_(Bytes{143}, false);
    }
    motorState().MotorsOn = false;
}

// Sends the value that matches the hardware: registers on 5, 'B' and 'H' nibbles on 6, and the
// power setpoint elsewhere.
void BenchCalMotors::sendValue()
{
    const int hw = cal_.HardwareVer;
    const FlowComSetpoint v = FlowComSetpointValues(prj_.DeprSetpoint, DepressionExponent, FullScaleDepression);
    if (hw == 5) send_(FlowComSetpointRegisters(v), true);
    else if (hw == 6) send_(zizozivazSetpoint(v, true), true);
    else send_(ControllerSetpointCommand(PowerLevelValue(prj_.PowerLevel)), false);
}

void BenchCalMotors::SpinStep(bool up)
{
    const double sign = up ? 1 : -1;
    if (SpinsSetpoint()) {
        // Stepped in the unit shown: whole millimetres in a metric system,
        // tenths of an inch otherwise.
        const bool metric = UnitSystem != 0;
        const double step = metric ? 1 : 0.1, lo = metric ? 1 : 0.1, hi = metric ? 253 : 99.9;
        double shown = DepressionToDisplay(prj_.DeprSetpoint, UnitSystem);
        // Example: 12.34 shown, stepped up by 0.1, gives round(124.4) * 0.1 = 12.4.
        shown = std::clamp(std::round((shown + step * sign) / step) * step, lo, hi);
        prj_.DeprSetpoint = DepressionFromDisplay(float(shown), UnitSystem);
    } else {
        // Rounded to tenths: 45.27 stepped up gives 45.4.
        double p = std::round((prj_.PowerLevel + 0.1 * sign) * 10) / 10;
        prj_.PowerLevel = float(std::clamp(p, 0.0, 100.0));
    }
    if (!motorState().MotorsOn) return;
    // While the line is busy, only the newest value is owed, and Flush sends it later.
    if (busy()) valueOwed_ = true;
    else sendValue();
}

// Meant to be called again and again: it sends the owed value once, as soon as the line is free.
void BenchCalMotors::Flush()
{
    if (!valueOwed_ || busy()) return;
    valueOwed_ = false;
    if (motorState().MotorsOn) sendValue();
}

}  // namespace brantel
