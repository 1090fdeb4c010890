/*
 * Shows several stored tests in one editable sheet and writes the edits back to the main database.
 * Catalogue builds the fixed list of columns. The constructor lays out the grid and fills one row
 * per test through fillRow, which reads TblTest and the test's per-kind table and formats each
 * applicable cell in display units. SaveTests first has validate turn every applicable cell into a
 * stored value through cellValue, refusing the first bad cell. It then issues at most two UPDATEs
 * per row inside one batch and re-reads the loaded copies of the edited tests.
 */
#include "selection/SpreadEdit.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "database/ColumnBindings.h"
#include "database/DBTestData.h"
#include "database/DatabaseSession.h"
#include "database/KDDatabase.h"
#include "model/TestKind.h"
#include "platform/Messages.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"

namespace brantel::SpreadEdit {

using sqlite::Value;

namespace {

// One valve geometry column, made once for the intake side and once for the exhaust side; each
// side has its own read default.
struct ValveDef {
    const char* Title;
    const char* Suffix;
    Cell Kind;
    double IntakeDefault, ExhaustDefault;
};

const std::vector<ValveDef>& ValveBlock()
{
    static const std::vector<ValveDef> v = {
        {"Valves", "Per", Cell::Byte, 1, 1},
        {"Valve Dia.", "VDia", Cell::Length, 1.5, 1.7},
        {"Stem Dia.", "StemDia", Cell::Length, 0.3445, 0.3445},
        {"Profile Dia.", "ProfileDia", Cell::Length, 0.25, 0.25},
        {"Seat Angle", "SeatAngle", Cell::Number, 45, 45},
        {"Seat Width", "SeatWidth", Cell::Length, 0.1, 0.1},
        {"Inner Seat Dia.", "InnerDia", Cell::Length, 1.35, 1.55},
        {"Area 1", "XArea1", Cell::Area, 0, 0},
        {"Area 2", "XArea2", Cell::Area, 0, 0},
        {"Area 3", "XArea3", Cell::Area, 0, 0},
        {"Area 4", "XArea4", Cell::Area, 0, 0},
        {"Profile Taper", "ProfileTaper", Cell::Number, 0, 0},
        {"Profile Length", "ProfileLength", Cell::Length, 0, 0},
        {"Backcut Width", "BackcutWidth", Cell::Length, 0, 0},
        {"Backcut Angle", "BackcutAngle", Cell::Number, 0, 0},
        {"Back Angle", "BackAngle", Cell::Number, 0, 0},
        {"Back Radius", "BackRadius", Cell::Length, 0, 0},
        {"Margin", "Margin", Cell::Length, 0, 0},
        {"Edge Radius", "EdgeRadius", Cell::Length, 0, 0},
    };
    return v;
}

// Strips trailing spaces only; tabs and line ends stay.
std::string TrimRight(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Trim(const std::string& s)
{
    std::string r = TrimRight(s);
    const auto b = r.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : r.substr(b);
}

// Accepts only a number that fills the whole trimmed text. "12abc", an empty cell, an out-of-range
// value or an infinity all return false, so a bad cell is refused instead of being stored as 0.
bool ParseNumber(const std::string& text, double& v)
{
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(t.c_str(), &end);
    // Tests end against the trimmed text so trailing junk fails, and ERANGE is checked because
    // errno was cleared before strtod.
    return end == t.c_str() + t.size() && errno != ERANGE && std::isfinite(v);
}

// Accepts exactly ten characters in YYYY-MM-DD form naming a real calendar day. A 30th of February
// passes sscanf but fails ok(), and so does a month of 13. The text is returned unchanged, so it
// is stored as typed.
bool ParseDate(const std::string& text, std::string& iso)
{
    const std::string t = Trim(text);
    int y = 0;
    unsigned m = 0, d = 0;
    int n = 0;
    // The %n count and the length check both reject trailing characters, and they reject short
    // forms such as a one-digit month that sscanf alone would take.
    if (std::sscanf(t.c_str(), "%4d-%2u-%2u%n", &y, &m, &d, &n) != 3 || n != int(t.size()) || t.size() != 10)
        return false;
    if (!std::chrono::year_month_day(std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}).ok())
        return false;
    iso = t;
    return true;
}

// Names the table whose field definitions hold a column's stored size and type. Only the test
// block lives in TblTest; the LD ratio, valve and carburetor blocks live in the kind's own table.
const char* TableOf(Block part, int kind)
{
    if (part == Block::Test) return "TblTest";
    return ColumnBindings::PerKindTableName(kind);
}

// Decides which cells a row shows and checks, by the test's kind. An unknown kind such as -1, from
// a test that was not found, gets only the test block.
bool BlockApplies(Block part, int kind)
{
    switch (part) {
    case Block::Test: return true;
    case Block::LDRatio: return TestKind::IsManualLift(kind);
    case Block::Valve: return TestKind::IsByLift(kind) || kind == TestKind::ByDepression || kind == TestKind::PortMap;
    case Block::Carb: return kind == TestKind::Carburetor;
    }
    return false;
}

}  // namespace

// Column numbers start at 1 because grid column 0 is the tag column. Catalogue order is column
// order, 17 test columns, 26 custom columns, LD ratio, 38 valve columns and 13 carburetor columns,
// 95 in all.
std::vector<GridColumn> Catalogue(const std::array<std::string, 27>& customNames)
{
    std::vector<GridColumn> c;
    auto add = [&](const std::string& title, Block part, const std::string& column, Cell kind, double def = 0,
                   const std::string& letters = "", int width = 0, int decimals = 0) {
        GridColumn g;
        g.Col = int(c.size()) + 1;
        g.Title = title;
        g.Part = part;
        g.Column = column;
        g.Kind = kind;
        g.Default = def;
        g.Letters = letters;
        g.Width = width;
        g.Decimals = decimals;
        c.push_back(g);
    };
    add("   Name   ", Block::Test, "TestName", Cell::Text);
    add("Head Description", Block::Test, "HeadDescription", Cell::Text);
    add("Head Mfg", Block::Test, "HeadMfg", Cell::Text);
    add("Head Model No", Block::Test, "HeadModelNo", Cell::Text);
    add("Head Serial No", Block::Test, "HeadSerialNo", Cell::Text);
    add("Int/Exh", Block::Test, "IsIntake", Cell::Letter, 1, "IE");
    add("Cylinder", Block::Test, "CylinderNo", Cell::Byte, 1);
    add("  Date  ", Block::Test, "Date", Cell::Date);
    add(" Time  ", Block::Test, "Time", Cell::Text);
    add("Operator", Block::Test, "Operator", Cell::Text);
    add("Leakage", Block::Test, "Leakage", Cell::Flow);
    add("Barometer", Block::Test, "Barometer", Cell::Barometer, 29.92);
    add("Humidity", Block::Test, "Humidity", Cell::Number, 0, "", 3, 1);
    add("WetBulb", Block::Test, "WetBulb", Cell::Temperature, 59);
    add("DryBulb", Block::Test, "DryBulb", Cell::Temperature, 70);
    add("Weather Correct", Block::Test, "WeatherCorrectSF", Cell::Letter, 0, "YN");
    add("Flow Adjustment", Block::Test, "FudgeFactor", Cell::Percent, 1);
    for (int n = 1; n <= 26; ++n) {
        // Uses customNames[1..26]; index 0 is never read.
        std::string name = TrimRight(customNames[size_t(n)]);
        const std::string letter(1, char('A' + n - 1));
        add(name.empty() ? "Custom Data " + letter : name, Block::Test, "Custom" + letter, Cell::Text);
    }
    add("Use LD Ratio", Block::LDRatio, "UseLDRatio", Cell::Letter, 0, "YN");
    for (int side = 0; side < 2; ++side)
        for (const auto& v : ValveBlock()) {
            // Angle-like plain numbers in the valve block show with width 3 and one decimal; the
            // other valve kinds have their own formats.
            const bool angle = v.Kind == Cell::Number;
            add(std::string(side == 0 ? "Int " : "Exh ") + v.Title, Block::Valve,
                std::string(side == 0 ? "HeadIntake" : "HeadExhaust") + v.Suffix, v.Kind,
                side == 0 ? v.IntakeDefault : v.ExhaustDefault, "", angle ? 3 : 0, angle ? 1 : 0);
        }
    add("Venturis", Block::Carb, "Venturis", Cell::Number, 4, "", 1, 0);
    add("Restrictor", Block::Carb, "Restrictor", Cell::Length);
    add("Jet Method", Block::Carb, "JetMethod", Cell::Letter, 0, "HP");
    // Must stay directly after Jet Method: cellValue reads the jet method from column Col - 1 of
    // the same row.
    add("Jet Size", Block::Carb, "JetSize", Cell::JetSize, 1);
    const std::pair<const char*, double> carb[] = {
        {"Air Bleed", 0.1},
        {"Primary Venturi", 1},
        {"Primary Body", 2},
        {"Primary Booster ID", 0.375},
        {"Primary Booster OD", 0.625},
        {"Secondary Venturi", 1},
        {"Secondary Body", 2},
        {"Secondary Booster ID", 0.375},
        {"Secondary Booster OD", 0.625},
    };
    // The stored column is the title without spaces, so "Primary Booster ID" is read from
    // PrimaryBoosterID.
    for (const auto& [title, def] : carb) {
        std::string column = title;
        column.erase(std::remove(column.begin(), column.end(), ' '), column.end());
        add(title, Block::Carb, column, Cell::Length, def);
    }
    return c;
}

SpreadEditLogic::SpreadEditLogic(AppState& state, const std::vector<long>& testIds)
    : state_(state), units_(state.UnitSystem, state.CarbDeprInMercury), ids_(testIds),
      columns_(Catalogue(KDDatabase::CustomDataNames()))
{
    // Every row starts as kind -1 so that a row whose test is not found keeps a kind that matches
    // only the test block.
    kinds_.assign(ids_.size(), -1);
    grid_.FontSize = state.Prj.FontSz > 0 ? state.Prj.FontSz : 9;
    grid_.EnterAsDownArrow = true;
    grid_.TagOnClick = false;
    grid_.MoveableColumns = true;
    grid_.BackColor = 12632256;
    // One tag column plus the 95 catalogue columns.
    grid_.SetColCount(96);
    // Row 0 holds the titles; row n holds ids_[n - 1].
    grid_.SetRowCount(int(ids_.size()) + 1);
    grid_.SetTagColumn(0);
    grid_.SetColWidth(0, 1);
    for (const auto& c : columns_) {
        grid_.SetColAlign(c.Col, 1);
        grid_.SetColEditable(c.Col, true);
        grid_.SetCellText(c.Col, 0, c.Title);
        // A date is wider than its title: the whole of it shows.
        const int chars = std::max(int(c.Title.size()), c.Kind == Cell::Date ? 12 : 0);
        // Width grows with font size and title length; at font size 9 a date column gets 14 * 9 *
        // 12 = 1512.
        grid_.SetColWidth(c.Col, 14 * grid_.FontSize * chars);
    }
    load();
}

// Out-of-range rows give 0, the same value as a row whose test was not found, so callers skip both
// alike.
long SpreadEditLogic::RowTest(int row) const { return row >= 1 && row <= int(ids_.size()) ? ids_[size_t(row - 1)] : 0; }
int SpreadEditLogic::RowKind(int row) const
{
    return row >= 1 && row <= int(kinds_.size()) ? kinds_[size_t(row - 1)] : -1;
}

void SpreadEditLogic::load()
{
    // Redraw is held off while every row is filled, then the grid is redrawn once.
    grid_.SetRedraw(false);
    for (int row = 1; row <= int(ids_.size()); ++row) fillRow(row, ids_[size_t(row - 1)]);
    grid_.SetRedraw(true);
    grid_.Refresh();
}

void SpreadEditLogic::fillRow(int row, long id)
{
    // Each row opens its own read-only connection to the main database.
    sqlite::Database db(state_.TestDatabasePath, sqlite::OpenMode::ReadOnly);
    sqlite::Statement t = db.prepare("SELECT * FROM TblTest WHERE ID = ?");
    t.bind(1, (long long)id);
    if (!t.step()) {
        // Zeroing the ID marks the row as empty; validate and SaveTests skip it, and its cells
        // stay blank.
        ids_[size_t(row - 1)] = 0;  // OK skips the row
        return;
    }
    const int kind = t.readInteger("TestKind", -1);
    kinds_[size_t(row - 1)] = kind;
    std::optional<sqlite::Statement> k;
    if (const char* table = ColumnBindings::PerKindTableName(kind)) {
        k.emplace(db.prepare("SELECT * FROM " + sqlite::QuoteId(table) + " WHERE TestID = ?"));
        k->bind(1, (long long)id);
        // With no per-kind row, only the test block is filled, because src is null for the other
        // blocks.
        if (!k->step()) k.reset();
    }
    // Set by the Jet Method cell, which comes before Jet Size in column order, so Jet Size is
    // formatted by its own row's method.
    bool jetNumbers = true;
    for (const auto& c : columns_) {
        if (!BlockApplies(c.Part, kind)) continue;
        const sqlite::Statement* src = c.Part == Block::Test ? &t : (k ? &*k : nullptr);
        if (!src) continue;
        std::string text;
        auto num = [&] { return float(src->readDouble(c.Column, c.Default)); };
        switch (c.Kind) {
        case Cell::Text: text = src->readText(c.Column, c.TextDefault); break;
        case Cell::Letter: {
            const bool on = src->readBool(c.Column, c.Default != 0);
            if (c.Column == "JetMethod") jetNumbers = on;
            // Letters[0] means true: a stored true IsIntake shows "I" and a false one shows "E".
            text = std::string(1, on ? c.Letters[0] : c.Letters[1]);
            break;
        }
        case Cell::Byte: text = FormatNumber(num(), 1, 0); break;
        case Cell::Date: text = src->readDate(c.Column, "1980-01-01").substr(0, 10); break;
        case Cell::Number: text = FormatNumber(num(), c.Width, c.Decimals); break;
        case Cell::Flow: text = FormatFlow(num(), 2, 1, units_); break;
        case Cell::Barometer: text = FormatLength(num(), 2, 2, units_); break;
        case Cell::Temperature: text = FormatTemperature(num(), 3, 1, units_); break;
        // Stored as a factor: 1.05 shows as 105.000 and is read back by cellValue as 105 / 100 =
        // 1.05.
        case Cell::Percent: text = FormatNumber(100 * num(), 3, 3); break;
        case Cell::Length: text = FormatLength(num(), 2, 4, units_); break;
        case Cell::Area: text = FormatArea(num(), 1, 3, units_); break;
        case Cell::JetSize: text = jetNumbers ? FormatNumber(num(), 3, 0) : FormatLength(num(), 1, 3, units_); break;
        }
        grid_.SetCellText(c.Col, row, text);
    }
}

// Turns a cell's text back into the value to store, or returns false when the text is not valid
// for the column's kind. Unit conversions go back from display units to stored units through
// units_.
bool SpreadEditLogic::cellValue(const GridColumn& c, int row, Value& value) const
{
    const std::string& text = grid_.CellText(c.Col, row);
    double x = 0;
    switch (c.Kind) {
    case Cell::Text: {
        const auto* def = DBTestData::FindFieldDef(TableOf(c.Part, RowKind(row)), c.Column);
        // The limit counts characters, not bytes, against the field definition's size; a field
        // without a definition or with size 0 has no limit.
        if (def && def->Size > 0 && sqlite::CharCount(text) > size_t(def->Size)) return false;
        value = text;
        return true;
    }
    case Cell::Letter: {
        const std::string t = Trim(text);
        if (t.size() != 1) return false;
        // Either case is accepted: "e" in Int/Exh becomes 'E' and stores false.
        const char ch = char(std::toupper((unsigned char)t[0]));
        if (ch != c.Letters[0] && ch != c.Letters[1]) return false;
        value = sqlite::StoredBool(ch == c.Letters[0]);
        return true;
    }
    case Cell::Date: {
        std::string iso;
        if (!ParseDate(text, iso)) return false;
        value = iso;
        return true;
    }
    default: break;
    }
    if (!ParseNumber(text, x)) return false;
    const float f = float(x);
    switch (c.Kind) {
    case Cell::Byte:
        // Whole numbers 0..255 only: "3.5", "-1" and "256" are refused.
        if (x < 0 || x > 255 || x != std::floor(x)) return false;
        value = (long long)x;
        return true;
    case Cell::Flow: value = double(FlowFromDisplay(f, units_)); return true;
    case Cell::Barometer:
    case Cell::Length: value = double(LengthFromDisplay(f, units_)); return true;
    case Cell::Temperature: value = double(TemperatureFromDisplay(f, units_)); return true;
    case Cell::Percent: value = x / 100; return true;
    case Cell::Area: value = double(AreaFromDisplay(f, units_)); return true;
    case Cell::JetSize: {
        const std::string method = Trim(grid_.CellText(c.Col - 1, row));
        // 'P' means the size is a diameter in display length units and is converted. Any other
        // method, including an empty cell, stores the number as typed.
        const bool diameters = !method.empty() && std::toupper((unsigned char)method[0]) == 'P';
        value = diameters ? double(LengthFromDisplay(f, units_)) : x;
        return true;
    }
    default: value = x; return true;
    }
}

// Checks every applicable cell of every row before anything is written, so one bad cell leaves the
// database untouched. On success writes[row - 1] holds the row's values in column order; empty
// rows keep an empty list.
bool SpreadEditLogic::validate(std::vector<std::vector<Write>>& writes, std::string& problem) const
{
    writes.assign(ids_.size(), {});
    for (int row = 1; row <= int(ids_.size()); ++row) {
        if (RowTest(row) == 0) continue;
        const int kind = RowKind(row);
        for (const auto& c : columns_) {
            if (!BlockApplies(c.Part, kind)) continue;
            Value v;
            if (!cellValue(c, row, v)) {
                // Names the row by its test name in column 1, or by the test ID when that cell is
                // blank.
                const std::string name = Trim(grid_.CellText(1, row));
                problem = "Row " + std::to_string(row) + " (" + (name.empty() ? std::to_string(RowTest(row)) : name) +
                          "), column \"" + Trim(c.Title) + "\": \"" + grid_.CellText(c.Col, row) +
                          "\" is not a valid entry." + "\r\nNothing was saved.";
                return false;
            }
            writes[size_t(row - 1)].push_back({c.Part, c.Column, v});
        }
    }
    return true;
}

bool SpreadEditLogic::SaveTests()
{
    // Registers the form and method name with the error tracker for this call.
    ETracker trk("frmSpreadEdit", "SaveTests");
    std::vector<std::vector<Write>> writes;
    std::string problem;
    if (!validate(writes, problem)) {
        WarningBox(problem);
        return false;
    }
    try {
        DatabaseSession db(state_.TestDatabasePath);
        DatabaseSession::Batch batch(db);
        for (int row = 1; row <= int(ids_.size()); ++row) {
            if (RowTest(row) == 0) continue;
            const int kind = RowKind(row);
            // Two passes per row: test-block writes go to TblTest keyed by ID, and every other
            // block, whether LD ratio, valve or carburetor, goes in the Valve pass to the kind's
            // table keyed by TestID.
            for (Block part : {Block::Test, Block::Valve}) {
                std::string sets;
                std::vector<Value> values;
                for (const auto& w : writes[size_t(row - 1)]) {
                    // Keeps writes whose test-or-not side matches the pass, so LDRatio and Carb
                    // writes fall into the Valve pass.
                    if ((part == Block::Test) != (w.Part == Block::Test)) continue;
                    const char* table = TableOf(w.Part, kind);
                    const auto* def = DBTestData::FindFieldDef(table, w.Column);
                    sets += (sets.empty() ? "" : ", ") + sqlite::QuoteId(w.Column) + " = ?";
                    // With a field definition the value is converted to that field's stored form;
                    // without one it is bound as built by cellValue.
                    values.push_back(def ? DBTestData::StoredValue(*def, w.Value) : w.Value);
                }
                // Skips a pass with nothing to set, such as the kind-table pass for a row whose
                // kind takes only the test block.
                if (values.empty()) continue;
                const bool test = part == Block::Test;
                const char* table = test ? "TblTest" : ColumnBindings::PerKindTableName(kind);
                sqlite::Statement st = db.db().prepare("UPDATE " + sqlite::QuoteId(table) + " SET " + sets + " WHERE " +
                                                       (test ? "ID" : "TestID") + " = ?");
                for (size_t i = 0; i < values.size(); ++i) st.bind(int(i) + 1, values[i]);
                st.bind(int(values.size()) + 1, (long long)RowTest(row));
                st.run();
            }
        }
        // Commits only after every row's UPDATEs have run; an Error thrown earlier leaves the
        // batch uncommitted.
        batch.commit();
    } catch (const Error& e) {
        // The error is reported here, so the trail of the failed call is cleared.
        ErrorTrace().Clear();
        WarningBox("The tests could not be saved; nothing was changed.\r\nError (" + std::to_string(e.Number) +
                   ")    " + e.Description);
        return false;
    }
    // Memory follows the stored rows in every list.
    for (auto* list : {&state_.LoadedHeadTests, &state_.LoadedMapTests, &state_.LoadedCarbTests})
        for (auto& t : *list)
            for (long id : ids_)
                if (t && t->InDB && long(t->TestID) == id) KDDatabase::ReadTest(*t, state_.TestDatabasePath);
    return true;
}

}  // namespace brantel::SpreadEdit
