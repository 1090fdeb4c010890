/*
 * Binds a grid of cells to a flow test so that readings can be typed, shown and written back.
 * Rules keyed on the bench kind and test kind decide which column kinds appear and their titles,
 * units, decimals and unit conversions; kindToCol_ and colToKind_ map between kinds and grid
 * columns and must agree. ConfigureSheet must run before FillSheet, DataChange or the cell-change
 * handler do anything useful, and it sets configured_, which gates the handler and the saving of
 * column order. Typed cells become internal values through readCell, and computeRow derives each
 * row's flows and caches its values in retrieved_ by row and kind. RetreiveSheet then sorts the
 * complete rows into the test's records. attach hooks the grid's cell-change and column-move
 * callbacks to this object, and the destructor unhooks them.
 */
#include "acquisition/FlowTestSheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "model/BenchKind.h"
#include "model/FlowCalc.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"

namespace brantel {

namespace {

using namespace ColumnKind;

// Blanks are tested through unsigned char because std::isspace is undefined for negative char
// values other than EOF; an all-blank text gives an empty string.
std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// Takes a copy and upper-cases it byte by byte, so range and venturi entries match in either case.
std::string Upper(std::string s)
{
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A linear search of a short literal list of kinds or bench codes.
bool In(int v, std::initializer_list<int> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

// The Flow Data benches but the FD375KD, whose meter shows like the JKM's.
bool FlowDataCalibrated(int bench)
{
    return In(bench, {BenchKind::FlowDataRegular, BenchKind::FlowDataLarge, BenchKind::FlowDataLSQFit,
                      BenchKind::FlowDataHighFlow, BenchKind::FlowData2Temp});
}

// Benches whose range column shows the letter alone.
bool LetterOnlyRange(int bench)
{
    return FlowDataCalibrated(bench) || In(bench, {BenchKind::FD375KD, BenchKind::JKMStandard, BenchKind::MeriamLFE});
}

// Benches whose meter reads a flow as inches of water.
bool MeterFlowInches(int bench)
{
    return In(bench, {BenchKind::FD375KD, BenchKind::JKMStandard, BenchKind::DwyerDS, BenchKind::MeriamLFE});
}

// Benches whose meter reading is a length (inches of water, or of an
// inclined manometer), converted to millimetres in a metric system.
bool MeterIsLength(int bench) { return LetterOnlyRange(bench) || bench == BenchKind::PitotAndPipe; }

// A number typed into a cell; text that is not a number counts as 0.
double ParseNumber(const std::string& text)
{
    // strtod reads the longest number at the start and ignores the rest, so "3.5 in" gives 3.5;
    // when no number is found, end stays at the start and the result is 0.
    const std::string t = Trim(text);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end == t.c_str() ? 0.0 : v;
}

// The whole number at the start of a text (blanks skipped), like a
// forgiving number reader; 0 when there is none.
long LeadingWhole(const std::string& text)
{
    const std::string t = Trim(text);
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // Text with no number, or one that does not fit, gives 0, so that the long conversion below
    // never sees an infinity or NaN.
    if (end == t.c_str() || !std::isfinite(v)) return 0;
    // Any magnitude above 1e9, negative ones included, gives +1e9, which keeps the truncation
    // within range of a long.
    if (std::fabs(v) > 1e9) return 1000000000L;
    // Truncates toward zero: "7.9" gives 7 and "-2.5" gives -2.
    return long(std::trunc(v));
}

}  // namespace

// ---------------------------------------------------------------------------
// Range and venturi texts

std::string SheetRangeText(float range, int benchKind)
{
    // A positive range takes the letter I, and zero or a negative range takes E.
    const std::string letter = range > 0 ? "I" : "E";
    if (LetterOnlyRange(benchKind)) return letter;
    // The number is the rounded magnitude, so -2.6 shows as "E3".
    return letter + std::to_string(std::lround(std::fabs(double(range))));
}

// The first character is the letter, and up to nine characters after it are read as the range
// number. "e 3" is upper-cased, " 3" gives 3, and the result is -3. A bare "I" gives 0, which
// becomes 1.
int ParseRangeText(const std::string& text)
{
    const std::string t = Upper(Trim(text));
    if (t.empty()) return 0;
    long n = std::labs(LeadingWhole(t.substr(1, 9)));
    // A missing number, or one above 20, falls back to 1, so a recognised letter never gives 0.
    if (n == 0 || n > 20) n = 1;
    if (t[0] == 'E') return -int(n);
    if (t[0] == 'I') return int(n);
    return 0;
}

// Rewrites a typed range into the sheet's standard form. An unknown letter parses to 0, so it
// becomes "E". A number outside 1 to maxRange becomes 1: "I7" with maxRange 5 gives "I1", and "X"
// gives "E1".
std::string CanonicalRangeText(const std::string& entry, int maxRange, int benchKind)
{
    const int n = ParseRangeText(entry);
    const std::string letter = n > 0 ? "I" : "E";
    if (LetterOnlyRange(benchKind)) return letter;
    int m = std::abs(n);
    if (m < 1 || m > maxRange) m = 1;
    return letter + std::to_string(m);
}

// Venturis are numbered 1 to 4. The front names give 1 and the rear names give 3, so a two-venturi
// entry lands on the first venturi of its pair. Anything unrecognised, "ALL" included, gives 0.
int ParseVenturiText(const std::string& text)
{
    const std::string t = Upper(Trim(text));
    if (t == "LF" || t == "FRONT" || t == "F" || t == "FR") return 1;
    if (t == "RF") return 2;
    if (t == "LR" || t == "REAR" || t == "R") return 3;
    if (t == "RR") return 4;
    return 0;
}

// The inverse of ParseVenturiText for the carburetor's venturi count. With two venturis, 1 or 2
// shows "F" and 3 or 4 shows "R". Venturi 0, or any count other than 2 or 4, shows "ALL", which
// parses back to 0.
std::string VenturiText(int venturi, int venturiCount)
{
    if (venturiCount == 4) {
        switch (venturi) {
        case 1: return "LF";
        case 2: return "RF";
        case 3: return "LR";
        case 4: return "RR";
        default: break;
        }
    } else if (venturiCount == 2) {
        if (venturi == 1 || venturi == 2) return "F";
        if (venturi == 3 || venturi == 4) return "R";
    }
    return "ALL";
}

// ---------------------------------------------------------------------------
// Construction

FlowTestSheet::FlowTestSheet(SheetModel& sheet, const SheetSettings& settings) : sheet_(sheet), settings_(settings)
{
    attach();
}

// Takes its settings from the application state. A font size below 7 becomes 9. The column order
// and printout selections are pointers into state.Prj, so saved column moves go straight into the
// project and the state must outlive this sheet.
FlowTestSheet::FlowTestSheet(SheetModel& sheet, AppState& state) : sheet_(sheet)
{
    settings_.Units = UnitSettings(state.UnitSystem, state.CarbDeprInMercury);
    settings_.FontSize = state.Prj.FontSz >= 7 ? state.Prj.FontSz : 9;
    settings_.AuxName = state.Prj.AuxName;
    settings_.ColumnOrder = &state.Prj.KbdColOrd;
    settings_.PrintoutCurves = &state.Prj.CH;
    attach();
}

void FlowTestSheet::attach()
{
    // The private order starts as the identity (kind k at position k), so savedOrder has a valid
    // fallback when no shared order is given.
    std::iota(ownOrder_.begin(), ownOrder_.end(), std::int16_t(0));
    // The callbacks capture this, which is why the destructor must clear them before the object
    // goes.
    sheet_.CellChange = [this](int oldRow, int oldCol, int newRow, int newCol) {
        OnCellChange(oldRow, oldCol, newRow, newCol);
    };
    sheet_.ColumnMove = [this](int from, int to) { OnColumnMove(from, to); };
}

FlowTestSheet::~FlowTestSheet()
{
    // A destructor must not let an exception out, so a failure while saving the column order is
    // swallowed.
    try {
        if (configured_) CaptureColumnOrder();
    } catch (...) {
    }
    // Cleared so the grid never calls back into a destroyed sheet.
    sheet_.CellChange = nullptr;
    sheet_.ColumnMove = nullptr;
}

// ---------------------------------------------------------------------------
// Column rules

int FlowTestSheet::testKind() const
{
    // With no test attached, the kind recorded by the last ConfigureSheet keeps the column rules
    // stable.
    if (!test_) return configuredKind_;
    const int k = test_->Condition.Kind;
    // Exchange-lift tests follow the manual by-lift rules everywhere.
    return k == TestKind::ExchangeLift ? TestKind::ByLiftManual : k;
}

bool FlowTestSheet::isCarb() const { return testKind() == TestKind::Carburetor; }
bool FlowTestSheet::keyedIn() const { return testKind() == TestKind::ByLiftKeyedIn; }

// The nonzero diameter guard keeps the divisions in toDisplay and AdjustForUseDlgChange from
// dividing by zero.
bool FlowTestSheet::liftAsRatio() const
{
    return test_ && test_->Condition.UseLDRatio && test_->Condition.ValveDiameter() != 0;
}

// A pitot count of -1 on a manual by-lift test makes the first velocity column show a pressure
// instead of a speed.
bool FlowTestSheet::pitotPressureMode() const
{
    return test_ && testKind() == TestKind::ByLiftManual && test_->Condition.PitotPerLift == -1;
}

// Maps a column kind to the record curve that stores it; the test kind argument is not used.
// Range, meter and tumble values go through FlowDataCode. Unknown kinds give curve 0, and Vel1 to
// Vel12 give pitots 1 to 12.
int FlowTestSheet::RecordCurve(int kind, int /*testKind*/)
{
    switch (kind) {
    case Lift: return FlowCol::Lift;
    case Depr: return FlowCol::Depression;
    case Temp: return FlowCol::Temperature1;
    case Temp2: return FlowCol::Temperature2;
    case Range: return FlowDataCode(FlowCol::Range);
    case Meter: return FlowDataCode(FlowCol::Meter);
    case ACFM: return FlowCol::ACFM;
    case CCFM: return FlowCol::CCFM;
    case ActualDepr: return FlowCol::ActualDepression;
    case Extra: return FlowCol::Aux;
    case Swirl: return FlowCol::Swirl;
    case Booster: return FlowCol::Booster;
    case Venturi: return FlowCol::VenturiID;
    case RH: return FlowCol::Temperature2;  // the humidity sensor's reading takes the second temperature's place
    case TumbleL: return FlowDataCode(FlowCol::TumbleLeft);
    case TumbleR: return FlowDataCode(FlowCol::TumbleRight);
    default:
        if (kind >= Vel1 && kind <= Vel12) return FlowCol::Pitot(kind - Vel1 + 1);
        return 0;
    }
}

// Decides whether a column kind is shown for the current bench and test kind; ConfigureSheet shows
// only the kinds this accepts.
bool FlowTestSheet::kindVisible(int kind) const
{
    const int bench = benchKind();
    const bool carb = isCarb(), keyed = keyedIn();
    switch (kind) {
    case No: return true;
    case Lift: return !carb;
    case Depr: return true;
    case Temp: return bench != BenchKind::Brantel;
    case Temp2:
        return !keyed && In(bench, {BenchKind::SF110, BenchKind::FlowData2Temp, BenchKind::SonicFlow, BenchKind::RR105,
                                    BenchKind::FMA});
    case Range: return bench != BenchKind::Brantel && !keyed;
    case Meter: return bench != BenchKind::MiradoD && bench != BenchKind::Brantel && !keyed;
    case ACFM: return bench == BenchKind::Brantel || !keyed;
    case CCFM: return true;
    case ActualDepr: return true;
    case Extra: return true;
    case Swirl: return !carb;
    case Booster: return carb;
    case Venturi: return carb;
    // The humidity column needs both the MeriamLFE bench and an attached test whose eighth intake
    // range calibration is nonzero.
    case RH: return bench == BenchKind::MeriamLFE && test_ && test_->IntakeRangeCal(8) != 0;
    case TumbleL:
    case TumbleR: return !carb;
    default: break;
    }
    // Velocity columns never show on a Brantel bench. Outside a real-time test, all twelve show on
    // any non-carburetor test. In a real-time test, a manual by-lift test with a pitot count of -1
    // or -2 shows only Vel1; otherwise Vel1 up to the pitot count shows, for example Vel1 to Vel3
    // for a count of 3.
    if (kind >= Vel1 && kind <= Vel12) {
        if (bench == BenchKind::Brantel) return false;
        const int n = kind - Vel1 + 1;
        if (!RealTimeTest) return !carb;
        const int pitots = test_ ? test_->Condition.PitotPerLift : 0;
        if (testKind() == TestKind::ByLiftManual && (pitots == -1 || pitots == -2)) return n == 1;
        return !carb && pitots >= n;
    }
    return false;
}

// The number of decimals each column shows. It feeds format, so it also sets the rounding applied
// to displayed values and proposals.
int FlowTestSheet::decimals(int kind) const
{
    const UnitSettings& u = settings_.Units;
    const bool metric = u.AnyMetric();
    const int bench = benchKind();
    switch (kind) {
    case No: return 0;
    case Lift: return metric ? 2 : 4;
    case Depr:
    case ActualDepr:
    case Booster: return u.FullMetric() ? 0 : 2;
    case Temp:
    case Temp2: return 1;
    case Meter:
        if (MeterFlowInches(bench)) return metric ? 1 : 3;
        if (bench == BenchKind::AirSpeed) return metric ? 0 : 1;
        if (bench == BenchKind::PitotAndPipe) return metric ? 0 : 2;
        if (FlowDataCalibrated(bench)) return metric ? 2 : 4;
        return 2;
    case ACFM:
    // Unit system 2 shows three decimals for flows and the others show one.
    case CCFM: return u.UnitSystem == 2 ? 3 : 1;
    case Extra: return bench == BenchKind::MeriamLFE ? 2 : 5;
    case Swirl: return 0;
    case RH: return 2;
    case TumbleL:
    case TumbleR: return 0;
    default: break;
    }
    if (kind >= Vel1 && kind <= Vel12) {
        if (pitotPressureMode()) return metric ? 1 : 2;
        return metric ? 0 : 1;
    }
    return 0;
}

// Builds the grid's number pattern from the decimals, for example "#0.000" for three and "#0" for
// none. Range and venturi get none because they are shown as text.
std::string FlowTestSheet::format(int kind) const
{
    if (kind == Range || kind == Venturi) return "";
    const int d = decimals(kind);
    return d == 0 ? "#0" : "#0." + std::string(size_t(d), '0');
}

// ConfigureSheet sizes each column from the length of its title, so the padded titles such as "
// LIFT " give wider columns. unit() also compares against the meter title.
std::string FlowTestSheet::title(int kind) const
{
    const int bench = benchKind();
    const UnitSettings& u = settings_.Units;
    const std::string U = u.AnyMetric() ? "mm" : "INCH";
    switch (kind) {
    case No: return "No.";
    case Lift: return " LIFT ";
    case Depr: return " DEPR";
    case Temp:
        if (keyedIn()) return "TEMP";
        if (bench == BenchKind::RR105) return "R TEMP";
        if (In(bench, {BenchKind::SF110, BenchKind::SonicFlow, BenchKind::FMA})) return "U TEMP";
        return "TEMP";
    case Temp2:
        if (bench == BenchKind::RR105) return "F TEMP";
        if (bench == BenchKind::FlowData2Temp) return "HEAD TEMP";
        return "L TEMP";
    case Range: return "RANGE";
    case Meter:
        if (MeterFlowInches(bench)) return "FLOW " + U;
        if (bench == BenchKind::AirSpeed) return "AIR SPEED";
        if (bench == BenchKind::PitotAndPipe) return "INCLINED " + U;
        if (FlowDataCalibrated(bench)) return "FLOW " + U;
        return "PERCENT";
    case ACFM: return u.UnitSystem == 2 ? "ACMM" : u.UnitSystem == 3 ? "ALPS" : "ACFM";
    case CCFM: return u.UnitSystem == 2 ? "CCMM" : u.UnitSystem == 3 ? "CLPS" : "CCFM";
    case ActualDepr: return "ACTUAL DEPR";
    case Extra: return settings_.AuxName.empty() ? "EXTRA" : settings_.AuxName;
    case Swirl: return "SWIRL";
    case Booster: return "BOOSTER";
    case Venturi: return " VENTURI ";
    case RH: return "  RH  ";
    case TumbleL: return "TUMBLE L";
    case TumbleR: return "TUMBLE R";
    default: break;
    }
    if (kind >= Vel1 && kind <= Vel12) return "VEL " + std::to_string(kind - Vel1 + 1);
    return "";
}

std::string FlowTestSheet::unit(int kind) const
{
    const UnitSettings& u = settings_.Units;
    const int bench = benchKind();
    const std::string water = u.FullMetric() ? "mm H2O" : "in H2O";
    const std::string carbDepr = u.CarbDeprInMercury ? (u.FullMetric() ? "mm Hg" : "in Hg") : water;
    switch (kind) {
    case Lift: return liftAsRatio() ? "L/D" : (u.AnyMetric() ? "mm" : "in");
    case Depr:
    case ActualDepr: return isCarb() ? carbDepr : water;
    case Booster: return carbDepr;
    case Temp:
    case Temp2:
        return u.AnyMetric() ? "\xC2\xB0"
                               "C"
                             : "\xC2\xB0"
                               "F";
    case Meter:
        if (bench == BenchKind::AirSpeed) return u.AnyMetric() ? "m/s" : "ft/s";
        // The percent unit follows the meter title's fallback, so any bench not named above gets
        // "%".
        if (title(Meter) == "PERCENT") return "%";
        return "";
    case ACFM:
    case CCFM: return u.UnitSystem == 2 ? "m\xC2\xB3/min" : u.UnitSystem == 3 ? "l/s" : "ft\xC2\xB3/min";
    case Extra: return bench == BenchKind::MeriamLFE ? (u.AnyMetric() ? "mm" : "in") : "";
    case RH: return "%";
    default: break;
    }
    if (kind >= Vel1 && kind <= Vel12) return pitotPressureMode() ? water : (u.AnyMetric() ? "m/s" : "ft/s");
    return "";
}

// Converts an internal value to what the column shows. As a ratio, a lift of 0.5 with a valve
// diameter of 2.0 shows 0.25. Depression uses the carburetor conversion on carburetor tests, and
// the meter converts as a length or as a speed depending on the bench.
float FlowTestSheet::toDisplay(int kind, float v) const
{
    const UnitSettings& u = settings_.Units;
    const int bench = benchKind();
    switch (kind) {
    case Lift:
        if (liftAsRatio()) return float(double(v) / double(test_->Condition.ValveDiameter()));
        return LiftToDisplay(v, u);
    case Depr:
    case ActualDepr: return isCarb() ? CarbDepressionToDisplay(v, u) : DepressionToDisplay(v, u);
    case Booster: return CarbDepressionToDisplay(v, u);
    case Temp:
    case Temp2: return TemperatureToDisplay(v, u);
    case Meter:
        if (MeterIsLength(bench)) return LengthToDisplay(v, u);
        if (bench == BenchKind::AirSpeed) return VelocityToDisplay(v, u);
        return v;
    case ACFM:
    case CCFM: return FlowToDisplay(v, u);
    case Extra: return bench == BenchKind::MeriamLFE ? LengthToDisplay(v, u) : v;
    default: break;
    }
    if (kind >= Vel1 && kind <= Vel12) return pitotPressureMode() ? DepressionToDisplay(v, u) : VelocityToDisplay(v, u);
    return v;
}

// The exact inverse of toDisplay, case for case. readCell relies on this pairing to turn a typed
// number back into the stored unit.
float FlowTestSheet::fromDisplay(int kind, float v) const
{
    const UnitSettings& u = settings_.Units;
    const int bench = benchKind();
    switch (kind) {
    case Lift:
        if (liftAsRatio()) return float(double(v) * double(test_->Condition.ValveDiameter()));
        return LiftFromDisplay(v, u);
    case Depr:
    case ActualDepr: return isCarb() ? CarbDepressionFromDisplay(v, u) : DepressionFromDisplay(v, u);
    case Booster: return CarbDepressionFromDisplay(v, u);
    case Temp:
    case Temp2: return TemperatureFromDisplay(v, u);
    case Meter:
        if (MeterIsLength(bench)) return LengthFromDisplay(v, u);
        if (bench == BenchKind::AirSpeed) return VelocityFromDisplay(v, u);
        return v;
    case ACFM:
    case CCFM: return FlowFromDisplay(v, u);
    case Extra: return bench == BenchKind::MeriamLFE ? LengthFromDisplay(v, u) : v;
    default: break;
    }
    if (kind >= Vel1 && kind <= Vel12)
        return pitotPressureMode() ? DepressionFromDisplay(v, u) : VelocityFromDisplay(v, u);
    return v;
}

// Range and venturi are turned into text, with the venturi rounded to a whole number. With no test
// the venturi count is 0, so every venturi shows "ALL".
std::string FlowTestSheet::displayText(int kind, float internal) const
{
    if (kind == Range) return SheetRangeText(internal, benchKind());
    if (kind == Venturi) return VenturiText(int(std::lround(internal)), test_ ? test_->Condition.CarbVenturis : 0);
    return SheetModel::FormatValue(toDisplay(kind, internal), format(kind));
}

// Column 0, which holds the row numbers, and columns past the last visible one give kind 0.
int FlowTestSheet::KindOf(int col) const
{
    if (col < 1 || col > visibleCount_) return 0;
    return colToKind_[size_t(col)];
}

// Reads the shared order, or the private one when there is none. Entries 1 to Count must be a
// permutation of 1 to Count. A duplicate, a 0 or an out-of-range position resets the whole order
// to the identity, so a damaged project still gets a usable layout.
std::array<std::int16_t, 30> FlowTestSheet::savedOrder() const
{
    std::array<std::int16_t, 30> o = settings_.ColumnOrder ? *settings_.ColumnOrder : ownOrder_;
    std::array<bool, 30> seen{};
    bool valid = true;
    for (int k = 1; k <= Count; ++k) {
        const int p = o[size_t(k)];
        if (p < 1 || p > Count || seen[size_t(p)]) {
            valid = false;
            break;
        }
        seen[size_t(p)] = true;
    }
    if (!valid) std::iota(o.begin(), o.end(), std::int16_t(0));
    return o;
}

// ---------------------------------------------------------------------------
// Configure and fill

void FlowTestSheet::ConfigureSheet(bool Editable)
{
    // Remembered so testKind still answers if the test is detached later.
    configuredKind_ = testKind();
    const int bench = benchKind();
    const std::array<std::int16_t, 30> order = savedOrder();
    std::vector<int> kinds;
    for (int k = 1; k <= Count; ++k)
        if (kindVisible(k)) kinds.push_back(k);
    // Kinds are placed by their saved position; the stable sort keeps kind order among equal
    // positions.
    std::stable_sort(kinds.begin(), kinds.end(), [&](int a, int b) { return order[size_t(a)] < order[size_t(b)]; });

    sheet_.SetRedraw(false);
    sheet_.FontSize = settings_.FontSize;
    sheet_.EnterAsDownArrow = false;
    // One column more than there are visible kinds, because column 0 holds the row numbers.
    sheet_.SetColCount(int(kinds.size()) + 1);
    // A stored test of more readings than may be typed (imported tests hold
    // many more) is shown whole: the sheet grows to its readings.
    dataRows_ = std::max(kRows, test_ ? test_->Records() : 0);
    // One row more than there are data rows, because row 0 holds the titles.
    sheet_.SetRowCount(dataRows_ + 1);
    // retrieved_ is indexed by row from 1 and by kind, and is sized to match the rows.
    retrieved_.assign(size_t(dataRows_) + 1, {});
    sheet_.ClearAll();
    // Both maps are cleared, so a hidden kind maps to column 0, which the other methods treat as
    // absent.
    kindToCol_.fill(0);
    colToKind_.fill(0);
    visibleCount_ = int(kinds.size());

    // Widths are 16 units per character per point of font size: at size 9 that is 144 per
    // character and 432 for the number column.
    const int perChar = 16 * settings_.FontSize;
    sheet_.SetColWidth(0, perChar * 3);
    sheet_.SetColEditable(0, false);
    for (size_t i = 0; i < kinds.size(); ++i) {
        const int kind = kinds[i];
        const int col = int(i) + 1;
        kindToCol_[size_t(kind)] = col;
        colToKind_[size_t(col)] = kind;
        const std::string t = title(kind);
        sheet_.SetCellText(col, 0, t);
        bool editable = Editable && kind != No;
        // ACFM is typed only on the MiradoD bench, and CCFM only when keyed in or on a Brantel
        // bench. These are exactly the cases in which computeRow reads those cells as input rather
        // than filling them.
        if (kind == ACFM) editable = editable && bench == BenchKind::MiradoD;
        if (kind == CCFM) editable = editable && (keyedIn() || bench == BenchKind::Brantel);
        sheet_.SetColEditable(col, editable);
        sheet_.SetColFormat(col, format(kind));
        sheet_.SetColUnit(col, unit(kind));
        if (kind == Range) {
            sheet_.SetColEntryKind(col, LetterOnlyRange(bench) ? EntryKind::RangeLetter : EntryKind::RangeNumber);
            sheet_.SetColWidth(col, 700);
        } else if (kind == Venturi) {
            sheet_.SetColEntryKind(col, EntryKind::Venturi);
            sheet_.SetColWidth(col, perChar * int(t.size()));
        } else {
            sheet_.SetColEntryKind(col, EntryKind::Number);
            sheet_.SetColWidth(col, perChar * int(t.size()));
        }
        // Enter walks the cells a reading needs; the optional columns are
        // reached with Tab, the arrows or the mouse.
        const bool needed = In(kind, {Lift, Depr, Temp, Temp2, Range, Meter, ActualDepr, RH, Venturi, Booster}) ||
                            (kind == CCFM && editable) || (kind == ACFM && editable) ||
                            (kind == Extra && bench == BenchKind::MeriamLFE);
        sheet_.SetColSkipOnEnter(col, !needed);
    }
    // From here OnCellChange reacts and CaptureColumnOrder saves the layout.
    configured_ = true;
    sheet_.SetRedraw(true);
}

// Growth stops at kMaxRows. The resize keeps the existing cached rows and default-fills the new
// ones.
void FlowTestSheet::growTo(int rows)
{
    dataRows_ = std::min(rows, kMaxRows);
    sheet_.SetRowCount(dataRows_ + 1);
    retrieved_.resize(size_t(dataRows_) + 1);
}

// The number goes in column 0 and also in the No column when that is shown.
void FlowTestSheet::setNumber(int row)
{
    const std::string n = std::to_string(row);
    sheet_.SetCellText(0, row, n);
    if (const int c = ColumnOf(No)) sheet_.SetCellText(c, row, n);
}

void FlowTestSheet::FillSheet()
{
    if (!test_) return;
    const int bench = benchKind();
    // A test that holds more records than the sheet has rows widens the sheet, up to kMaxRows;
    // records beyond that are not shown.
    if (test_->Records() > dataRows_) growTo(test_->Records());
    usedRows_ = std::clamp(test_->Records(), 0, dataRows_);
    sheet_.SetRedraw(false);
    // Every data cell is blanked first so that nothing from a previously loaded test remains.
    for (int r = 1; r <= dataRows_; ++r)
        for (int c = 0; c < sheet_.ColCount(); ++c) sheet_.SetCellText(c, r, "");
    for (int r = 1; r <= usedRows_; ++r) {
        setNumber(r);
        for (int col = 1; col <= visibleCount_; ++col) {
            const int kind = colToKind_[size_t(col)];
            if (kind == No) continue;
            // Flow cells are filled from the record only where they are typed; on the other
            // benches computeRow below writes them.
            if (kind == ACFM && bench != BenchKind::MiradoD) continue;
            if (kind == CCFM && !(keyedIn() || bench == BenchKind::MiradoD || bench == BenchKind::Brantel)) continue;
            sheet_.SetCellText(col, r, displayText(kind, test_->FlowData(r, RecordCurve(kind, testKind()))));
        }
    }
    // Keyed-in rows are not recomputed, because their typed CCFM was already filled from the
    // record.
    if (!keyedIn())
        for (int r = 1; r <= usedRows_; ++r) computeRow(r);
    sheet_.SetRedraw(true);
}

// ---------------------------------------------------------------------------
// Cells and rows

bool FlowTestSheet::cellEmpty(int kind, int row) const
{
    // A hidden column counts as not empty, so RowComplete never waits on a column that is not
    // shown.
    const int col = ColumnOf(kind);
    return col != 0 && Trim(sheet_.CellText(col, row)).empty();
}

// Reads a cell as an internal value, or nothing when the column is hidden, no test is attached or
// the cell is blank.
std::optional<float> FlowTestSheet::readCell(int kind, int row) const
{
    const int col = ColumnOf(kind);
    if (col == 0 || !test_) return std::nullopt;
    const std::string t = Trim(sheet_.CellText(col, row));
    if (t.empty()) return std::nullopt;
    const float stored = test_->FlowData(row, RecordCurve(kind, testKind()));
    // An untouched cell keeps the stored value's full precision. A stored lift of 0.12345 shows as
    // "0.1235", and reading that text gives 0.12345 back, not 0.1235.
    if (t == displayText(kind, stored)) return stored;
    if (kind == Range) return float(ParseRangeText(t));
    if (kind == Venturi) return float(ParseVenturiText(t));
    return fromDisplay(kind, float(ParseNumber(t)));
}

void FlowTestSheet::storeValue(int kind, int row, float internal)
{
    if (!test_ || row < 1) return;
    // Writing past the last record extends the record count up to this row; rows below 1 are
    // ignored.
    if (row > test_->Records()) test_->SetRecords(row);
    test_->SetFlowData(row, RecordCurve(kind, testKind()), internal);
}

void FlowTestSheet::storeCell(int kind, int row)
{
    if (kind == No || kind == 0) return;
    // A blank or hidden cell stores 0.
    storeValue(kind, row, readCell(kind, row).value_or(0.0f));
}

// A row is complete when every input column that is shown holds text, plus the CCFM column on
// keyed-in tests.
bool FlowTestSheet::RowComplete(int row) const
{
    if (row < 1 || row > dataRows_) return false;
    for (int kind : {Lift, Temp, Depr, Range, Meter, Temp2, RH, Venturi})
        if (cellEmpty(kind, row)) return false;
    if (keyedIn() && cellEmpty(CCFM, row)) return false;
    return true;
}

// Returns false, and stores no flows, when any input cell that is read is blank. Cached values
// read before the blank one are still updated.
bool FlowTestSheet::computeRow(int row)
{
    if (!test_ || row < 1 || row > dataRows_) return false;
    const int bench = benchKind();
    bool complete = true;
    auto read = [&](int kind) -> float {
        if (!ColumnOf(kind)) return 0.0f;
        const auto v = readCell(kind, row);
        if (!v) {
            complete = false;
            return 0.0f;
        }
        retrieved_[size_t(row)][size_t(kind)] = *v;
        return *v;
    };
    const float T1 = read(Temp);
    const float depr = read(Depr);
    const float range = read(Range);
    const float meter = read(Meter);
    const float T2 = read(Temp2);
    // The extra column takes part in the flow only on the MeriamLFE bench.
    const float extra = bench == BenchKind::MeriamLFE ? read(Extra) : 0.0f;
    float acfm = bench == BenchKind::MiradoD ? read(ACFM) : test_->FlowData(row, FlowCol::ACFM);
    float ccfm = test_->FlowData(row, FlowCol::CCFM);
    if (keyedIn() || bench == BenchKind::Brantel) ccfm = read(CCFM);
    if (!complete) return false;

    const int rangeNo = int(std::lround(range));
    // On MiradoD, or on any bench other than Brantel that is not keyed in, ReadingToFlow derives
    // the flows from the readings.
    if (bench == BenchKind::MiradoD || (bench != BenchKind::Brantel && !keyedIn())) {
        ReadingToFlow(ccfm, acfm, *test_, rangeNo, meter, T1, T2, depr, extra);
    } else if (bench != BenchKind::Brantel) {
        // Keyed-in flows: the corrected flow is the one typed.
    } else if (RealTimeTest) {
        acfm = test_->FlowData(row, FlowCol::ACFM);
        ReadingToFlow(ccfm, acfm, *test_, rangeNo, meter, T1, T2, depr, extra);
    } else {
        const float fudge = test_->Condition.FudgeFactor;
        acfm = fudge != 0 ? StoreFinite(double(ccfm) / double(fudge)) : 0.0f;
    }
    if (const int c = ColumnOf(CCFM)) sheet_.SetCellText(c, row, displayText(CCFM, ccfm));
    if (const int c = ColumnOf(ACFM)) sheet_.SetCellText(c, row, displayText(ACFM, acfm));
    // The flows go in as computed: the cells show them rounded.
    storeValue(ACFM, row, acfm);
    storeValue(CCFM, row, ccfm);
    // The cache takes the flows back from the record, so the sort in RetreiveSheet sees what the
    // record holds.
    retrieved_[size_t(row)][ACFM] = test_->FlowData(row, FlowCol::ACFM);
    retrieved_[size_t(row)][CCFM] = test_->FlowData(row, FlowCol::CCFM);
    return true;
}

// Runs after a cell is edited. It puts range and venturi entries into standard form, stores the
// cell, reshows numbers in the column's format, and then recomputes the row.
void FlowTestSheet::DataChange(int CellRow, int CellCol)
{
    ETracker trk("FlowTestSheet", "DataChange");
    try {
        if (!test_ || CellRow < 1 || CellRow > dataRows_) return;
        const int kind = KindOf(CellCol);
        if (kind == 0 || kind == No) return;
        const std::string t = sheet_.CellText(CellCol, CellRow);
        if (kind == Range && !Trim(t).empty()) {
            sheet_.SetCellText(CellCol, CellRow, CanonicalRangeText(t, test_->MaxRange(), test_->BenchKind));
            sheet_.RefreshCell(CellCol, CellRow);
        } else if (kind == Venturi && !Trim(t).empty()) {
            sheet_.SetCellText(CellCol, CellRow, VenturiText(ParseVenturiText(t), test_->Condition.CarbVenturis));
            sheet_.RefreshCell(CellCol, CellRow);
        }
        // Stored before the redisplay, so the typed text, which does not match the old value's
        // display, is parsed and kept at full precision.
        storeCell(kind, CellRow);
        // A number is shown in its column's format. The stored value keeps
        // every digit typed: the text is now its display, which counts as it.
        if (kind != Range && kind != Venturi && !Trim(t).empty())
            sheet_.SetCellText(CellCol, CellRow,
                               displayText(kind, test_->FlowData(CellRow, RecordCurve(kind, testKind()))));
        computeRow(CellRow);
    } catch (...) {
        // Failures are reported to the error trace instead of escaping into the grid's event.
        ErrorTrace().Report(trk);
    }
}

// The column the cursor goes to on a fresh row. It is the lift column except on carburetor tests,
// where it is whichever of depression and venturi is shown further left.
int FlowTestSheet::xKind() const
{
    if (!isCarb()) return Lift;
    const int d = ColumnOf(Depr), v = ColumnOf(Venturi);
    if (d == 0) return Venturi;
    if (v == 0) return Depr;
    return d < v ? Depr : Venturi;
}

// Prefills an empty cell with a suggestion. For example, depressions of 8 and 10 on the two rows
// above propose 12 on a carburetor test. On row 2, a lift of 0.1 above proposes 0.2, because the
// row before row 1 counts as 0.
void FlowTestSheet::propose(int row, int col)
{
    const int kind = KindOf(col);
    auto text = [&](int k, int r) -> std::string {
        const int c = ColumnOf(k);
        return c && r >= 1 ? Trim(sheet_.CellText(c, r)) : std::string();
    };
    // Twice the previous value less the one before (0 before row 1).
    auto extrapolate = [&](int k) -> std::optional<double> {
        if (row < 2 || text(k, row - 1).empty()) return std::nullopt;
        const double prev = ParseNumber(text(k, row - 1));
        const double before = row >= 3 ? ParseNumber(text(k, row - 2)) : 0.0;
        return 2 * prev - before;
    };
    // Copies the cell above unchanged, or nothing on row 1.
    auto previous = [&](int k) -> std::string { return row >= 2 ? text(k, row - 1) : std::string(); };

    std::string proposal;
    switch (kind) {
    case Lift:
        if (auto v = extrapolate(Lift)) proposal = SheetModel::FormatValue(*v, format(Lift));
        break;
    case Depr:
        if (isCarb()) {
            if (auto v = extrapolate(Depr)) proposal = SheetModel::FormatValue(*v, format(Depr));
        } else {
            proposal = previous(Depr);
        }
        break;
    case Temp:
    case Temp2:
    case Range:
    case Venturi: proposal = previous(kind); break;
    case ActualDepr:
        // The actual depression first takes the same row's typed depression, and falls back only
        // when that is blank.
        proposal = text(Depr, row);
        if (proposal.empty()) {
            if (isCarb()) {
                if (auto v = extrapolate(ActualDepr)) proposal = SheetModel::FormatValue(*v, format(ActualDepr));
            } else {
                proposal = previous(ActualDepr);
            }
        }
        break;
    default: break;
    }
    if (!proposal.empty()) {
        sheet_.SetCellText(col, row, proposal);
        sheet_.RefreshCell(col, row);
    }
}

void FlowTestSheet::OnCellChange(int oldRow, int /*oldCol*/, int newRow, int /*newCol*/)
{
    // The guard is needed because SetRow and SetCol below can raise this event again while it
    // runs.
    if (inCellChange_ || !test_ || !configured_) return;
    inCellChange_ = true;
    ETracker trk("FlowTestSheet", "Sheet_CellChange");
    try {
        // The row just left is recomputed so that its flow cells are current.
        if (oldRow > 0 && computeRow(oldRow)) {
            if (const int c = ColumnOf(CCFM)) sheet_.RefreshCell(c, oldRow);
            if (const int c = ColumnOf(ACFM)) sheet_.RefreshCell(c, oldRow);
        }
        if (newRow >= 1 && newRow <= dataRows_ && !RowComplete(newRow)) {
            // Walks up to the nearest complete row. If rows 1 to 3 are complete and the user
            // clicks row 7, the search stops at 3 and the cursor moves to row 4. A click directly
            // below a complete row stays where it is.
            int c = newRow - 1;
            while (c > 0 && !RowComplete(c)) --c;
            if (c < newRow - 1) {
                // Rows are being skipped: back to the first incomplete one.
                if (const int x = ColumnOf(xKind())) sheet_.SetCellText(x, newRow, "");
                newRow = c + 1;
                sheet_.SetRow(newRow);
            }
        }
        if (newRow >= 1 && newRow <= dataRows_) {
            usedRows_ = std::max(usedRows_, newRow);
            setNumber(newRow);
            const int x = ColumnOf(xKind());
            if (x && Trim(sheet_.CellText(x, newRow)).empty()) sheet_.SetCol(x);
            // Proposals are made only outside real-time tests, where readings are typed rather
            // than filled by FillRow.
            if (!RealTimeTest && Trim(sheet_.CellText(sheet_.Col(), newRow)).empty()) propose(newRow, sheet_.Col());
        }
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    // Reset after the try, so an error that was reported does not leave the handler switched off.
    inCellChange_ = false;
}

// After the grid moves a column, colToKind_ is rebuilt from kindToCol_ so the two maps agree
// again.
void FlowTestSheet::OnColumnMove(int from, int to)
{
    ETracker trk("FlowTestSheet", "Sheet_ColumnMove");
    try {
        SheetModel::ApplyColumnMove(kindToCol_, from, to);
        colToKind_.fill(0);
        for (int k = 1; k <= Count; ++k)
            if (kindToCol_[size_t(k)]) colToKind_[size_t(kindToCol_[size_t(k)])] = k;
    } catch (...) {
        ErrorTrace().Report(trk);
    }
}

// ---------------------------------------------------------------------------
// Live rows

void FlowTestSheet::FillRow(const MeasuredReading& reading, int row)
{
    // Writes a measured reading into a row by kind, then marks the row as used.
    if (!test_ || row < 1 || row > dataRows_) return;
    for (int col = 1; col <= visibleCount_; ++col) {
        const int kind = colToKind_[size_t(col)];
        std::string text;
        switch (kind) {
        case No: text = std::to_string(row); break;
        case Lift: text = displayText(Lift, reading.Lift); break;
        case Depr: text = displayText(Depr, reading.TestDepression); break;
        case Temp: text = displayText(Temp, reading.Temperature1); break;
        case Temp2: text = displayText(Temp2, reading.Temperature2); break;
        case Range: text = displayText(Range, reading.Range); break;
        case Meter: text = displayText(Meter, reading.MeterReading); break;
        case ACFM: text = displayText(ACFM, reading.ACFM); break;
        case CCFM: text = displayText(CCFM, reading.CCFM); break;
        case ActualDepr: text = displayText(ActualDepr, reading.ActualDepression); break;
        case Extra: text = displayText(Extra, reading.Extra); break;
        case Swirl: text = displayText(Swirl, reading.Swirl); break;
        case Booster: text = displayText(Booster, reading.Booster); break;
        case Venturi: text = displayText(Venturi, float(reading.Venturi)); break;
        // Humidity comes from the second temperature, the same curve RecordCurve gives it.
        case RH: text = displayText(RH, reading.Temperature2); break;
        case TumbleL: text = displayText(TumbleL, reading.TumbleLeft); break;
        case TumbleR: text = displayText(TumbleR, reading.TumbleRight); break;
        default:
            if (kind == Vel1 && pitotPressureMode()) text = displayText(Vel1, reading.PitotDepression);
            else if (kind == Vel1 && testKind() == TestKind::ByLiftManual && test_->Condition.PitotPerLift == -2)
                text = displayText(Vel1, reading.PitotAirSpeed);
            // Ordinary pitot readings arrive one by one through AddPitot.
            break;
        }
        sheet_.SetCellText(col, row, text);
        if (!(kind >= Vel1 && kind <= Vel12)) sheet_.RefreshCell(col, row);
    }
    sheet_.SetCellText(0, row, std::to_string(row));
    usedRows_ = std::max(usedRows_, row);
}

void FlowTestSheet::AddPitot(float PitotVelocity, int PitotNumber, int intRecordNo)
{
    // Pitots 1 to 12 only. The value always goes through the velocity conversion, even in pressure
    // mode.
    if (PitotNumber < 1 || PitotNumber > 12) return;
    const int kind = Vel1 + PitotNumber - 1;
    const int col = ColumnOf(kind);
    if (!col) return;
    sheet_.SetCellText(col, intRecordNo,
                       SheetModel::FormatValue(VelocityToDisplay(PitotVelocity, settings_.Units), format(kind)));
    sheet_.RefreshCell(col, intRecordNo);
}

// ---------------------------------------------------------------------------
// Insert, delete

void FlowTestSheet::InsertRow()
{
    // Insertion works only within the used rows.
    const int r = sheet_.Row();
    if (r < 1 || r > usedRows_) return;
    sheet_.SetRedraw(false);
    // On a full sheet the last reading would be pushed off and lost: the
    // sheet takes one row more instead.
    if (usedRows_ >= dataRows_) growTo(dataRows_ + 1);
    // The copy runs bottom-up so each row is copied before it is overwritten; column 0 is
    // renumbered afterwards instead.
    for (int row = dataRows_ - 1; row >= r; --row)
        for (int c = 1; c < sheet_.ColCount(); ++c) sheet_.SetCellText(c, row + 1, sheet_.CellText(c, row));
    usedRows_ = std::min(usedRows_ + 1, dataRows_);
    for (int row = 1; row <= usedRows_; ++row) setNumber(row);
    // The record is shifted only when the row exists in the test.
    if (test_ && r <= test_->Records()) test_->InsertRow(r);
    sheet_.SetRedraw(true);
    sheet_.Refresh();
}

void FlowTestSheet::DeleteRow()
{
    const int r = sheet_.Row();
    if (r < 1 || r > usedRows_) return;
    sheet_.SetRedraw(false);
    // Rows below move up by one, and the last row is blanked because nothing moves into it.
    for (int row = r; row < dataRows_; ++row)
        for (int c = 1; c < sheet_.ColCount(); ++c) sheet_.SetCellText(c, row, sheet_.CellText(c, row + 1));
    for (int c = 1; c < sheet_.ColCount(); ++c) sheet_.SetCellText(c, dataRows_, "");
    --usedRows_;
    for (int row = 1; row <= usedRows_; ++row) setNumber(row);
    for (int row = usedRows_ + 1; row <= dataRows_; ++row) {
        sheet_.SetCellText(0, row, "");
        if (const int c = ColumnOf(No)) sheet_.SetCellText(c, row, "");
    }
    // Keeps the cursor on a used row, or on row 1 when none is left.
    if (sheet_.Row() > usedRows_) sheet_.SetRow(std::max(1, usedRows_));
    if (test_ && r <= test_->Records()) test_->DeleteRow(r);
    sheet_.SetRedraw(true);
    sheet_.Refresh();
}

// ---------------------------------------------------------------------------
// Write-back

void FlowTestSheet::RetreiveSheet()
{
    if (!test_) return;
    // A pending edit is committed, or dropped if it cannot be committed, so the cells hold settled
    // text.
    if (sheet_.Editing() && !sheet_.FinishEdit()) sheet_.CancelEdit();

    int used = 0;
    // Collection stops at the first incomplete row. With rows 1 to 5 complete, 6 blank and 7
    // filled, used is 5 and the record count becomes 5.
    for (int r = 1; r <= dataRows_; ++r) {
        computeRow(r);
        if (!RowComplete(r)) break;
        for (int col = 1; col <= visibleCount_; ++col) {
            const int kind = colToKind_[size_t(col)];
            if (kind == No || kind == ACFM || kind == CCFM) continue;
            // Flow columns are skipped because computeRow has already cached them.
            retrieved_[size_t(r)][size_t(kind)] = readCell(kind, r).value_or(0.0f);
        }
        used = r;
    }

    // Ascending exchange order, stable for equal keys.
    std::vector<int> perm(static_cast<size_t>(used));
    std::iota(perm.begin(), perm.end(), 1);
    auto key = [&](int r, int kind) { return retrieved_[size_t(r)][size_t(kind)]; };
    if (isCarb()) {
        // Carburetor rows sort by venturi, then by depression. Other tests sort by depression on
        // by-depression tests and by lift otherwise. Lifts 0.2, 0.1 and 0.3 give the order 2, 1,
        // 3.
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
            if (key(a, Venturi) != key(b, Venturi)) return key(a, Venturi) < key(b, Venturi);
            return key(a, Depr) < key(b, Depr);
        });
    } else {
        const int k = testKind() == TestKind::ByDepression ? Depr : Lift;
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return key(a, k) < key(b, k); });
    }

    // Rows move whole: the record columns the sheet does not show (the second
    // temperature on most benches, computed coefficients, ...) go along with
    // their reading; then the sheet's values are stored over them.
    std::vector<std::array<float, FlowTest::kColumns + 1>> records(size_t(used) + 1);
    for (int r = 1; r <= used; ++r)
        for (int c = 1; c <= FlowTest::kColumns; ++c) records[size_t(r)][size_t(c)] = test_->FDataForClone(c, r);
    test_->SetRecords(used);
    // A copy of the cache, because retrieved_ is overwritten row by row in the loop below.
    const auto rows = retrieved_;
    for (int i = 1; i <= used; ++i) {
        const int src = perm[size_t(i - 1)];
        for (int c = 1; c <= FlowTest::kColumns; ++c) test_->SetFDataForClone(c, i, records[size_t(src)][size_t(c)]);
        for (int col = 1; col <= visibleCount_; ++col) {
            const int kind = colToKind_[size_t(col)];
            if (kind == No) continue;
            storeValue(kind, i, rows[size_t(src)][size_t(kind)]);
        }
        storeValue(ACFM, i, rows[size_t(src)][ACFM]);
        storeValue(CCFM, i, rows[size_t(src)][CCFM]);
        retrieved_[size_t(i)] = rows[size_t(src)];
    }

    // The sheet follows the new order, so later entries land on the right
    // record.
    bool moved = false;
    for (int i = 0; i < used; ++i) moved = moved || perm[size_t(i)] != i + 1;
    if (moved) {
        // A snapshot of the texts is needed because the rows are rewritten in place. The No column
        // and column 0 are left alone, so the numbers stay 1, 2, 3 down the sheet.
        std::vector<std::vector<std::string>> texts(static_cast<size_t>(used) + 1);
        for (int r = 1; r <= used; ++r)
            for (int c = 0; c < sheet_.ColCount(); ++c) texts[size_t(r)].push_back(sheet_.CellText(c, r));
        sheet_.SetRedraw(false);
        for (int i = 1; i <= used; ++i)
            for (int c = 1; c < sheet_.ColCount(); ++c)
                if (colToKind_[size_t(c)] != No)
                    sheet_.SetCellText(c, i, texts[size_t(perm[size_t(i - 1)])][size_t(c)]);
        sheet_.SetRedraw(true);
    }
    usedRows_ = used;
}

// ---------------------------------------------------------------------------
// Printout, L/D change, column order

void FlowTestSheet::GetPrintoutBody(std::vector<std::vector<std::string>>& Body)
{
    // The lift or depression column is always printed; another column prints only when its curve
    // is ticked in the printout setup.
    Body.clear();
    const int x = (isCarb() || testKind() == TestKind::ByDepression) ? Depr : Lift;
    for (int col = 1; col <= visibleCount_; ++col) {
        const int kind = colToKind_[size_t(col)];
        // The printout setup's "Booster" box is the booster curve 54; the
        // column's own record curve (7) has no box, so it could never print.
        const int curve = kind == Booster ? 54 : RecordCurve(kind, testKind());
        // Only curves 0 to 77 are looked up. Unmapped kinds map to curve 0, and the No column is
        // excluded explicitly.
        const bool selected = settings_.PrintoutCurves && curve >= 0 && curve < 78 &&
                              (*settings_.PrintoutCurves)[size_t(curve)];
        if (kind != x && !(kind != No && selected)) continue;
        std::vector<std::string> column;
        // Each printed column starts with its title from row 0 and then holds the used rows.
        for (int r = 0; r <= usedRows_; ++r) column.push_back(sheet_.CellText(col, r));
        Body.push_back(std::move(column));
    }
}

// Called after the ratio setting changes, to rewrite the lift cells in the new form. With a
// diameter of 2.0, a cell whose internal lift is 0.5 becomes 0.25 when switching to the ratio, and
// the reverse multiplies by the diameter.
void FlowTestSheet::AdjustForUseDlgChange()
{
    if (!test_) return;
    const int col = ColumnOf(Lift);
    const double dia = test_->Condition.ValveDiameter();
    if (!col || dia == 0) return;
    const bool ratioNow = test_->Condition.UseLDRatio;
    // The row being typed counts as used even before the cursor has left it.
    const int last = std::clamp(std::max(usedRows_, sheet_.Row()), 0, dataRows_);
    for (int r = 1; r <= last; ++r) {
        const std::string t = Trim(sheet_.CellText(col, r));
        if (t.empty()) continue;
        const double v = ParseNumber(t);
        const double shown = ratioNow ? double(LiftFromDisplay(float(v), settings_.Units)) / dia
                                      : double(LiftToDisplay(float(v * dia), settings_.Units));
        sheet_.SetCellText(col, r, SheetModel::FormatValue(shown, format(Lift)));
    }
    sheet_.SetColUnit(col, unit(Lift));
    sheet_.Refresh();
}

// The visible kinds share out the saved positions they already held, in their new column order. If
// A was at position 2 and B at 5, and B now stands left of A, B gets 2 and A gets 5. Hidden kinds
// keep their positions, so the order stays a permutation.
void FlowTestSheet::CaptureColumnOrder()
{
    if (!configured_) return;
    std::array<std::int16_t, 30> order = savedOrder();
    std::vector<int> positions;
    for (int k = 1; k <= Count; ++k)
        if (kindToCol_[size_t(k)]) positions.push_back(order[size_t(k)]);
    std::sort(positions.begin(), positions.end());
    for (int col = 1; col <= visibleCount_; ++col)
        order[size_t(colToKind_[size_t(col)])] = std::int16_t(positions[size_t(col - 1)]);
    // Written to the project's shared order when there is one, otherwise kept privately for the
    // next ConfigureSheet.
    if (settings_.ColumnOrder) *settings_.ColumnOrder = order;
    else ownOrder_ = order;
}

}  // namespace brantel
