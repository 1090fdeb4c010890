/*
 * Builds the user-defined tabular reports: one-test, compare-data and compare-area, each for head
 * or carburetor tests. Report codes 0..59 are decoded the same way in BuildReport, ReportCaption
 * and TabularReport's constructor: code / 10 is the kind (0..5), kind % 3 picks One, Data or Area,
 * kind >= 3 means carburetor, and code % 10 is the definition number. A TabularReport first picks
 * its tests and writes the builder's headings. LayOut then splits the definition's columns into
 * blocks that fit the wrap width. Each block gets its headings, one line per row, and optionally
 * an Average line. Blocks are separated by rules, and headings repeat after each page break.
 */
#include "reports/TestReports.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "model/Curves.h"
#include "platform/Messages.h"

namespace brantel {

namespace {

// Every value cell is this many characters wide. LayOut's position arithmetic and the lines
// written by headings, writeRow and averages all advance by it, so they must agree.
constexpr int kValueWidth = 11;
// Negative column codes in a definition's Co array. They are not curves: writeRow derives them
// from the curve cells to their left in the same row and block.
constexpr int kVariance = -1, kTotal = -2, kAverage = -3;

// int(kind) is used both as the RepDefs index (plus 3 for carburetor) and as the tens digit of the
// report code (plus 3 tens for carburetor), so the numbering must stay 0, 1, 2.
enum class TableKind { One = 0, Data = 1, Area = 2 };

// Only trailing blanks go. A string of blanks alone becomes empty, because npos makes the erase
// start at 0.
std::string RightTrim(std::string s)
{
    const auto last = s.find_last_not_of(' ');
    s.erase(last == std::string::npos ? 0 : last + 1);
    return s;
}

// Formatted figures are trimmed first, so any padding from the formatter does not push them off
// the right edge of the 11-character cell.
std::string Cell(const std::string& text) { return RightAlign(Trim(text), kValueWidth); }

// ---------------------------------------------------------------------------
// Columns

struct ColumnTitle {
    // First is printed only for carburetor reports (see headings). Head columns leave it empty.
    std::string First, Second;  // carburetor titles take two lines
};

// The curve code of a column code; 0 for none. Carburetor column codes
// 38..73 are curve codes already (the program's own default definitions
// store them so).
int ColumnCurveCode(int column, bool carb)
{
    if (!carb) return column >= 1 && column <= 40 ? CurveCodeForPosition(column, false) : 0;
    // Carburetor positions 1..36 map onto curve codes 38..73, for example position 2 gives 39.
    // Larger column values pass through only when IsCarbCurve accepts them.
    if (column >= 1 && column <= 36) return column + 37;
    if (IsCarbCurve(column)) return column;
    return 0;
}

// position is 1-based into the list. A non-empty name stored there wins. Out-of-range positions
// and empty names fall back to the curve's own name with the system's flow unit.
std::string ListName(const std::vector<CurveListEntry>& list, int position, int code, int unitSystem)
{
    if (position >= 1 && position <= int(list.size()) && !list[size_t(position - 1)].Name.empty())
        return list[size_t(position - 1)].Name;
    return CurveName(code, FlowUnitName(unitSystem));
}

// k is the carburetor position (1..36). Positions in the four venturi groups take their prefix
// from kVenturi in the order LF, LR, RF, RR. For example, code 47 gives k = 10 and the title "LR
// DEPR". Any other position takes its name from the carburetor curve list.
ColumnTitle CarbTitle(const AppState& s, int code)
{
    static const char* const kVenturi[4] = {"LF", "LR", "RF", "RR"};
    const int k = code - 37;
    if (k == 2) return {"TOTAL  ", "CFM DIF"};
    if (k == 3) return {"PERCENT   ", "DIFFERENCE"};
    if (k == 4) return {"", "EQUIV. JET"};
    if (k >= 9 && k <= 12) return {"", std::string(kVenturi[k - 9]) + " DEPR"};
    if (k >= 13 && k <= 16) return {std::string(kVenturi[k - 13]) + " ACTUAL ", "DEPRESSION"};
    if (k >= 25 && k <= 28) return {std::string(kVenturi[k - 25]) + " PERCENT", "DIFFERENCE"};
    if (k >= 29 && k <= 32) return {"", std::string(kVenturi[k - 29]) + " RANGE"};
    if (k >= 33 && k <= 36) return {kVenturi[k - 33], "MANOMETER"};
    return {"", ListName(s.CarbCurves, k, code, s.UnitSystem)};
}

// For carburetor reports the title depends on the curve code and not on the column, so columns 1
// and 38 get the same titles.
ColumnTitle ColumnTitleOf(const AppState& s, int column, bool carb)
{
    const int code = ColumnCurveCode(column, carb);
    if (carb) return CarbTitle(s, code);
    if (column == 39) return {"", "RANGE"};
    if (column == 40) return {"", "MANOMETER"};
    return {"", ListName(s.HeadCurves, column, code, s.UnitSystem)};
}

// ---------------------------------------------------------------------------
// X column

int XWidth(int mode, TableKind kind)
{
    // The width of the X label column. Area rows hold "low - high" labels and use their own
    // widths. Other kinds index the table by mode, clamped so a mode outside 0..7 takes the first
    // or last width.
    if (kind == TableKind::Area) return mode == XMode::LiftDiameterRatio ? 20 : mode == XMode::AirFlow ? 18 : 16;
    static const int widths[8] = {8, 8, 20, 15, 12, 13, 18, 16};
    return widths[std::clamp(mode, 0, 7)];
}

std::string XHeading(int mode, TableKind kind)
{
    // The trailing blank of each heading leaves a gap before the first value cell once the heading
    // is right-aligned in the X width.
    switch (mode) {
    case XMode::LiftDiameterRatio: return "Lift/Diameter Ratio ";
    case XMode::SeatLiftDiameterRatio: return "Seat L/D Ratio ";
    case XMode::Depression: return kind == TableKind::Data ? "Depression" : "Depression ";
    case XMode::CurtainArea: return "Curtain Area ";
    case XMode::AirFlow: return "Flow (CFM Or CMM) ";
    case XMode::DepressionMercury: return "Depression (Hg) ";
    default: return "Lift ";
    }
}

// ---------------------------------------------------------------------------
// Layout

struct Entry {
    // 0 prints a blank cell. This covers a column code that maps to no curve.
    int Column = 0;     // column code: 0 empty, -1..-3 special, else a curve
    int CurveCode = 0;  // curve entries
    int Test = 0;       // curve entries: index into the report's tests
    bool Separator = false;
    // Filled while rows are written.
    int FormatCode = 0;  // the curve whose format the entry's figures take
    // Sum and Count gather every figure shown in this cell over all rows, for the Average line.
    double Sum = 0;
    int Count = 0;
};

using Block = std::vector<Entry>;

// Splits the columns into blocks, each no wider than wrap; pos starts after the X column (W). A
// curve column takes one cell per test, preceded by a 3-blank separator unless it starts a block.
// A group that does not fit moves whole to a new block if an empty block can hold it; otherwise it
// is split cell by cell. Example with W 16, wrap 80, 3 tests: the first curve fills 16..49; the
// second needs 52 + 33 = 85 > 80, and 80 >= 16 + 33, so it starts a new block at 16.
std::vector<Block> LayOut(const ReportDefinition& def, bool carb, int tests, int W, int wrap)
{
    int used = 0;
    // Trailing empty definition columns are dropped. Empty columns between used ones stay as blank
    // cells.
    for (int k = 0; k < 8; ++k)
        if (def.Co[size_t(k)] != 0) used = k + 1;
    std::vector<Block> blocks(1);
    int pos = W;
    // newBlock never leaves an empty block behind. With no columns at all, the one empty block
    // still prints the X column.
    auto newBlock = [&] {
        if (!blocks.back().empty()) blocks.emplace_back();
        pos = W;
    };
    for (int k = 0; k < used; ++k) {
        const int column = def.Co[size_t(k)];
        const int code = column > 0 ? ColumnCurveCode(column, carb) : 0;
        if (code == 0) {
            if (wrap < pos + kValueWidth) newBlock();
            // Column codes above 0 that give no curve are stored as 0 (a blank cell). Negative
            // special codes are kept.
            blocks.back().push_back({column > 0 ? 0 : column, 0, 0, false});
            pos += kValueWidth;
            continue;
        }
        bool separator = pos != W;
        if (separator) pos += 3;
        const int group = kValueWidth * tests;
        if (wrap < pos + group && wrap >= W + group) {
            newBlock();
            separator = false;
        }
        for (int t = 0; t < tests; ++t) {
            if (wrap < pos + kValueWidth) {
                newBlock();
                separator = false;
            }
            // Only a group's first cell carries the separator. Cells continued in a new block
            // start at its left edge without one.
            blocks.back().push_back({column, code, t, t == 0 && separator});
            pos += kValueWidth;
        }
    }
    return blocks;
}

// ---------------------------------------------------------------------------
// The tabular report

struct Row {
    std::string Label;
    // X is the row's X value (the lower bound for Area rows). Upper is the area's upper bound, and
    // 0 otherwise.
    float X = 0, Upper = 0;  // Upper: compare area
};

// One report run. def_ refers to the definition inside the state, and tests_ holds the tests
// chosen by chooseTests, which must run before rows, value or writeRow use it.
class TabularReport {
public:
    TabularReport(ReportBuilder& b, TableKind kind, int number, bool carb);
    bool Make(const std::string& comment);

private:
    bool chooseTests();
    std::vector<Row> rows() const;
    void headings(const Block& block);
    void writeRow(Block& block, const Row& row);
    std::optional<float> value(const Entry& e, const Row& row) const;
    void averages(Block& block);
    void writeBlock(Block& block, const std::vector<Row>& rows);

    ReportBuilder& b_;
    const AppState& s_;
    TableKind kind_;
    bool carb_;
    const ReportDefinition& def_;
    int mode_;
    int W_;
    std::vector<TestPtr> tests_;
};

TabularReport::TabularReport(ReportBuilder& b, TableKind kind, int number, bool carb)
    : b_(b), s_(b.State()), kind_(kind), carb_(carb),
      def_(b.State().Prj.RepDefs[size_t(int(kind) + (carb ? 3 : 0))][size_t(number)]), mode_(def_.XAx),
      W_(XWidth(def_.XAx, kind))
{
    // For example, carburetor compare-area definition 4 gives 4 + 20 + 30 = 54, which BuildReport
    // decodes back as kind 5, 5 % 3 = 2 (Area), carburetor.
    b_.ReportCode = number + 10 * int(kind) + (carb ? 30 : 0);
    b_.Carb = carb;
}

// List indices are 1-based. One takes the current row, or item 1 when that row is not valid. Data
// and Area take every tagged entry, in list order. A failure shows its message and returns false
// before anything is written.
bool TabularReport::chooseTests()
{
    const LoadedTestList& list = carb_ ? s_.LoadedCarbTests : s_.LoadedHeadTests;
    const TestEntryList& entries = carb_ ? s_.CarbTestEntries : s_.HeadTestEntries;
    if (kind_ == TableKind::One) {
        if (list.Empty()) {
            WarningBox("Can Not Create Report.\r\nNo Tests Open!");
            return false;
        }
        const int row = carb_ ? s_.CarbCurrentRow : s_.HeadCurrentRow;
        tests_.push_back(list.Item(list.Valid(row) ? row : 1));
        b_.ChosenTest = tests_.front();
        return true;
    }
    // Only entries that are valid and tagged are taken, and item i of the loaded list must match
    // entry i.
    for (int i = 1; i <= list.Count(); ++i)
        if (entries.Valid(i) && entries.Item(i).Tag) tests_.push_back(list.Item(i));
    if (tests_.empty()) {
        WarningBox(std::string("Can Not Create Report.\r\n") +
                   (carb_ ? "No Carburetor Tests Tagged!" : "No Tests Tagged!"));
        return false;
    }
    return true;
}

std::vector<Row> TabularReport::rows() const
{
    const UnitSettings u = b_.Units();
    std::vector<Row> rows;
    if (kind_ == TableKind::One) {
        const FlowTest& t = *tests_.front();
        // The one-test table has one row per record whose X value exists in this mode.
        for (int rec = 1; rec <= t.Records(); ++rec)
            if (const auto x = XAxisValue(t, rec, mode_)) rows.push_back({FormatXValue(*x, mode_, u), *x, 0});
    } else if (kind_ == TableKind::Data) {
        // Compare-data rows are the positive X points. Zero and negative points are unused slots.
        for (float x : def_.Li)
            if (x > 0) rows.push_back({FormatXValue(x, mode_, u), x, 0});
    } else {
        // Area pairs take the low bound from Li[i] and the high bound from Li[i + 4], for i in
        // 0..3, 8..11 and 16..19. For example, pair 5 uses Li[9] and Li[13]. A pair with a
        // negative low bound, or a high bound not above the low bound, is skipped.
        for (int base : {0, 8, 16})
            for (int i = base; i < base + 4; ++i) {
                const float lo = def_.Li[size_t(i)], hi = def_.Li[size_t(i + 4)];
                if (lo >= 0 && hi > lo)
                    rows.push_back(
                        {Trim(FormatXValue(lo, mode_, u)) + " - " + Trim(FormatXValue(hi, mode_, u)), lo, hi});
            }
    }
    return rows;
}

// Writes up to four heading lines: the first carburetor title line, the second title line (with
// the X heading except for Data), the test-number line (not for One; Data puts its X heading there
// and Area puts "Boundaries"), and the dashes.
void TabularReport::headings(const Block& block)
{
    const std::string blanks(size_t(W_), ' ');
    const std::string xHeading = RightAlign(XHeading(mode_, kind_), W_);
    std::string first = blanks, second = blanks, numbers = blanks, dashes(size_t(W_), '-');
    if (kind_ == TableKind::Data) numbers = xHeading;
    else second = xHeading;
    if (kind_ == TableKind::Area) numbers = RightAlign("Boundaries ", W_);
    // The sentinel differs from every column code, so the first entry always gets its title. After
    // that, a title prints only above the first cell of a run with the same column.
    int previous = 1 << 30;
    for (const Entry& e : block) {
        if (e.Separator)
            for (std::string* line : {&first, &second, &numbers, &dashes}) *line += "   ";
        ColumnTitle title;
        // A group split across blocks prints its title again at the start of the next block, since
        // headings starts afresh for each block.
        if (e.Column > 0 && e.Column != previous) title = ColumnTitleOf(s_, e.Column, carb_);
        previous = e.Column;
        first += RightAlign(title.First, kValueWidth);
        second += RightAlign(title.Second, kValueWidth);
        std::string number;
        // Test numbers are 1-based and follow the order of tests_.
        if (e.Column > 0) number = "No. " + std::to_string(e.Test + 1);
        if (e.Column == kAverage) number = "Average";
        if (e.Column == kTotal) number = "Total";
        if (e.Column == kVariance) number = "Variance";
        numbers += RightAlign(number, kValueWidth);
        dashes += RightAlign(e.Column == 0 ? "" : "-------", kValueWidth);
    }
    if (carb_) b_.AddLine(RightTrim(first));
    b_.AddLine(RightTrim(second));
    if (kind_ != TableKind::One) b_.AddLine(RightTrim(numbers));
    b_.AddLine(RightTrim(dashes));
}

// An empty result leaves a blank cell that counts toward neither the group figures nor the Average
// line.
std::optional<float> TabularReport::value(const Entry& e, const Row& row) const
{
    const FlowTest& t = *tests_[size_t(e.Test)];
    if (kind_ == TableKind::Area) return AreaUnderCurve(t, row.X, row.Upper, mode_, e.CurveCode, s_.References());
    return FDataVal(t, row.X, mode_, e.CurveCode, s_.References());
}

// Group figures restart whenever the curve code changes. A special cell uses the group gathered so
// far in this row and block: Average is sum / count, Total is the sum, Variance is high minus low.
// For example, 10, 12 and 14 give 12, 36 and 4. A special cell with no figures to its left stays
// blank.
void TabularReport::writeRow(Block& block, const Row& row)
{
    const UnitSettings u = b_.Units();
    std::string line = RightAlign(row.Label, W_);
    int groupCode = 0;
    double sum = 0, lo = 0, hi = 0;
    int count = 0;
    for (Entry& e : block) {
        if (e.Separator) line += "   ";
        std::optional<float> v;
        if (e.Column > 0) {
            if (e.CurveCode != groupCode) {
                groupCode = e.CurveCode;
                sum = lo = hi = 0;
                count = 0;
            }
            e.FormatCode = e.CurveCode;
            v = value(e, row);
            if (v) {
                // Group figures stay in internal units; the curve's format
                // converts them for display once.
                lo = count == 0 ? *v : std::min(lo, double(*v));
                hi = count == 0 ? *v : std::max(hi, double(*v));
                sum += *v;
                ++count;
            }
        } else if (e.Column < 0 && count > 0) {
            e.FormatCode = groupCode;
            // The one-test table has one test, so its divisor is 1, the same as count.
            const double divisor = kind_ == TableKind::One ? double(tests_.size()) : double(count);
            v = float(e.Column == kAverage ? sum / divisor : e.Column == kTotal ? sum : hi - lo);
        }
        line += v ? Cell(FormatCurveValue(*v, e.FormatCode, carb_, u)) : std::string(kValueWidth, ' ');
        // Special cells add to their own Sum too, so the Average line under a Total column is the
        // mean of the row totals.
        if (v) {
            e.Sum += *v;
            ++e.Count;
        }
    }
    // Trailing blanks are cut, then two blanks are appended to every data line.
    b_.AddLine(RightTrim(line) + "  ");
}

void TabularReport::averages(Block& block)
{
    const UnitSettings u = b_.Units();
    std::string dashes(size_t(W_), '-');
    std::string values = RightAlign("Average:", W_);
    for (const Entry& e : block) {
        if (e.Separator) {
            dashes += "   ";
            values += "   ";
        }
        // Cells formatted as curve codes 36 or 66..69 never get an average, and neither do cells
        // that got no figure in any row.
        const bool range = e.FormatCode == 36 || (e.FormatCode >= 66 && e.FormatCode <= 69);
        const bool shown = e.Count > 0 && !range;
        dashes += RightAlign(shown ? "-------" : "", kValueWidth);
        values += shown ? Cell(FormatCurveValue(float(e.Sum / e.Count), e.FormatCode, carb_, u))
                        : std::string(kValueWidth, ' ');
    }
    b_.AddLine(dashes);
    b_.AddLine(values);
}

void TabularReport::writeBlock(Block& block, const std::vector<Row>& rows)
{
    headings(block);
    int printed = 0;
    for (const Row& row : rows) {
        // NewPageIfNeeded returning true means a page was started, so the headings are written
        // again at its top.
        if (b_.NewPageIfNeeded(1)) headings(block);
        writeRow(block, row);
        ++printed;
    }
    if (def_.AFt && printed > 0) {
        // Two lines are asked for, so the dashes and the Average figures stay on one page.
        if (b_.NewPageIfNeeded(2)) headings(block);
        averages(block);
    }
}

// Tests are chosen before any text is written, so a report that cannot be made leaves the builder
// empty.
bool TabularReport::Make(const std::string& comment)
{
    if (!chooseTests()) return false;
    b_.GetPrinterConfig();
    b_.CustomerHeading();
    b_.MakeReportTitle();
    b_.AddTestLegend(def_.Nte, kind_ == TableKind::One ? LegendTests::Chosen : LegendTests::All);
    if (kind_ == TableKind::One) b_.AddRule();
    // The one-test layout always uses a single test cell per curve.
    const int tests = kind_ == TableKind::One ? 1 : int(tests_.size());
    std::vector<Block> blocks = LayOut(def_, carb_, tests, W_, b_.WrapWidth());
    const std::vector<Row> rowList = rows();
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) b_.AddRule();
        writeBlock(blocks[i], rowList);
    }
    b_.Finish(comment);
    return true;
}

bool Tabular(ReportBuilder& b, TableKind kind, int number, bool carb, const std::string& comment)
{
    // The number is checked before construction, because the constructor indexes RepDefs by it
    // directly.
    if (number < 0 || number >= kReportDefinitions) return false;
    return TabularReport(b, kind, number, carb).Make(comment);
}

}  // namespace

bool OneTestReport(ReportBuilder& b, int number, bool carb, const std::string& comment)
{
    return Tabular(b, TableKind::One, number, carb, comment);
}

bool CompareDataReport(ReportBuilder& b, int number, bool carb, const std::string& comment)
{
    return Tabular(b, TableKind::Data, number, carb, comment);
}

bool CompareAreaReport(ReportBuilder& b, int number, bool carb, const std::string& comment)
{
    return Tabular(b, TableKind::Area, number, carb, comment);
}

// Unlike the tabular reports, a notes report with no tagged entries still returns true, with only
// its headings.
bool NotesReport(ReportBuilder& b, int code, const std::string& comment)
{
    if (code < kReportNotesMap || code > kReportNotesHead) return false;
    b.ReportCode = code;
    // Only the carburetor notes code marks the builder as carburetor; the port map and head codes
    // do not.
    b.Carb = code == kReportNotesCarb;
    b.GetPrinterConfig();
    b.CustomerHeading();
    b.MakeReportTitle();
    b.AddLine(" ");
    for (int i = 1; i <= b.ReportList().Count(); ++i)
        if (b.ReportEntries().Valid(i) && b.ReportEntries().Item(i).Tag) b.AddTestNotesBlock(i);
    b.Finish(comment);
    return true;
}

std::string ReportCaption(const AppState& state, int code)
{
    if (code >= kReportNotesMap && code <= kReportNotesHead) return "Notes Report";
    if (code == kReportIntakeExhaust) return "Intake / Exhaust Report";
    // Codes above 59 reach here only after the notes and intake / exhaust codes have been tested.
    if (code < 0 || code > 59) return "";
    const int kind = code / 10, number = code % 10;
    const std::string title = state.Prj.RepDefs[size_t(kind)][size_t(number)].Tit;
    // A stored title counts only if it is not blank. Otherwise a default is made from the kind and
    // the 1-based number; for example, code 23 with a blank title gives "(Compare Data Report 4)".
    if (!Trim(title).empty()) return title;
    const bool carb = kind >= 3;
    const std::string n = " " + std::to_string(number + 1) + ")";
    if (kind % 3 == 0) return "(One Test Data Report" + n;
    return carb ? "(Compare Carburetor Data Report" + n : "(Compare Data Report" + n;
}

bool BuildReport(ReportBuilder& b, int code, const std::string& comment)
{
    if (code >= 0 && code <= 59) {
        const int kind = code / 10, number = code % 10;
        const bool carb = kind >= 3;
        if (kind % 3 == 0) return OneTestReport(b, number, carb, comment);
        if (kind % 3 == 1) return CompareDataReport(b, number, carb, comment);
        return CompareAreaReport(b, number, carb, comment);
    }
    if (code >= kReportNotesMap && code <= kReportNotesHead) return NotesReport(b, code, comment);
    if (code == kReportIntakeExhaust) return IE_Report(b, comment);
    return false;
}

}  // namespace brantel
