/*
 * Builds a report as text: lines collect in LineText, move into ReportText with CR LF (or a bare
 * CR for overprinting), and are counted against the page length. When a PrintSink is attached,
 * ReportText is handed to it at page breaks, at font changes and at Finish. GetPrinterConfig must
 * run before any heading, because it sets the widths, the margin and the page length that the
 * heading, legend and page-break code read. NewPageIfNeeded ends the page and repeats the top
 * margin and title, numbering pages through MakeReportTitle. Legends list the tests that
 * ReportCode and Carb select.
 */
#include "reports/ReportBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "database/KDDatabase.h"
#include "platform/Clock.h"

namespace brantel {

namespace {

// Writes text into line from index `at` on, cut at the line's end.
void WriteAt(std::string& line, int at, const std::string& text)
{
    // Positions before the start are skipped and writing stops at the line's end, so the line
    // never grows. Writing "abcd" at 8 into a 10-character line stores only "ab".
    for (size_t i = 0; i < text.size(); ++i) {
        const int pos = at + int(i);
        if (pos < 0) continue;
        if (pos >= int(line.size())) break;
        line[size_t(pos)] = text[i];
    }
}

std::string TitleOfCode(int code)
{
    // Report codes are grouped by tens. A code outside every group gets an empty title.
    if (code >= 0 && code <= 9) return " BRANTEL Report";
    if (code >= 10 && code <= 19) return " BRANTEL Compare Data Report";
    if (code >= 20 && code <= 29) return " BRANTEL Compare Area Report";
    if (code >= 30 && code <= 39) return " BRANTEL Carburetor Report";
    if (code >= 40 && code <= 49) return " BRANTEL Carburetor Compare Data Report";
    if (code >= 50 && code <= 59) return " BRANTEL Carburetor Compare Area Report";
    if (code >= kReportNotesMap && code <= kReportNotesHead) return " BRANTEL Notes Report";
    if (code == kReportIntakeExhaust) return " BRANTEL Intake / Exhaust Report";
    return "";
}

std::string DateNowText()
{
    const LocalDateTime now = Clock().Now();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", now.Month, now.Day, now.Year);
    return buf;
}

// The notes are one string cut into fixed-length lines: line i starts at i * kNoteLineLength. An
// index out of range or past the text gives "", and the last line may be shorter than the rest.
std::string NotesLine(const FlowTest& test, int i)
{
    if (i < 0 || i >= FlowTest::kNoteLines) return "";
    const std::string& all = test.FullLineNotes();
    const size_t from = size_t(i) * FlowTest::kNoteLineLength;
    if (from >= all.size()) return "";
    return all.substr(from, FlowTest::kNoteLineLength);
}

const char* const kIELabels[4] = {" Int 1", " Int 2", " Exh 1", " Exh 2"};

}  // namespace

// ---------------------------------------------------------------------------
// Centring and notes

std::string Center(const std::string& text, int width)
{
    // start is a 1-based column. For width 80 and 20 characters it is 31, written at index 30. A
    // text wider than the field starts at 0 and is cut at the width.
    if (width <= 0) return "";
    const int start = (width - int(text.size())) / 2 + 1;
    std::string line(size_t(width), ' ');
    WriteAt(line, std::max(start, 1) - 1, text);
    return line;
}

std::string CenterLP(const std::string& text, int width)
{
    if (width <= 0) return "";
    // Unlike Center, the text is only padded on the left (no trailing blanks). For width 80 and 20
    // characters it gets 31 blanks, and a text that leaves no room is cut to the width.
    const int n = (width - int(text.size())) / 2 + 1;
    if (n > 1) return std::string(size_t(n), ' ') + text;
    return text.substr(0, size_t(width));
}

int NotesLineCount(const FlowTest& test)
{
    for (int i = FlowTest::kNoteLines; i >= 1; --i)
        if (!Trim(NotesLine(test, i)).empty()) return i;
    return 0;
}

// ---------------------------------------------------------------------------
// Builder

ReportBuilder::ReportBuilder(const AppState& state, PrintSink* printer) : state_(state), printer_(printer)
{
    // The path is captured by value. An empty path gives an empty name without touching any
    // database.
    CustomerName = [path = state.TestDatabasePath](long id) {
        if (path.empty()) return std::string();
        return KDDatabase::CustomerName(id, path);
    };
}

void ReportBuilder::AddStrCRLF()
{
    // Only lines ended by CR LF count towards the page. When printing, each line gets a left
    // margin of 10 blanks (wide margin) or 2.
    LineText += "\r\n";
    ++lineCount_;
    if (Printing()) ReportText += std::string(wideMargin_ ? 10 : 2, ' ');
    ReportText += LineText;
    LineText.clear();
}

void ReportBuilder::AddStrUL()
{
    // On screen there is no overprinting, so the underline becomes a line of its own.
    if (!Printing()) {
        AddStrCRLF();
        return;
    }
    // A bare CR adds no line to the count, because the next line is printed over this one.
    LineText += "\r";
    ReportText += std::string(wideMargin_ ? 10 : 2, ' ') + LineText;
    LineText.clear();
}

void ReportBuilder::AddRule() { AddLine(std::string(size_t(std::max(reportWidth_, 0)), '_')); }

void ReportBuilder::flushToPrinter()
{
    // Without a printer, ReportText keeps growing and holds the whole screen report.
    if (!printer_) return;
    printer_->Text(ReportText);
    ReportText.clear();
}

void ReportBuilder::setFontSize(int points)
{
    fontSize_ = points;
    if (printer_) printer_->SetFontSize(points);
}

void ReportBuilder::GetPrinterConfig()
{
    lineCount_ = 0;
    // The screen width follows Col80; 32000 effectively means no wrapping.
    if (!Printing()) {
        wrapWidth_ = state_.Prj.Col80 ? 80 : 32000;
        reportWidth_ = 80;
        return;
    }
    setFontSize(10);
    const PrinterMeasures m = printer_->Measures();
    // The letter defaults give 720 / 12 = 60 lines and 552 / (480 / 80) = 92 characters. 92 <= 103
    // selects the wide margin, so the wrap width is 92 - 12 = 80 and the page holds 60 - 6 = 54
    // lines.
    linesPerPage_ = m.LineHeight > 0 ? int(std::lround(m.PrintableHeight / m.LineHeight)) : 0;
    if (linesPerPage_ <= 0) linesPerPage_ = kScreenLinesPerPage;
    const int chars = m.Width80M > 0 ? int(std::lround(m.PrintableWidth / (m.Width80M / 80))) : 80;
    wideMargin_ = chars <= 103;
    wrapWidth_ = wideMargin_ ? chars - 12 : chars - 4;
    if (linesPerPage_ > 16) linesPerPage_ -= wideMargin_ ? 6 : 2;
    reportWidth_ = wrapWidth_;
}

bool ReportBuilder::NewPageIfNeeded(int lines)
{
    // This never breaks on screen. The flush comes before EndPage so that the pending text lands
    // on the ending page, while the margin and title added afterwards count towards the new one.
    if (!Printing() || lineCount_ + lines <= linesPerPage_) return false;
    flushToPrinter();
    printer_->EndPage();
    lineCount_ = 0;
    PrintTopMargin();
    MakeReportTitle();
    return true;
}

void ReportBuilder::PrintTopMargin()
{
    if (!Printing()) return;
    AddLine("");
    if (!wideMargin_) AddLine("");
}

void ReportBuilder::CustomerHeading()
{
    PrintTopMargin();
    for (const std::string& line : state_.Prj.Hdng)
        if (!line.empty()) AddLine(Center(line, reportWidth_));
}

void ReportBuilder::MakeReportTitle()
{
    AddRule();
    AddLine("");
    // On an 80-wide report the time goes at column 42, the date at 61 and the page number at 74.
    std::string line(size_t(std::max(reportWidth_ - 1, 0)), ' ');
    WriteAt(line, 0, TitleOfCode(ReportCode));
    if (state_.Prj.RepTime) WriteAt(line, reportWidth_ - 38, Clock().Now().TimeText());
    if (state_.Prj.RepDate) WriteAt(line, reportWidth_ - 19, DateNowText());
    if (Printing()) {
        // The number grows with each title, so every page that NewPageIfNeeded starts gets the
        // next number.
        ++pageNumber_;
        WriteAt(line, reportWidth_ - 6, "Pg " + std::to_string(pageNumber_));
    }
    AddLine(line);
    AddRule();
    AddLine("");
}

const LoadedTestList& ReportBuilder::ReportList() const
{
    // Map notes reports take the map lists and carburettor reports the carb lists, and
    // ReportEntries makes the same choice. Their indices must match, because the numbered legend
    // pairs them.
    if (ReportCode == kReportNotesMap) return state_.LoadedMapTests;
    if (Carb) return state_.LoadedCarbTests;
    return state_.LoadedHeadTests;
}

const TestEntryList& ReportBuilder::ReportEntries() const
{
    if (ReportCode == kReportNotesMap) return state_.MapTestEntries;
    if (Carb) return state_.CarbTestEntries;
    return state_.HeadTestEntries;
}

std::string ReportBuilder::TestLegendLine(int number, const FlowTest& test) const
{
    // Number 0 stands for a single-test legend with a 3-blank prefix. Otherwise the number fills 6
    // columns, matching the header prefixes in AddTestLegend.
    std::string line = number == 0 ? std::string(3, ' ') : RightAlign(std::to_string(number), 6);
    for (size_t i = 0; i < 6; ++i) {
        const std::string value = TestFieldRawValue(state_.Prj.Lgnd[i], test, Units(), CustomerName);
        line += "  " + RightAlign(Trim(value), state_.Prj.LgWd[i]);
    }
    return line;
}

void ReportBuilder::legendRow(int number, const FlowTest& test, bool withNotes, const char* label)
{
    const int count = NotesLineCount(test);
    // Room is reserved for the row, its notes and a blank line, so a test and its notes are not
    // split across pages.
    NewPageIfNeeded(count + 2);
    LineText = TestLegendLine(number, test);
    // The intake/exhaust label covers the 6-column number field.
    if (label) WriteAt(LineText, 0, label);
    AddStrCRLF();
    if (withNotes) AddNotesLines(test, count);
}

void ReportBuilder::AddTestLegend(bool withNotes, LegendTests which, int n)
{
    const bool single = which == LegendTests::Chosen || which == LegendTests::Nth;
    const bool ie = which == LegendTests::IntakeExhaust;
    // The prefixes must be as wide as the rows' prefixes in TestLegendLine (6 or 3) to keep the
    // columns aligned.
    std::string header = ie ? std::string(6, ' ') : single ? std::string(3, ' ') : "   No.";
    std::string dashes = ie ? " -----" : single ? std::string(3, ' ') : "   ---";
    for (size_t i = 0; i < 6; ++i) {
        const int width = state_.Prj.LgWd[i];
        header += "  " + RightAlign(Trim(TestFieldTitle(state_.Prj.Lgnd[i], state_.UnitSystem)), width);
        dashes += "  " + std::string(size_t(std::max(width, 0)), '-');
    }
    // A header wider than 82 characters does not fit at 10 points. The flush keeps earlier text in
    // its own 10-point run.
    const bool smallFont = Printing() && header.size() > 82;
    if (smallFont) {
        flushToPrinter();
        setFontSize(8);
    }
    AddLine(header);
    AddLine(dashes);
    if (which == LegendTests::Chosen) {
        if (ChosenTest) legendRow(0, *ChosenTest, withNotes, nullptr);
    } else if (which == LegendTests::Nth) {
        if (ReportList().Valid(n)) legendRow(0, *ReportList().Item(n), withNotes, nullptr);
    } else if (ie) {
        // Only slots holding a test are listed, numbered 1, 2 and so on in slot order.
        int number = 0;
        for (int slot = 0; slot < 4; ++slot)
            if (IETests[slot]) legendRow(++number, *IETests[slot], withNotes, kIELabels[slot]);
    } else {
        int number = 0;
        // Only tagged entries are listed, so the numbers run without gaps even when entries are
        // skipped.
        for (int i = 1; i <= ReportList().Count(); ++i)
            if (ReportEntries().Valid(i) && ReportEntries().Item(i).Tag)
                legendRow(++number, *ReportList().Item(i), withNotes, nullptr);
    }
    if (smallFont) {
        flushToPrinter();
        setFontSize(10);
    }
    if (which == LegendTests::All) {
        AddRule();
        AddLine("");
    }
}

void ReportBuilder::AddNotesLines(const FlowTest& test, int count)
{
    // count is an index, so count + 1 lines are printed, each padded to the full note length and
    // indented 8.
    for (int i = 0; i <= count; ++i) {
        std::string line = NotesLine(test, i);
        line.resize(FlowTest::kNoteLineLength, ' ');
        AddLine(std::string(8, ' ') + line);
    }
    AddLine("");
}

void ReportBuilder::AddTestNotesBlock(int n)
{
    if (!ReportList().Valid(n)) return;
    NewPageIfNeeded(NotesLineCount(*ReportList().Item(n)) + 2);
    AddTestLegend(true, LegendTests::Nth, n);
    AddLine(" ");
    AddRule();
    AddLine("");
    AddLine(" ");
}

void ReportBuilder::Annotate(const std::string& comment)
{
    std::string rest = comment;
    std::replace(rest.begin(), rest.end(), '\t', ' ');
    // find_first_not_of gives npos on an all-blank text, which min() caps so the whole text is
    // erased.
    rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
    if (rest.empty()) return;
    AddLine("");
    const size_t wrap = size_t(std::max(wrapWidth_, 1));
    while (!rest.empty()) {
        std::string line;
        // A text without any blank stays whole even when it is longer than the wrap width.
        if (rest.size() <= wrap || rest.find(' ') == std::string::npos) {
            line = rest;
            rest.clear();
        } else {
            const size_t blank = rest.rfind(' ', wrap);
            // With a wrap of 10, "aaaa bbbb cccc" breaks at the blank at 9, giving "aaaa bbbb",
            // and then "cccc" once the leading blank is dropped. A blank found only at index 0
            // forces a hard cut at the wrap width.
            const size_t cut = (blank == std::string::npos || blank == 0) ? wrap : blank;
            line = rest.substr(0, cut);
            rest.erase(0, cut);
            rest.erase(0, std::min(rest.find_first_not_of(' '), rest.size()));
        }
        NewPageIfNeeded(1);
        AddLine(line);
    }
}

void ReportBuilder::Finish(const std::string& comment)
{
    // Only a printed report gets the comment and the document end from here.
    if (!Printing()) return;
    Annotate(comment);
    flushToPrinter();
    // The flush must come first, or the last page's text would arrive after the document end.
    printer_->EndDocument();
}

}  // namespace brantel
