/*
 * Plays the bench electronics behind the program's serial ports. Bytes arriving through receive
 * are parsed per port by the protocol of the configured hardware version (single lift and motor
 * bytes, doubled-character streams, framed register and drive messages), then turned into calls on
 * the owned BenchModel and recorded in the CommandLog. Replies and streamed frames are built from
 * a model sample turned into sensor counts by countFields or flowComFields, encoded per version
 * and queued per port with a due time, which callers collect through takeDue or takeAll. advanceTo
 * is expected to be called with rising times: it moves the model, presses the take button on its
 * timer and emits the periodic meter and text streams.
 */
#include "Electronics.h"

#include "model/BenchKind.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace brantel::benchsim {

namespace {

constexpr double kCfmPerCmm = 35.31445483391204;
// Step counts for the eight move codes, indexed by the low three bits of the move byte: byte 2
// moves 10 steps closed and byte 36 moves 50 steps open (see liftCommand).
constexpr int kMoveSizes[8] = {1, 2, 10, 20, 50, 100, 150, 200};

// Flow element tables: sensor value -> percent of full flow.
constexpr double kStdX[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
constexpr double kStdY[] = {0,    22.5,  33.5, 39.5, 45, 50.1, 55,    59.5,  63.6, 67.5,   71,
                            74.4, 77.75, 81,   84.1, 87, 89.8, 92.55, 95.28, 98,   100.67, 103.28};
constexpr double kK0X[] = {0, .125, .25, .5,  1, 1.5, 2, 2.5, 3,      3.5,     4,      4.5,
                           5, 5.5,  6,   6.5, 7, 7.5, 8, 8.5, 8.6875, 8.79747, 9.23735};
constexpr double kK0Y[] = {0,    12,   18,   25,   34,   42,   48.3, 54,   59,  63.6,  67.9,  71.8,
                           75.9, 79.5, 83.1, 86.4, 89.6, 92.8, 95.9, 98.7, 100, 100.7, 103.28};
// FlowCom temperature ranges (index 0..16), read as entry n + c/4095 x (entry n+1 - entry n).
constexpr double kFlowComRange[] = {0,   0,      15.77,  32.19,  45.46, 58.95,  68,     78.53, 89.06,
                                    100, 111.67, 124.68, 139.82, 158.7, 185.05, 231.62, 288.97};

// Reads a table backwards by linear interpolation, from percent to sensor value, which requires y
// to rise. Percents at or below the first point give x[0] and those above the last give x[N-1].
// With kStdX/kStdY, 40 percent lies between 39.5 (x 3) and 45 (x 4), so it returns 3 + 0.5 / 5.5,
// about 3.09.
template <size_t N>
double inverseTable(const double (&x)[N], const double (&y)[N], double percent)
{
    if (percent <= y[0]) return x[0];
    for (size_t i = 1; i < N; ++i) {
        if (percent <= y[i]) return x[i - 1] + (percent - y[i - 1]) / (y[i] - y[i - 1]) * (x[i] - x[i - 1]);
    }
    return x[N - 1];
}

// Clamps before rounding, so negative and overflowing values saturate at 0 or hi instead of
// wrapping; the default top is the 16-bit maximum.
int clampCount(double c, int hi = 65535) { return static_cast<int>(std::lround(std::clamp(c, 0.0, double(hi)))); }

// Gives the count that a two-point calibration reads back as value: low at zero and high at
// hiReal. With the depression defaults (990, 2200, 32), 16 inH2O gives 990 + 16 x 1210 / 32 =
// 1595. A zero hiReal returns low instead of dividing by zero.
double linearCount(double value, int low, int high, double hiReal)
{
    if (hiReal == 0) return low;
    return low + value * (high - low) / hiReal;
}

// 1000 ohms at 0 degrees Celsius, rising 3.85 ohms per degree Celsius: 212 F is 100 C and gives
// 1385 ohms.
double platinumOhms(double f) { return 1000.0 + (f - 32.0) / 1.8 * 3.85; }

// Thermistor: resistance at 0..90 degrees Celsius in steps of 1, then 95, 100, 105.
constexpr double kThermistorOhms[] = {
    7352.9,  6988.42, 6643.38, 6317.41, 6009.39, 5718.10, 5442.68, 5182.12, 4935.54, 4702.12, 4481.09, 4271.72,
    4073.33, 3885.28, 3706.99, 3537.9,  3377.47, 3225.23, 3080.7,  2943.46, 2813.11, 2689.26, 2571.54, 2459.64,
    2353.22, 2252.00, 2155.69, 2064.02, 1976.76, 1893.67, 1814.51, 1739.09, 1667.22, 1598.51, 1533.2,  1470.89,
    1411.58, 1354.91, 1300.77, 1249.08, 1199.72, 1152.57, 1107.52, 1064.47, 1023.3,  983.97,  946.02,  909.99,
    875.92,  842.96,  811.42,  780.92,  752.29,  724.59,  698.03,  672.58,  648.23,  624.83,  602.45,  580.9,
    560.34,  540.56,  521.58,  503.35,  485.85,  469.05,  452.92,  437.42,  422.52,  408.21,  394.47,  381.22,
    368.5,   356.27,  344.5,   333.13,  324.24,  311.74,  301.7,   292.02,  282.64,  273.65,  265,     256.67,
    248.61,  240.91,  233.35,  226.14,  219.27,  212.58,  206.13,  177.12,  152.78,  132.28};

// Table index to degrees Celsius: indexes 0..90 are the degrees themselves, and 91, 92 and 93
// stand for 95, 100 and 105.
double thermistorCelsius(size_t i) { return i <= 90 ? static_cast<double>(i) : 90.0 + 5.0 * (i - 90); }

// Interpolates linearly between neighbouring table entries. At or below 0 C it returns the first
// entry, and above 105 C the last, so readings saturate outside the table.
double thermistorOhms(double f)
{
    const double c = (f - 32.0) / 1.8;
    constexpr size_t n = sizeof kThermistorOhms / sizeof kThermistorOhms[0];
    if (c <= 0) return kThermistorOhms[0];
    for (size_t i = 1; i < n; ++i) {
        const double c0 = thermistorCelsius(i - 1), c1 = thermistorCelsius(i);
        if (c <= c1)
            return kThermistorOhms[i - 1] + (c - c0) / (c1 - c0) * (kThermistorOhms[i] - kThermistorOhms[i - 1]);
    }
    return kThermistorOhms[n - 1];
}

// Two uppercase hex digits per byte with no separators, used for the bytes= details in the log.
std::string hex(const uint8_t* d, size_t n)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", d[i]);
        s += buf;
    }
    return s;
}

std::string num(double v, int decimals = 3)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Bytes 96..111 each carry one hex digit as the byte minus 96 in the version 6 commands.
bool isNibbleChar(uint8_t c) { return c >= 96 && c <= 111; }

}  // namespace

const char* portName(Port p)
{
    switch (p) {
    case Port::Sensor: return "sensor";
    case Port::Motor: return "motor";
    case Port::Swirl: return "swirl";
    case Port::Tumble: return "tumble";
    }
    // Reached only for a value outside the four named ports.
    return "?";
}

void CommandLog::add(double time, Port port, const std::string& command, const std::string& detail)
{
    entries_.push_back({time, port, command, detail});
    // Each entry reaches the sink the moment it is added, already formatted.
    if (sink) sink(format(entries_.back()));
}

// Matches the command text exactly and keeps the order in which the entries arrived.
std::vector<CommandLog::Entry> CommandLog::find(const std::string& command) const
{
    std::vector<Entry> r;
    for (const auto& e : entries_)
        if (e.command == command) r.push_back(e);
    return r;
}

std::string CommandLog::format(const Entry& e)
{
    // A move of byte 36 at 1.25 s reads "1.250 sensor move steps=50 bytes=24".
    std::string s = num(e.time) + " " + portName(e.port) + " " + e.command;
    if (!e.detail.empty()) s += " " + e.detail;
    return s;
}

Electronics::Electronics(const SimConfig& config, CommandLog& log) : config_(config), log_(log), model_(config)
{
    // Only the starting format; 'V' and 'W' lift bytes switch it later.
    sixDigit_ = config_.dlgKind == 1;
    // Per-channel zero and span counts, mirrored below into registers 87..102 (zero) and 103..118
    // (span) as high/low byte pairs, so flowComFields reads them back through the register map and
    // register writes can change them.
    trueZero_ = {2000, 2000, 2000, 0, 0, 0, 32760, 32760};
    trueSpan_ = {1000, 1524, 1524, 0, 0, 0, 10000, 10000};
    // Decimal exponent per channel: channels 1, 2 and 9 carry values scaled by ten.
    exponent_.fill(0);
    exponent_[1] = 1;
    exponent_[2] = 1;
    exponent_[9] = 1;
    for (int i = 0; i < 8; ++i) {
        registers_[87 + 2 * i] = trueZero_[i] >> 8;
        registers_[88 + 2 * i] = trueZero_[i] & 255;
        registers_[103 + 2 * i] = trueSpan_[i] >> 8;
        registers_[104 + 2 * i] = trueSpan_[i] & 255;
    }
    // Seeds registers 146/147 in the same scale writeRegister reads back: 28 inH2O x 2.54 x 10 =
    // 711.2, which rounds to 711 and is stored as high byte 2 and low byte 199.
    const int s = static_cast<int>(std::lround(config_.setpoint * 2.54 * std::pow(10.0, exponent_[1])));
    registers_[146] = (s >> 8) & 255;
    registers_[147] = s & 255;
    registers_[152] = config_.exhaust ? 1 : 0;
    // The mask is drawn from a separate generator seeded from the configured seed, so the model's
    // noise sequence is not disturbed; zero is drawn again, so the mask is never 0.
    std::mt19937 pick(config_.seed ^ 0x9E3779B9u);
    do {
        mask_ = static_cast<uint8_t>(pick() & 255);
    } while (mask_ == 0);
    // A non-positive interval leaves -1, which advanceTo treats as never pressing take.
    nextTake_ = config_.takeEveryS > 0 ? config_.takeEveryS : -1;
}

int Electronics::flowComRegister(int r) const
{
    // find avoids the map's operator[], which would insert a zero entry for every register that is
    // only read.
    const auto it = registers_.find(r);
    return it == registers_.end() ? 0 : it->second;
}

void Electronics::queue(Port port, Bytes msg, double now)
{
    // Messages are held with their due time; takeDue releases them once that time has come.
    out_[static_cast<int>(port)].emplace_back(now, std::move(msg));
}

// Delivers in queue order and stops at the first message not yet due, so a message queued later
// with an earlier time waits behind it. The 1e-9 margin lets a message due exactly now pass
// despite rounding.
std::vector<Bytes> Electronics::takeDue(Port port, double now)
{
    auto& q = out_[static_cast<int>(port)];
    std::vector<Bytes> r;
    while (!q.empty() && q.front().first <= now + 1e-9) {
        r.push_back(std::move(q.front().second));
        q.pop_front();
    }
    return r;
}

// Ignores due times and empties the port's queue.
std::vector<Bytes> Electronics::takeAll(Port port)
{
    auto& q = out_[static_cast<int>(port)];
    std::vector<Bytes> r;
    for (auto& m : q) r.push_back(std::move(m.second));
    q.clear();
    return r;
}

void Electronics::pressTake(double now)
{
    // The frame take flag lasts 0.6 s (countFields tests lastNow_ < takeUntil_), while the latch
    // holds until it is acknowledged or until advanceTo drops it 3 s after that window.
    takeUntil_ = now + 0.6;
    takeLatched_ = true;
    log_.add(now, Port::Sensor, "take-button");
}

void Electronics::setRange(int range, double now)
{
    // The model opens its settle window only when the range actually changes.
    model_.setRange(range);
    log_.add(now, Port::Sensor, "range-switch", "range=" + std::to_string(range));
}

void Electronics::setExhaust(bool exhaust, double now)
{
    model_.setExhaust(exhaust);
    // Only bit 0 of register 152 follows the direction; its other bits keep their values.
    registers_[152] = (registers_[152] & ~1) | (exhaust ? 1 : 0);
    log_.add(now, Port::Sensor, exhaust ? "exhaust" : "intake");
}

void Electronics::advanceTo(double now)
{
    model_.advanceTo(now);
    lastNow_ = now;
    if (nextTake_ > 0 && now >= nextTake_) {
        pressTake(now);
        // The next press is scheduled from the actual time, so a late call does not set off a
        // burst of presses to catch up.
        nextTake_ = now + config_.takeEveryS;
    }
    // With the 0.6 s window this comes 3.6 s after the press.
    if (takeLatched_ && now > takeUntil_ + 3.0) takeLatched_ = false;  // nobody acknowledged
    // The floor of 0.01 s keeps a zero or negative interval from producing a frame on every call.
    const double interval = std::max(0.01, config_.streamIntervalS);
    // The hardware version 8 text models stream without being asked; a handshake pauses them for a
    // second unless byte 7 resumes them earlier.
    if (config_.hardwareVer == 8 && config_.benchModel != 5) {
        if (!streaming_ && now >= streamPausedUntil_) streaming_ = true;
        // At most one frame per call; after a long gap missed frames are not sent afterwards.
        if (streaming_ && now >= nextStream_) {
            auto f = countFields(model_.sample());
            queue(Port::Sensor, encodeProductText(f, config_.benchModel, mask_), now);
            nextStream_ = now + interval;
        }
    }
    // The swirl and tumble meters stream on every version at the same interval, from a sample of
    // their own whose noise differs from that of any sensor frame.
    if (now >= nextMeter_) {
        const auto s = model_.sample();
        // The meters report whole numbers limited to plus or minus 9999.
        auto clip = [](double v) { return static_cast<int>(std::lround(std::clamp(v, -9999.0, 9999.0))); };
        queue(Port::Swirl, encodeSwirlMeter(clip(s.swirl)), now);
        queue(Port::Tumble, encodeTumbleMeter(clip(s.tumbleLeft), clip(s.tumbleRight)), now);
        nextMeter_ = now + interval;
    }
}

// The second of two equal bytes within 0.3 s is a repeat. Every byte updates the time, and a
// repeat clears last, so a quick 'X', 'X', 'X' gives commands at the first and third bytes.
bool Electronics::isRepeat(Dedup& d, uint8_t b, double now)
{
    const bool repeat = d.last == b && now - d.time < 0.3;
    // A repeat is the second half of a doubled character: the next identical
    // byte starts a new command again.
    d.last = repeat ? -1 : b;
    d.time = now;
    return repeat;
}

void Electronics::receive(Port port, const uint8_t* data, size_t n, double now)
{
    // The model is brought up to the arrival time before any command acts. Parser state persists
    // between calls, so a message may be split across several receive calls.
    model_.advanceTo(now);
    lastNow_ = now;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = data[i];
        if (port == Port::Sensor) {
            sensorByte(b, now);
        } else if (port == Port::Motor) {
            if (config_.hardwareVer == 9) driveByte(b, now);
            else motorControllerByte(b, now, Port::Motor);
        } else {
            // The swirl and tumble ports take no input; anything sent to them is only logged.
            log_.add(now, port, "unexpected", "bytes=" + hex(&b, 1));
        }
    }
}

void Electronics::answerRequest(double now)
{
    model_.advanceTo(now);
    // The reply is sampled at the request time but becomes due only after the configured reply
    // delay.
    queue(Port::Sensor, sensorFrame(model_.sample()), now + config_.replyDelayS);
}

void Electronics::sensorByte(uint8_t b, double now)
{
    const int hw = config_.hardwareVer;
    // Hardware versions 5 and 10 send framed messages, parsed in flowComByte.
    if (hw == 5 || hw == 10) return flowComByte(b, now);
    if (hw == 6) {
        // Version 6: a 'C' outside command arguments skips the pairing below and counts toward a
        // request; two of them no more than 0.5 s apart answer one.
        if (b == 'C' && zzArgsWanted_ == 0) {
            if (now - requestTime_ > 0.5) zzRequest_ = 0;
            requestTime_ = now;
            if (++zzRequest_ == 2) {
                zzRequest_ = 0;
                log_.add(now, Port::Sensor, "request", "CC");
                answerRequest(now);
            }
            return;
        }
        // Every character comes doubled; a request may fall between the two.
        if (pairPending_ < 0) {
            // The first byte of a pair is held; an equal second byte completes the character,
            // while a different one logs the held byte as unpaired and becomes the new held byte.
            pairPending_ = b;
        } else if (pairPending_ == b) {
            pairPending_ = -1;
            zizozivazChar(b, now);
        } else {
            const uint8_t lone = static_cast<uint8_t>(pairPending_);
            log_.add(now, Port::Sensor, "unpaired", "bytes=" + hex(&lone, 1));
            pairPending_ = b;
        }
        return;
    }
    // The version 8 text models accept only the handshake bytes.
    if (hw == 8 && config_.benchModel != 5) {
        if (b == 10) {
            streaming_ = false;
            streamPausedUntil_ = now + 1.0;
            // The handshake answer is eight copies of the mask byte.
            queue(Port::Sensor, Bytes(8, mask_), now + config_.replyDelayS);
            log_.add(now, Port::Sensor, "handshake", "mask=" + hex(&mask_, 1));
        } else if (b == 7) {
            streaming_ = true;
            nextStream_ = now + 0.02;
            log_.add(now, Port::Sensor, "handshake-end");
        } else {
            log_.add(now, Port::Sensor, "unknown", "bytes=" + hex(&b, 1));
        }
        return;
    }
    // On a DCVer 1 setup, bytes of 128 and above on the sensor port go to the motor controller
    // parser.
    if (b >= 128) {
        if (config_.dcVer == 1) motorControllerByte(b, now, Port::Sensor);
        else log_.add(now, Port::Sensor, "unknown", "bytes=" + hex(&b, 1));
        return;
    }
    if (b == 'S') {
        // Version 2 answers every single 'S'; the other versions need two 'S' no more than 0.5 s
        // apart, and a third starts a new count.
        if (hw == 2) {
            log_.add(now, Port::Sensor, "request", "S");
            answerRequest(now);
            return;
        }
        if (now - requestTime_ > 0.5) requestCount_ = 0;
        requestTime_ = now;
        if (++requestCount_ == 2) {
            requestCount_ = 0;
            log_.add(now, Port::Sensor, "request", "SS");
            answerRequest(now);
        }
        return;
    }
    // On versions 12 and 8 an 'F' acknowledges take, and a doubled 'F' counts only once.
    if (b == 'F' && (hw == 12 || hw == 8)) {
        if (!isRepeat(ackDedup_, b, now)) takeAcknowledged(now, "FF");
        return;
    }
    // These versions send every lift byte twice, and isRepeat drops the echo.
    const bool doubled = hw == 3 || hw == 4 || hw == 7 || hw == 9 || hw == 11;
    if (doubled && isRepeat(liftDedup_, b, now)) return;
    liftCommand(b, now);
}

void Electronics::takeAcknowledged(double now, const char* how)
{
    // Clearing the window as well drops the take flag from the next frame at once.
    takeLatched_ = false;
    takeUntil_ = -1;
    log_.add(now, Port::Sensor, "take-ack", how);
}

void Electronics::liftCommand(uint8_t b, double now)
{
    const int hw = config_.hardwareVer;
    auto move = [&](int steps, const char* what) {
        released_ = false;
        model_.moveLift(steps);
        log_.add(now, Port::Sensor, what, "steps=" + std::to_string(steps) + " bytes=" + hex(&b, 1));
    };
    // Bytes 0..7 close and 32..39 open by the same table: byte 2 moves -10 steps and byte 34 moves
    // +10.
    if (b <= 7) return move(-kMoveSizes[b], "move");
    if (b >= 32 && b <= 39) return move(kMoveSizes[b - 32], "move");
    // Version 9 also drives the fuel valve: bytes 16..23 close it and 48..55 open it, with the
    // same sizes.
    if (hw == 9 && ((b >= 16 && b <= 23) || (b >= 48 && b <= 55))) {
        const int steps = b >= 48 ? kMoveSizes[b - 48] : -kMoveSizes[b - 16];
        model_.moveFuelValve(steps);
        log_.add(now, Port::Sensor, "fuel-move", "steps=" + std::to_string(steps) + " bytes=" + hex(&b, 1));
        return;
    }
    switch (b) {
    // 'X' and 'Y' move 1000 steps, a full inch, open or closed.
    case 'X': return move(1000, "move");
    case 'Y': return move(-1000, "move");
    case 'T':
        // The steps still owed stay in the model, so movingSteps keeps reporting them after the
        // stop.
        model_.stopMotion();
        log_.add(now, Port::Sensor, "stop");
        return;
    case 'U':
        model_.clearMotion();
        log_.add(now, Port::Sensor, "clear");
        return;
    case 'V':
        sixDigit_ = true;
        log_.add(now, Port::Sensor, "indicator", "format=six-digit");
        return;
    case 'W':
        sixDigit_ = false;
        log_.add(now, Port::Sensor, "indicator", "format=five-digit");
        return;
    case 'N':
        tumbleSelected_ = true;
        log_.add(now, Port::Sensor, "select", "meter=tumble");
        return;
    case 'M':
        tumbleSelected_ = false;
        log_.add(now, Port::Sensor, "select", "meter=swirl");
        return;
    case 'O':
        model_.clearMotion();
        // Release forgets pending moves and sets released_; the next lift move clears it again.
        released_ = true;
        log_.add(now, Port::Sensor, "release");
        return;
    default: log_.add(now, Port::Sensor, "unknown", "bytes=" + hex(&b, 1));
    }
}

// Motor controller of its own (DCVer 1). Command bytes are 129..143 and their
// values 192..255, so a command byte repeated at once marks a doubled stream
// whose values then come in pairs; a text sent twice over also parses.
void Electronics::motorControllerByte(uint8_t b, double now, Port port)
{
    // Number of value bytes each command takes: 138, 139 and 141 take one, 140 takes two, and the
    // rest take none.
    auto argCount = [](int cmd) -> size_t {
        switch (cmd) {
        case 138:
        case 139:
        case 141: return 1;
        case 140: return 2;
        default: return 0;
        }
    };
    if (b >= 129 && b <= 143) {
        // The same command byte again before any of its values arrives marks a doubled stream, and
        // the repeat itself is swallowed.
        if (mcCmd_ == b && mcArgs_.empty() && !mcDoubled_ && mcPending_ < 0) {
            mcDoubled_ = true;
            return;
        }
        // A new command byte arriving while an earlier one still waits for values abandons the
        // earlier one and logs it as incomplete.
        if (mcCmd_ >= 0) {
            const uint8_t c = static_cast<uint8_t>(mcCmd_);
            log_.add(now, port, "incomplete", "bytes=" + hex(&c, 1));
        }
        mcCmd_ = -1;
        mcArgs_.clear();
        mcDoubled_ = false;
        mcPending_ = -1;
        const size_t want = argCount(b);
        if (want == 0) {
            // Commands without values are deduplicated by time, so a doubled 129 129 starts the
            // motors once.
            if (isRepeat(mcDedup_, b, now)) return;
            motorControllerCommand(b, {}, now, port);
            return;
        }
        // A command that takes values resets the deduplication, so its own echo is caught by the
        // check above instead.
        mcDedup_.last = -1;
        mcCmd_ = b;
        mcWanted_ = want;
        return;
    }
    if (b < 192 || mcCmd_ < 0) {
        // Second half of a doubled value that completed a command.
        if (b >= 192 && mcDedup_.last == b && now - mcDedup_.time < 0.3) {
            mcDedup_.last = -1;
            return;
        }
        log_.add(now, port, "unknown", "bytes=" + hex(&b, 1));
        return;
    }
    // In a doubled stream the first byte of each pair is held and the second supplies the value; a
    // mismatch is logged, but the second byte is still used.
    if (mcDoubled_) {
        if (mcPending_ < 0) {
            mcPending_ = b;
            return;
        }
        if (mcPending_ != b) log_.add(now, port, "unpaired", "bytes=" + hex(&b, 1));
        mcPending_ = -1;
    }
    mcArgs_.push_back(b);
    // The parser state is cleared before dispatch so that the command runs with a fresh parser.
    if (mcArgs_.size() == mcWanted_) {
        const uint8_t cmd = static_cast<uint8_t>(mcCmd_);
        auto args = mcArgs_;
        mcCmd_ = -1;
        mcArgs_.clear();
        mcDoubled_ = false;
        mcDedup_ = {-1, now};
        motorControllerCommand(cmd, args, now, port);
    }
}

void Electronics::motorControllerCommand(uint8_t cmd, const std::vector<uint8_t>& a, double now, Port port)
{
    Bytes raw{cmd};
    raw.insert(raw.end(), a.begin(), a.end());
    const std::string bytes = " bytes=" + hex(raw.data(), raw.size());
    // Stores the gain only when it lies within its limits; the attempt is logged either way, as
    // gain or bad-gain.
    auto gain = [&](const char* name, int index, int value, int lo, int hi) {
        const bool ok = value >= lo && value <= hi;
        if (ok) gains_[index] = value;
        log_.add(now, port, ok ? "gain" : "bad-gain", std::string(name) + "=" + std::to_string(value) + bytes);
    };
    switch (cmd) {
    case 129:
        model_.setMotors(true);
        log_.add(now, port, "motors-start", bytes.substr(1));
        return;
    case 130:
        model_.setMotors(false);
        log_.add(now, port, "motors-stop", bytes.substr(1));
        return;
    case 142:
        model_.setPowerMode(true);
        log_.add(now, port, "mode", "power" + bytes);
        return;
    case 143:
        model_.setPowerMode(false);
        log_.add(now, port, "mode", "depression" + bytes);
        return;
    // The value is the byte less an offset: byte 200 gives P = 28, which lies within 20..83 and is
    // stored in slot 0.
    case 138: return gain("P", 0, a[0] - 172, 20, 83);
    case 139: return gain("Y", 2, a[0] - 175, 17, 77);
    case 141: return gain("D", 1, a[0] - 155, 37, 99);
    case 140: {
        // Two six-bit digits above 192, low digit first: bytes 216 and 196 give 24 + 64 x 4 = 280,
        // which is 28.0 inH2O in depression mode or 280 / 1999 x 100, about 14.01 percent, in
        // power mode.
        const int d = (a[0] - 192) + 64 * (a[1] - 192);
        if (model_.powerMode()) {
            model_.setPower(d / 1999.0 * 100.0);
            log_.add(now, port, "power", "percent=" + num(model_.power(), 2) + " d=" + std::to_string(d) + bytes);
        } else {
            model_.setSetpoint(d / 10.0);
            log_.add(now, port, "setpoint", "inH2O=" + num(model_.setpoint(), 2) + " d=" + std::to_string(d) + bytes);
        }
        return;
    }
    default: log_.add(now, port, "unknown", bytes.substr(1));
    }
}

// Motor drive of HardwareVer 9: STX, station, text, XOR of station and text as
// two hex digits, CR.
void Electronics::driveByte(uint8_t b, double now)
{
    if (b == 2) {
        // A new STX drops any unfinished frame and logs it as incomplete.
        if (driveOpen_ && !driveBuf_.empty()) log_.add(now, Port::Motor, "drive-incomplete", driveBuf_);
        driveOpen_ = true;
        driveBuf_.clear();
        return;
    }
    if (!driveOpen_) {
        log_.add(now, Port::Motor, "unknown", "bytes=" + hex(&b, 1));
        return;
    }
    if (b == 13) {
        driveOpen_ = false;
        driveFrame(driveBuf_, now);
        driveBuf_.clear();
        return;
    }
    driveBuf_ += static_cast<char>(b);
    // A frame longer than 64 bytes is dropped and later bytes are ignored until the next STX.
    if (driveBuf_.size() > 64) {
        log_.add(now, Port::Motor, "drive-overlong");
        driveOpen_ = false;
        driveBuf_.clear();
    }
}

void Electronics::driveFrame(const std::string& body, double now)
{
    // The shortest frame is a two-character station, one text character and the two check digits.
    if (body.size() < 5) {
        log_.add(now, Port::Motor, "drive-short", body);
        return;
    }
    const std::string payload = body.substr(0, body.size() - 2);
    unsigned x = 0;
    for (char c : payload) x ^= static_cast<uint8_t>(c);
    // The check digits are compared as text with the two hexDigits of the XOR of station and text,
    // so a frame whose check does not match is logged and ignored.
    if (hexDigits(x, 2) != body.substr(body.size() - 2)) {
        log_.add(now, Port::Motor, "drive-bad-check", body);
        return;
    }
    const std::string station = payload.substr(0, 2);
    const std::string text = payload.substr(2);
    const std::string where = "station=" + station + " text=" + text;
    if (text == "001") {
        model_.setMotors(true);
        log_.add(now, Port::Motor, "motors-start", where);
    } else if (text == "000") {
        model_.setMotors(false);
        log_.add(now, Port::Motor, "motors-stop", where);
    } else if (text.size() == 14 && text.rfind("07A0710000000", 0) == 0) {
        // Only the fourteenth character differs between the two mode texts: '0' selects power
        // mode, anything else depression.
        drivePowerMode_ = text[13] == '0';
        model_.setPowerMode(drivePowerMode_);
        log_.add(now, Port::Motor, "mode", std::string(drivePowerMode_ ? "power " : "depression ") + where);
    } else if (text.size() == 8 && text.rfind("01", 0) == 0 &&
               std::all_of(text.begin() + 2, text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // "01" plus six decimal digits sets the level: "01001008" gives 1008, which is 16.8
        // percent in power mode or 28.0 inH2O in depression mode.
        const int v = std::stoi(text.substr(2));
        if (drivePowerMode_) {
            model_.setPower(v / 60.0);
            log_.add(now, Port::Motor, "power",
                     "percent=" + num(model_.power(), 2) + " v=" + std::to_string(v) + " " + where);
        } else {
            model_.setSetpoint(v / 36.0);
            log_.add(now, Port::Motor, "setpoint",
                     "inH2O=" + num(model_.setpoint(), 2) + " v=" + std::to_string(v) + " " + where);
        }
    } else {
        log_.add(now, Port::Motor, "drive-unknown", where);
    }
}

// FlowCom messages: STX, a code, fixed arguments, ETX. The bench calibration
// window may send every character doubled; a second STX says so.
void Electronics::flowComByte(uint8_t b, double now)
{
    if (fcMsg_.empty()) {
        // Before an STX every byte is logged and discarded.
        if (b == 2) fcMsg_.push_back(b);
        else log_.add(now, Port::Sensor, "unknown", "bytes=" + hex(&b, 1));
        return;
    }
    // A second STX straight after the first marks every later character as doubled.
    if (fcMsg_.size() == 1 && b == 2 && !fcDoubled_) {
        fcDoubled_ = true;
        return;
    }
    // In doubled mode the first byte of each pair is dropped without comparison, and the second is
    // kept.
    if (fcDoubled_) {
        if (fcPending_ < 0) {
            fcPending_ = b;
            return;
        }
        fcPending_ = -1;
    }
    fcMsg_.push_back(b);
    size_t want = 0;
    // Full message lengths, STX and ETX included: code 19 is 3 bytes, 13 and 5 are 5, and 16 is 4.
    // An unknown code discards the message at once.
    switch (fcMsg_[1]) {
    case 19: want = 3; break;
    case 13: want = 5; break;
    case 16: want = 4; break;
    case 5: want = 5; break;
    default:
        log_.add(now, Port::Sensor, "unknown", "bytes=" + hex(fcMsg_.data(), fcMsg_.size()));
        fcMsg_.clear();
        fcDoubled_ = false;
        return;
    }
    if (fcMsg_.size() < want) return;
    const auto m = fcMsg_;
    fcMsg_.clear();
    fcDoubled_ = false;
    // A complete message must end in ETX (3), or it is logged and discarded.
    if (m.back() != 3) {
        log_.add(now, Port::Sensor, "bad-message", "bytes=" + hex(m.data(), m.size()));
        return;
    }
    flowComMessage(m, now);
}

void Electronics::flowComMessage(const std::vector<uint8_t>& m, double now)
{
    const std::string bytes = "bytes=" + hex(m.data(), m.size());
    switch (m[1]) {
    case 19:
        log_.add(now, Port::Sensor, "request", bytes);
        answerRequest(now);
        return;
    case 13: return writeRegister(m[2], m[3], now);
    case 16:
        // '1' starts the motors and any other byte stops them.
        model_.setMotors(m[2] == '1');
        log_.add(now, Port::Sensor, m[2] == '1' ? "motors-start" : "motors-stop", bytes);
        return;
    case 5:
        if (m[2] == 18) {
            // The range is a digit '1'..'9' or 'A' for 10: '3' gives 51 - 48 = 3. Any other byte
            // gives a number that changeRange turns away.
            const int n = m[3] == 'A' ? 10 : m[3] - 48;
            log_.add(now, Port::Sensor, "range", "n=" + std::to_string(n) + " " + bytes);
            changeRange(n, now);
        } else if (m[2] == 4) {
            const bool exhaust = m[3] == '1';
            setExhaust(exhaust, now);
            // On test-pressure code 5 a change of direction also stops running motors.
            if (config_.pressureCode == 5 && model_.motorsOn()) {
                model_.setMotors(false);
                log_.add(now, Port::Sensor, "motors-stop", "reason=direction");
            }
        } else {
            log_.add(now, Port::Sensor, "unknown", bytes);
        }
        return;
    }
}

void Electronics::changeRange(int n, double now)
{
    // Only ranges 1..10 are accepted; other values are logged, and the model is left as it was.
    if (n < 1 || n > 10) {
        log_.add(now, Port::Sensor, "bad-range", "n=" + std::to_string(n));
        return;
    }
    model_.setRange(n);
    // Zizozivaz electronics, and FlowCom ones on test-pressure code 5, switch
    // the flow element with the motors off; the program restarts them once
    // the readings have settled. Other FlowCom changes keep them running.
    const bool stops = config_.hardwareVer == 6 || config_.pressureCode == 5;
    if (stops && model_.motorsOn()) {
        model_.setMotors(false);
        log_.add(now, Port::Sensor, "motors-stop", "reason=range");
    }
}

void Electronics::writeRegister(int r, int value, double now)
{
    // Only the low byte is stored.
    registers_[r] = value & 255;
    log_.add(now, Port::Sensor, "register", "r=" + std::to_string(r) + " value=" + std::to_string(value & 255));
    if (r == 0) {
        // Register 0 written with bit 0x40 clear while take is latched acknowledges it.
        if (!(value & 0x40) && takeLatched_) takeAcknowledged(now, "register");
    } else if (r == 146 || r == 147) {
        // The setpoint is the high/low pair 146/147, so writing one byte recomputes it with the
        // other's old value until both are written.
        const int s = registers_[146] * 256 + registers_[147];
        model_.setSetpoint(s / 2.54 / std::pow(10.0, exponent_[1]));
        log_.add(now, Port::Sensor, "setpoint", "inH2O=" + num(model_.setpoint(), 2) + " s=" + std::to_string(s));
    } else if (r == 152) {
        // Bit 0 of register 152 selects exhaust, the same bit setExhaust keeps.
        model_.setExhaust(value & 1);
        log_.add(now, Port::Sensor, (value & 1) ? "exhaust" : "intake");
    }
}

void Electronics::zizozivazChar(uint8_t c, double now)
{
    if (zzArgsWanted_ > 0) {
        // A 'B' whose first argument is not a nibble byte carries its setpoint as two raw bytes
        // instead of four nibbles.
        if (zzCmd_ == 'B' && zzArgs_.empty() && !isNibbleChar(c)) {
            zzRaw_ = true;
            zzArgsWanted_ = 2;
        }
        zzArgs_.push_back(c);
        if (zzArgs_.size() == zzArgsWanted_) {
            zzArgsWanted_ = 0;
            zizozivazCommand(zzCmd_, zzArgs_, now);
            zzArgs_.clear();
            zzRaw_ = false;
        }
        return;
    }
    // 'B', 'H' and 'D' wait for four argument characters and 'G' for two; the other characters act
    // at once or fall through to the lift commands.
    switch (c) {
    case 'B':
    case 'H':
    case 'D':
        zzCmd_ = static_cast<char>(c);
        zzArgsWanted_ = 4;
        zzArgs_.clear();
        return;
    case 'G':
        zzCmd_ = 'G';
        zzArgsWanted_ = 2;
        zzArgs_.clear();
        return;
    case 'A':
        model_.setMotors(true);
        log_.add(now, Port::Sensor, "motors-start", "bytes=41");
        return;
    case '@':
        model_.setMotors(false);
        log_.add(now, Port::Sensor, "motors-stop", "bytes=40");
        return;
    case 'E': return setExhaust(false, now);
    case 'F': return setExhaust(true, now);
    default: liftCommand(c, now);
    }
}

void Electronics::zizozivazCommand(char cmd, const std::vector<uint8_t>& a, double now)
{
    const std::string bytes = "bytes=" + std::string(1, cmd) + hex(a.data(), a.size());
    // Each argument byte is one hex digit, most significant first: "`blg" gives 0, 2, 12, 7, which
    // is 711, so 'B' sets about 27.99 inH2O. A non-nibble byte fails the parse.
    auto nibbles = [&](size_t from, size_t count, int& out) {
        out = 0;
        for (size_t i = from; i < from + count; ++i) {
            if (!isNibbleChar(a[i])) return false;
            out = out * 16 + (a[i] - 96);
        }
        return true;
    };
    int v = 0;
    switch (cmd) {
    case 'B': {
        // The raw form is low byte first.
        if (zzRaw_) v = a[0] + 256 * a[1];
        else if (!nibbles(0, 4, v)) break;
        model_.setSetpoint(v / 2.54 / std::pow(10.0, exponent_[1]));
        log_.add(now, Port::Sensor, "setpoint",
                 "inH2O=" + num(model_.setpoint(), 2) + " s=" + std::to_string(v) + (zzRaw_ ? " raw " : " ") + bytes);
        return;
    }
    case 'H':
        if (!nibbles(0, 4, v)) break;
        log_.add(now, Port::Sensor, "setpoint-fraction", "f=" + std::to_string(v) + " " + bytes);
        return;
    case 'G': {
        if (!nibbles(0, 2, v)) break;
        int n = v;
        // The value may be a character code: nibbles 3 and 1 give 0x31, '1', so range 1, and 0x41
        // 'A' gives 10. Other values are used as they are, so 0x05 gives range 5.
        if (v >= '1' && v <= '9') n = v - '0';
        else if (v == 'A') n = 10;
        log_.add(now, Port::Sensor, "range", "n=" + std::to_string(n) + " " + bytes);
        changeRange(n, now);
        return;
    }
    case 'D': {
        int r = 0, d = 0;
        // Two nibbles for the register, then two for its value.
        if (!nibbles(0, 2, r) || !nibbles(2, 2, d)) break;
        writeRegister(r, d, now);
        return;
    }
    }
    // Reached when a nibble argument fails to parse.
    log_.add(now, Port::Sensor, "bad-message", bytes);
}

FrameFields Electronics::countFields(const BenchSample& s)
{
    const SimConfig& c = config_;
    FrameFields f;
    // Depression and pitot go through the same two-point scaling the program reads them with.
    f.deprCount = clampCount(linearCount(s.depressionInH2O, c.deprLow, c.deprHigh, c.deprHiReal));
    f.pitotCount = clampCount(linearCount(s.pitotInH2O, c.pitotLow, c.pitotHigh, c.pitotHiReal));
    // On version 7 the aux channel carries the air temperature and the range word the humidity,
    // each scaled between its low and high real values.
    if (c.hardwareVer == 7) {
        // The aux channel carries the air temperature, the range word the humidity.
        f.auxCount = clampCount(linearCount(s.temp1F - c.auxLoReal, c.auxLow, c.auxHigh, c.auxHiReal - c.auxLoReal));
        f.rangeWord = clampCount(linearCount(s.humidityPct - c.rhLoReal, c.rhLow, c.rhHigh, c.rhHiReal - c.rhLoReal));
    } else {
        std::uniform_int_distribution<int> jitter(0, 60);
        // The range word is (range - 1) x 512 plus 0..60 of jitter, with the range clamped to
        // 1..9: range 2 gives 512..572. Drawing the jitter from the model's generator also moves
        // its noise sequence.
        f.rangeWord = (std::clamp(s.range, 1, 9) - 1) * 512 + jitter(model_.rng());
        // The aux count carries swirl only when the swirl code is 5; otherwise it sits at its low
        // count.
        f.auxCount = c.swirlCode == 5 ? clampCount(linearCount(s.swirl - c.auxLoReal, c.auxLow, c.auxHigh,
                                                               c.auxHiReal - c.auxLoReal))
                                      : c.auxLow;
    }
    // Flow element count for the bench kind, the inverse of the program's
    // conversion with these calibration counts.
    double p = std::max(0.0, s.meterPercent);
    // The FD375KD scales its reading by the range word.
    if (c.benchKind == BenchKind::FD375KD && c.hardwareVer != 7 && f.rangeWord >= 0 && f.rangeWord <= 4095)
        p /= 1.0 + (f.rangeWord - 2800) / 8000.0;
    const double span = c.flowHigh - c.flowLow;
    using namespace BenchKind;
    const int k = c.benchKind;
    double flowCount = 0;
    // These kinds read the count as linear in percent of range, scaled by flowHiReal.
    if (k == IdealOrifice || k == FD375KD || k == SonicFlow || k == PitotAndPipe || k == IntAero || k == DwyerDS) {
        flowCount = c.flowLow + p * span / c.flowHiReal;  // percent of range, linear
    } else if (k == FlowCom || (k >= FlowDataRegular && k <= FlowDataHighFlow) || k == JKMStandard ||
               k == FlowData2Temp || k == AirSpeed || k == FMA) {
        // These kinds read a count that rises with the square of the flow: 50 percent gives 990 +
        // 0.25 x 2210, which rounds to 1543, with the default counts.
        flowCount = c.flowLow + (p / 100.0) * (p / 100.0) * span;  // differential pressure
    } else if (k == RR105 || k == MeriamLFE) {
        // These kinds read the count as linear in percent of the 0..100 span, whatever flowHiReal
        // is.
        flowCount = c.flowLow + (p / 100.0) * span;  // laminar element
    } else if (k == SF110) {
        // The sensor value from the table is scaled by span x flowHiReal / 1975.
        flowCount = c.flowLow + inverseTable(kK0X, kK0Y, p) * span * c.flowHiReal / 1975.0;
    } else {
        flowCount = c.flowLow + inverseTable(kStdX, kStdY, p) * span * c.flowHiReal / 1975.0;
    }
    f.flowCount = clampCount(flowCount);
    auto tempCount = [&](double tempF, int channel) {
        const int kind = channel == 1 ? c.tempKind1 : c.tempKind2;
        const double r = kind == 1 ? platinumOhms(tempF) : thermistorOhms(tempF);
        const double br = c.bridgeResistor(channel);
        // Kind 0 (and every probe on version 2) is read by a plain divider,
        // any other kind through the bridge.
        if (c.hardwareVer == 2 || kind == 0) return clampCount(4095.0 * r / (r + br), 4095);
        // The bridge reading is the offset from half the reference, times the gain and 4096: at 70
        // F on version 11 defaults, 1081.28 ohms against 994.5 gives 0.5209, so 0.0209 x 10.43 x
        // 4096 comes to about 893 counts.
        return clampCount((r / (r + br) - 0.5) * c.rtdGain(channel) * 4096.0, 4095);
    };
    f.temp1Count = tempCount(s.temp1F, 1);
    f.temp2Count = tempCount(s.temp2F, 2);
    f.aux2Count = 1500;
    f.intake = !s.exhaust;
    // The frame flag follows only the 0.6 s window; versions 12 and 8 binary replace it with the
    // latch in sensorFrame.
    f.take = lastNow_ < takeUntil_;
    f.liftValid = c.liftIndicator;
    // Version 2 always uses the six-digit format.
    f.lift = (c.hardwareVer == 2 || sixDigit_) ? liftSixDigit(s.liftIn, c.liftMetric)
                                               : liftFiveDigit(s.liftIn, c.liftMetric);
    // The frame's moving field is 0 when idle and otherwise between 1 and 255, so a long move
    // saturates.
    f.moving = s.movingSteps > 0 ? std::clamp(s.movingSteps, 1, 255) : 0;
    f.swirl = static_cast<int>(std::lround(std::clamp(s.swirl, -9999.0, 9999.0)));
    f.tumbleLeft = static_cast<int>(std::lround(std::clamp(s.tumbleLeft, -9999.0, 9999.0)));
    f.tumbleRight = static_cast<int>(std::lround(std::clamp(s.tumbleRight, -9999.0, 9999.0)));
    f.tumbleInFrame = tumbleSelected_;
    // engineering values
    f.range = s.range;
    f.depressionInH2O = s.depressionInH2O;
    // The target is the setpoint only while the motors run in depression mode; otherwise it echoes
    // the current reading.
    f.targetDepressionInH2O = model_.motorsOn() && !model_.powerMode() ? model_.setpoint() : s.depressionInH2O;
    f.pitotInH2O = s.pitotInH2O;
    f.airSpeedFps = s.airSpeedFps;
    f.flowCfm = s.flowCfm;
    f.temp1F = s.temp1F;
    f.metric = c.metric;
    f.flowInCmm = c.flowInCmm;
    f.pitotSpeedMode = true;
    // Flow above 105 percent of the current range's full flow is flagged out of range.
    f.outOfRange = s.meterPercent > 105.0;
    return f;
}

FlowComFields Electronics::flowComFields(const BenchSample& s)
{
    FlowComFields f;
    // Version 6 shows take only during the 0.6 s window, while versions 5 and 10 show it until it
    // is acknowledged.
    const bool take = config_.hardwareVer == 6 ? lastNow_ < takeUntil_ : takeLatched_;
    // Status bits: 0x20 motors on, 0x40 take, and 0x80 lift indicator present, this last only on
    // version 6.
    f.status = (model_.motorsOn() ? 0x20 : 0) | (take ? 0x40 : 0) |
               (config_.hardwareVer == 6 && config_.liftIndicator ? 0x80 : 0);
    const double pct = std::max(0.0, s.meterPercent) / 100.0;
    f.fullScale = fullScale_;
    // Flow rises with the square of the fraction of range: 50 percent gives 2000 + 0.25 x
    // fullScale_ x 32768 / 1000 with the initial channel 0 values.
    f.flowCount = clampCount(trueZero_[0] + pct * pct * fullScale_ * 32768.0 / trueSpan_[0]);
    auto pressureCount = [&](double inH2O, int i) {
        // Inches are scaled by 2.54 and the channel's power of ten: 28 inH2O on channel 1 gives
        // 2000 + 711.2 x 32768 / 1524, which is 17292.
        return clampCount(trueZero_[i] + inH2O * 2.54 * std::pow(10.0, exponent_[i]) * 32768.0 / trueSpan_[i]);
    };
    f.deprCount = pressureCount(s.depressionInH2O, 1);
    f.pitotCount = pressureCount(s.pitotInH2O, 2);
    f.swirlWord = clampCount(trueZero_[6] +
                             s.swirl * std::pow(10.0, exponent_[6]) * (65520.0 - trueZero_[6]) / trueSpan_[6]);
    if (config_.swirlCode == 7)
        f.auxCount = clampCount(trueZero_[7] + s.swirl * std::pow(10.0, exponent_[7]) * (65520.0 - trueZero_[7]) /
                                                   (1.84 * trueSpan_[7]));
    else f.auxCount = trueZero_[7];
    // Picks the first band 1..15 whose upper entry lies above the temperature, and the count is
    // the fraction across it: 70 F falls in band 6 (68 to 78.53), giving 2 / 10.53 x 4095, so 778.
    // From 288.97 upward it saturates at band 15, count 4095.
    auto temperature = [](double tempF, int& index, int& count) {
        index = 15;
        count = 4095;
        for (int n = 1; n <= 15; ++n) {
            if (tempF < kFlowComRange[n + 1]) {
                index = n;
                const double width = kFlowComRange[n + 1] - kFlowComRange[n];
                count = clampCount(width > 0 ? (tempF - kFlowComRange[n]) / width * 4095.0 : 0, 4095);
                return;
            }
        }
    };
    temperature(s.temp1F, f.temp1Index, f.temp1Count);
    temperature(s.temp2F, f.temp2Index, f.temp2Count);
    // CFM times 60 over the CFM per CMM gives cubic metres per hour, scaled by ten through channel
    // 9's exponent: 100 CFM gives 1699.
    f.flowWord = clampCount(s.flowCfm * 60.0 * std::pow(10.0, exponent_[9]) / kCfmPerCmm);
    f.exponent = exponent_;
    // Zero and span are read back from the registers, so register writes show up in the next
    // frame.
    for (int i = 0; i < 8; ++i) {
        f.zero[i] = flowComRegister(87 + 2 * i) * 256 + flowComRegister(88 + 2 * i);
        f.span[i] = flowComRegister(103 + 2 * i) * 256 + flowComRegister(104 + 2 * i);
    }
    f.range = s.range;
    f.pressureCode = config_.pressureCode;
    f.rangeFlags = s.exhaust ? 1 : 0;
    f.lift = sixDigit_ ? liftSixDigit(s.liftIn, config_.liftMetric) : liftFiveDigit(s.liftIn, config_.liftMetric);
    f.moving = s.movingSteps > 0 ? std::clamp(s.movingSteps, 1, 255) : 0;
    return f;
}

Bytes Electronics::sensorFrame(const BenchSample& s)
{
    switch (config_.hardwareVer) {
    case 2: return encodeV2(countFields(s));
    case 3:
    case 4:
    case 7:
    case 9: return encodeV3(countFields(s));
    case 11: return encodeV3Extended(countFields(s));
    case 12: {
        auto f = countFields(s);
        // Version 12, and the version 8 binary model below, report the latched take and ask for an
        // acknowledgement while it is set, rather than using the 0.6 s window.
        f.take = takeLatched_;
        f.ackRequest = f.take;
        return encodeKavix(f);
    }
    case 8: {
        auto f = countFields(s);
        if (config_.benchModel == 5) {
            f.take = takeLatched_;
            f.ackRequest = f.take;
            return encodeProductBinary(f);
        }
        return encodeProductText(f, config_.benchModel, mask_);
    }
    case 5:
    case 10: return encodeFlowCom(flowComFields(s), config_.hardwareVer);
    case 6: return encodeZizozivaz(flowComFields(s));
    }
    // An unlisted hardware version gives an empty reply.
    return {};
}

}  // namespace brantel::benchsim
