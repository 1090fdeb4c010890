// brantel-cli import FILE... --into DB as one batch: killed (SIGKILL) at
// random moments it leaves the database with none or all of the batch and
// sound; its memory does not grow with the number of tests; a test that
// cannot be stored ends the batch with nothing of it stored.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ExchangeTestSupport.h"
#include "database/DBTestData.h"
#include "platform/Json.h"
#include "platform/Sqlite.h"
#include "selection/ExchangeFiles.h"
#include "support/TestSupport.h"

using namespace brantel;
using namespace brantel::testing;

namespace {

// `files` version 3 files of `perFile` lift tests of 24 readings each.
std::vector<std::string> MakeFiles(const TempDir& tmp, int files, int perFile)
{
    std::vector<std::string> paths;
    int n = 0;
    for (int f = 0; f < files; ++f) {
        std::vector<FlowTest> tests;
        for (int k = 0; k < perFile; ++k) {
            tests.push_back(MakeTest(Format::KD3, 5, 24, 2));
            tests.back().SetName("T" + std::to_string(++n));
        }
        std::vector<const FlowTest*> all;
        for (const auto& t : tests) all.push_back(&t);
        paths.push_back(tmp.file("F" + std::to_string(f) + ".KD3"));
        EXPECT_EQ(W3DataFiles(all, paths.back()), 0);
    }
    return paths;
}

long long CountTests(const std::string& db)
{
    sqlite::Database d(db);  // rolls back the journal a killed import left
    auto s = d.prepare("SELECT count(*) FROM TblTest");
    s.step();
    return std::get<long long>(s.value(0));
}

bool CheckPasses(const std::string& db)
{
    const auto r = test::RunCli("db check '" + db + "'");
    return r.code == 0 && json::parse(r.out).find("ok")->asBool();
}

struct Child {
    pid_t pid = -1;
    rusage usage{};
    int status = 0;
};

// brantel-cli import of the files into db, in a child process with its
// output thrown away.
Child StartImport(const std::vector<std::string>& files, const std::string& db)
{
    std::vector<std::string> words = {BRANTEL_CLI_PATH, "import"};
    words.insert(words.end(), files.begin(), files.end());
    words.insert(words.end(), {"--into", db});
    Child c;
    const int null = open("/dev/null", O_WRONLY);
    c.pid = test::Spawn(words, null, null);
    close(null);
    return c;
}

void Wait(Child& c) { wait4(c.pid, &c.status, 0, &c.usage); }

}  // namespace

TEST(ImportBatch, KilledAtAnyMomentLeavesNoneOrAllAndASoundFile)
{
    TempDir tmp;
    const auto files = MakeFiles(tmp, 4, 50);
    const std::string db = tmp.file("BN Tests.mdb");
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(db));

    // One whole import first: it stores all 200 and tells how long one takes.
    const auto start = std::chrono::steady_clock::now();
    Child whole = StartImport(files, db);
    Wait(whole);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0);
    long long stored = CountTests(db);
    ASSERT_EQ(stored, 200);

    // Then imports killed anywhere from before they open the file to after
    // they commit; each adds all 200 tests or none.
    std::mt19937 rng(20261213);
    int none = 0, all = 0;
    for (int round = 0; round < 12; ++round) {
        Child c = StartImport(files, db);
        usleep(useconds_t(rng() % std::uint64_t(took.count() * 12 / 10 + 1)));
        kill(c.pid, SIGKILL);
        Wait(c);
        const long long now = CountTests(db);
        EXPECT_TRUE(now == stored || now == stored + 200) << "round " << round << ": " << now - stored << " stored";
        (now == stored ? none : all) += 1;
        stored = now;
        ASSERT_TRUE(CheckPasses(db)) << "round " << round;
    }
    std::cout << "[ INFO     ] batches killed before their commit: " << none << ", whole: " << all << "\n";
}

// Memory that grew with the number of tests (every test read before the
// first was stored, about 17 KB each) would show here as tens of MiB.
TEST(ImportBatch, PeakMemoryDoesNotGrowWithTheNumberOfTests)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine (256 MiB), so the
    // peak grows with the work done whatever the program keeps.
    GTEST_SKIP() << "peak memory means nothing under AddressSanitizer";
#endif
    TempDir tmp;
    const auto few = MakeFiles(tmp, 1, 100);
    std::vector<std::string> many = few;
    const auto more = MakeFiles(tmp, 19, 100);
    many.insert(many.end(), more.begin(), more.end());  // 2,000 tests
    long peak[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::string db = tmp.file("DB" + std::to_string(i) + ".mdb");
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(db));
        Child c = StartImport(i == 0 ? few : many, db);
        Wait(c);
        ASSERT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0);
        peak[i] = c.usage.ru_maxrss;  // KiB
    }
    std::cout << "[ INFO     ] peak memory: 100 tests " << peak[0] << " KiB, 2,000 tests " << peak[1] << " KiB\n";
    // The engine's page cache (2 MiB) fills with the larger import.
    EXPECT_LT(peak[1] - peak[0], 4 * 1024);
}

// A test the database cannot hold ends the batch: nothing of it is stored,
// not the tests before it nor the customer it added.
TEST(ImportBatch, ATestThatCannotBeStoredLeavesNothing)
{
    TempDir tmp;
    const auto files = MakeFiles(tmp, 1, 3);
    // A carburetor test with a range number past what its column holds.
    FlowTest bad = MakeTest(Format::KD3, 6, 2);
    bad.SetName("BAD");
    bad.SetFDataForClone(33, 1, 1e9);
    bad.SetPathFile(tmp.file("BAD.KD3"));
    ASSERT_EQ(W3DataFile(bad), 0);
    const std::string db = tmp.file("BN Tests.mdb");
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(db));
    const auto r = test::RunCli("import '" + files[0] + "' '" + bad.PathFile() + "' --into '" + db +
                                "' --customer 'New Shop'");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("nothing stored"), std::string::npos) << r.err;
    EXPECT_EQ(CountTests(db), 0);
    sqlite::Database d(db, sqlite::OpenMode::ReadOnly);
    auto s = d.prepare("SELECT count(*) FROM TblCustomer");
    s.step();
    EXPECT_EQ(std::get<long long>(s.value(0)), 0);
}
