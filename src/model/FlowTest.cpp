#include "model/FlowTest.h"

#include "model/BenchKind.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>

namespace brantel {

namespace {

float finiteOrZero(double v)
{
    const float f = static_cast<float>(v);
    return std::isfinite(f) ? f : 0.0f;
}

// Whole number as the stored files round it: halves to even.
long roundHalfEven(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 2.0e9) return 0;
    return static_cast<long>(std::nearbyint(v));
}

// Column a code addresses, or 0 when the code has none. Codes up to the
// second temperature are the columns themselves; reading also takes the
// range, meter and unused column by their own numbers.
int columnForCode(int code, bool reading)
{
    if (code >= 1 && code <= FlowCol::Temperature2) return code;
    if (reading && code >= FlowCol::Range && code <= FlowCol::Unused35) return code;
    for (int column : {FlowCol::Range, FlowCol::Meter, FlowCol::TumbleLeft, FlowCol::TumbleRight})
        if (code == FlowDataCode(column)) return column;
    return 0;
}

}  // namespace

FlowTest::FlowTest() : table_(1) { table_[0].fill(0.0f); }

// --- Reading table ----------------------------------------------------------------

void FlowTest::SetRecords(int n)
{
    n = std::clamp(n, 0, 32767);
    Row zero;
    zero.fill(0.0f);
    table_.resize(static_cast<size_t>(n) + 1, zero);
    records_ = static_cast<std::int16_t>(n);
}

void FlowTest::SetRecordLength()
{
    const TestCondition& c = Condition;
    switch (c.Kind) {
    case TestKind::Unset:
    case TestKind::ByDepression: recordLength_ = 10; break;
    case TestKind::Legacy1:
    case TestKind::ByLiftKeyedIn: recordLength_ = 9; break;
    case TestKind::ByLiftAuto:
    case TestKind::ByLiftManual:
    case TestKind::Carburetor: {
        int len = 11;
        if (c.Kind != TestKind::Carburetor) {
            if (c.PitotPerLift == -1) len += 1;
            else if (c.PitotPerLift > 0) len += c.PitotPerLift;
        }
        recordLength_ = static_cast<std::int16_t>(len);
        break;
    }
    case TestKind::PortMap: {
        int planes = 0;
        int len = 0;
        for (int n = 1; n <= TestCondition::kPlanes; ++n) {
            if (c.PlaneKind(n) == 0) continue;
            ++planes;
            len += c.PlaneRegionCnt(n) * 2 + 2;
        }
        SetRecords(planes);
        recordLength_ = static_cast<std::int16_t>(std::clamp(len, 0, 32767));
        break;
    }
    default: break;
    }
}

float FlowTest::FlowData(int Index, int code) const
{
    if (Condition.Kind == TestKind::PortMap || Index < 0 || Index > records_) return 0.0f;
    const int col = columnForCode(code, true);
    return col ? cell(Index, col) : 0.0f;
}

void FlowTest::SetFlowData(int Index, int code, double value)
{
    if (Condition.Kind == TestKind::PortMap || Index < 0 || Index > records_) return;
    const int col = columnForCode(code, false);
    // Values reach the table only through this setter and SetFDataForClone: a
    // NaN or infinite value would spread through every derived column and into
    // the stored files, so it is stored as 0.
    if (col) cell(Index, col) = finiteOrZero(value);
}

float FlowTest::FDataForClone(int column, int row) const
{
    if (column < 1 || column > kColumns || row < 0 || row > records_) return 0.0f;
    return cell(row, column);
}

void FlowTest::SetFDataForClone(int column, int row, double value)
{
    if (column < 1 || column > kColumns || row < 0 || row > records_) return;
    cell(row, column) = finiteOrZero(value);
}

// --- Notes ---------------------------------------------------------------------------

namespace {

// Bytes of the UTF-8 character starting at s[i]; a byte that does not start
// a whole character counts as a character of its own.
size_t utf8CharLength(std::string_view s, size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + len > s.size()) return 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return len;
}

// The characters of the text, each as its bytes.
std::vector<std::string_view> utf8Characters(std::string_view s)
{
    std::vector<std::string_view> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8CharLength(s, i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

void FlowTest::SetNotes(const std::string& text)
{
    // Lines are counted in characters (the file formats hold one byte per
    // character), so a line with accented letters holds as many as any other.
    const size_t L = kNoteLineLength;
    const std::vector<std::string_view> ch = utf8Characters(text);
    const size_t n = ch.size();
    auto isLineEnd = [&](size_t i) { return ch[i] == "\r" || ch[i] == "\n"; };
    std::string result;
    result.reserve(L * kNoteLines);
    size_t pos = 0;
    for (int line = 0; line < kNoteLines; ++line) {
        size_t brk = pos;
        while (brk < n && !isLineEnd(brk)) ++brk;
        size_t from = pos, to = pos;  // the characters of this line: ch[from, to)
        if (brk < n && brk - pos <= L) {
            to = brk;
            pos = brk + 1;
            if (ch[brk] == "\r" && pos < n && ch[pos] == "\n") ++pos;
        } else {
            // No line end within reach: cut at a word boundary.
            const size_t candEnd = std::min(n, pos + L);
            const bool full = candEnd - pos == L;
            // A full line that ends the text, or that a blank follows, fits
            // as it stands.
            if (full && (candEnd == n || ch[candEnd] == " ")) {
                to = candEnd;
                pos = std::min(candEnd + 1, n);
            } else if (!full) {
                // The rest of the text fits: the blank padding is its last blank.
                to = candEnd;
                pos = n;
            } else {
                size_t blank = candEnd;
                for (size_t i = candEnd; i > pos; --i)
                    if (ch[i - 1] == " ") {
                        blank = i - 1;
                        break;
                    }
                if (blank != candEnd) {
                    to = blank;
                    pos = blank + 1;
                } else {
                    to = candEnd;
                    pos = candEnd;
                }
            }
        }
        for (size_t i = from; i < to; ++i)
            // A CR or LF left in a cut line would break the fixed layout.
            result += isLineEnd(i) ? std::string_view(" ") : ch[i];
        result.append(L - (to - from), ' ');
    }
    fullLineNotes_ = std::move(result);
}

std::vector<std::string> FlowTest::NoteLines() const
{
    const std::string& s = fullLineNotes_;
    const size_t L = kNoteLineLength;
    // Notes stored before lines were counted in characters are 513 bytes of
    // 57-byte lines, each ending on a character boundary; they read as then.
    bool byBytes = s.size() == L * kNoteLines;
    for (size_t k = 1; byBytes && k < size_t(kNoteLines); ++k)
        byBytes = (static_cast<unsigned char>(s[k * L]) & 0xC0) != 0x80;
    std::vector<std::string> lines;
    size_t pos = 0;
    for (int line = 0; line < kNoteLines; ++line) {
        size_t end = pos;
        if (byBytes) {
            end = std::min(s.size(), pos + L);
        } else {
            for (size_t chars = 0; chars < L && end < s.size(); ++chars) end += utf8CharLength(s, end);
        }
        std::string text = s.substr(pos, end - pos);
        const size_t last = text.find_last_not_of(' ');
        text.erase(last == std::string::npos ? 0 : last + 1);
        lines.push_back(std::move(text));
        pos = end;
    }
    return lines;
}

std::string FlowTest::Notes() const
{
    std::string out;
    for (const std::string& line : NoteLines()) {
        out += line;
        out += "\r\n";
    }
    return out;
}

void FlowTest::SetName(const std::string& name)
{
    const size_t b = name.find_first_not_of(' ');
    if (b == std::string::npos) {
        Condition.Name.clear();
        return;
    }
    const size_t e = name.find_last_not_of(' ');
    Condition.Name = name.substr(b, e - b + 1);
}

// --- Bench -------------------------------------------------------------------------------

int FlowTest::BenchBrand() const
{
    const BenchKindInfo* b = FindBenchKind(BenchKind);
    return b ? b->Brand : BenchBrand::General;
}

int FlowTest::MaxRange()
{
    if (BenchKind == BenchKind::DwyerDS) {
        long n = roundHalfEven(intakeCal_[10]);
        if (n < 0 || n > 3) {
            intakeCal_[10] = 1.0f;
            n = 1;
        }
        return static_cast<int>(n);
    }
    const BenchKindInfo* b = FindBenchKind(BenchKind);
    return b ? b->MaxRange : 1;
}

float FlowTest::IERangeCal(int i) const
{
    if (i >= 1 && i <= kRangeCals) return intakeCal_[i];
    if (i <= -1 && i >= -kRangeCals) return exhaustCal_[-i];
    return 0.0f;
}

void FlowTest::SetIERangeCal(int i, double v)
{
    if (i >= 1 && i <= kRangeCals) intakeCal_[i] = finiteOrZero(v);
    else if (i <= -1 && i >= -kRangeCals) exhaustCal_[-i] = finiteOrZero(v);
}

float FlowTest::IntakeRangeCal(int i) const { return (i >= 1 && i <= kRangeCals) ? intakeCal_[i] : 0.0f; }
void FlowTest::SetIntakeRangeCal(int i, double v)
{
    if (i >= 1 && i <= kRangeCals) intakeCal_[i] = finiteOrZero(v);
}
float FlowTest::ExhaustRangeCal(int i) const { return (i >= 1 && i <= kRangeCals) ? exhaustCal_[i] : 0.0f; }
void FlowTest::SetExhaustRangeCal(int i, double v)
{
    if (i >= 1 && i <= kRangeCals) exhaustCal_[i] = finiteOrZero(v);
}

// --- Venturi groups ----------------------------------------------------------------------

int FlowTest::VenturiRecsFirst(int intVentNo) const
{
    return (intVentNo >= 0 && intVentNo <= 5) ? groups_[intVentNo].First : 0;
}

int FlowTest::VenturiRecsCount(int intVentNo) const
{
    return (intVentNo >= 0 && intVentNo <= 5) ? groups_[intVentNo].Count : 0;
}

// Corrected flow of one venturi group at a depression, searched along the
// group's records in depression order the way the depression-axis curves are:
// below the group's first depression there is no value, between two records
// the flow is interpolated linearly.
bool FlowTest::carbFlowAtDepression(int group, double depression, double& flow) const
{
    const VenturiGroup& g = groups_[group];
    for (int k = 0; k < g.Count; ++k) {
        const int r = g.First + k;
        if (r < 1 || r > records_) return false;
        const double x1 = cell(r, FlowCol::Depression);
        const double y1 = cell(r, FlowCol::CCFM);
        const double x0 = k == 0 ? 0.0 : static_cast<double>(cell(r - 1, FlowCol::Depression));
        const double y0 = k == 0 ? 0.0 : static_cast<double>(cell(r - 1, FlowCol::CCFM));
        const bool bracket = (depression >= x0 && depression <= x1) || (depression <= x0 && depression >= x1);
        if (!bracket) continue;
        if (x1 == depression) {
            flow = y1;
            return true;
        }
        if (k == 0) return false;
        flow = x1 == x0 ? 0.0 : y0 + (y1 - y0) * (depression - x0) / (x1 - x0);
        return true;
    }
    return false;
}

void FlowTest::SortCarbTestRecords()
{
    if (Condition.Kind != TestKind::Carburetor || records_ < 1) return;

    // 1-2: by venturi number, then by depression; equal keys keep their order.
    std::stable_sort(table_.begin() + 1, table_.end(), [](const Row& a, const Row& b) {
        if (a[FlowCol::VenturiID] != b[FlowCol::VenturiID]) return a[FlowCol::VenturiID] < b[FlowCol::VenturiID];
        return a[FlowCol::Depression] < b[FlowCol::Depression];
    });

    // 3: rebuild the groups.
    groups_.fill(VenturiGroup{});
    for (int r = 1; r <= records_; ++r) {
        const long v = roundHalfEven(cell(r, FlowCol::VenturiID));
        if (v < 0 || v > 4) continue;
        VenturiGroup& g = groups_[v];
        if (g.Count == 0) g.First = static_cast<std::int16_t>(r);
        ++g.Count;
    }

    // 4: a single-venturi carburetor measured as venturi 0 shows as venturi 1.
    if (Condition.CarbVenturis == 1) groups_[1] = groups_[0];

    // 5: the group of the record with the highest depression carries the total.
    double highest = 0.0;
    int top = 0;
    for (int r = 1; r <= records_; ++r) {
        if (cell(r, FlowCol::Depression) > highest) {
            highest = cell(r, FlowCol::Depression);
            top = r;
        }
    }
    if (top > 0) {
        const long v = roundHalfEven(cell(top, FlowCol::VenturiID));
        if (v >= 0 && v <= 4) groups_[5] = groups_[v];
    }

    // 6: total flow of the carburetor at each of those records' depressions.
    const VenturiGroup total = groups_[5];
    for (int k = 0; k < total.Count; ++k) {
        const int r = total.First + k;
        if (r < 1 || r > records_) break;
        if (Condition.CarbVenturis > 1) {
            double sum = 0.0;
            for (int v = 1; v <= 4; ++v) {
                double q = 0.0;
                if (carbFlowAtDepression(v, cell(r, FlowCol::Depression), q)) sum += q;
            }
            cell(r, FlowCol::CarbTotalFlow) = finiteOrZero(sum);
        } else {
            cell(r, FlowCol::CarbTotalFlow) = cell(r, FlowCol::CCFM);
        }
    }
}

// --- Record operations -----------------------------------------------------------------------

void FlowTest::InsertRow(int RowToInsert)
{
    if (RowToInsert < 1 || RowToInsert > records_ || records_ >= 32767) return;
    const Row copy = table_[RowToInsert];
    table_.insert(table_.begin() + RowToInsert, copy);
    ++records_;
}

void FlowTest::DeleteRow(int RowToDelete)
{
    if (RowToDelete < 1 || RowToDelete > records_) return;
    table_.erase(table_.begin() + RowToDelete);
    --records_;
}

double FlowTest::AverageDepression() const
{
    if (!TestKind::HasRecords(Condition.Kind) || records_ <= 0) return 0.0;
    double sum = 0.0;
    for (int r = 1; r <= records_; ++r) sum += cell(r, FlowCol::Depression);
    return sum / records_;
}

namespace {

template <typename Better>
double extremeAirSpeed(const FlowTest& t, bool startAtZero, Better better)
{
    const TestCondition& c = t.Condition;
    bool first = true;
    double best = 0.0;
    auto visit = [&](double v) {
        if (first && !startAtZero) best = v;
        else if (better(v, best)) best = v;
        first = false;
    };
    if (c.Kind == TestKind::ByLiftManual && c.PitotPerLift > 0) {
        // Only the twelve pitot columns hold air speeds.
        const int last = FlowCol::Pitot(std::min<int>(c.PitotPerLift, FlowCol::kPitots));
        for (int r = 1; r <= t.Records(); ++r)
            for (int col = FlowCol::Pitot(1); col <= last; ++col) visit(t.FDataForClone(col, r));
    } else if (c.Kind == TestKind::PortMap) {
        for (int p = 1; p <= TestCondition::kPlanes; ++p) {
            const int regions = std::min(c.PlaneRegionCnt(p), PlaneRecord::kRegions);
            for (int g = 1; g <= regions; ++g) visit(c.PlaneVelocity(p, g));
        }
    }
    return best;
}

}  // namespace

double FlowTest::MaxAirSpeed() const
{
    return extremeAirSpeed(*this, true, [](double v, double best) { return v > best; });
}

double FlowTest::MinAirSpeed() const
{
    return extremeAirSpeed(*this, false, [](double v, double best) { return v < best; });
}

// --- Copy and compare ---------------------------------------------------------------------------

void FlowTest::Clone(const FlowTest& OldOne)
{
    if (this == &OldOne) return;
    const bool editing = BeingEdited;
    *this = OldOne;
    BeingEdited = editing;
}

bool FlowTest::SameAs(const FlowTest& Reference) const
{
    const FlowTest& r = Reference;
    if (!Condition.SameAs(r.Condition)) return false;
    for (int v = 1; v <= 5; ++v)
        if (!(groups_[v] == r.groups_[v])) return false;
    if (intakeCal_ != r.intakeCal_ || exhaustCal_ != r.exhaustCal_) return false;
    if (BenchFileName != r.BenchFileName || BenchKind != r.BenchKind || InDB != r.InDB || TestID != r.TestID ||
        CustomerID != r.CustomerID || Operator != r.Operator || AvgCfm != r.AvgCfm || MaxCfm != r.MaxCfm ||
        fullLineNotes_ != r.fullLineNotes_ || pathFile_ != r.pathFile_ || PlotColor != r.PlotColor ||
        recordLength_ != r.recordLength_ || records_ != r.records_)
        return false;
    if (Condition.Kind == TestKind::PortMap) return true;
    for (int row = 0; row <= records_; ++row)
        for (int col = 1; col <= kColumns; ++col)
            if (cell(row, col) != r.cell(row, col)) return false;
    return true;
}

}  // namespace brantel
