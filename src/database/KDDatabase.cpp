#include "database/KDDatabase.h"

#include "database/ColumnBindings.h"
#include "database/DBTestData.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"
#include "shell/TestJson.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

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

void Mark(ProgressBar* p)
{
    if (p) p->Step();
}

// Writes rows of one table through one prepared statement; values are
// converted by the column definitions (ranges, single precision, widths).
class RowWriter {
public:
    RowWriter(Database& db, const std::string& table, std::vector<std::string> columns) : table_(table), cols_(std::move(columns))
    {
        std::string names, marks;
        for (size_t i = 0; i < cols_.size(); ++i) {
            const auto* f = DBTestData::FindFieldDef(table, cols_[i]);
            if (!f) throw Error(sqlite::kErrItemNotFound, "Item not found in this collection (" + cols_[i] + ").");
            defs_.push_back(f);
            names += (i ? ", " : "") + sqlite::QuoteId(cols_[i]);
            marks += i ? ", ?" : "?";
        }
        insert_.emplace(db.prepare("INSERT INTO " + sqlite::QuoteId(table) + " (" + names + ") VALUES (" + marks + ")"));
        std::string sets;
        for (size_t i = 0; i < cols_.size(); ++i) sets += (i ? ", " : "") + sqlite::QuoteId(cols_[i]) + " = ?";
        update_.emplace(db.prepare("UPDATE " + sqlite::QuoteId(table) + " SET " + sets + " WHERE rowid = ?"));
    }

    void insert(const std::vector<Value>& values) { run(*insert_, values, std::nullopt); }
    void update(long long rowid, const std::vector<Value>& values) { run(*update_, values, rowid); }

private:
    void run(Statement& s, const std::vector<Value>& values, std::optional<long long> rowid)
    {
        for (size_t i = 0; i < values.size(); ++i) s.bind((int)i + 1, DBTestData::StoredValue(*defs_[i], values[i]));
        if (rowid) s.bind((int)values.size() + 1, *rowid);
        s.run();
    }
    std::string table_;
    std::vector<std::string> cols_;
    std::vector<const DBTestData::FieldDef*> defs_;
    std::optional<Statement> insert_, update_;
};

// A text cut to its column's width: a test is never refused for a long text.
Value Fit(const std::string& table, const std::string& column, const std::string& text)
{
    const auto* f = DBTestData::FindFieldDef(table, column);
    if (f && f->Type == DBTestData::dbText && f->Size > 0) return sqlite::FirstChars(text, (size_t)f->Size);
    return text;
}

Value D(double d) { return d; }
Value L(long long n) { return n; }

std::optional<long long> FindRow(Database& db, const std::string& table, const std::string& keyColumn, long long id)
{
    Statement s = db.prepare("SELECT rowid FROM " + sqlite::QuoteId(table) + " WHERE " + sqlite::QuoteId(keyColumn) + " = ? ORDER BY rowid LIMIT 1");
    s.bind(1, id);
    if (s.step()) return std::get<long long>(s.value(0));
    return std::nullopt;
}

void DeleteTestRows(Database& db, const std::string& table, long long testId)
{
    Statement s = db.prepare("DELETE FROM " + sqlite::QuoteId(table) + " WHERE TestID = ?");
    s.bind(1, testId);
    s.run();
}

void DeleteReadingRows(Database& db, long long testId)
{
    DeleteTestRows(db, "TblByLiftOrDeprData", testId);
    DeleteTestRows(db, "TblByLiftPitotData", testId);
}

// The per-kind row and reading rows of a test of this kind.
void DeletePartsOfKind(Database& db, int kind, long long testId)
{
    switch (kind) {
    case 2: DeleteTestRows(db, "TblAutoByLift", testId), DeleteReadingRows(db, testId); break;
    case 3: DeleteTestRows(db, "TblByDepr", testId), DeleteReadingRows(db, testId); break;
    case 5:
    case -1: DeleteTestRows(db, "TblManualByLift", testId), DeleteReadingRows(db, testId); break;
    case 10: DeleteTestRows(db, "TblCfmByKbd", testId), DeleteReadingRows(db, testId); break;
    case 4: DeleteTestRows(db, "TblPortMap", testId), DeleteTestRows(db, "TblPortMapData", testId); break;
    case 6: DeleteTestRows(db, "TblCarbTest", testId), DeleteTestRows(db, "TblCarbData", testId); break;
    default: break;
    }
}

// ---- reading rows ----------------------------------------------------------------------

namespace CB = ColumnBindings;

bool UsesPitotRows(const TestCondition& c)
{
    return (c.Kind == 5 || c.Kind == -1 || c.Kind == 10) && c.PitotPerLift != 0 && c.PitotPerLift >= -2;
}

bool IsLiftKind(int kind) { return kind == 2 || kind == 3 || kind == 5 || kind == -1 || kind == 10; }

// Replaces the test's rows of a reading table (TblByLiftOrDeprData with
// ItemNo, TblCarbData in reading order, TblByLiftPitotData with ItemNo) by
// rows 1..Records of the test.
void StoreReadingRows(Database& db, const FlowTest& t, const std::string& table)
{
    DeleteTestRows(db, table, t.TestID);
    const bool numbered = table != "TblCarbData";
    std::vector<std::string> cols = {"TestID"};
    if (numbered) cols.push_back("ItemNo");
    const auto& data = CB::ReadingColumns(table);
    for (const auto& d : data) cols.push_back(d.Column);
    RowWriter w(db, table, cols);
    for (int r = 1; r <= t.Records(); ++r) {
        std::vector<Value> vals = {L(t.TestID)};
        if (numbered) vals.push_back(L(r));
        for (const auto& d : data) vals.push_back(D(t.FlowData(r, d.Code)));
        w.insert(vals);
    }
}

void StorePitotRows(Database& db, const FlowTest& t)
{
    if (UsesPitotRows(t.Condition)) StoreReadingRows(db, t, "TblByLiftPitotData");
    else DeleteTestRows(db, "TblByLiftPitotData", t.TestID);
}

void StorePortMapRows(Database& db, const FlowTest& t)
{
    DeleteTestRows(db, "TblPortMapData", t.TestID);
    RowWriter w(db, "TblPortMapData", {"TestID", "PlaneNo", "Region", "Speed", "Mano"});
    const auto& c = t.Condition;
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        if (c.PlaneKind(n) == 0) continue;
        // SaveTest refused a plane of more regions than it holds.
        for (int r = 1; r <= c.PlaneRegionCnt(n); ++r)
            w.insert({L(t.TestID), L(n), L(r), D(c.PlaneVelocity(n, r)), D(c.PlaneInches(n, r))});
    }
}

// Upsert of the per-kind row: TestID and the kind's bound columns.
void StorePerKindRow(Database& db, const CB::BindingTable<TestCondition>& kind, const FlowTest& t)
{
    std::vector<std::string> cols = {"TestID"};
    std::vector<Value> vals = {L(t.TestID)};
    for (auto& c : kind.Columns()) cols.push_back(c);
    kind.AppendValues(t.Condition, vals);
    RowWriter w(db, kind.Table(), cols);
    if (auto row = FindRow(db, kind.Table(), "TestID", t.TestID)) w.update(*row, vals);
    else w.insert(vals);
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
            std::string shape = kind == 3 ? std::to_string(rows) + " wall and " + std::to_string(cols) + " center regions"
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
    if (c.Kind == 4)
        if (std::string why = PortMapLayoutProblem(c); !why.empty())
            throw Error(sqlite::kErrOverflow, why + " The test cannot be stored.");
}

// The TblTest row: the stored test's row replaced (a test whose kind changed
// leaves no rows of its old kind behind), or a new row whose ID becomes the
// test's TestID.
void StoreTestRow(Database& db, FlowTest& test, bool forceNew)
{
    const auto& table = CB::TblTest();
    std::vector<Value> vals = table.Values(test);
    std::optional<long long> row;
    if (!forceNew) row = FindRow(db, "TblTest", "ID", test.TestID);
    RowWriter w(db, "TblTest", table.Columns());
    if (!row) {
        w.insert(vals);
        test.TestID = (std::int32_t)db.lastInsertId();
        return;
    }
    Statement k = db.prepare("SELECT TestKind FROM TblTest WHERE rowid = ?");
    k.bind(1, *row);
    if (k.step()) {
        int oldKind = k.readInteger("TestKind", -1);
        const char* was = CB::PerKindTableName(oldKind);
        const char* now = CB::PerKindTableName(test.Condition.Kind);
        if (was && (!now || std::string(was) != now)) DeletePartsOfKind(db, oldKind, test.TestID);
    }
    w.update(*row, vals);
}

// The readings of the test's kind: reading rows, carburetor rows or port-map rows.
void StoreReadings(Database& db, const FlowTest& test)
{
    const int kind = test.Condition.Kind;
    if (kind == 6) StoreReadingRows(db, test, "TblCarbData");
    else if (kind == 4) StorePortMapRows(db, test);
    else StoreReadingRows(db, test, "TblByLiftOrDeprData");
}

}  // namespace

void SaveTest(FlowTest& test, const std::string& path, bool forceNew, ProgressBar* progress)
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
        Database db(path);
        sqlite::Transaction tr(db);
        label();
        test.Calc_Max_Avg_Cfm();
        Mark(progress);
        label();   // the row's values
        label();   // the row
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
        tr.commit();
        test.InDB = true;
        Mark(progress);
    } catch (...) {
        test.TestID = previousId;
        test.InDB = previousInDB;
        throw;
    }
}

// ---- ReadTest -------------------------------------------------------------------------

namespace {

long long CountRows(Database& db, const std::string& table, long long testId)
{
    Statement s = db.prepare("SELECT count(*) FROM " + sqlite::QuoteId(table) + " WHERE TestID = ?");
    s.bind(1, testId);
    s.step();
    return std::get<long long>(s.value(0));
}

Statement RowsOf(Database& db, const std::string& table, long long testId)
{
    Statement s = db.prepare("SELECT * FROM " + sqlite::QuoteId(table) + " WHERE TestID = ? ORDER BY rowid");
    s.bind(1, testId);
    return s;
}

// The reading columns of one row of a reading table into record row r.
void ReadReadingRow(const Statement& s, const std::vector<int>& positions, const std::string& table, FlowTest& t, int r)
{
    const auto& data = CB::ReadingColumns(table);
    for (size_t i = 0; i < data.size(); ++i) {
        const auto& d = data[i];
        // A row number outside the table is ignored by the accessor.
        t.SetFlowData(r, d.Code, CB::AsDouble(CB::ReadAs(s, positions[i], d.Type, d.Default, CB::OnBadValue::Raise)));
    }
}

std::vector<int> ReadingPositions(const Statement& s, const std::string& table)
{
    std::vector<int> pos;
    for (const auto& d : CB::ReadingColumns(table)) pos.push_back(s.columnIndex(d.Column));
    return pos;
}

// The pitot rows: each row's ItemNo names the record row it fills, and the
// next expected row follows it; false when the rows run out first.
bool ReadPitotRows(Database& db, FlowTest& t)
{
    Statement s = RowsOf(db, "TblByLiftPitotData", t.TestID);
    std::vector<int> positions;
    int expected = 1;
    while (expected <= t.Records()) {
        if (!s.step()) return false;
        if (positions.empty()) positions = ReadingPositions(s, "TblByLiftPitotData");
        int r = (int)s.readLong("ItemNo", expected);
        ReadReadingRow(s, positions, "TblByLiftPitotData", t, r);
        expected = (int)std::min<long long>((long long)r + 1, t.Records() + 1LL);
    }
    return true;
}

bool ReadByLiftOrDeprData(Database& db, FlowTest& t)
{
    ETracker trk("KDDataBase", "ReadByLiftOrDeprData");
    const long long count = CountRows(db, "TblByLiftOrDeprData", t.TestID);
    // Kind -1 is read like kind 5, its record layout included.
    const int kind = t.Condition.Kind;
    if (kind == -1) t.Condition.Kind = 5;
    t.SetRecordLength();
    t.Condition.Kind = kind;
    t.SetRecords((int)std::min<long long>(count, 32767));
    {
        Statement s = RowsOf(db, "TblByLiftOrDeprData", t.TestID);
        std::vector<int> positions;
        int position = 0;
        while (s.step()) {
            if (positions.empty()) positions = ReadingPositions(s, "TblByLiftOrDeprData");
            ++position;
            ReadReadingRow(s, positions, "TblByLiftOrDeprData", t, (int)s.readLong("ItemNo", position));
        }
    }
    return UsesPitotRows(t.Condition) ? ReadPitotRows(db, t) : true;
}

void ReadCarbData(Database& db, FlowTest& test)
{
    const long long count = CountRows(db, "TblCarbData", test.TestID);
    test.SetRecordLength();
    test.SetRecords((int)std::min<long long>(count, 32767));
    Statement s = RowsOf(db, "TblCarbData", test.TestID);
    std::vector<int> positions;
    for (int r = 1; r <= test.Records() && s.step(); ++r) {
        if (positions.empty()) positions = ReadingPositions(s, "TblCarbData");
        ReadReadingRow(s, positions, "TblCarbData", test, r);
    }
    // The venturi groups are not stored: rebuild them (rows were stored in order).
    test.SortCarbTestRecords();
}

// Every region of every used plane from the next row; false when the rows run out.
bool ReadPortMapData(Database& db, FlowTest& test)
{
    TestCondition& c = test.Condition;
    test.SetRecordLength();
    Statement s = RowsOf(db, "TblPortMapData", test.TestID);
    for (int n = 1; n <= TestCondition::kPlanes; ++n) {
        if (c.PlaneKind(n) == 0) continue;
        int regions = c.PlaneRegionCnt(n);
        for (int r = 1; r <= regions; ++r) {
            if (!s.step()) return false;
            int plane = (int)s.readLong("PlaneNo", n);
            int region = (int)s.readLong("Region", 1);
            // Plane and region numbers come from the file: the accessors ignore any out of range.
            c.SetPlaneVelocity(plane, region, s.readSingle("Speed", 0));
            c.SetPlaneInches(plane, region, s.readSingle("Mano", 0));
        }
    }
    return true;
}

// The TblTest row into the test; false when there is none.
bool ReadTestRow(Database& db, FlowTest& test)
{
    Statement s = db.prepare("SELECT * FROM TblTest WHERE ID = ?");
    s.bind(1, (long long)test.TestID);
    if (!s.step()) return false;
    test.InDB = true;
    const auto& table = CB::TblTest();
    table.Read(s, table.Positions(s), test, CB::OnBadValue::Raise);
    return true;
}

// The per-kind row into the condition; false when it is missing.
bool ReadPerKindRow(Database& db, const CB::BindingTable<TestCondition>& kind, FlowTest& test)
{
    Statement s = db.prepare("SELECT * FROM " + sqlite::QuoteId(kind.Table()) + " WHERE TestID = ?");
    s.bind(1, (long long)test.TestID);
    if (!s.step()) return false;
    kind.Read(s, kind.Positions(s), test.Condition, CB::OnBadValue::Raise);
    return true;
}

bool ReadReadings(Database& db, FlowTest& test)
{
    const int kind = test.Condition.Kind;
    if (IsLiftKind(kind)) return ReadByLiftOrDeprData(db, test);
    if (kind == 6) ReadCarbData(db, test);
    else if (kind == 4) return ReadPortMapData(db, test);
    return true;
}

}  // namespace

bool ReadTest(FlowTest& test, const std::string& path, ProgressBar* progress)
{
    ETracker trk("KDDataBase", "ReadTest");
    Database db(path);
    if (!ReadTestRow(db, test)) return false;
    Mark(progress);
    const auto* kind = CB::PerKindTable(test.Condition.Kind);
    if (!kind) return true;   // a kind without tables of its own: the TblTest row is the test
    if (!ReadPerKindRow(db, *kind, test)) return false;
    Mark(progress);
    if (!ReadReadings(db, test)) return false;
    Mark(progress);
    test.CalcStdFlowAndDC();
    return true;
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

void DeleteTest(long testId, const std::string& path, AppState* state)
{
    ETracker trk("KDDataBase", "DeleteTest");
    std::optional<int> kind;
    {
        Database db(path);
        sqlite::Transaction tr(db);
        {
            Statement s = db.prepare("SELECT TestKind FROM TblTest WHERE ID = ?");
            s.bind(1, (long long)testId);
            if (s.step()) kind = s.readInteger("TestKind", -1);
        }
        Statement del = db.prepare("DELETE FROM TblTest WHERE ID = ?");
        del.bind(1, (long long)testId);
        del.run();
        if (kind) DeletePartsOfKind(db, *kind, testId);
        tr.commit();
    }
    if (!state || !SameFile(path, state->TestDatabasePath)) return;
    int listKind = kind && *kind == 4 ? kMapList : kind && *kind == 6 ? kCarbList : kHeadList;
    LoadedTestList& list = listKind == kMapList ? state->LoadedMapTests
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
    LoadedTestList& list = listKind == kMapList ? state.LoadedMapTests
                           : listKind == kCarbList ? state.LoadedCarbTests
                                                   : state.LoadedHeadTests;
    TestEntryList& entries = listKind == kMapList ? state.MapTestEntries
                             : listKind == kCarbList ? state.CarbTestEntries
                                                     : state.HeadTestEntries;
    std::int16_t& current = listKind == kMapList ? state.MapCurrentRow
                            : listKind == kCarbList ? state.CarbCurrentRow
                                                    : state.HeadCurrentRow;
    for (int n = 1; n <= list.Count(); ++n) {
        if (!list.Item(n) || list.Item(n)->TestID != testId) continue;
        list.Remove(n);
        if (entries.Valid(n)) entries.Remove(n);
        if (current >= n) --current;
        if (current < 1) current = 1;
        break;
    }
    SelectCurrentReferences(state);
    if (LoadedListChanged) LoadedListChanged(listKind);
}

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
    auto& names = CustomDataNames();
    names.fill("");
    Database db(mainPath);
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
