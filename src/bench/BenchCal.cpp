/*
 * Keeps the bench calibration table: one row of twelve intake and twelve exhaust values per bench
 * code, stored in an SQLite table whose BenchID column holds the code, with kBenchInUseFlag set on
 * the row of the bench in use. kCodes fixes the row order, and BenchIDNo and BenchIndexOfCode
 * convert between a table index and a code. At start-up either RetriveBenchCalibration or
 * CreateDefaultBenchCalibration fills the shared currentBench(); each falls back to the built-in
 * rows from buildDefaults when the file gives nothing usable. SaveInputsToFile recomputes the
 * SF110 and RR105 ranges, then rewrites the rows in one transaction.
 */
#include "bench/BenchCal.h"

#include <cmath>
#include <optional>
#include <vector>

#include "database/DBTestData.h"
#include "model/BenchKind.h"
#include "model/Error.h"
#include "model/FlowTest.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "shell/ErrorTrace.h"

namespace brantel {

namespace {

// The stored order of the bench codes: the table index of a code. Flow Data
// Regular, Large and LSQ Fit keep calibration sets B-E under codes of their own.
namespace K = BenchKind;
// Positions 0-22 hold the plain codes and 23-34 the sets B-E of the three Flow Data kinds; a
// position is the row's table index everywhere in this file.
constexpr int kCodes[kBenchCodeCount] = {
    K::SF110,
    K::SF300,
    K::SF600,
    K::SF600Pink,
    K::SF1200,
    K::SF1020,
    K::FlowCom,
    K::JKMStandard,
    K::FlowDataRegular,
    K::FlowDataLarge,
    K::FlowDataLSQFit,
    K::FlowData2Temp,
    K::RR105,
    K::SonicFlow,
    K::IdealOrifice,
    K::AirSpeed,
    K::PitotAndPipe,
    K::IntAero,
    K::DwyerDS,
    K::MeriamLFE,
    K::MiradoJ,
    K::Brantel,
    K::FMA,
    BenchCodeOfSet(K::FlowDataRegular, 1),
    BenchCodeOfSet(K::FlowDataRegular, 2),
    BenchCodeOfSet(K::FlowDataRegular, 3),
    BenchCodeOfSet(K::FlowDataRegular, 4),
    BenchCodeOfSet(K::FlowDataLarge, 1),
    BenchCodeOfSet(K::FlowDataLarge, 2),
    BenchCodeOfSet(K::FlowDataLarge, 3),
    BenchCodeOfSet(K::FlowDataLarge, 4),
    BenchCodeOfSet(K::FlowDataLSQFit, 1),
    BenchCodeOfSet(K::FlowDataLSQFit, 2),
    BenchCodeOfSet(K::FlowDataLSQFit, 3),
    BenchCodeOfSet(K::FlowDataLSQFit, 4),
};
// Pins the codes at both ends of the set block, so reordering the list or changing BenchCodeOfSet
// fails to compile instead of reading stored rows into the wrong slots.
static_assert(kCodes[23] == 1031 && kCodes[34] == 4033, "the stored codes of the calibration sets");

// The table as data: "name,type,attributes,required,ordinal,default,size,allowZeroLength"
// (type 4 a 32-bit integer, 6 a single; attribute 1 fixed size).
std::vector<std::string> fieldDefs()
{
    // Ordinals run BenchID 1, I1-I12 2-13 and E1-E12 14-25; for example, I3 becomes
    // "I3,6,1,F,4,0,0,F".
    std::vector<std::string> f{"BenchID,4,1,F,1,0,0,F"};
    for (int i = 1; i <= 12; ++i) f.push_back("I" + std::to_string(i) + ",6,1,F," + std::to_string(1 + i) + ",0,0,F");
    for (int i = 1; i <= 12; ++i) f.push_back("E" + std::to_string(i) + ",6,1,F," + std::to_string(13 + i) + ",0,0,F");
    return f;
}
const char* const kIndexDef = "BenchID,F,F,BenchID";

void createTable(sqlite::Database& db)
{
    std::string sql = "CREATE TABLE " + sqlite::QuoteId(kBenchCalTable) + " (";
    bool first = true;
    for (const auto& d : fieldDefs()) {
        sql += (first ? "" : ", ") + DBTestData::ColumnSql(DBTestData::ParseFieldDef(d));
        first = false;
    }
    sql += ")";
    db.exec(sql);
    DBTestData::IndexDef ix = DBTestData::ParseIndexDef(kIndexDef);
    db.exec("CREATE INDEX " + sqlite::QuoteId(DBTestData::IndexSqlName(kBenchCalTable, ix)) + " ON " +
            sqlite::QuoteId(kBenchCalTable) + " (" + sqlite::QuoteId(ix.Column) + ")");
}

std::string insertSql()
{
    std::string cols = "BenchID", marks = "?";
    for (int i = 1; i <= 12; ++i) {
        cols += ", I" + std::to_string(i) + ", E" + std::to_string(i);
        marks += ", ?, ?";
    }
    return "INSERT INTO " + sqlite::QuoteId(kBenchCalTable) + " (" + cols + ") VALUES (" + marks + ")";
}

// Within a row the values alternate intake and exhaust: I1, E1, I2, E2, ...
void insertRow(sqlite::Statement& st, int32_t id, const BenchCalRow& row)
{
    // The reset lets writeRows reuse one prepared statement for every row.
    st.reset();
    st.bind(1, static_cast<long long>(id));
    for (int i = 0; i < 12; ++i) {
        st.bind(2 + 2 * i, double(row.I[i]));
        st.bind(3 + 2 * i, double(row.E[i]));
    }
    st.run();
}

// Values fill from index 0, and entries past the list keep what the constructed row holds; for
// example, makeRow({50.5f}, {}) sets only I[0].
BenchCalRow makeRow(std::initializer_list<float> in, std::initializer_list<float> ex)
{
    BenchCalRow r;
    int i = 0;
    for (float v : in) r.I[i++] = v;
    i = 0;
    for (float v : ex) r.E[i++] = v;
    return r;
}

BenchCalTable buildDefaults()
{
    BenchCalTable t{};
    auto set = [&](int code, const BenchCalRow& r) { t[BenchIndexOfCode(code)] = r; };
    // I[9], I[10], E[9], E[10] and E[11] are the inputs of RecomputeSF110Ranges. With 95, 70, 10,
    // 84.42 and 153.2, the flow is 185*1*0.8442*(1-25*0.000763636) ≈ 153.195 and the factor ≈
    // 1.00003, which gives the 10.0003 ... 185.0055 seen here.
    BenchCalRow sf110 = makeRow(
        {10.0003f, 18.00054f, 29.00086f, 40.00119f, 59.00176f, 84.0025f, 105.0031f, 140.0042f, 185.0055f, 95, 70, 0},
        {});
    for (int i = 0; i < 9; ++i) sf110.E[i] = sf110.I[i];
    sf110.E[9] = 10;
    sf110.E[10] = 84.42f;
    sf110.E[11] = 153.2f;
    set(BenchKind::SF110, sf110);
    set(BenchKind::SF300, makeRow({23.5f, 47.5f, 100, 198, 296, 394}, {26.9f, 51.3f, 106, 212, 321, 426}));
    // SF600 and SF600Pink share one row, as Flow Data Regular and 2 Temp share fd. Large differs
    // from fd only in I[6], I[7], E[6] and E[7], and LSQ Fit differs from Large only in I[9] and
    // E[9].
    BenchCalRow sf600 = makeRow({35.7f, 72.1f, 152, 302, 453, 607}, {38.1f, 76.6f, 152, 302, 453, 607});
    set(BenchKind::SF600, sf600);
    set(BenchKind::SF600Pink, sf600);
    set(BenchKind::SF1200, makeRow({50, 100, 200, 400, 800, 1200}, {}));
    set(BenchKind::JKMStandard, makeRow({50.5f}, {}));
    BenchCalRow fd = makeRow({27.83f, 27.8f, 27.77f, 27.75f, 27.72f, 27.69f},
                             {31.6f, 31.7f, 31.8f, 31.9f, 32.1f, 32.2f});
    fd.I[10] = 1000;
    fd.E[10] = 28;
    set(BenchKind::FlowDataRegular, fd);
    set(BenchKind::FlowData2Temp, fd);
    BenchCalRow large = fd;
    large.I[6] = 27.65f;
    large.I[7] = 27.63f;
    large.E[6] = 32.2f;
    large.E[7] = 32.2f;
    set(BenchKind::FlowDataLarge, large);
    BenchCalRow lsq = large;
    lsq.I[9] = 127.418f;
    lsq.E[9] = -0.772896f;
    set(BenchKind::FlowDataLSQFit, lsq);
    // With upper 111, lower 95, depression 10 and percentage 61, the RR105 flow is
    // 10*0.61*(1-16*0.000763636) ≈ 6.0255 and the factor is 9.80909/6.0255 ≈ 1.62793, so base 10
    // gives 16.27938.
    BenchCalRow rr = makeRow(
        {16.27938f, 30.93082f, 48.83815f, 65.11752f, 91.16454f, 105.816f, 123.7233f, 140.0027f, 170.9335f, 111, 95, 0},
        {});
    for (int i = 0; i < 9; ++i) rr.E[i] = rr.I[i];
    rr.E[9] = 10;
    rr.E[10] = 61;
    rr.E[11] = 150.3f;
    set(BenchKind::RR105, rr);
    set(BenchKind::DwyerDS, makeRow({0.67f, 4}, {}));
    BenchCalRow lfe = makeRow({127.418f, -0.772896f}, {127.418f, -0.772896f});
    lfe.I[8] = 70;
    lfe.E[10] = 29.92f;
    set(BenchKind::MeriamLFE, lfe);
    set(BenchKind::MiradoJ, makeRow({150, 600}, {150, 600}));
    return t;
}

// The heading, the error number and the description go on separate lines, joined by carriage
// returns.
void showCreateError(const char* what, const Error& e)
{
    WarningBox(std::string(what) + "\r" + std::to_string(e.Number) + "\r" + e.Description);
}

}  // namespace

// Returns -1 for any index outside 0 to kBenchCodeCount-1.
int BenchIDNo(int index) { return index >= 0 && index < kBenchCodeCount ? kCodes[index] : -1; }

// A linear search that returns -1 for a code not in kCodes.
int BenchIndexOfCode(int code)
{
    for (int i = 0; i < kBenchCodeCount; ++i)
        if (kCodes[i] == code) return i;
    return -1;
}

// A positive i picks intake range i and a negative i picks exhaust range -i (for example, -3 reads
// E[2]); 0 or a magnitude above 12 gives 0.
float CurrentBench::CurrentRangeCal(int i) const
{
    if (i >= 1 && i <= 12) return Values.I[i - 1];
    if (i <= -1 && i >= -12) return Values.E[-i - 1];
    return 0;
}

// Rounds intake value 1 half away from zero, so a row with 50.5 gives 51.
int BenchModelOf(const CurrentBench& bench) { return int(std::lround(bench.CurrentRangeCal(1))); }

void CurrentBench::CopyTo(FlowTest& test) const
{
    test.BenchKind = CurrentBenchCode;
    for (int i = 1; i <= 12; ++i) {
        test.SetIntakeRangeCal(i, Values.I[i - 1]);
        test.SetExhaustRangeCal(i, Values.E[i - 1]);
    }
}

CurrentBench& currentBench()
{
    // Built on first use from the built-in row of the default code; the loaders below then
    // overwrite it in place.
    static CurrentBench b{kDefaultBenchCode, DefaultBenchCalTable()[BenchIndexOfCode(kDefaultBenchCode)]};
    return b;
}

const BenchCalTable& DefaultBenchCalTable()
{
    static const BenchCalTable t = buildDefaults();
    return t;
}

SF110Correction CalcSF110Correction(int code, double upper, double lower, double depression, double percentage,
                                    double standardFlow)
{
    SF110Correction c;
    // When the depression is not above zero, NaN included, c comes back as constructed.
    if (!(depression > 0)) return c;
    const bool rr105 = code == BenchKind::RR105;
    const double n = rr105 ? 10 : 185;
    c.flow = n * std::sqrt(10 / depression) * percentage / 100 * (1 - (upper - lower) * 0.0007636363636363637);
    // RR105 divides a fixed constant by the flow, and other benches divide the standard flow. A
    // flow of zero or less is stored as 0 and leaves the factor as constructed.
    if (c.flow > 0) {
        c.factor = rr105 ? 9.809090909090909 / c.flow : standardFlow / c.flow;
    } else {
        c.flow = 0;
    }
    return c;
}

void RecomputeSF110Ranges(int code, BenchCalRow& row)
{
    static constexpr double kSF110[9] = {10, 18, 29, 40, 59, 84, 105, 140, 185};
    static constexpr double kRR105[9] = {10, 19, 30, 40, 56, 65, 76, 86, 105};
    // Only SF110 and RR105 rows change. Their ranges 1-9 on both sides become factor × base, so
    // they always follow the inputs held in positions 9-11.
    if (code != BenchKind::SF110 && code != BenchKind::RR105) return;
    SF110Correction c = CalcSF110Correction(code, row.I[9], row.I[10], row.E[9], row.E[10], row.E[11]);
    const double* base = code == BenchKind::RR105 ? kRR105 : kSF110;
    for (int i = 0; i < 9; ++i) {
        row.I[i] = float(c.factor * base[i]);
        row.E[i] = row.I[i];
    }
}

namespace dbBenchCal {

bool CreateBenchCalDatabase(const std::string& path)
{
    ETracker trace("dbBenchCal", "CreateBenchCalDatabase");
    std::optional<sqlite::Database> db;
    try {
        // CreateNew opens a new file; any failure to open it or to build the table is shown to the
        // user, cleared from the trace and reported as false.
        db.emplace(path, sqlite::OpenMode::CreateNew);
    } catch (const Error& e) {
        showCreateError("Error Creating Bench Calibration Database.", e);
        ErrorTrace().Clear();
        return false;
    }
    try {
        createTable(*db);
    } catch (const Error& e) {
        showCreateError("Error Creating Database Table: BenchCal", e);
        ErrorTrace().Clear();
        return false;
    }
    return true;
}

bool ReadBenchCalFromFile(const std::string& path, BenchCalTable& table, CurrentBench& bench)
{
    ETracker trace("dbBenchCal", "ReadBenchCalFromFile");
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    sqlite::Statement st = db.prepare("SELECT * FROM " + sqlite::QuoteId(kBenchCalTable));
    // The table is cleared first, so codes with no row in the file read as empty rows.
    table = BenchCalTable{};
    bool found = false;
    // n counts the rows stepped through, skipped ones included, so at most kBenchCodeCount rows
    // are looked at. If several rows carry the flag, the last one read sets the bench.
    for (int n = 0; n < kBenchCodeCount && st.step(); ++n) {
        long long id = st.readLong("BenchID", 0);
        if (id < 0) continue;
        const bool flagged = (id & kBenchInUseFlag) != 0;
        // The flag bit is removed before the lookup, so a flagged row still finds its index.
        const int code = int(id & ~int64_t(kBenchInUseFlag));
        const int index = BenchIndexOfCode(code);
        if (index < 0) continue;
        BenchCalRow& row = table[index];
        for (int i = 0; i < 12; ++i) {
            row.I[i] = float(st.readSingle("I" + std::to_string(i + 1), 0));
            row.E[i] = float(st.readSingle("E" + std::to_string(i + 1), 0));
        }
        if (flagged) {
            bench.CurrentBenchCode = code;
            bench.Values = row;
            found = true;
        }
    }
    return found;
}

namespace {
// Deletes every row and inserts the first count indexes inside one transaction; only the row of
// flaggedCode gets the in-use bit.
void writeRows(sqlite::Database& db, const BenchCalTable& table, int flaggedCode, int count)
{
    sqlite::Transaction tr(db);
    db.exec("DELETE FROM " + sqlite::QuoteId(kBenchCalTable));
    sqlite::Statement st = db.prepare(insertSql());
    for (int i = 0; i < count; ++i) {
        int32_t id = BenchIDNo(i);
        if (id == flaggedCode) id |= kBenchInUseFlag;
        insertRow(st, id, table[i]);
    }
    tr.commit();
}

void ensureTable(sqlite::Database& db)
{
    // An existing table is used as it is, without checking its columns.
    if (!db.hasTable(kBenchCalTable)) createTable(db);
}
}  // namespace

void UseDefaultBenchCal(const std::string& path, CurrentBench& bench)
{
    ETracker trace("dbBenchCal", "UseDefaultBenchCal");
    {
        // The braces close the database before the bench is updated; a failed write throws past
        // both assignments, so the bench keeps its earlier values.
        sqlite::Database db(path);
        ensureTable(db);
        // The default rows are those of table indexes 0-20.
        writeRows(db, DefaultBenchCalTable(), kDefaultBenchCode, 21);
    }
    bench.CurrentBenchCode = kDefaultBenchCode;
    bench.Values = DefaultBenchCalTable()[BenchIndexOfCode(kDefaultBenchCode)];
}

void SaveInputsToFile(const std::string& path, BenchCalTable& table, CurrentBench& bench)
{
    ETracker trace("dbBenchCal", "SaveInputsToFile");
    // Changes the caller's table in place, so the caller also sees the recomputed ranges.
    RecomputeSF110Ranges(BenchKind::SF110, table[BenchIndexOfCode(BenchKind::SF110)]);
    RecomputeSF110Ranges(BenchKind::RR105, table[BenchIndexOfCode(BenchKind::RR105)]);
    {
        sqlite::Database db(path);
        ensureTable(db);
        writeRows(db, table, bench.CurrentBenchCode, kBenchCodeCount);
    }
    const int index = BenchIndexOfCode(bench.CurrentBenchCode);
    // The bench is reloaded from the saved row only when its code is one that kCodes knows.
    if (index >= 0) bench.Values = table[index];
}

void RetriveBenchCalibration(const std::string& path, CurrentBench& bench)
{
    BenchCalTable table{};
    bool flagged = false;
    try {
        flagged = ReadBenchCalFromFile(path, table, bench);
    } catch (const Error&) {
        ErrorTrace().Clear();
    }
    if (flagged) return;
    // No bench in use. Defaults go only into a missing or empty table: rows
    // that are there are somebody's calibrations.
    bool keptRows = false;
    try {
        // Only an SQLite file or an empty file is opened for writing; a file of any other kind is
        // left alone, and the bench takes the built-in rows.
        const auto kind = sqlite::ProbeFile(path);
        if (kind == sqlite::FileKind::Sqlite || kind == sqlite::FileKind::Empty) {
            bool empty = true;
            {
                sqlite::Database db(path);
                if (db.hasTable(kBenchCalTable)) {
                    sqlite::Statement st = db.prepare("SELECT count(*) FROM " + sqlite::QuoteId(kBenchCalTable));
                    st.step();
                    empty = sqlite::NumberOf(st.value(0), "count") == 0;
                }
            }
            if (empty) UseDefaultBenchCal(path, bench);
            else keptRows = true;
        }
    } catch (const Error&) {
        ErrorTrace().Clear();
    }
    // With rows kept, the default code's row comes from what the read returned; otherwise it comes
    // from the built-in table.
    bench.CurrentBenchCode = kDefaultBenchCode;
    const int index = BenchIndexOfCode(kDefaultBenchCode);
    bench.Values = keptRows ? table[index] : DefaultBenchCalTable()[index];
}

void CreateDefaultBenchCalibration(const std::string& path, CurrentBench& bench)
{
    // If creating or writing fails, the bench still gets the built-in default row in memory.
    if (CreateBenchCalDatabase(path)) {
        try {
            UseDefaultBenchCal(path, bench);
            return;
        } catch (const Error&) {
            ErrorTrace().Clear();
        }
    }
    bench.CurrentBenchCode = kDefaultBenchCode;
    bench.Values = DefaultBenchCalTable()[BenchIndexOfCode(kDefaultBenchCode)];
}

}  // namespace dbBenchCal

void RetriveBenchCalibrationAtStartup(AppState& state)
{
    // Both start-up hooks work on the database path held in the state and on the one shared
    // currentBench().
    dbBenchCal::RetriveBenchCalibration(state.BenchCalDatabasePath, currentBench());
}

void CreateBenchCalibrationAtStartup(AppState& state)
{
    dbBenchCal::CreateDefaultBenchCalibration(state.BenchCalDatabasePath, currentBench());
}

}  // namespace brantel
