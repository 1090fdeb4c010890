// The test database at the size of a busy shop: 100,000 stored tests of 24
// readings each. Measures the start-up database steps, saving a 24-record
// test with its commit, reading a test back, and listing every test.
//
// The database is built once per run in a temporary file: one test is saved
// the ordinary way, then the rows are doubled inside one transaction until
// there are 100,000 tests.
#include "BenchSupport.h"
#include "database/DBTestData.h"
#include "database/DatabaseLock.h"
#include "database/DatabaseSession.h"
#include "database/KDDatabase.h"
#include "database/StartupDatabase.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "shell/Startup.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

using bench::Columns;

constexpr long kTests = 100000;

FlowTest MakeTest()
{
    FlowTest t;
    t.Condition.Kind = 5;
    t.Condition.Name = "Bench test";
    t.Condition.Barometer = 29.92f;
    t.Condition.DryBulb = 70;
    t.Condition.WetBulb = 60;
    t.Condition.FudgeFactor = 1;
    t.Condition.IsIntake = true;
    t.Condition.HeadIntakeVDia = 2.02f;
    t.Condition.HeadIntakePer = 1;
    t.SetRecordLength();
    t.SetRecords(24);
    for (int r = 1; r <= 24; ++r) {
        t.Condition.SetLift(r, 0.05 * r);
        t.SetFlowData(r, 1, 0.05 * r);
        t.SetFlowData(r, 2, 10.0 * r);
        t.SetFlowData(r, 3, 10.5 * r);
        t.SetFlowData(r, 4, 28);
        t.SetFlowData(r, 5, 28);
        t.SetFlowData(r, 31, 70);
        t.SetFlowData(r, 32, 70);
        t.SetFlowData(r, 36, 1);
    }
    return t;
}

struct BigDatabase {
    fs::path dir;
    std::string path;
    long middleId = 0;

    BigDatabase()
    {
        char tmpl[] = "/tmp/brantel-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        path = (dir / "BN Tests.mdb").string();
        DBTestData::CreateDefaultTestDatabase(path);
        FlowTest t = MakeTest();
        KDDatabase::SaveTest(t, path, true);
        sqlite::Database db(path);
        sqlite::Transaction tr(db);
        for (long have = 1; have < kTests; have *= 2) {
            // Copies of every test so far with IDs have+1 .. 2*have.
            const std::string n = std::to_string(have);
            db.exec("INSERT INTO TblTest (" + Columns("TblTest", "", "", false) + ") SELECT " +
                    Columns("TblTest", "ID", "ID + " + n, true) + " FROM TblTest WHERE ID <= " + n);
            db.exec("INSERT INTO TblManualByLift (" + Columns("TblManualByLift", "", "", false) + ") SELECT " +
                    Columns("TblManualByLift", "TestID", "TestID + " + n, true) +
                    " FROM TblManualByLift WHERE TestID <= " + n);
            db.exec("INSERT INTO TblByLiftOrDeprData (" + Columns("TblByLiftOrDeprData", "", "", false) + ") SELECT " +
                    Columns("TblByLiftOrDeprData", "TestID", "TestID + " + n, true) +
                    " FROM TblByLiftOrDeprData WHERE TestID <= " + n + " ORDER BY rowid");
        }
        const std::string k = std::to_string(kTests);
        db.exec("DELETE FROM TblTest WHERE ID > " + k);
        db.exec("DELETE FROM TblManualByLift WHERE TestID > " + k);
        db.exec("DELETE FROM TblByLiftOrDeprData WHERE TestID > " + k);
        tr.commit();
        middleId = kTests / 2;
    }
    ~BigDatabase()
    {
        DatabaseLock::Release();
        fs::remove_all(dir);
    }
};

BigDatabase& Big()
{
    static BigDatabase big;
    return big;
}

// What start-up runs on an existing main database, on its one connection:
// the lock check, the check and repair (quick integrity check, tables,
// default rows), the compaction decision and the custom data names.
void BM_StartupDatabaseSteps(benchmark::State& state)
{
    auto& big = Big();
    AppState app;
    app.TestDatabasePath = big.path;
    for (auto _ : state) {
        const bool free = StartupDatabase::TestDatabaseHeld(app) == DatabaseAccess::Free;
        StartupDatabase::RepairTestDatabase(app);
        const bool compact = StartupDatabase::CompactTestDatabase(app);
        StartupDatabase::ReadCustomDataNames(app);
        benchmark::DoNotOptimize(free && compact);
    }
    state.counters["tests"] = kTests;
}
BENCHMARK(BM_StartupDatabaseSteps)->Unit(benchmark::kMillisecond);

// The engine's integrity checks alone: the quick check start-up runs (every
// page read) and the full one of "db check" and "db repair" (indexes compared
// with their tables as well).
void BM_IntegrityCheck(benchmark::State& state)
{
    auto& big = Big();
    const bool quick = state.range(0) != 0;
    for (auto _ : state) {
        sqlite::Database db(big.path, sqlite::OpenMode::ReadOnly);
        benchmark::DoNotOptimize(DBTestData::IntegrityOf(db, quick));
    }
    state.counters["MiB"] = double(fs::file_size(big.path)) / (1 << 20);
}
BENCHMARK(BM_IntegrityCheck)->Arg(1)->Arg(0)->ArgNames({"quick"})->Unit(benchmark::kMillisecond);

void BM_SaveTest24Records(benchmark::State& state)
{
    auto& big = Big();
    FlowTest t = MakeTest();
    for (auto _ : state) KDDatabase::SaveTest(t, big.path, true);
}
BENCHMARK(BM_SaveTest24Records)->Unit(benchmark::kMillisecond);

void BM_ReadTest(benchmark::State& state)
{
    auto& big = Big();
    for (auto _ : state) {
        FlowTest t;
        t.TestID = (std::int32_t)big.middleId;
        bool ok = KDDatabase::ReadTest(t, big.path);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_ReadTest)->Unit(benchmark::kMillisecond);

// What "brantel-cli db list" does, without printing: the five columns it
// shows, read by position.
void BM_ListAllTests(benchmark::State& state)
{
    auto& big = Big();
    for (auto _ : state) {
        DatabaseSession session(big.path, sqlite::OpenMode::ReadOnly);
        const auto& q = session.select("TblTest", {"ID", "TestName", "TestKind", "Date", "CustomerID"}, "ORDER BY ID");
        const auto& p = q.Positions;
        auto& s = session.statement(q.Sql);
        long n = 0;
        while (s.step()) {
            benchmark::DoNotOptimize(s.readLong(p[0], 0) + s.readInteger(p[2], -1) + s.readLong(p[4], -2));
            benchmark::DoNotOptimize(s.readText(p[1], "").size() + s.readText(p[3], "").size());
            ++n;
        }
        state.counters["rows"] = (double)n;
    }
}
BENCHMARK(BM_ListAllTests)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A full compaction of the 100,000-test file: what start-up pays on the rare
// start when CompactionWorthwhile says yes.
void BM_CompactTestDatabase(benchmark::State& state)
{
    auto& big = Big();
    for (auto _ : state) {
        bool ok = DBTestData::CompactTestDatabase(big.path);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["MiB"] = double(fs::file_size(big.path)) / (1 << 20);
}
BENCHMARK(BM_CompactTestDatabase)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
