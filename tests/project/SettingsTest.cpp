// The settings key table: its consistency, the defaults, the read rules and
// the checks after reading.
#include "shell/Settings.h"

#include <gtest/gtest.h>

#include <set>

using namespace brantel;

namespace {

// Each test builds its own Fixture. Members initialise in declaration order, so `st` exists before
// `scope` is taken from it. The constructor applies every key default through that scope, so tests
// start from the key table's defaults and not from the start-up values.
struct Fixture {
    StandaloneSettings st;
    // The three directories reappear in derived defaults: "/data/" in NwTstF and TestDatabasePath,
    // "/cfg/" in SensorCalFilePath.
    SettingsScope scope = st.Scope("/opt/brantel/", "/data/", "/cfg/");
    Fixture() { ApplyKeyDefaults(scope); }
};

// Puts the body under a "[S]" header and returns that section, so a test can feed key lines to
// ReadSectionKeys without a file on disk.
ProfileSection sectionOf(const std::string& body) { return ProfileFile::FromText("[S]\n" + body).Section("S"); }

}  // namespace

TEST(SettingsTable, KeysUniquePerSectionAndTypesMatchFields)
{
    Fixture f;
    for (const std::string& section : ProjectSectionOrder()) {
        std::set<std::string> seen;
        // Recursive so that keys produced by an Expand function are checked like any other. A
        // std::function is used because a lambda cannot name itself.
        std::function<void(const std::vector<SettingKey>&)> visit = [&](const std::vector<SettingKey>& keys) {
            for (const SettingKey& k : keys) {
                // A key with Expand is only a placeholder. The keys it yields are checked in its
                // place, and its own Key and Type are not.
                if (k.Expand) {
                    visit(k.Expand(f.scope));
                    continue;
                }
                // insert().second is false when the name was already seen in this section, which
                // means a duplicate key.
                EXPECT_TRUE(seen.insert(k.Key).second) << section << ": " << k.Key;
                EXPECT_EQ(k.Section, section);
                SettingRef ref = k.Field(f.scope);
                // The SettingType value must equal the index of the field's SettingRef variant
                // alternative. The one exception is alternative 6, whose keys are declared as
                // Int32.
                size_t expected = ref.index() == 6 ? size_t(SettingType::Int32) : ref.index();
                EXPECT_EQ(size_t(k.Type), expected) << k.Key;
            }
        };
        visit(SectionKeys(section));
    }
}

// With every field at its key default, the writer must emit nothing for any section. Only values
// that differ from their default are written, so a key whose default disagrees with the field's
// initial value shows up here by name.
TEST(SettingsTable, EveryKeyAtDefaultWritesNothing)
{
    Fixture f;
    for (const std::string& section : ProjectSectionOrder()) {
        ProfileSectionWriter w;
        WriteSectionKeys(f.scope, SectionKeys(section), w);
        EXPECT_TRUE(w.Empty()) << section << " first: " << (w.Empty() ? "" : w.Entries()[0].Key);
    }
}

TEST(SettingsTable, SpotDefaults)
{
    Fixture f;
    const Settings& p = f.st.Prj;
    EXPECT_FLOAT_EQ(p.MapsPer, 3.01f);
    EXPECT_TRUE(p.Grids);
    EXPECT_EQ(p.AuxName, "EXTRA");
    EXPECT_EQ(p.TListW[0], 270);
    EXPECT_EQ(p.TListW[8], 700);
    EXPECT_EQ(p.KbdColOrd[29], 29);
    EXPECT_EQ(p.Lgnd[5], 9);
    EXPECT_FLOAT_EQ(p.IER_Lft[12], 0.6f);
    EXPECT_TRUE(p.CH[42]);
    EXPECT_FALSE(p.CH[41]);
    EXPECT_EQ(p.ShCol[4], 5);
    // Derived from the scope's data directory "/data/" with "DOS KD/" appended.
    EXPECT_EQ(p.NwTstF, "/data/DOS KD/");
    EXPECT_EQ(f.st.NextTestName, "TEST NO 000000");
    EXPECT_EQ(f.st.CurrentCondition.Kind, -100);
    EXPECT_FLOAT_EQ(f.st.CurrentCondition.Barometer, 29.92f);
    // The first curve, at index 0, takes colour number 1.
    EXPECT_EQ(f.st.HeadCurves[0].Color, DefaultCurveColour(1));
    EXPECT_EQ(p.Hdng.size(), 1u);
}

// DefaultIniValues overwrites some fields with start-up values that differ from the key defaults.
// Those fields then count as changed when written.
TEST(SettingsTable, DefaultIniValuesDiffersWhereTheProgramStartsDifferently)
{
    Fixture f;
    DefaultIniValues(f.scope);
    const Settings& p = f.st.Prj;
    EXPECT_FALSE(p.Grids);
    EXPECT_FLOAT_EQ(p.PcntDBot, -50);
    EXPECT_FLOAT_EQ(p.CfmRht, 400);
    EXPECT_EQ(p.TCol, (std::array<std::int16_t, 5>{5, 4, 6, 11, 12}));
    EXPECT_EQ(p.RepDefs[RepHeadArea][3].Co[4], 34);
    EXPECT_EQ(p.RepDefs[RepCarbData][9].XAx, 4);
    EXPECT_FLOAT_EQ(p.RepDefs[RepCarbData][0].Li[23], 120);
    EXPECT_FLOAT_EQ(p.RepDefs[RepHeadData][0].Li[23], 1.2f);
    EXPECT_EQ(f.st.TestDatabasePath, "/data/BN Tests.mdb");
    EXPECT_EQ(f.st.SensorCalFilePath, "/cfg/Corvex.cal");
    // The report definitions then differ from their keys' defaults and are written.
    ProfileSectionWriter w;
    WriteSectionKeys(f.scope, SectionKeys("REP DEF A"), w);
    EXPECT_FALSE(w.Empty());
}

TEST(SettingsRead, ReadRulesAndCodeShift)
{
    Fixture f;
    ReadSectionKeys(f.scope, SectionKeys("WINDOWS"), sectionOf("FontSz = 5\n"));
    // A font size of 5 is not kept on read; it becomes 9.
    EXPECT_EQ(f.st.Prj.FontSz, 9);
    ReadSectionKeys(f.scope, SectionKeys("REPORTS"), sectionOf("HdLnes = -7\nLgWd 2 = -3\n"));
    // A negative heading line count reads as -1, which leaves no heading lines, and a negative
    // legend width reads as 0.
    EXPECT_EQ(f.st.Prj.HdLnes, -1);
    EXPECT_TRUE(f.st.Prj.Hdng.empty());
    EXPECT_EQ(f.st.Prj.LgWd[2], 0);
    ReadSectionKeys(f.scope, SectionKeys("REPORTS"), sectionOf("HdLnes = 2\nHdng 0 = A\nHdng 2 = C\n"));
    // Hdng gets HdLnes + 1 entries, here indices 0 to 2. Index 1 has no key, so it stays empty.
    EXPECT_EQ(f.st.Prj.Hdng, (std::vector<std::string>{"A", "", "C"}));

    // Column positions 35..40 are stored shifted.
    ReadSectionKeys(f.scope, SectionKeys("REP DEF A"),
                    sectionOf("O0Co0 = 35\nO0Co1 = 36\nO0Co2 = 37\nO0Co3 = 40\nO0Co4 = 34\n"));
    // The stored codes 35, 36, 37 and 40 read as 39, 40, 35 and 38, while 34 is unchanged. The
    // remaining three columns keep their default of 0.
    EXPECT_EQ(f.st.Prj.RepDefs[0][0].Co, (std::array<std::int32_t, 8>{39, 40, 35, 38, 34, 0, 0, 0}));
    ProfileSectionWriter w;
    WriteSectionKeys(f.scope, SectionKeys("REP DEF A"), w);
    // Only the five columns that were set differ from their defaults. The written values are the
    // stored forms again, so the shift is undone on write.
    ASSERT_EQ(w.Entries().size(), 5u);
    EXPECT_EQ(w.Entries()[0].Value, "35");
    EXPECT_EQ(w.Entries()[2].Value, "37");
    EXPECT_EQ(w.Entries()[3].Value, "40");
}

TEST(SettingsRead, HumidityDefaultFollowsTheWeatherJustRead)
{
    Fixture f;
    ReadSectionKeys(f.scope, SectionKeys("OTHER"), sectionOf("Baro = 28\nDBlb = 80\nWBlb = 60\n"));
    // Humidity is recomputed from the wet bulb, dry bulb and barometer just read, in that argument
    // order.
    EXPECT_FLOAT_EQ(f.st.CurrentCondition.Humidity, RelativeHumidity(60, 80, 28));
    ProfileSectionWriter w;
    // The RH key's default follows the current weather, so the recomputed humidity equals it and
    // RH is not written.
    WriteSectionKeys(f.scope, SectionKeys("OTHER"), w);
    for (const auto& e : w.Entries()) EXPECT_NE(e.Key, "RH");  // still at its default
}

// Every case sets one or more out-of-range fields, runs CheckSettingsAfterRead, then checks the
// corrected or kept values. Examples: scales outside their range reset (LftScale 14 to 1, CXScale
// 5 to 6, while 7 is kept); GLay 11 becomes 1 and 5 becomes 0; list widths under 150 rise to 150.
TEST(SettingsCheck, TableOfCorrections)
{
    struct Case {
        const char* what;
        std::function<void(Settings&)> set;
        std::function<bool(const Settings&)> expect;
    };
    const Case cases[] = {
        {"LftScale 14", [](Settings& p) { p.LftScale = 14; }, [](const Settings& p) { return p.LftScale == 1; }},
        {"RhtScale 0", [](Settings& p) { p.RhtScale = 0; }, [](const Settings& p) { return p.RhtScale == 3; }},
        {"XScale 8", [](Settings& p) { p.XScale = 8; }, [](const Settings& p) { return p.XScale == 1; }},
        {"CXScale 5", [](Settings& p) { p.CXScale = 5; }, [](const Settings& p) { return p.CXScale == 6; }},
        {"CXScale 7 kept", [](Settings& p) { p.CXScale = 7; }, [](const Settings& p) { return p.CXScale == 7; }},
        {"CRhtScale 8", [](Settings& p) { p.CRhtScale = 8; }, [](const Settings& p) { return p.CRhtScale == 3; }},
        {"GLay 11", [](Settings& p) { p.GLay = 11; }, [](const Settings& p) { return p.GLay == 1; }},
        {"GLay 5", [](Settings& p) { p.GLay = 5; }, [](const Settings& p) { return p.GLay == 0; }},
        {"CLay -1", [](Settings& p) { p.CLay = -1; }, [](const Settings& p) { return p.CLay == 0; }},
        {"TListW 100", [](Settings& p) { p.TListW[3] = 100; }, [](const Settings& p) { return p.TListW[3] == 150; }},
        {"CListW0 149", [](Settings& p) { p.CListW[0] = 149; }, [](const Settings& p) { return p.CListW[0] == 150; }},
        {"curve row twice",
         [](Settings& p) {
             // Row 5 now appears twice, at index 1 and index 7, so the order is no permutation.
             // Each touched entry i goes back to i.
             p.HeadCurveRowOrd[1] = 5;
             p.HeadCurveRowOrd[5] = 1;
             p.HeadCurveRowOrd[7] = 5;
         },
         [](const Settings& p) {
             return p.HeadCurveRowOrd[1] == 1 && p.HeadCurveRowOrd[5] == 5 && p.HeadCurveRowOrd[7] == 7;
         }},
        {"valid permutation kept", [](Settings& p) { std::swap(p.KbdColOrd[1], p.KbdColOrd[29]); },
         [](const Settings& p) { return p.KbdColOrd[1] == 29 && p.KbdColOrd[29] == 1; }},
        {"order out of range",
         [](Settings& p) {
             // A 6 in the column order is out of range, and the order returns to identity.
             p.MapTestColOrd[0] = 6;
             p.MapTestColOrd[5] = 0;
         },
         [](const Settings& p) { return p.MapTestColOrd[0] == 0 && p.MapTestColOrd[5] == 5; }},
        {"cfm key defaults",
         [](Settings& p) {
             // The left value is not below the right, so the pair resets to 0 and 400.
             p.CfmLft = 400;
             p.CfmRht = 0;
         },
         [](const Settings& p) { return p.CfmLft == 0 && p.CfmRht == 400; }},
        {"carb cfm defaults",
         [](Settings& p) {
             // The inverted left/right pair resets to 0 and 600. The top/bottom pair, 0 below 400,
             // is already in order and is kept.
             p.CCfmLft = 400;
             p.CCfmRht = 0;
             p.CCfmTop = 400;
             p.CCfmBot = 0;
         },
         [](const Settings& p) { return p.CCfmLft == 0 && p.CCfmRht == 600 && p.CCfmBot == 0 && p.CCfmTop == 400; }},
        {"equal pair",
         [](Settings& p) {
             // An empty range, bottom equal to top, resets to 50 and 250.
             p.TempBot = 100;
             p.TempTop = 100;
         },
         [](const Settings& p) { return p.TempBot == 50 && p.TempTop == 250; }},
        {"mercury pair",
         [](Settings& p) {
             // Bottom above top resets the mercury pair to 0 and 3.
             p.HgBot = 5;
             p.HgTop = 1;
         },
         [](const Settings& p) { return p.HgBot == 0 && p.HgTop == 3; }},
        {"zoom",
         [](Settings& p) {
             // Only X is inverted, yet all four zoom bounds return to 0 and 1, including the valid
             // 0.1 to 0.9 in Y.
             p.X1Z = 0.5f;
             p.X2Z = 0.2f;
             p.Y1Z = 0.1f;
             p.Y2Z = 0.9f;
         },
         [](const Settings& p) { return p.X1Z == 0 && p.X2Z == 1 && p.Y1Z == 0 && p.Y2Z == 1; }},
        {"carb depression edges unchecked",
         [](Settings& p) {
             // CheckSettingsAfterRead leaves this inverted pair as it is.
             p.CDeprLft = 9;
             p.CDeprRht = 1;
         },
         [](const Settings& p) { return p.CDeprLft == 9 && p.CDeprRht == 1; }},
    };
    // A fresh Fixture per case, so one case's corrections cannot mask another's.
    for (const Case& c : cases) {
        Fixture f;
        c.set(f.st.Prj);
        CheckSettingsAfterRead(f.st.Prj);
        EXPECT_TRUE(c.expect(f.st.Prj)) << c.what;
    }
}
