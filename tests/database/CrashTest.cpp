// A process saving tests is killed (SIGKILL) at random moments, many times.
// Afterwards the file must be sound, every stored test complete, and every
// save that returned present exactly as it was saved. Likewise a creation of
// a new database: killed, it leaves nothing or a whole database.
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "shell/TestJson.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

FlowTest TestOfSeed(const FlowTest& base, long seed)
{
    FlowTest t;
    t.Clone(base);
    t.Condition.Name = "seed " + std::to_string(seed);
    t.SetRecords(1 + int(seed % 23));
    for (int r = 1; r <= t.Records(); ++r) {
        t.SetFlowData(r, 1, 0.01 * r);
        t.SetFlowData(r, 2, double(seed % 1000) + r);
        t.SetFlowData(r, 3, double(seed % 777) + r);
    }
    return t;
}

bool Matches(const FlowTest& read, long seed, const FlowTest& base)
{
    FlowTest want = TestOfSeed(base, seed);
    if (read.Condition.Name != want.Condition.Name || read.Records() != want.Records()) return false;
    for (int r = 1; r <= want.Records(); ++r)
        for (int code : {1, 2, 3})
            if (read.FlowData(r, code) != want.FlowData(r, code)) return false;
    return true;
}

// Saves tests forever: new ones and re-saves of earlier ones, reporting
// "B id seed" before and "S id seed" after each save.
[[noreturn]] void SaveForever(const std::string& path, const FlowTest& base, int fd, unsigned seedBase)
{
    std::mt19937 rng(seedBase);
    std::vector<long> ids;
    long seed = long(seedBase) * 100000;
    while (true) {
        ++seed;
        FlowTest t = TestOfSeed(base, seed);
        bool resave = !ids.empty() && rng() % 3 == 0;
        if (resave) t.TestID = ids[rng() % ids.size()];
        std::string begin = "B " + std::to_string(resave ? t.TestID : 0) + " " + std::to_string(seed) + "\n";
        if (write(fd, begin.data(), begin.size()) < 0) _exit(3);
        try {
            KDDatabase::SaveTest(t, path, !resave);
        } catch (...) {
            _exit(2);
        }
        if (!resave) ids.push_back(t.TestID);
        std::string done = "S " + std::to_string(t.TestID) + " " + std::to_string(seed) + "\n";
        if (write(fd, done.data(), done.size()) < 0) _exit(3);
    }
}

}  // namespace

TEST(Crash, KilledWhileSavingLosesNothingThatReturned)
{
    const test::TempDir tmp("brantel-crash");
    const fs::path& dir = tmp.dir;
    std::string path = (dir / "BN Tests.mdb").string();
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(path));
    std::ifstream in(std::string(BRANTEL_TEST_DATA) + "/lift-bench2.json");
    std::stringstream text;
    text << in.rdbuf();
    const FlowTest base = TestFromJsonText(text.str());

    std::map<long, long> committed;        // id -> seed of the last save that returned
    std::map<long, std::set<long>> maybe;  // id -> seeds of a re-save cut short
    std::mt19937 rng(20261213);
    int kills = 0, rounds = 0;
    // At least 25 kills; on a busy machine (slow syncs) more, until some
    // saves have returned for the checks below to hold against.
    for (int round = 0; round < 25 || (committed.size() < 3 && round < 200); ++round) {
        ++rounds;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            SaveForever(path, base, fds[1], 1 + round);
        }
        close(fds[1]);
        // The kill falls at a random moment after the saver began its first
        // save (the process start is not what is being tried).
        std::string log;
        char buf[4096];
        ssize_t n;
        pollfd started{fds[0], POLLIN, 0};
        if (poll(&started, 1, 10000) > 0 && (n = read(fds[0], buf, sizeof buf)) > 0) log.append(buf, size_t(n));
        usleep(rng() % 200000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFSIGNALED(status)) ++kills;
        else ADD_FAILURE() << "saver ended by itself with status " << status;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) log.append(buf, size_t(n));
        close(fds[0]);
        std::istringstream lines(log);
        std::string kind;
        long id = 0, seed = 0, pendingId = -1, pendingSeed = 0;
        while (lines >> kind >> id >> seed) {
            if (kind == "B") pendingId = id, pendingSeed = seed;
            else committed[id] = seed, maybe.erase(id), pendingId = -1;
        }
        if (pendingId > 0) maybe[pendingId].insert(pendingSeed);
    }
    EXPECT_EQ(kills, rounds);
    ASSERT_FALSE(committed.empty());

    sqlite::Database db(path);
    EXPECT_EQ(db.integrityCheck(), "ok");
    // Every stored test is whole (its rows all there).
    std::vector<long> stored;
    {
        auto s = db.prepare("SELECT ID FROM TblTest WHERE ID > 0 ORDER BY ID");
        while (s.step()) stored.push_back((long)s.readLong("ID", 0));
    }
    db.close();
    for (long id : stored) {
        FlowTest t;
        t.TestID = (std::int32_t)id;
        ASSERT_TRUE(KDDatabase::ReadTest(t, path)) << "test " << id << " incomplete";
        auto it = committed.find(id);
        if (it == committed.end()) continue;  // a new test whose save was cut short after its commit
        bool ok = Matches(t, it->second, base);
        for (long s : maybe[id]) ok = ok || Matches(t, s, base);
        EXPECT_TRUE(ok) << "test " << id << " differs from what was saved";
    }
    for (const auto& [id, seed] : committed)
        EXPECT_TRUE(std::find(stored.begin(), stored.end(), id) != stored.end()) << "test " << id << " lost";
}

TEST(Crash, ReaderRecoversJournalOfKilledWriter)
{
    const test::TempDir tmp("brantel-crash");
    const fs::path& dir = tmp.dir;
    std::string path = (dir / "BN Tests.mdb").string();
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(path));
    pid_t pid = fork();
    if (pid == 0) {
        sqlite::Database db(path);
        db.exec("PRAGMA cache_size=5");  // spill into the file before the commit
        sqlite::Transaction tr(db);
        auto ins = db.prepare("INSERT INTO TblTest (TestKind, Notes) VALUES (5, ?)");
        for (int i = 0; i < 2000; ++i) {
            ins.bind(1, std::string(1000, 'n'));
            ins.run();
        }
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::exists(path + "-journal"));
    sqlite::Database reader(path, sqlite::OpenMode::ReadOnly);
    auto s = reader.prepare("SELECT count(*) FROM TblTest");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(std::get<long long>(s.value(0)), 0);
    EXPECT_EQ(reader.integrityCheck(), "ok");
    reader.close();
}

namespace {

// What a killed "db create" may leave: nothing under the name, or a whole
// main database (every table as defined, its default rows, sound pages).
std::string WholeOrMissing(const std::string& path)
{
    if (!fs::exists(path)) return {};
    if (fs::file_size(path) == 0) return "an empty file";
    if (!DBTestData::FixSetupsExportFile(path, true) || !DBTestData::FixTestsExportFile(path, true))
        return "tables that do not match";
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    if (auto missing = DBTestData::MissingDefaultRows(db); !missing.empty())
        return "no default rows (" + missing[0] + ")";
    if (std::string integrity = db.integrityCheck(); integrity != "ok") return integrity;
    return {};
}

pid_t StartCreate(const std::string& path)
{
    const int null = open("/dev/null", O_WRONLY);
    const pid_t pid = test::Spawn({BRANTEL_CLI_PATH, "db", "create", path}, null, null);
    close(null);
    return pid;
}

}  // namespace

// "db create" killed at random moments from its start to its end: the name
// holds nothing or a whole database, never an empty file or tables without
// their rows, and the next creation goes through and tidies what the killed
// ones left.
TEST(Crash, KilledDbCreateLeavesNothingOrAWholeDatabase)
{
    test::TempDir tmp("brantel-crash");
    const std::string path = tmp.file("BN Tests.mdb");
    // How long one creation takes here (the quickest of three), to spread
    // the kills over it: evenly from its start to a quarter past its end,
    // each moment shifted at random within its share.
    long span = 0;
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        fs::remove(path);
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = StartCreate(path);
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        long us =
            (long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        span = i == 0 ? us : std::min(span, us);
        EXPECT_EQ(WholeOrMissing(path), "");
    }

    constexpr int kRounds = 40;
    std::mt19937 rng(20261214);
    int whole = 0, missing = 0;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove(path);
        const long share = span * 5 / 4 / kRounds + 1;
        pid_t pid = StartCreate(path);
        usleep(useconds_t(share * round + long(rng() % share)));
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        EXPECT_EQ(WholeOrMissing(path), "") << "round " << round;
        (fs::exists(path) ? whole : missing)++;
    }

    fs::remove(path);
    pid_t pid = StartCreate(path);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(WholeOrMissing(path), "");
    // The hidden files of the killed creations are gone.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"BN Tests.mdb"});
    std::cout << "creation " << span / 1000 << " ms; " << missing << " killed before the end, " << whole << " after\n";
}
