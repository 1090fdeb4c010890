/*
 * Holds the editing state behind the test details dialog: the public fields and Boxes are what the
 * window reads and writes, and the test itself changes only in Open's snapshot, the weather
 * setters, Cancel and OK. Open clones the condition for Cancel, loads the customer and operator
 * lists, copies date, time, notes and colour, and gives every bench position a calibration column
 * seeded from the test. ChooseBrand and OK fold the edited box texts into the selected column
 * through storeBoxes. OK copies everything into the test and, for a loaded test, recomputes,
 * notifies its list and saves it.
 */
#include "setups/TestDetails.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "acquisition/TestLifeCycle.h"
#include "database/KDDatabase.h"
#include "model/TestKind.h"
#include "model/Units.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"
#include "shell/TestLoading.h"

namespace brantel {

namespace {

// Only spaces and tabs are removed, at both ends; a newline stays, and an all-blank text becomes
// empty, which the Leave methods treat as choosing the empty entry.
std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

bool sameText(const std::string& a, const std::string& b)
{
    // Sizes are compared first, so std::equal never reads past b; the cast to unsigned char keeps
    // std::tolower defined for bytes above 127.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

double number(const std::string& text)
{
    char* end = nullptr;
    // strtod takes the leading number of the trimmed text and stops at the first character it
    // cannot use, so "12.5 in" gives 12.5 and "abc" gives 0.
    const double v = std::strtod(trim(text).c_str(), &end);
    // A non-finite result, such as from "1e999" or "nan", is turned into 0 so no infinity or NaN
    // reaches the condition.
    return std::isfinite(v) ? v : 0;
}

// Names of the bench kinds the bench calibration's list does not carry.
std::string extraCaption(int code)
{
    // Codes that BenchModelList carries never reach this switch; a code known to neither gets a
    // generic "Bench <code>" caption.
    switch (code) {
    case BenchKind::FlowDataHighFlow: return "Flow Data: High Flow Special";
    case BenchKind::FD375KD: return "Flow Data: FD375KD";
    case BenchKind::MiradoS: return "Mirado: S Series";
    case BenchKind::MiradoD: return "Mirado: D Series";
    case BenchKind::MiradoK: return "Mirado: K Series";
    case BenchKind::FMA: return "FMA";
    default: return "Bench " + std::to_string(code);
    }
}

}  // namespace

TestDetailsLogic::TestDetailsLogic(FlowTest& test, int testNo, AppState& app) : test_(test), testNo_(testNo), app_(app)
{
}

const std::array<int, TestDetailsLogic::kBrandCount>& TestDetailsLogic::BrandCodes()
{
    // The array order is the order of the window's bench list, so one list position indexes this
    // array and table_ alike; reordering it moves every position-based lookup.
    static const std::array<int, kBrandCount> codes = {0,   1,  2,  4,  3,  8,  9,  40,  31,  32,  33,  50,  34,  35,
                                                       100, 60, 10, 20, 70, 80, 90, 110, 120, 121, 122, 123, 130, 140};
    return codes;
}

std::string TestDetailsLogic::BrandCaption(int position)
{
    // An out-of-range position yields an empty caption instead of indexing past the array.
    if (position < 0 || position >= kBrandCount) return {};
    const int code = BrandCodes()[position];
    // The caption from BenchModelList takes precedence; extraCaption only covers codes it lacks.
    for (const auto& e : BenchModelList())
        if (e.code == code) return e.caption;
    return extraCaption(code);
}

int TestDetailsLogic::PositionOfBrand(int code)
{
    const auto& codes = BrandCodes();
    const auto it = std::find(codes.begin(), codes.end(), code);
    // The distance from the start of the array is the list position; a code absent from the array
    // gives -1.
    return it == codes.end() ? -1 : int(it - codes.begin());
}

void TestDetailsLogic::Open()
{
    // The snapshot comes first, before anything writes into the condition, so Cancel restores
    // exactly the state on opening.
    clone_.Clone(test_.Condition);
    FillCustomerAndOperatorLists();
    TimeText = test_.Condition.TheTime;
    Date = test_.Condition.TheDate;
    NotesText = test_.Notes();
    PlotColor = test_.PlotColor;
    BenchCalRow own;
    // Range calibrations are numbered from 1 in the test but held from index 0 in a row:
    // calibration i goes to I[i-1] and E[i-1].
    for (int i = 1; i <= FlowTest::kRangeCals; ++i) {
        own.I[i - 1] = test_.IntakeRangeCal(i);
        own.E[i - 1] = test_.ExhaustRangeCal(i);
    }
    // Every brand's column starts with the test's own values, so switching brand first shows the
    // test's calibration, not zeros.
    table_.fill(own);
    position_ = PositionOfBrand(test_.BenchKind);
    // A bench code missing from the list falls back to the position of BenchKind::SF600, so
    // position_ is a valid index before BenchFrameFor and fillBoxes use it.
    if (position_ < 0) position_ = PositionOfBrand(BenchKind::SF600);
    frame_ = BenchFrameFor(BrandCodes()[position_]);
    fillBoxes();
}

std::vector<int> TestDetailsLogic::KindList() const
{
    const int kind = clone_.Kind;
    // Any of the three lift kinds offers both selectable lift kinds; the exchange kind itself is
    // not listed.
    if (kind == TestKind::ByLiftAuto || kind == TestKind::ByLiftManual || kind == TestKind::ExchangeLift)
        return {TestKind::ByLiftManual, TestKind::ByLiftAuto};
    // Every other kind can only keep itself.
    return {kind};
}

// ---- customer and operator ------------------------------------------------------------

void TestDetailsLogic::FillCustomerAndOperatorLists()
{
    // Entry 0 is the empty choice in both lists, so index 0 means none and stays selected when
    // nothing read from the database matches the test.
    Customers = {Customer{}};
    Operators = {std::string()};
    CustomerIndex = 0;
    OperatorIndex = 0;
    try {
        // Opened read-only; an Error while opening or reading keeps the empty entries plus
        // whatever rows were read before it.
        sqlite::Database db(app_.TestDatabasePath, sqlite::OpenMode::ReadOnly);
        auto c = db.prepare("SELECT ID, Name FROM TblCustomer ORDER BY Name");
        while (c.step()) {
            // A row whose ID cannot be read gets -2, the same ID the empty entry carries.
            Customers.push_back({(long)c.readLong("ID", -2), c.readText("Name", "")});
            if (Customers.back().ID == test_.CustomerID) CustomerIndex = int(Customers.size()) - 1;
        }
        auto o = db.prepare("SELECT Name FROM TblOperator ORDER BY Name");
        while (o.step()) {
            Operators.push_back(o.readText("Name", ""));
            // An empty operator name is never matched, so a test without an operator keeps index 0
            // even when a blank name is listed.
            if (!test_.Operator.empty() && Operators.back() == test_.Operator)
                OperatorIndex = int(Operators.size()) - 1;
        }
    } catch (const Error&) {
        // No lists: the test keeps its customer and operator.
    }
}

int TestDetailsLogic::LeaveCustomerText(const std::string& text)
{
    // The text is trimmed and then cut to 30 characters, so the search below and the stored row
    // use the same name.
    const std::string name = sqlite::FirstChars(trim(text), 30);
    // Empty text selects the empty entry and writes nothing to the database.
    if (name.empty()) return CustomerIndex = 0;
    // The search starts at 1 to skip the empty entry; "jones racing" typed against a listed "Jones
    // Racing" selects the listed name rather than adding a second one.
    for (size_t i = 1; i < Customers.size(); ++i)
        if (sameText(Customers[i].Name, name)) return CustomerIndex = int(i);
    // Stored at once, outside any transaction: it stays even on Cancel.
    sqlite::Database db(app_.TestDatabasePath);
    // The new row is written as active, with Inactive stored through StoredBool.
    auto s = db.prepare("INSERT INTO TblCustomer (Name, Inactive) VALUES (?, ?)");
    s.bind(1, name);
    s.bind(2, sqlite::StoredBool(false));
    s.run();
    Customers.push_back({(long)db.lastInsertId(), name});
    // Only entries from 1 onward are sorted, so the empty entry stays first.
    std::sort(Customers.begin() + 1, Customers.end(),
              [](const Customer& a, const Customer& b) { return a.Name < b.Name; });
    // The new name is found again by exact match because sorting has moved it.
    for (size_t i = 1; i < Customers.size(); ++i)
        if (Customers[i].Name == name) CustomerIndex = int(i);
    return CustomerIndex;
}

int TestDetailsLogic::LeaveOperatorText(const std::string& text)
{
    // Same steps as LeaveCustomerText, with a 25-character cut.
    const std::string name = sqlite::FirstChars(trim(text), 25);
    if (name.empty()) return OperatorIndex = 0;
    for (size_t i = 1; i < Operators.size(); ++i)
        if (sameText(Operators[i], name)) return OperatorIndex = int(i);
    sqlite::Database db(app_.TestDatabasePath);
    auto s = db.prepare("INSERT INTO TblOperator (Name, Inactive) VALUES (?, ?)");
    s.bind(1, name);
    s.bind(2, sqlite::StoredBool(false));
    s.run();
    Operators.push_back(name);
    std::sort(Operators.begin() + 1, Operators.end());
    // Searching from entry 1 cannot miss, since the name was just pushed; the distance from
    // begin() is the full list index.
    OperatorIndex = int(std::find(Operators.begin() + 1, Operators.end(), name) - Operators.begin());
    return OperatorIndex;
}

// ---- weather --------------------------------------------------------------------------

std::string TestDetailsLogic::WeatherText(Weather field) const
{
    // The unit system is read on each call, so the text follows the current settings.
    const UnitSettings u(app_.UnitSystem);
    const TestCondition& c = test_.Condition;
    switch (field) {
    case Weather::Humidity: return FormatNumber(c.Humidity, 1, 3);
    case Weather::Barometer:
        // The barometer is held in inches; a metric system shows it converted to millimetres
        // through MmPerInch.
        return u.AnyMetric() ? FormatNumber(float(c.Barometer * MmPerInch), 1, 1) : FormatNumber(c.Barometer, 1, 2);
    case Weather::DryBulb: return FormatTemperature(c.DryBulb, 1, 1, u);
    case Weather::WetBulb: return FormatTemperature(c.WetBulb, 1, 1, u);
    }
    // Reached only for a value outside the enumeration, giving an empty text.
    return {};
}

void TestDetailsLogic::LeaveWeatherField(Weather field, const std::string& text)
{
    const UnitSettings u(app_.UnitSystem);
    // Text that holds no number is stored as 0.
    const float x = float(number(text));
    TestCondition& c = test_.Condition;
    switch (field) {
    case Weather::Humidity: c.Humidity = x; break;
    // The inverse of WeatherText: a metric reading in millimetres is divided by MmPerInch so the
    // condition keeps inches.
    case Weather::Barometer: c.Barometer = u.AnyMetric() ? float(x / MmPerInch) : x; break;
    case Weather::DryBulb: c.DryBulb = TemperatureFromDisplay(x, u); break;
    case Weather::WetBulb: c.WetBulb = TemperatureFromDisplay(x, u); break;
    }
    // Recomputed after every field so the humidity values derived from the others are current
    // before WeatherText shows them again.
    c.CalcHumidity();
}

void TestDetailsLogic::SetHumidityMethod(bool relativeHumidity)
{
    // The method change takes effect at once and the dependent values are recomputed before the
    // window shows them.
    test_.Condition.HumidityMethod = relativeHumidity;
    test_.Condition.CalcHumidity();
}

// ---- bench ----------------------------------------------------------------------------

void TestDetailsLogic::fillBoxes()
{
    Boxes.clear();
    // The frame's boxes read from the current brand's column; slot 3 reads I[2], slot -3 reads
    // E[2].
    const BenchCalRow& row = table_[position_];
    for (const auto& b : frame_.boxes) {
        const float v = b.slot > 0 ? row.I[b.slot - 1] : row.E[-b.slot - 1];
        Boxes.push_back(BenchBoxText(b, v, app_.UnitSystem));
    }
    // The texts as shown are kept so storeBoxes can tell which ones the user changed.
    shownBoxes_ = Boxes;
    // Frames without a model list show index 0; otherwise the index is derived from I[0].
    ModelIndex = frame_.modelList ? BrantelModelIndex(row.I[0]) : 0;
}

void TestDetailsLogic::storeBoxes()
{
    BenchCalRow& row = table_[position_];
    // A box left as shown keeps its value: the text is rounded for display.
    for (size_t i = 0; i < frame_.boxes.size() && i < Boxes.size(); ++i) {
        // Only edited texts are parsed; for example a full value shown rounded keeps every digit
        // when its box is left as shown.
        if (i < shownBoxes_.size() && Boxes[i] == shownBoxes_[i]) continue;
        const BenchBoxDef& b = frame_.boxes[i];
        (b.slot > 0 ? row.I[b.slot - 1] : row.E[-b.slot - 1]) = BenchBoxValue(b, Boxes[i], app_.UnitSystem);
    }
    shownBoxes_ = Boxes;
    // I[0] is rewritten only when the chosen model differs from the one its value maps to, so an
    // untouched choice keeps the stored value.
    if (frame_.modelList && BrantelModelIndex(row.I[0]) != ModelIndex) row.I[0] = BrantelModelValue(ModelIndex);
    // Runs after the boxes and model are stored, so the recomputed ranges come from the edited
    // values.
    if (frame_.sf110Results) RecomputeSF110Ranges(BrandCodes()[position_], row);
}

void TestDetailsLogic::ChooseBrand(int position)
{
    // An invalid position is ignored, leaving the boxes and brand as they are.
    if (position < 0 || position >= kBrandCount) return;
    // The boxes are stored into the old brand's column before position_ moves; otherwise the edits
    // would be lost or land in the new brand's column.
    storeBoxes();
    position_ = position;
    frame_ = BenchFrameFor(BrandCodes()[position_]);
    fillBoxes();
}

// ---- closing --------------------------------------------------------------------------

bool TestDetailsLogic::OK()
{
    TestCondition& c = test_.Condition;
    c.TheTime = TimeText;
    c.TheDate = Date;
    // Called after the window has written its setup and head values into the condition and before
    // ReCalcAll runs on it.
    c.SetHRatio();
    test_.SetNotes(NotesText);
    test_.PlotColor = PlotColor;
    // An index of -1 from the combo box, or one past the list, leaves the test's customer
    // unchanged.
    if (CustomerIndex >= 0 && CustomerIndex < int(Customers.size())) test_.CustomerID = Customers[CustomerIndex].ID;
    if (OperatorIndex >= 0 && OperatorIndex < int(Operators.size())) test_.Operator = Operators[OperatorIndex];

    // Pending box texts reach the table before the selected column is copied into the test.
    storeBoxes();
    test_.BenchKind = BrandCodes()[position_];
    // Only the selected brand's column is written back; values edited under other brands stay in
    // table_ and are dropped.
    for (int i = 1; i <= FlowTest::kRangeCals; ++i) {
        test_.SetIntakeRangeCal(i, table_[position_].I[i - 1]);
        test_.SetExhaustRangeCal(i, table_[position_].E[i - 1]);
    }
    // A test with no list row is only updated in memory: no recomputation, notification or save
    // happens here.
    if (testNo_ <= 0) return true;

    // Each hook is optional; an unset one is skipped.
    if (auto& wait = EntryWindowHooks().WaitMessage) wait("Re-Calculating");
    test_.ReCalcAll();
    // Port map tests skip the standard flow and DC calculation.
    if (c.Kind != TestKind::PortMap) test_.CalcStdFlowAndDC();
    if (auto& wait = EntryWindowHooks().WaitMessage) wait("");
    // The notified list is chosen by the test's kind, with the test's row number.
    if (auto& changed = EntryWindowHooks().TestListChanged) changed(ListKindOfTestKind(c.Kind), testNo_);
    if (test_.BeingEdited) return true;  // its entry window saves it
    ETracker trk("TestSetupPick", "cmdOK_Click");
    try {
        KDDatabase::SaveTest(test_, app_.TestDatabasePath, false);
    } catch (...) {
        // n and description are filled from the current exception; the trace is cleared because
        // the warning below is the report to the user.
        long n = 0;
        std::string description;
        DescribeException(std::current_exception(), n, description);
        ErrorTrace().Clear();
        WarningBox("The test was not saved.\r\n\r\nError (" + std::to_string(n) + ")    " + description);
        return false;
    }
    return true;
}

// Only the condition is restored; weather edits are undone as well because LeaveWeatherField
// writes them straight into the condition.
void TestDetailsLogic::Cancel() { test_.Condition.Clone(clone_); }

}  // namespace brantel
