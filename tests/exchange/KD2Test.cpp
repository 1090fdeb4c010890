// Version 2 files: round trips of the kinds the format holds, every layout
// letter of files made byte by byte, the record-count and bench rules, and
// the writer refusing what its own reader would refuse.
#include <gtest/gtest.h>

#include "ExchangeTestSupport.h"
#include "selection/ExchangeFiles.h"

using namespace brantel;
using namespace brantel::testing;

namespace {

// Reads a version 2 file through R2DataFile with empty options and returns the test whatever the
// outcome. Callers that expect a refusal can still check the flag and the reason, which are filled
// only when given.
FlowTest readKD2(const std::string& path, int action = 1, std::int16_t* flag = nullptr, std::string* why = nullptr)
{
    FlowTest t;
    t.SetPathFile(path);
    const std::int16_t f = R2DataFile(t, action, {}, why);
    if (flag) *flag = f;
    return t;
}

}  // namespace

TEST(KD2, RoundTripsByKindWeatherAndPitots)
{
    TempDir tmp;
    struct Case {
        int kind;
        bool weather;
        int pitots;
    } cases[] = {{5, true, 0}, {5, false, 3}, {5, true, 12}, {10, false, 0}, {10, false, 2}};
    for (const auto& c : cases) {
        FlowTest t = MakeTest(Format::KD2, c.kind, 6, c.pitots);
        t.Condition.WeatherCorrection = c.weather;
        // Every case writes to the same path; the exact size check below shows that each write
        // replaces the file instead of adding to it.
        t.SetPathFile(tmp.file("HEAD7.KD"));
        std::string why;
        ASSERT_EQ(W2DataFile(t, &why), 0) << why;
        // -9 is no flag the reader returns in these tests, so a reader that never sets it cannot
        // pass as success.
        std::int16_t flag = -9;
        FlowTest back = readKD2(t.PathFile(), 1, &flag, &why);
        ASSERT_EQ(flag, 0) << why;
        EXPECT_TRUE(back.SameAs(t)) << "kind " << c.kind << " pitots " << c.pitots << ": " << Differences(t, back);
        // The expected size depends on none of kind, weather or pitots: 517 + 158 + 6 × 82 = 1167
        // bytes for the six records MakeTest was asked for.
        EXPECT_EQ(ReadBytes(t.PathFile()).size(), 517u + 158u + 6u * 82u);
    }
}

TEST(KD2, NotesOnlyReadStopsAfterTheHeader)
{
    TempDir tmp;
    FlowTest t = MakeTest(Format::KD2, 5, 4, 1);
    t.SetPathFile(tmp.file("N.KD"));
    ASSERT_EQ(W2DataFile(t), 0);
    FlowTest n;
    n.SetPathFile(t.PathFile());
    // R2Notes fills the notes and header values but leaves the record count at 0, as the checks
    // that follow show.
    ASSERT_EQ(R2Notes(n), 0);
    EXPECT_EQ(n.FullLineNotes(), t.FullLineNotes());
    EXPECT_EQ(n.Records(), 0);
    EXPECT_EQ(n.Condition.PitotPerLift, 1);  // from the header
}

// A line of 57 characters in code page 1252 takes more bytes in UTF-8: it
// comes in whole and goes out to both formats byte for byte as it came.
TEST(KD2, NotesWithAccentedLinesKeepEveryCharacter)
{
    TempDir tmp;
    // The notes fill bytes 4 to 516, 513 bytes that hold nine lines of 57. Blanking them first
    // leaves the two lines written below as all the notes contain.
    auto bytes = HandMadeKD2(KD2Layout{});
    std::string first = "Ported ";
    // "Ported " plus 50 accented letters is 57 characters, a full line. In UTF-8 each accented
    // letter takes two bytes, so the line read back is 7 + 100 = 107 bytes long.
    first.append(50, '\xE9');  // "é" in code page 1252
    const std::string second = "second line";
    std::fill(bytes.begin() + 4, bytes.begin() + 517, std::uint8_t(' '));
    std::copy(first.begin(), first.end(), bytes.begin() + 4);
    std::copy(second.begin(), second.end(), bytes.begin() + 4 + 57);
    WriteBytes(tmp.file("E.KD"), bytes);

    std::int16_t flag = -9;
    std::string why;
    FlowTest t = readKD2(tmp.file("E.KD"), 1, &flag, &why);
    ASSERT_EQ(flag, 0) << why;
    std::string firstUtf8 = "Ported ";
    for (int i = 0; i < 50; ++i) firstUtf8 += "\xC3\xA9";
    const std::vector<std::string> lines = t.NoteLines();
    EXPECT_EQ(lines[0], firstUtf8);
    EXPECT_EQ(lines[1], second);

    t.SetPathFile(tmp.file("OUT.KD"));
    ASSERT_EQ(W2DataFile(t), 0);
    const auto out = ReadBytes(t.PathFile());
    // Equality over the whole notes area shows that the writer turns UTF-8 back into code page
    // 1252 and pads with spaces as the hand-made file did.
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.begin() + 517, out.begin() + 4));
    // A version 3 test is found by name and full kind, so the name is set before writing and both
    // are handed to the reader.
    t.SetName("E");
    t.SetPathFile(tmp.file("OUT.KD3"));
    ASSERT_EQ(W3DataFile(t, &why), 0) << why;
    FlowTest back;
    back.SetPathFile(t.PathFile());
    back.SetName("E");
    back.Condition.Kind = t.Condition.FullTestKind();
    ASSERT_EQ(R3Notes(back), 0);
    EXPECT_EQ(back.Notes(), t.Notes());
}

TEST(KD2, EveryLayoutLetterReads)
{
    TempDir tmp;
    struct Case {
        char letter;
        float benchNumber;
        int bench;        // BenchKind after reading
        bool cal12;       // exhaust and intake value 12 set to 153.2
        int pitotColumn;  // column with pitot data
        int pitots;       // PitotPerLift after reading
        int recordLength;
    } cases[] = {
        {'B', 2, 2, true, 0, 0, 11},    {'C', 8, 8, true, 0, 0, 11},   {'a', 0, 50, false, 0, 0, 11},
        {'a', 31, 31, false, 0, 0, 11}, {'D', 0, 0, true, 12, 5, 16},  {'E', 100.4f, 100, true, 19, 12, 23},
        {'b', 50, 31, false, 8, 1, 12}, {'j', 0, 10, false, 0, 0, 11}, {'q', 3, 40, false, 0, 0, 11},
        {'t', 0, 60, false, 0, 0, 11},  {'v', 0, 80, false, 9, 2, 13},
    };
    for (const auto& c : cases) {
        KD2Layout layout;
        layout.Letter = c.letter;
        layout.Bench = c.benchNumber;
        layout.PitotColumn = c.pitotColumn;
        // The layout asks for 4 pitots, but the pitots column of the table shows that the count
        // read back follows the letter and pitot column, not this value.
        layout.PitotPerLift = 4;
        const std::string path = tmp.file("L.KD");
        WriteBytes(path, HandMadeKD2(layout));
        std::int16_t flag = -9;
        std::string why;
        FlowTest t = readKD2(path, 1, &flag, &why);
        ASSERT_EQ(flag, 0) << c.letter << ": " << why;
        SCOPED_TRACE(std::string(1, c.letter));
        EXPECT_EQ(t.BenchKind, c.bench);
        // Only the upper-case letters B, C, D and E carry 153.2 at position 12 of both
        // calibrations; the lower-case letters read it as 0.
        EXPECT_EQ(t.ExhaustRangeCal(12), c.cal12 ? 153.2f : 0.0f);
        EXPECT_EQ(t.IntakeRangeCal(12), c.cal12 ? 153.2f : 0.0f);
        EXPECT_EQ(t.Condition.PitotPerLift, c.pitots);
        // In every case the record length is 11 plus the pitot count read back: D 16 with 5, E 23
        // with 12, b 12 with 1, v 13 with 2, and 11 with none.
        EXPECT_EQ(t.RecordLength(), c.recordLength);
        EXPECT_EQ(t.Records(), 3);
        EXPECT_EQ(t.Condition.Kind, 5);
        EXPECT_TRUE(t.Condition.WeatherCorrection);
        EXPECT_EQ(t.ExhaustRangeCal(9), 209.0f);
        EXPECT_EQ(t.ExhaustRangeCal(1), 201.0f);
        EXPECT_EQ(t.IntakeRangeCal(1), 101.0f);
        EXPECT_EQ(t.Condition.HeadExhaustXArea3, 4.0f);
        EXPECT_EQ(t.Condition.HeadIntakeInnerDia, 1.94f);
        EXPECT_EQ(t.Condition.SeatArea, 2.9f);
        EXPECT_EQ(t.Condition.FudgeFactor, 1.0f);
        EXPECT_EQ(t.Condition.TheDate, DateFromYMD(1998, 12, 31));
        EXPECT_EQ(t.Condition.TheTime, "09:45");
        EXPECT_EQ(t.BenchFileName, "BNCH");
        // Record 2: lift, flows, swirl, aux, mano, depression, range, temperatures.
        EXPECT_EQ(t.FDataForClone(1, 2), 0.2f);
        EXPECT_EQ(t.FDataForClone(3, 2), 112.0f);
        EXPECT_EQ(t.FDataForClone(6, 2), 1.5f);
        EXPECT_EQ(t.FDataForClone(34, 2), 12.0f);
        EXPECT_EQ(t.FDataForClone(4, 2), 28.0f);
        EXPECT_EQ(t.FDataForClone(33, 2), 2.0f);
        EXPECT_EQ(t.FDataForClone(31, 2), 72.5f);
        // Column 32 reads as 0 for letters B, C, a and D and as 68.8 for all others, whatever
        // bench number letter a carries.
        EXPECT_EQ(t.FDataForClone(32, 2),
                  c.letter == 'B' || c.letter == 'C' || c.letter == 'a' || c.letter == 'D' ? 0.0f : 68.8f);
        EXPECT_NE(t.FDataForClone(26, 2), 0.0f);  // air speeds computed per record
    }
}

TEST(KD2, RecordCountsAndBrokenFiles)
{
    TempDir tmp;
    const std::string path = tmp.file("R.KD");
    struct Case {
        const char* what;
        KD2Layout layout;
        std::int16_t flag;
        int records;
    } cases[] = {
        {"40 records", {'E', 40}, 0, 40},    {"41 records", {'E', 41}, 1, 0},
        {"no records", {'E', 0}, 3, 0},      {"1005 stands for 5", {'E', 1005}, 0, 5},
        {"negative count", {'E', -3}, 1, 0}, {"records past the end", {'E', 5, -1, 0, 0, 4}, 1, 0},
        {"bench 70 letter", {'l', 3}, 1, 0}, {"unknown letter", {'Z', 3}, 1, 0},
    };
    for (const auto& c : cases) {
        WriteBytes(path, HandMadeKD2(c.layout));
        std::int16_t flag = -9;
        std::string why;
        FlowTest t = readKD2(path, 1, &flag, &why);
        EXPECT_EQ(flag, c.flag) << c.what;
        // A flag of 0 must come with the expected count; any other flag must come with a reason.
        if (flag == 0) EXPECT_EQ(t.Records(), c.records) << c.what;
        else EXPECT_FALSE(why.empty()) << c.what;
    }
    auto bytes = HandMadeKD2({});
    // Changing byte 2 is refused with -1, apart from the flag 1 that the truncated and missing
    // files below get.
    bytes[2] = 0x1F;
    WriteBytes(path, bytes);
    // Starting at 0 means the -1 can only come from the reader; the later reads reuse it because
    // each one overwrites it.
    std::int16_t flag = 0;
    readKD2(path, 1, &flag);
    EXPECT_EQ(flag, -1);
    bytes = HandMadeKD2({});
    // One byte short of the 517 leading bytes.
    bytes.resize(516);
    WriteBytes(path, bytes);
    readKD2(path, 1, &flag);
    EXPECT_EQ(flag, 1);
    // resize pads with zero bytes, so the file is 617 bytes long.
    bytes.resize(517 + 100);  // ends inside the header
    WriteBytes(path, bytes);
    readKD2(path, 1, &flag);
    EXPECT_EQ(flag, 1);
    // A missing version 2 file gives flag 1, the same as a damaged one.
    readKD2(tmp.file("missing.KD"), 1, &flag);
    EXPECT_EQ(flag, 1);
}

TEST(KD2, KindCodes)
{
    TempDir tmp;
    const std::string path = tmp.file("K.KD");
    struct Case {
        std::int16_t code;
        int kind;
        bool weather, averaged, totaled;
    } cases[] = {
        {0, 10, false, false, false},  {-1, 5, true, false, false}, {-2, 5, false, false, false},
        {99, 5, true, false, false},   {98, 5, true, false, false}, {100, 10, false, true, false},
        {200, 10, false, false, true}, {198, 5, true, true, false},
    };
    // In the table, 100 and 200 add the averaged and totaled flags to what code 0 gives, and 198
    // adds averaged to what 98 gives. Codes -1, -2, 98 and 99 all give kind 5, and only -2 comes
    // without weather correction.
    for (const auto& c : cases) {
        KD2Layout layout;
        layout.KindCode = c.code;
        WriteBytes(path, HandMadeKD2(layout));
        FlowTest t = readKD2(path);
        EXPECT_EQ(t.Condition.Kind, c.kind) << c.code;
        EXPECT_EQ(t.Condition.WeatherCorrection, c.weather) << c.code;
        EXPECT_EQ(t.Condition.AveragedTest, c.averaged) << c.code;
        EXPECT_EQ(t.Condition.TotaledTest, c.totaled) << c.code;
    }
    // An averaged kind-5 test with weather correction is written as 99 and
    // comes back as a plain kind-5 test.
    FlowTest t = MakeTest(Format::KD2, 5, 2);
    t.Condition.AveragedTest = true;
    t.SetPathFile(path);
    ASSERT_EQ(W2DataFile(t), 0);
    auto bytes = ReadBytes(path);
    // The two bytes at header offset 2 hold the kind code, 99 then 0.
    EXPECT_EQ(bytes[517 + 2], 99);
    EXPECT_EQ(bytes[517 + 3], 0);
    FlowTest back = readKD2(path);
    EXPECT_FALSE(back.Condition.AveragedTest);
    EXPECT_TRUE(back.Condition.WeatherCorrection);
}

TEST(KD2, WriterBenchLettersAndLosses)
{
    TempDir tmp;
    const std::string path = tmp.file("B.KD");
    struct Case {
        int bench;
        char letter;
        int readBack;
    } cases[] = {{20, 'j', 10}, {31, 'b', 31}, {32, 'b', 31}, {50, 'b', 31}, {40, 'q', 40},
                 {60, 't', 60}, {80, 'v', 80}, {100, 'E', 0}, {2, 'E', 2},   {10, 'E', 10}};
    for (const auto& c : cases) {
        FlowTest t = MakeTest(Format::KD2, 5, 2);
        t.BenchKind = c.bench;
        t.SetPathFile(path);
        ASSERT_EQ(W2DataFile(t), 0);
        // Byte 3 of the file holds the letter chosen from the bench. Benches 20, 32, 50 and 100
        // read back as 10, 31, 31 and 0, so those benches do not survive a version 2 file.
        EXPECT_EQ(ReadBytes(path)[3], std::uint8_t(c.letter)) << c.bench;
        EXPECT_EQ(readKD2(path).BenchKind, c.readBack) << c.bench;
    }
    // A temperature beyond +-1000 is written as 700 and reads back as 70.
    FlowTest t = MakeTest(Format::KD2, 5, 2);
    t.SetFDataForClone(31, 1, 1500);
    // -1001 also reads back as +70, so the sign of an out-of-range value is not kept.
    t.SetFDataForClone(32, 2, -1001);
    t.SetPathFile(path);
    ASSERT_EQ(W2DataFile(t), 0);
    FlowTest back = readKD2(path);
    EXPECT_EQ(back.FDataForClone(31, 1), 70.0f);
    EXPECT_EQ(back.FDataForClone(32, 2), 70.0f);
}

TEST(KD2, WriterRefusesWhatItsReaderWouldRefuse)
{
    TempDir tmp;
    struct Case {
        const char* what;
        int kind, records, bench;
    } cases[] = {{"bench 70", 5, 3, 70},
                 {"no records", 5, 0, 10},
                 {"41 records", 10, 41, 10},
                 {"kind 2", 2, 3, 10},
                 {"port map", 4, 0, 10}};
    for (const auto& c : cases) {
        FlowTest t = MakeTest(Format::KD2, c.kind, c.records);
        t.BenchKind = c.bench;
        t.SetPathFile(tmp.file("W.KD"));
        std::string why;
        // Each refusal returns -2 with a reason and, as the next check shows, comes before any
        // file is created.
        EXPECT_EQ(W2DataFile(t, &why), -2) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(t.PathFile())) << c.what;
    }
    FlowTest t = MakeTest(Format::KD2, 5, 2);
    t.SetPathFile(tmp.file("no-such-folder/W.KD"));
    // A folder that does not exist is a different failure, -1, from the refusals above.
    EXPECT_EQ(W2DataFile(t), -1);
}

TEST(KD2, ExchangeLiftKindIsWrittenAsManual)
{
    TempDir tmp;
    FlowTest t = MakeTest(Format::KD2, -1, 2);
    t.SetPathFile(tmp.file("X.KD"));
    ASSERT_EQ(W2DataFile(t), 0);
    // A test of kind -1 is accepted by the writer and reads back as kind 5.
    EXPECT_EQ(readKD2(t.PathFile()).Condition.Kind, 5);
}
