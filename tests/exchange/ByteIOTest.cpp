// The transfer buffer never reaches past its block; code page 1252 round
// trips every byte; the date text of the exchange files.
#include <gtest/gtest.h>

#include "model/TestCondition.h"
#include "platform/ByteIO.h"
#include "platform/Cp1252.h"
#include "selection/ExchangeFiles.h"

using namespace brantel;

TEST(TransferBuffer, FieldsAreLittleEndianBothWays)
{
    // Twenty bytes is exactly one field of each kind: 2 for the short, 4 for the long, 4 for the
    // float, 8 for the double and 2 for the text, so the cursor ends at 20.
    std::vector<std::uint8_t> bytes(20, 0);
    TransferBuffer w(bytes, TransferBuffer::Direction::Write);
    std::int16_t i = -2;
    std::int32_t l = 0x01020304;
    float f = 1.0f;
    double d = -0.5;
    std::string s = "AB";
    w.RwInt(i);
    w.RwLong(l);
    w.RwSing(f);
    w.RwDbl(d);
    w.RwStr(s, 2);
    EXPECT_EQ(w.Cursor(), 20u);
    // As a 16-bit two's complement value, -2 is 0xFFFE, and it is written low byte first as FE FF.
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);
    // The long starts at offset 2, so its lowest byte 0x04 lands there and its highest byte 0x01
    // lands at offset 5.
    EXPECT_EQ(bytes[2], 0x04);
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(bytes[9], 0x3F);  // 1.0f = 0x3F800000
    EXPECT_EQ(bytes[18], 'A');

    // Reading the same bytes in the same order and widths must give back every value.
    TransferBuffer r(bytes, TransferBuffer::Direction::Read);
    std::int16_t i2 = 0;
    std::int32_t l2 = 0;
    float f2 = 0;
    double d2 = 0;
    std::string s2;
    r.RwInt(i2);
    r.RwLong(l2);
    r.RwSing(f2);
    r.RwDbl(d2);
    r.RwStr(s2, 2);
    EXPECT_EQ(i2, -2);
    EXPECT_EQ(l2, 0x01020304);
    EXPECT_EQ(f2, 1.0f);
    EXPECT_EQ(d2, -0.5);
    EXPECT_EQ(s2, "AB");
}

TEST(TransferBuffer, AFieldPastTheEndThrowsAndLeavesTheCursor)
{
    // Five bytes hold one long with a byte to spare. The second long, needing offsets 4 to 7, is
    // the first field that overruns.
    std::vector<std::uint8_t> bytes(5, 0);
    TransferBuffer r(bytes, TransferBuffer::Direction::Read);
    std::int32_t l = 0;
    r.RwLong(l);
    EXPECT_THROW(r.RwLong(l), ByteRangeError);
    // A failed field leaves the cursor where it was, after the first long.
    EXPECT_EQ(r.Cursor(), 4u);
    // Skip(2), Seek(6) and a two-byte text each reach offset 6 in a 5-byte block.
    EXPECT_THROW(r.Skip(2), ByteRangeError);
    EXPECT_THROW(r.Seek(6), ByteRangeError);
    std::string s;
    EXPECT_THROW(r.RwStr(s, 2), ByteRangeError);
    // A writer starting at offset 4 has room for one byte. The two-byte short must throw before
    // writing any part of it, and bytes[4] staying 0 shows that.
    TransferBuffer w(bytes, TransferBuffer::Direction::Write, 4);
    std::int16_t i = 7;
    EXPECT_THROW(w.RwInt(i), ByteRangeError);
    EXPECT_EQ(bytes[4], 0);
    EXPECT_THROW(ReadInt16LE(bytes.data(), bytes.size(), 4), ByteRangeError);
}

TEST(TransferBuffer, TextIsCutOrPaddedAndReadWithItsPadding)
{
    std::vector<std::uint8_t> bytes(8, 0);
    std::string s = "ABCDEFGHIJ";
    // Ten letters written into an 8-byte field keep only the first eight.
    TransferBuffer(bytes, TransferBuffer::Direction::Write).RwStr(s, 8);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ABCDEFGH");
    s = "\xC3\xA9t\xC3\xA9";  // UTF-8 "été": three characters, three bytes in the file
    TransferBuffer(bytes, TransferBuffer::Direction::Write).RwStr(s, 8);
    // The three code page bytes are followed by five spaces, padding the field to 8.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\xE9t\xE9     ");
    std::string back;
    TransferBuffer(bytes, TransferBuffer::Direction::Read).RwStr(back, 8);
    // Reading converts back to UTF-8 and keeps the trailing padding.
    EXPECT_EQ(back, "\xC3\xA9t\xC3\xA9     ");
}

TEST(Cp1252, EveryByteRoundTrips)
{
    // Each of the 256 byte values must map to UTF-8 and come back as one byte equal to itself.
    for (int b = 0; b < 256; ++b) {
        const std::uint8_t byte = std::uint8_t(b);
        const std::string utf8 = Cp1252ToUtf8(&byte, 1);
        const std::string again = Utf8ToCp1252(utf8);
        ASSERT_EQ(again.size(), 1u) << b;
        EXPECT_EQ(std::uint8_t(again[0]), byte) << b;
    }
    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");     // a character the page lacks
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");           // cut UTF-8 sequence
    EXPECT_EQ(Utf8ToCp1252("\xFF"
                           "b"),
              "?b");  // not UTF-8 at all
}

TEST(ExchangeDate, TextForms)
{
    // Dates print as MM/DD/YY with a two-digit year.
    EXPECT_EQ(ExchangeDateText(DateFromYMD(2024, 3, 7)), "03/07/24");
    EXPECT_EQ(ExchangeDateText(DateFromYMD(1998, 12, 31)), "12/31/98");
    // A zero date prints as eight spaces, the width of the field.
    EXPECT_EQ(ExchangeDateText(0), "        ");
    // The cases show the parse rules. The separator is '/', '-' or '.', and month and day may have
    // one or two digits. A four-digit year is taken as is. Two-digit years 00 to 29 fall in the
    // 2000s and 30 to 99 in the 1900s, so 29 gives 2029 and 30 gives 1930. Impossible days, month
    // 13 or 0, letters, two parts or an empty part fail.
    struct Case {
        const char* text;
        bool ok;
        int y, m, d;
    } cases[] = {
        {"03/07/24", true, 2024, 3, 7}, {"12/31/98", true, 1998, 12, 31}, {"1/2/2003", true, 2003, 1, 2},
        {"7-4-29", true, 2029, 7, 4},   {"7.4.30", true, 1930, 7, 4},     {"02/29/24", true, 2024, 2, 29},
        {"02/29/23", false, 0, 0, 0},   {"13/01/24", false, 0, 0, 0},     {"ab/cd/ef", false, 0, 0, 0},
        {"1/2", false, 0, 0, 0},        {"1//2", false, 0, 0, 0},         {"00/10/20", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from a non-zero value shows that a failed parse resets the date to 0.
        TestDate d = 123;
        EXPECT_EQ(ExchangeDateFromText(c.text, d), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(d, DateFromYMD(c.y, c.m, c.d)) << c.text;
        else EXPECT_EQ(d, 0) << c.text;
    }
    TestDate d = 5;
    // Blank text counts as a valid empty date: the parse succeeds and gives 0.
    EXPECT_TRUE(ExchangeDateFromText("  \0\0", d));
    EXPECT_EQ(d, 0);
}

TEST(ExchangeNames, TrimAndKey)
{
    // NULs and spaces are stripped from both ends, but the space inside "AB C" is kept.
    EXPECT_EQ(QPTrim(std::string("\0 AB C \0 ", 9)), "AB C");
    EXPECT_EQ(KD3NameKey("LONGNAME123"), "LONGNAME");
    EXPECT_EQ(KD3NameKey(" ab  "), "ab");
    // The key counts characters, not bytes. Five two-byte é plus "xyz" is eight characters in 13
    // bytes and stays whole, while a ninth character is cut.
    EXPECT_EQ(KD3NameKey("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9xyz"), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9xyz");
    EXPECT_EQ(KD3NameKey("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9xyzw"),
              "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9xyz");
}
