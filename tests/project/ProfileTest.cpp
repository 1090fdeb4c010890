// Profile (INI) reader and writer: the split rule, conversions, duplicates,
// preservation of what the program does not own, and the atomic write.
#include "platform/Profile.h"
#include "model/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

using test::ReadFile;

// Fixes the folder prefix so every test here only needs a default constructor.
struct TempDir : test::TempDir {
    TempDir() : test::TempDir("brantel-profile") {}
};

}  // namespace

// An entry with an empty key ends the split of its section: in S, "A" is read, but "B" after "= 2"
// falls back to its default; T starts with such an entry, so it has no entries and "C" is not
// found.
TEST(ProfileSplit, StopsAtEntryWithoutKey)
{
    auto f = ProfileFile::FromText("[S]\nA = 1\n= 2\nB = 3\n[T]\n=x\nC = 4\n");
    auto s = f.Section("S");
    EXPECT_EQ(s.Int32("A", 9), 1);
    EXPECT_EQ(s.Int32("B", 9), 9);  // after the stop: default
    auto t = f.Section("T");
    EXPECT_TRUE(t.Entries().empty());
    EXPECT_EQ(t.Int32("C", 7), 7);
}

TEST(ProfileSplit, LineWithoutEqualsStopsAndBlankLinesDoNot)
{
    // The blank line is skipped, key and value lose their outer blanks but keep inner ones, and
    // "junk" without "=" ends the section, so "C" is not read.
    auto s = ProfileFile::FromText("[S]\nA=1\n\n  B  =  two words  \njunk\nC = 3\n").Section("S");
    EXPECT_EQ(s.Text("B"), "two words");
    EXPECT_FALSE(s.Has("C"));
}

TEST(ProfileSplit, KeysAreCaseSensitiveFirstWinsBlanksInKeysKept)
{
    // "[s]" is found as "S", yet key lookups are exact: the first "Key" wins over the second,
    // "key" is a different key, and "KEY" is absent.
    auto s = ProfileFile::FromText("[s]\nCfm Scale Left = 5\nKey = first\nKey = second\nkey = lower\nV = a = b\n")
                 .Section("S");  // section names match without case
    EXPECT_EQ(s.Real("Cfm Scale Left", 0), 5);
    EXPECT_EQ(s.Text("Key"), "first");
    EXPECT_EQ(s.Text("key"), "lower");
    EXPECT_EQ(s.Text("KEY", "dflt"), "dflt");
    EXPECT_EQ(s.Text("V"), "a = b");  // split at the first "="
}

TEST(ProfileSplit, WholeSectionNoSizeLimit)
{
    std::string text = "[BIG]\n";
    // 5000 entries of about 28 bytes each, roughly 140 KB, must all be read.
    for (int i = 0; i < 5000; ++i) text += "K" + std::to_string(i) + " = " + std::string(20, 'x') + "\n";
    auto s = ProfileFile::FromText(text).Section("BIG");
    EXPECT_EQ(s.Entries().size(), 5000u);
    EXPECT_TRUE(s.Has("K4999"));
}

TEST(ProfileCodec, Conversions)
{
    struct Case {
        const char* text;
        int int16;
        int int32;
        bool boolean;
        double real;
    };
    // One row per stored text, with its Int16, Int32, Bool and Real readings. Integers round
    // halves to even (2.5 gives 2, 3.5 gives 4). A text that cannot be converted reads as 0, not
    // as the default 99 (or true) passed in below. Bool is true only when the rounded value is
    // nonzero, so "0.4" is false. Reals are read in single precision, hence the float literals.
    const Case cases[] = {
        {"12", 12, 12, true, 12},
        {"-1", -1, -1, true, -1},
        {"0", 0, 0, false, 0},
        {"2.5", 2, 2, true, 2.5},  // halves to even
        {"3.5", 4, 4, true, 3.5},
        {"-2.5", -2, -2, true, -2.5},
        {"0,05", 0, 0, false, 0.05f},  // comma decimal separator
        {"0.4", 0, 0, false, 0.4f},
        {"abc", 0, 0, false, 0},
        {"", 0, 0, false, 0},
        {"40000", 0, 40000, true, 40000},  // does not fit 16 bits
        {"1e3", 1000, 1000, true, 1000},
        {"inf", 0, 0, false, 0},
        {"1e40", 0, 0, false, 0},  // beyond single precision: not infinity
        {"-1e39", 0, 0, false, 0},
        {"12abc", 0, 0, false, 0},
        {"+7", 7, 7, true, 7},
    };
    for (const Case& c : cases) {
        // Each text sits alone in a one-key section, so one case cannot affect another.
        std::string text = std::string("[S]\nK = ") + c.text + "\n";
        auto s = ProfileFile::FromText(text).Section("S");
        EXPECT_EQ(s.Int16("K", 99), c.int16) << c.text;
        EXPECT_EQ(s.Int32("K", 99), c.int32) << c.text;
        EXPECT_EQ(s.Bool("K", true), c.boolean) << c.text;
        EXPECT_DOUBLE_EQ(s.Real("K", 99), c.real) << c.text;
    }
}

TEST(ProfileCodec, WrittenForms)
{
    // Booleans are written as -1 and 0, reals in their shortest form with a negative zero as "0",
    // and dates as year-month-day.
    EXPECT_EQ(FormatProfileBool(true), "-1");
    EXPECT_EQ(FormatProfileBool(false), "0");
    EXPECT_EQ(FormatProfileInt(-42), "-42");
    EXPECT_EQ(FormatProfileReal(0.05), "0.05");
    EXPECT_EQ(FormatProfileReal(3.01), "3.01");
    EXPECT_EQ(FormatProfileReal(3528), "3528");
    EXPECT_EQ(FormatProfileReal(-0.0), "0");
    EXPECT_EQ(FormatProfileReal(29.92), "29.92");
    EXPECT_EQ(FormatProfileDate(
                  std::chrono::year_month_day{std::chrono::year(2026), std::chrono::month(3), std::chrono::day(7)}),
              "2026-03-07");
    // A month/day/year text is also accepted on reading.
    auto d = ParseProfileDate("3/7/2026");
    ASSERT_TRUE(d);
    EXPECT_EQ(FormatProfileDate(*d), "2026-03-07");
    // A date that does not exist, such as February 30, is refused rather than moved to a nearby
    // day.
    EXPECT_FALSE(ParseProfileDate("2026-02-30"));
    EXPECT_FALSE(ParseProfileDate("yesterday"));
}

TEST(ProfileCodec, LineBreaksNeverWrittenRawAndReadBack)
{
    // Values with CR LF and LF breaks, a value that begins with the escape mark, a path full of
    // backslashes and a trailing backslash.
    const std::string values[] = {"line one\r\nline two", "a\nb",    "\\:looks escaped",
                                  "C:\\Brantel\\PRJ\\",   "trail\\", "plain"};
    ProfileSectionWriter w;
    for (size_t i = 0; i < std::size(values); ++i) w.Text("V" + std::to_string(i), values[i]);
    ProfileFile f;
    f.ReplaceSection("S", w.Entries());
    // An entry handed straight to ReplaceSection goes through the same escaping as one from
    // ProfileSectionWriter.
    f.ReplaceSection("R", {{"Raw", "x\ny"}});  // even a raw value is escaped
    std::string text = f.ToText();
    int lines = 0;
    for (char c : text) lines += c == '\n';
    // 6 value lines plus the "[S]" header, then "[R]" and "Raw": 6 + 1 + 2 = 9, so no value may
    // add a line of its own.
    EXPECT_EQ(lines, int(std::size(values)) + 1 + 2);
    auto s = ProfileFile::FromText(text).Section("S");
    for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(s.Text("V" + std::to_string(i)), values[i]);
    EXPECT_EQ(ProfileFile::FromText(text).Section("R").Text("Raw"), "x\ny");
    // Paths and plain values are stored exactly as they stand.
    EXPECT_NE(text.find("V3 = C:\\Brantel\\PRJ\\"), std::string::npos);
}

// The reader drops the blanks around a value before it looks for the escape
// mark: a text with the mark after blanks was stored as it stood and read
// back as the unescaped rest ("  \\:x" came back as "x").
TEST(ProfileCodec, EscapeMarkAfterLeadingBlanksReadsBackAsWritten)
{
    // Three texts where the escape mark comes after leading blanks, and one plain text padded with
    // blanks.
    const std::string values[] = {"  \\:x", "\t\\:tab", " \\:a\\b", "  plain  "};
    ProfileSectionWriter w;
    for (size_t i = 0; i < std::size(values); ++i) w.Text("V" + std::to_string(i), values[i]);
    ProfileFile f;
    f.ReplaceSection("S", w.Entries());
    auto s = ProfileFile::FromText(f.ToText()).Section("S");
    // Only the first three round trip exactly; the plain padded text is checked separately below.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(s.Text("V" + std::to_string(i)), values[i]);
    // Without the mark, blanks around a text are still dropped, as ever.
    EXPECT_EQ(s.Text("V3"), "plain");
}

// A date field that did not fit its conversion wrapped into another valid
// date: "2026-259-04" read as 2026-03-04 and "99999-01-01" as year -31073.
TEST(ProfileCodec, DateFieldsOutOfRangeAreRefusedNotWrapped)
{
    // Refused: a field too large, a negative year, a sign or blank inside a field, trailing text,
    // a missing day and month 13.
    for (const char* bad : {"2026-259-04", "99999-01-01", "65539-1-1", "3/4/-26", "2026-+3-04", "2026- 3-04",
                            "2026-03-04x", "2026-03", "13/1/2026", "-5-01-01"})
        EXPECT_FALSE(ParseProfileDate(bad)) << bad;
    struct Case {
        const char* text;
        const char* date;
    };
    // Accepted: fields without leading zeros, blanks around the whole text, two-digit years (26
    // gives 2026, 85 gives 1985) and a leap day.
    const Case good[] = {{"2026-3-4", "2026-03-04"},   {" 2026-03-07 ", "2026-03-07"}, {"3/4/26", "2026-03-04"},
                         {"12/31/1999", "1999-12-31"}, {"1/2/85", "1985-01-02"},       {"2024-02-29", "2024-02-29"}};
    for (const Case& c : good) {
        const auto d = ParseProfileDate(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(FormatProfileDate(*d), c.date);
    }
}

TEST(ProfileFileTest, ReplaceKeepsOtherSectionsAndLineEndings)
{
    // CR LF endings, a comment before the first section and an entry that nothing writes;
    // replacing "b" finds "[B]" without regard to case, keeps its header as written and drops all
    // of its old entries.
    const std::string original = "; note\r\n[A]\r\nx = 1\r\n; kept\r\n[B]\r\nold = 1\r\nunknown = 2\r\n[C]\r\ny=2\r\n";
    auto f = ProfileFile::FromText(original);
    f.ReplaceSection("b", {{"new", "3"}});
    f.ReplaceSection("D", {{"z", "4"}});
    // The new entries and the appended "[D]" take the file's CR LF endings, while "y=2" and both
    // comments keep their exact bytes.
    EXPECT_EQ(f.ToText(), "; note\r\n[A]\r\nx = 1\r\n; kept\r\n[B]\r\nnew = 3\r\n[C]\r\ny=2\r\n[D]\r\nz = 4\r\n");
}

TEST(ProfileFileTest, KeyStartingWithBracketIsNotAHeader)
{
    ProfileFile f;
    // A key beginning with "[" is written as an entry line and must not be read back as a section
    // header; "[NEXT] ; comment" with a trailing comment is still a header.
    f.ReplaceSection("C LIST", {{"[AUX]Tag", "-1"}, {"LIFTTag", "-1"}});
    auto back = ProfileFile::FromText(f.ToText() + "[NEXT] ; comment\nx = 1\n");
    EXPECT_EQ(back.SectionNames(), (std::vector<std::string>{"C LIST", "NEXT"}));
    EXPECT_TRUE(back.Section("C LIST").Bool("[AUX]Tag", false));
    EXPECT_TRUE(back.Section("C LIST").Bool("LIFTTag", false));
}

TEST(ProfileFileTest, DuplicateSectionFirstIsReadAndReplaced)
{
    // With two sections of the same name, both the read and the replace use the first; the second
    // stays untouched.
    auto f = ProfileFile::FromText("[S]\na = 1\n[S]\na = 2\n");
    EXPECT_EQ(f.Section("S").Int32("a", 0), 1);
    f.ReplaceSection("S", {{"a", "3"}});
    EXPECT_EQ(f.ToText(), "[S]\na = 3\n[S]\na = 2\n");
}

TEST(ProfileFileTest, SaveIsAtomicAndLeavesNoTemporaryFiles)
{
    TempDir dir;
    fs::path p = dir.dir / "X.PRJ";
    // Loading a file that does not exist does not throw; Existed reports that it was absent.
    EXPECT_FALSE(ProfileFile::Load(p.string()).Existed());
    // The first call creates the file and the second appends a new section after the first; a new
    // file gets LF endings.
    WriteProfileSection(p.string(), "ID", {{"Purpose", "Corvex Project File"}});
    WriteProfileSection(p.string(), "OTHER", {{"TInc", "T1"}});
    EXPECT_EQ(ReadFile(p), "[ID]\nPurpose = Corvex Project File\n[OTHER]\nTInc = T1\n");
    // Only X.PRJ is left in the folder, so each save removes whatever helper file it used.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.dir), fs::directory_iterator()), 1);
    EXPECT_TRUE(ProfileFile::Load(p.string()).Existed());
    // Writing again gives the same bytes.
    ProfileFile::Load(p.string()).Save(p.string());
    EXPECT_EQ(ReadFile(p), "[ID]\nPurpose = Corvex Project File\n[OTHER]\nTInc = T1\n");
}

TEST(ProfileFileTest, FailuresThrowAndLeaveTheOldFile)
{
    TempDir dir;
    // A folder that does not exist makes the write throw Error.
    EXPECT_THROW(WriteProfileSection((dir.dir / "missing" / "X.PRJ").string(), "ID", {}), Error);
    fs::path p = dir.dir / "RO.PRJ";
    {
        std::ofstream(p) << "[ID]\nPurpose = x\n";
    }
    // Without write permission the save throws, and the old content must still be there,
    // unchanged.
    fs::permissions(p, fs::perms::owner_read);
    EXPECT_THROW(WriteProfileSection(p.string(), "ID", {{"Purpose", "y"}}), Error);
    EXPECT_EQ(ReadFile(p), "[ID]\nPurpose = x\n");
}
