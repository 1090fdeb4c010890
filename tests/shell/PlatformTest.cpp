// Clock, paths and the registry file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

using namespace brantel;

// ---------------------------------------------------------------- clock

TEST(Clock, SecondsBetweenWrapsAtMidnightOnlyForLargeJumpsBack)
{
    // Each case gives a start time and a current time in seconds since midnight, and the expected
    // elapsed seconds.
    struct Case {
        double start, now, expected;
    } cases[] = {
        {100, 160.5, 60.5},       {86399, 1, 2},     // across midnight
        {86350, 86300, -50},                         // a small step back is not midnight
        {500, 399, -101 + 86400}, {500, 400, -100},  // exactly 100 back: not midnight
    };
    // A step back of more than 100 seconds counts as a pass through midnight and gains 86400: 500
    // to 399 gives 86299, but 500 to 400 gives -100. 86399 to 1 gives 2.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(SecondsBetween(c.start, c.now), c.expected) << c.start << " -> " << c.now;
}

TEST(Clock, FakeClockAdvancesPastMidnightIntoTheNextDay)
{
    // Starts half a second before midnight on the last day of a year. One second later the time
    // reads 0.5 and the date rolls over into the first day of the next year.
    FakeClock clock(86399.5, 2026, 12, 31);
    clock.Advance(1.0);
    EXPECT_DOUBLE_EQ(clock.SecondsSinceMidnight(), 0.5);
    LocalDateTime now = clock.Now();
    EXPECT_EQ(now.DateText(), "2027-01-01");
    EXPECT_EQ(now.TimeText(), "00:00:00");
    // Adds 12307 seconds to 0.5. The time shows as 03:25:07, with the half second dropped.
    clock.Advance(3 * 3600 + 25 * 60 + 7);
    EXPECT_EQ(clock.Now().TimeText(), "03:25:07");
}

TEST(Clock, PauseTimerRunsOutAcrossMidnight)
{
    FakeClock clock(86399.0);
    // ScopedClock makes the fake clock the process clock for this scope, and PauseTimer reads that
    // clock.
    ScopedClock use(clock);
    PauseTimer pause(1.3);
    EXPECT_FALSE(pause.Done());
    clock.Advance(1.0);  // now 0.0 of the next day
    EXPECT_FALSE(pause.Done());
    // After the 1.3 second pause starts at 86399, one second later the clock reads 0.0. The wrap
    // counts as 1 second elapsed, so 0.3 remains.
    EXPECT_NEAR(pause.Remaining(), 0.3, 1e-9);
    clock.Advance(0.3);
    EXPECT_TRUE(pause.Done());
    EXPECT_DOUBLE_EQ(pause.Remaining(), 0.0);
}

TEST(Clock, ProcessClockIsReplaceable)
{
    FakeClock clock(1000);
    {
        ScopedClock use(clock);
        EXPECT_DOUBLE_EQ(Clock().SecondsSinceMidnight(), 1000);
        EXPECT_DOUBLE_EQ(SecondsSince(990), 10);
    }
    // Outside the scope the real clock is back, so only its range is checked.
    double t = Clock().SecondsSinceMidnight();
    EXPECT_GE(t, 0);
    EXPECT_LT(t, kSecondsPerDay);
}

// ---------------------------------------------------------------- paths

namespace {
// Sets (or unsets) an environment variable for one test.
class EnvVar {
public:
    // Remembers whether the variable existed and what it held, then sets it. A null value unsets
    // it. The destructor puts back the old value or removes the variable.
    EnvVar(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~EnvVar()
    {
        if (had_) setenv(name_.c_str(), old_.c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_, old_;
    bool had_ = false;
};
}  // namespace

// Order of precedence: the option, then BRANTEL_HOME, then XDG_DATA_HOME and XDG_CONFIG_HOME, then
// the .local/share and .config folders under HOME. Only an option or BRANTEL_HOME marks the root
// as given.
TEST(Paths, DataRootPrecedenceOptionThenBrantelHomeThenXdg)
{
    EnvVar home("HOME", "/home/op");
    EnvVar data("XDG_DATA_HOME", nullptr);
    EnvVar config("XDG_CONFIG_HOME", nullptr);
    {
        // BRANTEL_HOME is unset only inside this block. The XDG overrides inside it are restored
        // when it closes.
        EnvVar bh("BRANTEL_HOME", nullptr);
        ProgramPaths p = ResolveProgramPaths();
        EXPECT_EQ(p.DataRoot, "/home/op/.local/share/Brantel/");
        EXPECT_EQ(p.ConfigDir, "/home/op/.config/Brantel/");
        EXPECT_FALSE(p.DataRootGiven);
        EnvVar d2("XDG_DATA_HOME", "/xdg/data");
        EnvVar c2("XDG_CONFIG_HOME", "/xdg/config");
        p = ResolveProgramPaths();
        EXPECT_EQ(p.DataRoot, "/xdg/data/Brantel/");
        EXPECT_EQ(p.ConfigDir, "/xdg/config/Brantel/");
    }
    EnvVar bh("BRANTEL_HOME", "/tmp/bh");
    ProgramPaths p = ResolveProgramPaths();
    EXPECT_EQ(p.DataRoot, "/tmp/bh/");
    // With a given root, the configuration folder sits inside it, not under the XDG configuration
    // folder.
    EXPECT_EQ(p.ConfigDir, "/tmp/bh/config/");  // a given root keeps its configuration inside
    EXPECT_TRUE(p.DataRootGiven);
    p = ResolveProgramPaths(std::string("/tmp/opt"));
    EXPECT_EQ(p.DataRoot, "/tmp/opt/");
    EXPECT_EQ(p.ConfigDir, "/tmp/opt/config/");
    // An empty option counts as no option, so BRANTEL_HOME decides again.
    p = ResolveProgramPaths(std::string(""));  // empty option: not given
    EXPECT_EQ(p.DataRoot, "/tmp/bh/");
}

TEST(Paths, CreatesTheLayoutOnFirstStart)
{
    test::TempDir dir;
    ProgramPaths p = ResolveProgramPaths(dir.path() + "root");
    // An empty string means every folder exists. Any other string is the error text.
    EXPECT_EQ(CreateProgramFolders(p), "");
    for (const char* sub : {"PRJ", "DOS KD", "Win KD", "Reports", "Graph Captures", "config"})
        EXPECT_TRUE(std::filesystem::is_directory(p.DataRoot + sub)) << sub;
    std::ofstream(dir.path() + "file") << "";
    // A plain file where the root folder should be makes folder creation fail with a non-empty
    // message.
    p = ResolveProgramPaths(dir.path() + "file");  // a file in the way
    EXPECT_NE(CreateProgramFolders(p), "");
}

TEST(Paths, StoredPathsAcceptBothSeparators)
{
    EXPECT_EQ(NormalizePath("Win KD\\sub\\T1.KD3"), "Win KD/sub/T1.KD3");
    // Backslashes become slashes, and a leading separator on the second part does not give a
    // double slash.
    EXPECT_EQ(JoinPath("/r/", "\\PRJ\\a.PRJ"), "/r/PRJ/a.PRJ");
    EXPECT_EQ(JoinPath("/r", "PRJ/"), "/r/PRJ/");
    EXPECT_EQ(WithTrailingSlash("C:\\Brantel"), "C:/Brantel/");
    EXPECT_EQ(FileTitle("C:\\Brantel\\PRJ\\BN000001.PRJ"), "BN000001");
    // FileTitle drops the folder and the last extension. A name that only starts with a dot is
    // kept whole.
    EXPECT_EQ(FileTitle("/a.b/test"), "test");
    EXPECT_EQ(FileTitle(".hidden"), ".hidden");
    EXPECT_EQ(FolderOf("a\\b/c.txt"), "a/b/");
    EXPECT_TRUE(SamePathIgnoringCase("/r/PRJ/factoryreset.prj", "/r/PRJ\\FactoryReset.PRJ"));
    EXPECT_FALSE(SamePathIgnoringCase("/r/PRJ/Brantel.PRJ", "/r/PRJ/FactoryReset.PRJ"));
}

// ---------------------------------------------------------------- registry

class RegistryTest : public ::testing::Test {
protected:
    // Each test points the registry at a file in its own temporary folder, under a cfg folder that
    // does not exist yet.
    void SetUp() override { SetRegistryFile(dir.path() + "cfg/registry.ini"); }
    std::string fileText()
    {
        std::ifstream f(dir.path() + "cfg/registry.ini");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    test::TempDir dir;
};

TEST_F(RegistryTest, MissingFileKeyOrValueGivesTheDefault)
{
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "ProjectFile", "dflt"), "dflt");
    // A status of 0 means success. The first write creates the missing cfg folder, yet other names
    // and keys still give their defaults.
    EXPECT_EQ(WriteRegistryString(kRegistryKey, "MainLeft", "300"), 0);  // creates the folder
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "ProjectFile", "dflt"), "dflt");
    EXPECT_EQ(ReadRegistryValue("Software\\Other", "MainLeft", "dflt"), "dflt");
    EXPECT_DOUBLE_EQ(ReadRegistryReal(kRegistryKey, "MainTop", 300), 300);
}

TEST_F(RegistryTest, StringsRoundTripTrimmedAndCutAtNul)
{
    std::string tricky = "C:\\Data\\\"quoted\"\nline";
    WriteRegistryString(kRegistryKey, "DatabaseFile", tricky);
    // The 13-byte value has a NUL after "a.PRJ" and three blanks. Reading it back stops at the NUL
    // and trims the blanks.
    WriteRegistryString(kRegistryKey, "ProjectFile", std::string("a.PRJ   \0junk", 13));
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "DatabaseFile", ""), tricky);
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "projectfile", ""), "a.PRJ");  // names ignore case
    WriteRegistryString(kRegistryKey, "ProjectFile", "b.PRJ  ");
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "ProjectFile", ""), "b.PRJ");
    // Keys are written as bracketed section headers in the file.
    EXPECT_NE(fileText().find("[Software\\Brantel]"), std::string::npos);
}

TEST_F(RegistryTest, NumbersAndRealsAndJunk)
{
    WriteRegistryNumber(kRegistryKey, "Count", -5);
    WriteRegistryString(kRegistryKey, "MainWidth", "7000.5");
    WriteRegistryString(kRegistryKey, "MainHeight", "tall");
    EXPECT_EQ(ReadRegistryNumber(kRegistryKey, "Count", 0), -5);
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "Count", ""), "-5");
    EXPECT_DOUBLE_EQ(ReadRegistryReal(kRegistryKey, "MainWidth", 0), 7000.5);
    // Text that is not a number gives the default for both real and whole-number reads.
    EXPECT_DOUBLE_EQ(ReadRegistryReal(kRegistryKey, "MainHeight", 5000), 5000);
    EXPECT_EQ(ReadRegistryNumber(kRegistryKey, "MainHeight", 7), 7);
    // Numbers are written as dword hex, with -5 stored in two's complement as fffffffb.
    EXPECT_NE(fileText().find("Count=dword:fffffffb"), std::string::npos);
}

TEST_F(RegistryTest, DeleteKeyAndValue)
{
    WriteRegistryString(kRegistryKey, "A", "1");
    WriteRegistryString(kRegistryKey, "B", "2");
    WriteRegistryString("Software\\Other", "A", "3");
    // Value names ignore case. Deleting a key removes its values but not those under other keys. A
    // missing key still gives status 0.
    EXPECT_EQ(DeleteRegistryValue(kRegistryKey, "a"), 0);
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "A", "-"), "-");
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "B", "-"), "2");
    EXPECT_EQ(DeleteRegistryKey(kRegistryKey), 0);
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "B", "-"), "-");
    EXPECT_EQ(ReadRegistryValue("Software\\Other", "A", "-"), "3");
    EXPECT_EQ(DeleteRegistryKey("Software\\Missing"), 0);
}

TEST_F(RegistryTest, UnwritableLocationReturnsAStatusAndNeverThrows)
{
    std::ofstream(dir.path() + "blocker") << "";
    // The registry's folder is a plain file, so writes return a non-zero status and reads give the
    // default instead of throwing.
    SetRegistryFile(dir.path() + "blocker/registry.ini");  // its folder is a file
    EXPECT_NE(WriteRegistryString(kRegistryKey, "A", "1"), 0);
    EXPECT_NE(WriteRegistryNumber(kRegistryKey, "A", 1), 0);
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "A", "d"), "d");
}
