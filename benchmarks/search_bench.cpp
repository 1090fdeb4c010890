// The test search over a shop's database of 100,000 stored tests (all six
// kinds, 40 makers, three years of dates). A typical filter: any kind, one
// year, manufacturer "includes" a word, the default five columns. Timed as
// whole runs of `brantel-cli find` against the sqlite3 shell running the
// same SQL (the builder's text with the values written in) as
// JSON on the same file, in turn in the same iteration, with their ratio;
// and the search alone in the process (RunSearch: query and cells).
//
// The database is built once per run in a temporary folder. Needs the
// sqlite3 shell on PATH.
//
//   build/release/benchmarks/bench_search_bench
#include "BenchSupport.h"
#include "database/DBTestData.h"
#include "platform/Sqlite.h"
#include "selection/TestSearch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace brantel;
using namespace brantel::TestSearch;
namespace fs = std::filesystem;

namespace {

using bench::Run;

constexpr long kTests = 100000;

struct Data {
    fs::path dir;
    std::string path;
    FieldLists lists = BuildFieldLists({});
    SearchSpec spec;

    Data()
    {
        char tmpl[] = "/tmp/brantel-searchbench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        path = (dir / "BN Tests.mdb").string();
        if (!DBTestData::CreateDefaultTestDatabase(path)) throw std::runtime_error("cannot create " + path);
        Fill();
        using namespace std::chrono;
        spec.AnyDate = false;
        spec.FromDate = year{2025} / January / 1;
        spec.ToDate = year{2025} / December / 31;
        spec.Conditions[0] = {kAnd, 0, kRelIncludes, "Edel"};
    }
    ~Data()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void Fill()
    {
        static const int kinds[] = {5, 5, 5, 2, 10, 3, 4, 6};
        sqlite::Database db(path);
        sqlite::Transaction tx(db);
        auto& test = db.cached(
            "INSERT INTO TblTest (TestKind, TestName, HeadMfg, Date, Time, IsIntake, AvgCFM, MaxCFM, Operator) "
            "VALUES (?, ?, ?, ?, '10:15:00', ?, ?, ?, 'Bench')");
        for (long i = 0; i < kTests; ++i) {
            const int kind = kinds[i % 8];
            char date[16];
            std::snprintf(date, sizeof date, "%04ld-%02ld-%02ld", 2024 + i % 3, 1 + i / 3 % 12, 1 + i / 36 % 28);
            const std::string mfg = (i % 40 == 0 ? "Edelbrock " : "Maker ") + std::to_string(i % 40);
            test.bind(1, kind).bind(2, "T" + std::to_string(i)).bind(3, mfg).bind(4, std::string(date));
            test.bind(5, i % 2 ? -1 : 0).bind(6, 100.0 + double(i % 300)).bind(7, 120.0 + double(i % 300));
            test.run();
            const long long id = db.lastInsertId();
            db.cached("INSERT INTO " + std::string(KindTable(kind)) + " (TestID) VALUES (?)").bind(1, id).run();
        }
        tx.commit();
    }

    // The builder's SQL with its values written in, for the shell.
    std::string ShellSql() const
    {
        const Query q = BuildQuery(spec, lists);
        std::string sql = q.Sql(), out;
        size_t p = 0;
        for (char c : sql) {
            if (c != '?') {
                out += c;
                continue;
            }
            const auto& v = q.Params[p++];
            if (auto* s = std::get_if<std::string>(&v)) out += "'" + *s + "'";  // the benchmark's own values
            else if (auto* d = std::get_if<double>(&v)) out += std::to_string(*d);
            else out += std::to_string(std::get<long long>(v));
        }
        return out;
    }
};

Data& data()
{
    static Data d;
    return d;
}

void BM_CliFindVsSqliteShell(benchmark::State& state)
{
    Data& d = data();
    const std::vector<std::string> ours = {BRANTEL_CLI_PATH,
                                           "find",
                                           d.path,
                                           "--from",
                                           "2025-01-01",
                                           "--to",
                                           "2025-12-31",
                                           "--where",
                                           "Manufacturer includes Edel",
                                           "--columns",
                                           "Date,Time,Test Type,Test Name,Test Number"};
    const std::vector<std::string> shell = {"sqlite3", "-json", d.path, d.ShellSql()};
    double oursTotal = 0, shellTotal = 0;
    for (auto _ : state) {
        const double a = Run(ours), b = Run(shell);
        if (a < 0 || b < 0) state.SkipWithError("a search command failed");
        oursTotal += a;
        shellTotal += b;
        state.SetIterationTime(a);
    }
    state.counters["sqlite3_ms"] = 1000 * shellTotal / double(state.iterations());
    state.counters["ratio"] = oursTotal / shellTotal;
    state.counters["found"] = double(RunSearch(d.path, d.spec, d.lists, UnitSettings(0)).Rows.size());
}
BENCHMARK(BM_CliFindVsSqliteShell)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RunSearchInProcess(benchmark::State& state)
{
    Data& d = data();
    size_t rows = 0;
    for (auto _ : state) rows = RunSearch(d.path, d.spec, d.lists, UnitSettings(0)).Rows.size();
    state.counters["found"] = double(rows);
}
BENCHMARK(BM_RunSearchInProcess)->Unit(benchmark::kMillisecond);

}  // namespace
