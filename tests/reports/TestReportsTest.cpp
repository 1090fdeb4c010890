// Report bodies on tests held in memory: carburetor figures in mercury, the
// intake / exhaust rows and columns, headings repeated after a page break,
// missing tests, and a printed PDF read back as text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Messages.h"
#include "reports/ReportFiles.h"
#include "reports/TestReports.h"
#include "shell/ProjectFile.h"
#include "shell/TestJson.h"
#include "shell/TestLoading.h"
#include "support/TestSupport.h"

namespace brantel {
namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

std::string RightTrimmed(std::string s)
{
    const auto last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
    return s;
}

const std::string* FindLine(const std::vector<std::string>& lines, const std::string& start)
{
    for (const std::string& l : lines)
        if (l.rfind(start, 0) == 0) return &l;
    return nullptr;
}

struct MemoryState {
    AppState s;
    CapturingMessages messages;
    MemoryState()
    {
        s.HeadCurves = MakeCurveList(false, 0);
        s.CarbCurves = MakeCurveList(true, 0);
        DefaultIniValues(s);
    }
    TestPtr Add(const std::string& file, int id, float meterFactor = 1)
    {
        auto t = std::make_shared<FlowTest>(
            TestFromJsonText(test::ReadFile(std::string(BRANTEL_TEST_DATA) + "/" + file)));
        t->TestID = id;
        for (int r = 1; r <= t->Records(); ++r) t->SetFlowData(r, 37, t->FlowData(r, 37) * meterFactor);
        if (t->Condition.Kind == TestKind::Carburetor) t->SortCarbTestRecords();
        t->ReCalcAll();
        t->Calc_Max_Avg_Cfm();
        AddTestToList(s, t, true);
        SelectCurrentReferences(s);
        return t;
    }
    std::string Screen(int code)
    {
        SetMessages(&messages);
        ReportBuilder b(s);
        b.CustomerName = {};
        BuildReport(b, code);
        SetMessages(nullptr);
        return b.ReportText;
    }
};

// Carburetor depressions shown in mercury are converted once: the variance
// and average of actual depressions 13.596 inches of water apart show 1 inch
// of mercury apart, not 13.596 times less.
TEST(CarbReports, GroupFiguresInMercuryAreConvertedOnce)
{
    MemoryState m;
    m.s.CarbDeprInMercury = true;
    m.Add("carb-2venturi.json", 1);
    const TestPtr second = m.Add("carb-2venturi.json", 2);
    const int first = second->VenturiRecsFirst(1);
    const float depr = second->FlowData(first, FlowCol::ActualDepression);
    second->SetFlowData(first, FlowCol::ActualDepression, depr + 13.596);
    ReportDefinition& d = m.s.Prj.RepDefs[RepCarbData][0];
    d.XAx = XMode::Depression;
    d.Co = {13, -1, -3, 0, 0, 0, 0, 0};  // LF actual depression, variance, average
    d.Li = {};
    d.Li[0] = second->FlowData(first, FlowCol::Depression);
    const auto lines = Lines(m.Screen(40));
    const std::string* row = FindLine(lines, RightAlign(FormatXValue(d.Li[0], XMode::Depression, 0), 12));
    ASSERT_NE(row, nullptr) << m.Screen(40);
    const UnitSettings u(0, true);
    auto cell = [&](double v) { return RightAlign(Trim(FormatCurveValue(float(v), 50, true, u)), 11); };
    const std::string expected = RightAlign(FormatXValue(d.Li[0], XMode::Depression, 0), 12) + cell(depr) +
                                 cell(depr + 13.596) + cell(13.596) + cell(depr + 13.596 / 2) + "  ";
    EXPECT_EQ(*row, expected);
    EXPECT_EQ(Trim(FormatCurveValue(13.596f, 50, true, u)), "1.000");
}

TEST(IntakeExhaustReport, RowsNeedAFigureAndColumnsNeedTheirTests)
{
    MemoryState m;
    m.Add("lift-bench2.json", 11);
    m.Add("lift-bench2.json", 12, 1.1f);
    m.Add("lift-bench2.json", 13, 0.7f);
    Settings& p = m.s.Prj;
    p.IER_I1 = 11;
    p.IER_I2 = 12;
    p.IER_E1 = 13;
    p.IER_E2 = 14;  // not loaded
    p.IER_Col = {false, true, true, true, true, true, true};
    p.IER_Lft = {0, 0.2f, 0.9f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 0.9 lies past every test's last lift
    const auto lines = Lines(m.Screen(kReportIntakeExhaust));
    // The second exhaust is missing: no exhaust changes, no percentage of intake 2.
    EXPECT_NE(FindLine(lines, "  Lift   Flow    Flow    Change  Change    Flow    Int 1"), nullptr) << m.Screen(110);
    EXPECT_NE(FindLine(lines, " 0.200"), nullptr);
    EXPECT_EQ(FindLine(lines, " 0.900"), nullptr);
    EXPECT_EQ(FindLine(lines, " Exh 2"), nullptr);
}

TEST(TabularReports, MissingTestsGiveTheirMessages)
{
    MemoryState m;
    EXPECT_EQ(m.Screen(0), "");
    m.Screen(10);
    m.Screen(40);
    ASSERT_EQ(m.messages.Shown.size(), 3u);
    EXPECT_EQ(m.messages.Shown[0].Text, "Can Not Create Report.\r\nNo Tests Open!");
    EXPECT_EQ(m.messages.Shown[1].Text, "Can Not Create Report.\r\nNo Tests Tagged!");
    EXPECT_EQ(m.messages.Shown[2].Text, "Can Not Create Report.\r\nNo Carburetor Tests Tagged!");
    EXPECT_EQ(m.messages.Shown[0].Icon, MessageIcon::Warning);
    EXPECT_EQ(ReportCaption(m.s, 13), "(Compare Data Report 4)");
    EXPECT_EQ(ReportCaption(m.s, 52), "(Compare Carburetor Data Report 3)");
    EXPECT_EQ(ReportCaption(m.s, 31), "(One Test Data Report 2)");
}

TEST(TabularReports, PageBreakRepeatsTheBlockHeadings)
{
    MemoryState m;
    m.Add("lift-bench2.json", 1);
    m.Add("lift-bench2.json", 2, 1.05f);
    RecordingSink sink(PrinterMeasures{30 * 12.0, 92 * 6.0, 12, 480});  // 24 lines a page
    ReportBuilder b(m.s, &sink);
    b.CustomerName = {};
    ASSERT_TRUE(CompareDataReport(b, 0, false));
    const auto pages = sink.Pages();
    ASSERT_GE(pages.size(), 2u);
    for (size_t p = 1; p < pages.size(); ++p) {
        const auto lines = PageLines(pages[p]);
        ASSERT_GE(lines.size(), 9u);
        EXPECT_EQ(lines[3].substr(10, 28), " BRANTEL Compare Data Report");
        // The block's titles, X heading with test numbers, and dashes.
        EXPECT_FALSE(Trim(lines[6]).empty()) << p;
        EXPECT_EQ(lines[7].substr(10, 7), "   Lift") << p;
        EXPECT_NE(lines[7].find("No. 2"), std::string::npos) << p;
        EXPECT_EQ(lines[8].substr(10, 8), "--------") << p;
    }
}

// The PDF holds the printed text: pdftotext -layout, told the pitch of
// 10-point Courier (6 points), gives it back column for column, and apart
// from the printout's indent and page number it is the screen text.
TEST(ReportFiles, PdfReadsBackAsThePrintedText)
{
    if (test::RunCommand("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    MemoryState m;
    m.Add("lift-bench2.json", 1);
    m.Add("lift-bench2.json", 2, 1.05f);
    m.s.Prj.Col80 = true;
    m.s.Prj.LgWd = {20, 10, 9, 0, 7, 7};                      // a table of tests in 10-point type
    m.s.Prj.RepDefs[RepHeadData][0].Li = {0.1f, 0.2f, 0.3f};  // one page
    const std::string screen = m.Screen(10);
    test::TempDir dir("brantel-pdf");
    SaveReport(dir.file("r.pdf"), m.s, 10, screen);
    const std::string text = test::RunCommand("pdftotext -layout -fixed 6 '" + dir.file("r.pdf") + "' -");
    // 5 columns of page margin (30 points), then the printout's 10-blank indent.
    const size_t margin = 15;
    std::vector<std::string> printed;
    for (std::string line : Lines(text)) {
        if (!line.empty() && line[0] == '\f') line.erase(0, 1);
        printed.push_back(RightTrimmed(line.substr(std::min(margin, line.size()))));
    }
    while (!printed.empty() && printed.back().empty()) printed.pop_back();
    std::vector<std::string> expected;
    for (const std::string& line : Lines(screen)) expected.push_back(RightTrimmed(line));
    expected[2] = expected[2] + std::string(74 - expected[2].size(), ' ') + "Pg 1";
    EXPECT_EQ(printed, expected) << text;

    SaveReport(dir.file("r.txt"), m.s, 10, screen);
    EXPECT_EQ(test::ReadFile(dir.file("r.txt")), screen);
}

}  // namespace
}  // namespace brantel
