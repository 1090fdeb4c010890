// The test search against a seeded database: every filter kind, date
// ranges, "[ANY]" with intake/exhaust, "includes", the bracketed condition
// chain, injection attempts, the SQL it builds, the cells and the notes.
#include "selection/TestSearch.h"

#include "database/DBTestData.h"
#include "model/TestKind.h"
#include "shell/Settings.h"
#include "support/SearchSeed.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace brantel;
using namespace brantel::TestSearch;
using namespace std::chrono;

namespace {

// Fixture: a default database with two customers and seven tests. Between them they cover every
// test kind, intake and exhaust, text of mixed case holding %, _ and an apostrophe, a date stored
// with a time of day, and one test carrying an operator, a customer and custom data.
struct SeededDb {
    test::TempDir tmp{"brantel-search"};
    std::string path = tmp.file("BN Tests.mdb");
    // No custom names are given, so the custom fields keep their default names ("Custom Data A"
    // and on).
    FieldLists lists = BuildFieldLists({});
    SeededDb()
    {
        EXPECT_TRUE(DBTestData::CreateDefaultTestDatabase(path));
        sqlite::Database db(path);
        long acme = test::AddCustomer(db, "Acme Heads");
        // The second customer has no tests; the "customer without tests" case relies on this.
        test::AddCustomer(db, "Zed");
        using S = test::SeedRow;
        auto add = [&](S r) { test::SeedTest(db, r); };
        add({5, "ALPHA", "Edelbrock", "2026-03-01", true, 200, 250, "Bob", acme, "red", 2});
        // This date carries a time of day, and the text holds a literal "%" preceded by "0". The
        // one-day filter and the wildcard cases use both.
        add({5, "BETA", "edelbrock 100%", "2026-03-02T10:00:00", false, 150, 180, "alice", 0, "", 1});
        add({2, "GAMMA", "Dart_X", "2026-03-03", true, 300, 320, "", 0, "", 1});
        add({6, "CARB1", "Holley", "2026-03-02", false, 600, 650, "", 0, "", 1});
        add({4, "MAP1", "Dart", "2026-03-05", false, 0, 0, "", 0, "", 1});
        add({10, "KEYED", "O'Brien", "2026-03-01", false, 100, 110, "", 0, "", 1});
        add({3, "DEPR", "Edelbrock", "2026-04-01", true, 90, 95, "", 0, "", 1});
    }

    // The names found, sorted.
    std::set<std::string> Find(const SearchSpec& spec)
    {
        // The spec is copied so the caller's columns stay as they were. Only Test Name is shown,
        // and the names go into a set, so row order and sort settings do not affect the
        // comparison.
        SearchSpec s = spec;
        s.Column = {4, 0, 0, 0, 0};  // Test Name
        std::set<std::string> names;
        for (const auto& r : RunSearch(path, s, lists, UnitSettings(0)).Rows) names.insert(r.Cells[0]);
        return names;
    }
};

SearchCondition Cond(int andOr, int field, int rel, std::string value) { return {andOr, field, rel, std::move(value)}; }

// Indexes into the filter field list. kAvg is "Average CFM" (per the error text below) and kIntPer
// is "Intake Valves Per Cylinder" (Filter[7], checked in FieldListsAndCustomNames).
constexpr int kMfg = 0, kCyl = 3, kAvg = 4, kTime = 6, kIntPer = 7, kCustomA = 39;

// A 2026 date, in March unless another month is given.
year_month_day Day(int d, unsigned m = 3) { return year{2026} / month{m} / day{unsigned(d)}; }

using Names = std::set<std::string>;
const Names kAll{"ALPHA", "BETA", "GAMMA", "CARB1", "MAP1", "KEYED", "DEPR"};

}  // namespace

TEST(TestSearch, EachFilterFindsItsTests)
{
    SeededDb db;
    struct Case {
        const char* what;
        std::function<void(SearchSpec&)> set;
        Names expected;
    };
    // Points worth knowing in these cases. A one-day range still matches a stored date that has a
    // time of day. A closed range includes both ends. The intake/exhaust filter and the
    // valves-per-cylinder condition are left out of the carburetor part of the query, so CARB1
    // passes them. A value of " 250 " with spaces is still read as a number. A condition marked
    // kNotUsed adds nothing.
    const std::vector<Case> cases = {
        {"any", [](SearchSpec&) {}, kAll},
        {"manual", [](SearchSpec& s) { s.TestType = 1; }, {"ALPHA", "BETA"}},
        {"auto", [](SearchSpec& s) { s.TestType = 2; }, {"GAMMA"}},
        {"keyed", [](SearchSpec& s) { s.TestType = 3; }, {"KEYED"}},
        {"depression", [](SearchSpec& s) { s.TestType = 4; }, {"DEPR"}},
        {"port map", [](SearchSpec& s) { s.TestType = 5; }, {"MAP1"}},
        {"carburetor", [](SearchSpec& s) { s.TestType = 6; }, {"CARB1"}},
        {"one day, a stored time of day included",
         [](SearchSpec& s) { s.AnyDate = false, s.FromDate = s.ToDate = Day(2); },
         {"BETA", "CARB1"}},
        {"closed range holds both ends",
         [](SearchSpec& s) { s.AnyDate = false, s.FromDate = Day(1), s.ToDate = Day(3); },
         {"ALPHA", "BETA", "CARB1", "KEYED", "GAMMA"}},
        {"intake with any kind keeps carburetors",
         [](SearchSpec& s) { s.IntExh = 1; },
         {"ALPHA", "GAMMA", "DEPR", "CARB1"}},
        {"exhaust", [](SearchSpec& s) { s.IntExh = 2; }, {"BETA", "KEYED", "MAP1", "CARB1"}},
        {"operator ignores case", [](SearchSpec& s) { s.Operator = "BOB"; }, {"ALPHA"}},
        {"customer by name", [](SearchSpec& s) { s.Customer = "acme heads"; }, {"ALPHA"}},
        {"customer without tests", [](SearchSpec& s) { s.Customer = "Zed"; }, {}},
        {"equals ignores case",
         [](SearchSpec& s) { s.Conditions[0] = Cond(kAnd, kMfg, kRelEquals, "EDELBROCK"); },
         {"ALPHA", "DEPR"}},
        {"includes",
         [](SearchSpec& s) { s.Conditions[0] = Cond(kAnd, kMfg, kRelIncludes, "BROCK"); },
         {"ALPHA", "BETA", "DEPR"}},
        {"greater than a number",
         [](SearchSpec& s) { s.Conditions[0] = Cond(kAnd, kAvg, kRelGreater, " 250 "); },
         {"GAMMA", "CARB1"}},
        {"less than text", [](SearchSpec& s) { s.Conditions[0] = Cond(kAnd, kTime, kRelLess, "zz"); }, kAll},
        {"geometry: carburetors have no such column, the condition is left out for them",
         [](SearchSpec& s) { s.Conditions[0] = Cond(kAnd, kIntPer, kRelEquals, "2"); },
         {"ALPHA", "CARB1"}},
        {"custom data", [](SearchSpec& s) { s.Conditions[0] = Cond(kAnd, kCustomA, kRelEquals, "RED"); }, {"ALPHA"}},
        {"condition marked not used is skipped",
         [](SearchSpec& s) { s.Conditions[2] = Cond(kNotUsed, kMfg, kRelEquals, "nothing"); }, kAll},
    };
    for (const auto& c : cases) {
        SearchSpec spec;
        c.set(spec);
        // On failure the message names the case and prints the SQL that was built for it.
        EXPECT_EQ(db.Find(spec), c.expected) << c.what << "\n" << BuildQuery(spec, db.lists).Sql();
    }
}

// The OR is joined to the first condition inside one bracket, under the date filter. Only KEYED is
// both from day 1 and matching either value.
TEST(TestSearch, AnOrConditionStaysInsideTheOtherFilters)
{
    SeededDb db;
    SearchSpec spec;
    spec.AnyDate = false;
    spec.FromDate = spec.ToDate = Day(1);
    spec.Conditions[0] = Cond(kAnd, kMfg, kRelEquals, "Holley");
    spec.Conditions[1] = Cond(kOr, kMfg, kRelEquals, "O'Brien");
    // Unbracketed, "date AND Holley OR O'Brien" would bring the Holley test of another day.
    EXPECT_EQ(db.Find(spec), Names{"KEYED"});
    // Values are compared through "?" placeholders with COLLATE NOCASE, which is also why
    // "EDELBROCK" matches in any case.
    EXPECT_NE(BuildQuery(spec, db.lists).Select.find("AND ((TblTest.HeadMfg = ? COLLATE NOCASE) OR "),
              std::string::npos);
}

// "includes" values are bound and their wildcards escaped, so "%" and "_" match only tests whose
// text holds those characters. "*" and "\\" match nothing. An empty value matches every test.
TEST(TestSearch, WildcardsAndQuotesInValuesAreLiteral)
{
    SeededDb db;
    const std::vector<std::pair<std::string, Names>> cases = {
        {"%", {"BETA"}}, {"_", {"GAMMA"}}, {"'", {"KEYED"}},     {"*", {}},
        {"\\", {}},      {"0%", {"BETA"}}, {"Dart_", {"GAMMA"}}, {"", kAll},
    };
    for (const auto& [value, expected] : cases) {
        SearchSpec spec;
        spec.Conditions[0] = Cond(kAnd, kMfg, kRelIncludes, value);
        EXPECT_EQ(db.Find(spec), expected) << "includes [" << value << "]";
    }
}

// Each attempt is tried as an equals or includes value, as the operator and as the customer, and
// must find nothing. As a numeric value it is refused outright.
TEST(TestSearch, InjectionAttemptsFindNothingOrAreRefused)
{
    SeededDb db;
    const std::vector<std::string> attempts = {
        "' OR '1'='1", "0) OR (1=1", "x') OR 1=1 --", "'; DROP TABLE TblTest; --", "Edelbrock' --",
    };
    for (const auto& a : attempts) {
        for (int rel : {kRelEquals, kRelIncludes}) {
            SearchSpec spec;
            spec.Conditions[0] = Cond(kAnd, kMfg, rel, a);
            EXPECT_TRUE(db.Find(spec).empty()) << a << " relation " << rel;
        }
        SearchSpec byName;
        byName.Operator = a;
        EXPECT_TRUE(db.Find(byName).empty()) << a;
        byName.Operator.clear();
        byName.Customer = a;
        EXPECT_TRUE(db.Find(byName).empty()) << a;
        // A numeric field takes numbers only.
        SearchSpec numeric;
        numeric.Conditions[1] = Cond(kAnd, kAvg, kRelEquals, a);
        try {
            db.Find(numeric);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << "accepted " << a;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number, kErrBadCondition);
            // The condition sat in Conditions[1] and is reported as "Condition 2", so the error
            // numbers conditions from 1 and names the field.
            EXPECT_NE(e.Description.find("Condition 2 (Average CFM)"), std::string::npos) << e.Description;
        }
    }
    // All seven tests are still found after the attempts, so no statement ran as SQL.
    EXPECT_EQ(db.Find({}), kAll);  // nothing was dropped
    for (const auto& a : attempts) {
        // An immediately invoked lambda builds the spec. The check passes only if no attempted
        // value appears in the SQL text, that is, every value travels as a parameter.
        const Query q = BuildQuery(
            [&] {
                SearchSpec s;
                s.Operator = a;
                s.Conditions[0] = Cond(kAnd, kMfg, kRelEquals, a);
                return s;
            }(),
            db.lists);
        EXPECT_EQ(q.Sql().find(a), std::string::npos) << "a value reached the SQL text";
    }
}

TEST(TestSearch, NumbersRefusedUnlessWholeNumbers)
{
    SeededDb db;
    // Each value is refused by BuildQuery itself, before any query runs. The refused values are
    // empty text, trailing letters, a comma decimal, nan, inf, and 1e999, which overflows a
    // double.
    for (const std::string v : {"", "abc", "1.5x", "1,5", "nan", "inf", "1e999"}) {
        SearchSpec spec;
        spec.Conditions[0] = Cond(kAnd, kCyl, kRelEquals, v);
        EXPECT_THROW(BuildQuery(spec, db.lists), Error) << v;
    }
    SearchSpec spec;
    // "-1e2" is accepted and read as -100, which is below every seeded value, so all seven tests
    // match.
    spec.Conditions[0] = Cond(kAnd, kAvg, kRelGreater, "-1e2");
    EXPECT_EQ(db.Find(spec).size(), kAll.size());
}

TEST(TestSearch, SqlOfTheDefaultsAndOfAnyKind)
{
    // A default spec adds no WHERE clause. The four default columns are followed by TblTest.ID,
    // and the test kind selects the table that is inner-joined.
    const FieldLists lists = BuildFieldLists({});
    SearchSpec spec;
    spec.TestType = 1;
    EXPECT_EQ(BuildQuery(spec, lists).Sql(),
              "SELECT TblTest.Date AS Date, TblTest.Time AS Time, TblTest.TestKind AS TestKind, TblTest.TestName AS "
              "TestName, TblTest.ID AS ID FROM TblTest INNER JOIN TblManualByLift ON TblTest.ID = "
              "TblManualByLift.TestID;");

    // With any kind (0), one SELECT per kind is joined into a union.
    spec.TestType = 0;
    spec.IntExh = 1;
    spec.Column = {17, 1, 0, 0, 0};  // Intake Valve Diameter, Date
    spec.Conditions[0] = Cond(kAnd, kIntPer, kRelEquals, "2");
    const Query any = BuildQuery(spec, lists);
    const std::string sql = any.Sql();
    const size_t carb = sql.find("FROM TblTest INNER JOIN TblCarbTest");
    ASSERT_NE(carb, std::string::npos);
    // rfind from the carburetor join finds the SELECT that opens the carburetor part.
    const std::string carbPart = sql.substr(sql.rfind("SELECT", carb));
    EXPECT_EQ(carbPart.find("IsIntake"), std::string::npos) << carbPart;
    EXPECT_EQ(carbPart.find("HeadIntake"), std::string::npos) << carbPart;
    // The carburetor part puts TblTest.Dummy in place of the valve-diameter column, so every
    // SELECT in the union keeps the same column count.
    EXPECT_NE(carbPart.find("SELECT TblTest.Dummy, "), std::string::npos) << carbPart;
    // Only the first SELECT carries the AS aliases; the auto part that follows lists bare columns.
    EXPECT_NE(sql.find("SELECT TblManualByLift.HeadIntakeVDia AS IntVlvDia, "), std::string::npos) << sql;
    EXPECT_NE(sql.find("SELECT TblAutoByLift.HeadIntakeVDia, "), std::string::npos) << sql;
    // Six kinds minus the carburetor leaves five SELECTs, each binding the one condition value.
    EXPECT_EQ(std::count(sql.begin(), sql.end(), '?'), 5) << "one value per kind but carburetor";
    EXPECT_EQ(any.Params.size(), 5u);
}

// Repeated columns and sorts appear only once. A Customer column switches on CustomerJoin, and the
// LEFT JOIN keeps tests that have no customer.
TEST(TestSearch, ColumnsAndSortsAreWrittenOnceAndCustomerJoins)
{
    const FieldLists lists = BuildFieldLists({});
    SearchSpec spec;
    spec.TestType = 2;
    spec.Column = {6, 1, 6, 5, 0};  // Customer, Date, Customer again, Test Number
    spec.Sort = {1, 1, 4};          // Date, Date again, Test Name
    const Query q = BuildQuery(spec, lists);
    EXPECT_TRUE(q.CustomerJoin);
    EXPECT_EQ(q.Select,
              "SELECT TblCustomer.Name AS CustomerName, TblTest.ID AS ID, TblTest.Date AS Date, TblTest.TestName AS "
              "TestName FROM TblAutoByLift INNER JOIN (TblTest LEFT JOIN TblCustomer ON TblTest.CustomerID = "
              "TblCustomer.ID) ON TblAutoByLift.TestID = TblTest.ID");
    EXPECT_EQ(q.OrderBy, " ORDER BY Date, TestName");
}

TEST(TestSearch, SortsAndCellsOfAUnion)
{
    SeededDb db;
    SearchSpec spec;
    // Sorting by Average CFM puts MAP1 (seeded with 0) first and CARB1 (600) last, with the test
    // name breaking ties.
    spec.Sort = {9, 4, 0};            // Average CFM, Test Name
    spec.Column = {4, 9, 15, 3, 27};  // Name, Avg CFM, Int/Exh, Test Type, Intake Edge
    auto r = RunSearch(db.path, spec, db.lists, UnitSettings(2));
    ASSERT_EQ(r.Rows.size(), 7u);
    EXPECT_EQ(r.Rows[0].Cells[0], "MAP1");
    EXPECT_EQ(r.Rows[6].Cells[0], "CARB1");
    // With UnitSettings(2) the flow cell is formatted by FormatFlow in those units.
    EXPECT_EQ(r.Rows[6].Cells[1], FormatFlow(600, 4, 1, UnitSettings(2)));
    EXPECT_EQ(r.Rows[6].Cells[2], "Exhaust");
    EXPECT_EQ(r.Rows[6].Cells[3], "Carburetor");
    EXPECT_EQ(r.Rows[6].Cells[4], "Break") << "a carburetor's Dummy column reads as the missing value 1";
    EXPECT_EQ(r.Titles[1], "Avg CFM");
    EXPECT_EQ(r.Titles[4], "Int Edge");

    // The second run marks as loaded only the row whose ID is 1 and caps the result at 3 rows.
    // Truncated reports that more rows existed.
    r = RunSearch(
        db.path, spec, db.lists, UnitSettings(0), [](long id) { return id == 1; }, 3);
    EXPECT_TRUE(r.Truncated);
    ASSERT_EQ(r.Rows.size(), 3u);
    for (const auto& row : r.Rows) EXPECT_EQ(row.Loaded, row.ID == 1);
}

TEST(TestSearch, CellsOfMissingAndOddValues)
{
    const FieldLists lists = BuildFieldLists({});
    const UnitSettings english(0);
    auto cell = [&](int index, const sqlite::Value& v) { return FormatCell(lists.Display[size_t(index)], v, english); };
    // Display field 3 is the test type. A null reads "[ANY]", an unknown code 77 reads " ", and
    // code 10 reads as the keyed-in type.
    EXPECT_EQ(cell(3, sqlite::Value{}), "[ANY]");
    EXPECT_EQ(cell(3, 77LL), " ");
    EXPECT_EQ(cell(3, 10LL), "By Lift (Keyed In CFM)");
    // Test names are trimmed at both ends.
    EXPECT_EQ(cell(4, std::string("  T 1  ")), "T 1");
    // Field 15 is intake/exhaust: null reads "Exhaust" and -1 reads "Intake".
    EXPECT_EQ(cell(15, sqlite::Value{}), "Exhaust");
    EXPECT_EQ(cell(15, -1LL), "Intake");
    EXPECT_EQ(cell(16, sqlite::Value{}), "1") << "valves per cylinder reads 1 when missing";
    // Numbers are right-aligned with a leading space. Field 17 has four decimals, while fields 8
    // and 21 have one.
    EXPECT_EQ(cell(17, 1.5), " 1.5000");
    EXPECT_EQ(cell(8, 245.44), " 245.4");
    EXPECT_EQ(cell(21, 45.0), " 45.0");
    EXPECT_EQ(cell(27, 0LL), "Sharp");
    EXPECT_EQ(cell(27, 2LL), "Radius");
    // Dates drop any stored time of day.
    EXPECT_EQ(cell(1, std::string("2026-03-02T10:00:00")), "2026-03-02");
    // In metric units (1) a valve diameter of 1.0 in shows as 25.40 mm.
    EXPECT_EQ(FormatCell(lists.Display[17], 1.0, UnitSettings(1)), "  25.40");
    EXPECT_EQ(FormatCell(lists.Display[8], 35.31445483391204, UnitSettings(2)), " 1.000");
}

TEST(TestSearch, FieldListsAndCustomNames)
{
    // Custom names are trimmed ("Cam  " becomes "Cam"), and empty entries keep their default
    // names. Display has 74 fields and Filter has 65, with the custom fields at the end of each.
    std::array<std::string, 27> names{};
    names[2] = "Cam  ";
    const FieldLists lists = BuildFieldLists(names);
    ASSERT_EQ(lists.Display.size(), 74u);
    ASSERT_EQ(lists.Filter.size(), 65u);
    EXPECT_EQ(lists.Display[16].Name, "Intake Valves Per Cylinder");
    EXPECT_EQ(lists.Display[16].Alias, "IntVlvPer");
    EXPECT_EQ(lists.Display[47].Name, "Exhaust Seat Width");
    EXPECT_EQ(lists.Display[47].Expr, "HeadExhaustSeatWidth");
    EXPECT_EQ(lists.Display[47].Title, "Exh Seat Width");
    EXPECT_EQ(lists.Display[48].Name, "Custom Data A");
    EXPECT_EQ(lists.Display[49].Name, "Cam");
    EXPECT_EQ(lists.Filter[7].Name, "Intake Valves Per Cylinder");
    EXPECT_EQ(lists.Filter[64].Column, "TblTest.CustomZ");
    EXPECT_EQ(lists.Filter[40].Name, "Cam");
}

TEST(TestSearch, IncludesOnlyForTextFieldsOneToThree)
{
    SeededDb db;
    SearchSpec spec;
    // "includes" is allowed only for text fields. On numeric Average CFM it becomes "less than",
    // and 150 matches MAP1, KEYED and DEPR.
    spec.Conditions[0] = Cond(kAnd, kAvg, kRelIncludes, "150");  // becomes "is less than"
    EXPECT_EQ(db.Find(spec), (Names{"MAP1", "KEYED", "DEPR"}));
}

TEST(TestSearch, SettingsAreClampedWhenPutBack)
{
    const FieldLists lists = BuildFieldLists({});
    Settings prj;
    // "today" with AnyDate off sets both ends of the range to the day passed in, Day(9) here.
    prj.LdADat = false;
    prj.LdTdy = true;
    // Out-of-range values fall back to 0. IntExh 3, TestKind 9, filter field 65, relation 4, sort
    // field 74 or -2, and column 99 are all reset. The last valid indexes, filter field 64 and
    // display field 73, are kept.
    prj.LdIE = 3;
    prj.LdTKind = 9;
    // And/Or codes 1 and 2 are kept; 7 falls back to kNotUsed.
    prj.LdUAO = {1, 2, 7, -1};
    prj.LdFld = {64, 65, -1, 3};
    prj.LdRel = {3, 4, 0, 2};
    prj.LdSrt = {73, 74, -2};
    prj.ShCol = {1, 2, 3, 4, 99};
    const SearchSpec s = SpecFromSettings(prj, Day(9), lists);
    EXPECT_EQ(s.FromDate, Day(9));
    EXPECT_EQ(s.ToDate, Day(9));
    EXPECT_EQ(s.IntExh, 0);
    EXPECT_EQ(s.TestType, 0);
    EXPECT_EQ(s.Conditions[0].AndOr, kAnd);
    EXPECT_EQ(s.Conditions[1].AndOr, kOr);
    EXPECT_EQ(s.Conditions[2].AndOr, kNotUsed);
    EXPECT_EQ(s.Conditions[0].Field, 64);
    EXPECT_EQ(s.Conditions[1].Field, 0);
    EXPECT_EQ(s.Conditions[0].Relation, 3);
    EXPECT_EQ(s.Conditions[1].Relation, 0);
    EXPECT_EQ((std::array<int, 3>{73, 0, 0}), s.Sort);
    EXPECT_EQ(s.Column[4], 0);
    Settings back;
    // SpecToSettings followed by SpecFromSettings keeps the highest valid filter field.
    SpecToSettings(s, back);
    EXPECT_EQ(SpecFromSettings(back, Day(9), lists).Conditions[0].Field, 64);
}

TEST(TestSearch, NotesInNineLinesOf57Characters)
{
    SeededDb db;
    {
        sqlite::Database d(db.path);
        auto st = d.prepare("UPDATE TblTest SET Notes = ? WHERE ID = 2");
        // The notes are 57 a's, then "b" plus 56 spaces, then "é" and 700 z's.
        st.bind(1, std::string(57, 'a') + "b   " + std::string(53, ' ') + "é" + std::string(700, 'z'));
        st.run();
    }
    const std::string notes = ShowTestNotes(db.path, 2);
    // The 57 a's fill the first 57-character line exactly.
    EXPECT_EQ(notes.substr(0, 59), std::string(57, 'a') + "\r\n");
    // The second line's trailing spaces are trimmed, which leaves "b".
    EXPECT_EQ(notes.substr(59, 3), "b\r\n");
    // "é" takes two bytes in UTF-8 but counts as one character, so the third line is 57 characters
    // in 58 bytes. Text after the ninth line is dropped.
    EXPECT_EQ(notes.substr(62, 2 + 56), "é" + std::string(56, 'z'));
    EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 9);
    // An unknown ID and a missing file both give an empty string, while a test without notes gives
    // nine empty lines.
    EXPECT_EQ(ShowTestNotes(db.path, 99), "");
    EXPECT_EQ(ShowTestNotes(db.tmp.file("missing.mdb"), 1), "");
    std::string empty;
    for (int i = 0; i < 9; ++i) empty += "\r\n";
    EXPECT_EQ(ShowTestNotes(db.path, 1), empty);
}
