#include "database/KDDatabase.h"

#include "database/ColumnBindings.h"
#include "database/DBTestData.h"
#include "database/DatabaseSession.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

namespace brantel::KDDatabase {

using sqlite::Database;
using sqlite::Statement;
using sqlite::Value;

std::function<void(int)> LoadedListChanged;

void ProgressBar::Step()
{
    Value = Value >= Max - 5 ? Max : Value + 3;
    if (Changed) Changed(*this);
}

std::string StepCode(int n)
{
    if (n < 26) return std::string(1, char('a' + n));
    if (n < 52) return std::string(1, char('A' + n - 26));
    n -= 52;
    return std::string(1, char('a' + (n / 26) % 26)) + char('a' + n % 26);
}

namespace {

namespace CB = ColumnBindings;

void Mark(ProgressBar* p)
{
    if (p) p->Step();
}

Value D(double d) { return d; }
Value L(long long n) { return n; }

// The INSERT and UPDATE (by rowid) of one table's fixed list of columns,
// with the definitions that convert their values.
struct RowSql {
    std::string Insert;
    std::string Update;
    std::vector<const DBTestData::FieldDef*> Defs;

    RowSql(const std::string& table, const std::vector<std::string>& columns)
    {
        std::string names, marks, sets;
        for (size_t i = 0; i < columns.size(); ++i) {
            const auto* f = DBTestData::FindFieldDef(table, columns[i]);
            if (!f) throw Error(sqlite::kErrItemNotFound, "Item not found in this collection (" + columns[i] + ").");
            Defs.push_back(f);
            names += (i ? ", " : "") + sqlite::QuoteId(columns[i]);
            marks += i ? ", ?" : "?";
            sets += (i ? ", " : "") + sqlite::QuoteId(columns[i]) + " = ?";
        }
        Insert = "INSERT INTO " + sqlite::QuoteId(table) + " (" + names + ") VALUES (" + marks + ")";
        Update = "UPDATE " + sqlite::QuoteId(table) + " SET " + sets + " WHERE rowid = ?";
    }
};

// Values already in their stored form (bindings) are bound as they are;
// others go through their column's conversion first.
enum class Form { Stored, Raw };

void Bind(Statement& s, const RowSql& sql, const std::vector<Value>& values, Form form)
{
    for (size_t i = 0; i < values.size(); ++i)
        s.bind((int)i + 1, form == Form::Stored ? values[i] : DBTestData::StoredValue(*sql.Defs[i], values[i]));
}

void InsertRow(DatabaseSession& db, const RowSql& sql, const std::vector<Value>& values, Form form)
{
    Statement& s = db.statement(sql.Insert);
    Bind(s, sql, values, form);
    s.run();
}

void UpdateRow(DatabaseSession& db, const RowSql& sql, long long rowid, const std::vector<Value>& values, Form form)
{
    Statement& s = db.statement(sql.Update);
    Bind(s, sql, values, form);
    s.bind((int)values.size() + 1, rowid);
    s.run();
}

std::optional<long long> FindRow(DatabaseSession& db, const std::string& table, const std::string& keyColumn,
                                 long long id)
{
    Statement& s = db.statement("SELECT rowid FROM " + sqlite::QuoteId(table) + " WHERE " + sqlite::QuoteId(keyColumn) +
                                " = ? ORDER BY rowid LIMIT 1");
    s.bind(1, id);
    std::optional<long long> row;
    if (s.step()) row = std::get<long long>(s.value(0));
    s.reset();
    return row;
}

void DeleteTestRows(DatabaseSession& db, const std::string& table, long long testId)
{
    Statement& s = db.statement("DELETE FROM " + sqlite::QuoteId(table) + " WHERE TestID = ?");
    s.bind(1, testId);
    s.run();
}

void DeleteReadingRows(DatabaseSession& db, long long testId)
{
    DeleteTestRows(db, "TblByLiftOrDeprData", testId);
    DeleteTestRows(db, "TblByLiftPitotData", testId);
}

// The per-kind row and reading rows of a test of this kind.
void DeletePartsOfKind(DatabaseSession& db, int kind, long long testId)
{
    if (const char* table = CB::PerKindTableName(kind)) DeleteTestRows(db, table, testId);
    if (kind == TestKind::PortMap) DeleteTestRows(db, "TblPortMapData", testId);
    else if (kind == TestKind::Carburetor) DeleteTestRows(db, "TblCarbData", testId);
    else if (CB::PerKindTableName(kind)) DeleteReadingRows(db, testId);
}

// ---- reading rows ----------------------------------------------------------------------

bool UsesPitotRows(const TestCondition& c)
{
    return (TestKind::IsManualLift(c.Kind) || c.Kind == TestKind::ByLiftKeyedIn) && c.PitotPerLift != 0 &&
           c.PitotPerLift >= -2;
}

// Kinds whose readings are stored in TblByLiftOrDeprData.
bool IsLiftKind(int kind) { return TestKind::IsByLift(kind) || kind == TestKind::ByDepression; }

// The columns a reading table is written with: TestID, ItemNo where the
// table numbers its rows, then the value columns.
std::vector<std::string> ReadingRowColumns(const std::string& table)
{
    std::vector<std::string> cols = {"TestID"};
    if (table != "TblCarbData") cols.push_back("ItemNo");
    for (const auto& d : CB::ReadingColumns(table)) cols.push_back(d.Column);
    return cols;
}

const RowSql& ReadingRowSql(const std::string& table)
{
    static const RowSql lift("TblByLiftOrDeprData", ReadingRowColumns("TblByLiftOrDeprData"));
    static const RowSql carb("TblCarbData", ReadingRowColumns("TblCarbData"));
    static const RowSql pitot("TblByLiftPitotData", ReadingRowColumns("TblByLiftPitotData"));
    return table == "TblCarbData" ? carb : table == "TblByLiftPitotData" ? pitot : lift;
}

// A number as its numeric column stores it (the conversion of StoredValue
// without the detour through a Value).
void BindNumber(Statement& s, int index, const DBTestData::FieldDef& f, double v)
{
    switch (f.Type) {
    case DBTestData::dbByte: s.bind(index, sqlite::RoundToRange(v, 0, 255, f.Name)); break;
    case DBTestData::dbInteger: s.bind(index, sqlite::RoundToRange(v, -32768, 32767, f.Name)); break;
    case DBTestData::dbLong: s.bind(index, sqlite::RoundToRange(v, -2147483648LL, 2147483647LL, f.Name)); break;
    case DBTestData::dbSingle: s.bind(index, sqlite::ToSingle(v)); break;
    default: s.bind(index, DBTestData::StoredValue(f, Value(v))); break;
    }
}

// Reading rows go in by groups of this many rows per INSERT statement.
constexpr int kRowsPerInsert = 32;

// The INSERT of `rows` rows of the table's reading columns.
const std::string& MultiRowInsert(const std::string& table, int rows)
{
    static std::map<std::pair<std::string, int>, std::string> sql;
    auto& text = sql[{table, rows}];
    if (text.empty()) {
        const RowSql& one = ReadingRowSql(table);
        const std::string values = one.Insert.substr(one.Insert.rfind(" ("));
        text = one.Insert;
        for (int r = 1; r < rows; ++r) text += "," + values;
    }
    return text;
}

// Replaces the test's rows of a reading table (TblByLiftOrDeprData with
// ItemNo, TblCarbData in reading order, TblByLiftPitotData with ItemNo) by
// rows 1..Records of the test, in that order.
void StoreReadingRows(DatabaseSession& db, const FlowTest& t, const std::string& table)
{
    DeleteTestRows(db, table, t.TestID);
    const bool numbered = table != "TblCarbData";
    const auto& data = CB::ReadingColumns(table);
    const RowSql& sql = ReadingRowSql(table);
    for (int first = 1; first <= t.Records(); first += kRowsPerInsert) {
        const int rows = std::min(kRowsPerInsert, t.Records() - first + 1);
        Statement& s = db.statement(MultiRowInsert(table, rows));
        int p = 1;
        for (int r = first; r < first + rows; ++r) {
            size_t c = 0;
            BindNumber(s, p++, *sql.Defs[c++], t.TestID);
            if (numbered) BindNumber(s, p++, *sql.Defs[c++], r);
            for (const auto& d : data) BindNumber(s, p++, *sql.Defs[c++], t.FlowData(r, d.Code));
        }
        s.run();
    }
}

void StorePitotRows(DatabaseSession& db, const FlowTest& t)
{
    if (UsesPitotRows(t.Condition)) StoreReadingRows(db, t, "TblByLiftPitotData");
    else DeleteTestRows(db, "TblByLiftPitotData", t.TestID);
}

void StorePortMapRows(DatabaseSession& db, const FlowTest& t)
{
    static const RowSql sql("TblPortMapData", {"TestID", "PlaneNo", "Region", "Speed", "Mano"});
    DeleteTestRows(db, "TblPortMapData", t.TestID);
    const auto& c = t.Condition;
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        if (c.PlaneKind(n) == 0) continue;
        // SaveTest refused a plane of more regions than it holds.
        for (int r = 1; r <= c.PlaneRegionCnt(n); ++r)
            InsertRow(db, sql, {L(t.TestID), L(n), L(r), D(c.PlaneVelocity(n, r)), D(c.PlaneInches(n, r))}, Form::Raw);
    }
}

// The per-kind row's columns: TestID, then the kind's bound columns.
const RowSql& PerKindRowSql(const CB::BindingTable<TestCondition>& kind)
{
    static std::map<std::string, RowSql> sql;
    auto it = sql.find(kind.Table());
    if (it != sql.end()) return it->second;
    std::vector<std::string> cols = {"TestID"};
    for (auto& c : kind.Columns()) cols.push_back(c);
    return sql.emplace(kind.Table(), RowSql(kind.Table(), cols)).first->second;
}

// Upsert of the per-kind row.
void StorePerKindRow(DatabaseSession& db, const CB::BindingTable<TestCondition>& kind, const FlowTest& t)
{
    std::vector<Value> vals = {DBTestData::StoredValue(*DBTestData::FindFieldDef(kind.Table(), "TestID"), L(t.TestID))};
    kind.AppendValues(t.Condition, vals);
    const RowSql& sql = PerKindRowSql(kind);
    if (auto row = FindRow(db, kind.Table(), "TestID", t.TestID)) UpdateRow(db, sql, *row, vals, Form::Stored);
    else InsertRow(db, sql, vals, Form::Stored);
}

}  // namespace

std::string PortMapLayoutProblem(const TestCondition& c)
{
    static const char* const kKindNames[] = {"", "an open rectangle", "a full rectangle", "a circle"};
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        const int kind = c.PlaneKind(n), rows = c.PlaneWallRow(n), cols = c.PlaneCenterCol(n);
        const std::string plane = "Plane " + std::to_string(n) + " of the port map";
        if (kind < 0 || kind > 3) return plane + " has the unknown kind " + std::to_string(kind) + ".";
        // Rows and columns are kept for unused planes as well, in byte columns.
        if (rows < 0 || rows > 255 || cols < 0 || cols > 255)
            return plane + " has " + std::to_string(rows) + (kind == 3 ? " wall and " : " rows and ") +
                   std::to_string(cols) + (kind == 3 ? " center regions" : " columns") + " (0 to 255 can be stored).";
        if (kind == 0) continue;
        const int regions = c.PlaneRegionCnt(n);
        if (regions > PlaneRecord::kRegions) {
            std::string shape = kind == 3
                                    ? std::to_string(rows) + " wall and " + std::to_string(cols) + " center regions"
                                    : std::to_string(rows) + " rows by " + std::to_string(cols) + " columns";
            return plane + " is " + kKindNames[kind] + " of " + shape + ", " + std::to_string(regions) +
                   " regions; a plane holds at most " + std::to_string(PlaneRecord::kRegions) + ".";
        }
    }
    return {};
}

// ---- SaveTest ---------------------------------------------------------------------------

namespace {

// What the tables cannot hold whole is refused before anything is written.
void RefuseUnstorable(const FlowTest& test)
{
    const TestCondition& c = test.Condition;
    if (IsLiftKind(c.Kind) && test.Records() > kMaxStoredRecords)
        throw Error(sqlite::kErrOverflow, "The test has " + std::to_string(test.Records()) +
                                              " readings; a stored test holds at most " +
                                              std::to_string(kMaxStoredRecords) + ".");
    if (c.Kind == TestKind::PortMap)
        if (std::string why = PortMapLayoutProblem(c); !why.empty())
            throw Error(sqlite::kErrOverflow, why + " The test cannot be stored.");
}

// The TblTest row: the stored test's row replaced (a test whose kind changed
// leaves no rows of its old kind behind), or a new row whose ID becomes the
// test's TestID.
void StoreTestRow(DatabaseSession& db, FlowTest& test, bool forceNew)
{
    static const RowSql sql("TblTest", CB::TblTest().Columns());
    const std::vector<Value> vals = CB::TblTest().Values(test);
    std::optional<long long> row;
    if (!forceNew) row = FindRow(db, "TblTest", "ID", test.TestID);
    if (!row) {
        InsertRow(db, sql, vals, Form::Stored);
        test.TestID = (std::int32_t)db.db().lastInsertId();
        return;
    }
    Statement& k = db.statement("SELECT TestKind FROM TblTest WHERE rowid = ?");
    k.bind(1, *row);
    if (k.step()) {
        int oldKind = k.readInteger(0, -1);
        k.reset();
        const char* was = CB::PerKindTableName(oldKind);
        const char* now = CB::PerKindTableName(test.Condition.Kind);
        if (was && (!now || std::string(was) != now)) DeletePartsOfKind(db, oldKind, test.TestID);
    }
    UpdateRow(db, sql, *row, vals, Form::Stored);
}

// The readings of the test's kind: reading rows, carburetor rows or port-map rows.
void StoreReadings(DatabaseSession& db, const FlowTest& test)
{
    const int kind = test.Condition.Kind;
    if (kind == TestKind::Carburetor) StoreReadingRows(db, test, "TblCarbData");
    else if (kind == TestKind::PortMap) StorePortMapRows(db, test);
    else StoreReadingRows(db, test, "TblByLiftOrDeprData");
}

// The save in the given session, or in one of its own on the file at path.
void SaveIn(DatabaseSession* given, const std::string& path, FlowTest& test, bool forceNew, ProgressBar* progress)
{
    ETracker trk("KDDataBase", "SaveTest");
    // Each step re-labels the frame so that a report names the last step reached.
    int step = 0;
    auto label = [&] { trk.Init("KDDataBase", "SaveTest " + StepCode(step++)); };
    const long previousId = test.TestID;
    const bool previousInDB = test.InDB;
    try {
        label();
        RefuseUnstorable(test);
        std::optional<DatabaseSession> own;
        DatabaseSession& db = given ? *given : own.emplace(path);
        DatabaseSession::Operation op(db);
        label();
        test.Calc_Max_Avg_Cfm();
        Mark(progress);
        label();  // the row's values
        label();  // the row
        StoreTestRow(db, test, forceNew);
        Mark(progress);
        label();
        if (const auto* kind = CB::PerKindTable(test.Condition.Kind)) {
            StorePerKindRow(db, *kind, test);
            Mark(progress);
            label();
            StoreReadings(db, test);
            Mark(progress);
            label();
            const int k = test.Condition.Kind;
            if (k == 5 || k == -1 || k == 10) StorePitotRows(db, test);
        }
        label();
        op.done();
        test.InDB = true;
        Mark(progress);
    } catch (...) {
        test.TestID = previousId;
        test.InDB = previousInDB;
        throw;
    }
}

}  // namespace

void SaveTest(FlowTest& test, const std::string& path, bool forceNew, ProgressBar* progress)
{
    SaveIn(nullptr, path, test, forceNew, progress);
}

void SaveTest(DatabaseSession& session, FlowTest& test, bool forceNew, ProgressBar* progress)
{
    SaveIn(&session, session.path(), test, forceNew, progress);
}

// ---- ReadTest -------------------------------------------------------------------------

namespace {

long long CountRows(DatabaseSession& db, const std::string& table, long long testId)
{
    Statement& s = db.statement("SELECT count(*) FROM " + sqlite::QuoteId(table) + " WHERE TestID = ?");
    s.bind(1, testId);
    s.step();
    const long long n = std::get<long long>(s.value(0));
    s.reset();
    return n;
}

// The test's rows of a reading table in stored order: the row's number
// column (ItemNo, or none for TblCarbData) at position 0 of `positions`,
// then the value columns.
Statement& ReadingRows(DatabaseSession& db, const std::string& table, long long testId, std::vector<int>& positions)
{
    std::vector<std::string> cols = {table == "TblCarbData" ? "rowid" : "ItemNo"};
    for (const auto& d : CB::ReadingColumns(table)) cols.push_back(d.Column);
    const auto& q = db.select(table, cols, "WHERE TestID = ? ORDER BY rowid");
    positions = q.Positions;
    Statement& s = db.statement(q.Sql);
    s.bind(1, testId);
    return s;
}

// The value columns of the current row into record row r (a row number
// outside the table is ignored by the accessor).
void ReadReadingRow(const Statement& s, const std::vector<int>& positions, const std::string& table, FlowTest& t, int r)
{
    const auto& data = CB::ReadingColumns(table);
    for (size_t i = 0; i < data.size(); ++i) {
        const auto& d = data[i];
        t.SetFlowData(r, d.Code,
                      CB::AsDouble(CB::ReadAs(s, positions[i + 1], d.Type, d.Default, CB::OnBadValue::Raise)));
    }
}

// The pitot rows: each row's ItemNo names the record row it fills, and the
// next expected row follows it; false when the rows run out first.
bool ReadPitotRows(DatabaseSession& db, FlowTest& t)
{
    std::vector<int> pos;
    Statement& s = ReadingRows(db, "TblByLiftPitotData", t.TestID, pos);
    int expected = 1;
    while (expected <= t.Records()) {
        if (!s.step()) return false;
        int r = (int)s.readLong(pos[0], expected);
        ReadReadingRow(s, pos, "TblByLiftPitotData", t, r);
        expected = (int)std::min<long long>((long long)r + 1, t.Records() + 1LL);
    }
    s.reset();
    return true;
}

bool ReadByLiftOrDeprData(DatabaseSession& db, FlowTest& t)
{
    ETracker trk("KDDataBase", "ReadByLiftOrDeprData");
    const long long count = CountRows(db, "TblByLiftOrDeprData", t.TestID);
    // A lift test read from an exchange file is read like a manual lift test,
    // its record layout included.
    const int kind = t.Condition.Kind;
    if (kind == TestKind::ExchangeLift) t.Condition.Kind = TestKind::ByLiftManual;
    t.SetRecordLength();
    t.Condition.Kind = kind;
    t.SetRecords((int)std::min<long long>(count, 32767));
    std::vector<int> pos;
    Statement& s = ReadingRows(db, "TblByLiftOrDeprData", t.TestID, pos);
    for (int position = 1; s.step(); ++position)
        ReadReadingRow(s, pos, "TblByLiftOrDeprData", t, (int)s.readLong(pos[0], position));
    return UsesPitotRows(t.Condition) ? ReadPitotRows(db, t) : true;
}

void ReadCarbData(DatabaseSession& db, FlowTest& test)
{
    const long long count = CountRows(db, "TblCarbData", test.TestID);
    test.SetRecordLength();
    test.SetRecords((int)std::min<long long>(count, 32767));
    std::vector<int> pos;
    Statement& s = ReadingRows(db, "TblCarbData", test.TestID, pos);
    for (int r = 1; r <= test.Records() && s.step(); ++r) ReadReadingRow(s, pos, "TblCarbData", test, r);
    s.reset();
    // The venturi groups are not stored: rebuild them (rows were stored in order).
    test.SortCarbTestRecords();
}

// Every region of every used plane from the next row; false when the rows run out.
bool ReadPortMapData(DatabaseSession& db, FlowTest& test)
{
    TestCondition& c = test.Condition;
    test.SetRecordLength();
    const auto& q = db.select("TblPortMapData", {"PlaneNo", "Region", "Speed", "Mano"},
                              "WHERE TestID = ? ORDER BY rowid");
    Statement& s = db.statement(q.Sql);
    s.bind(1, (long long)test.TestID);
    const auto& p = q.Positions;
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        if (c.PlaneKind(n) == 0) continue;
        int regions = c.PlaneRegionCnt(n);
        for (int r = 1; r <= regions; ++r) {
            if (!s.step()) return false;
            int plane = (int)s.readLong(p[0], n);
            int region = (int)s.readLong(p[1], 1);
            // Plane and region numbers come from the file: the accessors ignore any out of range.
            c.SetPlaneVelocity(plane, region, s.readSingle(p[2], 0));
            c.SetPlaneInches(plane, region, s.readSingle(p[3], 0));
        }
    }
    s.reset();
    return true;
}

// The row of the bound columns of the table where keyColumn = id into the
// owner; false when there is none.
template <class Owner>
bool ReadBoundRow(DatabaseSession& db, const CB::BindingTable<Owner>& table, const char* keyColumn, long long id,
                  Owner& owner)
{
    const auto& q = db.select(table.Table(), table.Columns(), std::string("WHERE ") + keyColumn + " = ?");
    Statement& s = db.statement(q.Sql);
    s.bind(1, id);
    if (!s.step()) return false;
    table.Read(s, q.Positions, owner, CB::OnBadValue::Raise);
    s.reset();
    return true;
}

bool ReadReadings(DatabaseSession& db, FlowTest& test)
{
    const int kind = test.Condition.Kind;
    if (IsLiftKind(kind)) return ReadByLiftOrDeprData(db, test);
    if (kind == TestKind::Carburetor) ReadCarbData(db, test);
    else if (kind == TestKind::PortMap) return ReadPortMapData(db, test);
    return true;
}

}  // namespace

bool ReadTest(DatabaseSession& db, FlowTest& test, ProgressBar* progress)
{
    ETracker trk("KDDataBase", "ReadTest");
    if (!ReadBoundRow(db, CB::TblTest(), "ID", test.TestID, test)) return false;
    test.InDB = true;
    // The humidity ratio is not stored: it follows from the stored weather,
    // and corrected flow needs it (without it the air counts as dry).
    test.Condition.SetHRatio();
    Mark(progress);
    const auto* kind = CB::PerKindTable(test.Condition.Kind);
    if (!kind) return true;  // a kind without tables of its own: the TblTest row is the test
    if (!ReadBoundRow(db, *kind, "TestID", test.TestID, test.Condition)) return false;
    Mark(progress);
    if (!ReadReadings(db, test)) return false;
    Mark(progress);
    test.CalcStdFlowAndDC();
    return true;
}

bool ReadTest(FlowTest& test, const std::string& path, ProgressBar* progress)
{
    DatabaseSession db(path);
    return ReadTest(db, test, progress);
}

// ---- DeleteTest ------------------------------------------------------------------------

namespace {

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return a == b;
}

}  // namespace

std::optional<int> DeleteTest(DatabaseSession& db, long testId)
{
    ETracker trk("KDDataBase", "DeleteTest");
    std::optional<int> kind;
    DatabaseSession::Operation op(db);
    Statement& s = db.statement("SELECT TestKind FROM TblTest WHERE ID = ?");
    s.bind(1, (long long)testId);
    if (s.step()) kind = s.readInteger(0, -1);
    s.reset();
    Statement& del = db.statement("DELETE FROM TblTest WHERE ID = ?");
    del.bind(1, (long long)testId);
    del.run();
    if (kind) DeletePartsOfKind(db, *kind, testId);
    op.done();
    return kind;
}

void DeleteTest(long testId, const std::string& path, AppState* state)
{
    std::optional<int> kind;
    {
        DatabaseSession db(path);
        kind = DeleteTest(db, testId);
    }
    if (!state || !SameFile(path, state->TestDatabasePath)) return;
    int listKind = kind && *kind == TestKind::PortMap      ? kMapList
                   : kind && *kind == TestKind::Carburetor ? kCarbList
                                                           : kHeadList;
    LoadedTestList& list = listKind == kMapList    ? state->LoadedMapTests
                           : listKind == kCarbList ? state->LoadedCarbTests
                                                   : state->LoadedHeadTests;
    int matches = 0;
    for (auto& t : list)
        if (t && t->TestID == testId) t->TestID = -5555, ++matches;
    for (int i = 0; i < matches; ++i) RemoveTestFromLoadedList(-5555, *state, listKind);
}

void RemoveTestFromLoadedList(long testId, AppState& state, int listKind)
{
    ETracker trk("KDDataBase", "RemoveTestFromLoadedList");
    LoadedTestList& list = listKind == kMapList    ? state.LoadedMapTests
                           : listKind == kCarbList ? state.LoadedCarbTests
                                                   : state.LoadedHeadTests;
    TestEntryList& entries = listKind == kMapList    ? state.MapTestEntries
                             : listKind == kCarbList ? state.CarbTestEntries
                                                     : state.HeadTestEntries;
    std::int16_t& current = listKind == kMapList    ? state.MapCurrentRow
                            : listKind == kCarbList ? state.CarbCurrentRow
                                                    : state.HeadCurrentRow;
    std::int16_t* reference = listKind == kHeadList   ? &state.HeadRefIndex
                              : listKind == kCarbList ? &state.CarbRefIndex
                                                      : nullptr;
    for (int n = 1; n <= list.Count(); ++n) {
        if (!list.Item(n) || list.Item(n)->TestID != testId) continue;
        list.Remove(n);
        if (entries.Valid(n)) entries.Remove(n);
        if (current >= n) --current;
        if (current < 1) current = 1;
        // The reference stays on its test; when the reference itself goes, the first test takes over.
        if (reference && *reference == n) *reference = 1;
        else if (reference && *reference > n) --*reference;
        break;
    }
    SelectCurrentReferences(state);
    if (LoadedListChanged) LoadedListChanged(listKind);
}

namespace {

// Writes rows of one table through one prepared statement; values are
// converted by the column definitions (ranges, single precision, widths).
class RowWriter {
public:
    RowWriter(Database& db, const std::string& table, const std::vector<std::string>& columns)
        : sql_(table, columns), insert_(db.prepare(sql_.Insert)), update_(db.prepare(sql_.Update))
    {
    }
    void insert(const std::vector<Value>& values) { run(insert_, values, std::nullopt); }
    void update(long long rowid, const std::vector<Value>& values) { run(update_, values, rowid); }

private:
    void run(Statement& s, const std::vector<Value>& values, std::optional<long long> rowid)
    {
        Bind(s, sql_, values, Form::Raw);
        if (rowid) s.bind((int)values.size() + 1, *rowid);
        s.run();
    }
    RowSql sql_;
    Statement insert_, update_;
};

// A text cut to its column's width: a name is never refused for its length.
Value Fit(const std::string& table, const std::string& column, const std::string& text)
{
    const auto* f = DBTestData::FindFieldDef(table, column);
    if (f && f->Type == DBTestData::dbText && f->Size > 0) return sqlite::FirstChars(text, (size_t)f->Size);
    return text;
}

}  // namespace

// ---- customers and custom data names ------------------------------------------------------

std::string CustomerName(long customerId, const std::string& mainPath)
{
    Database db(mainPath);
    Statement s = db.prepare("SELECT Name FROM TblCustomer WHERE ID = ?");
    s.bind(1, (long long)customerId);
    if (s.step()) {
        std::string name = s.readText("Name", "");
        size_t a = name.find_first_not_of(' ');
        if (a != std::string::npos) return name.substr(a, name.find_last_not_of(' ') - a + 1);
    }
    return std::string(30, ' ');
}

void CopyCustomerToDBFile(const std::string& sourcePath, const std::string& destPath, FlowTest& test)
{
    std::string name;
    {
        Database src(sourcePath);
        Statement s = src.prepare("SELECT * FROM TblCustomer WHERE ID = ?");
        s.bind(1, (long long)test.CustomerID);
        if (!s.step()) return;
        name = s.readText("Name", "");
    }
    Database dst(destPath);
    sqlite::Transaction tr(dst);
    Statement f = dst.prepare("SELECT ID FROM TblCustomer WHERE Name = ? ORDER BY rowid LIMIT 1");
    f.bind(1, name);
    if (f.step()) {
        test.CustomerID = (std::int32_t)f.readLong("ID", 0);
        return;
    }
    RowWriter w(dst, "TblCustomer", {"Name"});
    w.insert({name});
    long long id = dst.lastInsertId();
    tr.commit();
    test.CustomerID = (std::int32_t)id;
}

CustomNames& CustomDataNames()
{
    static CustomNames names;
    return names;
}

std::string CustomDataCaption(int n)
{
    if (n < 1 || n > 26) return "";
    const std::string& name = CustomDataNames()[n];
    return name.empty() ? "Custom Data " + std::string(1, char('A' + n - 1)) : name;
}

void ReadCustomDataNames(const std::string& mainPath)
{
    ETracker trk("KDDataBase", "ReadCustomDataNames");
    CustomDataNames().fill("");
    Database db(mainPath);
    ReadCustomDataNames(db);
}

void ReadCustomDataNames(sqlite::Database& db)
{
    auto& names = CustomDataNames();
    names.fill("");
    Statement s = db.prepare("SELECT * FROM TblCustomNames ORDER BY rowid");
    while (s.step()) {
        int item = (int)s.readLong("ItemNo", 255);
        if (item >= 1 && item <= 26) names[item] = s.readText("Name", "");
    }
}

void StoreCustomDataNames(const std::string& mainPath)
{
    ETracker trk("KDDataBase", "StoreCustomDataNames");
    Database db(mainPath);
    sqlite::Transaction tr(db);
    std::vector<long long> rows;
    {
        Statement s = db.prepare("SELECT rowid FROM TblCustomNames ORDER BY rowid");
        while (s.step()) rows.push_back(std::get<long long>(s.value(0)));
    }
    RowWriter w(db, "TblCustomNames", {"ItemNo", "Name"});
    const auto& names = CustomDataNames();
    for (int n = 1; n <= 26; ++n) {
        std::vector<Value> vals = {L(n), Fit("TblCustomNames", "Name", names[n])};
        if ((size_t)n <= rows.size()) w.update(rows[n - 1], vals);
        else w.insert(vals);
    }
    Statement del = db.prepare("DELETE FROM TblCustomNames WHERE rowid = ?");
    for (size_t i = 26; i < rows.size(); ++i) {
        del.bind(1, rows[i]);
        del.run();
    }
    tr.commit();
}

}  // namespace brantel::KDDatabase
