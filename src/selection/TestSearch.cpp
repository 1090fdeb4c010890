/*
 * Builds and runs the test search: which stored tests match the user's filters, and five chosen
 * display columns for each. BuildFieldLists fixes the ordered display and filter catalogues; the
 * saved settings and a SearchSpec refer to fields by index into them, and SpecFromSettings and
 * SpecToSettings clamp and carry those indices. BuildQuery turns a spec into SQL with bound
 * parameters, one SELECT joining TblTest to a kind's table, or a UNION over all six kinds for
 * "[ANY]". RunSearch executes it, stops at a row cap and formats each cell by its field's
 * CellFormat. The remaining functions read notes and name lists for the same window.
 */
#include "selection/TestSearch.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "model/TestKind.h"
#include "shell/AppState.h"
#include "shell/Settings.h"

namespace brantel::TestSearch {

using sqlite::Value;

namespace {

// Unlike SpreadEdit's version, this also drops tabs and line ends from the right.
std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

// Only spaces and tabs are stripped from the left.
std::string Trim(const std::string& s)
{
    std::string r = TrimRight(s);
    size_t i = 0;
    while (i < r.size() && (r[i] == ' ' || r[i] == '\t')) ++i;
    return r.substr(i);
}

// Name titles the field in the choice lists, Suffix completes the stored column after HeadIntake
// or HeadExhaust, Alias names the query column after Int or Exh, and Title heads the result
// column.
struct GeometryDef {
    const char* Name;
    const char* Suffix;
    const char* Alias;
    const char* Title;
    CellFormat Cell;
};

// The valve geometry of a kind table, intake and exhaust alike.
const std::array<GeometryDef, 16>& Geometry()
{
    static const std::array<GeometryDef, 16> g{{
        {"Valves Per Cylinder", "Per", "VlvPer", "Valves Per", CellFormat::Integer},
        {"Valve Diameter", "VDia", "VlvDia", "Valve Dia.", CellFormat::Length},
        {"Stem Diameter", "StemDia", "StemDia", "Stem Dia.", CellFormat::Length},
        {"Profile Diameter", "ProfileDia", "UCutDia", "Profile Dia.", CellFormat::Length},
        {"Profile Length", "ProfileLength", "PLen", "Profile Length", CellFormat::Length},
        {"Profile Taper", "ProfileTaper", "PTaper", "Profile Taper", CellFormat::Angle},
        {"Backcut Width", "BackcutWidth", "BCW", "Backcut Width", CellFormat::Length},
        {"Backcut Angle", "BackcutAngle", "BCAng", "Backcut Angle", CellFormat::Angle},
        {"Back Angle", "BackAngle", "BAng", "Back Angle", CellFormat::Angle},
        {"Back Radius", "BackRadius", "BRadius", "Back Radius", CellFormat::Length},
        {"Margin", "Margin", "Margin", "Margin", CellFormat::Length},
        {"Edge", "Edge", "Edge", "Edge", CellFormat::Edge},
        {"Edge Radius", "EdgeRadius", "ERadius", "Edge Radius", CellFormat::Length},
        {"Inner Seat Diameter", "InnerDia", "SeatDia", "Inner Seat Dia.", CellFormat::Length},
        {"Seat Angle", "SeatAngle", "SeatAng", "Seat Angle", CellFormat::Angle},
        {"Seat Width", "SeatWidth", "SeatW", "Seat Width", CellFormat::Length},
    }};
    return g;
}

// Custom field n (1..26) takes names[n] right-trimmed, or "Custom Data " with its letter when
// blank, so field 3 with no name is "Custom Data C".
std::string CustomName(const std::array<std::string, 27>& names, int n)
{
    std::string name = TrimRight(names[size_t(n)]);
    return name.empty() ? "Custom Data " + std::string(1, char('A' + n - 1)) : name;
}

// Order is the index stored in settings and specs: entry 0 is "[Not Used]", then 15 fixed fields,
// 32 geometry fields and 26 custom fields, 74 in all.
void AddDisplayFields(std::vector<DisplayField>& d, const std::array<std::string, 27>& customNames)
{
    using C = CellFormat;
    auto add = [&](const char* name, const char* expr, const char* alias, const char* title, C cell,
                   bool left = false) {
        // The three trailing members are the geometry flag, left alignment and the value used when
        // a number is missing.
        d.push_back({name, expr, alias, title, cell, false, left, 0});
    };
    // An empty Expr adds nothing to the query and leaves the result cell blank.
    add("[Not Used]", "", "", "", C::Empty);
    add("Date", "TblTest.Date", "Date", "Date", C::Text);
    add("Time", "TblTest.Time", "Time", "Time", C::Text);
    add("Test Type", "TblTest.TestKind", "TestKind", "Test Type", C::Kind);
    add("Test Name", "TblTest.TestName", "TestName", "Test Name", C::Trimmed);
    add("Test Number", "TblTest.ID", "ID", "Test No.", C::Integer);
    add("Customer", "TblCustomer.Name", "CustomerName", "Customer", C::RightTrimmed);
    add("Operator", "TblTest.Operator", "Operator", "Operator", C::Text);
    add("Maximum CFM", "TblTest.MaxCFM", "MaxCFM", "Max CFM", C::Flow);
    add("Average CFM", "TblTest.AvgCFM", "AvgCFM", "Avg CFM", C::Flow);
    add("Manufacturer", "TblTest.HeadMfg", "HeadMfg", "Mfg.", C::Text, true);
    add("Model No.", "TblTest.HeadModelNo", "HeadModelNo", "Model", C::Text, true);
    add("Serial No.", "TblTest.HeadSerialNo", "HeadSerialNo", "SN", C::Text, true);
    add("Cylinder No.", "TblTest.CylinderNo", "CylinderNo", "Cyl No.", C::Text, true);
    add("Description", "TblTest.HeadDescription", "HeadDescription", "Description", C::Text, true);
    add("Intake/Exhaust", "TblTest.IsIntake", "IsIntake", "Int/Exh", C::IntakeExhaust);
    for (int side = 0; side < 2; ++side) {
        const std::string name = side == 0 ? "Intake " : "Exhaust ";
        const std::string column = side == 0 ? "HeadIntake" : "HeadExhaust";
        const std::string alias = side == 0 ? "Int" : "Exh";
        const std::string title = side == 0 ? "Int " : "Exh ";
        for (const auto& g : Geometry()) {
            // A missing valve count reads as 1, and a missing edge reads as 1, which FormatCell
            // shows as "Break".
            const bool readsOne = g.Cell == C::Integer || g.Cell == C::Edge;  // valves per cylinder, edge
            // Geometry Expr is a bare column name; AddQueryColumn qualifies it with the kind table
            // of each SELECT.
            d.push_back({name + g.Name, column + g.Suffix, alias + g.Alias, title + g.Title, g.Cell, true, false,
                         readsOne ? 1.0 : 0.0});
        }
    }
    for (int n = 1; n <= 26; ++n) {
        const std::string letter(1, char('A' + n - 1));
        const std::string name = CustomName(customNames, n);
        d.push_back({name, "TblTest.Custom" + letter, "Custom" + letter, name, C::Text, false, false, 0});
    }
}

// Order is the condition Field index: 7 fixed fields, 32 geometry fields, 26 custom fields, 65 in
// all.
void AddFilterFields(std::vector<FilterField>& f, const std::array<std::string, 27>& customNames)
{
    // The last three flags are: the field belongs to the kind table, carburetor selects skip it,
    // and it may use "includes".
    auto add = [&](const char* name, const char* column, bool text, bool notForCarb, bool includes) {
        f.push_back({name, column, text, false, notForCarb, includes});
    };
    add("Manufacturer", "TblTest.HeadMfg", true, false, true);
    add("Model No.", "TblTest.HeadModelNo", true, false, true);
    add("Serial No.", "TblTest.HeadSerialNo", true, false, true);
    // A carburetor SELECT skips this condition.
    add("Cylinder No.", "TblTest.CylinderNo", false, true, false);
    add("Average CFM", "TblTest.AvgCFM", false, false, false);
    add("Maximum CFM", "TblTest.MaxCFM", false, false, false);
    add("Time", "TblTest.Time", true, false, false);
    for (int side = 0; side < 2; ++side)
        for (const auto& g : Geometry())
            f.push_back({std::string(side == 0 ? "Intake " : "Exhaust ") + g.Name,
                         std::string(side == 0 ? "HeadIntake" : "HeadExhaust") + g.Suffix, false, true, true, false});
    for (int n = 1; n <= 26; ++n)
        f.push_back({CustomName(customNames, n), "TblTest.Custom" + std::string(1, char('A' + n - 1)), true, false,
                     false, false});
}

// Any index outside 0..count-1 becomes 0, so Clamp(5, 4) and Clamp(-1, 4) both give 0.
int Clamp(int value, int count) { return value < 0 || value >= count ? 0 : value; }

std::string IsoDate(std::chrono::year_month_day d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return buf;
}

// The day after d, across month and year ends, so the last day of a month gives the first of the
// next.
std::string NextDay(std::chrono::year_month_day d)
{
    return IsoDate(std::chrono::year_month_day(std::chrono::sys_days(d) + std::chrono::days(1)));
}

// A blank entry or "[ANY]" means no filter on that field.
bool IsAny(const std::string& name)
{
    const std::string t = Trim(name);
    return t.empty() || t == "[ANY]";
}

// A condition value of a numeric field: a number as typed, or refused.
double ConditionNumber(const std::string& text, int conditionNo, const FilterField& field)
{
    // Refuses blank text, trailing characters, out-of-range values and infinities, so "200 cfm"
    // stops the search with a message naming the condition and field.
    const std::string t = Trim(text);
    char* end = nullptr;
    errno = 0;
    const double v = t.empty() ? 0 : std::strtod(t.c_str(), &end);
    if (t.empty() || end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v))
        throw Error(kErrBadCondition, "Condition " + std::to_string(conditionNo) + " (" + field.Name + "): \"" + text +
                                          "\" is not a number.");
    return v;
}

// The select list and order list of the column and sort choices.
struct SelectParts {
    std::string Select;
    std::string Order;
    bool CustomerJoin = false;
};

// Appends one display field to the select list; with sort set, its alias also goes to the order
// list. Aliases matter only in the first SELECT of a UNION, which names the columns that ORDER BY
// and columnIndex use.
void AddQueryColumn(SelectParts& parts, const DisplayField& f, int kindCode, bool aliases, bool sort)
{
    if (f.Expr.empty()) return;
    if (sort) parts.Order += f.Alias + ", ";
    if (f.Geometry) {
        // A carburetor SELECT reads TblTest.Dummy for a geometry column, so every branch of a
        // UNION keeps the same columns in the same order.
        const std::string column = kindCode == TestKind::Carburetor ? std::string("TblTest.Dummy")
                                                                    : std::string(KindTable(kindCode)) + "." + f.Expr;
        parts.Select += column + (aliases ? " AS " + f.Alias : std::string()) + ", ";
    } else {
        // Non-geometry fields always carry their alias; the CustomerName alias is also what
        // switches on the customer join.
        parts.Select += f.Expr + " AS " + f.Alias + ", ";
    }
    if (f.Alias == "CustomerName") parts.CustomerJoin = true;
}

int DisplayIndex(int index, const FieldLists& lists) { return Clamp(index, int(lists.Display.size())); }

// Emits each chosen field once. A display column that is also a sort key is left to the sort pass,
// which puts it in both lists. For example, columns (Date, Test Name) with sort (Test Name) give
// the select list Date, TestName, ID and the order list TestName.
SelectParts SelectList(const SearchSpec& spec, const FieldLists& lists, int kindCode, bool aliases)
{
    SelectParts parts;
    for (size_t c = 0; c < spec.Column.size(); ++c) {
        const int idx = DisplayIndex(spec.Column[c], lists);
        bool repeated = false;
        for (size_t e = 0; e < c; ++e) repeated = repeated || DisplayIndex(spec.Column[e], lists) == idx;
        for (int s : spec.Sort) repeated = repeated || DisplayIndex(s, lists) == idx;
        if (!repeated) AddQueryColumn(parts, lists.Display[size_t(idx)], kindCode, aliases, false);
    }
    for (size_t s = 0; s < spec.Sort.size(); ++s) {
        const int idx = DisplayIndex(spec.Sort[s], lists);
        bool repeated = false;
        for (size_t e = 0; e < s; ++e) repeated = repeated || DisplayIndex(spec.Sort[e], lists) == idx;
        if (!repeated) AddQueryColumn(parts, lists.Display[size_t(idx)], kindCode, aliases, true);
    }
    // ID is always selected because RunSearch identifies each row by it; an ID display column
    // already supplies it.
    if (parts.Select.find("TblTest.ID AS ID, ") == std::string::npos) parts.Select += "TblTest.ID AS ID, ";
    // Drops the final ", "; the list is never empty because ID is always present.
    parts.Select.resize(parts.Select.size() - 2);
    return parts;
}

// The bracketed chain of the four conditions that apply to this kind, or "".
std::string ConditionChain(const SearchSpec& spec, const FieldLists& lists, int kindCode, std::vector<Value>& params)
{
    // The first used condition's AndOr only marks it as used; each later one joins the chain by
    // its own AndOr, with no precedence beyond the order of the terms.
    std::string chain;
    for (size_t i = 0; i < spec.Conditions.size(); ++i) {
        const SearchCondition& c = spec.Conditions[i];
        // A condition whose AndOr is neither kAnd nor kOr is unused and binds nothing.
        if (c.AndOr != kAnd && c.AndOr != kOr) continue;
        if (c.Field < 0 || c.Field >= int(lists.Filter.size()))
            throw Error(kErrBadCondition, "Condition " + std::to_string(i + 1) + ": no such field.");
        const FilterField& f = lists.Filter[size_t(c.Field)];
        if (f.NotForCarb && kindCode == TestKind::Carburetor) continue;
        // Out-of-range relations become "equals", and "includes" on a field that does not allow it
        // becomes "less than".
        int rel = c.Relation < 0 || c.Relation > kRelIncludes ? kRelEquals : c.Relation;
        if (rel == kRelIncludes && !f.AllowsIncludes) rel = kRelLess;
        const std::string column = f.Geometry ? std::string(KindTable(kindCode)) + "." + f.Column : f.Column;
        std::string term;
        if (rel == kRelIncludes) {
            // LIKE with an escaped pattern matches the value anywhere in the column, with the
            // wildcard characters of the value taken literally.
            term = column + " LIKE ? ESCAPE '\\'";
            params.emplace_back(IncludesPattern(c.Value));
        } else {
            static const char* const kOps[] = {" = ", " < ", " > "};
            // rel indexes kOps directly, so the three comparison relations must be the codes 0..2
            // in that order.
            term = column + kOps[rel] + "?";
            if (f.IsText) {
                // Text comparisons ignore case, so "ford" equals "Ford".
                term += " COLLATE NOCASE";
                params.emplace_back(c.Value);
            } else {
                params.emplace_back(ConditionNumber(c.Value, int(i) + 1, f));
            }
        }
        if (!chain.empty()) chain += c.AndOr == kOr ? " OR " : " AND ";
        chain += "(" + term + ")";
    }
    // For example, Manufacturer includes "a_b" OR Average CFM > "200" gives ((TblTest.HeadMfg LIKE
    // ? ESCAPE '\') OR (TblTest.AvgCFM > ?)) with parameters "%a\_b%" and 200.
    return chain.empty() ? chain : "(" + chain + ")";
}

// Parameters are appended in the order their ? marks appear: dates, operator, customer, then
// conditions; any other order would bind values to the wrong marks.
std::string WhereClause(const SearchSpec& spec, const FieldLists& lists, int kindCode, std::vector<Value>& params)
{
    std::vector<std::string> pieces;
    if (!spec.AnyDate) {
        // Stored dates are ISO text, some with a time of day: a day is the
        // half-open range up to the next day's midnight.
        pieces.push_back("(TblTest.Date >= ? AND TblTest.Date < ?)");
        params.emplace_back(IsoDate(spec.FromDate));
        params.emplace_back(NextDay(spec.ToDate));
    }
    if (!IsAny(spec.Operator)) {
        pieces.push_back("(TblTest.Operator = ? COLLATE NOCASE)");
        params.emplace_back(Trim(spec.Operator));
    }
    if (!IsAny(spec.Customer)) {
        // By name in the file listed: the customer's number differs from file to file.
        pieces.push_back("(TblTest.CustomerID IN (SELECT ID FROM TblCustomer WHERE TRIM(Name) = ? COLLATE NOCASE))");
        params.emplace_back(Trim(spec.Customer));
    }
    // IntExh 1 keeps intake tests and 2 keeps exhaust tests; a NULL IsIntake counts as exhaust.
    // Carburetor selects ignore this choice.
    if (kindCode != TestKind::Carburetor && (spec.IntExh == 1 || spec.IntExh == 2))
        pieces.push_back(spec.IntExh == 1 ? "(COALESCE(TblTest.IsIntake, 0) <> 0)"
                                          : "(COALESCE(TblTest.IsIntake, 0) = 0)");
    // Condition errors are thrown from here and end the whole query build.
    std::string chain = ConditionChain(spec, lists, kindCode, params);
    if (!chain.empty()) pieces.push_back(chain);
    std::string where;
    for (const auto& p : pieces) where += (where.empty() ? "" : " AND ") + p;
    return where.empty() ? where : " WHERE " + where;
}

}  // namespace

FieldLists BuildFieldLists(const std::array<std::string, 27>& customNames)
{
    FieldLists lists;
    lists.Display.reserve(74);
    lists.Filter.reserve(65);
    AddDisplayFields(lists.Display, customNames);
    AddFilterFields(lists.Filter, customNames);
    return lists;
}

const std::vector<std::string>& TestTypeNames()
{
    static const std::vector<std::string> names{
        "[ANY]",         "By Lift (Manual)", "By Lift (Auto)", "By Lift (Keyed In CFM)",
        "By Depression", "Port Map",         "Carburetor"};
    return names;
}

// Index 0 "[ANY]" and any index outside 1..6 map to TestKind::Any, which makes BuildQuery search
// every kind.
int KindCodeOfTestType(int index)
{
    static const int codes[] = {TestKind::Any,           TestKind::ByLiftManual, TestKind::ByLiftAuto,
                                TestKind::ByLiftKeyedIn, TestKind::ByDepression, TestKind::PortMap,
                                TestKind::Carburetor};
    return index >= 1 && index <= 6 ? codes[index] : TestKind::Any;
}

// The table holding a kind's own data, joined to TblTest by TestID; nullptr for any other code,
// which BuildKindSelect refuses.
const char* KindTable(int kindCode)
{
    switch (kindCode) {
    case TestKind::ByLiftAuto: return "TblAutoByLift";
    case TestKind::ByDepression: return "TblByDepr";
    case TestKind::PortMap: return "TblPortMap";
    case TestKind::ByLiftManual: return "TblManualByLift";
    case TestKind::Carburetor: return "TblCarbTest";
    case TestKind::ByLiftKeyedIn: return "TblCfmByKbd";
    default: return nullptr;
    }
}

// Rebuilds a spec from saved settings, clamping every index into its list. A ticked "today" sets
// both dates to today unless any date is allowed, and an invalid saved date also becomes today.
SearchSpec SpecFromSettings(const Settings& prj, std::chrono::year_month_day today, const FieldLists& lists)
{
    SearchSpec s;
    s.AnyDate = prj.LdADat;
    const bool todayTicked = prj.LdTdy && !prj.LdADat;
    s.FromDate = todayTicked || !prj.LdFDat.ok() ? today : prj.LdFDat;
    s.ToDate = todayTicked || !prj.LdTDat.ok() ? today : prj.LdTDat;
    // Only 0, 1 and 2 are kept; any other saved value means both sides.
    s.IntExh = prj.LdIE >= 3 || prj.LdIE < 0 ? 0 : prj.LdIE;
    s.TestType = Clamp(prj.LdTKind, int(TestTypeNames().size()));
    s.Operator = Trim(prj.LdOp);
    s.Customer = Trim(prj.LdCust);
    for (size_t i = 0; i < 4; ++i) {
        auto& c = s.Conditions[i];
        // Any saved value other than kAnd or kOr marks the condition unused.
        c.AndOr = prj.LdUAO[i] == kAnd || prj.LdUAO[i] == kOr ? prj.LdUAO[i] : kNotUsed;
        c.Field = Clamp(prj.LdFld[i], int(lists.Filter.size()));
        c.Relation = Clamp(prj.LdRel[i], 4);
        c.Value = prj.LdPrm[i];
    }
    for (size_t i = 0; i < 3; ++i) s.Sort[i] = Clamp(prj.LdSrt[i], int(lists.Display.size()));
    for (size_t i = 0; i < 5; ++i) s.Column[i] = Clamp(prj.ShCol[i], int(lists.Display.size()));
    return s;
}

// Saves the spec in the settings fields that SpecFromSettings reads; indices are narrowed to 16
// bits.
void SpecToSettings(const SearchSpec& spec, Settings& prj)
{
    prj.LdADat = spec.AnyDate;
    prj.LdFDat = spec.FromDate;
    prj.LdTDat = spec.ToDate;
    prj.LdIE = std::int16_t(spec.IntExh);
    prj.LdTKind = std::int16_t(spec.TestType);
    prj.LdOp = Trim(spec.Operator);
    prj.LdCust = Trim(spec.Customer);
    for (size_t i = 0; i < 4; ++i) {
        prj.LdUAO[i] = std::int16_t(spec.Conditions[i].AndOr);
        prj.LdFld[i] = std::int16_t(spec.Conditions[i].Field);
        prj.LdRel[i] = std::int16_t(spec.Conditions[i].Relation);
        prj.LdPrm[i] = spec.Conditions[i].Value;
    }
    for (size_t i = 0; i < 3; ++i) prj.LdSrt[i] = std::int16_t(spec.Sort[i]);
    for (size_t i = 0; i < 5; ++i) prj.ShCol[i] = std::int16_t(spec.Column[i]);
}

// Wraps the text in % and escapes %, _ and the escape character itself, so "50%" becomes "%50\%%"
// and matches only a literal percent sign.
std::string IncludesPattern(const std::string& text)
{
    std::string out = "%";
    for (char ch : text) {
        if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "%";
}

Query BuildKindSelect(const SearchSpec& spec, const FieldLists& lists, int kindCode, bool aliases)
{
    const char* table = KindTable(kindCode);
    if (!table) throw Error(kErrBadCondition, "No such test kind: " + std::to_string(kindCode) + ".");
    Query q;
    SelectParts parts = SelectList(spec, lists, kindCode, aliases);
    q.CustomerJoin = parts.CustomerJoin;
    const std::string t = table;
    // With a customer column, TblCustomer is LEFT JOINed so tests without a customer still appear,
    // with an empty name.
    const std::string from = parts.CustomerJoin
                                 ? " FROM " + t +
                                       " INNER JOIN (TblTest LEFT JOIN TblCustomer ON TblTest.CustomerID = "
                                       "TblCustomer.ID) ON " +
                                       t + ".TestID = TblTest.ID"
                                 : " FROM TblTest INNER JOIN " + t + " ON TblTest.ID = " + t + ".TestID";
    q.Select = "SELECT " + parts.Select + from + WhereClause(spec, lists, kindCode, q.Params);
    // ORDER BY is added only when the order list holds at least one alias plus its trailing ", ".
    if (parts.Order.size() > 2) q.OrderBy = " ORDER BY " + parts.Order.substr(0, parts.Order.size() - 2);
    return q;
}

// A single kind gives one SELECT. "[ANY]" unions one SELECT per kind in a fixed order,
// concatenating their parameters in the same order so every ? still meets its value, and takes
// ORDER BY from the first branch, whose aliases name the UNION's columns.
Query BuildQuery(const SearchSpec& spec, const FieldLists& lists)
{
    const int kind = KindCodeOfTestType(spec.TestType);
    if (kind != TestKind::Any) return BuildKindSelect(spec, lists, kind, true);
    Query all;
    bool first = true;
    for (int k : {TestKind::ByLiftManual, TestKind::ByLiftAuto, TestKind::ByLiftKeyedIn, TestKind::ByDepression,
                  TestKind::PortMap, TestKind::Carburetor}) {
        Query q = BuildKindSelect(spec, lists, k, first);
        if (first) all.OrderBy = q.OrderBy;
        all.Select += (first ? "" : " UNION ") + q.Select;
        all.Params.insert(all.Params.end(), q.Params.begin(), q.Params.end());
        all.CustomerJoin = all.CustomerJoin || q.CustomerJoin;
        first = false;
    }
    return all;
}

// True when any of the three loaded lists holds a stored copy of test id.
bool IsTestLoaded(const AppState& state, long id)
{
    for (const auto* list : {&state.LoadedHeadTests, &state.LoadedMapTests, &state.LoadedCarbTests})
        for (const auto& t : *list)
            if (t && t->InDB && long(t->TestID) == id) return true;
    return false;
}

// Turns one stored value into its display text. Numbers may arrive as NULL, text or numeric
// values; NULL or text with no leading number gives the field's missing value.
std::string FormatCell(const DisplayField& field, const Value& value, const UnitSettings& units)
{
    auto number = [&](double missing) {
        if (sqlite::IsNull(value)) return missing;
        if (auto* s = std::get_if<std::string>(&value)) {
            char* end = nullptr;
            double v = std::strtod(s->c_str(), &end);
            return end == s->c_str() ? missing : v;
        }
        return sqlite::NumberOf(value, field.Alias);
    };
    auto text = [&] {
        if (sqlite::IsNull(value)) return std::string();
        if (auto* s = std::get_if<std::string>(&value)) return *s;
        if (auto* i = std::get_if<long long>(&value)) return std::to_string(*i);
        return FormatNumber(float(std::get<double>(value)), 0, 4);
    };
    switch (field.Cell) {
    case CellFormat::Empty: return "";
    // Date text is cut to its first 10 characters, dropping any time of day.
    case CellFormat::Text: return field.Alias == "Date" ? text().substr(0, 10) : text();
    case CellFormat::Trimmed: return Trim(text());
    case CellFormat::RightTrimmed: return TrimRight(text());
    // A NULL kind shows the name of TestKind::Any.
    case CellFormat::Kind: return TestKindName(int(number(TestKind::Any)));
    case CellFormat::Integer: return FormatNumber(float(number(field.MissingValue)), 1, 0);
    // Six characters: one decimal, three in cubic metres per minute (FormatFlow adds them).
    case CellFormat::Flow: return FormatFlow(float(number(0)), 4, 1, units);
    // Seven characters: four decimals in inches, two in millimetres.
    case CellFormat::Length: return FormatLength(float(number(0)), 2, 4, units);
    case CellFormat::Angle: return FormatNumber(float(number(0)), 3, 1);
    case CellFormat::IntakeExhaust: return number(0) != 0 ? "Intake" : "Exhaust";
    case CellFormat::Edge: {
        const double e = number(field.MissingValue);
        // 0 is Sharp, 2 is Radius and every other value, including the missing default 1, is
        // Break.
        return e == 0 ? "Sharp" : e == 2 ? "Radius" : "Break";
    }
    }
    return "";
}

SearchResult RunSearch(const std::string& path, const SearchSpec& spec, const FieldLists& lists,
                       const UnitSettings& units, const std::function<bool(long)>& isLoaded, int maxRows)
{
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    return RunSearch(db, spec, lists, units, isLoaded, maxRows);
}

// Binds the parameters in order, then finds each display field's column by alias; a "[Not Used]"
// column gets position -1 and leaves its cells blank.
SearchResult RunSearch(sqlite::Database& db, const SearchSpec& spec, const FieldLists& lists, const UnitSettings& units,
                       const std::function<bool(long)>& isLoaded, int maxRows)
{
    const Query q = BuildQuery(spec, lists);
    SearchResult r;
    std::array<const DisplayField*, 5> fields{};
    std::array<int, 5> positions{};
    sqlite::Statement st = db.prepare(q.Sql());
    for (size_t i = 0; i < q.Params.size(); ++i) st.bind(int(i) + 1, q.Params[i]);
    for (size_t c = 0; c < 5; ++c) {
        fields[c] = &lists.Display[size_t(DisplayIndex(spec.Column[c], lists))];
        r.Titles[c] = fields[c]->Title;
        r.LeftAligned[c] = fields[c]->LeftAligned;
        positions[c] = fields[c]->Expr.empty() ? -1 : st.columnIndex(fields[c]->Alias);
    }
    const int idPos = st.columnIndex("ID");
    while (st.step()) {
        // Stops once maxRows rows are kept and another matching row exists, so Truncated is set
        // only when some rows were really left out.
        if (int(r.Rows.size()) >= maxRows) {
            r.Truncated = true;
            break;
        }
        ResultRow row;
        row.ID = long(st.readLong(idPos, 0));
        // An empty isLoaded callback marks no row as loaded.
        row.Loaded = isLoaded && isLoaded(row.ID);
        for (size_t c = 0; c < 5; ++c)
            if (positions[c] >= 0) row.Cells[c] = FormatCell(*fields[c], st.value(positions[c]), units);
        r.Rows.push_back(std::move(row));
    }
    return r;
}

// Returns the test's notes as 9 lines of at most 57 characters each, right-trimmed and ended by CR
// LF. Notes past 9 * 57 characters are not shown, short notes end in empty lines, and an unknown
// test or a database error gives "".
std::string ShowTestNotes(sqlite::Database& db, long id)
{
    try {
        sqlite::Statement st = db.prepare("SELECT Notes FROM TblTest WHERE ID = ?;");
        st.bind(1, (long long)id);
        if (!st.step()) return "";
        const std::string notes = st.readText("Notes", "");
        // Lines of 57 characters, not bytes: a cut never splits a character.
        std::string out;
        size_t at = 0;
        for (int line = 0; line < 9; ++line) {
            const std::string piece = sqlite::FirstChars(notes.substr(at), 57);
            // Advances by the piece's byte length, so the next line starts right after the last
            // whole character taken.
            at += piece.size();
            out += TrimRight(piece) + "\r\n";
        }
        return out;
    } catch (const Error&) {
        return "";
    }
}

std::string ShowTestNotes(const std::string& path, long id)
{
    try {
        sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
        return ShowTestNotes(db, id);
    } catch (const Error&) {
        return "";
    }
}

namespace {
// Reads the first column of each row, trimmed; rows keep the order of the SQL.
std::vector<std::string> NamesOf(sqlite::Database& db, const char* sql)
{
    std::vector<std::string> names;
    sqlite::Statement st = db.prepare(sql);
    while (st.step()) names.push_back(Trim(st.readText(0, "")));
    return names;
}
}  // namespace

std::vector<std::string> OperatorNames(sqlite::Database& db)
{
    return NamesOf(db, "SELECT Name FROM TblOperator ORDER BY Name;");
}

std::vector<std::string> CustomerNames(sqlite::Database& db)
{
    // Customers are listed by ID, not by name.
    return NamesOf(db, "SELECT Name FROM TblCustomer ORDER BY ID;");
}

std::string TooManyTestsMessage()
{
    return "Too many tests to show them all!\r\nAdjust filter settings to narrow the scope";
}

}  // namespace brantel::TestSearch
