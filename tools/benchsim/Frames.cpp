/*
 * Builds the byte frames that the simulated bench electronics send: fixed-size binary frames with
 * little- or big-endian words and a trailing CRC-16/XMODEM, a nine-character masked text message,
 * an STX/ETX hexadecimal text frame, and short swirl and tumble meter messages. Each encoder takes
 * a filled FrameFields or FlowComFields and returns a new Bytes. The put helpers write into a
 * frame that is already sized, and clamp each value to what its field can hold. Lift indicator
 * bytes are built beforehand by liftSixDigit or liftFiveDigit and copied in unchanged.
 */
#include "Frames.h"

#include <algorithm>
#include <cmath>

namespace brantel::benchsim {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kCfmPerCmm = 35.31445483391204;
constexpr double kFpsPerMps = 3.2808333333333333;

// Writes a little-endian word after clamping to 0..65535, so a negative value becomes 0 and a
// larger one 65535; 300 (0x012C) gives 0x2C then 0x01. The frame must already reach index at + 1.
void putLe(Bytes& f, size_t at, int value)
{
    const unsigned v = static_cast<unsigned>(std::clamp(value, 0, 65535));
    f[at] = static_cast<uint8_t>(v & 255);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Same clamp as putLe but high byte first: 300 gives 0x01 then 0x2C.
void putBe(Bytes& f, size_t at, int value)
{
    const unsigned v = static_cast<unsigned>(std::clamp(value, 0, 65535));
    f[at] = static_cast<uint8_t>(v >> 8);
    f[at + 1] = static_cast<uint8_t>(v & 255);
}

void putLift(Bytes& f, size_t at, const std::array<uint8_t, 5>& lift, int count)
{
    for (int i = 0; i < count; ++i) f[at + i] = lift[i];
}

int clampByte(int v) { return std::clamp(v, 0, 255); }

// Clamps to the 16-bit range before rounding, so a negative engineering value encodes as 0.
int roundWord(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 65535.0))); }

}  // namespace

// Each byte is XORed into the high byte of the register, and eight shifts follow; the polynomial
// is fed back whenever the top bit falls out. There is no final XOR.
uint16_t crc16Xmodem(const uint8_t* data, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint16_t>(data[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

void appendCrc(Bytes& frame)
{
    const uint16_t crc = crc16Xmodem(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc & 255));
}

// The frame must already end in two placeholder bytes, so its size must be at least 2; whatever
// those bytes held is replaced.
void sealCrc(Bytes& frame)
{
    const size_t n = frame.size() - 2;
    const uint16_t crc = crc16Xmodem(frame.data(), n);
    frame[n] = static_cast<uint8_t>(crc >> 8);
    frame[n + 1] = static_cast<uint8_t>(crc & 255);
}

// The value carries three implied decimals. 0.1 inch gives 10.000 hundredths, digits 010000 and
// bytes 0x01 0x00 0x00 0x05; metric gives 2.540 mm, digits 002540 and bytes 0x00 0x25 0x40 0x06.
// Magnitudes above 999.999 saturate, and the sign goes only into bit 4 of b4.
std::array<uint8_t, 5> liftSixDigit(double inches, bool metric)
{
    const double value = metric ? inches * kMmPerInch : inches * 100.0;
    long digits = std::lround(std::fabs(value) * 1000.0);
    digits = std::min(digits, 999999L);
    int d[6];
    for (int i = 5; i >= 0; --i) {
        d[i] = static_cast<int>(digits % 10);
        digits /= 10;
    }
    std::array<uint8_t, 5> b{};
    b[0] = static_cast<uint8_t>(d[0] << 4 | d[1]);
    b[1] = static_cast<uint8_t>(d[2] << 4 | d[3]);
    b[2] = static_cast<uint8_t>(d[4] << 4 | d[5]);
    b[3] = static_cast<uint8_t>((metric ? 6 : 5) | (value < 0 ? 0x10 : 0));
    b[4] = 0;
    return b;
}

// Inches keep four decimals and millimetres two. 0.1 inch gives 01000 and bytes 0x08 0x10 0x00
// 0x40 0x01; metric gives 2.54 mm, 00254 and bytes 0x08 0x00 0x52 0x24 0x00. In each byte the
// earlier digit takes the low nibble.
std::array<uint8_t, 5> liftFiveDigit(double inches, bool metric)
{
    const int places = metric ? 2 : 4;
    const double value = metric ? inches * kMmPerInch : inches;
    long digits = std::lround(std::fabs(value) * std::pow(10.0, places));
    digits = std::min(digits, 99999L);
    int d[5];
    for (int i = 4; i >= 0; --i) {
        d[i] = static_cast<int>(digits % 10);
        digits /= 10;
    }
    std::array<uint8_t, 5> b{};
    b[0] = value < 0 ? 0 : 0x08;
    b[1] = static_cast<uint8_t>(d[0] | d[1] << 4);
    b[2] = static_cast<uint8_t>(d[2] | d[3] << 4);
    b[3] = static_cast<uint8_t>(d[4] | places << 4);
    b[4] = metric ? 0 : 1;
    return b;
}

// Frame of 24 bytes. Bytes 0 and 1 stay zero, and seven counts sit at 2..15. Four lift bytes fill
// 16..19 and byte 20 stays zero. Byte 21 holds the flags (intake 0x20, take 0x08), and sealCrc
// writes the CRC over the last two bytes rather than appending it.
Bytes encodeV2(const FrameFields& f)
{
    Bytes b(24, 0);
    putLe(b, 2, f.temp1Count);
    putLe(b, 4, f.temp2Count);
    putLe(b, 6, f.rangeWord);
    putLe(b, 8, f.pitotCount);
    putLe(b, 10, f.deprCount);
    putLe(b, 12, f.flowCount);
    putLe(b, 14, f.auxCount);
    putLift(b, 16, f.lift, 4);
    b[21] = static_cast<uint8_t>((f.intake ? 0x20 : 0) | (f.take ? 0x08 : 0));
    // The motion byte shares its place with the CRC's high byte: the CRC wins.
    b[22] = static_cast<uint8_t>(clampByte(f.moving));
    sealCrc(b);
    return b;
}

// Frame of 25 bytes: 23 data bytes, then the appended CRC. The counts come in another order than
// in encodeV2, all five lift bytes are sent, take moves to 0x10 and lift validity adds 0x40.
Bytes encodeV3(const FrameFields& f)
{
    Bytes b(23, 0);
    putLe(b, 0, f.aux2Count);
    putLe(b, 2, f.temp2Count);
    putLe(b, 4, f.temp1Count);
    putLe(b, 6, f.rangeWord);
    putLe(b, 8, f.pitotCount);
    putLe(b, 10, f.deprCount);
    putLe(b, 12, f.flowCount);
    putLe(b, 14, f.auxCount);
    putLift(b, 16, f.lift, 5);
    b[21] = static_cast<uint8_t>((f.intake ? 0x20 : 0) | (f.take ? 0x10 : 0) | (f.liftValid ? 0x40 : 0));
    b[22] = static_cast<uint8_t>(clampByte(f.moving));
    appendCrc(b);
    return b;
}

// Frame of 29 bytes: the V3 flags with the counts reordered, plus two sign-and-magnitude words at
// 23..26, low byte first. Without tumbleInFrame the words are swirl and zero; with it they are
// left and right tumble.
Bytes encodeV3Extended(const FrameFields& f)
{
    Bytes b(27, 0);
    putLe(b, 0, f.flowCount);
    putLe(b, 2, f.deprCount);
    putLe(b, 4, f.pitotCount);
    putLe(b, 6, f.temp2Count);
    putLe(b, 8, f.temp1Count);
    putLe(b, 10, f.rangeWord);
    putLe(b, 12, f.auxCount);
    putLe(b, 14, f.aux2Count);
    putLift(b, 16, f.lift, 5);
    b[21] = static_cast<uint8_t>((f.intake ? 0x20 : 0) | (f.take ? 0x10 : 0) | (f.liftValid ? 0x40 : 0));
    b[22] = static_cast<uint8_t>(clampByte(f.moving));
    const uint16_t first = signMagnitude(f.tumbleInFrame ? f.tumbleLeft : f.swirl);
    const uint16_t second = signMagnitude(f.tumbleInFrame ? f.tumbleRight : 0);
    b[23] = static_cast<uint8_t>(first & 255);
    b[24] = static_cast<uint8_t>(first >> 8);
    b[25] = static_cast<uint8_t>(second & 255);
    b[26] = static_cast<uint8_t>(second >> 8);
    appendCrc(b);
    return b;
}

namespace {
// Pressure word of the product and Kavix electronics: thousandths of an inch
// of water, or tenths of a millimetre when metric.
int pressureWord(double inH2O, bool metric) { return roundWord(metric ? inH2O * kMmPerInch * 10.0 : inH2O * 1000.0); }
int speedWord(double fps, bool metric) { return roundWord(metric ? fps / kFpsPerMps * 10.0 : fps * 10.0); }
int flowWord(double cfm, bool cmm) { return roundWord(cmm ? cfm / kCfmPerCmm * 100.0 : cfm * 10.0); }
}  // namespace

// Frame of 23 bytes: 21 data bytes with 12..19 left zero, then the CRC. Bit 0 of byte 0 is set
// while take is not pressed.
Bytes encodeProductBinary(const FrameFields& f)
{
    Bytes b(21, 0);
    b[0] = static_cast<uint8_t>((f.take ? 0 : 0x01) | (f.ackRequest ? 0x02 : 0) | (f.metric ? 0x04 : 0));
    const int flowMode = 0;
    // flowMode is fixed at 0, so mask is 1. Byte 20 is then 1 for metric flow on ranges below 4, 2
    // from range 4 up, and 0 for CFM.
    const int mask = 1 << (2 * flowMode);
    b[1] = static_cast<uint8_t>(flowMode);
    b[2] = static_cast<uint8_t>(clampByte(f.range));
    b[3] = f.pitotSpeedMode ? 1 : 2;
    putLe(b, 4, pressureWord(f.pitotInH2O, f.metric));
    putLe(b, 6, speedWord(f.airSpeedFps, f.metric));
    putLe(b, 8, pressureWord(f.depressionInH2O, f.metric));
    putLe(b, 10, flowWord(f.flowCfm, f.flowInCmm));
    b[20] = static_cast<uint8_t>(f.flowInCmm ? (f.range < 4 ? mask : 2 * mask) : 0);
    appendCrc(b);
    return b;
}

Bytes encodeKavix(const FrameFields& f)
{
    Bytes b(20, 0);
    int p = 0;
    // Only targets of 10 or 28, within 1e-6, get codes 1 and 2; any other target sends 0.
    if (std::fabs(f.targetDepressionInH2O - 10.0) < 1e-6) p = 1;
    else if (std::fabs(f.targetDepressionInH2O - 28.0) < 1e-6) p = 2;
    // Unit code 0 is imperial, 1 is metric with flow in CFM, and 2 is metric with flow in cubic
    // metres per minute; flowInCmm counts only when metric is set.
    const int u = f.metric ? (f.flowInCmm ? 2 : 1) : 0;
    b[0] = static_cast<uint8_t>(p | (f.take ? 0x08 : 0) | u << 4 | (f.ackRequest ? 0x40 : 0) |
                                (f.pitotSpeedMode ? 0x80 : 0));
    // The range is clamped to 1..8 and sent as 0..7, with 8 added on intake: range 3 gives 10 on
    // intake and 2 on exhaust.
    const int r = std::clamp(f.range, 1, 8);
    b[1] = static_cast<uint8_t>(f.intake ? 8 + (r - 1) : r - 1);
    putLe(b, 2, pressureWord(f.pitotInH2O, u != 0));
    putLe(b, 4, speedWord(f.airSpeedFps, u != 0));
    putLe(b, 6, pressureWord(f.depressionInH2O, u != 0));
    putLe(b, 8, flowWord(f.flowCfm, u >= 2));
    // Tenths of a degree, Celsius under any metric unit: 70 F gives 211 metric and 700 imperial.
    // Temperatures below zero clamp to 0.
    const double t = u != 0 ? (f.temp1F - 32.0) / 1.8 : f.temp1F;
    putLe(b, 10, roundWord(t * 10.0));
    appendCrc(b);
    return b;
}

std::string productTextFlowDigits(double value)
{
    if (!(value >= 0)) value = 0;
    for (int decimals = 3; decimals >= 0; --decimals) {
        const long n = std::lround(value * std::pow(10.0, decimals));
        if (n >= 10000) continue;
        // Integer digits, then (when decimals > 0) one folded ".d" character
        // and decimals - 1 plain digits: four characters in all.
        const int intDigits = 4 - decimals;
        const long scale = static_cast<long>(std::pow(10.0, decimals));
        const long whole = n / scale;
        const long frac = n % scale;
        std::string w = std::to_string(whole);
        if (static_cast<int>(w.size()) > intDigits) continue;
        std::string s(intDigits - w.size(), ' ');
        s += w;
        if (decimals > 0) {
            std::string fd = std::to_string(frac);
            // Left-pads the fraction so 0.05 at three decimals gives "050", not "50".
            fd = std::string(decimals - fd.size(), '0') + fd;
            s += static_cast<char>(58 + (fd[0] - '0'));
            s += fd.substr(1);
        }
        return s;
    }
    return std::string(4, 'E');  // beyond four digits: out of range
}

std::string productTextMessage(const FrameFields& f, int benchModel)
{
    // Indexed by range 1..6; any other range gets code 0. The code fills the high nibble and take
    // sets 0x04.
    static const int codes[] = {0, 6, 5, 3, 11, 13, 14};
    const int code = (f.range >= 1 && f.range <= 6) ? codes[f.range] : 0;
    std::string m;
    m += static_cast<char>(code << 4 | (f.take ? 0x04 : 0));
    // 28 inH2O gives 3080 counts, or 1400 on model 3. The clamp keeps the count at four digits, so
    // the padding length stays non-negative.
    const double perCount = benchModel == 3 ? 50.0 : 110.0;
    const long c = std::clamp(std::lround(f.depressionInH2O * perCount), 0L, 9999L);
    std::string cs = std::to_string(c);
    m += std::string(4 - cs.size(), '0') + cs;
    double flow = f.flowCfm;
    // On bench models 0, 3 and 4, ranges above 3 report flow in cubic metres per minute.
    if (f.range > 3 && (benchModel == 0 || benchModel == 3 || benchModel == 4)) flow /= kCfmPerCmm;
    m += f.outOfRange ? std::string(4, 'E') : productTextFlowDigits(flow);
    return m;
}

Bytes encodeProductText(const FrameFields& f, int benchModel, uint8_t mask)
{
    const std::string m = productTextMessage(f, benchModel) + '\r';
    Bytes b;
    // Every character, the carriage return included, is XORed with mask; a mask of 0 leaves the
    // text unchanged.
    for (char ch : m) b.push_back(static_cast<uint8_t>(static_cast<uint8_t>(ch) ^ mask));
    return b;
}

// Shows only the low 4 × digits bits: 300 gives "012C" with four digits and "2C" with two.
std::string hexDigits(unsigned value, int digits)
{
    static const char* hex = "0123456789ABCDEF";
    std::string s(digits, '0');
    for (int i = digits - 1; i >= 0; --i) {
        s[i] = hex[value & 15];
        value >>= 4;
    }
    return s;
}

namespace {
// Clamps to the largest value the digits can show: 70000 in four digits writes FFFF, and a
// negative value writes 0000.
void putHex(Bytes& b, size_t at, int value, int digits)
{
    const unsigned limit = (1u << (4 * digits)) - 1;
    const unsigned v = static_cast<unsigned>(std::clamp<long>(value, 0, limit));
    const std::string s = hexDigits(v, digits);
    for (int i = 0; i < digits; ++i) b[at + i] = static_cast<uint8_t>(s[i]);
}
}  // namespace

Bytes encodeFlowCom(const FlowComFields& f, int hardwareVer)
{
    // Filled with ASCII '0' so that unwritten fields read as zeros. Byte 0 is STX and the last
    // byte is ETX. Hardware 10 gives 316 bytes and any other version 328; every field ends by byte
    // 306.
    const size_t length = hardwareVer == 10 ? 316 : 328;
    Bytes b(length, '0');
    b[0] = 2;
    b[length - 1] = 3;
    putHex(b, 1, f.status, 2);
    putHex(b, 39, f.flowCount, 4);
    putHex(b, 45, f.deprCount, 4);
    putHex(b, 51, f.pitotCount, 4);
    putHex(b, 63, f.temp2Index, 1);
    putHex(b, 64, f.temp2Count, 3);
    putHex(b, 69, f.temp1Index, 1);
    putHex(b, 70, f.temp1Count, 3);
    putHex(b, 75, f.swirlWord, 4);
    putHex(b, 81, f.auxCount, 4);
    putHex(b, 119, f.flowWord, 4);
    putHex(b, 123, f.fullScale, 4);
    // Exponents fill 127..156; the zero and span words fill 175..206 and 207..238.
    for (int i = 0; i < 15; ++i) putHex(b, 127 + 2 * i, f.exponent[i], 2);
    for (int i = 0; i < 8; ++i) {
        putHex(b, 175 + 4 * i, f.zero[i], 4);
        putHex(b, 207 + 4 * i, f.span[i], 4);
    }
    putHex(b, 289, f.range, 2);
    putHex(b, 291, f.pressureCode, 2);
    putHex(b, 305, f.rangeFlags, 2);
    return b;
}

// Frame of 84 bytes: 82 big-endian data bytes, then the CRC. Bytes 7, 8, 72, 73 and 75 stay zero.
Bytes encodeZizozivaz(const FlowComFields& f)
{
    Bytes b(82, 0);
    b[0] = static_cast<uint8_t>(clampByte(f.status));
    putBe(b, 1, f.flowCount);
    putBe(b, 3, f.deprCount);
    putBe(b, 5, f.pitotCount);
    // The index sits above a 12-bit count: index 2 with count 300 gives 8492 (0x212C), and putBe
    // saturates the sum at 65535.
    putBe(b, 9, f.temp2Index * 4096 + std::clamp(f.temp2Count, 0, 4095));
    putBe(b, 11, f.temp1Index * 4096 + std::clamp(f.temp1Count, 0, 4095));
    putBe(b, 13, f.swirlWord);
    putBe(b, 15, f.auxCount);
    putBe(b, 17, f.flowWord);
    putBe(b, 19, f.fullScale);
    for (int i = 0; i < 15; ++i) b[21 + i] = static_cast<uint8_t>(clampByte(f.exponent[i]));
    for (int i = 0; i < 8; ++i) {
        putBe(b, 36 + 2 * i, f.zero[i]);
        putBe(b, 52 + 2 * i, f.span[i]);
    }
    b[70] = static_cast<uint8_t>(clampByte(f.range));
    b[71] = static_cast<uint8_t>(clampByte(f.pressureCode));
    b[74] = static_cast<uint8_t>(clampByte(f.rangeFlags));
    putLift(b, 76, f.lift, 5);
    b[81] = static_cast<uint8_t>(clampByte(f.moving));
    appendCrc(b);
    return b;
}

// The magnitude is capped at 0x7FFF and the sign goes in bit 15: -5 gives 0x8005 and 40000 gives
// 0x7FFF.
uint16_t signMagnitude(int value)
{
    const unsigned mag = static_cast<unsigned>(std::min(std::abs(value), 0x7FFF));
    return static_cast<uint16_t>(mag | (value < 0 ? 0x8000 : 0));
}

Bytes encodeSwirlMeter(int value)
{
    const uint16_t w = signMagnitude(value);
    return {255, 255, static_cast<uint8_t>(w & 255), static_cast<uint8_t>(w >> 8)};
}

// Left 5 and right -5 give 05 00 05 80, so the sum byte is 0x8A.
Bytes encodeTumbleMeter(int left, int right)
{
    const uint16_t l = signMagnitude(left);
    const uint16_t r = signMagnitude(right);
    Bytes b{255,
            255,
            static_cast<uint8_t>(l & 255),
            static_cast<uint8_t>(l >> 8),
            static_cast<uint8_t>(r & 255),
            static_cast<uint8_t>(r >> 8)};
    b.push_back(static_cast<uint8_t>((b[2] + b[3] + b[4] + b[5]) & 255));
    return b;
}

}  // namespace brantel::benchsim
