// The project file: defaults, round trips, the foreign-file rule, the
// "LOADED" section and the curve keys of a metric user.
#include "app/Wiring.h"
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "platform/Profile.h"
#include "selection/ExchangeFiles.h"
#include "shell/ProjectFile.h"
#include "shell/TestJson.h"
#include "shell/TestLoading.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

using test::ReadFile;
using test::WriteFile;

struct StoredTest {
    std::int32_t Kind;
    std::string Name;
};

class ProjectFileTest : public ::testing::Test {
protected:
    test::TempDir tmp{"brantel-prj"};
    fs::path dir = tmp.dir;
    CapturingMessages messages;
    ScopedMessages guard{messages};
    std::map<std::int32_t, StoredTest> database;

    void SetUp() override
    {
        TestReaders().ReadDatabaseTest = [this](const std::string&, std::int32_t id, FlowTest& t) -> std::int16_t {
            auto it = database.find(id);
            if (it == database.end()) return 7;
            t.Condition.Kind = it->second.Kind;
            t.Condition.Name = it->second.Name;
            t.InDB = true;
            return 0;
        };
    }
    void TearDown() override { TestReaders() = TestReaderSet{}; }

    // A state as start-up leaves it before the project file is read.
    std::unique_ptr<AppState> freshState(int unitSystem = 0)
    {
        auto s = std::make_unique<AppState>();
        s->AppDir = "/opt/brantel/";
        s->DataRoot = dir.string() + "/";
        s->ConfigDir = dir.string() + "/cfg/";
        s->HeadCurves = MakeCurveList(false, unitSystem);
        s->CarbCurves = MakeCurveList(true, unitSystem);
        DefaultIniValues(*s);
        return s;
    }
    std::string path(const char* name) const { return (dir / name).string(); }
};

}  // namespace

TEST_F(ProjectFileTest, EverySettingAtItsDefaultGivesEmptySections)
{
    auto s = freshState();
    ApplyKeyDefaults(ScopeOf(*s));
    ASSERT_TRUE(ProjectFileRw(*s, path("D.PRJ"), false, false));
    EXPECT_EQ(ReadFile(dir / "D.PRJ"),
              "[ID]\nPurpose = Corvex Project File\n[GRAPH]\n[G SCALES]\n[WINDOWS]\n[KBD]\n[C LIST]\n[REPORTS]\n"
              "[REP DEF A]\n[REP DEF B]\n[REP DEF C]\n[REP DEF D]\n[REP DEF E]\n[REP DEF F]\n[RT_PRINT]\n[OTHER]\n"
              "[LOADED]\nTCnt = 0\nMapTests Loaded = 0\nCarbTests Loaded = 0\n");
}

// Every key gets a value other than its default (then the checks of a read
// are applied, as a real file would have them); writing, reading into a
// fresh state and writing again gives the same bytes and the same values.
TEST_F(ProjectFileTest, EveryKeyAtANonDefaultValueRoundTrips)
{
    auto s = freshState();
    SettingsScope scope = ScopeOf(*s);
    s->Prj.HdLnes = 2;
    int keys = 0;
    for (const std::string& section : ProjectSectionOrder()) {
        std::function<void(const std::vector<SettingKey>&)> mutate = [&](const std::vector<SettingKey>& list) {
            for (const SettingKey& k : list) {
                if (k.Expand) {
                    mutate(k.Expand(scope));
                    continue;
                }
                if (k.Key == "HdLnes") continue;
                ++keys;
                SettingValue def = k.Default(scope);
                std::visit(
                    [&](auto* p) {
                        using T = std::remove_pointer_t<decltype(p)>;
                        if constexpr (std::is_same_v<T, bool>) *p = !std::get<bool>(def);
                        else if constexpr (std::is_same_v<T, float>) *p = std::get<float>(def) * 2 + 1;
                        else if constexpr (std::is_same_v<T, std::string>) *p = "v " + k.Key;
                        else if constexpr (std::is_same_v<T, std::chrono::year_month_day>)
                            *p = std::chrono::sys_days(std::get<T>(def)) + std::chrono::days(3);
                        else if constexpr (std::is_same_v<T, std::uint32_t>) *p = std::get<std::int32_t>(def) + 1;
                        else *p = T(std::get<T>(def) + 1);
                    },
                    k.Field(scope));
            }
        };
        mutate(SectionKeys(section));
    }
    // Orders must stay permutations: rotate them.
    auto rotate = [](auto& a, int first) { std::rotate(a.begin() + first, a.begin() + first + 1, a.end()); };
    for (auto* a : {&s->Prj.HeadTestColOrd, &s->Prj.CarbTestColOrd}) {
        for (int i = 0; i < 9; ++i) (*a)[i] = std::int16_t(i);
        rotate(*a, 0);
    }
    for (int i = 0; i < 6; ++i) s->Prj.MapTestColOrd[i] = std::int16_t(i);
    rotate(s->Prj.MapTestColOrd, 0);
    for (auto* a : {&s->Prj.HeadCurveColOrd, &s->Prj.CarbCurveColOrd}) {
        for (int i = 0; i < 5; ++i) (*a)[i] = std::int16_t(i);
        rotate(*a, 0);
    }
    for (int i = 1; i < 39; ++i) s->Prj.HeadCurveRowOrd[i] = std::int16_t(i);
    rotate(s->Prj.HeadCurveRowOrd, 1);
    for (int i = 1; i < 29; ++i) s->Prj.CarbCurveRowOrd[i] = std::int16_t(i);
    rotate(s->Prj.CarbCurveRowOrd, 1);
    for (int i = 1; i < 30; ++i) s->Prj.KbdColOrd[i] = std::int16_t(i);
    rotate(s->Prj.KbdColOrd, 1);
    s->Prj.AuxName = "BOOST";
    s->Prj.Ann = "first line\r\nsecond line";
    s->UnitSystem = 2;
    RenameCurvesForSettings(scope);
    CheckSettingsAfterRead(s->Prj);

    ASSERT_TRUE(ProjectFileRw(*s, path("A.PRJ"), false, false));
    const std::string first = ReadFile(dir / "A.PRJ");
    auto t = freshState();
    ASSERT_TRUE(ProjectFileRw(*t, path("A.PRJ"), true, false));
    ASSERT_TRUE(ProjectFileRw(*t, path("B.PRJ"), false, false));
    EXPECT_EQ(ReadFile(dir / "B.PRJ"), first);

    // The values themselves came back, and hardly any key is at its default.
    SettingsScope back = ScopeOf(*t);
    int written = 0;
    for (const std::string& section : ProjectSectionOrder()) {
        auto ks = SectionKeys(section);
        std::function<void(const std::vector<SettingKey>&, const std::vector<SettingKey>&)> cmp =
            [&](const std::vector<SettingKey>& a, const std::vector<SettingKey>& b) {
                ASSERT_EQ(a.size(), b.size());
                for (size_t i = 0; i < a.size(); ++i) {
                    if (a[i].Expand) {
                        cmp(a[i].Expand(scope), b[i].Expand(back));
                        continue;
                    }
                    EXPECT_EQ(SettingValueText(scope, a[i]), SettingValueText(back, b[i])) << a[i].Key;
                    written += SettingValueText(back, b[i]) != SettingDefaultText(back, b[i]);
                }
            };
        cmp(ks, SectionKeys(section));
    }
    EXPECT_EQ(t->Prj.Ann, "first line\r\nsecond line");
    EXPECT_GT(written, keys * 98 / 100) << written << " of " << keys;
    for (char c : first.substr(first.find("Ann = "), 40)) EXPECT_NE(c, '\r');
}

TEST_F(ProjectFileTest, ForeignFileAtStartUpUsesDefaultsAndLaterOpensChangeNothing)
{
    WriteFile(dir / "F.PRJ", "[ID]\nPurpose = Something else\n[GRAPH]\nGridTh = 7\n");
    auto s = freshState();
    s->Prj.GridTh = 5;
    s->Prj.Grids = false;
    EXPECT_FALSE(ProjectFileRw(*s, path("F.PRJ"), true, false));
    EXPECT_EQ(messages.LastText(), path("F.PRJ") + " is not a Corvex or Brantel project file.");
    EXPECT_EQ(s->Prj.GridTh, 5);
    EXPECT_FALSE(s->Prj.Grids);

    EXPECT_TRUE(ProjectFileRw(*s, path("F.PRJ"), true, true));
    EXPECT_EQ(messages.LastText(), path("F.PRJ") + " is not a Corvex or Brantel project file.\r\nUsing default values");
    EXPECT_EQ(s->Prj.GridTh, 7);  // the file's value
    EXPECT_FALSE(s->Prj.Grids);   // the program's default (the key's own is true)

    // A missing file is foreign too.
    EXPECT_FALSE(ProjectFileRw(*s, path("NONE.PRJ"), true, false));
    EXPECT_TRUE(ProjectFileRw(*s, path("NONE.PRJ"), true, true));
}

// A file that is not a project file (bytes of anything, or none at all) at
// start-up leaves every setting as a fresh start sets it: the program's
// defaults, not the keys' own (report columns 0, grid lines on, ...).
TEST_F(ProjectFileTest, UnreadableFileAtStartUpGivesTheDefaultsOfAFreshStart)
{
    auto fresh = freshState();
    ASSERT_TRUE(ProjectFileRw(*fresh, path("NEW.PRJ"), false, true));  // as a first start writes it
    auto first = freshState();
    ASSERT_TRUE(ProjectFileRw(*first, path("NEW.PRJ"), true, true));
    ASSERT_TRUE(ProjectFileRw(*first, path("A.PRJ"), false, false));
    const std::string freshStart = ReadFile(dir / "A.PRJ");
    ASSERT_NE(freshStart.find("O0Co0 = 3\n"), std::string::npos);  // a report column of the defaults

    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage += char((i * 7919) % 251);
    WriteFile(dir / "BAD.PRJ", garbage);
    for (const char* file : {"BAD.PRJ", "MISSING.PRJ"}) {
        auto s = freshState();
        ApplyKeyDefaults(ScopeOf(*s));  // whatever the settings held before
        s->Prj.GridTh = 9;
        ASSERT_TRUE(ProjectFileRw(*s, path(file), true, true));
        ASSERT_TRUE(ProjectFileRw(*s, path("B.PRJ"), false, false));
        EXPECT_EQ(ReadFile(dir / "B.PRJ"), freshStart) << file;
    }
}

TEST_F(ProjectFileTest, ValuesAsOtherMachinesWroteThem)
{
    WriteFile(dir / "C.PRJ",
              "[ID]\r\nPurpose = Corvex Project File\r\n[GRAPH]\r\nCrsrStp = 0,05\r\nLftLine=0.3\r\nRhtLine = 1e40\r\n"
              "[G SCALES]\r\n= broken\r\nLiftRht = 2\r\n[WINDOWS]\r\nTListW3 = 1\r\n[MINE]\r\nkeep = me\r\n");
    auto s = freshState();
    ASSERT_TRUE(ProjectFileRw(*s, path("C.PRJ"), true, false));
    EXPECT_FLOAT_EQ(s->Prj.CrsrStp, 0.05f);
    EXPECT_FLOAT_EQ(s->Prj.LftLine, 0.3f);
    EXPECT_EQ(s->Prj.RhtLine, 0.0f);     // too large for a single: reads 0, not infinity
    EXPECT_FLOAT_EQ(s->Prj.LiftRht, 1);  // the section's split stopped at once
    EXPECT_FLOAT_EQ(s->Prj.CfmLft, 0);   // key defaults 400/0 fail the check
    EXPECT_FLOAT_EQ(s->Prj.CfmRht, 400);
    ASSERT_TRUE(ProjectFileRw(*s, path("C.PRJ"), false, false));
    const std::string text = ReadFile(dir / "C.PRJ");
    EXPECT_NE(text.find("[MINE]\r\nkeep = me\r\n"), std::string::npos);  // unknown section kept, CR LF kept
    EXPECT_NE(text.find("LftLine = 0.3\r\n"), std::string::npos);
}

TEST_F(ProjectFileTest, LoadedSectionSkipsWhatNoLongerLoadsAndTakesTheLastReferenceFlag)
{
    database[11] = {5, "HEAD A"};
    database[12] = {2, "HEAD B"};
    database[13] = {4, "MAP"};
    database[14] = {6, "CARB"};
    WriteFile(dir / "L.PRJ",
              "[ID]\nPurpose = Corvex Project File\n[LOADED]\n"
              "TCnt = 5\n"
              "T1ID = 99\nT1RTag = -1\nT1Tag = -1\n"  // gone from the database
              "T2File = " +
                  path("gone.KD3") +
                  "\nT2Nam = X\nT2Kind = 5\nT2inDB = 0\n"  // no such file
                  "T3Kind = 5\nT3ID = 11\nT3RTag = -1\n"
                  "T4Kind = 2\nT4ID = 12\nT4RTag = -1\nT4Tag = -1\n"
                  "T5Kind = 2\nT5ID = 11\n"  // kind changed: refused
                  "MapTests Loaded = 1\nMT1ID = 13\nMT1Tag = -1\n"
                  "CarbTests Loaded = 1\nCT1ID = 14\n");
    auto s = freshState();
    ASSERT_TRUE(ProjectFileRw(*s, path("L.PRJ"), true, false));
    ASSERT_EQ(s->LoadedHeadTests.Count(), 2);
    EXPECT_EQ(s->LoadedHeadTests.Item(1)->Name(), "HEAD A");
    EXPECT_EQ(s->LoadedHeadTests.Item(2)->Name(), "HEAD B");
    EXPECT_EQ(s->HeadRefIndex, 2);  // both flags set: the later one wins
    EXPECT_FALSE(s->HeadTestEntries.Item(1).Tag);
    EXPECT_TRUE(s->HeadTestEntries.Item(2).Tag);
    ASSERT_EQ(s->LoadedMapTests.Count(), 1);
    EXPECT_TRUE(s->MapTestEntries.Item(1).Tag);
    ASSERT_EQ(s->LoadedCarbTests.Count(), 1);
    EXPECT_EQ(s->CarbRefIndex, 1);
    EXPECT_EQ(s->CarbTestEntries.Item(1).ListName, "");

    ASSERT_TRUE(ProjectFileRw(*s, path("L2.PRJ"), false, false));
    const std::string text = ReadFile(dir / "L2.PRJ");
    EXPECT_NE(text.find("[LOADED]\nTCnt = 2\nT1Nam = HEAD A\nT1Kind = 5\nT1ID = 11\n"
                        "T2Nam = HEAD B\nT2Kind = 2\nT2Tag = -1\nT2RTag = -1\nT2ID = 12\n"
                        "MapTests Loaded = 1\nMT1Nam = MAP\nMT1Tag = -1\nMT1ID = 13\n"
                        "CarbTests Loaded = 1\nCT1Nam = CARB\nCT1RTag = -1\nCT1ID = 14\n"),
              std::string::npos)
        << text;
}

// A damaged test whose reader throws a library exception is skipped like any
// test that no longer loads; the project's settings and other tests stay.
// Tests from the database, from a ".KD" file and from a ".KD3" file (plain,
// averaged and totaled, in all three lists) are all back after a write and
// a read of the project file, with their tags and references; so are those
// of a project file written before exchange-file tests kept their kind.
TEST_F(ProjectFileTest, TestsFromExchangeFilesComeBackAtTheNextStart)
{
    TestReaders() = DefaultTestReaders();
    auto example = [](const char* name) { return TestFromJsonText(ReadFile(fs::path(BRANTEL_TEST_DATA) / name)); };
    const std::string db = path("BN Tests.mdb");
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(db));
    FlowTest lift = example("lift-bench2.json"), map = example("portmap-20regions.json"),
             carb = example("carb-2venturi.json");
    FlowTest inDb;
    inDb.Clone(lift);
    KDDatabase::SaveTest(inDb, db, true);
    FlowTest kd2;
    kd2.Clone(lift);
    kd2.SetPathFile(path("OLD.KD"));
    ASSERT_EQ(W2DataFile(kd2), 0);
    struct Kd3Test {
        const FlowTest* from;
        const char* name;
        bool averaged, totaled;
    };
    for (const Kd3Test& k :
         {Kd3Test{&lift, "PLAIN", false, false}, Kd3Test{&lift, "AVG", true, false}, Kd3Test{&lift, "TOT", false, true},
          Kd3Test{&map, "MAPAVG", true, false}, Kd3Test{&carb, "CARBTOT", false, true}}) {
        FlowTest t;
        t.Clone(*k.from);
        t.SetName(k.name);
        t.Condition.AveragedTest = k.averaged;
        t.Condition.TotaledTest = k.totaled;
        t.SetPathFile(path("NEW.KD3"));
        std::string why;
        ASSERT_EQ(W3DataFile(t, &why), 0) << why;
    }

    auto s = freshState();
    s->TestDatabasePath = db;
    auto load = [&](const std::string& file, const std::string& name, std::int32_t kind, bool fromDb, int id) {
        ASSERT_EQ(LoadKDTest(*s, file, name, kind, fromDb, id), 0) << file << " " << name;
    };
    load("", "", kAnyTestKind, true, inDb.TestID);
    load(path("OLD.KD"), "", -1, false, 0);
    load(path("NEW.KD3"), "PLAIN", 5, false, 0);
    load(path("NEW.KD3"), "AVG", 105, false, 0);
    load(path("NEW.KD3"), "TOT", 205, false, 0);
    load(path("NEW.KD3"), "MAPAVG", 104, false, 0);
    load(path("NEW.KD3"), "CARBTOT", 206, false, 0);
    s->HeadTestEntries.Item(2).Tag = false;
    LoadedTests(*s, LoadedListKind::Head).SetReferenceIndex(5);

    ASSERT_TRUE(ProjectFileRw(*s, path("P.PRJ"), false, false));
    auto again = freshState();
    again->TestDatabasePath = db;
    ASSERT_TRUE(ProjectFileRw(*again, path("P.PRJ"), true, true));
    for (LoadedListKind list : {LoadedListKind::Head, LoadedListKind::Map, LoadedListKind::Carb}) {
        auto before = LoadedTests(*s, list), after = LoadedTests(*again, list);
        ASSERT_EQ(after.Count(), before.Count()) << ReadFile(dir / "P.PRJ");
        EXPECT_EQ(after.ReferenceIndex(), before.ReferenceIndex());
        for (int n = 1; n <= before.Count(); ++n) {
            EXPECT_TRUE(after.Test(n)->SameAs(*before.Test(n))) << before.Test(n)->Name();
            EXPECT_EQ(after.Entry(n).Tag, before.Entry(n).Tag) << before.Test(n)->Name();
        }
    }
    EXPECT_EQ(again->LoadedHeadTests.Count(), 5);

    // As the earlier writer put them: each test under its plain kind.
    WriteFile(dir / "OLD.PRJ", "[ID]\nPurpose = Corvex Project File\n[LOADED]\nTCnt = 2\n"
                               "T1File = " +
                                   path("OLD.KD") +
                                   "\nT1Nam = OLD\nT1Kind = 5\nT1inDB = 0\n"
                                   "T2File = " +
                                   path("NEW.KD3") +
                                   "\nT2Nam = TOT\nT2Kind = 5\nT2inDB = 0\n"
                                   "MapTests Loaded = 1\nMT1File = " +
                                   path("NEW.KD3") +
                                   "\nMT1Nam = MAPAVG\nMT1inDB = 0\n"
                                   "CarbTests Loaded = 1\nCT1File = " +
                                   path("NEW.KD3") + "\nCT1Nam = CARBTOT\nCT1inDB = 0\n");
    auto old = freshState();
    ASSERT_TRUE(ProjectFileRw(*old, path("OLD.PRJ"), true, true));
    ASSERT_EQ(old->LoadedHeadTests.Count(), 2);
    EXPECT_EQ(old->LoadedHeadTests.Item(1)->PathFile(), path("OLD.KD"));
    EXPECT_TRUE(old->LoadedHeadTests.Item(2)->Condition.TotaledTest);
    ASSERT_EQ(old->LoadedMapTests.Count(), 1);
    EXPECT_TRUE(old->LoadedMapTests.Item(1)->Condition.AveragedTest);
    ASSERT_EQ(old->LoadedCarbTests.Count(), 1);
    EXPECT_TRUE(old->LoadedCarbTests.Item(1)->Condition.TotaledTest);
}

TEST_F(ProjectFileTest, TestWhoseReaderThrowsIsSkippedAndTheSettingsKept)
{
    database[11] = {5, "GOOD"};
    TestReaders().ReadDatabaseTest = [this](const std::string&, std::int32_t id, FlowTest& t) -> std::int16_t {
        if (id == 66) throw std::out_of_range("record index");
        t.Condition.Kind = database.at(id).Kind;
        t.Condition.Name = database.at(id).Name;
        return 0;
    };
    WriteFile(dir / "T.PRJ", "[ID]\nPurpose = Corvex Project File\n[GRAPH]\nGridTh = 7\n[LOADED]\nTCnt = 2\n"
                             "T1Kind = 5\nT1ID = 66\nT2Kind = 5\nT2ID = 11\n");
    auto s = freshState();
    ASSERT_TRUE(ProjectFileRw(*s, path("T.PRJ"), true, true));
    EXPECT_EQ(s->Prj.GridTh, 7);
    ASSERT_EQ(s->LoadedHeadTests.Count(), 1);
    EXPECT_EQ(s->LoadedHeadTests.Item(1)->Name(), "GOOD");
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(ProjectFileTest, ReferenceThatNoLongerLoadsFallsBackToTheFirstTest)
{
    database[11] = {5, "A"};
    database[12] = {5, "B"};
    WriteFile(dir / "R.PRJ", "[ID]\nPurpose = Corvex Project File\n[LOADED]\nTCnt = 3\nT1Kind = 5\nT1ID = 11\n"
                             "T2Kind = 5\nT2ID = 12\nT3Kind = 5\nT3ID = 77\nT3RTag = -1\n");
    auto s = freshState();
    ASSERT_TRUE(ProjectFileRw(*s, path("R.PRJ"), true, false));
    SelectCurrentReferences(*s);
    EXPECT_EQ(s->HeadRefIndex, 1);
    EXPECT_EQ(s->HeadReference, s->LoadedHeadTests.Item(1));
}

// Curve keys carry the curve names. A user on CMM with a renamed auxiliary
// curve keeps the tags and colours of those curves across a restart, although
// start-up builds the curve lists before the project file names the unit.
TEST_F(ProjectFileTest, MetricUserKeepsFlowAndAuxiliaryCurveSettings)
{
    auto s = freshState(2);
    s->UnitSystem = 2;
    s->Prj.AuxName = "FUEL";
    RenameCurvesForSettings(ScopeOf(*s));
    auto named = [](AppState& st, const std::string& name) -> CurveListEntry& {
        for (auto& e : st.HeadCurves)
            if (e.Name == name) return e;
        throw std::runtime_error("no curve " + name);
    };
    named(*s, "ACMM").Tag = true;
    named(*s, "ACMM").Color = 255;
    named(*s, "FUEL").Tag = true;
    ASSERT_TRUE(ProjectFileRw(*s, path("M.PRJ"), false, false));
    EXPECT_NE(ReadFile(dir / "M.PRJ").find("ACMMTag = -1\nACMMClr = 255\n"), std::string::npos);

    auto restarted = freshState(0);  // lists built in CFM with "EXTRA"
    ASSERT_TRUE(ProjectFileRw(*restarted, path("M.PRJ"), true, true));
    EXPECT_TRUE(named(*restarted, "ACMM").Tag);
    EXPECT_EQ(named(*restarted, "ACMM").Color, 255u);
    EXPECT_TRUE(named(*restarted, "FUEL").Tag);

    // The same file read by a CFM user: the CMM keys are not found, the
    // actual-flow curve keeps its default colour.
    WriteFile(dir / "M2.PRJ", "[ID]\nPurpose = Corvex Project File\n[C LIST]\nACMMClr = 255\n");
    auto cfm = freshState(0);
    ASSERT_TRUE(ProjectFileRw(*cfm, path("M2.PRJ"), true, false));
    EXPECT_EQ(named(*cfm, "ACFM").Color, DefaultCurveColour(2));
}

TEST_F(ProjectFileTest, WriteToAMissingFolderFailsAndIsReported)
{
    auto s = freshState();
    EXPECT_FALSE(ProjectFileRw(*s, path("no/such/X.PRJ"), false, false));
    EXPECT_FALSE(messages.Shown.empty());
}
