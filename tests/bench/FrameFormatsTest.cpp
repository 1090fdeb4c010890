// Frame decoders checked against frames built field by field from the
// electronics' frame layouts (not with the program's own helpers, apart from
// the CRC, which has its own check value test).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ZeroLedFrames.h"
#include "bench/FrameFormats.h"
#include "bench/SensorCalibration.h"

using namespace brantel;

namespace {

// Writes the low 8 bits of w at a and the next 8 bits at a + 1; w must fit in 16 bits and a + 1
// must lie inside b.
void putLE(Bytes& b, size_t a, unsigned w)
{
    b[a] = uint8_t(w & 255);
    b[a + 1] = uint8_t(w >> 8);
}
// Same as putLE but high byte first, the order the Zizozivaz frame below uses.
void putBE(Bytes& b, size_t a, unsigned w)
{
    b[a] = uint8_t(w >> 8);
    b[a + 1] = uint8_t(w & 255);
}
// Independent bitwise CRC for the builder, so a wrong table in the program
// would not also make the test frames agree with it.
Bytes sealed(Bytes b)
{
    // CRC-16 with polynomial 0x1021 and initial value 0, taken over every byte except the last
    // two, which are the CRC slot this function overwrites. b must therefore hold at least two
    // bytes.
    unsigned crc = 0;
    for (size_t i = 0; i + 2 < b.size(); ++i) {
        crc ^= unsigned(b[i]) << 8;
        // Shifts out one bit at a time, most significant first, masking to 16 bits because
        // unsigned is wider than the register.
        for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    b[b.size() - 2] = uint8_t(crc >> 8);
    b[b.size() - 1] = uint8_t(crc & 255);
    return b;
}

// A version 2 frame is 24 bytes. The four lift indicator bytes take offsets 16-19 and the flags
// byte is 21, so byte 22 is already the CRC's high byte.
Bytes v2Frame(unsigned flags, unsigned rangeWord, Bytes lift = {0, 0, 0, 0})
{
    Bytes b(24, 0);
    putLE(b, 2, 1500);  // Temp1Count
    putLE(b, 4, 1600);  // Temp2Count
    putLE(b, 6, rangeWord);
    putLE(b, 8, 1100);   // PitotCount
    putLE(b, 10, 1200);  // DeprCount
    putLE(b, 12, 2000);  // FlowCount
    putLE(b, 14, 777);   // AuxCount
    for (size_t i = 0; i < 4; ++i) b[16 + i] = lift[i];
    b[21] = uint8_t(flags);
    return sealed(b);
}

// A version 3 frame is 25 bytes. The two temperature counts swap places relative to version 2, the
// lift indicator grows to five bytes, byte 22 carries the movement value and the CRC moves to
// 23-24.
Bytes v3Frame(unsigned flags, unsigned rangeWord, Bytes lift = {0, 0, 0, 0, 0}, unsigned moving = 0)
{
    Bytes b(25, 0);
    putLE(b, 0, 11);    // Aux2Count
    putLE(b, 2, 1600);  // Temp2Count
    putLE(b, 4, 1500);  // Temp1Count
    putLE(b, 6, rangeWord);
    putLE(b, 8, 1100);
    putLE(b, 10, 1200);
    putLE(b, 12, 2000);
    putLE(b, 14, 777);
    for (size_t i = 0; i < 5; ++i) b[16 + i] = lift[i];
    b[21] = uint8_t(flags);
    b[22] = uint8_t(moving);
    return sealed(b);
}

// The extended frame is 29 bytes with the counts in a different order. Byte 22 is fixed at 3 and
// two extra words sit at 23 and 25, ahead of the CRC at 27-28.
Bytes v3ExtFrame(unsigned flags, unsigned rangeWord, unsigned w23, unsigned w25)
{
    Bytes b(29, 0);
    putLE(b, 0, 2000);  // FlowCount
    putLE(b, 2, 1200);  // DeprCount
    putLE(b, 4, 1100);  // PitotCount
    putLE(b, 6, 1600);  // Temp2Count
    putLE(b, 8, 1500);  // Temp1Count
    putLE(b, 10, rangeWord);
    putLE(b, 12, 777);  // AuxCount
    putLE(b, 14, 11);   // Aux2Count
    b[21] = uint8_t(flags);
    b[22] = 3;
    putLE(b, 23, w23);
    putLE(b, 25, w25);
    return sealed(b);
}

// Dereferences the table lookup without a check, so it may only be called with versions the table
// knows.
const FrameFormat& fmt(int hw, int model = 0) { return *frameFormatFor(hw, model); }

}  // namespace

TEST(Crc, XmodemCheckValueAndWholeFrameCheck)
{
    // "123456789" with result 0x31C3 is the usual check value for this CRC, so the table-driven
    // version is tested against a known answer.
    std::string text = "123456789";
    Bytes b(text.begin(), text.end());
    EXPECT_EQ(crc16Xmodem(b), 0x31C3);
    // Appending the CRC high byte first makes the whole block check; flipping one data bit must
    // then fail it.
    b.push_back(0x31);
    b.push_back(0xC3);
    EXPECT_TRUE(crcOk(b));
    b[0] ^= 1;
    EXPECT_FALSE(crcOk(b));
}

TEST(FrameTable, RowsPerHardwareVersion)
{
    struct Row {
        int hw, model;
        FrameKind kind;
        std::string request;
        int length;
    };
    // One row per supported version and model, holding the decoder kind, the request bytes sent
    // and the reply length expected.
    const Row rows[] = {
        {2, 0, FrameKind::BinaryV2, "S", 24},           {3, 0, FrameKind::BinaryV3, "SS", 25},
        {4, 0, FrameKind::BinaryV3, "SS", 25},          {7, 0, FrameKind::BinaryV3, "SS", 25},
        {9, 0, FrameKind::BinaryV3, "SS", 25},          {5, 0, FrameKind::FlowComText, "\x02\x13\x03", 328},
        {6, 0, FrameKind::Zizozivaz, "CC", 84},         {8, 5, FrameKind::ProductBinary, "SS", 23},
        {8, 2, FrameKind::ProductText, "", 9},          {10, 0, FrameKind::FlowComText, "\x02\x13\x03", 316},
        {11, 0, FrameKind::BinaryV3Extended, "SS", 29}, {12, 0, FrameKind::Kavix, "SS", 22},
    };
    for (const Row& r : rows) {
        const FrameFormat* f = frameFormatFor(r.hw, r.model);
        ASSERT_NE(f, nullptr) << r.hw;
        EXPECT_EQ(f->kind, r.kind) << r.hw;
        EXPECT_EQ(std::string(f->request.begin(), f->request.end()), r.request) << r.hw;
        EXPECT_EQ(f->replyLength, r.length) << r.hw;
    }
    // Versions outside the table, negative ones included, have no format.
    for (int hw : {0, 1, 13, -1}) EXPECT_EQ(frameFormatFor(hw), nullptr) << hw;
    // Pacing, the bytes sent after a read and the newest-frame flag differ between versions; the
    // StreamReader tests rely on the newest flag.
    EXPECT_EQ(fmt(3).pacing.interByteMs, 9);
    EXPECT_EQ(fmt(2).pacing.preDelayMs, 80);
    EXPECT_EQ(std::string(fmt(2).afterRead.begin(), fmt(2).afterRead.end()), "S");
    EXPECT_FALSE(fmt(2).newest);
    EXPECT_FALSE(fmt(12).newest);
    EXPECT_TRUE(fmt(3).newest);
}

TEST(LiftIndicator, SixAndFiveDigitFormats)
{
    struct Case {
        Bytes b;
        int dlg;
        bool valid;
        double inches;
    };
    const Case cases[] = {
        {{0x02, 0x50, 0x00, 0x05}, 1, true, 0.25},                        // 025000 -> 25 hundredths of an inch
        {{0x02, 0x50, 0x00, 0x15}, 1, true, -0.25},                       // bit 4: minus
        {{0x01, 0x27, 0x00, 0x06}, 1, true, 12.7 * 0.03937007874015748},  // millimetres
        {{0x02, 0x50, 0x00, 0x04}, 1, false, 0},
        {{0x08, 0x21, 0x43, 0x45, 0x01}, 0, true, 1.2345},   // inches, m = 4
        {{0x00, 0x21, 0x43, 0x45, 0x01}, 0, true, -1.2345},  // bit 3 of b1 clear: minus
        {{0x08, 0x21, 0x43, 0x25, 0x00}, 2, true, 123.45 * 0.03937007874015748},
        {{0x08, 0x21, 0x43, 0x45, 0x00}, 0, false, 0},  // m = 4 needs low nibble 1
        {{0x08, 0x21, 0x43, 0x35, 0x01}, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The second argument chooses between the six-digit form (1) and the five-digit form (0 or
        // 2), as the cases above show.
        auto v = decodeLiftIndicator(c.b, c.dlg);
        EXPECT_EQ(v.has_value(), c.valid) << hexFromBytes(c.b);
        // The value is compared only when a reading is expected; an invalid one is checked just
        // for being absent.
        if (v && c.valid) {
            EXPECT_NEAR(*v, c.inches, 1e-9) << hexFromBytes(c.b);
        }
    }
}

TEST(BinaryV2, FieldsRangeSignTakeAndLiftWithTheCrcNeverReadAsMoving)
{
    SensorReading r;
    // Range word 1100 gives 1 + 1100 / 512 = 3 in integer division. The indicator bytes are the
    // same as in the first lift case, so the lift is 0.25.
    auto out = decodeBinaryV2(v2Frame(0x20 | 0x08, 1100, {0x02, 0x50, 0x00, 0x05}), r);
    EXPECT_TRUE(out.decoded);
    EXPECT_EQ(r.Temp1Count, 1500);
    EXPECT_EQ(r.Temp2Count, 1600);
    EXPECT_EQ(r.PitotCount, 1100);
    EXPECT_EQ(r.DeprCount, 1200);
    EXPECT_EQ(r.FlowCount, 2000);
    EXPECT_EQ(r.AuxCount, 777);
    EXPECT_EQ(r.Range, 3);  // 1 + 1100 / 512
    EXPECT_TRUE(r.TakeReading);
    EXPECT_EQ(r.Status, 2);
    EXPECT_FLOAT_EQ(r.Lift, 0.25f);
    EXPECT_EQ(r.Moving, 0);  // byte 22 is the CRC's high byte, never movement

    // The same reading is passed in again so that values kept from the earlier frame can be seen,
    // here the lift, because four zero indicator bytes are not valid.
    decodeBinaryV2(v2Frame(0x00, 60000), r);
    EXPECT_EQ(r.Range, -9);  // clamped, exhaust
    EXPECT_FALSE(r.TakeReading);
    EXPECT_EQ(r.Status, 1);
    EXPECT_FLOAT_EQ(r.Lift, 0.25f);  // invalid indicator keeps the lift
}

TEST(BinaryV3, RangeAuxAndStatusPerVersion)
{
    FrameSettings s;
    s.HardwareVer = 4;
    s.DLGKind = 1;
    SensorReading r;
    // With indicator kind 1 the bytes 01 00 00 05 read as the six digits 010000, that is 0.1 inch.
    // Range word 1024 gives 1024 / 512 + 1 = 3.
    decodeBinaryV3(v3Frame(0x20 | 0x10 | 0x40, 1024, {0x01, 0x00, 0x00, 0x05, 0}, 7), s, r);
    EXPECT_EQ(r.Range, 3);
    EXPECT_EQ(r.RangeRaw, 1024);
    EXPECT_EQ(r.AuxCount, 1024);  // the aux slot carries the range word
    EXPECT_EQ(r.Aux2Count, 11);
    EXPECT_EQ(r.Temp1Count, 1500);
    EXPECT_EQ(r.Temp2Count, 1600);
    EXPECT_TRUE(r.TakeReading);
    EXPECT_EQ(r.Moving, 7);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NEAR(r.Lift, 0.1, 1e-6);

    // Lift bit set, but the six-digit indicator bytes are not valid.
    decodeBinaryV3(v3Frame(0x40, 256 + 512), s, r);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Range, -2);  // round(1.5 + 1) halves to even, exhaust

    // With indicator kind 0 the same lift bit and all-zero indicator bytes give status 2, unlike
    // kind 1 above.
    s.DLGKind = 0;
    decodeBinaryV3(v3Frame(0x40 | 0x20, 0), s, r);
    EXPECT_EQ(r.Status, 2);

    // On version 7 the range is the raw word with only the sign applied, and the aux slot keeps
    // its own count.
    s.HardwareVer = 7;
    decodeBinaryV3(v3Frame(0x00, 3000), s, r);
    EXPECT_EQ(r.Range, -3000);  // raw word, the link keeps only its sign
    EXPECT_EQ(r.AuxCount, 777);
}

TEST(BinaryV3Extended, SwirlAndTumbleSignMagnitude)
{
    FrameSettings s;
    s.HardwareVer = 11;
    s.TmbPort = 9;
    s.SwirlCode = 4;
    SensorReading r;
    // Word 0x8000 | 150 is sign and magnitude, so it reads as -150. With swirl code 4 the swirl
    // reading takes the same value, and range word 512 gives 2.
    decodeBinaryV3Extended(v3ExtFrame(0x20, 512, 0x8000 | 150, 75), s, r);
    EXPECT_EQ(r.FlowCount, 2000);
    EXPECT_EQ(r.DeprCount, 1200);
    EXPECT_EQ(r.PitotCount, 1100);
    EXPECT_EQ(r.Temp1Count, 1500);
    EXPECT_EQ(r.Temp2Count, 1600);
    EXPECT_EQ(r.AuxCount, 777);
    EXPECT_EQ(r.Aux2Count, 11);
    EXPECT_EQ(r.Range, 2);
    EXPECT_EQ(r.Moving, 3);
    EXPECT_FLOAT_EQ(r.TumbleLeft, -150);
    EXPECT_FLOAT_EQ(r.TumbleRight, 75);
    EXPECT_FLOAT_EQ(r.Swirl, -150);
}

// A good frame is decoded first so there are values to keep. The bad frame's range word 2048 would
// otherwise have changed the range away from 1.
TEST(BinaryFrames, FailedCrcKeepsPreviousValuesWithStatusZero)
{
    FrameSettings s;
    s.HardwareVer = 3;
    SensorReading r;
    decodeBinaryV3(v3Frame(0x20, 0), s, r);
    ASSERT_EQ(r.Status, 1);
    Bytes bad = v3Frame(0x20, 2048);
    bad[12] ^= 0x40;
    decodeBinaryV3(bad, s, r);
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.FlowCount, 2000);
    EXPECT_EQ(r.Range, 1);
    // Too few bytes: no reading either.
    decodeBinaryV3(ByteView(v3Frame(0x20, 0)).first(20), s, r);
    EXPECT_EQ(r.Status, 0);
}

TEST(ProductBinary, ScalingFlowUnitsAndAck)
{
    Bytes b(23, 0);
    b[0] = 0x02 | 0x04;  // take (bit 0 clear), ack wanted, metric
    b[1] = 1;            // flow mode 1: mask 4
    b[2] = 2;            // range selector below 4
    b[3] = 2;
    putLE(b, 4, 254);  // 25.4 mm of water
    putLE(b, 6, 300);  // 30 m/s
    putLE(b, 8, 2540);
    putLE(b, 10, 150);  // 1.5 m3/min
    b[20] = 4;
    SensorReading r;
    // Range and FlowCount are preset to show that the target depression is looked up from the
    // range already held, and that the count is cleared to 0.
    r.Range = 3;
    r.FlowCount = 99;
    auto out = decodeProductBinary(sealed(b), r);
    EXPECT_TRUE(r.TakeReading);
    EXPECT_EQ(r.AckRequest, -1);
    EXPECT_EQ(r.PitotSpeedMode, 0);
    EXPECT_NEAR(r.Pitot, 1.0, 1e-6);
    EXPECT_NEAR(r.AirSpeed, 98.425, 1e-3);
    EXPECT_NEAR(r.Depression, 10.0, 1e-5);
    EXPECT_NEAR(r.Flow, 1.5 * 35.31445483391204, 1e-4);
    EXPECT_EQ(r.FlowCopy, r.Flow);
    EXPECT_FLOAT_EQ(r.TargetDepression, 28);  // from the record's range 3
    EXPECT_EQ(r.FlowCount, 0);
    EXPECT_EQ(r.Converted, -1);
    EXPECT_EQ(r.Status, 1);
    // With the ack bit set the decoder returns "FF" to send back; without it the reply stays
    // empty.
    EXPECT_EQ(std::string(out.reply.begin(), out.reply.end()), "FF");

    b[0] = 0x01;  // no take, no ack, inches
    b[2] = 4;     // selector 4 or more looks at twice the mask: 8, not set
    putLE(b, 4, 1500);
    putLE(b, 10, 1234);
    r.Range = 2;
    out = decodeProductBinary(sealed(b), r);
    EXPECT_FALSE(r.TakeReading);
    EXPECT_TRUE(out.reply.empty());
    EXPECT_NEAR(r.Pitot, 1.5, 1e-6);
    EXPECT_NEAR(r.Flow, 123.4, 1e-4);
    EXPECT_EQ(r.PitotSpeedMode, 0);
    EXPECT_FLOAT_EQ(r.TargetDepression, r.Depression);
}

TEST(Kavix, RangeByteUnitsTemperatureAndAck)
{
    struct Case {
        uint8_t g;
        int range;
    };
    // Each range byte maps to its own signed range, zero included, so a change to that mapping
    // shows here.
    for (Case c : {Case{3, -4}, Case{9, 2}, Case{0, -1}, Case{15, 8}}) {
        Bytes b(22, 0);
        b[1] = c.g;
        SensorReading r;
        decodeKavix(sealed(b), r);
        EXPECT_EQ(r.Range, c.range) << int(c.g);
    }
    Bytes b(22, 0);
    // Temperature word 200 stands for 20.0 C, which the decoder reports as 68 F.
    b[0] = 0x01 | 0x08 | 0x20 | 0x40 | 0x80;  // p 1, take, units 2, ack, pitot speed mode
    b[1] = 8;
    putLE(b, 2, 254);
    putLE(b, 6, 2540);
    putLE(b, 8, 200);
    putLE(b, 10, 200);  // 20.0 C
    SensorReading r;
    // Preset to a non-zero value to show that this decoder clears the second temperature.
    r.Temperature2 = 55;
    auto out = decodeKavix(sealed(b), r);
    EXPECT_TRUE(r.TakeReading);
    EXPECT_EQ(r.AckRequest, -1);
    EXPECT_EQ(r.PitotSpeedMode, -1);
    EXPECT_NEAR(r.Pitot, 1.0, 1e-6);
    EXPECT_NEAR(r.Depression, 10.0, 1e-5);
    EXPECT_NEAR(r.Flow, 2 * 35.31445483391204, 1e-4);
    EXPECT_NEAR(r.Temperature1, 68.0, 1e-5);
    EXPECT_FLOAT_EQ(r.TargetDepression, 10);
    EXPECT_EQ(r.Temperature2, 0);
    EXPECT_EQ(std::string(out.reply.begin(), out.reply.end()), "FF");
}

TEST(ProductText, MaskHandshakeMessagesAndNoUnboundedLineWithoutReturn)
{
    // The mask is taken from a run of six equal bytes; a run of five is not enough.
    EXPECT_EQ(findProductMask(Bytes{1, 2, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 9}), 0x5A);
    EXPECT_FALSE(findProductMask(Bytes{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 1}).has_value());  // five is not enough

    const uint8_t mask = 0x3C;
    // Each character is XORed with the mask, as the reader expects the line to arrive.
    auto masked = [&](const std::string& s) {
        Bytes b;
        for (char c : s) b.push_back(uint8_t(c) ^ mask);
        return b;
    };
    ProductTextReader reader;
    reader.setMask(mask);
    std::string msg9 = std::string(1, char(0x64)) + "2200" + "  2" + char(63);
    // Only messages of exactly nine characters before the carriage return are kept; both 8 and 10
    // are dropped.
    reader.feed(masked("12345678\r"));    // 8 characters: dropped
    reader.feed(masked("1234567890\r"));  // 10: dropped
    Bytes whole = masked(msg9 + "\r");
    // The split falls inside the message, so the reader has to keep partial input between feeds.
    reader.feed(ByteView(whole).first(4));  // split anywhere
    reader.feed(ByteView(whole).subspan(4));
    auto messages = reader.takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], msg9);

    // A line without carriage returns does not grow without limit; the
    // message it runs into is lost, the next one comes through.
    reader.feed(masked(std::string(100000, 'x')));
    reader.feed(masked(msg9 + "\r" + msg9 + "\r"));
    messages = reader.takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], msg9);
}

TEST(ProductText, DecodeRangeDepressionFlowAndOutOfRange)
{
    SensorReading r;
    // These are preset to show that a product text decode clears the count and the first
    // temperature to 0.
    r.FlowCount = 12;
    r.Temperature1 = 70;
    std::string m = std::string(1, char(0x64)) + "2200" + "  2" + char(63);
    ASSERT_TRUE(decodeProductText(m, 0, r));
    EXPECT_TRUE(r.TakeReading);
    EXPECT_EQ(r.Range, 1);
    EXPECT_NEAR(r.Depression, 20.0, 1e-5);
    EXPECT_FLOAT_EQ(r.TargetDepression, 28);
    EXPECT_NEAR(r.Flow, 2.5, 1e-6);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.FlowCount, 0);
    EXPECT_EQ(r.Temperature1, 0);
    EXPECT_EQ(r.Converted, -1);

    // Range 4 on model 3: depression / 50, flow in cubic metres per minute.
    m = std::string(1, char(11 * 16)) + "1000" + " 1" + char(62) + "0";
    // Model 3 with range 4 takes the other scaling named in the comment above, so the same message
    // form gives different units.
    decodeProductText(m, 3, r);
    EXPECT_EQ(r.Range, 4);
    EXPECT_FALSE(r.TakeReading);
    EXPECT_NEAR(r.Depression, 20.0, 1e-5);
    EXPECT_FLOAT_EQ(r.TargetDepression, 27.952755f);
    EXPECT_NEAR(r.Flow, 1.40 * 35.31445483391204, 1e-3);

    // An out-of-range message sets status 3 and zeroes flow, depression and target, rather than
    // keeping the previous values.
    m = std::string(1, char(0x30)) + "-100" + "12" + char(70) + "0";
    decodeProductText(m, 0, r);
    EXPECT_EQ(r.Status, 3);
    EXPECT_EQ(r.Flow, 0);
    EXPECT_EQ(r.Depression, 0);
    EXPECT_EQ(r.TargetDepression, 0);

    // The string is one character short of a message, so decoding is refused.
    EXPECT_FALSE(decodeProductText("12345678", 0, r));
}

namespace {

// Builds an ASCII hex text frame of the given length, filled with '0' and framed by the control
// bytes 2 at the front and 3 at the back.
struct FlowComText {
    Bytes b;
    explicit FlowComText(size_t len) : b(len, '0')
    {
        b.front() = 2;
        b.back() = 3;
    }
    // Writes v as n uppercase hex digits, most significant first, starting at offset a; for
    // example put(39, 4, 33024) writes "8100".
    void put(size_t a, size_t n, unsigned v)
    {
        static const char* d = "0123456789ABCDEF";
        for (size_t i = 0; i < n; ++i) b[a + n - 1 - i] = uint8_t(d[(v >> (4 * i)) & 15]);
    }
};

// Every field ends before offset 307, so the same layout fits both the 328-byte and the 316-byte
// frame.
FlowComText sampleFlowCom(size_t len = 328)
{
    FlowComText t(len);
    t.put(1, 2, 0x60);          // FlowComStatus and take
    t.put(39, 4, 256 + 32768);  // FlowCount
    t.put(45, 4, 16384);        // DeprCount
    t.put(51, 4, 100 + 32768);  // PitotCount
    t.put(63, 1, 0);            // temperature 2 index
    t.put(64, 3, 0x123);
    t.put(69, 1, 2);  // temperature 1 index
    t.put(70, 3, 4095);
    t.put(75, 4, 520 + 32500);     // swirl word
    t.put(81, 4, 700);             // AuxCount
    t.put(119, 4, 600);            // flow word
    t.put(123, 4, 16384);          // F
    t.put(127 + 2 * 1, 2, 2);      // e(1)
    t.put(127 + 2 * 2, 2, 2);      // e(2)
    t.put(127 + 2 * 9, 2, 1);      // e(9)
    t.put(175 + 4 * 0, 4, 256);    // z(0)
    t.put(175 + 4 * 2, 4, 100);    // z(2)
    t.put(175 + 4 * 6, 4, 520);    // z(6)
    t.put(207 + 4 * 0, 4, 16384);  // k(0)
    t.put(207 + 4 * 1, 4, 2540);   // k(1)
    t.put(207 + 4 * 2, 4, 2540);   // k(2)
    t.put(207 + 4 * 6, 4, 1000);   // k(6)
    t.put(289, 2, 3);              // Range
    t.put(291, 2, 5);              // test-pressure code
    t.put(305, 2, 1);              // exhaust
    return t;
}

}  // namespace

TEST(FlowCom, CountsDerivedValuesAndAck)
{
    // The long frame is version 5 and the short one version 10, as in the frame table.
    for (size_t len : {328u, 316u}) {
        FrameSettings s;
        s.HardwareVer = len == 328 ? 5 : 10;
        s.SwirlCode = 6;
        SensorReading r;
        auto out = decodeFrame(fmt(s.HardwareVer), sampleFlowCom(len).b, s, r);
        ASSERT_TRUE(out.decoded) << len;
        EXPECT_EQ(r.Status, 1);
        EXPECT_TRUE(r.FlowComStatus);
        EXPECT_TRUE(r.TakeReading);
        EXPECT_EQ(r.FlowCount, 256 + 32768);
        EXPECT_NEAR(r.MeterReading, 100.0, 1e-4);  // x = 16384, h = 1
        EXPECT_NEAR(r.Depression, 5.0, 1e-5);      // 2540 x 16384 / 32768 / 2.54 / 100
        EXPECT_FLOAT_EQ(r.TargetDepression, r.Depression);
        EXPECT_NEAR(r.FullScaleDepression, 10.0, 1e-5);
        EXPECT_EQ(r.DepressionExponent, 2);
        EXPECT_NEAR(r.Pitot, 10.0, 1e-5);
        EXPECT_NEAR(r.FlowComFlow, 600 * 35.31445483391204 / 60 / 10, 1e-4);
        EXPECT_NEAR(r.Swirl, 500.0, 1e-3);
        EXPECT_NEAR(r.Temperature1, 32.19, 1e-4);  // index 2 at full count reaches the next entry
        EXPECT_EQ(r.Temperature2, 0);
        EXPECT_EQ(r.Range, -3);
        EXPECT_EQ(r.Converted, 5);
        // The ack reply is framed with the same 2 and 3 control bytes as the frame.
        EXPECT_EQ(out.reply, (Bytes{2, 13, 0, 0x20, 3}));
    }
}

TEST(FlowCom, RejectsWrongFramingAndNonHexFields)
{
    FrameSettings s;
    s.HardwareVer = 5;
    SensorReading r;
    FlowComText t = sampleFlowCom();
    // Losing the closing control byte must fail the decode and set status 0.
    t.b.back() = 'X';
    EXPECT_FALSE(decodeFrame(fmt(5), t.b, s, r).decoded);
    EXPECT_EQ(r.Status, 0);
    t = sampleFlowCom();
    // One non-hex character inside a count field makes the parser give no frame at all.
    t.b[40] = 'G';
    EXPECT_FALSE(parseFlowComText(t.b).has_value());
}

TEST(Zizozivaz, BinaryFieldsDepressionSignAndLift)
{
    // This frame is binary: big-endian words, indicator bytes at 76-80, movement at 81 and a CRC
    // over the last two bytes added by sealed.
    Bytes b(84, 0);
    b[0] = 0x80 | 0x20;
    putBE(b, 1, 256 + 32768);
    putBE(b, 3, 1000);  // below the zero: negative
    putBE(b, 5, 100);
    putBE(b, 9, 2 * 4096 + 4095);
    putBE(b, 11, 3 * 4096 + 0);
    putBE(b, 13, 520 + 1300);
    putBE(b, 19, 16384);
    b[21 + 1] = 2;
    putBE(b, 36 + 2 * 0, 256);
    putBE(b, 36 + 2 * 1, 17384);
    putBE(b, 36 + 2 * 6, 520);
    putBE(b, 52 + 2 * 0, 16384);
    putBE(b, 52 + 2 * 1, 2540);
    putBE(b, 52 + 2 * 6, 1000);
    b[70] = 2;
    b[71] = 1;
    b[74] = 0;
    b[76] = 0x08;  // five-digit indicator, inches: 0.5000
    b[77] = 0x50;
    b[78] = 0x00;
    b[79] = 0x40;
    b[80] = 0x01;
    b[81] = 9;
    FrameSettings s;
    s.HardwareVer = 6;
    s.SwirlCode = 6;
    SensorReading r;
    ASSERT_TRUE(decodeFrame(fmt(6), sealed(b), s, r).decoded);
    EXPECT_EQ(r.Status, 2);
    EXPECT_NEAR(r.Lift, 0.5, 1e-6);
    EXPECT_EQ(r.Moving, 9);
    EXPECT_NEAR(r.Depression, -5.0, 1e-5);  // kept negative: test-pressure code is not 5
    EXPECT_NEAR(r.Swirl, 20.0, 1e-4);       // 1000 x 1300 / 65000, no lower cut-off here
    EXPECT_NEAR(r.Temperature2, 32.19, 1e-4);
    EXPECT_NEAR(r.Temperature1, 32.19, 1e-4);
    EXPECT_EQ(r.Range, 2);
    EXPECT_FALSE(r.TakeReading);

    // Test-pressure code 5 turns the same negative depression positive.
    b[71] = 5;
    decodeFrame(fmt(6), sealed(b), s, r);
    EXPECT_NEAR(r.Depression, 5.0, 1e-5);
}

TEST(StreamReader, SlidesPastGarbageAndJoinsSplitFrames)
{
    Bytes f1 = v3ExtFrame(0x20, 0, 0, 0);
    Bytes f2 = v3ExtFrame(0x20, 1024, 0, 0);
    // Version 11 replies are 29 bytes. Each round begins with lineIdle so that nothing left from
    // the previous round is carried in.
    FrameStreamReader reader(fmt(11));
    // A reply split anywhere comes out whole, once, as soon as it is complete.
    for (size_t cut = 0; cut < f1.size(); ++cut) {
        reader.lineIdle();
        reader.feed(ByteView(f1).first(cut));
        EXPECT_FALSE(reader.next().has_value()) << cut;
        reader.feed(ByteView(f1).subspan(cut));
        // The frame comes out as soon as its last byte arrives, and only once.
        EXPECT_EQ(reader.next(), f1) << cut;
        EXPECT_FALSE(reader.next().has_value()) << cut;
    }
    // Behind garbage a block that checks is a frame once the next frame
    // follows right behind it, or once the line falls quiet after it.
    const Bytes garbage = {0x13, 0xFF, 0x00, 0x42, 0x42};
    // After garbage, a block that checks could be a shifted one. It is given out only once the
    // next frame confirms it or the line falls quiet.
    Bytes stream = garbage;
    stream.insert(stream.end(), f1.begin(), f1.end());
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        reader.lineIdle();
        reader.feed(ByteView(stream).first(cut));
        EXPECT_FALSE(reader.next().has_value()) << cut;
        reader.feed(ByteView(stream).subspan(cut));
        EXPECT_FALSE(reader.next().has_value()) << cut;
        reader.feed(f2);
        EXPECT_EQ(reader.next(), f1) << cut;
        EXPECT_EQ(reader.next(), f2) << cut;
    }
    // The idle call alone confirms the buffered frame.
    reader.lineIdle();
    reader.feed(stream);
    EXPECT_FALSE(reader.next().has_value());
    reader.lineIdle();
    EXPECT_EQ(reader.next(), f1);
    // A torn frame followed by a whole one: the whole one is found.
    reader.feed(ByteView(f1).first(17));
    reader.feed(f2);
    reader.lineIdle();
    EXPECT_EQ(reader.take(), f2);
}

// With a CRC whose initial value is 0, the tail of a frame that starts with
// zeros plus the head of the next one checks too. Input thrown away just
// after the first or second byte of such a frame must never bring that
// shifted block out as a frame; once the line has been quiet the readings
// come again.
TEST(StreamReader, InputClearedInsideAFrameNeverYieldsAShiftedBlock)
{
    // SCOPED_TRACE names the version and cut point in any failure.
    for (const auto& v : zeroled::binaryVersions()) {
        for (size_t cut : {size_t(1), size_t(2)}) {
            SCOPED_TRACE(std::string(v.name) + ", cleared after byte " + std::to_string(cut));
            const Bytes a = zeroled::frame(v, 1000), b = zeroled::frame(v, 1700), c = zeroled::frame(v, 2300),
                        d = zeroled::frame(v, 2900);
            FrameStreamReader reader(zeroled::format(v));
            reader.feed(ByteView(a).first(cut));
            // The input is cleared partway into frame a, so the rest of a arrives with no start in
            // front of it.
            reader.clear();
            reader.feed(ByteView(a).subspan(cut));
            reader.feed(b);
            reader.feed(c);
            std::vector<Bytes> got;
            while (auto f = reader.next()) got.push_back(*f);
            reader.lineIdle();
            while (auto f = reader.next()) got.push_back(*f);
            // Only b or c may come out, never a block made from a's tail and b's head.
            for (const Bytes& f : got) EXPECT_TRUE(f == b || f == c) << hexFromBytes(f);
            // After the idle call the line counts as aligned, so d comes out at once.
            reader.feed(d);
            EXPECT_EQ(reader.next(), d);
        }
    }
}

// A request goes out while the previous answer is still arriving: that
// answer is dropped whole, and the next one read in its place.
TEST(StreamReader, FramesBegunBeforeARequestAreDropped)
{
    const zeroled::Version v2 = zeroled::binaryVersions().front();
    const Bytes a = zeroled::frame(v2, 1000), b = zeroled::frame(v2, 1700), c = zeroled::frame(v2, 2300);
    FrameStreamReader reader(zeroled::format(v2));
    reader.feed(a);
    reader.feed(ByteView(b).first(1));
    reader.markRequest();
    // One byte of b is already in when the request goes out. The reader then waits for the rest of
    // b plus a whole reply: (size - 1) + size = 2 x size - 1.
    EXPECT_EQ(reader.wanted(), 2 * b.size() - 1);
    reader.feed(ByteView(b).subspan(1));
    EXPECT_FALSE(reader.next().has_value());
    reader.feed(c);
    EXPECT_EQ(reader.next(), c);
    EXPECT_TRUE(reader.aligned());
}

TEST(StreamReader, NewestOrFirstFrame)
{
    Bytes a = v3Frame(0x20, 0), b = v3Frame(0x20, 1024), c = v3Frame(0x20, 2048);
    // Version 4 keeps only the newest complete frame, so take returns c once. Version 2 is not
    // newest and returns the frames in arrival order.
    FrameStreamReader newest(fmt(4));
    for (auto* f : {&a, &b, &c}) newest.feed(*f);
    EXPECT_EQ(newest.take(), c);
    EXPECT_FALSE(newest.take().has_value());

    Bytes x = v2Frame(0x20, 0), y = v2Frame(0x20, 1024);
    FrameStreamReader first(fmt(2));
    first.feed(x);
    first.feed(y);
    EXPECT_EQ(first.take(), x);
    EXPECT_EQ(first.take(), y);
}

TEST(StreamReader, ZerosAreNotAFrame)
{
    // With initial value 0, an all-zero block passes the CRC, so the reader must not treat zeros
    // as a frame.
    FrameStreamReader reader(fmt(12));
    reader.feed(Bytes(60, 0));
    EXPECT_FALSE(reader.take().has_value());
    Bytes k(22, 0);
    k[1] = 9;
    k = sealed(k);
    reader.feed(k);
    reader.lineIdle();
    EXPECT_EQ(reader.take(), k);
}

TEST(StreamReader, GarbageOnlyStaysBounded)
{
    // Garbage alone must leave less than one 328-byte frame buffered, and a good frame is still
    // found afterwards.
    FrameStreamReader reader(fmt(5));
    Bytes junk(100000, 'A');
    reader.feed(junk);
    EXPECT_FALSE(reader.take().has_value());
    EXPECT_LT(reader.buffered(), 328u);
    FlowComText t = sampleFlowCom();
    reader.feed(t.b);
    EXPECT_EQ(reader.take(), t.b);
}

TEST(MeterPorts, SwirlAndTumbleFrames)
{
    SwirlMeterReader swirl;
    // The magnitude arrives low byte first after 255 255 with the sign in the top bit, so 0x10,
    // 0x80 reads as -16.
    EXPECT_EQ(swirl.feed(Bytes{7, 255, 255, 0x10, 0x80}), -16);
    // 0x2710 is 10000, which is out of range. The frame 0x270F, split across two feeds, reads as
    // 9999.
    EXPECT_FALSE(swirl.feed(Bytes{255, 255, 0x10, 0x27}).has_value());  // 10000: out of range
    EXPECT_FALSE(swirl.feed(Bytes{255, 255, 0x0F}).has_value());
    EXPECT_EQ(swirl.feed(Bytes{0x27}), 9999);
    // Values whose low byte is 255 are read, and the frame after them too.
    struct {
        Bytes bytes;
        std::optional<int> value;
    } swirlCases[] = {
        {{255, 255, 255, 0x00}, 255},     {{255, 255, 255, 0x01, 255, 255, 3, 0}, 3}, {{255, 255, 255, 0x81}, -511},
        {{255, 255, 255, 0x01}, 511},     {{255, 255, 255, 255, 255, 255, 4, 0}, 4},  // four 255s end in a start
        {{1, 255, 2, 255, 255, 9, 0}, 9},
    };
    for (const auto& c : swirlCases) {
        // A fresh reader for each case keeps leftover state from changing the next result.
        SwirlMeterReader fresh;
        EXPECT_EQ(fresh.feed(c.bytes), c.value) << hexFromBytes(c.bytes);
    }
    // The value byte 255 and its high byte arrive in separate feeds.
    SwirlMeterReader split;
    EXPECT_FALSE(split.feed(Bytes{255, 255, 255}).has_value());
    EXPECT_EQ(split.feed(Bytes{0x00}), 255);
    EXPECT_EQ(split.feed(Bytes{255, 255, 6, 0}), 6);

    TumbleMeterReader tumble;
    // The last byte is the sum of the four data bytes kept to 8 bits, (100 + 50 + 128) & 255 = 22;
    // the right value 50 with 0x80 reads as -50.
    auto v = tumble.feed(Bytes{255, 255, 100, 0, 50, 0x80, uint8_t(100 + 50 + 0x80)});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->left, 100);
    EXPECT_EQ(v->right, -50);
    // A bad sum yields nothing, and the next frame is still found.
    EXPECT_FALSE(tumble.feed(Bytes{255, 255, 1, 0, 2, 0, 9}).has_value());
    v = tumble.feed(Bytes{255, 255, 1, 0, 2, 0, 3});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->left, 1);
    EXPECT_EQ(v->right, 2);
}

TEST(CalibrationTransfer, ReadFromFrameAndRegistersBack)
{
    auto f = parseFlowComText(sampleFlowCom().b);
    ASSERT_TRUE(f);
    SensorCalibration cal;
    // The real high values must be set before the frame is read, because the high counts are
    // derived from them.
    cal.FlowHiReal = 100;
    cal.DeprHiReal = 10;
    cal.PitotHiReal = 10;
    calibrationFromFrame(*f, cal);
    EXPECT_EQ(cal.FlowLowCount, 256);
    EXPECT_EQ(cal.DeprLowCount, 0);
    EXPECT_EQ(cal.PitotLowCount, 100);
    EXPECT_EQ(cal.AuxLowCount, 0);
    EXPECT_EQ(cal.FlowHiCount, 256 + 32768);  // 32768 x 1 x 16384 / 16384
    EXPECT_EQ(cal.DeprHiCount, 32768);        // 10 / 2540 x 32768 x 2.54 x 100
    EXPECT_EQ(cal.PitotHiCount, 100 + 32768);
    EXPECT_EQ(cal.AuxHiCount, 2000);  // k(7) is 0: left alone

    // The lambda returns -1 for a register that was not produced.
    auto regs = calibrationRegisters(*f, cal);
    auto value = [&](int reg) -> int {
        for (auto& w : regs)
            if (w.reg == reg) return w.value;
        return -1;
    };
    EXPECT_EQ(value(87), 256);
    EXPECT_EQ(value(89), 0);
    EXPECT_EQ(value(91), 100);
    EXPECT_EQ(value(103), 16384);  // back to the frame's own span
    EXPECT_EQ(value(105), 2540);
    EXPECT_EQ(value(107), 2540);
    EXPECT_EQ(value(117), 3276);  // 100 / (2000 - 0) x 65520 x 10^0

    // With low and high counts equal there is no span, so that register is left out rather than
    // derived.
    cal.DeprHiCount = cal.DeprLowCount;  // no span: not sent
    regs = calibrationRegisters(*f, cal);
    EXPECT_EQ(value(105), -1);

    // The register number plus one takes the low byte and the register number itself takes the
    // high byte, each framed as 2, 13, register, data, 3.
    EXPECT_EQ(flowComRegisterCommand({103, 0x1234}), (Bytes{2, 13, 104, 0x34, 3, 2, 13, 103, 0x12, 3}));
    auto z = zizozivazRegisterCommand({103, 0x1234});
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(std::string(z[0].begin(), z[0].end()), "DDffhhccdd");  // 104 = 0x68, data 0x34
    EXPECT_EQ(std::string(z[1].begin(), z[1].end()), "DDffggaabb");  // 103 = 0x67, data 0x12
}

TEST(HexText, RoundTripAndJunk)
{
    // Spaces and colons between digit pairs are skipped; an odd digit count or a non-hex digit
    // throws.
    EXPECT_EQ(bytesFromHex("02 13:03"), (Bytes{2, 0x13, 3}));
    EXPECT_EQ(hexFromBytes(Bytes{0, 0xAB}), "00AB");
    EXPECT_THROW(bytesFromHex("0G"), std::invalid_argument);
    EXPECT_THROW(bytesFromHex("123"), std::invalid_argument);
}

TEST(StreamReader, RandomBytesNeverBreakAnyDecoder)
{
    // A fixed seed with a linear congruential step makes the random input the same on every run.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    // Every row of the frame table runs through its reader and decoder, plus the product text
    // reader.
    for (const FrameFormat& f : frameFormatTable()) {
        FrameSettings s;
        s.HardwareVer = f.HardwareVer;
        s.DLGKind = 2;
        s.SwirlCode = 6;
        s.TmbPort = 9;
        FrameStreamReader reader(f);
        ProductTextReader text;
        SensorReading r;
        for (int chunk = 0; chunk < 800; ++chunk) {
            Bytes b(next() % 64);
            for (auto& x : b)
                x = f.kind == FrameKind::FlowComText && next() % 4 ? "0123456789ABCDEF\x02\x03"[next() % 18] : next();
            reader.feed(b);
            text.feed(b);
            while (auto frame = reader.next()) decodeFrame(f, *frame, s, r);
            for (auto& m : text.takeMessages()) decodeProductText(m, 0, r);
        }
        // Whatever arrives, the buffer stays within eight times the larger of the reply length and
        // 64.
        EXPECT_LE(reader.buffered(), size_t(std::max(f.replyLength, 64)) * 8) << f.name;
    }
}
