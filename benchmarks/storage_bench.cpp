// The test database's two daily paths, timed as whole brantel-cli runs:
//  - importing 10,000 tests from exchange files into a new main database
//    (brantel-cli import FILE... --into DB: one transaction), in tests per
//    second;
//  - listing 100,000 stored tests (brantel-cli db list DB) against the
//    sqlite3 shell printing the same five columns of the same file as JSON
//    (sqlite3 -json), run in turn in the same iteration, with their ratio.
// And the same import in the process (ImportKDTest in one session), which
// shows what the program itself spends without the process around it.
//
// The files are made once per run in a temporary folder: 98 ".KD3" files of
// 100 tests each (24 readings, two pitot readings per lift) and 200 ".KD"
// files of one test; the 100,000-test database by saving one test and
// doubling its rows in one transaction. Needs the sqlite3 shell on PATH.
//
//   build/release/benchmarks/bench_storage_bench
#include "BenchSupport.h"
#include "database/DBTestData.h"
#include "database/DatabaseLock.h"
#include "database/DatabaseSession.h"
#include "database/KDDatabase.h"
#include "selection/ExchangeFiles.h"
#include "selection/ImportKD.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

using bench::Columns;
using bench::MakeTest;
using bench::Run;

constexpr int kContainerFiles = 98;
constexpr int kTestsPerContainer = 100;
constexpr int kSingleFiles = 200;
constexpr long kListedTests = 100000;

struct Data {
    fs::path dir;
    std::vector<std::string> files;  // every exchange file, in order
    struct Item {
        std::string path, name;
        std::int32_t kind;
    };
    std::vector<Item> items;  // every test of them
    std::string listed;       // the database of 100,000 tests

    Data()
    {
        char tmpl[] = "/tmp/brantel-storage-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        MakeExchangeFiles();
        MakeListedDatabase();
    }
    ~Data()
    {
        DatabaseLock::Release();
        fs::remove_all(dir);
    }

    void MakeExchangeFiles()
    {
        int n = 0;
        for (int f = 0; f < kContainerFiles; ++f) {
            const std::string path = (dir / ("C" + std::to_string(f) + ".KD3")).string();
            std::vector<FlowTest> tests;
            for (int k = 0; k < kTestsPerContainer; ++k) {
                tests.push_back(MakeTest(++n));
                items.push_back({path, tests.back().Name(), 5});
            }
            std::vector<const FlowTest*> all;
            for (const auto& t : tests) all.push_back(&t);
            if (W3DataFiles(all, path) != 0) throw std::runtime_error("cannot write " + path);
            files.push_back(path);
        }
        for (int f = 0; f < kSingleFiles; ++f) {
            FlowTest t = MakeTest(++n);
            t.SetPathFile((dir / ("S" + std::to_string(f) + ".KD")).string());
            if (W2DataFile(t) != 0) throw std::runtime_error("cannot write " + t.PathFile());
            items.push_back({t.PathFile(), "", -1});
            files.push_back(t.PathFile());
        }
    }

    void MakeListedDatabase()
    {
        listed = (dir / "Listed.mdb").string();
        DBTestData::CreateDefaultTestDatabase(listed);
        FlowTest t = MakeTest(1);
        KDDatabase::SaveTest(t, listed, true);
        sqlite::Database db(listed);
        sqlite::Transaction tr(db);
        for (long have = 1; have < kListedTests; have *= 2) {
            const std::string n = std::to_string(have);
            db.exec("INSERT INTO TblTest (" + Columns("TblTest", "", "", false) + ") SELECT " +
                    Columns("TblTest", "ID", "ID + " + n, true) + " FROM TblTest WHERE ID <= " + n);
            db.exec("UPDATE TblTest SET TestName = 'T' || ID WHERE ID > " + n);
        }
        db.exec("DELETE FROM TblTest WHERE ID > " + std::to_string(kListedTests));
        tr.commit();
    }

    std::string NewDatabase() const
    {
        const std::string db = (dir / "BN Tests.mdb").string();
        fs::remove(db);
        if (!DBTestData::CreateDefaultTestDatabase(db)) throw std::runtime_error("cannot create " + db);
        return db;
    }
};

Data& data()
{
    static Data d;
    return d;
}

void BM_CliImportTenThousandTests(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        std::vector<std::string> argv = {BRANTEL_CLI_PATH, "import"};
        argv.insert(argv.end(), d.files.begin(), d.files.end());
        argv.insert(argv.end(), {"--add-file-name", "--into", d.NewDatabase()});
        const double s = Run(argv);
        if (s < 0) state.SkipWithError("brantel-cli import failed");
        state.SetIterationTime(s);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(d.items.size()));
}
BENCHMARK(BM_CliImportTenThousandTests)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CliListVsSqliteShell(benchmark::State& state)
{
    Data& d = data();
    const std::vector<std::string> ours = {BRANTEL_CLI_PATH, "db", "list", d.listed};
    const std::vector<std::string> shell = {"sqlite3", "-json", d.listed,
                                            "SELECT ID, TestName, TestKind, Date, CustomerID FROM TblTest ORDER BY ID"};
    double oursTotal = 0, shellTotal = 0;
    for (auto _ : state) {
        const double a = Run(ours), b = Run(shell);
        if (a < 0 || b < 0) state.SkipWithError("a list command failed");
        oursTotal += a;
        shellTotal += b;
        state.SetIterationTime(a);
    }
    state.counters["sqlite3_ms"] = 1000 * shellTotal / double(state.iterations());
    state.counters["ratio"] = oursTotal / shellTotal;
    state.counters["tests"] = double(kListedTests);
}
BENCHMARK(BM_CliListVsSqliteShell)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ImportTenThousandTestsInOneSession(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string db = d.NewDatabase();
        state.ResumeTiming();
        DatabaseSession session(db);
        DatabaseSession::Batch batch(session);
        for (const auto& item : d.items) {
            std::int32_t kind = item.kind;
            if (ImportKDTest(session, item.path, item.name, kind, true, -2) < 0) state.SkipWithError("import failed");
        }
        batch.commit();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(d.items.size()));
}
BENCHMARK(BM_ImportTenThousandTestsInOneSession)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
