/*
 * Reads and writes test setups in the SQLite test database: a TblTestSetups row plus the TblHead,
 * TblCarbDef or TblMapDef row it references through HeadID, CarbID and MapID. Reads go through
 * ColumnBindings tables into a TestCondition and let bad values fall back to defaults. Writes
 * build a Row of bound columns and either update the row with that ID or insert a new one, then
 * keep the resulting ID as the setup's reference. RetrieveCurrentTestCondition ties this together
 * for the application, loading the active setup into the current condition without throwing.
 */
#include "setups/SetupCatalogue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "database/ColumnBindings.h"
#include "database/DBTestData.h"
#include "model/Error.h"
#include "model/TestKind.h"
#include "shell/AppState.h"

namespace brantel::TestSetupPick {

using sqlite::Database;
using sqlite::Statement;
using sqlite::Value;

namespace {

namespace CB = ColumnBindings;

// Reads the row with the table's bindings; a value that does not convert
// reads as its default too, so one odd column never costs the whole setup.
void readRow(const Statement& r, const CB::BindingTable<TestCondition>& table, TestCondition& c)
{
    table.Read(r, table.Positions(r), c, CB::OnBadValue::UseDefault);
}

// A reference column: nullopt when NULL, unreadable or not a positive ID.
std::optional<long long> ref(const Statement& r, const std::string& name)
{
    // readLong may throw on an unreadable value; that is treated like NULL, and 0 or a negative ID
    // also means no reference.
    long long v = 0;
    try {
        v = r.readLong(name, 0);
    } catch (const Error&) {
    }
    if (v <= 0) return std::nullopt;
    return v;
}

// Returns the prepared statement unstepped; callers call step() to learn whether the row exists.
Statement rowById(Database& db, const std::string& table, long long id)
{
    Statement s = db.prepare("SELECT * FROM " + sqlite::QuoteId(table) + " WHERE ID = ?");
    s.bind(1, id);
    return s;
}

// Only spaces are trimmed, matching RTRIM(TestName, ' ') in FindCurrentTestSetup.
std::string rtrimBlanks(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The table's bound columns and values, then the extra ones.
struct Row {
    std::vector<std::string> columns;
    std::vector<Value> values;
};

Row boundRow(const CB::BindingTable<TestCondition>& table, const TestCondition& c)
{
    return {table.Columns(), table.Values(c)};
}

// Columns and values pair up by position and the ID takes the last parameter: two columns give SET
// a = ?, b = ? WHERE ID = ?, with the ID bound third.
void updateRow(Database& db, const std::string& table, long long id, const Row& row)
{
    std::string sql = "UPDATE " + sqlite::QuoteId(table) + " SET ";
    for (size_t i = 0; i < row.columns.size(); ++i) sql += (i ? ", " : "") + sqlite::QuoteId(row.columns[i]) + " = ?";
    sql += " WHERE ID = ?";
    Statement s = db.prepare(sql);
    for (size_t i = 0; i < row.values.size(); ++i) s.bind((int)i + 1, row.values[i]);
    s.bind((int)row.values.size() + 1, id);
    s.run();
}

// Returns the new row's ID from lastInsertId, which callers keep as a reference.
long long insertRow(Database& db, const std::string& table, const Row& row)
{
    std::string cols, marks;
    for (size_t i = 0; i < row.columns.size(); ++i) {
        cols += (i ? ", " : "") + sqlite::QuoteId(row.columns[i]);
        marks += i ? ", ?" : "?";
    }
    Statement s = db.prepare("INSERT INTO " + sqlite::QuoteId(table) + " (" + cols + ") VALUES (" + marks + ")");
    for (size_t i = 0; i < row.values.size(); ++i) s.bind((int)i + 1, row.values[i]);
    s.run();
    return db.lastInsertId();
}

// Writes the row when `id` names one, else adds it; returns the row's ID.
long long updateOrAdd(Database& db, const std::string& table, long long id, const Row& row)
{
    // An ID of 0, or one whose row is gone, adds a new row, so callers must keep the returned ID,
    // not the one they passed.
    if (id > 0 && FindByID(db, table, id)) {
        updateRow(db, table, id, row);
        return id;
    }
    return insertRow(db, table, row);
}

Row setupRow(const TestCondition& c, const SetupRefs& refs)
{
    Row row = boundRow(CB::TblTestSetups(), c);
    for (auto [column, id] :
         {std::pair<const char*, long long>{"HeadID", refs.HeadID}, {"CarbID", refs.CarbID}, {"MapID", refs.MapID}}) {
        row.columns.push_back(column);
        // Each reference goes through the TblTestSetups field definition, so it is stored in the
        // form that column's definition asks for.
        row.values.push_back(DBTestData::StoredValue(*DBTestData::FindFieldDef("TblTestSetups", column), Value(id)));
    }
    return row;
}

}  // namespace

std::string PaddedSetupName(const std::string& name) { return ColumnBindings::PaddedSetupName(name); }

bool FindByID(Database& db, const std::string& table, long long id)
{
    Statement s = db.prepare("SELECT ID FROM " + sqlite::QuoteId(table) + " WHERE ID = ?");
    s.bind(1, id);
    return s.step();
}

bool FindByID(Database& db, const std::string& table, const std::string& idText)
{
    long long id = 0;
    const char* first = idText.data();
    const char* last = idText.data() + idText.size();
    // from_chars must consume the whole text and skips no blanks, so " 12" and "12a" both find
    // nothing.
    auto [end, ec] = std::from_chars(first, last, id);
    if (ec != std::errc() || end != last) return false;
    return FindByID(db, table, id);
}

std::optional<long long> FindCurrentTestSetup(Database& db, const TestCondition& c)
{
    // The kind and the name are bound, never pasted into the criterion: a
    // name such as "Bob's Head" must find its setup, not break the query.
    Statement s = db.prepare("SELECT ID FROM TblTestSetups WHERE TestKind = ? AND RTRIM(TestName, ' ') = ? COLLATE "
                             "NOCASE ORDER BY ID LIMIT 1");
    s.bind(1, (long long)c.Kind);
    s.bind(2, rtrimBlanks(c.Name));
    if (!s.step()) return std::nullopt;
    return s.readLong("ID", 0);
}

std::optional<long long> FirstTestSetup(Database& db)
{
    Statement s = db.prepare("SELECT ID FROM TblTestSetups ORDER BY ID LIMIT 1");
    if (!s.step()) return std::nullopt;
    return s.readLong("ID", 0);
}

void HeadDataFromDBtoCondition(Database& db, long long headId, TestCondition& c)
{
    Statement r = rowById(db, "TblHead", headId);
    if (r.step()) readRow(r, CB::TblHead(), c);
}

void CarbDataFromDBtoCondition(Database& db, long long carbId, TestCondition& c)
{
    // A carburetor test names its carburetor where other tests name their head.
    Statement r = rowById(db, "TblCarbDef", carbId);
    if (r.step()) readRow(r, CB::TblCarbDef(), c);
}

void PMapDataFromDBtoCondition(Database& db, long long mapId, TestCondition& c)
{
    Statement r = rowById(db, "TblMapDef", mapId);
    if (!r.step()) return;
    readRow(r, CB::TblMapDef(), c);
    CB::ClampMapDefinition(c);
}

void DataFromDBtoCondition(Database& db, long long setupId, TestCondition& c)
{
    // Throws when the setup is missing; a missing head, carburetor or map row is skipped, leaving
    // those fields as they were.
    Statement r = rowById(db, "TblTestSetups", setupId);
    if (!r.step())
        throw Error(sqlite::kErrItemNotFound, "No current record (test setup " + std::to_string(setupId) + ").");
    readRow(r, CB::TblTestSetups(), c);
    const auto headId = ref(r, "HeadID");
    const auto carbId = ref(r, "CarbID");
    const auto mapId = ref(r, "MapID");
    r.reset();  // done with the setup row before the dependent reads

    // A port-map setup reads its head and then its map; a carburetor setup reads only its
    // carburetor, never a head.
    if (c.Kind != TestKind::Carburetor && headId) HeadDataFromDBtoCondition(db, *headId, c);
    if (c.Kind == TestKind::Carburetor && carbId) CarbDataFromDBtoCondition(db, *carbId, c);
    if (c.Kind == TestKind::PortMap && mapId) PMapDataFromDBtoCondition(db, *mapId, c);
}

bool SelectActiveSetup(Database& db, TestCondition& c, std::int32_t& activeSetupId)
{
    std::optional<long long> id;
    // The stored active ID wins when its row exists; otherwise the setup is looked up by the
    // condition's kind and name, and activeSetupId takes whatever ID is found.
    if (FindByID(db, "TblTestSetups", (long long)activeSetupId)) id = activeSetupId;
    else id = FindCurrentTestSetup(db, c);
    if (!id) return false;
    DataFromDBtoCondition(db, *id, c);
    activeSetupId = (std::int32_t)*id;
    return true;
}

void DataFromHLConditionToDB(Database& db, long long setupId, const TestCondition& c, SetupRefs& refs)
{
    // The map or carburetor row is written first, so refs holds its ID, possibly a new one, when
    // the setup row and its references are written.
    if (c.Kind == TestKind::PortMap)
        refs.MapID = updateOrAdd(db, "TblMapDef", refs.MapID, boundRow(CB::TblMapDef(), c));
    else if (c.Kind == TestKind::Carburetor)
        refs.CarbID = updateOrAdd(db, "TblCarbDef", refs.CarbID, boundRow(CB::TblCarbDef(), c));

    if (!FindByID(db, "TblTestSetups", setupId))
        throw Error(sqlite::kErrItemNotFound, "No current record (test setup " + std::to_string(setupId) + ").");
    updateRow(db, "TblTestSetups", setupId, setupRow(c, refs));
}

// ---- new rows, heads and the master list ------------------------------------------

namespace {

const char* const kNewName = "[NEW]";

// Every binding of the table set to its read default.
void applyDefaults(const CB::BindingTable<TestCondition>& table, TestCondition& c)
{
    for (const auto& b : table.Bindings()) b.Set(c, b.Default);
}

// The setup row without the columns the master list keeps: its name and
// intake/exhaust choice (its head is not a bound column).
Row masterSetupRow(const TestCondition& c)
{
    Row all = boundRow(CB::TblTestSetups(), c);
    Row row;
    for (size_t i = 0; i < all.columns.size(); ++i) {
        if (all.columns[i] == "TestName" || all.columns[i] == "IsIntake") continue;
        row.columns.push_back(all.columns[i]);
        row.values.push_back(all.values[i]);
    }
    return row;
}

void storeRef(Database& db, long long setupId, const char* column, long long id)
{
    // The column is pasted into the SQL; CopyToMasterSetup passes only "MapID" or "CarbID".
    Statement s = db.prepare(std::string("UPDATE TblTestSetups SET ") + column + " = ? WHERE ID = ?");
    s.bind(1, id);
    s.bind(2, setupId);
    s.run();
}

// Leading and trailing spaces are ignored but the rest must parse whole and be finite: " 2.5 "
// reads 2.5, while "2.5x" and "" fail.
bool readNumber(const std::string& text, double& value)
{
    std::string t = text;
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (t.empty()) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

}  // namespace

void BlankSetupValues(TestCondition& c)
{
    c.Kind = TestKind::ByLiftManual;
    c.Name = PaddedSetupName(kNewName);
    c.IsIntake = true;
    c.WeatherCorrection = false;
    c.StdFlowMethod = 0;
    c.SwirlTumble = 0;
    c.FudgeFactor = 1;
    c.PitotPerLift = 0;
    c.Leakage = 0;
    c.UseLDRatio = false;
    // Lift n starts at 0.05 * n: 0.05 for lift 1 and 1.2 for lift 24.
    for (int n = 1; n <= 24; ++n) c.SetLift(n, 0.05 * n);
    for (int p = 1; p <= TestCondition::kPlanes; ++p) {
        c.SetPlaneKind(p, 0);
        c.SetPlaneWallRow(p, 2);
        c.SetPlaneCenterCol(p, 2);
    }
}

void HeadDefaultValues(TestCondition& c) { applyDefaults(CB::TblHead(), c); }

void BlankHeadValues(TestCondition& c)
{
    HeadDefaultValues(c);
    c.HeadDescription = kNewName;
    c.HeadIntakeEdgeRadius = 0.1f;
    c.HeadExhaustEdgeRadius = 0.1f;
}

long long NewBlankSetup(Database& db, long long headId, TestCondition& c)
{
    BlankSetupValues(c);
    // Head fields are set to their defaults and then, when headId is positive, overlaid from that
    // head's row; the new setup references that head, or 0.
    HeadDefaultValues(c);
    if (headId > 0) HeadDataFromDBtoCondition(db, headId, c);
    SetupRefs refs;
    refs.HeadID = headId > 0 ? headId : 0;
    return insertRow(db, "TblTestSetups", setupRow(c, refs));
}

long long NewBlankHead(Database& db, TestCondition& c)
{
    BlankHeadValues(c);
    return insertRow(db, "TblHead", boundRow(CB::TblHead(), c));
}

SetupRefs RefsOf(Database& db, long long setupId)
{
    SetupRefs refs;
    Statement r = rowById(db, "TblTestSetups", setupId);
    // A missing setup gives a default SetupRefs, and unreadable or non-positive references read as
    // 0.
    if (!r.step()) return refs;
    refs.HeadID = ref(r, "HeadID").value_or(0);
    refs.CarbID = ref(r, "CarbID").value_or(0);
    refs.MapID = ref(r, "MapID").value_or(0);
    return refs;
}

void HeadDataFromConditionToDB(Database& db, long long headId, const TestCondition& c)
{
    if (!FindByID(db, "TblHead", headId))
        throw Error(sqlite::kErrItemNotFound, "No current record (head " + std::to_string(headId) + ").");
    updateRow(db, "TblHead", headId, boundRow(CB::TblHead(), c));
}

bool CheckHeadForOkToDelete(Database& db, long long headId, std::string* blockedBy)
{
    // Carburetor setups do not count, since they name a carburetor instead of a head, but a setup
    // with a NULL kind does; blockedBy, when given, gets the name of the first blocking setup.
    Statement s = db.prepare("SELECT TestName FROM TblTestSetups WHERE HeadID = ? AND (TestKind IS NULL OR TestKind "
                             "<> ?) ORDER BY ID LIMIT 1");
    s.bind(1, headId);
    s.bind(2, (long long)TestKind::Carburetor);
    if (!s.step()) return true;
    if (blockedBy) *blockedBy = "Can't delete head.\r\nIt is used by Test Setup " + s.readText("TestName", "");
    return false;
}

void CopyToMasterSetup(Database& db, long long setupId, const TestCondition& c)
{
    if (!FindByID(db, "TblTestSetups", setupId))
        throw Error(sqlite::kErrItemNotFound, "No current record (test setup " + std::to_string(setupId) + ").");
    // Leaves the setup's name, intake/exhaust choice and head alone, and writes a map or
    // carburetor ID back only when updateOrAdd returned a different ID from the stored one.
    SetupRefs refs = RefsOf(db, setupId);
    if (c.Kind == TestKind::PortMap) {
        const long long id = updateOrAdd(db, "TblMapDef", refs.MapID, boundRow(CB::TblMapDef(), c));
        if (id != refs.MapID) storeRef(db, setupId, "MapID", id);
    } else if (c.Kind == TestKind::Carburetor) {
        const long long id = updateOrAdd(db, "TblCarbDef", refs.CarbID, boundRow(CB::TblCarbDef(), c));
        if (id != refs.CarbID) storeRef(db, setupId, "CarbID", id);
    }
    updateRow(db, "TblTestSetups", setupId, masterSetupRow(c));
}

FlowAdjustmentResult CalcFlowAdjustment(const std::string& fromText, const std::string& toText)
{
    double from = 0, to = 0;
    // The result is 100 * sqrt(to / from) with two decimals, so from 100 and to 121 give "110.00".
    // Unreadable text returns the flag set; a from of 0, a negative ratio or a result of 0.005 or
    // less returns the default result.
    if (!readNumber(fromText, from) || !readNumber(toText, to)) return {"", true};
    if (from == 0) return {};
    const double ratio = to / from;
    if (ratio < 0) return {};
    const double adjustment = 100.0 * std::sqrt(ratio);
    if (!(adjustment > 0.005)) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", adjustment);
    return {buf, false};
}

void RetrieveCurrentTestCondition(const std::string& databasePath, TestCondition& condition,
                                  std::int32_t& activeSetupId, bool& blnFailure, bool onStartUp)
{
    // The flag starts set and is cleared only when the active setup is found; in the start-up
    // fallback the first setup is loaded but the flag stays set.
    blnFailure = true;
    try {
        // Opened read-only, since this path only reads.
        Database db(databasePath, sqlite::OpenMode::ReadOnly);
        // Read into a copy so a read that fails half-way leaves the current
        // condition as it was.
        TestCondition work;
        work.Clone(condition);
        std::int32_t id = activeSetupId;
        if (SelectActiveSetup(db, work, id)) {
            blnFailure = false;
        } else if (onStartUp) {
            auto first = FirstTestSetup(db);
            if (!first) return;
            DataFromDBtoCondition(db, *first, work);
            id = (std::int32_t)*first;
        } else {
            return;
        }
        condition.Clone(work);
        activeSetupId = id;
    } catch (...) {
        // Never raises: the flag tells the caller the setup was not loaded.
    }
}

void RetrieveCurrentTestCondition(AppState& state, bool& blnFailure, bool onStartUp)
{
    // Applies the same load to the application state's database path, current condition and
    // current setup ID.
    RetrieveCurrentTestCondition(state.TestDatabasePath, state.CurrentCondition, state.CurrentSetupID, blnFailure,
                                 onStartUp);
}

}  // namespace brantel::TestSetupPick
