// Version 3 files: round trips of every kind, the directory (names cut to
// eight characters, growth past 20 entries, replacement with block moves),
// version 1 conversion, header encodings, and files that lie about sizes.
#include <gtest/gtest.h>

#include "ExchangeTestSupport.h"
#include "platform/ByteIO.h"
#include "selection/ExchangeFiles.h"

using namespace brantel;
using namespace brantel::testing;

namespace {

// Reads one test from a version 3 file. The name and full kind set here are what R3DataFile looks
// for, and the test is returned whatever the flag, so callers can inspect refusals.
FlowTest readKD3(const std::string& path, const std::string& name, int fullKind, std::int16_t* flag = nullptr,
                 std::string* why = nullptr, int mode = 1)
{
    FlowTest t;
    t.SetPathFile(path);
    t.SetName(name);
    t.Condition.Kind = fullKind;
    const std::int16_t f = R3DataFile(t, mode, {}, why);
    if (flag) *flag = f;
    return t;
}

// A failing Read3Head is recorded as a test failure but does not stop the caller, which then gets
// whatever h holds.
KD3Head head(const std::string& path)
{
    BinaryFile f;
    KD3Head h;
    EXPECT_EQ(Read3Head(path, f, h), 0);
    return h;
}

// On failure the ASSERT ends only this helper, so the calling test goes on with its next step.
void write(FlowTest& t, const std::string& path)
{
    t.SetPathFile(path);
    std::string why;
    ASSERT_EQ(W3DataFile(t, &why), 0) << why;
}

// The test as it reads back: written, then read by name and full kind.
void expectRoundTrip(FlowTest t, const std::string& path, const std::string& what)
{
    write(t, path);
    std::int16_t flag = -9;
    std::string why;
    // Reads back under the test's own name and FullTestKind, the kind as the directory keys it.
    FlowTest back = readKD3(path, t.Name(), t.Condition.FullTestKind(), &flag, &why);
    ASSERT_EQ(flag, 0) << what << ": " << why;
    EXPECT_TRUE(back.SameAs(t)) << what << ": " << Differences(t, back);
}

}  // namespace

TEST(KD3, RoundTripsOfEveryKind)
{
    TempDir tmp;
    struct Case {
        int kind, records, pitots;
    } cases[] = {{2, 5, 0}, {3, 4, 0}, {5, 6, 0}, {5, 6, 3}, {5, 3, -1}, {6, 4, 0}, {10, 5, 0}, {10, 5, 4}, {4, 0, 0}};
    // Every case has a different name, so each write adds an entry to ALL.KD3 instead of replacing
    // one.
    for (const auto& c : cases) {
        FlowTest t = MakeTest(Format::KD3, c.kind, c.records, c.pitots);
        if (c.pitots == -1) {  // one pitot pressure per record, read back as a count of 1
            t.Condition.PitotPerLift = 1;
            // The record length is recomputed after the pitot count changes, so the test written
            // and the test compared agree.
            t.SetRecordLength();
        }
        t.SetName("K" + std::to_string(c.kind) + "P" + std::to_string(c.pitots));
        expectRoundTrip(t, tmp.file("ALL.KD3"), "kind " + std::to_string(c.kind));
    }
    // All of them side by side in one file, every block where it belongs.
    const KD3Head h = head(tmp.file("ALL.KD3"));
    ASSERT_EQ(h.Entries.size(), 9u);
    EXPECT_EQ(h.Version, 2);
    // With at most 20 entries the first block starts at 327 = 7 + 16 × 20: room for twenty 16-byte
    // entries is kept after the 7 bytes before the directory.
    EXPECT_EQ(h.Entries[0].Offset, 327);
    // Each block begins where the one before it ends, with no gap.
    for (size_t k = 1; k < h.Entries.size(); ++k)
        EXPECT_EQ(h.Entries[k].Offset, h.Entries[k - 1].Offset + h.Entries[k - 1].Length);
}

TEST(KD3, KeyedInTestWithPitotsFitsItsBlock)
{
    // Its rows carry 9 + 4 values, more than the record length of the kind.
    TempDir tmp;
    FlowTest t = MakeTest(Format::KD3, 10, 40, 4);
    ASSERT_EQ(t.RecordLength(), 9);
    write(t, tmp.file("K10.KD3"));
    const KD3Head h = head(tmp.file("K10.KD3"));
    // There are 41 rows because row 0 is stored beside records 1 to 40, each of 13 four-byte
    // values: 875 + 2132 = 3007 bytes.
    EXPECT_EQ(h.Entries[0].Length, 875 + 4 * 41 * 13);
    std::int16_t flag = -9;
    FlowTest back = readKD3(tmp.file("K10.KD3"), "HEAD7", 10, &flag);
    ASSERT_EQ(flag, 0);
    // Column 11 of record 40 lies past the record length of 9, so its survival shows the wider
    // rows were kept.
    EXPECT_EQ(back.FDataForClone(11, 40), t.FDataForClone(11, 40));
}

TEST(KD3, AveragedAndTotaledTestsKeepTheirRowsAndFlags)
{
    TempDir tmp;
    // Each flag pair is written under the same name and kind 5, yet the directory ends with three
    // entries: the flags are part of the key.
    for (auto [avg, tot] : {std::pair{true, false}, {false, true}, {true, true}}) {
        FlowTest t = MakeTest(Format::KD3, 5, 4, 2);
        t.Condition.AveragedTest = avg;
        t.Condition.TotaledTest = tot;
        expectRoundTrip(t, tmp.file("AT.KD3"), "averaged/totaled");
        // Also found with the plain kind and the flags set by the caller.
        FlowTest k;
        k.SetPathFile(tmp.file("AT.KD3"));
        k.SetName("HEAD7");
        k.Condition.Kind = 5;
        k.Condition.AveragedTest = avg;
        k.Condition.TotaledTest = tot;
        // The caller's plain kind plus the flags finds the entry, and Kind stays 5 afterwards
        // instead of becoming the full kind.
        EXPECT_EQ(R3DataFile(k, 1), 0);
        EXPECT_EQ(k.Condition.Kind, 5);
    }
    EXPECT_EQ(head(tmp.file("AT.KD3")).Entries.size(), 3u);
    // The first test, averaged only, is listed under full kind 105.
    EXPECT_EQ(head(tmp.file("AT.KD3")).Entries[0].FullKind, 105);
}

TEST(KD3, LongNamesAreKeyedByTheirFirstEightCharacters)
{
    TempDir tmp;
    const std::string path = tmp.file("N.KD3");
    FlowTest t = MakeTest(Format::KD3, 5, 3);
    t.SetName("CYLINDER-HEAD-1");
    write(t, path);
    // Both writes cut the name to the same eight characters, so the second write replaces the
    // first.
    write(t, path);  // a re-export replaces instead of adding
    const KD3Head h = head(path);
    ASSERT_EQ(h.Entries.size(), 1u);
    EXPECT_EQ(h.Entries[0].Name, "CYLINDER");
    std::int16_t flag = -9;
    // A name longer than eight characters is cut before the lookup, and the test read back carries
    // the cut name.
    FlowTest back = readKD3(path, "CYLINDER-HEAD-1", 5, &flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(back.Name(), "CYLINDER");
    readKD3(path, "CYLINDER", 5, &flag);
    EXPECT_EQ(flag, 0);
    readKD3(path, "CYLINDER", 10, &flag);
    EXPECT_EQ(flag, -1);  // name and kind together identify a test
    readKD3(path, "cylinder", 5, &flag);
    EXPECT_EQ(flag, -1);  // case counts
    std::vector<std::string> names;
    std::vector<int> kinds;
    ASSERT_EQ(ReadKD3TestNames(path, names, kinds), 0);
    EXPECT_EQ(names, std::vector<std::string>{"CYLINDER"});
    EXPECT_EQ(kinds, std::vector<int>{5});
}

TEST(KD3, TheTwentyFirstTestMovesEveryBlock)
{
    TempDir tmp;
    const std::string path = tmp.file("D.KD3");
    std::vector<FlowTest> tests;
    for (int i = 1; i <= 22; ++i) {
        // Kinds alternate between 5 and 3 and record counts between 1 and 5, and each test gets
        // its own value in record 1, so a block read from the wrong place would show.
        FlowTest t = MakeTest(Format::KD3, i % 2 ? 5 : 3, 1 + i % 5);
        t.SetName("T" + std::to_string(i));
        t.SetFDataForClone(2, 1, 1000 + i);
        write(t, path);
        tests.push_back(t);
        const KD3Head h = head(path);
        // Past 20 entries the directory grows and the first block follows it directly. Entry 21
        // puts it at 343 and entry 22 at 359, so each added entry moves every block by 16 bytes.
        EXPECT_EQ(h.Entries[0].Offset, i <= 20 ? 327 : 7 + 16 * i) << i;
    }
    EXPECT_EQ(head(path).Entries[0].Offset, 7 + 16 * 22);
    for (const auto& t : tests) {
        std::int16_t flag = -9;
        FlowTest back = readKD3(path, t.Name(), t.Condition.Kind, &flag);
        ASSERT_EQ(flag, 0) << t.Name();
        EXPECT_TRUE(back.SameAs(t)) << t.Name() << ": " << Differences(t, back);
    }
}

// An export writes many tests in one rewrite: all of them, in order, a later
// one replacing an earlier one of the same name and kind; or none at all.
TEST(KD3, SeveralTestsInOneWrite)
{
    TempDir tmp;
    const std::string path = tmp.file("X.KD3");
    std::vector<FlowTest> tests;
    for (int i = 1; i <= 3; ++i) {
        FlowTest t = MakeTest(Format::KD3, 5, 2);
        t.SetName("OLD" + std::to_string(i));
        write(t, path);
        tests.push_back(t);
    }
    std::vector<FlowTest> batch;
    for (int i = 1; i <= 24; ++i) {
        FlowTest t = MakeTest(Format::KD3, i % 2 ? 5 : 6, 1 + i % 4);
        // i % 22 gives NEW1 to NEW21, then NEW0 and NEW1 again. OLD2 comes with kind 6 because i
        // is even, so it is added beside the kind-5 OLD2 instead of replacing it.
        t.SetName(i == 24 ? "OLD2" : "NEW" + std::to_string(i % 22));  // NEW1 comes twice
        t.SetFDataForClone(2, 1, 500 + i);
        batch.push_back(t);
    }
    std::vector<const FlowTest*> all;
    // The pointers stay valid because batch is not changed after this.
    for (const auto& t : batch) all.push_back(&t);
    std::string why;
    // The 3 old tests, 22 new names and the kind-6 OLD2 make 26 entries, more than 20, so the
    // first block is expected at 7 + 16 × 26 = 423.
    ASSERT_EQ(W3DataFiles(all, path, &why), 0) << why;
    // What each name and kind must read back as: the last one written.
    std::vector<FlowTest> expected = tests;
    for (const auto& t : batch) {
        auto same = std::find_if(expected.begin(), expected.end(), [&](const FlowTest& e) {
            return e.Name() == t.Name() && e.Condition.Kind == t.Condition.Kind;
        });
        // Replacing in place keeps the position of the first occurrence, and the loop below
        // expects the directory to keep that position too.
        if (same != expected.end()) *same = t;
        else expected.push_back(t);
    }
    const KD3Head h = head(path);
    ASSERT_EQ(h.Entries.size(), expected.size());
    EXPECT_EQ(h.Entries[0].Offset, 7 + 16 * std::int32_t(expected.size()));
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(QPTrim(h.Entries[k].Name), expected[k].Name()) << k;
        std::int16_t flag = -9;
        FlowTest back = readKD3(path, expected[k].Name(), expected[k].Condition.Kind, &flag);
        ASSERT_EQ(flag, 0) << expected[k].Name();
        // The batch tests were written through the path argument of W3DataFiles and carry none of
        // their own, so they are given the path the test was read from before comparing.
        expected[k].SetPathFile(path);
        EXPECT_TRUE(back.SameAs(expected[k])) << expected[k].Name() << ": " << Differences(expected[k], back);
    }
    // One test the format cannot hold: nothing is written.
    const auto before = ReadBytes(path);
    // 300 records is more than the format accepts, as the writer refusals further down also show.
    FlowTest bad = MakeTest(Format::KD3, 5, 300);
    bad.SetName("BAD");
    all = {&batch[0], &bad};
    // The call returns -1 with a reason naming the bad test, and the unchanged bytes show that
    // batch[0], which is valid, was not written either.
    EXPECT_EQ(W3DataFiles(all, path, &why), -1);
    EXPECT_NE(why.find("BAD"), std::string::npos) << why;
    EXPECT_EQ(ReadBytes(path), before);
}

TEST(KD3, ReplacingMovesTheBlocksThatFollow)
{
    TempDir tmp;
    const std::string path = tmp.file("R.KD3");
    std::vector<FlowTest> tests;
    for (int i = 1; i <= 4; ++i) {
        // Only T2 has pitots, 2 of them, which makes its rows 13 values wide.
        FlowTest t = MakeTest(Format::KD3, 5, 5, i == 2 ? 2 : 0);
        t.SetName("T" + std::to_string(i));
        write(t, path);
        tests.push_back(t);
    }
    auto checkAll = [&](const char* what) {
        for (const auto& t : tests) {
            std::int16_t flag = -9;
            FlowTest back = readKD3(path, t.Name(), t.Condition.Kind, &flag);
            ASSERT_EQ(flag, 0) << what << " " << t.Name();
            EXPECT_TRUE(back.SameAs(t)) << what << " " << t.Name() << ": " << Differences(t, back);
        }
        const KD3Head h = head(path);
        for (size_t k = 1; k < h.Entries.size(); ++k)
            EXPECT_EQ(h.Entries[k].Offset, h.Entries[k - 1].Offset + h.Entries[k - 1].Length) << what;
    };
    const auto before = head(path);
    // Longer: more records in test 2.
    tests[1] = MakeTest(Format::KD3, 5, 30, 2);
    tests[1].SetName("T2");
    write(tests[1], path);
    // 25 more records of 13 four-byte values move the third block by 1300 bytes.
    EXPECT_EQ(head(path).Entries[2].Offset, before.Entries[2].Offset + 4 * 25 * 13);
    checkAll("longer");
    // Shorter.
    tests[1] = MakeTest(Format::KD3, 5, 1);
    tests[1].SetName("T2");
    write(tests[1], path);
    // Shrinking T2 moves the later blocks back, and checkAll finds them all still readable and
    // adjacent.
    checkAll("shorter");
    // The last one shorter: the file is written anew and ends with it.
    tests[3] = MakeTest(Format::KD3, 5, 2);
    tests[3].SetName("T4");
    write(tests[3], path);
    const KD3Head h = head(path);
    // The file ends exactly at the last block, with no bytes left over from the longer T4.
    EXPECT_EQ(ReadBytes(path).size(), size_t(h.Entries.back().Offset + h.Entries.back().Length));
    checkAll("last shorter");
    // A new test after a shortened last one goes right after it.
    FlowTest t5 = MakeTest(Format::KD3, 6, 3);
    t5.SetName("T5");
    write(t5, path);
    tests.push_back(t5);
    checkAll("appended");
}

namespace {

// A version 1 file made by hand: shared notes, a directory, blocks of a
// header and rows one value shorter than the row of their kind.
std::vector<std::uint8_t> versionOneFile(const std::vector<FlowTest>& tests)
{
    // The byte 'A' in place of a version letter marks version 1, as in the refused version 1 case
    // below. Next come 513 notes bytes from offset 5, an int16 entry count at 518 and 16-byte
    // entries from 520.
    std::vector<std::uint8_t> out = {'K', 'D', '3', 0x1E, 'A'};
    std::string notes = "SHARED NOTES OF THE OLD FILE";
    notes.resize(513, ' ');
    out.insert(out.end(), notes.begin(), notes.end());
    // resize zero-fills the count and the directory between the notes and 520 + 16 × n.
    out.resize(520 + 16 * tests.size(), 0);
    WriteInt16LE(out, 518, std::int16_t(tests.size()));
    for (size_t k = 0; k < tests.size(); ++k) {
        FlowTest t;
        t.Clone(tests[k]);
        const std::vector<int> cols = KD3RowColumns(t.Condition.Kind, 0);
        // One value fewer than the row of the kind is stored. That count goes to offset 82 of the
        // block, the value the failed-conversion test below spoils to break the record length.
        const int stored = int(cols.size()) - 1;
        // The block is 362 bytes before the rows, then Records + 1 rows, row 0 included, of stored
        // four-byte values.
        std::vector<std::uint8_t> block(362 + 4 * size_t(t.Records() + 1) * size_t(stored), 0);
        TransferBuffer b(block, TransferBuffer::Direction::Write);
        Rw3Header(t, b);
        WriteInt16LE(block, 82, std::int16_t(stored));
        for (int row = 0; row <= t.Records(); ++row)
            for (int i = 0; i < stored; ++i) {
                float v = t.FDataForClone(cols[size_t(i)], row);
                // The rows go through the same buffer b, after what Rw3Header wrote.
                b.RwSing(v);
            }
        std::vector<std::uint8_t> entry(16, ' ');
        TransferBuffer e(entry, TransferBuffer::Direction::Write);
        std::string name = t.Name();
        e.RwStr(name, 8);
        // An entry is an 8-character name, an int16 full kind, an int16 block length and an int32
        // offset, 16 bytes in all; the int16 length keeps a block under 32768 bytes.
        std::int16_t kind = std::int16_t(t.Condition.FullTestKind()), len = std::int16_t(block.size());
        // Blocks are appended in order, so each block's offset is the file size just before it.
        std::int32_t off = std::int32_t(out.size());
        e.RwInt(kind);
        e.RwInt(len);
        e.RwLong(off);
        std::copy(entry.begin(), entry.end(), out.begin() + 520 + 16 * std::ptrdiff_t(k));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

}  // namespace

TEST(KD3, VersionOneFilesReadAndAreConvertedOnTheFirstWrite)
{
    TempDir tmp;
    const std::string path = tmp.file("OLD.KD3");
    std::vector<FlowTest> tests;
    for (int i = 1; i <= 3; ++i) {
        FlowTest t = MakeTest(Format::KD3, i == 2 ? 3 : 5, 3 + i);
        t.SetName("OLD" + std::to_string(i));
        for (int row = 0; row <= t.Records(); ++row) t.SetFDataForClone(5, row, 0);  // the place version 1 lacks
        // Air speeds are recomputed so that the expected rows agree with the cleared value.
        for (int row = 0; row <= t.Records(); ++row) t.CalcAVel(row);
        tests.push_back(t);
    }
    WriteBytes(path, versionOneFile(tests));
    for (auto& t : tests) {
        std::int16_t flag = -9;
        std::string why;
        FlowTest back = readKD3(path, t.Name(), t.Condition.Kind, &flag, &why);
        ASSERT_EQ(flag, 0) << why;
        EXPECT_EQ(back.Notes().substr(0, 28), "SHARED NOTES OF THE OLD FILE");
        // Notes belong to the whole version 1 file, so the expected test takes the notes as read
        // before comparing.
        t.SetFullLineNotes(back.FullLineNotes());
        t.SetPathFile(path);
        EXPECT_TRUE(back.SameAs(t)) << Differences(t, back);
    }
    // The first write converts the file; every test keeps the shared notes,
    // the file its permissions.
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    FlowTest added = MakeTest(Format::KD3, 6, 2);
    added.SetName("NEW");
    write(added, path);
    const KD3Head h = head(path);
    EXPECT_EQ(h.Version, 2);
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
    ASSERT_EQ(h.Entries.size(), 4u);
    for (const auto& t : tests) {
        std::int16_t flag = -9;
        FlowTest back = readKD3(path, t.Name(), t.Condition.Kind, &flag);
        ASSERT_EQ(flag, 0);
        EXPECT_EQ(back.FullLineNotes(), t.FullLineNotes());
        EXPECT_TRUE(back.SameAs(t)) << Differences(t, back);
    }
    for (const auto& f : std::filesystem::directory_iterator(tmp.dir))
        EXPECT_EQ(f.path().filename(), "OLD.KD3");  // no temporary file left
}

TEST(KD3, HeaderEncodings)
{
    TempDir tmp;
    const std::string path = tmp.file("H.KD3");
    // The flags word carries swirl and weather correction only, whatever the pitot count.
    for (int pitots : {2, 4, 6, 12}) {
        FlowTest t = MakeTest(Format::KD3, 5, 2, pitots);
        t.Condition.SwirlTumble = 0;
        t.Condition.WeatherCorrection = true;
        write(t, path);
        FlowTest back = readKD3(path, "HEAD7", 5);
        EXPECT_EQ(back.Condition.SwirlTumble, 0) << pitots;
        EXPECT_TRUE(back.Condition.WeatherCorrection) << pitots;
        EXPECT_EQ(back.Condition.PitotPerLift, pitots);
    }
    // Colours come back as the palette colour of their three-bit index.
    struct Colours {
        Colour in, out;
    } colours[] = {{ColourFromRgb(200, 10, 10), ColourFromRgb(128, 0, 0)},
                   {ColourFromRgb(255, 255, 255), ColourFromRgb(192, 192, 192)},
                   {ColourFromRgb(0, 0, 130), ColourFromRgb(0, 0, 128)},
                   {ColourFromRgb(10, 200, 200), ColourFromRgb(0, 128, 128)}};
    // Each input colour reads back as the colour beside it in the table, for example 200,10,10 as
    // 128,0,0.
    for (const auto& c : colours) {
        FlowTest t = MakeTest(Format::KD3, 5, 1);
        t.PlotColor = std::int32_t(c.in);
        write(t, path);
        EXPECT_EQ(Colour(readKD3(path, "HEAD7", 5).PlotColor), c.out);
    }
    // Benches 31..33 and 50 keep their calibration in their own order.
    for (int bench : {31, 50, 2}) {
        FlowTest t = MakeTest(Format::KD3, 5, 1);
        t.BenchKind = bench;
        write(t, path);
        FlowTest back = readKD3(path, "HEAD7", 5);
        for (int i = 1; i <= 11; ++i) {
            EXPECT_EQ(back.IntakeRangeCal(i), t.IntakeRangeCal(i)) << bench << " " << i;
            EXPECT_EQ(back.ExhaustRangeCal(i), t.ExhaustRangeCal(i)) << bench << " " << i;
        }
    }
    FlowTest t = MakeTest(Format::KD3, 5, 1);
    t.BenchKind = 31;
    write(t, path);
    const auto bytes = ReadBytes(path);
    float first = 0;
    // The block starts at 327, with 513 notes bytes, then the calibration from header offset 140.
    // The tenth four-byte value there (offset + 36) holds intake value 9 on bench 31.
    std::vector<std::uint8_t> cal(bytes.begin() + 327 + 513 + 140 + 4 * 9, bytes.begin() + 327 + 513 + 144 + 4 * 9);
    TransferBuffer(cal, TransferBuffer::Direction::Read).RwSing(first);
    EXPECT_EQ(first, t.IntakeRangeCal(9));  // after exhaust 1-8 and 11
}

TEST(KD3, PortMapPlanesAndUnwritablePlanes)
{
    TempDir tmp;
    const std::string path = tmp.file("PM.KD3");
    FlowTest t = MakeTest(Format::KD3, 4, 0);
    write(t, path);
    FlowTest back = readKD3(path, "HEAD7", 4);
    for (int n = 1; n <= 10; ++n) {
        EXPECT_EQ(back.Condition.PlaneKind(n), t.Condition.PlaneKind(n)) << n;
        EXPECT_EQ(back.Condition.PlaneRegionCnt(n), t.Condition.PlaneRegionCnt(n)) << n;
        for (int r = 1; r <= 64; ++r)
            EXPECT_EQ(back.Condition.PlaneVelocity(n, r), t.Condition.PlaneVelocity(n, r)) << n << "/" << r;
    }
    EXPECT_EQ(back.Condition.PlaneWallRow(3), 8);  // a circle's wall regions
    // A port map test written with 0 records reads back with 3.
    EXPECT_EQ(back.Records(), 3);
    struct Bad {
        int kind, rows, cols;
    } bad[] = {{2, 8, 2}, {1, 2, 9}, {3, 5, 2}, {3, 20, 2}, {3, 2, 2}};
    // Each plane 5 shape in the list (kind, wall rows, centre columns) is refused with -1 and a
    // reason naming the plane, before any file exists.
    for (const auto& b : bad) {
        FlowTest p = MakeTest(Format::KD3, 4, 0);
        p.Condition.SetPlaneKind(5, b.kind);
        p.Condition.SetPlaneWallRow(5, b.rows);
        p.Condition.SetPlaneCenterCol(5, b.cols);
        p.SetPathFile(tmp.file("BAD.KD3"));
        std::string why;
        EXPECT_EQ(W3DataFile(p, &why), -1) << b.kind << " " << b.rows << "x" << b.cols;
        EXPECT_NE(why.find("plane 5"), std::string::npos) << why;
        EXPECT_FALSE(std::filesystem::exists(p.PathFile()));
    }
}

TEST(KD3, SF110CorrectionFromTheHeader)
{
    FlowTest t;
    t.BenchKind = 0;
    for (int i = 1; i <= 9; ++i) {
        t.SetIntakeRangeCal(i, 10.0f * i);
        t.SetExhaustRangeCal(i, 10.0f * i);
    }
    t.SetIntakeRangeCal(10, 80);
    t.SetIntakeRangeCal(11, 70);
    t.SetExhaustRangeCal(12, 153.2f);
    CalcFileSF110Correction(t);
    const float d[9] = {10, 18, 29, 40, 59, 84, 105, 140, 185};
    float p = 0;
    // Intake and exhaust values 1 to 9 are both 10·i, so each pair adds 20i/d, and 18 divides the
    // sum of the nine pairs. Here p ≈ 0.8258 and tt ≈ 0.99236, so the expected value is 100 ×
    // (153.2 / p / tt) / 185 ≈ 101.
    for (int i = 1; i <= 9; ++i) p += (20.0f * i) / d[i - 1];
    p /= 18.0f;
    const float tt = 1.0f - 10.0f * 0.0007636363636363637f;
    EXPECT_FLOAT_EQ(t.ExhaustRangeCal(11), 100.0f * (153.2f / p / tt) / 185.0f);
    // Exhaust value 10 keeps the 10 it was given.
    EXPECT_EQ(t.ExhaustRangeCal(10), 10.0f);
    FlowTest z;
    z.BenchKind = 100;
    CalcFileSF110Correction(z);
    EXPECT_EQ(z.ExhaustRangeCal(11), 0.0f);  // no calibration: no factor, no division by zero
    FlowTest other;
    other.BenchKind = 2;
    other.SetExhaustRangeCal(11, 5);
    CalcFileSF110Correction(other);
    // On bench 2, exhaust value 11 stays at the 5 it was given.
    EXPECT_EQ(other.ExhaustRangeCal(11), 5.0f);
}

TEST(KD3, InvalidFilesAreRefused)
{
    TempDir tmp;
    const std::string path = tmp.file("V.KD3");
    FlowTest t = MakeTest(Format::KD3, 5, 3);
    write(t, path);
    const auto good = ReadBytes(path);
    // Within an entry the name sits at +0, the kind at +8, the block length at +10 and the offset
    // at +12.
    const size_t entry = 7;  // first directory entry
    // The only block of a one-test file starts at 327. Inside it, the 513 notes bytes come before
    // the header, whose pitot count is at 16, record count at 80 and record length at 82.
    const size_t block = 327;
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> spoil;
        std::int16_t flag;
    } cases[] = {
        {"326 bytes", [](auto& b) { b.resize(326); }, -1},
        {"wrong signature", [](auto& b) { b[3] = 0x1F; }, -1},
        {"version letter C", [](auto& b) { b[4] = 'C'; }, -1},
        {"negative entry count", [](auto& b) { WriteInt16LE(b, 5, -1); }, -1},
        {"directory past the end", [](auto& b) { WriteInt16LE(b, 5, 32000); }, -1},
        {"version 1 shorter than 520",
         [](auto& b) {
             b[4] = 'A';
             b.resize(400);
         },
         -1},
        {"block past the end", [&](auto& b) { WriteInt32LE(b, entry + 12, 1 << 30); }, -1},
        {"negative offset", [&](auto& b) { WriteInt32LE(b, entry + 12, -100); }, -1},
        {"short entry counts absent", [&](auto& b) { WriteInt16LE(b, entry + 10, 311); }, -1},
        {"length disagrees", [&](auto& b) { WriteInt16LE(b, block + 513 + 82, 12); }, -1},
        {"too many records", [&](auto& b) { WriteInt16LE(b, block + 513 + 80, 300); }, -1},
        {"negative record length", [&](auto& b) { WriteInt16LE(b, block + 513 + 82, -4); }, -1},
        {"pitot count past column 19", [&](auto& b) { WriteInt16LE(b, block + 513 + 16, 13); }, -1},
        {"rows wider than the block", [&](auto& b) { WriteInt16LE(b, block + 513 + 16, 12); }, -1},
    };
    // Each case spoils a copy of the good file and must give -1 and a reason.
    for (const auto& c : cases) {
        auto bytes = good;
        c.spoil(bytes);
        WriteBytes(path, bytes);
        std::int16_t flag = -9;
        std::string why;
        readKD3(path, "HEAD7", 5, &flag, &why);
        EXPECT_EQ(flag, c.flag) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // A record count above 1000 stands for that count less 1000.
    auto bytes = good;
    WriteInt16LE(bytes, block + 513 + 80, 1003);
    WriteBytes(path, bytes);
    std::int16_t flag = -9;
    EXPECT_EQ(readKD3(path, "HEAD7", 5, &flag).Records(), 3);
    EXPECT_EQ(flag, 0);
    // An empty file is deleted; a missing one is flag 2.
    WriteBytes(path, {});
    // An empty file gives flag 2 and is removed, so the second read finds no file and also gives
    // 2.
    readKD3(path, "HEAD7", 5, &flag);
    EXPECT_EQ(flag, 2);
    EXPECT_FALSE(std::filesystem::exists(path));
    readKD3(path, "HEAD7", 5, &flag);
    EXPECT_EQ(flag, 2);
}

TEST(KD3, WritesIntoBrokenFilesAreRefusedAndLeaveThemAlone)
{
    TempDir tmp;
    const std::string path = tmp.file("B.KD3");
    FlowTest t = MakeTest(Format::KD3, 5, 3);
    write(t, path);
    auto bytes = ReadBytes(path);
    // Offset 400 replaces 327 in the entry's offset field at 7 + 12.
    WriteInt32LE(bytes, 7 + 12, 400);  // the block is not where the layout puts it
    WriteBytes(path, bytes);
    FlowTest u = MakeTest(Format::KD3, 3, 2);
    u.SetPathFile(path);
    std::string why;
    EXPECT_EQ(W3DataFile(u, &why), -1);
    EXPECT_FALSE(why.empty());
    // The write is refused with -1 and a reason, and the bytes stay exactly as they were.
    EXPECT_EQ(ReadBytes(path), bytes);
    WriteBytes(path, {'X', 'Y'});
    // Two bytes that make no version 3 file are refused and kept as they are.
    EXPECT_EQ(W3DataFile(u), -1);
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'X', 'Y'}));
    FlowTest big = MakeTest(Format::KD3, 5, 300, 12);
    big.SetPathFile(tmp.file("BIG.KD3"));
    EXPECT_EQ(W3DataFile(big, &why), -1);  // more records than a database keeps; a block past 16-bit lengths
    EXPECT_FALSE(std::filesystem::exists(big.PathFile()));
}

TEST(KD3, NotesOnlyRead)
{
    TempDir tmp;
    FlowTest t = MakeTest(Format::KD3, 6, 3);
    write(t, tmp.file("C.KD3"));
    FlowTest n;
    n.SetPathFile(tmp.file("C.KD3"));
    n.SetName("HEAD7");
    n.Condition.Kind = 6;
    ASSERT_EQ(R3Notes(n), 0);
    EXPECT_EQ(n.FullLineNotes(), t.FullLineNotes());
    EXPECT_EQ(n.Records(), 0);
}

TEST(KD3, AFailedConversionLeavesTheOldFileAsItWas)
{
    TempDir tmp;
    const std::string path = tmp.file("OLD.KD3");
    std::vector<FlowTest> tests;
    for (int i = 1; i <= 2; ++i) {
        FlowTest t = MakeTest(Format::KD3, 5, 2);
        t.SetName("OLD" + std::to_string(i));
        tests.push_back(t);
    }
    auto bytes = versionOneFile(tests);
    // The second test's record length no longer agrees with its block.
    const std::int32_t second = ReadInt32LE(bytes.data(), bytes.size(), 520 + 16 + 12);
    // Record length 3 at block offset 82 no longer matches the values stored.
    WriteInt16LE(bytes, size_t(second) + 82, 3);
    WriteBytes(path, bytes);
    FlowTest added = MakeTest(Format::KD3, 6, 2);
    added.SetPathFile(path);
    std::string why;
    EXPECT_EQ(W3DataFile(added, &why), -1);
    // The reason names the test whose block failed.
    EXPECT_NE(why.find("OLD2"), std::string::npos) << why;
    EXPECT_EQ(ReadBytes(path), bytes);
    size_t files = 0;
    for (const auto& f : std::filesystem::directory_iterator(tmp.dir)) files += f.is_regular_file() ? 1 : 0;
    // One regular file is left, so the failed conversion left no temporary file behind.
    EXPECT_EQ(files, 1u);
}
