// A process adding and replacing tests in a version 3 file is killed
// (SIGKILL) at a random moment within the time ten writes take, in 40 rounds
// that each start from the same 50-test file. Afterwards the file must be whole:
// every test it held before is there unchanged, every test whose write
// returned is there as written, and a write cut short left either the old
// test or the new one, nothing in between.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "ExchangeTestSupport.h"
#include "platform/ByteIO.h"
#include "selection/ExchangeFiles.h"

using namespace brantel;
using namespace brantel::testing;
namespace fs = std::filesystem;

namespace {

constexpr int kBaseTests = 50;
constexpr int kWritesPerRound = 10;

// Test number n (name "T" + n) in its version v: the kind follows the
// number, the length and the values the version, so a replacement moves the
// blocks after it.
FlowTest versionOf(int n, int v)
{
    static constexpr int kKinds[3] = {5, 3, 6};
    FlowTest t = MakeTest(Format::KD3, kKinds[n % 3], 1 + (n + v) % 9);
    t.SetName("T" + std::to_string(n));
    t.SetFDataForClone(2, 1, 1000.0 * v + n);
    return t;
}

// The writes of one round, without end: new tests 51, 52, ... and every
// third write a replacement of an earlier test, as (number, version).
class RoundWrites {
public:
    explicit RoundWrites(unsigned round) : round_(round), rng_(round) {}
    std::pair<int, int> Next()
    {
        ++count_;
        if (count_ % 3 == 0) return {1 + int(rng_() % unsigned(last_)), int(round_) * 100000 + count_};
        return {++last_, 0};
    }

private:
    unsigned round_;
    std::mt19937 rng_;
    int count_ = 0;
    int last_ = kBaseTests;
};

// Writes them until killed, reporting "B n v" before and "S n v" after each.
[[noreturn]] void writeForever(const std::string& path, unsigned round, int fd)
{
    if (write(fd, "R\n", 2) != 2) _exit(3);
    RoundWrites writes(round);
    while (true) {
        const auto [n, v] = writes.Next();
        FlowTest t = versionOf(n, v);
        t.SetPathFile(path);
        const std::string begin = "B " + std::to_string(n) + " " + std::to_string(v) + "\n";
        if (write(fd, begin.data(), begin.size()) < 0) _exit(3);
        if (W3DataFile(t) != 0) _exit(2);
        const std::string done = "S " + std::to_string(n) + " " + std::to_string(v) + "\n";
        if (write(fd, done.data(), done.size()) < 0) _exit(3);
    }
}

// The version as it reads back from the file.
FlowTest writtenAs(int n, int v, const std::string& path)
{
    FlowTest t = versionOf(n, v);
    t.SetPathFile(path);
    return t;
}

void writeTest(const std::string& path, int n, int v)
{
    FlowTest t = versionOf(n, v);
    t.SetPathFile(path);
    std::string why;
    ASSERT_EQ(W3DataFile(t, &why), 0) << why;
}

}  // namespace

TEST(KD3Crash, KilledWriteDamagesNoOtherTestAndLosesNoneThatReturned)
{
    TempDir tmp;
    const std::string base = tmp.file("BASE.KD3");
    for (int n = 1; n <= kBaseTests; ++n) writeTest(base, n, 0);
    const auto baseBytes = ReadBytes(base);

    // How long one round takes here, so that the kills fall inside the writes.
    const std::string probe = tmp.file("PROBE.KD3");
    WriteBytes(probe, baseBytes);
    const auto start = std::chrono::steady_clock::now();
    RoundWrites writes(0);
    for (int i = 0; i < kWritesPerRound; ++i) {
        const auto [n, v] = writes.Next();
        writeTest(probe, n, v);
    }
    const auto roundMicros = std::max<long long>(
        200, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    fs::remove(probe);

    const std::string path = tmp.file("R.KD3");
    std::mt19937 rng(20261214);
    int cutShort = 0;
    for (unsigned round = 1; round <= 40; ++round) {
        WriteBytes(path, baseBytes);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            writeForever(path, round, fds[1]);
        }
        close(fds[1]);
        char ready[2];
        const bool started = read(fds[0], ready, 2) == 2;
        if (started) usleep(useconds_t(rng() % std::uint64_t(roundMicros)));
        kill(pid, SIGKILL);  // before any check that could end the test with the writer running
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(started) << "round " << round << ": the writer did not start";
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer stopped by itself (" << status << ")";
        std::string log;
        char buf[4096];
        ssize_t got;
        while ((got = read(fds[0], buf, sizeof buf)) > 0) log.append(buf, size_t(got));
        close(fds[0]);

        // What the file must hold: test number -> version, and the write cut short.
        std::map<int, int> expected;
        for (int n = 1; n <= kBaseTests; ++n) expected[n] = 0;
        std::optional<std::pair<int, int>> pending;
        std::istringstream lines(log);
        std::string mark;
        int n = 0, v = 0;
        while (lines >> mark >> n >> v) {
            if (mark == "B") {
                pending = std::make_pair(n, v);
            } else {
                expected[n] = v;
                pending.reset();
            }
        }
        if (pending) ++cutShort;

        BinaryFile f;
        KD3Head h;
        std::string why;
        ASSERT_EQ(Read3Head(path, f, h, &why), 0) << "round " << round << ": " << why;
        const std::int64_t size = f.Size();
        f.Close();
        std::int64_t at = h.Entries.size() <= 20 ? kKD3NewFileBytes : 7 + 16 * std::int64_t(h.Entries.size());
        for (const auto& e : h.Entries) {
            EXPECT_EQ(e.Offset, at) << "round " << round << ": blocks out of place";
            at = e.Offset + std::int64_t(e.Length);
        }
        EXPECT_LE(at, size) << "round " << round;
        const bool pendingIsNew = pending && !expected.count(pending->first);
        // A new test whose write was cut short may be there or not.
        EXPECT_TRUE(h.Entries.size() == expected.size() || (pendingIsNew && h.Entries.size() == expected.size() + 1))
            << "round " << round << ": " << h.Entries.size() << " tests";
        std::map<int, int> found;
        for (const auto& e : h.Entries) {
            const std::string name = QPTrim(e.Name);
            ASSERT_EQ(name[0], 'T') << "round " << round;
            const int number = std::stoi(name.substr(1));
            FlowTest back;
            back.SetPathFile(path);
            back.SetName(name);
            back.Condition.Kind = e.FullKind;
            ASSERT_EQ(R3DataFile(back, 1, {}, &why), 0) << "round " << round << " test " << name << ": " << why;
            auto is = [&](int version) { return back.SameAs(writtenAs(number, version, path)); };
            const bool matches = (expected.count(number) && is(expected[number])) ||
                                 (pending && pending->first == number && is(pending->second));
            EXPECT_TRUE(matches) << "round " << round << ": test " << name << " is not as written";
            ++found[number];
        }
        for (const auto& [number, version] : expected)
            EXPECT_EQ(found[number], 1) << "round " << round << ": test T" << number << " (version " << version << ")";
    }
    // The writes take nearly all the writer's time, so most kills cut one short.
    EXPECT_GT(cutShort, 20);
    // Nothing but hidden temporary files of killed writes stays beside the file.
    for (const auto& entry : fs::directory_iterator(tmp.dir)) {
        const std::string file = entry.path().filename().string();
        if (file == "BASE.KD3" || file == "R.KD3") continue;
        EXPECT_EQ(file.rfind(".R.KD3.new-", 0), 0u) << file;
    }
}
