// The report engine: centring, notes, the title block and table of tests,
// the printer's page layout and paging, and the printout comment.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "reports/ReportBuilder.h"
#include "shell/TestJson.h"
#include "support/TestSupport.h"

namespace brantel {
namespace {

// Splits on CRLF only. A trailing CRLF yields no empty last line, empty text yields no lines, and
// a lone "\n" stays inside its line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// An application state with two loaded head tests, both shown.
struct ReportState {
    AppState state;
    // Start-up values come from DefaultIniValues on a fresh scope and are copied into the state.
    // Both tests load the same fixture file and get ids 1 and 2.
    ReportState()
    {
        StandaloneSettings s;
        auto scope = s.Scope();
        DefaultIniValues(scope);
        state.Prj = s.Prj;
        // Legend column widths. Another test widens the fourth to 30 to get a legend header of 103
        // characters.
        state.Prj.LgWd = {20, 10, 9, 12, 7, 7};
        for (int i = 1; i <= 2; ++i) {
            auto t = std::make_shared<FlowTest>(
                TestFromJsonText(test::ReadFile(std::string(BRANTEL_TEST_DATA) + "/lift-bench2.json")));
            t->TestID = i;
            t->SetName("HEAD " + std::to_string(i));
            state.LoadedHeadTests.Add(t);
            LoadedTestEntry e;
            e.Tag = true;
            state.HeadTestEntries.Add(e);
        }
    }
    // A printer of `lines` x `chars` characters of 10-point Courier.
    static PrinterMeasures Paper(int lines, int chars) { return {lines * 12.0, chars * 6.0, 12, 480}; }
};

TEST(ReportCentring, CentresAndCutsWhatIsTooWide)
{
    struct Case {
        std::string text;
        int width;
        std::string center, centerLP;
    } cases[] = {
        {"ab", 6, "  ab  ", "   ab"},
        {"abc", 6, " abc  ", "  abc"},  // a half column goes left
        {"abcde", 6, "abcde ", "abcde"},
        {"abcdef", 6, "abcdef", "abcdef"},    // as wide as the line: kept whole
        {"abcdefgh", 6, "abcdef", "abcdef"},  // wider: cut, never empty
        {"x", 0, "", ""},
    };
    // For "ab" in 6, Center leaves 4 spare columns split 2 and 2, while CenterLP puts 3 on the
    // left and none on the right. For "abc", Center puts 1 left and 2 right. A width of 0 gives an
    // empty string.
    for (const Case& c : cases) {
        EXPECT_EQ(Center(c.text, c.width), c.center) << c.text;
        EXPECT_EQ(CenterLP(c.text, c.width), c.centerLP) << c.text;
    }
    EXPECT_EQ(Center80(std::string(90, 'H')), std::string(80, 'H'));
}

TEST(ReportNotes, CountLooksAtTheNineLinesOnly)
{
    FlowTest t;
    EXPECT_EQ(NotesLineCount(t), 0);
    t.SetNotes("first");
    EXPECT_EQ(NotesLineCount(t), 0);  // lines 1..9 blank: only line 0 prints
    t.SetNotes("a\nb\n\nd");
    EXPECT_EQ(NotesLineCount(t), 3);
    std::string raw(size_t(FlowTest::kNoteLineLength) * 9, ' ');
    raw[size_t(FlowTest::kNoteLineLength) * 8] = 'x';
    t.SetFullLineNotes(raw + "a stored tenth line is no notes line");
    EXPECT_EQ(NotesLineCount(t), 8);
    t.SetFullLineNotes(std::string(size_t(FlowTest::kNoteLineLength) * 9, ' ') + "only a tenth line");
    EXPECT_EQ(NotesLineCount(t), 0);

    ReportState r;
    ReportBuilder b(r.state);
    t.SetNotes("only line");
    b.AddNotesLines(t, NotesLineCount(t));
    // A printed note line is indented by eight spaces and padded after the text, and the notes
    // block ends with a blank line.
    EXPECT_EQ(b.ReportText, "        only line" + std::string(48, ' ') + "\r\n\r\n");
}

// With no printer sink, lines carry no indent and no page number is kept. The empty second heading
// line is not printed: the rule follows the first heading directly. Report code 22 is titled
// "Compare Area Report", with the time at column 42 and the date at column 61.
TEST(ReportScreen, TitleBlockAndTableHaveNoMarginsOrPageNumbers)
{
    ReportState r;
    r.state.Prj.Hdng = {"Acme Cylinder Heads", ""};
    FakeClock clock(10 * 3600 + 5 * 60 + 7, 2026, 3, 4);
    ScopedClock scoped(clock);
    r.state.Prj.RepDate = r.state.Prj.RepTime = true;
    ReportBuilder b(r.state);
    b.ReportCode = 22;
    b.GetPrinterConfig();
    b.CustomerHeading();
    b.MakeReportTitle();
    b.AddTestLegend(false, LegendTests::All);
    const auto lines = SplitLines(b.ReportText);
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], Center80("Acme Cylinder Heads"));
    EXPECT_EQ(lines[1], std::string(80, '_'));
    EXPECT_EQ(lines[2], "");
    std::string title(79, ' ');
    title.replace(0, 28, " BRANTEL Compare Area Report");
    title.replace(42, 8, "10:05:07");
    title.replace(61, 10, "03/04/2026");
    EXPECT_EQ(lines[3], title);
    EXPECT_EQ(lines[4], std::string(80, '_'));
    EXPECT_EQ(lines[6], "   No.             Test Name        Date   Test No.      Customer  Max CFM  Avg CFM");
    EXPECT_EQ(lines[7], "   ---  --------------------  ----------  ---------  ------------  -------  -------");
    EXPECT_EQ(lines[8].substr(0, 30), "     1                HEAD 1  ");
    EXPECT_EQ(lines[10], std::string(80, '_'));
    EXPECT_EQ(b.PageNumber(), 0);
}

TEST(ReportPrinter, PaperWidthDecidesIndentAndWidth)
{
    ReportState r;
    struct Case {
        int chars;
        bool wide;
        int width;
        int indent;
        int linesPerPage;
    } cases[] = {{104, false, 100, 2, 58}, {103, true, 91, 10, 54}, {92, true, 80, 10, 54}};
    for (const Case& c : cases) {
        RecordingSink sink(ReportState::Paper(60, c.chars));
        ReportBuilder b(r.state, &sink);
        b.GetPrinterConfig();
        EXPECT_EQ(b.WideMargin(), c.wide) << c.chars;
        EXPECT_EQ(b.ReportWidth(), c.width) << c.chars;
        EXPECT_EQ(b.LinesPerPage(), c.linesPerPage) << c.chars;
        b.AddLine("x");
        EXPECT_EQ(b.ReportText, std::string(size_t(c.indent), ' ') + "x\r\n");
    }
    // A zero page height falls back to a fixed line count.
    RecordingSink noHeight(PrinterMeasures{0, 552, 0, 480});
    ReportBuilder b(r.state, &noHeight);
    b.GetPrinterConfig();
    EXPECT_EQ(b.LinesPerPage(), 52);  // 58, less the narrow paper's 6
}

TEST(ReportPrinter, PagesBreakWithMarginTitleAndPageNumber)
{
    ReportState r;
    // 26 lines of paper give 20 report lines.
    RecordingSink sink(ReportState::Paper(26, 92));  // 20 lines a page
    ReportBuilder b(r.state, &sink);
    b.ReportCode = 0;
    b.GetPrinterConfig();
    ASSERT_EQ(b.LinesPerPage(), 20);
    b.CustomerHeading();
    b.MakeReportTitle();
    for (int i = 1; i <= 30; ++i) {
        // Each page spends six lines on the margin, rule and title, so page 1 holds rows 1 to 14,
        // page 2 rows 15 to 28, and page 3 rows 29 and 30.
        b.NewPageIfNeeded(1);
        b.AddLine("row " + std::to_string(i));
    }
    b.Finish("");
    ASSERT_TRUE(sink.Ended());
    const auto pages = sink.Pages();
    ASSERT_EQ(pages.size(), 3u);
    for (size_t p = 0; p < pages.size(); ++p) {
        const auto lines = PageLines(pages[p]);
        ASSERT_GE(lines.size(), 5u);
        EXPECT_LE(lines.size(), 20u);
        EXPECT_EQ(lines[0], std::string(10, ' '));  // top margin: one line on narrow paper
        EXPECT_EQ(lines[1], std::string(10, ' ') + std::string(80, '_'));
        EXPECT_EQ(lines[3].substr(10, 15), " BRANTEL Report");
        // The page number starts at column 84, after the 10-column indent.
        EXPECT_EQ(lines[3].substr(84), "Pg " + std::to_string(p + 1) + " ");
    }
    EXPECT_EQ(PageLines(pages[0])[6], std::string(10, ' ') + "row 1");
    EXPECT_EQ(PageLines(pages[1])[6], std::string(10, ' ') + "row 15");
    EXPECT_EQ(PageLines(pages[2]).back(), std::string(10, ' ') + "row 30");
}

TEST(ReportPrinter, WideLegendPrintsInSmallerType)
{
    ReportState r;
    // The wider legend header prints in 8-point type, and the text after it returns to 10 points.
    // The recorded page holds three runs.
    r.state.Prj.LgWd = {20, 10, 9, 30, 7, 7};  // header of 103 characters
    RecordingSink sink(ReportState::Paper(60, 140));
    ReportBuilder b(r.state, &sink);
    b.GetPrinterConfig();
    b.MakeReportTitle();
    b.AddTestLegend(false, LegendTests::All);
    b.AddLine("after");
    b.Finish("");
    const auto page = sink.Pages().at(0);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0].FontSize, 10);
    EXPECT_EQ(page[1].FontSize, 8);
    EXPECT_NE(page[1].Text.find("Test Name"), std::string::npos);
    EXPECT_EQ(page[2].FontSize, 10);
    EXPECT_NE(page[2].Text.find("after"), std::string::npos);
}

// On a printer, AddStrUL makes the next line of underscores overprint the title. That line is
// neither counted nor kept as text, so LineCount is 2. On screen, AddStrUL just emits the text and
// a CRLF.
TEST(ReportPrinter, UnderlineOverprintsTheNextLine)
{
    ReportState r;
    RecordingSink sink(ReportState::Paper(60, 140));
    ReportBuilder b(r.state, &sink);
    b.GetPrinterConfig();
    b.AddLine("top");
    b.LineText = "Title";
    b.AddStrUL();
    b.AddLine("_____");
    EXPECT_EQ(b.LineCount(), 2);
    b.Finish("");
    EXPECT_EQ(PageLines(sink.Pages().at(0)), (std::vector<std::string>{"  top", "  Title"}));

    ReportBuilder screen(r.state);
    screen.LineText = "Title";
    screen.AddStrUL();
    EXPECT_EQ(screen.ReportText, "Title\r\n");
}

TEST(ReportPrinter, CommentWrapsAtTheWrapWidth)
{
    ReportState r;
    RecordingSink sink(ReportState::Paper(60, 92));
    ReportBuilder b(r.state, &sink);
    b.GetPrinterConfig();
    const std::string longWord(100, 'W');
    // On 92-character paper the comment wraps at 80 columns. Leading spaces are dropped and the
    // tab becomes a space. A 100-character word is cut at 80, and the rest joins the next words.
    // The final 90 'z's stay whole.
    b.Finish("  ported\tby Pat " + std::string(70, 'x') + " " + longWord + " end " + std::string(90, 'z'));
    const auto lines = PageLines(sink.Pages().at(0));
    const std::string in(10, ' ');
    ASSERT_EQ(lines.size(), 6u);
    // The comment block opens with a blank, indented line.
    EXPECT_EQ(lines[0], in);
    EXPECT_EQ(lines[1], in + "ported by Pat");
    EXPECT_EQ(lines[2], in + std::string(70, 'x'));
    EXPECT_EQ(lines[3], in + std::string(80, 'W'));  // a word wider than the line is cut
    EXPECT_EQ(lines[4], in + std::string(20, 'W') + " end");
    EXPECT_EQ(lines[5], in + std::string(90, 'z'));  // the last line is printed whole
}

}  // namespace
}  // namespace brantel

namespace brantel {
namespace {

TEST(TestFieldCatalogue, TitlesAndValuesPerUnitSystem)
{
    FlowTest t = TestFromJsonText(test::ReadFile(std::string(BRANTEL_TEST_DATA) + "/lift-bench2.json"));
    t.TestID = 42;
    t.CustomerID = 7;
    t.MaxCfm = 250.25f;
    // Customer names come through this callback by id, and any unknown id gives an empty name.
    auto customer = [](long id) { return id == 7 ? std::string("Acme Racing") : std::string(); };
    struct Case {
        int code;
        int system;
        std::string title, value;
    } cases[] = {
        {1, 0, "      Date", "03/04/2026"},
        {3, 0, "             Test Type", "      By Lift (Manual)"},
        {5, 0, " Test No.", "       42"},
        {6, 0, "                      Customer", "                   Acme Racing"},
        {8, 0, "Max CFM", "  250.3"},
        {8, 2, "Max CMM", "  7.086"},
        {9, 3, "Avg l/s", "    0.0"},
        {13, 0, "Cylinder", "       3"},
        {15, 0, "Int/Exh", " Intake"},
        {16, 0, "Valves Per Cyl", "             1"},
        {17, 0, "Valve Dia.", "    2.0200"},
        {17, 2, "Valve Dia.", "     51.31"},
        {27, 0, "  Edge", " Sharp"},
        {30, 0, "Seat Angle", "     45.00"},
        {32, 0, "Custom Data A", "       ported"},
        {59, 0, "Max Air Vel.", "            "},
        {61, 0, "", ""},
    };
    // Titles and values are right-aligned to the title's width. Unit system 2 converts 250.25 CFM
    // to 7.086 CMM and 2.02 inches to 51.31 mm, and system 3 shows l/s. Code 59 gives a blank
    // value of title width. Code 61 gives an empty title and an empty value.
    for (const Case& c : cases) {
        EXPECT_EQ(TestFieldTitle(c.code, c.system), c.title) << c.code;
        EXPECT_EQ(TestFieldValue(c.code, t, c.system, customer), c.value) << c.code << " in " << c.system;
    }
    // A value longer than its title keeps its left part.
    t.SetName("A VERY LONG TEST NAME INDEED");
    // The name is cut to the 20 columns of its field.
    EXPECT_EQ(TestFieldValue(4, t, 0), "A VERY LONG TEST NAM");
}

}  // namespace
}  // namespace brantel
