/*
 * Turns the bytes the bench electronics send into SensorReading values and builds the commands
 * sent back. buildTable gives each hardware version a FrameFormat: its request, reply length, CRC
 * use, and whether only the newest frame counts. FrameStreamReader is fed raw port bytes and finds
 * frame boundaries with frameValid. It keeps an absolute byte offset (base_), an aligned flag, the
 * last refused block and a stale-before mark set by markRequest. Frames it hands out go to
 * decodeFrame, which picks a decoder by FrameKind. calibrationFromFrame and calibrationRegisters
 * move the sensor calibration between a FlowCom frame and register writes, which the two
 * register-command builders encode.
 */
#include "bench/FrameFormats.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "bench/SensorCalibration.h"

namespace brantel {

namespace {

// Conversion factors used by every metric branch below, so decoded values always come out in CFM,
// inches and feet per second.
constexpr double kCubicMetresPerMinuteToCfm = 35.31445483391204;
constexpr double kInchesPerMillimetre = 0.03937007874015748;
constexpr double kFeetPerSecondPerMetrePerSecond = 3.2808333333333333;

// Little-endian word at a and a+1, e.g. bytes 0x34,0x12 give 0x1234 = 4660; callers check the
// frame length before reading, as no bound is checked here.
uint16_t le(ByteView b, size_t a) { return uint16_t(b[a] + 256 * b[a + 1]); }
// Big-endian counterpart used by the Zizozivaz layout: bytes 0x12,0x34 give 0x1234.
uint16_t be(ByteView b, size_t a) { return uint16_t(256 * b[a] + b[a + 1]); }
// True when bit n of v is set; bit 0 is the lowest.
bool bit(unsigned v, int n) { return (v >> n) & 1u; }

// Rounds halves to even, as the electronics' own firmware and the profile
// reader do.
long roundEven(double v) { return std::lrint(v); }

int rangeFromWordV3(uint16_t word) { return int(std::clamp<long>(roundEven(word / 512.0 + 1), 1, 9)); }

// Bytes of a C string without its terminating zero, e.g. "SS" gives two bytes.
Bytes str(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

std::vector<FrameFormat> buildTable()
{
    std::vector<FrameFormat> t;
    // Arguments follow the FrameFormat fields in order; `after` defaults to no bytes, so only rows
    // that pass it send anything after a read.
    auto row = [&](int hw, FrameKind kind, const char* name, Bytes req, int len, FramePacing pacing, int flagsOffset,
                   int takeBit, bool crc, bool newest, Bytes after = {}) {
        FrameFormat f;
        f.HardwareVer = hw;
        f.kind = kind;
        f.name = name;
        f.request = std::move(req);
        f.replyLength = len;
        f.pacing = pacing;
        f.flagsOffset = flagsOffset;
        f.takeBit = takeBit;
        f.crc = crc;
        f.newest = newest;
        f.afterRead = std::move(after);
        t.push_back(std::move(f));
    };
    // Hardware 2 is one of two rows with newest false, so take() hands out its frames oldest
    // first; the other is 12.
    row(2, FrameKind::BinaryV2, "binary version 2", str("S"), 24, {80, 0}, 21, 3, true, false, str("S"));
    row(3, FrameKind::BinaryV3, "binary version 3", str("SS"), 25, {0, 9}, 21, 4, true, true);
    // Versions 4, 7 and 9 share the version 3 layout but have no pacing; finishV3 and
    // decodeBinaryV3 still treat version 7 apart.
    for (int hw : {4, 7, 9}) row(hw, FrameKind::BinaryV3, "binary version 3", str("SS"), 25, {}, 21, 4, true, true);
    // FlowCom text is framed by bytes 2 and 3, not by a CRC; flagsOffset -1 since its flags are
    // hex text. Versions 5 and 10 differ only in length (328 and 316).
    row(5, FrameKind::FlowComText, "FlowCom text", Bytes{2, 19, 3}, 328, {}, -1, 6, false, true);
    row(6, FrameKind::Zizozivaz, "Zizozivaz binary", str("CC"), 84, {}, 0, 6, true, true);
    // Version 8 has two rows: bench model 5 speaks the binary frame (its row
    // is found by frameFormatFor), every other model the masked text.
    row(8, FrameKind::ProductBinary, "product binary", str("SS"), 23, {}, 0, 0, true, true);
    // The empty request and a length of 9 match the 9-character messages ProductTextReader keeps;
    // with crc false, frameValid accepts any 9-byte block of this kind.
    row(8, FrameKind::ProductText, "product text", Bytes{}, 9, {}, 0, 2, false, true);
    row(10, FrameKind::FlowComText, "FlowCom text", Bytes{2, 19, 3}, 316, {}, -1, 6, false, true);
    row(11, FrameKind::BinaryV3Extended, "binary version 3, extended", str("SS"), 29, {}, 21, 4, true, true);
    // Row order matters: frameFormatFor returns the first row that matches, so a new row for an
    // existing version must not come before the one meant to win.
    row(12, FrameKind::Kavix, "Kavix binary", str("SS"), 22, {}, 0, 3, true, false);
    return t;
}

// For frames that carry finished values rather than raw counts: clears counts, movement, meter
// reading and temperatures so values left by an earlier frame do not linger in the record.
void zeroEngineeringFrame(SensorReading& r)
{
    r.DeprCount = r.FlowCount = r.PitotCount = r.Temp1Count = r.Temp2Count = 0;
    r.AuxCount = 0;
    r.Moving = 0;
    r.MeterReading = 0;
    r.Temperature1 = r.Temperature2 = 0;
}

// Reads n upper-case hexadecimal digits at offset a; nothing when one of them
// is not a hexadecimal digit.
std::optional<int32_t> hexAt(ByteView b, size_t a, size_t n)
{
    // A field running past the end of the block is refused rather than read short.
    if (a + n > b.size()) return std::nullopt;
    int32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = b[a + i];
        int d;
        // Lower-case digits are accepted as well; e.g. "1A" gives 1*16 + 10 = 26.
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return std::nullopt;
        // With at most four digits per call here the value stays well inside 32 bits.
        v = v * 16 + d;
    }
    return v;
}

// Used for the decimal exponents FlowCom frames carry; a negative exponent gives a fraction.
double pow10(int e) { return std::pow(10.0, e); }

}  // namespace

// CRC-16 with initial value 0, most significant bit first, driven by a 256-entry table built once
// on first use.
uint16_t crc16Xmodem(ByteView data)
{
    // Resynchronising tries a CRC at every byte offset: a table keeps it cheap.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned n = 0; n < 256; ++n) {
            // Each entry is the CRC register after shifting the byte n through eight steps, so the
            // main loop handles one byte per lookup.
            uint16_t crc = uint16_t(n << 8);
            for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
            t[n] = crc;
        }
        return t;
    }();
    uint16_t crc = 0;
    // The register's high byte combined with the incoming byte picks the entry; the register then
    // shifts one byte left.
    for (uint8_t byte : data) crc = uint16_t((crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]);
    return crc;
}

// Built on first call and kept for the program's life, so pointers returned by frameFormatFor stay
// valid.
const std::vector<FrameFormat>& frameFormatTable()
{
    static const std::vector<FrameFormat> table = buildTable();
    return table;
}

// Returns nullptr for a version with no row. Version 8 is the only version with two rows; the
// bench model picks between them.
const FrameFormat* frameFormatFor(int hardwareVer, int benchModel)
{
    for (const FrameFormat& f : frameFormatTable()) {
        if (f.HardwareVer != hardwareVer) continue;
        // For version 8 the ProductBinary row matches only when the model is 5, and the
        // ProductText row only when it is not.
        if (hardwareVer == 8 && (f.kind == FrameKind::ProductBinary) != (benchModel == 5)) continue;
        return &f;
    }
    return nullptr;
}

// Two layouts. In the 4-byte one (or any block when dlgKind is 1), bytes 0..2 hold six BCD digits
// read as value / 1000. In the 5-byte one, nibbles give five digits and byte 3 gives the number of
// decimals. Nothing is returned when the unit or mode fields are not among the accepted ones.
std::optional<double> decodeLiftIndicator(ByteView b, int dlgKind)
{
    if (b.size() == 4 || dlgKind == 1) {
        if (b.size() < 4) return std::nullopt;
        // Only unit codes 5 and 6 are accepted. Example: bytes 0x01 0x23 0x45 give digits 12345,
        // so 12.345, and unit 5 turns that into 0.12345.
        int unit = b[3] & 7;
        if (unit != 5 && unit != 6) return std::nullopt;
        long digits = 0;
        for (int i = 0; i < 3; ++i) digits = digits * 100 + (b[i] >> 4) * 10 + (b[i] & 15);
        double value = digits / 1000.0;
        // Bit 4 of byte 3 set makes the value negative in this layout.
        if (bit(b[3], 4)) value = -value;
        return unit == 5 ? value / 100 : value * kInchesPerMillimetre;
    }
    if (b.size() < 5) return std::nullopt;
    // m is both a mode and the decimal count: only m 4 with low nibble 1 in byte 4, or m 2 with
    // low nibble 0, are accepted.
    int m = b[3] >> 4;
    int low5 = b[4] & 15;
    if (!((m == 4 && low5 == 1) || (m == 2 && low5 == 0))) return std::nullopt;
    long digits = 0;
    // Digit order is low nibble before high nibble: b1=0x21, b2=0x43, b3=0x45 give 1,2,3,4,5 =
    // 12345, and with m 4 that is 1.2345.
    for (int d : {b[1] & 15, b[1] >> 4, b[2] & 15, b[2] >> 4, b[3] & 15}) digits = digits * 10 + d;
    double value = digits / pow10(m);
    // Here the sign is inverted: bit 3 of byte 0 set means positive.
    if (!bit(b[0], 3)) value = -value;
    return m == 2 ? value * kInchesPerMillimetre : value;
}

// A 24-byte frame with a CRC. A bad frame only sets Status to 0 and leaves every other field of
// the record as it was. A good one sets Status 1, or 2 when the lift bytes decode.
DecodeOutcome decodeBinaryV2(ByteView f, SensorReading& r)
{
    DecodeOutcome out;
    if (f.size() != 24 || !crcOk(f)) {
        r.Status = 0;
        return out;
    }
    r.Temp1Count = le(f, 2);
    r.Temp2Count = le(f, 4);
    // Integer division truncates here, unlike rangeFromWordV3: word 768 gives 1 + 1 = 2, word 1023
    // also 2.
    r.Range = int(std::clamp<long>(1 + le(f, 6) / 512, 1, 9));
    r.PitotCount = le(f, 8);
    r.DeprCount = le(f, 10);
    r.FlowCount = le(f, 12);
    r.AuxCount = le(f, 14);
    uint8_t flags = f[21];
    // Bit 5 of the flags byte clear marks the range negative.
    if (!bit(flags, 5)) r.Range = -r.Range;
    r.TakeReading = bit(flags, 3);
    // Byte 22 is also the CRC's high byte: reading Moving from it would make
    // lift waits stall on noise, so this version never reports movement.
    r.Moving = 0;
    r.Status = 1;
    // Bytes 16..19 are read with the 4-byte layout (kind 1) whatever the configured indicator
    // kind.
    if (auto lift = decodeLiftIndicator(f.subspan(16, 4), 1)) {
        r.Lift = float(*lift);
        r.Status = 2;
    }
    out.decoded = true;
    return out;
}

namespace {

// Shared by both version 3 decoders: range, flags, movement and lift come from the same offsets in
// both frames.
void finishV3(ByteView f, uint16_t rangeWord, const FrameSettings& s, SensorReading& r)
{
    uint8_t flags = f[21];
    r.RangeRaw = rangeWord;
    if (s.HardwareVer == 7) {
        // Version 7 keeps the raw word as the range; every other version folds it into 1..9
        // through rangeFromWordV3.
        r.Range = rangeWord;
    } else {
        r.Range = rangeFromWordV3(rangeWord);
    }
    if (!bit(flags, 5)) r.Range = -r.Range;
    r.TakeReading = bit(flags, 4);
    r.Moving = f[22];
    r.Status = 1;
    // Bit 6 of the flags says lift bytes 16..20 are present. Status becomes 2 then, except for
    // indicator kind 1 when those bytes do not decode, which stays at 1.
    if (bit(flags, 6)) {
        auto lift = decodeLiftIndicator(f.subspan(16, 5), s.DLGKind);
        if (lift) r.Lift = float(*lift);
        if (s.DLGKind != 1 || lift) r.Status = 2;
    }
}

}  // namespace

// A 25-byte frame; the counts are laid out in a different order from version 2, with Aux2 first
// and Temp2 before Temp1.
DecodeOutcome decodeBinaryV3(ByteView f, const FrameSettings& s, SensorReading& r)
{
    DecodeOutcome out;
    if (f.size() != 25 || !crcOk(f)) {
        r.Status = 0;
        return out;
    }
    r.Aux2Count = le(f, 0);
    r.Temp2Count = le(f, 2);
    r.Temp1Count = le(f, 4);
    uint16_t rangeWord = le(f, 6);
    r.PitotCount = le(f, 8);
    r.DeprCount = le(f, 10);
    r.FlowCount = le(f, 12);
    r.AuxCount = le(f, 14);
    // Except on version 7, AuxCount ends up holding the range word rather than bytes 14..15.
    if (s.HardwareVer != 7) r.AuxCount = rangeWord;
    finishV3(f, rangeWord, s, r);
    out.decoded = true;
    return out;
}

// A 29-byte frame: counts first in their own order, then the flag and movement bytes at the
// version 3 offsets, then extra words at 23 and 25.
DecodeOutcome decodeBinaryV3Extended(ByteView f, const FrameSettings& s, SensorReading& r)
{
    DecodeOutcome out;
    if (f.size() != 29 || !crcOk(f)) {
        r.Status = 0;
        return out;
    }
    r.FlowCount = le(f, 0);
    r.DeprCount = le(f, 2);
    r.PitotCount = le(f, 4);
    r.Temp2Count = le(f, 6);
    r.Temp1Count = le(f, 8);
    uint16_t rangeWord = le(f, 10);
    r.AuxCount = le(f, 12);
    r.Aux2Count = le(f, 14);
    finishV3(f, rangeWord, s, r);
    // Tumble port 9 reads left and right from words 23 and 25 through signMagnitude; swirl code 4
    // reads word 23 as well, so both can be set from the same word.
    if (s.TmbPort == 9) {
        r.TumbleLeft = float(signMagnitude(le(f, 23)));
        r.TumbleRight = float(signMagnitude(le(f, 25)));
    }
    if (s.SwirlCode == 4) r.Swirl = float(signMagnitude(le(f, 23)));
    out.decoded = true;
    return out;
}

// A 23-byte frame carrying finished values rather than counts. Bit 0 of the flags is inverted:
// clear means take a reading. Bit 1 asks for an acknowledgement, answered with "FF". Bit 2 selects
// metric words.
DecodeOutcome decodeProductBinary(ByteView f, SensorReading& r)
{
    DecodeOutcome out;
    if (f.size() != 23 || !crcOk(f)) {
        r.Status = 0;
        return out;
    }
    uint8_t flags = f[0];
    r.TakeReading = !bit(flags, 0);
    r.AckRequest = bit(flags, 1) ? -1 : 0;
    bool metric = bit(flags, 2);
    int mode = std::clamp<int>(f[1], 0, 3);
    // Each mode owns a pair of bits in the unit byte 20: mode 2 gives mask 16, and a selector of 4
    // or more tests the pair's upper bit (32) instead.
    unsigned mask = 1u << (2 * mode);
    int selector = f[2];
    r.PitotSpeedMode = f[3] != 2 ? -1 : 0;
    // Metric words are divided by 10 and converted from millimetres to inches; otherwise the word
    // is thousandths, e.g. 2800 gives 2.8.
    auto pressure = [&](uint16_t w) { return metric ? w / 10.0 * kInchesPerMillimetre : w / 1000.0; };
    r.Pitot = float(pressure(le(f, 4)));
    r.AirSpeed = float(metric ? le(f, 6) * kFeetPerSecondPerMetrePerSecond / 10 : le(f, 6) / 10.0);
    r.Depression = float(pressure(le(f, 8)));
    unsigned unitBits = f[20];
    bool cubicMetres = selector < 4 ? (unitBits & mask) != 0 : (unitBits & (2 * mask)) != 0;
    // Cubic-metre flows are hundredths converted to CFM; otherwise tenths of CFM, e.g. 1234 gives
    // 123.4.
    r.Flow = float(cubicMetres ? le(f, 10) / 100.0 * kCubicMetresPerMinuteToCfm : le(f, 10) / 10.0);
    r.FlowCopy = r.Flow;
    // The frame does not carry the range; the record's own value decides.
    switch (r.Range) {
    case 1:
    case 5: r.TargetDepression = 10; break;
    case 3:
    case 4: r.TargetDepression = 28; break;
    default: r.TargetDepression = r.Depression;
    }
    zeroEngineeringFrame(r);
    // Converted -1 marks the reading as already converted, as decodeProductText also does.
    r.Converted = -1;
    r.Status = 1;
    if (r.AckRequest) out.reply = str("FF");
    out.decoded = true;
    return out;
}

// A 22-byte frame. Byte 0 holds the pressure mode (bits 0..1), take (bit 3), units (bits 4..5),
// acknowledgement (bit 6) and pitot speed mode (bit 7).
DecodeOutcome decodeKavix(ByteView f, SensorReading& r)
{
    DecodeOutcome out;
    if (f.size() != 22 || !crcOk(f)) {
        r.Status = 0;
        return out;
    }
    uint8_t b0 = f[0];
    int pressureMode = b0 & 3;
    r.TakeReading = bit(b0, 3);
    int units = (b0 >> 4) & 3;
    r.AckRequest = bit(b0, 6) ? -1 : 0;
    r.PitotSpeedMode = bit(b0, 7) ? -1 : 0;
    uint8_t g = f[1];
    // Byte g below 8 gives a negative range: g 2 gives -3, while g 10 gives (10 & 7) + 1 = 3.
    r.Range = g < 8 ? -(g + 1) : (g & 7) + 1;
    bool metric = units != 0;
    auto pressure = [&](uint16_t w) { return metric ? w / 10.0 * kInchesPerMillimetre : w / 1000.0; };
    r.Pitot = float(pressure(le(f, 2)));
    r.AirSpeed = float(metric ? le(f, 4) * kFeetPerSecondPerMetrePerSecond / 10 : le(f, 4) / 10.0);
    r.Depression = float(pressure(le(f, 6)));
    // Unit codes 2 and 3 send hundredths of cubic metres per minute; code 1 is metric for
    // pressure, speed and temperature but still sends tenths of CFM.
    r.Flow = float(units >= 2 ? le(f, 8) / 100.0 * kCubicMetresPerMinuteToCfm : le(f, 8) / 10.0);
    double t = le(f, 10) / 10.0;
    // A metric temperature is converted from Celsius: 20.0 gives 32 + 36 = 68.
    r.Temperature1 = float(metric ? 32 + 1.8 * t : t);
    // Pressure mode 1 aims at 10 and mode 2 at 28; modes 0 and 3 take the measured depression as
    // the target.
    r.TargetDepression = pressureMode == 1 ? 10.0f : pressureMode == 2 ? 28.0f : r.Depression;
    r.DeprCount = r.FlowCount = r.PitotCount = r.Temp1Count = r.Temp2Count = 0;
    r.AuxCount = 0;
    r.Moving = 0;
    r.MeterReading = 0;
    r.Temperature2 = 0;
    r.Status = 1;
    if (r.AckRequest) out.reply = str("FF");
    out.decoded = true;
    return out;
}

// A FlowCom text frame must be 328 or 316 bytes and start with byte 2 and end with byte 3. Every
// field sits at a fixed offset as hex digits, and both lengths hold them all.
std::optional<FlowComFrame> parseFlowComText(ByteView b)
{
    if ((b.size() != 328 && b.size() != 316) || b.front() != 2 || b.back() != 3) return std::nullopt;
    FlowComFrame f;
    bool ok = true;
    // A bad field yields 0 but clears ok, so one bad digit anywhere refuses the whole frame at the
    // end rather than returning partial values.
    auto h = [&](size_t a, size_t n) {
        auto v = hexAt(b, a, n);
        if (!v) ok = false;
        return v.value_or(0);
    };
    f.status = h(1, 2);
    f.FlowCount = h(39, 4);
    f.DeprCount = h(45, 4);
    f.PitotCount = h(51, 4);
    f.temp2Index = h(63, 1);
    f.Temp2Count = h(64, 3);
    f.temp1Index = h(69, 1);
    f.Temp1Count = h(70, 3);
    f.swirlWord = h(75, 4);
    f.AuxCount = h(81, 4);
    f.flowWord = h(119, 4);
    f.fullScale = h(123, 4);
    // Fifteen two-digit exponents from offset 127, then eight four-digit zeros from 175 and eight
    // spans from 207, each array indexed by channel.
    for (int i = 0; i < 15; ++i) f.exponent[i] = h(127 + 2 * i, 2);
    for (int i = 0; i < 8; ++i) f.zero[i] = h(175 + 4 * i, 4);
    for (int i = 0; i < 8; ++i) f.span[i] = h(207 + 4 * i, 4);
    f.Range = h(289, 2);
    f.testPressureCode = h(291, 2);
    f.RangeFlags = h(305, 2);
    if (!ok) return std::nullopt;
    return f;
}

// The binary twin of the FlowCom text frame: 84 bytes with a CRC, big-endian words, and the same
// FlowComFrame fields plus lift and movement.
std::optional<FlowComFrame> parseZizozivaz(ByteView b)
{
    if (b.size() != 84 || !crcOk(b)) return std::nullopt;
    FlowComFrame f;
    f.zizozivaz = true;
    f.status = b[0];
    f.FlowCount = be(b, 1);
    f.DeprCount = be(b, 3);
    f.PitotCount = be(b, 5);
    // Temperature words pack the table index in the top four bits and the count in the low twelve:
    // 0x3123 gives index 3, count 0x123 = 291.
    f.temp2Index = be(b, 9) / 4096;
    f.Temp2Count = be(b, 9) & 4095;
    f.temp1Index = be(b, 11) / 4096;
    f.Temp1Count = be(b, 11) & 4095;
    f.swirlWord = be(b, 13);
    f.AuxCount = be(b, 15);
    f.flowWord = be(b, 17);
    f.fullScale = be(b, 19);
    for (int i = 0; i < 15; ++i) f.exponent[i] = b[21 + i];
    for (int i = 0; i < 8; ++i) f.zero[i] = be(b, 36 + 2 * i);
    for (int i = 0; i < 8; ++i) f.span[i] = be(b, 52 + 2 * i);
    f.Range = b[70];
    f.testPressureCode = b[71];
    f.RangeFlags = b[74];
    // Bytes 76..80 are kept raw; applyFlowComFrame decodes them only when the status says lift is
    // present.
    std::array<uint8_t, 5> lift{};
    std::copy(b.begin() + 76, b.begin() + 81, lift.begin());
    f.lift = lift;
    f.Moving = b[81];
    return f;
}

// Shared by both FlowCom layouts: turns zero, span and exponent triples into real values. Text
// frames that ask for a reading get a reply; Zizozivaz frames get movement and lift instead.
DecodeOutcome applyFlowComFrame(const FlowComFrame& f, const FrameSettings& s, SensorReading& r)
{
    DecodeOutcome out;
    const auto& z = f.zero;
    const auto& k = f.span;
    const auto& e = f.exponent;
    r.FlowComStatus = bit(f.status, 5);
    r.TakeReading = bit(f.status, 6);
    r.FlowCount = f.FlowCount;
    r.DeprCount = f.DeprCount;
    r.PitotCount = f.PitotCount;
    r.Temp1Count = f.Temp1Count;
    r.Temp2Count = f.Temp2Count;
    r.AuxCount = float(f.AuxCount);
    r.Range = f.Range;
    r.Converted = int16_t(f.testPressureCode);
    r.RangeFlags = int16_t(f.RangeFlags);
    // Bit 0 of the range flags marks the range negative.
    if (f.RangeFlags & 1) r.Range = -r.Range;

    // h = span * (count - zero) / 32768 / full scale; a zero full scale gives 0 and so a meter
    // reading of 0.
    double h = f.fullScale != 0 ? (double(k[0]) * (f.FlowCount - z[0]) / 32768) / f.fullScale : 0;
    // 100 * sqrt(|h|), or 0 when |h| is below 0.001. Example: span 32768, count 1000 above zero
    // and full scale 4000 give h 0.25 and a reading of 50.
    r.MeterReading = float(f.fullScale != 0 && std::fabs(h) >= 0.001 ? 100 * std::sqrt(std::fabs(h)) : 0);
    r.FlowComFlow = float(f.flowWord * kCubicMetresPerMinuteToCfm / 60 / pow10(e[9]));

    // Example: span 5080, count 16384 above zero and exponent 1 give 5080 * 0.5 = 2540, / 2.54 =
    // 1000, / 10 = 100.
    double depr = double(k[1]) * (f.DeprCount - z[1]) / 32768 / 2.54 / pow10(e[1]);
    // Only a Zizozivaz frame with test pressure code other than 5 keeps a negative depression.
    if (!f.zizozivaz || f.testPressureCode == 5) depr = std::fabs(depr);
    // Magnitudes below 0.2 are read as 0, whichever sign they have.
    if (std::fabs(depr) < 0.2) depr = 0;
    r.Depression = float(depr);
    r.TargetDepression = r.Depression;
    r.FullScaleDepression = float(k[1] / 2.54 / pow10(e[1]));
    r.DepressionExponent = int16_t(e[1]);
    r.Pitot = float(double(k[2]) * (f.PitotCount - z[2]) / 32768 / 2.54 / pow10(e[2]));

    double swirl = 0;
    // A zero of exactly 65520 would make the divisor 0, so that channel's swirl stays 0.
    if (s.SwirlCode == 7 && z[7] != 65520) {
        swirl = 1.84 * k[7] * (f.AuxCount - z[7]) / double(65520 - z[7]) / pow10(e[7]);
    } else if (s.SwirlCode == 6 && z[6] != 65520) {
        swirl = double(k[6]) * (f.swirlWord - z[6]) / double(65520 - z[6]) / pow10(e[6]);
        // On text frames a swirl under 20 is dropped, negative values included.
        if (!f.zizozivaz && swirl < 20) swirl = 0;
    }
    r.Swirl = float(swirl);
    r.Temperature1 = float(flowComRangeTable(f.temp1Index, f.Temp1Count));
    r.Temperature2 = float(flowComRangeTable(f.temp2Index, f.Temp2Count));
    r.Status = 1;
    if (f.zizozivaz) {
        r.Moving = int16_t(f.Moving);
        if (bit(f.status, 7)) {
            r.Status = 2;
            if (f.lift) {
                if (auto lift = decodeLiftIndicator(ByteView(f.lift->data(), 5), s.DLGKind)) r.Lift = float(*lift);
            }
        }
    } else if (bit(f.status, 6)) {
        // The reply echoes the status with bit 6 cleared, in the same shape as the first half of
        // flowComRegisterCommand with register 0.
        out.reply = Bytes{2, 13, 0, uint8_t(f.status & ~0x40), 3};
    }
    out.decoded = true;
    return out;
}

// Returns the byte that first appears six times in a row: 7,9,9,9,9,9,9 gives 9. Nothing is
// returned when no such run exists.
std::optional<uint8_t> findProductMask(ByteView received)
{
    size_t run = 0;
    for (size_t i = 0; i < received.size(); ++i) {
        // A different byte restarts the run count at 1.
        run = (i > 0 && received[i] == received[i - 1]) ? run + 1 : 1;
        if (run > 5) return received[i];
    }
    return std::nullopt;
}

// Unmasks each byte with the mask, splits on carriage return and queues only parts of exactly 9
// characters. A part still open when bytes run out waits for the next call.
void ProductTextReader::feed(ByteView bytes)
{
    for (uint8_t raw : bytes) {
        char c = char(raw ^ mask_);
        if (c == 13) {
            if (partial_.size() == 9) messages_.push_back(partial_);
            partial_.clear();
        } else if (partial_.size() >= kMaxMessage) {
            // The limit keeps a stream with no carriage return from growing the buffer without
            // bound.
            partial_.clear();  // no carriage return in sight: this is not a message
        } else {
            partial_.push_back(c);
        }
    }
}

// Hands the queued messages over and leaves the queue empty, so each message is returned once.
std::vector<std::string> ProductTextReader::takeMessages()
{
    std::vector<std::string> m;
    m.swap(messages_);
    return m;
}

namespace {

// Leading decimal number of a text, blanks ignored; 0 when there is none.
double leadingNumber(const std::string& text)
{
    // Blanks anywhere are removed before parsing: " 1 2.5" reads as 12.5, and "abc" gives 0.
    std::string t;
    for (char c : text)
        if (c != ' ') t.push_back(c);
    if (t.empty()) return 0;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    return end == t.c_str() ? 0 : v;
}

}  // namespace

// Only a 9-character message decodes, and then always succeeds. The high nibble of character 0
// picks range 1..6, or 0 for any other value; characters 1..4 give depression and 5..8 give flow.
bool decodeProductText(const std::string& m, int benchModel, SensorReading& r)
{
    if (m.size() != 9) return false;
    unsigned s = uint8_t(m[0]);
    r.TakeReading = bit(s, 2);
    switch (s / 16) {
    case 6: r.Range = 1; break;
    case 5: r.Range = 2; break;
    case 3: r.Range = 3; break;
    case 11: r.Range = 4; break;
    case 13: r.Range = 5; break;
    case 14: r.Range = 6; break;
    default: r.Range = 0;
    }
    double c = leadingNumber(m.substr(1, 4));
    // Model 3 divides by 50 and every other model by 110: "0550" gives 550 / 110 = 5.
    double depr = c > 0 ? c / (benchModel == 3 ? 50.0 : 110.0) : 0;
    r.Depression = float(depr);
    switch (r.Range) {
    case 1: r.TargetDepression = 28; break;
    case 2: r.TargetDepression = 10; break;
    case 4: r.TargetDepression = 27.952755f; break;
    case 5: r.TargetDepression = 10.039371f; break;
    default: r.TargetDepression = r.Depression;
    }
    std::string flowText;
    bool outOfRange = false;
    for (size_t i = 5; i < 9; ++i) {
        unsigned code = uint8_t(m[i]);
        // Codes 58..67 stand for a decimal point followed by digit code - 10: "12<5" becomes "12"
        // + ".2" + "5" = 12.25.
        if (code < 58) {
            flowText.push_back(char(code));
        } else if (code <= 67) {
            flowText.push_back('.');
            flowText.push_back(char(code - 10));
        } else {
            outOfRange = true;
        }
    }
    double flow = leadingNumber(flowText);
    // Ranges above 3 on models 0, 3 and 4 convert the flow from cubic metres per minute.
    if (r.Range > 3 && (benchModel == 0 || benchModel == 3 || benchModel == 4)) flow *= kCubicMetresPerMinuteToCfm;
    r.Flow = float(flow);
    // A character code above 67 zeroes flow and depressions and sets Status 3 instead of 1.
    if (outOfRange) {
        r.Flow = 0;
        r.Depression = 0;
        r.TargetDepression = 0;
        r.Status = 3;
    } else {
        r.Status = 1;
    }
    zeroEngineeringFrame(r);
    r.AirSpeed = 0;
    r.Pitot = 0;
    r.Converted = -1;
    return true;
}

// Any frame that does not decode ends with Status 0 and an outcome with decoded false and no
// reply.
DecodeOutcome decodeFrame(const FrameFormat& fmt, ByteView frame, const FrameSettings& s, SensorReading& r)
{
    switch (fmt.kind) {
    case FrameKind::BinaryV2: return decodeBinaryV2(frame, r);
    case FrameKind::BinaryV3: return decodeBinaryV3(frame, s, r);
    case FrameKind::BinaryV3Extended: return decodeBinaryV3Extended(frame, s, r);
    case FrameKind::ProductBinary: return decodeProductBinary(frame, r);
    case FrameKind::Kavix: return decodeKavix(frame, r);
    case FrameKind::FlowComText:
        if (auto f = parseFlowComText(frame)) return applyFlowComFrame(*f, s, r);
        break;
    case FrameKind::Zizozivaz:
        if (auto f = parseZizozivaz(frame)) return applyFlowComFrame(*f, s, r);
        break;
    case FrameKind::ProductText: {
        std::string m(frame.begin(), frame.end());
        // Product text never asks for a reply.
        if (decodeProductText(m, s.BenchModel, r)) return {true, {}};
        break;
    }
    case FrameKind::None: break;
    }
    r.Status = 0;
    return {};
}

// A block must have the format's reply length first. Past that, FlowCom text is checked by framing
// and parsing, product text by nothing more, and every other kind by its CRC.
bool frameValid(const FrameFormat& fmt, ByteView block)
{
    if (int(block.size()) != fmt.replyLength) return false;
    switch (fmt.kind) {
    case FrameKind::FlowComText:
        // Only text lies between STX and ETX: a block holding a second one is
        // a torn frame joined to the next.
        return std::none_of(block.begin() + 1, block.end() - 1, [](uint8_t b) { return b == 2 || b == 3; }) &&
               parseFlowComText(block).has_value();
    case FrameKind::ProductText: return true;
    case FrameKind::None: return false;
    default:
        // Zeros check to a CRC of 0 as well: a line held low (a break, a
        // powered-down box) must not read as a frame of zero counts.
        return fmt.crc && crcOk(block) && std::any_of(block.begin(), block.end(), [](uint8_t b) { return b != 0; });
    }
}

// Bytes are appended, and the oldest are dropped past the cap: 8 frames or 8 * 64 bytes, whichever
// is more, e.g. 512 bytes for 25-byte frames and 2624 for 328-byte ones.
void FrameStreamReader::feed(ByteView bytes)
{
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    // A line that only ever delivers garbage must not grow the buffer: keep
    // a few frames' worth of the newest bytes. What is dropped is lost, so
    // the frame boundaries are too.
    size_t cap = size_t(std::max(fmt_->replyLength, 64)) * 8;
    if (buf_.size() > cap) {
        skip(buf_.size() - cap);
        loseAlignment();
    }
}

// at counts from the front of the buffer, not from base_.
bool FrameStreamReader::validAt(size_t at) const
{
    const size_t n = size_t(fmt_->replyLength);
    if (at + n > buf_.size()) return false;
    // A FlowCom frame starts with STX: anything else is skipped cheaply.
    if (fmt_->kind == FrameKind::FlowComText && buf_[at] != 2) return false;
    return frameValid(*fmt_, ByteView(buf_.data() + at, n));
}

// lastChecked_ is the absolute offset of the last block refused by judge. A block starting less
// than one frame length after it shares bytes with it, so the two are treated as rivals.
bool FrameStreamReader::overlapsEarlierBlock(size_t at) const
{
    const size_t n = size_t(fmt_->replyLength);
    return lastChecked_ && *lastChecked_ + n > base_ + at;
}

// A block that checks, found while the boundaries are lost. It is a frame
// only if no other reading of the same bytes is possible: a block that
// checks and overlaps it means one of the two is a shifted copy, and which
// one cannot be told from the bytes, so both are refused. Its successor must
// check as well, which also puts every block overlapping it from the right
// within reach.
FrameStreamReader::Verdict FrameStreamReader::judge(size_t at) const
{
    const size_t n = size_t(fmt_->replyLength);
    // Text frames cannot have a rival: the checked block holds no byte 2 between its ends, so no
    // other checking block can start inside it.
    if (fmt_->kind == FrameKind::FlowComText) return Verdict::Take;
    if (overlapsEarlierBlock(at)) return Verdict::Reject;
    // The successor's bytes have not all arrived yet; nothing is decided until then.
    if (buf_.size() < at + 2 * n) return Verdict::Wait;
    for (size_t p = at + 1; p < at + n; ++p)
        if (validAt(p)) return Verdict::Reject;
    return validAt(at + n) ? Verdict::Take : Verdict::Reject;
}

void FrameStreamReader::skip(size_t count)
{
    count = std::min(count, buf_.size());
    buf_.erase(buf_.begin(), buf_.begin() + count);
    base_ += count;
    skipped_ += count;
}

// Every take realigns and forgets the last refused block. A frame starting before staleBefore_
// answers an earlier request and is dropped after its bytes are consumed.
void FrameStreamReader::takeAtFront()
{
    const size_t n = size_t(fmt_->replyLength);
    const uint64_t start = base_;
    Bytes frame(buf_.begin(), buf_.begin() + n);
    buf_.erase(buf_.begin(), buf_.begin() + n);
    base_ += n;
    aligned_ = true;
    lastChecked_.reset();
    if (start >= staleBefore_) ready_.push_back(std::move(frame));
}

void FrameStreamReader::loseAlignment()
{
    aligned_ = false;
    lastChecked_.reset();
}

// When aligned, only the front of the buffer is tested. Once a block fails, the reader hunts byte
// by byte, and judge decides each block that checks. Refused blocks are remembered so that rivals
// overlapping them are refused as well.
void FrameStreamReader::scan()
{
    const size_t n = size_t(fmt_->replyLength);
    if (n == 0) return;
    for (;;) {
        if (aligned_) {
            if (buf_.size() < n) return;
            if (validAt(0)) {
                takeAtFront();
                continue;
            }
            // Damaged: the next frame starts somewhere after this byte.
            loseAlignment();
            skip(1);
            continue;
        }
        size_t at = 0;
        bool took = false;
        while (at + n <= buf_.size()) {
            if (!validAt(at)) {
                ++at;
                continue;
            }
            const Verdict v = judge(at);
            // The candidate stays at `at`, so skip keeps it and the next scan tests it again with
            // more bytes.
            if (v == Verdict::Wait) break;
            if (v == Verdict::Reject) {
                lastChecked_ = base_ + at;
                ++at;
                continue;
            }
            skip(at);
            takeAtFront();
            took = true;
            break;
        }
        if (took) continue;
        // Positions before `at` can no longer start a frame.
        skip(at);
        return;
    }
}

// Oldest ready frame first.
std::optional<Bytes> FrameStreamReader::next()
{
    scan();
    if (ready_.empty()) return std::nullopt;
    Bytes f = std::move(ready_.front());
    ready_.pop_front();
    return f;
}

// Formats marked newest get only the latest ready frame, and the older ones are discarded; the
// others fall back to next().
std::optional<Bytes> FrameStreamReader::take()
{
    if (!fmt_->newest) return next();
    scan();
    if (ready_.empty()) return std::nullopt;
    Bytes f = std::move(ready_.back());
    ready_.clear();
    return f;
}

bool FrameStreamReader::hasFrame()
{
    scan();
    return !ready_.empty();
}

// Dropped bytes are counted in skipped_ like any skip.
void FrameStreamReader::clear()
{
    skip(buf_.size());
    loseAlignment();
}

void FrameStreamReader::lineIdle()
{
    scan();
    const size_t n = size_t(fmt_->replyLength);
    if (!aligned_ && n > 0 && buf_.size() >= n) {
        // Nothing more is coming: a block that ends here has no successor to
        // wait for, and nothing to its right can overlap it.
        const size_t at = buf_.size() - n;
        bool alone = validAt(at) && !overlapsEarlierBlock(at);
        // Checks blocks that start up to n - 1 bytes before the last one; any of them that checks
        // is a rival, and the tail is then refused.
        for (size_t p = at >= n ? at - n + 1 : 0; alone && p < at; ++p)
            if (validAt(p)) alone = false;
        if (alone) {
            skip(at);
            takeAtFront();
        }
    }
    // What is left is a torn frame or garbage; the next byte starts afresh.
    skip(buf_.size());
    // After an idle line the next byte is taken as the start of a frame.
    aligned_ = true;
    lastChecked_.reset();
}

// Called when a request goes out. Frames already queued are discarded, and every byte received so
// far is marked stale, so only a frame starting after them can be returned.
void FrameStreamReader::markRequest()
{
    scan();
    ready_.clear();
    staleBefore_ = base_ + buf_.size();
}

// How many bytes to ask the port for next. It is 1 while unaligned so each byte is scanned.
// Example: aligned, n 25, 10 stale bytes buffered: need 50, so 40.
size_t FrameStreamReader::wanted() const
{
    if (!aligned_) return 1;
    size_t need = size_t(fmt_->replyLength);
    // The frame still arriving answers an earlier request: the answer to
    // this one comes after it.
    if (!buf_.empty() && base_ < staleBefore_) need += size_t(fmt_->replyLength);
    return need > buf_.size() ? need - buf_.size() : 1;
}

// Frames are 255, 255, low, high. The last value within -9999..9999 in this batch is returned;
// earlier ones are dropped.
std::optional<int> SwirlMeterReader::feed(ByteView bytes)
{
    std::optional<int> value;
    for (uint8_t b : bytes) {
        if (buf_.size() < 2) {
            // Waiting for a frame start: two 255 bytes in a row. Only here do
            // they synchronise; once synchronised the next two bytes are the
            // value whatever they are, so a low byte of 255 (a value such as
            // 255 or 511) is read and the frame after it is not lost.
            if (b == 255) buf_.push_back(b);
            else buf_.clear();
            continue;
        }
        buf_.push_back(b);
        if (buf_.size() == 4) {
            int v = signMagnitude(uint16_t(buf_[2] + 256 * buf_[3]));
            if (v >= -9999 && v <= 9999) value = v;
            // A run of four 255 bytes (never a valid value) ends in a start.
            const bool start = buf_[2] == 255 && buf_[3] == 255;
            buf_.clear();
            if (start) buf_.assign({255, 255});
        }
    }
    return value;
}

// Frames are 255, 255, left low, left high, right low, right high, then the byte sum modulo 256.
// Bit 7 of a high byte is the sign: 0x10, 0x81 give -(16 + 256) = -272.
std::optional<TumbleMeterReader::Value> TumbleMeterReader::feed(ByteView bytes)
{
    std::optional<Value> value;
    for (uint8_t b : bytes) {
        buf_.push_back(b);
        size_t n = buf_.size();
        // Two 255 bytes in a row restart the frame wherever they fall, data bytes included.
        if (n >= 2 && buf_[n - 1] == 255 && buf_[n - 2] == 255) {
            buf_.assign({255, 255});
            continue;
        }
        // While the header is incomplete only the last byte is kept, since it may be the first 255
        // of a header.
        if (buf_.size() < 2 || buf_[0] != 255 || buf_[1] != 255) {
            buf_.erase(buf_.begin(), buf_.end() - 1);
            continue;
        }
        if (buf_.size() == 7) {
            uint8_t sum = uint8_t(buf_[2] + buf_[3] + buf_[4] + buf_[5]);
            if (sum == buf_[6]) {
                auto word = [&](int lo) {
                    int v = buf_[lo] + 256 * (buf_[lo + 1] & 127);
                    return (buf_[lo + 1] & 128) ? -v : v;
                };
                int left = word(2), right = word(4);
                if (left >= -9999 && left <= 9999 && right >= -9999 && right <= 9999) value = Value{left, right};
                buf_.clear();
            } else {
                // Start again from the byte that failed the sum.
                uint8_t failing = buf_[6];
                // The failing byte may itself begin a header, so scanning resumes from it.
                buf_.assign({failing});
            }
        }
    }
    return value;
}

// Copies the frame's zero counts into the low counts. Depression and pitot high counts are set to
// the count at which applyFlowComFrame would give DeprHiReal and PitotHiReal. A high count is
// changed only when the result is finite and above its low count.
void calibrationFromFrame(const FlowComFrame& f, SensorCalibration& cal)
{
    const auto& z = f.zero;
    const auto& k = f.span;
    const auto& e = f.exponent;
    cal.FlowLowCount = z[0];
    cal.DeprLowCount = z[1];
    cal.PitotLowCount = z[2];
    cal.AuxLowCount = z[7];
    auto setHigh = [](int32_t& high, int32_t low, double value) {
        if (!std::isfinite(value)) return;
        long rounded = roundEven(value);
        if (rounded - low > 0) high = int32_t(rounded);
    };
    if (cal.FlowHiReal > 0 && k[0] > 0) {
        double ratio = 100.0 / cal.FlowHiReal;
        // ratio = 100 / FlowHiReal: FlowHiReal 50, full scale 1000 and span 32768 give zero + 4 *
        // 1000 = zero + 4000.
        setHigh(cal.FlowHiCount, cal.FlowLowCount, z[0] + 32768 * ratio * ratio * f.fullScale / k[0]);
    }
    if (k[1] != 0)
        setHigh(cal.DeprHiCount, cal.DeprLowCount, z[1] + cal.DeprHiReal / k[1] * 32768 * 2.54 * pow10(e[1]));
    if (k[2] != 0)
        setHigh(cal.PitotHiCount, cal.PitotLowCount, z[2] + cal.PitotHiReal / k[2] * 32768 * 2.54 * pow10(e[2]));
    if (k[7] >= 1)
        setHigh(cal.AuxHiCount, cal.AuxLowCount,
                z[7] + cal.AuxHiReal / k[7] * (65520.0 - cal.AuxLowCount) * pow10(e[7]));
}

// The reverse of calibrationFromFrame: low counts go to zero registers and scaled high-low spans
// go to span registers. The exponents and full scale come from the latest frame. Values outside 16
// bits, or spans that round below 1, are left out instead of sent.
std::vector<RegisterWrite> calibrationRegisters(const FlowComFrame& latest, const SensorCalibration& cal)
{
    std::vector<RegisterWrite> regs;
    auto zero = [&](int reg, int32_t count) {
        // A register holds 16 bits; a count outside them cannot be sent.
        if (count >= 0 && count <= 65535) regs.push_back({reg, uint16_t(count)});
    };
    auto span = [&](int reg, double denominator, double numerator) {
        if (!(denominator > 0) || !std::isfinite(denominator)) return;
        double v = numerator / denominator;
        if (!std::isfinite(v)) return;
        long rounded = roundEven(v);
        if (rounded >= 1 && rounded <= 65535) regs.push_back({reg, uint16_t(rounded)});
    };
    const auto& e = latest.exponent;
    zero(87, cal.FlowLowCount);
    zero(89, cal.DeprLowCount);
    zero(91, cal.PitotLowCount);
    zero(101, cal.AuxLowCount);
    if (cal.FlowHiReal != 0) {
        double ratio = 100.0 / cal.FlowHiReal;
        span(103, double(cal.FlowHiCount - cal.FlowLowCount) * ratio * ratio, 32768 * latest.fullScale);
    }
    // Example: DeprHiReal 10, high - low 5000, exponent 1: 10 * 32768 * 2.54 * 10 / 5000 = 1664.6,
    // sent as 1665.
    span(105, double(cal.DeprHiCount - cal.DeprLowCount), cal.DeprHiReal * 32768 * 2.54 * pow10(e[1]));
    span(107, double(cal.PitotHiCount - cal.PitotLowCount), cal.PitotHiReal * 32768 * 2.54 * pow10(e[2]));
    span(117, double(cal.AuxHiCount - cal.AuxLowCount), cal.AuxHiReal * (65520.0 - cal.AuxLowCount) * pow10(e[7]));
    return regs;
}

// Two messages of STX, 13, register, byte, ETX: the low byte to reg + 1 first, then the high byte
// to reg. Value 0x1234 for register 87 gives 2,13,88,0x34,3 then 2,13,87,0x12,3.
Bytes flowComRegisterCommand(const RegisterWrite& w)
{
    return Bytes{2, 13, uint8_t(w.reg + 1), uint8_t(w.value & 255),        3,
                 2, 13, uint8_t(w.reg),     uint8_t((w.value >> 8) & 255), 3};
}

std::vector<Bytes> zizozivazRegisterCommand(const RegisterWrite& w)
{
    // Each character is sent twice: 'D', then the register's high and low nibbles and the data's
    // high and low nibbles, each as 96 + nibble. Register 88 (0x58) with data 0x34 gives
    // DDeehhccdd.
    auto message = [](int reg, uint8_t data) {
        Bytes m;
        auto twice = [&](uint8_t c) {
            m.push_back(c);
            m.push_back(c);
        };
        twice('D');
        twice(uint8_t(96 + ((reg >> 4) & 15)));
        twice(uint8_t(96 + (reg & 15)));
        twice(uint8_t(96 + (data >> 4)));
        twice(uint8_t(96 + (data & 15)));
        return m;
    };
    return {message(w.reg + 1, uint8_t(w.value & 255)), message(w.reg, uint8_t(w.value >> 8))};
}

// Blanks, tabs, newlines, colons and hyphens are skipped: "0A:ff" gives 10, 255. Any other
// character, or an odd digit count, throws invalid_argument.
Bytes bytesFromHex(const std::string& hex)
{
    Bytes out;
    int pending = -1;
    for (char c : hex) {
        if (c == ' ' || c == ':' || c == '-' || c == '\t' || c == '\n') continue;
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else throw std::invalid_argument("not a hexadecimal digit: " + std::string(1, c));
        if (pending < 0) {
            pending = d;
        } else {
            out.push_back(uint8_t(pending * 16 + d));
            pending = -1;
        }
    }
    if (pending >= 0) throw std::invalid_argument("odd number of hexadecimal digits");
    return out;
}

// Two upper-case digits per byte with no separators, which bytesFromHex reads back unchanged.
std::string hexFromBytes(ByteView b)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (uint8_t c : b) {
        s.push_back(digits[c >> 4]);
        s.push_back(digits[c & 15]);
    }
    return s;
}

}  // namespace brantel
