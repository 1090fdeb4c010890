/*
 * Unit tests that fix how FlowTest behaves. They cover sizing the record table, the codes that map
 * to columns in FlowData and SetFlowData, record length for each test kind, bench brand and range
 * lookups, calibration indices, inserting and deleting rows, wrapping notes into nine 57-character
 * lines, sorting carburetor records into venturi groups, depression and air-speed statistics, and
 * Clone against SameAs. Each case builds a fresh FlowTest, either by hand or through the carbTest
 * and filledTest helpers. Condition.Kind is set before the table is touched, because kind 4 (port
 * map) turns table reads and writes into no-ops and takes air speeds from the condition's planes
 * instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/FlowTest.h"

using namespace brantel;

namespace {

// A test of the given kind whose rows hold {col1, col3, col4} from the list.
struct Rec {
    float venturi, flow, depression;
};

// Builds a kind 6 test whose venturi, flow and depression land in columns 1, 3 and 4.
// SortCarbTestRecords only acts on this kind.
FlowTest carbTest(int venturis, const std::vector<Rec>& recs)
{
    FlowTest t;
    t.Condition.Kind = 6;
    t.Condition.CarbVenturis = static_cast<std::int16_t>(venturis);
    // Records must be sized before SetFlowData, because writes to rows beyond Records() are
    // dropped.
    t.SetRecords(static_cast<int>(recs.size()));
    for (size_t i = 0; i < recs.size(); ++i) {
        // Data rows are numbered from 1, since row 0 is the origin row.
        const int r = static_cast<int>(i) + 1;
        t.SetFlowData(r, 1, recs[i].venturi);
        t.SetFlowData(r, 3, recs[i].flow);
        t.SetFlowData(r, 4, recs[i].depression);
    }
    return t;
}

// Pads with spaces to 57 bytes, the width of one notes line. It is only used on ASCII text, so
// bytes equal characters; expected lines holding accents are written out in full instead.
std::string line(const std::string& text) { return text + std::string(57 - text.size(), ' '); }

}  // namespace

// A fresh test has no records, no record length, empty stored notes, zero calibrations and no
// venturi groups.
TEST(FlowTest, NewTestHasOnlyTheOriginRow)
{
    FlowTest t;
    EXPECT_EQ(t.Records(), 0);
    EXPECT_EQ(t.RecordLength(), 0);
    EXPECT_EQ(t.FullLineNotes(), "");
    EXPECT_EQ(t.IERangeCal(1), 0.0f);
    for (int v = 0; v <= 5; ++v) EXPECT_EQ(t.VenturiRecsCount(v), 0);
}

// Growing keeps the rows that fit, and new rows are zero. Shrinking drops rows for good, so
// regrowing to 3 brings back a zero at row 2. A negative count clamps to 0.
TEST(FlowTest, SetRecordsKeepsExistingValues)
{
    FlowTest t;
    t.SetRecords(2);
    t.SetFlowData(2, 3, 150);
    t.SetRecords(5);
    EXPECT_EQ(t.FlowData(2, 3), 150.0f);
    EXPECT_EQ(t.FlowData(5, 3), 0.0f);
    t.SetRecords(1);
    EXPECT_EQ(t.FlowData(2, 3), 0.0f);  // row gone
    t.SetRecords(3);
    EXPECT_EQ(t.FlowData(2, 3), 0.0f);  // regrown rows start at zero
    t.SetRecords(-4);
    EXPECT_EQ(t.Records(), 0);
}

// Codes 1 to 32 read and write their own column. Codes 33 to 35 only read columns 33 to 35. Codes
// 36, 37, 74 and 75 write and read columns 33, 34, 36 and 37. Codes 0, 38, 73, 76 and negatives do
// nothing.
TEST(FlowTest, FlowDataColumnCodes)
{
    // code -> column it writes (0: none) and column it reads (0: none).
    struct Case {
        int code;
        int writes;
        int reads;
    };
    const Case cases[] = {
        {1, 1, 1},    {19, 19, 19}, {32, 32, 32}, {33, 0, 33}, {34, 0, 34}, {35, 0, 35}, {36, 33, 33}, {37, 34, 34},
        {74, 36, 36}, {75, 37, 37}, {0, 0, 0},    {38, 0, 0},  {73, 0, 0},  {76, 0, 0},  {-3, 0, 0},
    };
    for (const Case& k : cases) {
        FlowTest t;
        t.Condition.Kind = 5;
        t.SetRecords(2);
        t.SetFlowData(2, k.code, 7.5);
        // FDataForClone takes the column first and the row second, the reverse of FlowData, and
        // reads the raw column without any code mapping.
        for (int col = 1; col <= 37; ++col)
            EXPECT_EQ(t.FDataForClone(col, 2), col == k.writes ? 7.5f : 0.0f) << "code " << k.code << " column " << col;
    }
    // Reading: every writable column holds its own number.
    FlowTest t;
    t.Condition.Kind = 5;
    t.SetRecords(1);
    // Each code writes the number of the column it lands in, so code 74 stores 36 in column 36.
    // Any later read then shows which column a code reads.
    for (int code : {1, 2, 3, 19, 32, 36, 37, 74, 75})
        t.SetFlowData(1, code, code <= 32 ? code : code == 36 ? 33 : code == 37 ? 34 : code == 74 ? 36 : 37);
    for (const Case& k : cases) {
        if (k.reads == 35) continue;  // no code writes column 35
        // Only columns 1 to 3, 19, 32 to 34, 36 and 37 were written above. Code 33 reads column
        // 33, which code 36 filled, so it returns 33.
        const float expected = (k.reads && (k.reads <= 3 || k.reads == 19 || k.reads >= 32)) ? float(k.reads) : 0.0f;
        EXPECT_EQ(t.FlowData(1, k.code), expected) << "read code " << k.code;
    }
    EXPECT_EQ(t.FlowData(1, 35), 0.0f);
}

// Rows below 0 or above Records() are ignored on both set and get, without any error.
TEST(FlowTest, FlowDataIndexAndPortMapAreSilent)
{
    FlowTest t;
    t.Condition.Kind = 5;
    t.SetRecords(2);
    t.SetFlowData(-1, 3, 1);
    t.SetFlowData(3, 3, 1);
    EXPECT_EQ(t.FlowData(-1, 3), 0.0f);
    EXPECT_EQ(t.FlowData(3, 3), 0.0f);
    t.SetFlowData(0, 3, 4);  // the origin row is addressable (the recomputation writes it)
    EXPECT_EQ(t.FlowData(0, 3), 4.0f);

    // Under kind 4, FlowData returns 0 even for row 0, which still holds 4. The write to row 1 is
    // also discarded, as the read under kind 5 shows.
    t.Condition.Kind = 4;
    t.SetFlowData(1, 3, 9);
    EXPECT_EQ(t.FlowData(0, 3), 0.0f);
    t.Condition.Kind = 5;
    EXPECT_EQ(t.FlowData(1, 3), 0.0f);
}

// 1e300 is a finite double but overflows float, so like NaN and the infinities it is stored as 0.
// It also wipes the earlier 5.
TEST(FlowTest, NonFiniteValuesAreStoredAsZero)
{
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 1e300};
    for (double v : bad) {
        FlowTest t;
        t.Condition.Kind = 5;
        t.SetRecords(1);
        t.SetFlowData(1, 3, 5);
        t.SetFlowData(1, 3, v);
        EXPECT_EQ(t.FlowData(1, 3), 0.0f) << v;
        // A positive index addresses an intake calibration and a negative one an exhaust
        // calibration. Both reject non-finite values the same way.
        t.SetIERangeCal(3, v);
        t.SetIERangeCal(-3, v);
        EXPECT_EQ(t.IERangeCal(3), 0.0f);
        EXPECT_EQ(t.IERangeCal(-3), 0.0f);
    }
}

// Kinds 0 and 3 give 10, kinds 1 and 10 give 9, and kinds 2, 5 and 6 give 11. For kinds 2 and 5,
// PitotPerLift p > 0 adds p (5 with 4 gives 15) and -1 adds one. Kind 6 ignores p.
TEST(FlowTest, RecordLengthByKind)
{
    struct Case {
        int kind;
        int pitot;
        int expected;
    };
    const Case cases[] = {
        {0, 0, 10},  {3, 0, 10},  {1, 0, 9},  {10, 0, 9},  {2, 0, 11}, {5, 0, 11},  {6, 0, 11},
        {5, -1, 12}, {2, -1, 12}, {5, 4, 15}, {2, 12, 23}, {6, 4, 11}, {5, -2, 11},
    };
    for (const Case& k : cases) {
        FlowTest t;
        t.Condition.Kind = k.kind;
        t.Condition.PitotPerLift = static_cast<std::int16_t>(k.pitot);
        t.SetRecordLength();
        EXPECT_EQ(t.RecordLength(), k.expected) << "kind " << k.kind << " pitot " << k.pitot;
    }

    FlowTest pm;
    pm.Condition.Kind = 4;
    // For a port map, SetRecordLength also sets Records() to the number of planes used, here 2.
    pm.Condition.SetPlaneKind(1, 1);  // open 5 x 4: 14 regions
    pm.Condition.SetPlaneWallRow(1, 5);
    pm.Condition.SetPlaneCenterCol(1, 4);
    pm.Condition.SetPlaneKind(4, 3);  // circle 8 + 4
    pm.Condition.SetPlaneWallRow(4, 8);
    pm.Condition.SetPlaneCenterCol(4, 4);
    pm.SetRecordLength();
    EXPECT_EQ(pm.Records(), 2);
    // Each plane counts regions * 2 + 2: 14 regions give 30, 12 give 26, for 56 in total.
    EXPECT_EQ(pm.RecordLength(), (14 * 2 + 2) + (12 * 2 + 2));
}

// BenchBrand and MaxRange are table lookups on BenchKind. Kinds that are not listed, such as 5,
// 130 and 999, give brand 0 with a single range, while kind 0 gives brand 0 with nine ranges.
TEST(FlowTest, BenchBrandAndMaxRange)
{
    struct Case {
        int bench;
        int brand;
        int ranges;
    };
    const Case cases[] = {
        {0, 0, 9},    {1, 1, 6},    {4, 1, 6},    {8, 2, 10},   {9, 2, 10},  {10, 3, 9},   {20, 4, 6},   {31, 5, 1},
        {35, 5, 1},   {40, 6, 1},   {50, 5, 1},   {60, 7, 10},  {70, 8, 6},  {80, 9, 6},   {100, 11, 9}, {110, 12, 1},
        {120, 13, 2}, {121, 13, 6}, {122, 13, 8}, {123, 13, 4}, {130, 0, 1}, {140, 15, 7}, {5, 0, 1},    {999, 0, 1},
    };
    for (const Case& k : cases) {
        FlowTest t;
        t.BenchKind = k.bench;
        EXPECT_EQ(t.BenchBrand(), k.brand) << "bench " << k.bench;
        EXPECT_EQ(t.MaxRange(), k.ranges) << "bench " << k.bench;
    }
}

// For bench 90, MaxRange takes the integer part of intake calibration 10, so 2.5 gives 2. Values
// outside 0 to 3, such as 3.6, 4 and -1, give 1, and MaxRange also rewrites the stored value to 1.
TEST(FlowTest, MaxRangeOfBench90ComesFromIntakeCalibration10)
{
    struct Case {
        float cal10;
        int ranges;
        float storedAfter;
    };
    const Case cases[] = {
        {3, 3, 3}, {2.4f, 2, 2.4f}, {2.5f, 2, 2.5f}, {0, 0, 0}, {4, 1, 1}, {-1, 1, 1}, {3.6f, 1, 1},
    };
    for (const Case& k : cases) {
        FlowTest t;
        t.BenchKind = 90;
        t.SetIERangeCal(10, k.cal10);
        EXPECT_EQ(t.BenchBrand(), 10);
        EXPECT_EQ(t.MaxRange(), k.ranges) << k.cal10;
        EXPECT_EQ(t.IntakeRangeCal(10), k.storedAfter) << k.cal10;
    }
}

// Valid indices are 1 to 12 for intake and -1 to -12 for exhaust. Index 0 and ±13 are ignored by
// every setter and read as 0.
TEST(FlowTest, RangeCalibrationIndices)
{
    FlowTest t;
    t.SetIERangeCal(1, 1.5);
    t.SetIERangeCal(12, 12.5);
    t.SetIERangeCal(-12, -12.5);
    t.SetIERangeCal(0, 9);
    t.SetIERangeCal(13, 9);
    t.SetIERangeCal(-13, 9);
    EXPECT_EQ(t.IntakeRangeCal(1), 1.5f);
    EXPECT_EQ(t.IntakeRangeCal(12), 12.5f);
    EXPECT_EQ(t.ExhaustRangeCal(12), -12.5f);
    EXPECT_EQ(t.IERangeCal(0), 0.0f);
    EXPECT_EQ(t.IERangeCal(13), 0.0f);
    EXPECT_EQ(t.IERangeCal(-13), 0.0f);
    t.SetExhaustRangeCal(0, 4);
    t.SetIntakeRangeCal(13, 4);
    EXPECT_EQ(t.ExhaustRangeCal(0), 0.0f);
    EXPECT_EQ(t.IntakeRangeCal(13), 0.0f);
}

// Rows 1 to 3 hold lifts 0.1, 0.2 and 0.3 in column 1, which marks where each row moved.
TEST(FlowTest, InsertAndDeleteRows)
{
    auto make = [] {
        FlowTest t;
        t.Condition.Kind = 5;
        t.SetRecords(3);
        for (int r = 1; r <= 3; ++r) t.SetFlowData(r, 1, r * 0.1);
        return t;
    };
    struct Case {
        const char* op;
        int row;
        std::vector<float> lifts;
    };
    // InsertRow(r) duplicates row r next to itself, and DeleteRow(r) closes the gap. Row 0 and
    // rows past Records() leave the table unchanged.
    const Case cases[] = {
        {"insert", 1, {0.1f, 0.1f, 0.2f, 0.3f}},
        {"insert", 3, {0.1f, 0.2f, 0.3f, 0.3f}},
        {"insert", 0, {0.1f, 0.2f, 0.3f}},
        {"insert", 4, {0.1f, 0.2f, 0.3f}},
        {"delete", 1, {0.2f, 0.3f}},
        {"delete", 3, {0.1f, 0.2f}},
        {"delete", 0, {0.1f, 0.2f, 0.3f}},
        {"delete", 4, {0.1f, 0.2f, 0.3f}},
    };
    for (const Case& k : cases) {
        FlowTest t = make();
        if (std::string(k.op) == "insert") t.InsertRow(k.row);
        else t.DeleteRow(k.row);
        ASSERT_EQ(t.Records(), static_cast<int>(k.lifts.size())) << k.op << " " << k.row;
        for (size_t i = 0; i < k.lifts.size(); ++i)
            EXPECT_EQ(t.FlowData(static_cast<int>(i) + 1, 1), k.lifts[i]) << k.op << " " << k.row << " row " << i + 1;
        // Row 0 stays zero after every change, so row edits never shift data into the origin row.
        EXPECT_EQ(t.FlowData(0, 1), 0.0f);
    }
}

// SetNotes splits on CR LF, a lone CR or a lone LF. A line longer than 57 characters is cut at its
// last blank, and that blank is dropped. Without a blank the cut is hard at 57. Text past the
// ninth line is lost.
TEST(FlowTest, NotesWrapping)
{
    const std::string blank(57, ' ');
    const std::string a57(57, 'a');
    std::string e57;
    for (int i = 0; i < 57; ++i) e57 += "\xC3\xA9";
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;  // the first lines; the rest are blank
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"short", "Ported and polished", {line("Ported and polished")}},
        {"60 without a blank", std::string(60, 'x'), {std::string(57, 'x'), line("xxx")}},
        {"CR LF", "A\r\nB", {line("A"), line("B")}},
        {"CR alone", "A\rB", {line("A"), line("B")}},
        {"LF alone", "A\nB", {line("A"), line("B")}},
        {"blank right after 57", a57 + " next", {a57, line("next")}},
        {"cut at the last blank",
         std::string(50, 'b') + " cccccccccc",
         {line(std::string(50, 'b')), line("cccccccccc")}},
        {"57 then CR", a57 + "\r\nz", {a57, line("z")}},
        {"58 then CR", a57 + "q\r\nz", {a57, line("q"), line("z")}},
        {"empty lines", "\r\n\r\nC", {blank, blank, line("C")}},
        {"beyond nine lines",
         "1\r2\r3\r4\r5\r6\r7\r8\r9\r10",
         {line("1"), line("2"), line("3"), line("4"), line("5"), line("6"), line("7"), line("8"), line("9")}},
        // Lines hold 57 characters, however many bytes they take.
        {"accents count as one",
         std::string(56, 'u') + "\xC3\xA9" + "v",
         {std::string(56, 'u') + "\xC3\xA9", line("v")}},
        {"57 accented then a blank", e57 + " next", {e57, line("next")}},
        {"cut at a blank after accents",
         "\xC3\xA9t\xC3\xA9 " + std::string(60, 'w'),
         {line("\xC3\xA9t\xC3\xA9"), std::string(57, 'w'), line("www")}},
        {"invalid bytes count as one", std::string(57, '\xFF') + "x", {std::string(57, '\xFF'), line("x")}},
    };
    for (const Case& k : cases) {
        FlowTest t;
        t.SetNotes(k.text);
        // Nine lines of 57 characters.
        size_t chars = 0;
        // Bytes of the form 10xxxxxx are UTF-8 continuation bytes, so this counts characters.
        // Stored notes must hold 9 × 57 = 513 characters whatever their byte length.
        for (unsigned char c : t.FullLineNotes()) chars += (c & 0xC0) != 0x80 ? 1 : 0;
        EXPECT_EQ(chars, 9u * 57u) << k.what;
        const std::vector<std::string> lines = t.NoteLines();
        ASSERT_EQ(lines.size(), 9u) << k.what;
        for (size_t i = 0; i < 9; ++i) {
            std::string expected = i < k.lines.size() ? k.lines[i] : blank;
            // NoteLines returns each line with trailing blanks trimmed. For an all-blank line,
            // find_last_not_of gives npos, and npos + 1 wraps to 0, which erases the whole string.
            expected.erase(expected.find_last_not_of(' ') + 1);
            EXPECT_EQ(lines[i], expected) << k.what << " line " << i + 1;
        }
    }
}

// Notes stored while lines were counted in bytes (513 bytes, a short line
// for each accent) read back line by line as they were written.
TEST(FlowTest, NotesStoredInByteLinesReadAsWritten)
{
    FlowTest t;
    const std::string ete = "\xC3\xA9t\xC3\xA9";  // 3 characters, 5 bytes
    // ete is 5 bytes plus 52 blanks, making a first line of 57 bytes. Then comes 57 bytes for
    // "second" and 399 blank bytes, so SetFullLineNotes splits this 513-byte string by bytes and
    // not characters.
    std::string stored = ete + std::string(52, ' ') + line("second");
    stored += std::string(7 * 57, ' ');
    ASSERT_EQ(stored.size(), 513u);
    t.SetFullLineNotes(stored);
    // The first line comes back with its 52 trailing blanks trimmed.
    EXPECT_EQ(t.Notes(), ete + "\r\nsecond\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

TEST(FlowTest, NotesGetTrimsEachLine)
{
    FlowTest t;
    // Notes joins the nine trimmed lines, each followed by CR LF, so even empty notes give nine CR
    // LF pairs.
    t.SetNotes("A\r\nB  ");
    EXPECT_EQ(t.Notes(), "A\r\nB\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    FlowTest empty;
    EXPECT_EQ(empty.Notes(), "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    // Setting the notes from what Notes gives back keeps them.
    FlowTest again;
    // The CR LF after the ninth line does not create a tenth line, so the round trip stores
    // identical text.
    again.SetNotes(t.Notes());
    EXPECT_EQ(again.FullLineNotes(), t.FullLineNotes());
}

// A line of exactly 57 characters that ends the notes was cut at its last
// blank as if it did not fit: the last word moved to a line of its own, and
// on the ninth line it was lost.
TEST(FlowTest, FullLastNoteLineIsKeptWhole)
{
    // At exactly 57 characters the line fits, so no cut at the blank is wanted.
    const std::string full = std::string(50, 'a') + " bbbbbb";  // 57 characters
    FlowTest one;
    one.SetNotes(full);
    EXPECT_EQ(one.FullLineNotes().substr(0, 57), full);
    EXPECT_EQ(one.FullLineNotes().substr(57, 57), std::string(57, ' '));
    FlowTest nine;
    nine.SetNotes("1\n2\n3\n4\n5\n6\n7\n8\n" + full);
    // The ninth line starts at 8 × 57 = 456 and must hold the full line, with no word pushed past
    // the end.
    EXPECT_EQ(nine.FullLineNotes().substr(8 * 57), full);
    FlowTest again;
    again.SetNotes(nine.Notes());
    EXPECT_EQ(again.FullLineNotes(), nine.FullLineNotes());
}

TEST(FlowTest, NameIsTrimmed)
{
    FlowTest t;
    // SetName trims both ends and also writes Condition.Name.
    t.SetName("  Head 7  ");
    EXPECT_EQ(t.Name(), "Head 7");
    EXPECT_EQ(t.Condition.Name, "Head 7");
    t.SetName("   ");
    EXPECT_EQ(t.Name(), "");
}

// Sorting orders records by venturi and then by depression, keeping the input order for equal
// depressions. Group g gives the first record and count for venturi g. Column 19 gets a total only
// on the records of the first measured venturi.
TEST(FlowTest, SortCarbTestRecords)
{
    struct Group {
        int first, count;
    };
    struct Case {
        const char* what;
        int venturis;
        std::vector<Rec> in;
        std::vector<Rec> out;       // order after sorting (venturi, flow, depression)
        std::vector<Group> groups;  // groups 0..5
        std::vector<float> total;   // column 19 of records 1..n
    };
    // In "two venturis", venturi 1 at depression 5 has flow 70 and venturi 2 has 80, giving a
    // total of 150. At depression 10 the total is 100 + 110 = 210. Records of venturi 2 get 0.
    const std::vector<Case> cases = {
        {"two venturis interleaved",
         2,
         {{1, 100, 10}, {2, 110, 10}, {1, 70, 5}, {2, 80, 5}},
         {{1, 70, 5}, {1, 100, 10}, {2, 80, 5}, {2, 110, 10}},
         {{0, 0}, {1, 2}, {3, 2}, {0, 0}, {0, 0}, {1, 2}},
         {150, 210, 0, 0}},
        {"single venturi measured as 0",
         1,
         {{0, 200, 20}, {0, 120, 8}},
         {{0, 120, 8}, {0, 200, 20}},
         {{1, 2}, {1, 2}, {0, 0}, {0, 0}, {0, 0}, {1, 2}},
         {120, 200}},
        {"equal depressions keep their order",
         1,
         {{0, 50, 5}, {0, 60, 5}},
         {{0, 50, 5}, {0, 60, 5}},
         {{1, 2}, {1, 2}, {0, 0}, {0, 0}, {0, 0}, {1, 2}},
         {50, 60}},
        // One venturi is always entered as venturi 0; group 1 is its mirror.
        {"single venturi numbered 1 is replaced by the empty group 0",
         1,
         {{1, 50, 5}},
         {{1, 50, 5}},
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {0}},
        {"venturi without a value at a depression is left out",
         2,
         {{1, 100, 10}, {1, 150, 20}, {2, 80, 15}},
         {{1, 100, 10}, {1, 150, 20}, {2, 80, 15}},
         {{0, 0}, {1, 2}, {3, 1}, {0, 0}, {0, 0}, {1, 2}},
         {100, 150 + 0, 0}},
        {"totals interpolate the other venturis",
         2,
         {{2, 100, 10}, {2, 200, 20}, {1, 150, 15}, {1, 160, 25}},
         {{1, 150, 15}, {1, 160, 25}, {2, 100, 10}, {2, 200, 20}},
         {{0, 0}, {1, 2}, {3, 2}, {0, 0}, {0, 0}, {1, 2}},
         {150 + 150, 160, 0, 0}},
        {"no depression above 0 leaves group 5 empty",
         1,
         {{0, 10, 0}, {0, 20, 0}},
         {{0, 10, 0}, {0, 20, 0}},
         {{1, 2}, {1, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
         {0, 0}},
        {"venturi numbers outside 0..4 belong to no group",
         4,
         {{7, 10, 30}, {3, 40, 5}},
         {{3, 40, 5}, {7, 10, 30}},
         {{0, 0}, {0, 0}, {0, 0}, {1, 1}, {0, 0}, {0, 0}},
         {0, 0}},
    };
    for (const Case& k : cases) {
        FlowTest t = carbTest(k.venturis, k.in);
        t.SortCarbTestRecords();
        ASSERT_EQ(t.Records(), static_cast<int>(k.out.size())) << k.what;
        for (size_t i = 0; i < k.out.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            EXPECT_EQ(t.FlowData(r, 1), k.out[i].venturi) << k.what << " record " << r;
            EXPECT_EQ(t.FlowData(r, 3), k.out[i].flow) << k.what << " record " << r;
            EXPECT_EQ(t.FlowData(r, 4), k.out[i].depression) << k.what << " record " << r;
            // EXPECT_FLOAT_EQ allows for rounding in the interpolated totals.
            EXPECT_FLOAT_EQ(t.FlowData(r, 19), k.total[i]) << k.what << " total at record " << r;
        }
        for (int g = 0; g <= 5; ++g) {
            EXPECT_EQ(t.VenturiRecsFirst(g), k.groups[g].first) << k.what << " group " << g;
            EXPECT_EQ(t.VenturiRecsCount(g), k.groups[g].count) << k.what << " group " << g;
        }
    }
}

// Sorting only acts on kind 6. The kind 5 test keeps its input order and gets no groups, and a
// carburetor test with no records leaves group 5 empty.
TEST(FlowTest, SortCarbTestRecordsOnlyForCarburetorsWithRecords)
{
    FlowTest head = carbTest(2, {{2, 1, 1}, {1, 2, 2}});
    head.Condition.Kind = 5;
    head.SortCarbTestRecords();
    EXPECT_EQ(head.FlowData(1, 1), 2.0f);
    EXPECT_EQ(head.VenturiRecsCount(1), 0);

    FlowTest empty = carbTest(1, {});
    empty.SortCarbTestRecords();
    EXPECT_EQ(empty.VenturiRecsCount(5), 0);
}

// AverageDepression is the mean of column 4, (28 + 10) / 2 = 19. Air speeds come from PitotPerLift
// columns starting at 8, here columns 8 and 9.
TEST(FlowTest, AverageDepressionAndAirSpeeds)
{
    FlowTest t;
    t.Condition.Kind = 5;
    t.Condition.PitotPerLift = 2;
    t.SetRecords(2);
    t.SetFlowData(1, 4, 28);
    t.SetFlowData(2, 4, 10);
    t.SetFlowData(1, 8, 12.5);
    t.SetFlowData(1, 9, 40);
    t.SetFlowData(2, 8, 30);
    t.SetFlowData(2, 9, 35);
    t.SetFlowData(2, 10, 1);  // beyond PitotPerLift: not an air speed
    EXPECT_DOUBLE_EQ(t.AverageDepression(), 19.0);
    EXPECT_DOUBLE_EQ(t.MinAirSpeed(), 12.5);
    EXPECT_DOUBLE_EQ(t.MaxAirSpeed(), 40.0);

    struct Case {
        int kind;
        int pitot;
        double avg, min, max;
    };
    // The table shows that kinds 2 and -1 keep the average but give zero air speeds. Kinds 1 and 4
    // give all zeros, and kind 5 with PitotPerLift 0 or -1 has no air-speed columns.
    for (Case k : {Case{2, 2, 19, 0, 0}, Case{4, 2, 0, 0, 0}, Case{-1, 2, 19, 0, 0}, Case{1, 2, 0, 0, 0},
                   Case{5, 0, 19, 0, 0}, Case{5, -1, 19, 0, 0}}) {
        t.Condition.Kind = k.kind;
        t.Condition.PitotPerLift = static_cast<std::int16_t>(k.pitot);
        EXPECT_DOUBLE_EQ(t.AverageDepression(), k.avg) << "kind " << k.kind;
        EXPECT_DOUBLE_EQ(t.MinAirSpeed(), k.min) << "kind " << k.kind << " pitot " << k.pitot;
        EXPECT_DOUBLE_EQ(t.MaxAirSpeed(), k.max) << "kind " << k.kind << " pitot " << k.pitot;
    }

    FlowTest none;
    none.Condition.Kind = 3;
    EXPECT_EQ(none.AverageDepression(), 0.0);
}

// A port map takes its air speeds from the plane velocities of regions 1 to N for each plane used.
// Here N is 25, so region 26's value of 900 is skipped.
TEST(FlowTest, PortMapAirSpeedsCoverEveryRegionOfUsedPlanes)
{
    FlowTest t;
    t.Condition.Kind = 4;
    TestCondition& c = t.Condition;
    c.SetPlaneKind(2, 2);
    c.SetPlaneWallRow(2, 5);
    c.SetPlaneCenterCol(2, 5);  // 25 regions
    for (int r = 1; r <= 25; ++r) c.SetPlaneVelocity(2, r, 50 + r);
    c.SetPlaneVelocity(2, 24, 300);
    c.SetPlaneVelocity(2, 26, 900);  // outside the plane's regions
    EXPECT_DOUBLE_EQ(t.MaxAirSpeed(), 300.0);
    EXPECT_DOUBLE_EQ(t.MinAirSpeed(), 51.0);
    // An unmeasured region keeps -1, which is not filtered out and so becomes the minimum.
    c.SetPlaneVelocity(2, 3, -1);  // unmeasured counts with its -1
    EXPECT_DOUBLE_EQ(t.MinAirSpeed(), -1.0);
}

namespace {

// Fills every field that SameAs compares, so that each single change in CloneAndSameAs can be
// detected. Code c in row r stores r * 10 + c, so row 2 gets 56 in column 33 through code 36.
FlowTest filledTest(int kind)
{
    FlowTest t;
    t.Condition.Kind = kind;
    t.Condition.Name = "T1";
    t.BenchKind = 2;
    t.BenchFileName = "BENCH";
    t.InDB = true;
    t.TestID = 42;
    t.CustomerID = 3;
    t.Operator = "Pat";
    t.AvgCfm = 120;
    t.MaxCfm = 240;
    t.PlotColor = 0x0000FF;
    t.SetNotes("Before porting");
    t.SetPathFile("/tmp/x.kd3");
    t.SetIERangeCal(1, 1.1);
    t.SetIERangeCal(-12, 2.2);
    t.SetRecordLength();
    t.SetRecords(3);
    for (int r = 1; r <= 3; ++r)
        for (int code : {1, 2, 3, 4, 31, 36, 74}) t.SetFlowData(r, code, r * 10 + code);
    return t;
}

}  // namespace

// SameAs is checked in both directions after each change. BeingEdited and custom data are ignored
// by the comparison, and everything else listed makes the tests differ.
TEST(FlowTest, CloneAndSameAs)
{
    struct Case {
        const char* what;
        int kind;
        void (*change)(FlowTest&);
        bool same;
    };
    const Case cases[] = {
        {"nothing", 5, [](FlowTest&) {}, true},
        {"being edited", 5, [](FlowTest& t) { t.BeingEdited = true; }, true},
        {"custom data", 5, [](FlowTest& t) { t.Condition.SetCustomData(3, "x"); }, true},
        {"condition", 5, [](FlowTest& t) { t.Condition.Barometer = 30; }, false},
        {"a cell", 5, [](FlowTest& t) { t.SetFlowData(2, 36, 1); }, false},
        {"origin row", 5, [](FlowTest& t) { t.SetFlowData(0, 21, 0.5); }, false},
        {"records", 5, [](FlowTest& t) { t.SetRecords(4); }, false},
        {"record length", 5,
         [](FlowTest& t) {
             t.Condition.PitotPerLift = 2;
             t.SetRecordLength();
         },
         false},
        {"calibration", 5, [](FlowTest& t) { t.SetIERangeCal(-12, 2.3); }, false},
        {"bench file", 5, [](FlowTest& t) { t.BenchFileName = "OTHER"; }, false},
        {"bench kind", 5, [](FlowTest& t) { t.BenchKind = 3; }, false},
        {"in database", 5, [](FlowTest& t) { t.InDB = false; }, false},
        {"test id", 5, [](FlowTest& t) { t.TestID = 43; }, false},
        {"customer", 5, [](FlowTest& t) { t.CustomerID = 4; }, false},
        {"operator", 5, [](FlowTest& t) { t.Operator = "Sam"; }, false},
        {"average", 5, [](FlowTest& t) { t.AvgCfm = 121; }, false},
        {"maximum", 5, [](FlowTest& t) { t.MaxCfm = 241; }, false},
        {"notes", 5, [](FlowTest& t) { t.SetNotes("After porting"); }, false},
        {"path", 5, [](FlowTest& t) { t.SetPathFile(""); }, false},
        {"colour", 5, [](FlowTest& t) { t.PlotColor = 0; }, false},
        {"venturi groups", 6,
         [](FlowTest& t) {
             t.SetFlowData(1, 1, 4);
             t.SortCarbTestRecords();
         },
         false},
        // A port map's readings are in its planes, not in the table.
        {"port-map table cell", 4,
         [](FlowTest& t) {
             // Kind 5 is set briefly so that the table write takes effect. After returning to kind
             // 4, SameAs compares planes and not the table, so the copies still match.
             t.Condition.Kind = 5;
             t.SetFlowData(1, 3, 1);
             t.Condition.Kind = 4;
         },
         true},
        {"port-map region 20", 4, [](FlowTest& t) { t.Condition.SetPlaneVelocity(1, 20, 5); }, false},
    };
    for (const Case& k : cases) {
        const FlowTest base = filledTest(k.kind);
        FlowTest copy;
        copy.Clone(base);
        EXPECT_TRUE(copy.SameAs(base)) << k.what << " (clone)";
        k.change(copy);
        EXPECT_EQ(copy.SameAs(base), k.same) << k.what;
        EXPECT_EQ(base.SameAs(copy), k.same) << k.what;
    }
}

// Clone leaves the target's BeingEdited as it was (false) rather than copying it, but it does copy
// the venturi groups and the column 19 totals.
TEST(FlowTest, CloneKeepsTheTargetsEditFlagAndCopiesGroups)
{
    FlowTest carb = carbTest(2, {{1, 100, 10}, {2, 110, 10}, {1, 70, 5}, {2, 80, 5}});
    carb.SortCarbTestRecords();
    carb.BeingEdited = true;
    FlowTest copy;
    copy.Clone(carb);
    EXPECT_FALSE(copy.BeingEdited);
    for (int g = 0; g <= 5; ++g) {
        EXPECT_EQ(copy.VenturiRecsFirst(g), carb.VenturiRecsFirst(g));
        EXPECT_EQ(copy.VenturiRecsCount(g), carb.VenturiRecsCount(g));
    }
    EXPECT_EQ(copy.FlowData(2, 19), carb.FlowData(2, 19));
}
