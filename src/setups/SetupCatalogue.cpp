#include "setups/SetupCatalogue.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "database/DBTestData.h"
#include "model/Error.h"
#include "shell/AppState.h"

namespace brantel::TestSetupPick {

using sqlite::Database;
using sqlite::Statement;
using sqlite::Value;

namespace {

// Column readers that fall back to the read default for a value that does
// not convert too, so one odd column never costs the whole setup.
template <class T, class Reader>
T orDefault(const Statement& r, const std::string& name, T def, Reader read)
{
    try {
        return (r.*read)(name, def);
    } catch (const Error&) {
        return def;
    }
}
double sng(const Statement& r, const std::string& name, double def) { return orDefault(r, name, def, &Statement::readSingle); }
long long lng(const Statement& r, const std::string& name, long long def) { return orDefault(r, name, def, &Statement::readLong); }
int intg(const Statement& r, const std::string& name, int def) { return orDefault(r, name, def, &Statement::readInteger); }
int byt(const Statement& r, const std::string& name, int def) { return orDefault(r, name, def, &Statement::readByte); }
bool bln(const Statement& r, const std::string& name, bool def) { return orDefault(r, name, def, &Statement::readBool); }
std::string txt(const Statement& r, const std::string& name, const std::string& def)
{
    return orDefault<std::string>(r, name, def, &Statement::readText);
}
// A reference column: nullopt when NULL, unreadable or not a positive ID.
std::optional<long long> ref(const Statement& r, const std::string& name)
{
    long long v = lng(r, name, 0);
    if (v <= 0) return std::nullopt;
    return v;
}

Statement rowById(Database& db, const std::string& table, long long id)
{
    Statement s = db.prepare("SELECT * FROM " + sqlite::QuoteId(table) + " WHERE ID = ?");
    s.bind(1, id);
    return s;
}

std::string rtrimBlanks(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Pads or cuts by characters, never inside a UTF-8 sequence.
std::string fitChars(const std::string& s, size_t n)
{
    size_t count = sqlite::CharCount(s);
    if (count >= n) return sqlite::FirstChars(s, n);
    return s + std::string(n - count, ' ');
}

using Row = std::vector<std::pair<std::string, Value>>;

Value stored(const std::string& table, const std::string& column, const Value& v)
{
    const DBTestData::FieldDef* f = DBTestData::FindFieldDef(table, column);
    if (!f) throw Error(sqlite::kErrItemNotFound, "Item not found in this collection (" + column + ").");
    return DBTestData::StoredValue(*f, v);
}

void updateRow(Database& db, const std::string& table, long long id, const Row& row)
{
    std::string sql = "UPDATE " + sqlite::QuoteId(table) + " SET ";
    for (size_t i = 0; i < row.size(); ++i) sql += (i ? ", " : "") + sqlite::QuoteId(row[i].first) + " = ?";
    sql += " WHERE ID = ?";
    Statement s = db.prepare(sql);
    for (size_t i = 0; i < row.size(); ++i) s.bind((int)i + 1, stored(table, row[i].first, row[i].second));
    s.bind((int)row.size() + 1, id);
    s.run();
}

long long insertRow(Database& db, const std::string& table, const Row& row)
{
    std::string cols, marks;
    for (size_t i = 0; i < row.size(); ++i) {
        cols += (i ? ", " : "") + sqlite::QuoteId(row[i].first);
        marks += i ? ", ?" : "?";
    }
    Statement s = db.prepare("INSERT INTO " + sqlite::QuoteId(table) + " (" + cols + ") VALUES (" + marks + ")");
    for (size_t i = 0; i < row.size(); ++i) s.bind((int)i + 1, stored(table, row[i].first, row[i].second));
    s.run();
    return db.lastInsertId();
}

// Writes the row when `id` names one, else adds it; returns the row's ID.
long long updateOrAdd(Database& db, const std::string& table, long long id, const Row& row)
{
    if (id > 0 && FindByID(db, table, id)) {
        updateRow(db, table, id, row);
        return id;
    }
    return insertRow(db, table, row);
}

Value b(bool v) { return Value(sqlite::StoredBool(v)); }
Value n(double v) { return Value(v); }
Value i(long long v) { return Value(v); }

std::string custom(int n) { return std::string("Custom") + char('A' + n - 1); }

}  // namespace

std::string PaddedSetupName(const std::string& name) { return fitChars(name, kSetupNameLength); }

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
    auto [end, ec] = std::from_chars(first, last, id);
    if (ec != std::errc() || end != last) return false;
    return FindByID(db, table, id);
}

std::optional<long long> FindCurrentTestSetup(Database& db, const TestCondition& c)
{
    // The kind and the name are bound, never pasted into the criterion: a
    // name such as "Bob's Head" must find its setup, not break the query.
    Statement s = db.prepare(
        "SELECT ID FROM TblTestSetups WHERE TestKind = ? AND RTRIM(TestName, ' ') = ? COLLATE NOCASE ORDER BY ID LIMIT 1");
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
    if (!r.step()) return;
    c.HeadDescription = txt(r, "Description", "");
    c.HeadMfg = txt(r, "Mfg", "");
    c.HeadModelNo = txt(r, "ModelNo", "");
    c.HeadSerialNo = txt(r, "SerialNo", "");

    c.HeadIntakePer = (std::uint8_t)byt(r, "IntakePer", 1);
    c.HeadIntakeVDia = (float)sng(r, "IntakeVDia", 1.5);
    c.HeadIntakeStemDia = (float)sng(r, "IntakeStemDia", 0.3445);
    c.HeadIntakeProfileDia = (float)sng(r, "IntakeProfileDia", 0.25);
    c.HeadIntakeSeatAngle = (float)sng(r, "IntakeSeatAngle", 45);
    c.HeadIntakeSeatWidth = (float)sng(r, "IntakeSeatWidth", 0.1);
    c.HeadIntakeInnerDia = (float)sng(r, "IntakeInnerDia", 1.35);
    c.HeadIntakeXArea1 = (float)sng(r, "IntakeXArea1", 0);
    c.HeadIntakeXArea2 = (float)sng(r, "IntakeXArea2", 0);
    c.HeadIntakeXArea3 = (float)sng(r, "IntakeXArea3", 0);
    c.HeadIntakeXArea4 = (float)sng(r, "IntakeXArea4", 0);
    c.HeadIntakeProfileLength = (float)sng(r, "IntakeProfileLength", 1);
    c.HeadIntakeEdgeRadius = (float)sng(r, "IntakeEdgeRadius", 0.05);
    c.HeadIntakeBackcutWidth = (float)sng(r, "IntakeBackcutWidth", 0.2);
    c.HeadIntakeBackcutAngle = (float)sng(r, "IntakeBackcutAngle", 75);
    c.HeadIntakeProfileTaper = (float)sng(r, "IntakeProfileTaper", 0);
    c.HeadIntakeMargin = (float)sng(r, "IntakeMargin", 0.1);
    c.HeadIntakeBackAngle = (float)sng(r, "IntakeBackAngle", 80);
    c.HeadIntakeBackRadius = (float)sng(r, "IntakeBackRadius", 1.5);
    c.HeadIntakeEdge = (std::uint8_t)byt(r, "IntakeEdge", 1);

    c.HeadExhaustPer = (std::uint8_t)byt(r, "ExhaustPer", 1);
    c.HeadExhaustVDia = (float)sng(r, "ExhaustVDia", 1.7);
    c.HeadExhaustStemDia = (float)sng(r, "ExhaustStemDia", 0.3445);
    c.HeadExhaustProfileDia = (float)sng(r, "ExhaustProfileDia", 0.25);
    c.HeadExhaustSeatAngle = (float)sng(r, "ExhaustSeatAngle", 45);
    c.HeadExhaustSeatWidth = (float)sng(r, "ExhaustSeatWidth", 0.1);
    c.HeadExhaustInnerDia = (float)sng(r, "ExhaustInnerDia", 1.55);
    c.HeadExhaustXArea1 = (float)sng(r, "ExhaustXArea1", 0);
    c.HeadExhaustXArea2 = (float)sng(r, "ExhaustXArea2", 0);
    c.HeadExhaustXArea3 = (float)sng(r, "ExhaustXArea3", 0);
    c.HeadExhaustXArea4 = (float)sng(r, "ExhaustXArea4", 0);
    c.HeadExhaustProfileLength = (float)sng(r, "ExhaustProfileLength", 1);
    c.HeadExhaustEdgeRadius = (float)sng(r, "ExhaustEdgeRadius", 0.05);
    c.HeadExhaustBackcutWidth = (float)sng(r, "ExhaustBackcutWidth", 0.2);
    c.HeadExhaustBackcutAngle = (float)sng(r, "ExhaustBackcutAngle", 75);
    c.HeadExhaustProfileTaper = (float)sng(r, "ExhaustProfileTaper", 0);
    c.HeadExhaustMargin = (float)sng(r, "ExhaustMargin", 0.1);
    c.HeadExhaustBackAngle = (float)sng(r, "ExhaustBackAngle", 80);
    c.HeadExhaustBackRadius = (float)sng(r, "ExhaustBackRadius", 1.5);
    c.HeadExhaustEdge = (std::uint8_t)byt(r, "ExhaustEdge", 1);
}

void CarbDataFromDBtoCondition(Database& db, long long carbId, TestCondition& c)
{
    Statement r = rowById(db, "TblCarbDef", carbId);
    if (!r.step()) return;
    // A carburetor test names its carburetor where other tests name their head.
    c.HeadDescription = txt(r, "Description", "");
    c.HeadMfg = txt(r, "Mfg", "");
    c.HeadModelNo = txt(r, "ModelNo", "");
    c.HeadSerialNo = txt(r, "SerialNo", "");
    c.CarbVenturis = (std::int16_t)intg(r, "Venturis", 4);
    c.CarbRestrictor = (float)sng(r, "Restrictor", 0);
    c.CarbJetMethod = bln(r, "JetMethod", false);
    c.CarbJetSize = (float)sng(r, "JetSize", 1);
    c.CarbAirBleed = (float)sng(r, "AirBleed", 0.1);
    c.CarbPrimaryVenturi = (float)sng(r, "PrimaryVenturi", 1);
    c.CarbPrimaryBody = (float)sng(r, "PrimaryBody", 2);
    c.CarbPrimaryBoosterID = (float)sng(r, "PrimaryBoosterID", 0);
    c.CarbPrimaryBoosterOD = (float)sng(r, "PrimaryBoosterOD", 0);
    c.CarbSecondaryVenturi = (float)sng(r, "SecondaryVenturi", 1);
    c.CarbSecondaryBody = (float)sng(r, "SecondaryBody", 2);
    c.CarbSecondaryBoosterID = (float)sng(r, "SecondaryBoosterID", 0);
    c.CarbSecondaryBoosterOD = (float)sng(r, "SecondaryBoosterOD", 0);
}

void PMapDataFromDBtoCondition(Database& db, long long mapId, TestCondition& c)
{
    Statement r = rowById(db, "TblMapDef", mapId);
    if (!r.step()) return;
    for (int p = 1; p <= TestCondition::kPlanes; ++p) {
        const std::string no = std::to_string(p);
        long long kind = lng(r, "PlaneKind" + no, 0);
        if (kind < 1 || kind > 3) kind = 0;
        long long rows = lng(r, "PlaneRows" + no, 2);
        long long cols = lng(r, "PlaneCols" + no, 2);
        if (kind == 1 || kind == 2) {
            rows = std::clamp(rows, 1LL, 8LL);
            cols = std::clamp(cols, 1LL, 8LL);
        } else if (kind == 3) {
            rows = std::clamp(rows, 2LL, 8LL);   // wall regions
            cols = std::clamp(cols, 0LL, 3LL);   // centre regions
        } else {
            // Kind 0 keeps its numbers; only keep them within what the plane can hold.
            rows = std::clamp(rows, -32768LL, 32767LL);
            cols = std::clamp(cols, -32768LL, 32767LL);
        }
        c.SetPlaneKind(p, (int)kind);
        c.SetPlaneWallRow(p, (int)rows);
        c.SetPlaneCenterCol(p, (int)cols);
    }
}

void DataFromDBtoCondition(Database& db, long long setupId, TestCondition& c)
{
    Statement r = rowById(db, "TblTestSetups", setupId);
    if (!r.step()) throw Error(sqlite::kErrItemNotFound, "No current record (test setup " + std::to_string(setupId) + ").");
    c.Kind = (std::int32_t)lng(r, "TestKind", -100);
    c.Name = PaddedSetupName(txt(r, "TestName", ""));
    c.StdFlowMethod = (std::int32_t)lng(r, "StdFlowMethod", 0);
    c.WeatherCorrection = bln(r, "WeatherCorrect", false);
    c.SwirlTumble = bln(r, "SwirlOn", false) ? 1 : bln(r, "TumbleOn", false) ? 2 : 0;
    c.Leakage = (float)sng(r, "Leakage", 0);
    c.FudgeFactor = (float)sng(r, "FudgeFactor", 1);
    c.PitotPerLift = (std::int16_t)intg(r, "PitotPerLift", 0);
    c.UseLDRatio = bln(r, "UseLDRatio", false);
    for (int n = 1; n <= 24; ++n) c.SetLift(n, sng(r, "Lift" + std::to_string(n), 0));
    c.IsIntake = bln(r, "IsIntake", true);
    for (int n = 1; n <= TestCondition::kCustomData; ++n) c.SetCustomData(n, txt(r, custom(n), ""));
    const auto headId = ref(r, "HeadID");
    const auto carbId = ref(r, "CarbID");
    const auto mapId = ref(r, "MapID");
    r.reset();   // done with the setup row before the dependent reads

    if (c.Kind != TestKind::Carburetor && headId) HeadDataFromDBtoCondition(db, *headId, c);
    if (c.Kind == TestKind::Carburetor && carbId) CarbDataFromDBtoCondition(db, *carbId, c);
    if (c.Kind == TestKind::PortMap && mapId) PMapDataFromDBtoCondition(db, *mapId, c);
}

bool SelectActiveSetup(Database& db, TestCondition& c, std::int32_t& activeSetupId)
{
    std::optional<long long> id;
    if (FindByID(db, "TblTestSetups", (long long)activeSetupId))
        id = activeSetupId;
    else
        id = FindCurrentTestSetup(db, c);
    if (!id) return false;
    DataFromDBtoCondition(db, *id, c);
    activeSetupId = (std::int32_t)*id;
    return true;
}

void DataFromHLConditionToDB(Database& db, long long setupId, const TestCondition& c, SetupRefs& refs)
{
    if (c.Kind == TestKind::PortMap) {
        Row map;
        for (int p = 1; p <= TestCondition::kPlanes; ++p) {
            const std::string no = std::to_string(p);
            map.push_back({"PlaneKind" + no, i(c.PlaneKind(p))});
            map.push_back({"PlaneRows" + no, i(c.PlaneWallRow(p))});
            map.push_back({"PlaneCols" + no, i(c.PlaneCenterCol(p))});
        }
        refs.MapID = updateOrAdd(db, "TblMapDef", refs.MapID, map);
    } else if (c.Kind == TestKind::Carburetor) {
        Row carb = {{"Description", Value(sqlite::FirstChars(c.HeadDescription, 25))},
                    {"Mfg", Value(sqlite::FirstChars(c.HeadMfg, 20))},
                    {"ModelNo", Value(sqlite::FirstChars(c.HeadModelNo, 20))},
                    {"SerialNo", Value(sqlite::FirstChars(c.HeadSerialNo, 20))},
                    {"Venturis", i(c.CarbVenturis)},
                    {"Restrictor", n(c.CarbRestrictor)},
                    {"JetMethod", b(c.CarbJetMethod)},
                    {"JetSize", n(c.CarbJetSize)},
                    {"AirBleed", n(c.CarbAirBleed)},
                    {"PrimaryVenturi", n(c.CarbPrimaryVenturi)},
                    {"PrimaryBody", n(c.CarbPrimaryBody)},
                    {"PrimaryBoosterID", n(c.CarbPrimaryBoosterID)},
                    {"PrimaryBoosterOD", n(c.CarbPrimaryBoosterOD)},
                    {"SecondaryVenturi", n(c.CarbSecondaryVenturi)},
                    {"SecondaryBody", n(c.CarbSecondaryBody)},
                    {"SecondaryBoosterID", n(c.CarbSecondaryBoosterID)},
                    {"SecondaryBoosterOD", n(c.CarbSecondaryBoosterOD)}};
        refs.CarbID = updateOrAdd(db, "TblCarbDef", refs.CarbID, carb);
    }

    Row row = {{"TestKind", i(c.Kind)},
               {"TestName", Value(PaddedSetupName(c.Name))},
               {"IsIntake", b(c.IsIntake)},
               {"HeadID", i(refs.HeadID)},
               {"CarbID", i(refs.CarbID)},
               {"MapID", i(refs.MapID)},
               {"StdFlowMethod", i(c.StdFlowMethod)},
               {"WeatherCorrect", b(c.WeatherCorrection)},
               {"SwirlOn", b(c.SwirlTumble == 1)},
               {"TumbleOn", b(c.SwirlTumble == 2)},
               {"Leakage", n(c.Leakage)},
               {"FudgeFactor", n(c.FudgeFactor)},
               {"PitotPerLift", i(c.PitotPerLift)},
               {"UseLDRatio", b(c.UseLDRatio)}};
    for (int k = 1; k <= 24; ++k) row.push_back({"Lift" + std::to_string(k), n(c.Lift(k))});
    for (int k = 1; k <= TestCondition::kCustomData; ++k) row.push_back({custom(k), Value(c.CustomData(k))});
    if (!FindByID(db, "TblTestSetups", setupId))
        throw Error(sqlite::kErrItemNotFound, "No current record (test setup " + std::to_string(setupId) + ").");
    updateRow(db, "TblTestSetups", setupId, row);
}

void RetrieveCurrentTestCondition(const std::string& databasePath, TestCondition& condition,
                                  std::int32_t& activeSetupId, bool& blnFailure, bool onStartUp)
{
    blnFailure = true;
    try {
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
    RetrieveCurrentTestCondition(state.TestDatabasePath, state.CurrentCondition, state.CurrentSetupID, blnFailure,
                                 onStartUp);
}

}  // namespace brantel::TestSetupPick
