#include "database/KDDatabase.h"

#include "database/DBTestData.h"
#include "model/BenchKind.h"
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

Value B(bool b) { return sqlite::StoredBool(b); }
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
    case TestKind::ByLiftAuto: DeleteTestRows(db, "TblAutoByLift", testId), DeleteReadingRows(db, testId); break;
    case TestKind::ByDepression: DeleteTestRows(db, "TblByDepr", testId), DeleteReadingRows(db, testId); break;
    case TestKind::ByLiftManual:
    case TestKind::ExchangeLift: DeleteTestRows(db, "TblManualByLift", testId), DeleteReadingRows(db, testId); break;
    case TestKind::ByLiftKeyedIn: DeleteTestRows(db, "TblCfmByKbd", testId), DeleteReadingRows(db, testId); break;
    case TestKind::PortMap:
        DeleteTestRows(db, "TblPortMap", testId), DeleteTestRows(db, "TblPortMapData", testId);
        break;
    case TestKind::Carburetor:
        DeleteTestRows(db, "TblCarbTest", testId), DeleteTestRows(db, "TblCarbData", testId);
        break;
    default: break;
    }
}

// ---- valve geometry block ----------------------------------------------------------

struct ValveColumn {
    const char* suffix;
    float TestCondition::*intakeF;
    float TestCondition::*exhaustF;
    std::uint8_t TestCondition::*intakeB;
    std::uint8_t TestCondition::*exhaustB;
    double intakeDefault;
    double exhaustDefault;
};

const std::vector<ValveColumn>& ValveColumns()
{
    using T = TestCondition;
    static const std::vector<ValveColumn> v = {
        {"Per", nullptr, nullptr, &T::HeadIntakePer, &T::HeadExhaustPer, 1, 1},
        {"VDia", &T::HeadIntakeVDia, &T::HeadExhaustVDia, nullptr, nullptr, 1.5, 1.7},
        {"StemDia", &T::HeadIntakeStemDia, &T::HeadExhaustStemDia, nullptr, nullptr, 0.3445, 0.3445},
        {"ProfileDia", &T::HeadIntakeProfileDia, &T::HeadExhaustProfileDia, nullptr, nullptr, 0.25, 0.25},
        {"SeatAngle", &T::HeadIntakeSeatAngle, &T::HeadExhaustSeatAngle, nullptr, nullptr, 45, 45},
        {"SeatWidth", &T::HeadIntakeSeatWidth, &T::HeadExhaustSeatWidth, nullptr, nullptr, 0.1, 0.1},
        {"InnerDia", &T::HeadIntakeInnerDia, &T::HeadExhaustInnerDia, nullptr, nullptr, 1.35, 1.55},
        {"XArea1", &T::HeadIntakeXArea1, &T::HeadExhaustXArea1, nullptr, nullptr, 0, 0},
        {"XArea2", &T::HeadIntakeXArea2, &T::HeadExhaustXArea2, nullptr, nullptr, 0, 0},
        {"XArea3", &T::HeadIntakeXArea3, &T::HeadExhaustXArea3, nullptr, nullptr, 0, 0},
        {"XArea4", &T::HeadIntakeXArea4, &T::HeadExhaustXArea4, nullptr, nullptr, 0, 0},
        {"ProfileTaper", &T::HeadIntakeProfileTaper, &T::HeadExhaustProfileTaper, nullptr, nullptr, 0, 0},
        {"ProfileLength", &T::HeadIntakeProfileLength, &T::HeadExhaustProfileLength, nullptr, nullptr, 0, 0},
        {"BackcutWidth", &T::HeadIntakeBackcutWidth, &T::HeadExhaustBackcutWidth, nullptr, nullptr, 0, 0},
        {"BackcutAngle", &T::HeadIntakeBackcutAngle, &T::HeadExhaustBackcutAngle, nullptr, nullptr, 0, 0},
        {"BackAngle", &T::HeadIntakeBackAngle, &T::HeadExhaustBackAngle, nullptr, nullptr, 0, 0},
        {"BackRadius", &T::HeadIntakeBackRadius, &T::HeadExhaustBackRadius, nullptr, nullptr, 0, 0},
        {"Margin", &T::HeadIntakeMargin, &T::HeadExhaustMargin, nullptr, nullptr, 0, 0},
        {"EdgeRadius", &T::HeadIntakeEdgeRadius, &T::HeadExhaustEdgeRadius, nullptr, nullptr, 0, 0},
        {"Edge", nullptr, nullptr, &T::HeadIntakeEdge, &T::HeadExhaustEdge, 0, 0},
    };
    return v;
}

void AddValveBlock(std::vector<std::string>& cols, std::vector<Value>& vals, const TestCondition& c)
{
    for (int side = 0; side < 2; ++side) {
        for (const auto& v : ValveColumns()) {
            cols.push_back(std::string(side ? "HeadExhaust" : "HeadIntake") + v.suffix);
            if (v.intakeF) vals.push_back(D(c.*(side ? v.exhaustF : v.intakeF)));
            else vals.push_back(L(c.*(side ? v.exhaustB : v.intakeB)));
        }
    }
}

void ReadHeadData(const Statement& s, TestCondition& c)
{
    ETracker trk("KDDataBase", "ReadHeadData");
    for (int side = 0; side < 2; ++side) {
        for (const auto& v : ValveColumns()) {
            std::string col = std::string(side ? "HeadExhaust" : "HeadIntake") + v.suffix;
            double def = side ? v.exhaustDefault : v.intakeDefault;
            if (v.intakeF) c.*(side ? v.exhaustF : v.intakeF) = (float)s.readSingle(col, def);
            else c.*(side ? v.exhaustB : v.intakeB) = (std::uint8_t)s.readByte(col, (int)def);
        }
    }
}

// ---- reading rows ----------------------------------------------------------------------

struct DataColumn {
    int code;
    const char* column;
    double liftDefault;   // TblByLiftOrDeprData
    double carbDefault;   // TblCarbData
    bool lift;
    bool carb;
};

const std::vector<DataColumn>& DataColumns()
{
    static const std::vector<DataColumn> v = {
        {FlowCol::Lift, "Lift", 0, 0, true, false},
        {FlowCol::VenturiID, "VenturiID", 0, 0, false, true},
        {FlowCol::ACFM, "ACFM", 0, 0, true, true},
        {FlowCol::CCFM, "CCFM", 0, 0, true, true},
        {FlowCol::Depression, "Depr", 28, 20.4, true, true},
        {FlowCol::ActualDepression, "ActualDepr", 28, 20.4, true, true},
        {FlowCol::Swirl, "Swirl", 0, 0, true, true},
        {FlowCol::Booster, "Booster", 0, 0, false, true},
        {FlowCol::Aux, "Aux", 0, 0, true, true},
        {FlowCol::Temperature1, "Temperature1", 70, 70, true, true},
        {FlowCol::Temperature2, "Temperature2", 70, 70, true, true},
        {FlowDataCode(FlowCol::Range), "Range", 1, 1, true, true},
        {FlowDataCode(FlowCol::Meter), "Mano", 0, 0, true, true},
        {FlowDataCode(FlowCol::TumbleLeft), "TumbleLeft", 0, 0, true, false},
        {FlowDataCode(FlowCol::TumbleRight), "TumbleRight", 0, 0, true, false},
    };
    return v;
}

bool UsesPitotRows(const TestCondition& c)
{
    return (TestKind::IsManualLift(c.Kind) || c.Kind == TestKind::ByLiftKeyedIn) && c.PitotPerLift != 0 &&
           c.PitotPerLift >= -2;
}

// Kinds whose readings are stored in TblByLiftOrDeprData.
bool IsLiftKind(int kind) { return TestKind::IsByLift(kind) || kind == TestKind::ByDepression; }

void StoreReadings(Database& db, const FlowTest& t, bool carb)
{
    const std::string table = carb ? "TblCarbData" : "TblByLiftOrDeprData";
    long long id = t.TestID;
    DeleteTestRows(db, table, id);
    std::vector<std::string> cols = {"TestID"};
    if (!carb) cols.push_back("ItemNo");
    std::vector<const DataColumn*> data;
    for (const auto& d : DataColumns())
        if (carb ? d.carb : d.lift) cols.push_back(d.column), data.push_back(&d);
    RowWriter w(db, table, cols);
    for (int r = 1; r <= t.Records(); ++r) {
        std::vector<Value> vals = {L(id)};
        if (!carb) vals.push_back(L(r));
        for (const auto* d : data) vals.push_back(D(t.FlowData(r, d->code)));
        w.insert(vals);
    }
}

void StorePitotRows(Database& db, const FlowTest& t)
{
    DeleteTestRows(db, "TblByLiftPitotData", t.TestID);
    if (!UsesPitotRows(t.Condition)) return;
    std::vector<std::string> cols = {"TestID", "ItemNo"};
    for (int k = 1; k <= 12; ++k) cols.push_back("Pitot" + std::to_string(k));
    RowWriter w(db, "TblByLiftPitotData", cols);
    for (int r = 1; r <= t.Records(); ++r) {
        std::vector<Value> vals = {L(t.TestID), L(r)};
        for (int k = 1; k <= FlowCol::kPitots; ++k) vals.push_back(D(t.FlowData(r, FlowCol::Pitot(k))));
        w.insert(vals);
    }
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

// Upsert of the per-kind row.
void StorePerKindRow(Database& db, const std::string& table, long long testId, std::vector<std::string> cols,
                     std::vector<Value> vals)
{
    cols.insert(cols.begin(), "TestID");
    vals.insert(vals.begin(), L(testId));
    RowWriter w(db, table, cols);
    if (auto row = FindRow(db, table, "TestID", testId)) w.update(*row, vals);
    else w.insert(vals);
}

const char* PerKindTable(int kind)
{
    switch (kind) {
    case TestKind::ByLiftAuto: return "TblAutoByLift";
    case TestKind::ByDepression: return "TblByDepr";
    case TestKind::PortMap: return "TblPortMap";
    case TestKind::ByLiftManual:
    case TestKind::ExchangeLift: return "TblManualByLift";
    case TestKind::Carburetor: return "TblCarbTest";
    case TestKind::ByLiftKeyedIn: return "TblCfmByKbd";
    default: return nullptr;
    }
}

long long PitotStored(int v) { return v < 0 ? v + 256 : v; }
int PitotRead(int v) { return v > 127 ? v - 256 : v; }

void Series(std::vector<std::string>& cols, std::vector<Value>& vals, const char* prefix, int count,
            const std::function<double(int)>& value)
{
    for (int n = 1; n <= count; ++n) {
        cols.push_back(prefix + std::to_string(n));
        vals.push_back(D(value(n)));
    }
}

std::string DateText(TestDate d) { return DateToIsoText(d); }

TestDate ReadDate(const Statement& s)
{
    const TestDate fallback = DateFromYMD(1980, 1, 1);
    int i = s.columnIndex("Date");
    if (i < 0 || s.isNull(i)) return fallback;
    Value v = s.value(i);
    if (auto p = std::get_if<std::string>(&v)) {
        TestDate d = 0;
        std::string text = *p;
        if (text.size() > 10 && text[10] == ' ') text[10] = 'T';
        return DateFromIsoText(text, d) ? d : fallback;
    }
    return sqlite::NumberOf(v, "Date");   // a day serial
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

void SaveTest(FlowTest& test, const std::string& path, bool forceNew, ProgressBar* progress)
{
    ETracker trk("KDDataBase", "SaveTest");
    int step = 0;
    auto label = [&] { trk.Init("KDDataBase", "SaveTest " + StepCode(step++)); };
    const long previousId = test.TestID;
    const bool previousInDB = test.InDB;
    const TestCondition& c = test.Condition;
    try {
        label();
        // Refuse what the tables cannot hold before anything is written.
        if (IsLiftKind(c.Kind) && test.Records() > kMaxStoredRecords)
            throw Error(sqlite::kErrOverflow, "The test has " + std::to_string(test.Records()) +
                                                  " readings; a stored test holds at most " +
                                                  std::to_string(kMaxStoredRecords) + ".");
        if (c.Kind == TestKind::PortMap)
            if (std::string why = PortMapLayoutProblem(c); !why.empty())
                throw Error(sqlite::kErrOverflow, why + " The test cannot be stored.");
        Database db(path);
        sqlite::Transaction tr(db);
        label();
        test.Calc_Max_Avg_Cfm();
        Mark(progress);

        label();
        std::vector<std::string> cols = {"TestKind", "TestName", "HeadDescription", "HeadMfg", "HeadModelNo", "HeadSerialNo",
                                         "IsIntake", "CylinderNo", "CustomerID", "Date", "Time", "Operator", "PlotColor",
                                         "Notes", "AvgCFM", "MaxCFM", "Leakage", "Barometer", "Humidity", "WetBulb",
                                         "DryBulb", "UseRH", "WeatherCorrectSF", "StdFlowMethod", "SwirlOn", "TumbleOn",
                                         "FudgeFactor", "BenchBrand"};
        std::vector<Value> vals = {L(c.Kind),
                                   Fit("TblTest", "TestName", test.Name()),
                                   Fit("TblTest", "HeadDescription", c.HeadDescription),
                                   Fit("TblTest", "HeadMfg", c.HeadMfg),
                                   Fit("TblTest", "HeadModelNo", c.HeadModelNo),
                                   Fit("TblTest", "HeadSerialNo", c.HeadSerialNo),
                                   B(c.IsIntake),
                                   L(c.CylinderNo & 0xFF),
                                   L(test.CustomerID),
                                   DateText(c.TheDate),
                                   sqlite::FirstChars(c.TheTime, 8),
                                   Fit("TblTest", "Operator", test.Operator),
                                   L(test.PlotColor),
                                   test.FullLineNotes(),
                                   D(test.AvgCfm),
                                   D(test.MaxCfm),
                                   D(c.Leakage),
                                   D(c.Barometer),
                                   D(c.Humidity),
                                   D(c.WetBulb),
                                   D(c.DryBulb),
                                   B(c.HumidityMethod),
                                   B(c.WeatherCorrection),
                                   L(c.StdFlowMethod),
                                   B(c.SwirlTumble == 1),
                                   B(c.SwirlTumble == 2),
                                   D(c.FudgeFactor),
                                   L(test.BenchKind)};
        Series(cols, vals, "BCalIntake", 12, [&](int n) { return test.IntakeRangeCal(n); });
        Series(cols, vals, "BCalExhaust", 12, [&](int n) { return test.ExhaustRangeCal(n); });
        for (int n = 1; n <= 26; ++n) {
            std::string col = "Custom" + std::string(1, char(64 + n));
            cols.push_back(col);
            vals.push_back(Fit("TblTest", col, c.CustomData(n)));
        }
        std::optional<long long> row;
        if (!forceNew) row = FindRow(db, "TblTest", "ID", test.TestID);
        label();
        RowWriter w(db, "TblTest", cols);
        if (row) {
            // A test whose kind changed leaves no rows of its old kind behind.
            Statement k = db.prepare("SELECT TestKind FROM TblTest WHERE rowid = ?");
            k.bind(1, *row);
            if (k.step()) {
                int oldKind = k.readInteger("TestKind", -1);
                const char* was = PerKindTable(oldKind);
                const char* now = PerKindTable(c.Kind);
                if (was && (!now || std::string(was) != now)) DeletePartsOfKind(db, oldKind, test.TestID);
            }
            w.update(*row, vals);
        } else {
            w.insert(vals);
            test.TestID = (std::int32_t)db.lastInsertId();
        }
        Mark(progress);

        label();
        const char* table = PerKindTable(c.Kind);
        if (table) {
            std::vector<std::string> kc;
            std::vector<Value> kv;
            auto lifts = [&](const char* prefix, int count) {
                Series(kc, kv, prefix, count, [&](int n) { return c.Lift(n); });
            };
            switch (c.Kind) {
            case TestKind::ByLiftManual:
            case TestKind::ExchangeLift:
                kc = {"UseLDRatio", "PitotPerLift"};
                kv = {B(c.UseLDRatio), L(PitotStored(c.PitotPerLift))};
                lifts("Lift", 24);
                AddValveBlock(kc, kv, c);
                break;
            case TestKind::ByLiftAuto:
                lifts("Lift", 24);
                AddValveBlock(kc, kv, c);
                break;
            case TestKind::ByDepression:
                lifts("Depr", 24);
                AddValveBlock(kc, kv, c);
                break;
            case TestKind::ByLiftKeyedIn:
                kc = {"PitotPerLift"};
                kv = {L(PitotStored(c.PitotPerLift))};
                AddValveBlock(kc, kv, c);
                break;
            case TestKind::Carburetor:
                lifts("Depr", 6);
                for (auto& [name, v] : std::vector<std::pair<const char*, Value>>{
                         {"Venturis", L(c.CarbVenturis)},
                         {"Restrictor", D(c.CarbRestrictor)},
                         {"JetMethod", B(c.CarbJetMethod)},
                         {"JetSize", D(c.CarbJetSize)},
                         {"AirBleed", D(c.CarbAirBleed)},
                         {"PrimaryVenturi", D(c.CarbPrimaryVenturi)},
                         {"PrimaryBody", D(c.CarbPrimaryBody)},
                         {"PrimaryBoosterID", D(c.CarbPrimaryBoosterID)},
                         {"PrimaryBoosterOD", D(c.CarbPrimaryBoosterOD)},
                         {"SecondaryVenturi", D(c.CarbSecondaryVenturi)},
                         {"SecondaryBody", D(c.CarbSecondaryBody)},
                         {"SecondaryBoosterID", D(c.CarbSecondaryBoosterID)},
                         {"SecondaryBoosterOD", D(c.CarbSecondaryBoosterOD)}}) {
                    kc.push_back(name);
                    kv.push_back(v);
                }
                break;
            case TestKind::PortMap:
                for (int n = 1; n <= 10; ++n) {
                    std::string s = std::to_string(n);
                    kc.insert(kc.end(), {"Kind" + s, "RowWall" + s, "ColCenter" + s, "Temperature" + s, "Depr" + s});
                    kv.insert(kv.end(), {L(c.PlaneKind(n)), L(c.PlaneWallRow(n)), L(c.PlaneCenterCol(n)),
                                         D(c.PlaneTemperature(n)), D(c.PlaneDepression(n))});
                }
                AddValveBlock(kc, kv, c);
                break;
            }
            StorePerKindRow(db, table, test.TestID, kc, kv);
            Mark(progress);

            label();
            if (c.Kind == TestKind::Carburetor) StoreReadings(db, test, true);
            else if (c.Kind == TestKind::PortMap) StorePortMapRows(db, test);
            else StoreReadings(db, test, false);
            Mark(progress);
            label();
            if (TestKind::IsManualLift(c.Kind) || c.Kind == TestKind::ByLiftKeyedIn) StorePitotRows(db, test);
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

bool ReadByLiftOrDeprData(Database& db, FlowTest& t)
{
    ETracker trk("KDDataBase", "ReadByLiftOrDeprData");
    long long id = t.TestID;
    long long count = 0;
    {
        Statement s = db.prepare("SELECT count(*) FROM TblByLiftOrDeprData WHERE TestID = ?");
        s.bind(1, id);
        s.step();
        count = std::get<long long>(s.value(0));
    }
    // ExchangeLift is read like ByLiftManual, its record layout included.
    const int kind = t.Condition.Kind;
    if (kind == TestKind::ExchangeLift) t.Condition.Kind = TestKind::ByLiftManual;
    t.SetRecordLength();
    t.Condition.Kind = kind;
    t.SetRecords((int)std::min<long long>(count, 32767));
    {
        Statement s = db.prepare("SELECT * FROM TblByLiftOrDeprData WHERE TestID = ? ORDER BY rowid");
        s.bind(1, id);
        int position = 0;
        while (s.step()) {
            ++position;
            int r = (int)s.readLong("ItemNo", position);   // from the file: the accessors ignore a row outside the table
            for (const auto& d : DataColumns()) {
                if (!d.lift) continue;
                double v = d.code == FlowDataCode(FlowCol::Range) ? s.readInteger(d.column, (int)d.liftDefault)
                                                                  : s.readSingle(d.column, d.liftDefault);
                t.SetFlowData(r, d.code, v);   // a row number outside the table is ignored
            }
        }
    }
    if (!UsesPitotRows(t.Condition)) return true;
    Statement s = db.prepare("SELECT * FROM TblByLiftPitotData WHERE TestID = ? ORDER BY rowid");
    s.bind(1, id);
    int expected = 1;
    while (expected <= t.Records()) {
        if (!s.step()) return false;
        int r = (int)s.readLong("ItemNo", expected);
        for (int k = 1; k <= FlowCol::kPitots; ++k)
            t.SetFlowData(r, FlowCol::Pitot(k), s.readSingle("Pitot" + std::to_string(k), 0));
        expected = (int)std::min<long long>((long long)r + 1, t.Records() + 1LL);
    }
    return true;
}

}  // namespace

bool ReadTest(FlowTest& test, const std::string& path, ProgressBar* progress)
{
    ETracker trk("KDDataBase", "ReadTest");
    Database db(path);
    TestCondition& c = test.Condition;
    {
        Statement s = db.prepare("SELECT * FROM TblTest WHERE ID = ?");
        s.bind(1, (long long)test.TestID);
        if (!s.step()) return false;
        test.InDB = true;
        c.Kind = s.readInteger("TestKind", -1);
        c.Name = s.readText("TestName", "");
        c.HeadDescription = s.readText("HeadDescription", "");
        c.HeadMfg = s.readText("HeadMfg", "");
        c.HeadModelNo = s.readText("HeadModelNo", "");
        c.HeadSerialNo = s.readText("HeadSerialNo", "");
        c.IsIntake = s.readBool("IsIntake", true);
        c.CylinderNo = (std::uint8_t)s.readByte("CylinderNo", 1);
        test.CustomerID = (std::int32_t)s.readLong("CustomerID", -2);
        c.TheDate = ReadDate(s);
        c.TheTime = s.readText("Time", "");
        test.Operator = s.readText("Operator", "");
        test.PlotColor = (std::int32_t)s.readLong("PlotColor", 65535);
        test.SetFullLineNotes(s.readText("Notes", ""));
        test.AvgCfm = (float)s.readSingle("AvgCFM", 0);
        test.MaxCfm = (float)s.readSingle("MaxCFM", 0);
        c.Leakage = (float)s.readSingle("Leakage", 0);
        c.Barometer = (float)s.readSingle("Barometer", 29.92);
        c.Humidity = (float)s.readSingle("Humidity", 0);
        c.WetBulb = (float)s.readSingle("WetBulb", 59);
        c.DryBulb = (float)s.readSingle("DryBulb", 70);
        c.HumidityMethod = s.readBool("UseRH", true);
        c.WeatherCorrection = s.readBool("WeatherCorrectSF", false);
        c.StdFlowMethod = (std::int32_t)s.readLong("StdFlowMethod", 0);
        c.SwirlTumble = s.readBool("SwirlOn", false) ? 1 : s.readBool("TumbleOn", false) ? 2 : 0;
        c.FudgeFactor = (float)s.readSingle("FudgeFactor", 1);
        test.BenchKind = (std::int32_t)s.readLong("BenchBrand", BenchKind::SF600);
        for (int n = 1; n <= 12; ++n) {
            test.SetIntakeRangeCal(n, s.readSingle("BCalIntake" + std::to_string(n), 0));
            test.SetExhaustRangeCal(n, s.readSingle("BCalExhaust" + std::to_string(n), 0));
        }
        for (int n = 1; n <= 26; ++n) c.SetCustomData(n, s.readText("Custom" + std::string(1, char(64 + n)), ""));
    }
    Mark(progress);

    const char* table = PerKindTable(c.Kind);
    if (!table) return true;   // a kind without tables of its own: the TblTest row is the test
    {
        Statement s = db.prepare(std::string("SELECT * FROM ") + sqlite::QuoteId(table) + " WHERE TestID = ?");
        s.bind(1, (long long)test.TestID);
        if (!s.step()) return false;
        auto readLifts = [&](const char* prefix, int count) {
            for (int n = 1; n <= count; ++n) c.SetLift(n, s.readSingle(prefix + std::to_string(n), 0));
        };
        switch (c.Kind) {
        case TestKind::ByLiftAuto:
        case TestKind::ByLiftManual:
        case TestKind::ExchangeLift:
            readLifts("Lift", 24);
            break;
        case TestKind::ByDepression:
            readLifts("Depr", 24);
            break;
        case TestKind::Carburetor:
            readLifts("Depr", 6);
            c.CarbVenturis = (std::int16_t)s.readInteger("Venturis", 4);
            c.CarbRestrictor = (float)s.readSingle("Restrictor", 0);
            c.CarbJetMethod = s.readBool("JetMethod", false);
            c.CarbJetSize = (float)s.readSingle("JetSize", 1);
            c.CarbAirBleed = (float)s.readSingle("AirBleed", 0.1);
            c.CarbPrimaryVenturi = (float)s.readSingle("PrimaryVenturi", 1);
            c.CarbPrimaryBody = (float)s.readSingle("PrimaryBody", 2);
            c.CarbPrimaryBoosterID = (float)s.readSingle("PrimaryBoosterID", 0.375);
            c.CarbPrimaryBoosterOD = (float)s.readSingle("PrimaryBoosterOD", 0.625);
            c.CarbSecondaryVenturi = (float)s.readSingle("SecondaryVenturi", 1);
            c.CarbSecondaryBody = (float)s.readSingle("SecondaryBody", 2);
            c.CarbSecondaryBoosterID = (float)s.readSingle("SecondaryBoosterID", 0.375);
            c.CarbSecondaryBoosterOD = (float)s.readSingle("SecondaryBoosterOD", 0.625);
            break;
        case TestKind::PortMap:
            for (int n = 1; n <= 10; ++n) {
                std::string k = std::to_string(n);
                c.SetPlaneKind(n, s.readByte("Kind" + k, 0));
                c.SetPlaneWallRow(n, s.readByte("RowWall" + k, 2));
                c.SetPlaneCenterCol(n, s.readByte("ColCenter" + k, 2));
                c.SetPlaneTemperature(n, s.readSingle("Temperature" + k, 70));
                // Kept as stored: rounding here would store the rounded value at
                // the next save. Windows and reports show it in whole inches
                // (FormatPlaneDepression).
                const double depr = s.readSingle("Depr" + k, 28);
                c.SetPlaneDepression(n, std::isfinite(depr) ? depr : 28.0);
            }
            break;
        }
        if (TestKind::IsManualLift(c.Kind) || c.Kind == TestKind::ByLiftKeyedIn)
            c.PitotPerLift = (std::int16_t)PitotRead(s.readByte("PitotPerLift", 0));
        if (TestKind::IsManualLift(c.Kind)) c.UseLDRatio = s.readBool("UseLDRatio", false);
        if (c.Kind != TestKind::Carburetor) ReadHeadData(s, c);
    }
    Mark(progress);

    if (IsLiftKind(c.Kind)) {
        if (!ReadByLiftOrDeprData(db, test)) return false;
    } else if (c.Kind == TestKind::Carburetor) {
        long long count = 0;
        {
            Statement s = db.prepare("SELECT count(*) FROM TblCarbData WHERE TestID = ?");
            s.bind(1, (long long)test.TestID);
            s.step();
            count = std::get<long long>(s.value(0));
        }
        test.SetRecordLength();
        test.SetRecords((int)std::min<long long>(count, 32767));
        Statement s = db.prepare("SELECT * FROM TblCarbData WHERE TestID = ? ORDER BY rowid");
        s.bind(1, (long long)test.TestID);
        for (int r = 1; r <= test.Records() && s.step(); ++r)
            for (const auto& d : DataColumns())
                if (d.carb) {
                    double v = d.code == FlowDataCode(FlowCol::Range) ? s.readInteger(d.column, (int)d.carbDefault)
                               : d.code == FlowCol::VenturiID             ? (double)s.readLong(d.column, 0)
                                                                          : s.readSingle(d.column, d.carbDefault);
                    test.SetFlowData(r, d.code, v);
                }
        // The venturi groups are not stored: rebuild them (rows were stored in order).
        test.SortCarbTestRecords();
    } else if (c.Kind == TestKind::PortMap) {
        test.SetRecordLength();
        Statement s = db.prepare("SELECT * FROM TblPortMapData WHERE TestID = ? ORDER BY rowid");
        s.bind(1, (long long)test.TestID);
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
    }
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
    int listKind = kind && *kind == TestKind::PortMap      ? kMapList
                   : kind && *kind == TestKind::Carburetor ? kCarbList
                                                           : kHeadList;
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
