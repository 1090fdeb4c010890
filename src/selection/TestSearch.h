#pragma once
// Finding stored tests: the field lists of the search window, the SQL built
// from its panels, running it against a test database and writing the
// result cells. The search window (selection/ui/frmFindTests.h) and
// "brantel-cli find" share all of it.
//
// Every value that comes from the user, the project file or another file
// (condition values, dates, operator and customer names, test numbers) is a
// bound parameter; the SQL text holds only table and column names from the
// fixed lists below. A condition value of a numeric field must be a number
// and is refused otherwise; an "includes" value is matched literally (its
// "%", "_" and "\" are escaped). Text comparisons ("=", "<", ">", LIKE)
// ignore case, and booleans are -1/0, as the stored files expect.
//
// The whole condition chain is bracketed, so an OR condition narrows what
// the date, kind, operator and customer filters already chose instead of
// escaping them.
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "model/Error.h"
#include "model/Units.h"
#include "platform/Sqlite.h"

namespace brantel {
struct AppState;
struct Settings;
}  // namespace brantel

namespace brantel::TestSearch {

// Error number of a condition that cannot be searched for (a value that is
// not a number for a numeric field, an index outside its list).
inline constexpr long kErrBadCondition = sqlite::kErrTypeMismatch;

// How a display field's cell is written.
enum class CellFormat { Empty, Text, Trimmed, RightTrimmed, Kind, Integer, Flow, Length, Angle, IntakeExhaust, Edge };

// One entry of the display field list (the Sort and Columns choices).
struct DisplayField {
    std::string Name;   // as the combos list it
    std::string Expr;   // select expression; for geometry the kind-table column ("HeadIntakePer")
    std::string Alias;  // result column name, also the ORDER BY name
    std::string Title;  // list title
    CellFormat Cell = CellFormat::Empty;
    bool Geometry = false;  // read from the kind table (TblTest.Dummy for carburetor tests)
    bool LeftAligned = false;
    double MissingValue = 0;  // what a missing numeric value reads as
};

// One entry of the filter field list (the four condition combos).
struct FilterField {
    std::string Name;
    std::string Column;     // "TblTest.HeadMfg", or for geometry the kind-table column
    bool IsText = false;    // compared as text; otherwise the value must be a number
    bool Geometry = false;  // a kind-table column (no column for carburetor tests)
    bool NotForCarb = false;
    bool AllowsIncludes = false;
};

struct FieldLists {
    std::vector<DisplayField> Display;  // 74 entries, index 0 "[Not Used]"
    std::vector<FilterField> Filter;    // 65 entries, index 0 "Manufacturer"
};

// Builds both lists; the custom data entries are named by customNames[1..26]
// (an empty name gives "Custom Data " and the letter).
FieldLists BuildFieldLists(const std::array<std::string, 27>& customNames);

// The Test Type list, indexes 0..6, and the kind code each selects.
const std::vector<std::string>& TestTypeNames();
int KindCodeOfTestType(int index);  // -200 for 0 ("[ANY]")
// The kind table of a kind code (nullptr for -200 and unknown codes).
const char* KindTable(int kindCode);

inline constexpr int kRelEquals = 0, kRelLess = 1, kRelGreater = 2, kRelIncludes = 3;
inline constexpr int kNotUsed = 0, kAnd = 1, kOr = 2;
inline constexpr int kMaxListedTests = 32000;

struct SearchCondition {
    int AndOr = kNotUsed;  // 0 not used, 1 AND, 2 OR
    int Field = 0;         // index in the filter field list
    int Relation = kRelEquals;
    std::string Value;
};

// What the panels hold.
struct SearchSpec {
    bool AnyDate = true;
    std::chrono::year_month_day FromDate{}, ToDate{};
    int IntExh = 0;        // 0 any, 1 intake, 2 exhaust
    int TestType = 0;      // index in TestTypeNames()
    std::string Operator;  // "" or "[ANY]": any
    std::string Customer;  // "" or "[ANY]": any; otherwise a name of the listed file
    std::array<SearchCondition, 4> Conditions{};
    std::array<int, 3> Sort{0, 0, 0};
    std::array<int, 5> Column{1, 2, 3, 4, 5};
};

// The settings as the window puts them back: indexes outside their lists
// select entry 0, an unknown option "Not Used", "Today" (when "Any Date" is
// not also set) sets both dates to `today`.
SearchSpec SpecFromSettings(const Settings& prj, std::chrono::year_month_day today, const FieldLists& lists);
void SpecToSettings(const SearchSpec& spec, Settings& prj);

// SQL text and the values of its parameters, in order.
struct Query {
    std::string Select;   // "SELECT ... FROM ... WHERE ..."
    std::string OrderBy;  // " ORDER BY ..." or ""
    std::vector<sqlite::Value> Params;
    bool CustomerJoin = false;
    std::string Sql() const { return Select + OrderBy + ";"; }
};

// One kind's SELECT (kind code 2..6 or 10). Throws brantel::Error
// kErrBadCondition for a condition that cannot be searched for.
Query BuildKindSelect(const SearchSpec& spec, const FieldLists& lists, int kindCode, bool aliases);
// The whole query of the spec: one kind, or for "[ANY]" the six kinds in a
// UNION (5, 2, 10, 3, 4, 6) under the ORDER BY of the first.
Query BuildQuery(const SearchSpec& spec, const FieldLists& lists);

// The LIKE pattern that finds `text` anywhere, with the escape character "\".
std::string IncludesPattern(const std::string& text);

// One listed test.
struct ResultRow {
    long ID = 0;
    bool Loaded = false;               // already in one of the loaded lists
    std::array<std::string, 5> Cells;  // the five display columns ("" for "[Not Used]")
};

struct SearchResult {
    std::array<std::string, 5> Titles;
    std::array<bool, 5> LeftAligned{};
    std::vector<ResultRow> Rows;
    bool Truncated = false;  // more than kMaxListedTests matched
};

// Whether a test number is among the loaded head, port-map or carburetor tests.
bool IsTestLoaded(const AppState& state, long id);

// Runs the query on the file (read-only) and writes the cells. `isLoaded`
// marks loaded tests (may be empty).
SearchResult RunSearch(const std::string& path, const SearchSpec& spec, const FieldLists& lists,
                       const UnitSettings& units, const std::function<bool(long)>& isLoaded = {},
                       int maxRows = kMaxListedTests);
SearchResult RunSearch(sqlite::Database& db, const SearchSpec& spec, const FieldLists& lists, const UnitSettings& units,
                       const std::function<bool(long)>& isLoaded = {}, int maxRows = kMaxListedTests);

// The cell of a display field for a value read from the result.
std::string FormatCell(const DisplayField& field, const sqlite::Value& value, const UnitSettings& units);

// The notes of a test cut into 9 lines of 57 characters, each right-trimmed
// and ended with CR LF; "" when the test or its notes cannot be read.
std::string ShowTestNotes(sqlite::Database& db, long id);
std::string ShowTestNotes(const std::string& path, long id);

// The operator and customer names of the file in PrimaryKey order, trimmed.
std::vector<std::string> OperatorNames(sqlite::Database& db);
std::vector<std::string> CustomerNames(sqlite::Database& db);

// "Too many tests to show them all!" CR LF "Adjust filter settings to narrow the scope"
std::string TooManyTestsMessage();

}  // namespace brantel::TestSearch
