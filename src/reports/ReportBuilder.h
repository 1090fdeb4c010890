#pragma once
// The report engine: a fixed-pitch text built line by line, shown on screen
// as it stands or sent to a printer (PrintSink) with margins, page breaks,
// a page number and a closing comment. The same builder serves the screen,
// the printer, PDF files and saved text files, so all of them show one text.
//
//   ReportBuilder b(state);                // on screen; or (state, &sink)
//   b.ReportCode = 10;
//   b.GetPrinterConfig();
//   b.CustomerHeading();
//   b.MakeReportTitle();
//   b.LineText = "..."; b.AddStrCRLF();
//   b.Finish("");                          // screen: b.ReportText is the text
//
// Lines end with CR LF. While printing, every line is indented (2 blanks, 10
// on narrow paper) and NewPageIfNeeded sends the page to the sink and starts
// the next one with the top margin and title block.
#include <functional>
#include <string>
#include <vector>

#include "reports/PrintSink.h"
#include "reports/TestFields.h"
#include "shell/AppState.h"

namespace brantel {

// Report codes: 0..9 single test, 10..19 compare data, 20..29 compare area,
// 30..59 the same for carburetor tests; notes of port-map, carburetor and
// head tests; intake / exhaust.
inline constexpr int kReportNotesMap = 100;
inline constexpr int kReportNotesCarb = 101;
inline constexpr int kReportNotesHead = 102;
inline constexpr int kReportIntakeExhaust = 110;

inline constexpr int kScreenLinesPerPage = 58;

// Centring. Center: width blanks with the text written from column
// (width - length) / 2 + 1 on (cut at the end); CenterLP: that many blanks
// then the text. Width 0 gives "". A text as wide as the line or wider is
// cut to the width (it would otherwise vanish).
std::string Center(const std::string& text, int width);
std::string CenterLP(const std::string& text, int width);
inline std::string Center80(const std::string& text) { return Center(text, 80); }
inline std::string Center80LP(const std::string& text) { return CenterLP(text, 80); }

// The highest of a test's notes lines 1..9 that is not blank, or 0. Notes
// have nine lines (0..8): a tenth line is blank whatever the stored text
// holds beyond them.
int NotesLineCount(const FlowTest& test);

// Which tests the table of tests lists.
enum class LegendTests {
    All,            // every shown test of the report's list
    Chosen,         // the report's chosen test
    Nth,            // the n-th loaded test of the report's list
    IntakeExhaust,  // the four intake / exhaust slots
};

class ReportBuilder {
public:
    // printer null: the report is built for the screen.
    explicit ReportBuilder(const AppState& state, PrintSink* printer = nullptr);

    // --- State (one report) ----------------------------------------------------
    std::string ReportText;
    std::string LineText;
    int ReportCode = 0;
    bool Carb = false;
    TestPtr ChosenTest;
    // The four intake / exhaust tests (intake 1, intake 2, exhaust 1, exhaust 2).
    TestPtr IETests[4];
    // Customer names for the catalogue (default: the test database's).
    CustomerNameFn CustomerName;

    bool Printing() const { return printer_ != nullptr; }
    bool WideMargin() const { return wideMargin_; }
    int LineCount() const { return lineCount_; }
    int LinesPerPage() const { return linesPerPage_; }
    int WrapWidth() const { return wrapWidth_; }
    int ReportWidth() const { return reportWidth_; }
    int PageNumber() const { return pageNumber_; }
    const AppState& State() const { return state_; }
    UnitSettings Units() const { return {state_.UnitSystem, state_.CarbDeprInMercury}; }

    // --- Lines ---------------------------------------------------------------------
    void AddStrCRLF();
    void AddStrUL();
    void AddLine(const std::string& text)
    {
        LineText = text;
        AddStrCRLF();
    }
    void AddRule();  // report-width underscores

    // --- Page layout -----------------------------------------------------------------
    void GetPrinterConfig();
    // True when a new page was started.
    bool NewPageIfNeeded(int lines);
    void PrintTopMargin();
    void CustomerHeading();
    void MakeReportTitle();

    // --- Table of tests and notes -------------------------------------------------
    void AddTestLegend(bool withNotes, LegendTests which, int n = 0);
    std::string TestLegendLine(int number, const FlowTest& test) const;
    void AddNotesLines(const FlowTest& test, int count);
    // The notes block of the n-th test of the report's list.
    void AddTestNotesBlock(int n);

    // --- End ---------------------------------------------------------------------------
    // Word-wraps the comment into the printout.
    void Annotate(const std::string& comment);
    // Printing: the comment, the last page and the document end. On screen
    // nothing more happens: ReportText is the text to show.
    void Finish(const std::string& comment);

    // The list the report is about (carburetor, port map for code 100, head).
    const LoadedTestList& ReportList() const;
    const TestEntryList& ReportEntries() const;

private:
    void flushToPrinter();
    void setFontSize(int points);
    void legendRow(int number, const FlowTest& test, bool withNotes, const char* label);

    const AppState& state_;
    PrintSink* printer_;
    bool wideMargin_ = false;
    int lineCount_ = 0;
    int linesPerPage_ = kScreenLinesPerPage;
    int wrapWidth_ = 80;
    int reportWidth_ = 80;
    int pageNumber_ = 0;
    int fontSize_ = 10;
};

}  // namespace brantel
