// Exchange test files: importing 10,000 tests from ".KD3" and ".KD" files
// into a main test database, the way the import window converts tagged tests
// (ImportKDTest: read the test, save it as a new test with its own commit);
// and the readers and the writer alone.
//
// The files are made once per run in a temporary folder: 98 ".KD3" files of
// 100 tests each (24 readings, two pitot readings per lift) and 200 ".KD"
// files of one test.
#include "BenchSupport.h"
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "selection/ExchangeFiles.h"
#include "selection/ImportKD.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

using bench::MakeTest;

constexpr int kContainerFiles = 98;
constexpr int kTestsPerContainer = 100;
constexpr int kSingleFiles = 200;

struct Files {
    fs::path dir;
    struct Item {
        std::string path, name;
        std::int32_t kind;
    };
    std::vector<Item> items;

    Files()
    {
        char tmpl[] = "/tmp/brantel-exchange-bench-XXXXXX";
        dir = mkdtemp(tmpl);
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
        }
        for (int f = 0; f < kSingleFiles; ++f) {
            FlowTest t = MakeTest(++n);
            t.SetPathFile((dir / ("S" + std::to_string(f) + ".KD")).string());
            if (W2DataFile(t) != 0) throw std::runtime_error("cannot write " + t.PathFile());
            items.push_back({t.PathFile(), "", -1});
        }
    }
    ~Files() { fs::remove_all(dir); }
};

Files& files()
{
    static Files f;
    return f;
}

void BM_ImportTenThousandTests(benchmark::State& state)
{
    Files& f = files();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string db = (f.dir / "BN Tests.mdb").string();
        fs::remove(db);
        if (!DBTestData::CreateDefaultTestDatabase(db)) state.SkipWithError("no database");
        state.ResumeTiming();
        for (const auto& item : f.items) {
            std::int32_t kind = item.kind;
            if (ImportKDTest(item.path, item.name, kind, true, -2, db) < 0) state.SkipWithError("import failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(f.items.size()));
}
BENCHMARK(BM_ImportTenThousandTests)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ReadTestFromContainer(benchmark::State& state)
{
    Files& f = files();
    size_t i = 0;
    for (auto _ : state) {
        const auto& item = f.items[i++ % (kContainerFiles * kTestsPerContainer)];
        FlowTest t;
        std::int32_t kind = item.kind;
        if (ReadExchangeTest(item.path, item.name, kind, t) != 0) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadTestFromContainer)->Unit(benchmark::kMicrosecond);

void BM_ReplaceTestInContainer(benchmark::State& state)
{
    Files& f = files();
    FlowTest t = MakeTest(50);
    t.SetPathFile(f.items[0].path);
    for (auto _ : state) {
        if (W3DataFile(t) != 0) state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReplaceTestInContainer)->Unit(benchmark::kMicrosecond);

}  // namespace
