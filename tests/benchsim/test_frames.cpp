// Encoders of the bench simulator, checked against the frame tables by small
// readers written here from the same tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Frames.h"

using namespace brantel::benchsim;

namespace {

// Read a 16-bit word at `at`: `le` low byte first, `be` high byte first.
int le(const Bytes& b, size_t at) { return b[at] + 256 * b[at + 1]; }
int be(const Bytes& b, size_t at) { return 256 * b[at] + b[at + 1]; }

// Lift indicator as the frame tables describe it; nullopt-like NaN when invalid.
double readLift(const std::array<uint8_t, 5>& b, bool sixDigit)
{
    // Six-digit form: three BCD bytes give six digits with three decimals. Unit 5 counts
    // hundredths of an inch, unit 6 millimetres, and bit 0x10 of b[3] makes the value negative.
    // Bytes 0x02 0x50 0x00 give digits 25000, then 25.000 hundredths, then 0.25 inch.
    if (sixDigit) {
        const int unit = b[3] & 7;
        if (unit != 5 && unit != 6) return NAN;
        double digits = 0;
        for (int i = 0; i < 3; ++i) digits = digits * 100 + (b[i] >> 4) * 10 + (b[i] & 15);
        double v = digits / 1000;
        if (b[3] & 0x10) v = -v;
        return unit == 5 ? v / 100 : v * 0.03937007874015748;
    }
    // Five-digit form: the nibble order runs low then high across b[1] and b[2], then the low
    // nibble of b[3]. The high nibble of b[3] gives the number of decimals: 4 for inches, 2 for
    // millimetres. Bit 3 of b[0] set means positive.
    const int m = b[3] >> 4;
    if (!((m == 4 && (b[4] & 15) == 1) || (m == 2 && (b[4] & 15) == 0))) return NAN;
    const int d[5] = {b[1] & 15, b[1] >> 4, b[2] & 15, b[2] >> 4, b[3] & 15};
    double digits = 0;
    for (int x : d) digits = digits * 10 + x;
    double v = digits / std::pow(10.0, m);
    if (!(b[0] & 0x08)) v = -v;
    return m == 2 ? v * 0.03937007874015748 : v;
}

// Product text flow digits as the receiving side reads them.
double readFlowDigits(const std::string& s, bool& outOfRange)
{
    std::string text;
    outOfRange = false;
    for (unsigned char c : s) {
        // Codes 58 to 67 stand for a decimal point followed by the digit c − 58. Code 68 and above
        // flags out of range, and spaces are skipped.
        if (c >= 68) outOfRange = true;
        else if (c >= 58) text += std::string(".") + static_cast<char>('0' + (c - 58));
        else if (c != ' ') text += static_cast<char>(c);
    }
    // Out-of-range text reads as 0 and never reaches `stod`.
    return outOfRange ? 0 : std::stod(text);
}

FrameFields sampleFields()
{
    // The counts are all different, so a word found at a given offset can match only one field.
    // 2049 and 893 are the counts the Electronics test derives for 28 inH2O and 70 °F.
    FrameFields f;
    f.deprCount = 2049;
    f.flowCount = 3001;
    f.pitotCount = 1234;
    f.temp1Count = 893;
    f.temp2Count = 901;
    f.auxCount = 1111;
    f.aux2Count = 1500;
    // Reads back as range 4: 1543 / 512 + 1 ≈ 4.01, rounded to 4.
    f.rangeWord = 3 * 512 + 7;
    f.moving = 17;
    f.take = true;
    f.intake = false;
    f.liftValid = true;
    f.lift = liftSixDigit(0.25, false);
    return f;
}

}  // namespace

TEST(BenchsimCrc, XmodemCheckValueAndZeroResidue)
{
    const std::string check = "123456789";
    // 0x31C3 is the XMODEM CRC of "123456789". After `appendCrc`, the CRC over the whole buffer
    // comes out 0.
    EXPECT_EQ(crc16Xmodem(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x31C3);
    Bytes frame(check.begin(), check.end());
    appendCrc(frame);
    EXPECT_EQ(crc16Xmodem(frame.data(), frame.size()), 0);
}

TEST(BenchsimFrames, LengthsAndChecksOfEveryBinaryFrame)
{
    FrameFields f = sampleFields();
    struct Case {
        const char* name;
        Bytes frame;
        size_t length;
    } cases[] = {
        {"v2", encodeV2(f), 24},
        {"v3", encodeV3(f), 25},
        {"v3 extended", encodeV3Extended(f), 29},
        {"product binary", encodeProductBinary(f), 23},
        {"Kavix", encodeKavix(f), 22},
        {"Zizozivaz", encodeZizozivaz(FlowComFields{}), 84},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.frame.size(), c.length);
        // Every binary frame ends in its CRC, so a zero residue over the full frame proves the
        // check bytes match the contents.
        EXPECT_EQ(crc16Xmodem(c.frame.data(), c.frame.size()), 0);
    }
}

TEST(BenchsimFrames, CountWordsSitWhereTheTablesPutThem)
{
    const FrameFields f = sampleFields();
    const Bytes v2 = encodeV2(f);
    EXPECT_EQ(le(v2, 2), f.temp1Count);
    EXPECT_EQ(le(v2, 4), f.temp2Count);
    EXPECT_EQ(le(v2, 6), f.rangeWord);
    EXPECT_EQ(le(v2, 8), f.pitotCount);
    EXPECT_EQ(le(v2, 10), f.deprCount);
    EXPECT_EQ(le(v2, 12), f.flowCount);
    // In the v2 layout, take shows as bit 3 of byte 21.
    EXPECT_EQ(v2[21], 0x08);  // exhaust (bit 5 clear), take (bit 3)
    EXPECT_EQ(v2[19] & 7, 5);

    const Bytes v3 = encodeV3(f);
    EXPECT_EQ(le(v3, 0), f.aux2Count);
    EXPECT_EQ(le(v3, 2), f.temp2Count);
    EXPECT_EQ(le(v3, 4), f.temp1Count);
    EXPECT_EQ(std::lround(le(v3, 6) / 512.0 + 1), 4);
    EXPECT_EQ(le(v3, 10), f.deprCount);
    EXPECT_EQ(le(v3, 12), f.flowCount);
    EXPECT_EQ(le(v3, 14), f.auxCount);
    // In the v3 layout, take is 0x10 of byte 21, the bit the Electronics test watches. With intake
    // off, 0x40 is set too.
    EXPECT_EQ(v3[21], 0x10 | 0x40);
    EXPECT_EQ(v3[22], 17);

    FrameFields t = f;
    t.tumbleInFrame = true;
    t.tumbleLeft = -1234;
    t.tumbleRight = 567;
    const Bytes x = encodeV3Extended(t);
    EXPECT_EQ(le(x, 0), f.flowCount);
    EXPECT_EQ(le(x, 2), f.deprCount);
    EXPECT_EQ(le(x, 4), f.pitotCount);
    EXPECT_EQ(le(x, 6), f.temp2Count);
    EXPECT_EQ(le(x, 8), f.temp1Count);
    EXPECT_EQ(le(x, 10), f.rangeWord);
    // A negative tumble value goes out as the magnitude with 0x8000 set, little-endian at the odd
    // offset 23.
    EXPECT_EQ(le(x, 23), 0x8000 | 1234);
    EXPECT_EQ(le(x, 25), 567);

    FlowComFields z;
    z.flowCount = 40000;
    z.deprCount = 17291;
    z.temp1Index = 6;
    z.temp1Count = 778;
    z.zero[1] = 2000;
    z.span[7] = 10000;
    z.exponent[1] = 1;
    z.range = 3;
    z.pressureCode = 5;
    z.rangeFlags = 1;
    z.moving = 9;
    const Bytes zz = encodeZizozivaz(z);
    EXPECT_EQ(be(zz, 1), 40000);
    EXPECT_EQ(be(zz, 3), 17291);
    // The temperature word packs the index into its top nibble: 6 × 4096 + 778.
    EXPECT_EQ(be(zz, 11), 6 * 4096 + 778);
    EXPECT_EQ(zz[22], 1);
    EXPECT_EQ(be(zz, 38), 2000);
    EXPECT_EQ(be(zz, 66), 10000);
    EXPECT_EQ(zz[70], 3);
    EXPECT_EQ(zz[71], 5);
    EXPECT_EQ(zz[74], 1);
    EXPECT_EQ(zz[81], 9);
}

TEST(BenchsimFrames, FlowComTextFieldsAreUpperCaseHexAtTheirOffsets)
{
    FlowComFields f;
    f.status = 0x60;
    f.flowCount = 0xBEEF;
    f.deprCount = 0x1234;
    f.temp2Index = 7;
    f.temp2Count = 0xABC;
    f.exponent[9] = 1;
    f.zero[0] = 0x07D0;
    f.span[1] = 0x05F4;
    f.range = 10;
    f.pressureCode = 5;
    f.rangeFlags = 1;
    for (int hw : {5, 10}) {
        SCOPED_TRACE(hw);
        const Bytes b = encodeFlowCom(f, hw);
        // Versions 5 and 10 differ in length, yet every offset checked here holds the same field
        // in both.
        ASSERT_EQ(b.size(), hw == 5 ? 328u : 316u);
        EXPECT_EQ(b.front(), 2);
        EXPECT_EQ(b.back(), 3);
        auto text = [&](size_t at, size_t n) { return std::string(b.begin() + at, b.begin() + at + n); };
        EXPECT_EQ(text(1, 2), "60");
        EXPECT_EQ(text(39, 4), "BEEF");
        EXPECT_EQ(text(45, 4), "1234");
        EXPECT_EQ(text(63, 4), "7ABC");
        // The exponents take two characters each from offset 127, so exponent 9 is at 127 + 2 × 9
        // = 145.
        EXPECT_EQ(text(127 + 18, 2), "01");
        EXPECT_EQ(text(175, 4), "07D0");
        EXPECT_EQ(text(211, 4), "05F4");
        EXPECT_EQ(text(289, 4), "0A05");
        EXPECT_EQ(text(305, 2), "01");
    }
}

TEST(BenchsimFrames, LiftIndicatorFormatsReadBack)
{
    struct Case {
        double inches;
        bool metric;
    } cases[] = {{0, false}, {0.25, false}, {0.5371, false}, {1.2, true}, {-0.05, false}, {-0.1, true}, {0.001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inches) + (c.metric ? " mm" : " in"));
        // Six-digit tolerance is 0.00001 inch. Five-digit inches keep four decimals (within
        // 0.00006). Five-digit millimetres keep two decimals, and 0.01 mm is about 0.0004 inch,
        // hence the 0.0002 bound.
        EXPECT_NEAR(readLift(liftSixDigit(c.inches, c.metric), true), c.inches, 0.00001);
        EXPECT_NEAR(readLift(liftFiveDigit(c.inches, c.metric), false), c.inches, c.metric ? 0.0002 : 0.00006);
    }
    // Six-digit: 0.25 inch is 25.000 hundredths.
    const auto b = liftSixDigit(0.25, false);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x50);
    EXPECT_EQ(b[2], 0x00);
    EXPECT_EQ(b[3], 0x05);
}

TEST(BenchsimFrames, ProductTextFlowDigitsFoldTheDecimalPoint)
{
    struct Case {
        double value;
        double expected;
        bool outOfRange;
    } cases[] = {{0, 0, false},         {2.5, 2.5, false},     {12.34, 12.34, false},
                 {123.4, 123.4, false}, {999.96, 1000, false}, {1234.4, 1234, false},
                 {9999.4, 9999, false}, {10000, 0, true},      {0.0004, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string s = productTextFlowDigits(c.value);
        ASSERT_EQ(s.size(), 4u);
        bool oor = false;
        const double v = readFlowDigits(s, oor);
        EXPECT_EQ(oor, c.outOfRange);
        EXPECT_NEAR(v, c.expected, 1e-9);
    }
    // The worked example: the digit 2 then the code 63 reads 2.5.
    EXPECT_EQ(productTextFlowDigits(2.5).substr(0, 2), std::string("2") + char(63));
}

TEST(BenchsimFrames, ProductTextMessageIsNineMaskedCharactersAndCarriageReturn)
{
    FrameFields f;
    f.range = 4;
    f.take = true;
    f.depressionInH2O = 28;
    // 35.3144548 cfm is one cubic metre per minute, so this flow is 2.5 m³/min.
    f.flowCfm = 35.31445483391204 * 2.5;  // range 4 on model 0 is sent in m3/min
    const std::string m = productTextMessage(f, 0);
    ASSERT_EQ(m.size(), 9u);
    EXPECT_EQ(static_cast<unsigned char>(m[0]), 11 << 4 | 4);
    EXPECT_EQ(m.substr(1, 4), "3080");
    bool oor = false;
    EXPECT_NEAR(readFlowDigits(m.substr(5), oor), 2.5, 1e-9);
    const Bytes masked = encodeProductText(f, 0, 0x5A);
    ASSERT_EQ(masked.size(), 10u);
    EXPECT_EQ(masked.back() ^ 0x5A, 13);
    EXPECT_EQ(productTextMessage(f, 3).substr(1, 4), "1400");  // model 3 counts depression by 50
}

TEST(BenchsimFrames, ProductBinaryAndKavixCarryEngineeringWords)
{
    FrameFields f;
    f.range = 3;
    f.depressionInH2O = 28;
    f.targetDepressionInH2O = 28;
    f.pitotInH2O = 1.5;
    f.airSpeedFps = 150.5;
    f.flowCfm = 245.6;
    f.temp1F = 71.5;
    f.take = true;
    f.ackRequest = true;
    const Bytes pb = encodeProductBinary(f);
    EXPECT_EQ(pb[0] & 1, 0);  // bit 0 clear: take
    EXPECT_EQ(pb[0] & 2, 2);
    // The words are scaled integers: pitot 1.5 × 1000, air speed 150.5 × 10, depression 28 × 1000
    // and flow 245.6 × 10.
    EXPECT_EQ(le(pb, 4), 1500);
    EXPECT_EQ(le(pb, 6), 1505);
    EXPECT_EQ(le(pb, 8), 28000);
    EXPECT_EQ(le(pb, 10), 2456);
    const Bytes k = encodeKavix(f);
    EXPECT_EQ(k[0] & 3, 2);  // pressure mode: 28
    EXPECT_EQ(k[0] & 0x08, 0x08);
    EXPECT_EQ(k[1], 8 + 2);  // intake range 3
    EXPECT_EQ(le(k, 6), 28000);
    // Kavix sends temperature in tenths: 71.5 × 10 = 715.
    EXPECT_EQ(le(k, 10), 715);
    f.intake = false;
    f.range = 4;
    EXPECT_EQ(encodeKavix(f)[1], 3);  // exhaust range 4
}

TEST(BenchsimFrames, MetersFrameSignAndMagnitudeWithSum)
{
    // 300 = 0x012C, so the low byte 0x2C is followed by 0x81, which is the high byte 1 plus the
    // sign bit 0x80 for the negative value.
    EXPECT_EQ(encodeSwirlMeter(-300), (Bytes{255, 255, 0x2C, 0x81}));
    const Bytes t = encodeTumbleMeter(1000, -20);
    ASSERT_EQ(t.size(), 7u);
    // The last byte is the sum of bytes 2 to 5, keeping only the low 8 bits.
    EXPECT_EQ(t[6], static_cast<uint8_t>(t[2] + t[3] + t[4] + t[5]));
    EXPECT_EQ(t[5] & 0x80, 0x80);
}
