#include "shell/ProjectFile.h"

#include "platform/Messages.h"
#include "platform/Profile.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "shell/Startup.h"
#include "shell/TestLoading.h"

#include <cctype>
#include <filesystem>

namespace brantel {

namespace {

std::function<int(int)>& titleLength()
{
    static std::function<int(int)> fn;
    return fn;
}

// Keys of one loaded test: prefix ("T", "MT", "CT") + position + name. The
// "Kind" key is written only when it differs from the list's default, so a
// port-map test has one only when it is an averaged or totaled test from a
// version 3 file.
struct LoadedListKeys {
    const char* Prefix;
    const char* CountKey;
    std::int32_t DefaultKind;  // the kind a test without a "Kind" key is loaded by
    bool HasRefTag;
    LoadedListKind List;
};

constexpr LoadedListKeys kHeadKeys{"T", "TCnt", TestKind::Unset, true, LoadedListKind::Head};
constexpr LoadedListKeys kMapKeys{"MT", "MapTests Loaded", TestKind::PortMap, false, LoadedListKind::Map};
constexpr LoadedListKeys kCarbKeys{"CT", "CarbTests Loaded", TestKind::Carburetor, true, LoadedListKind::Carb};

std::string key(const LoadedListKeys& k, int n, const char* name) { return k.Prefix + std::to_string(n) + name; }

// 2 or 3 for the exchange file at path, by its signature, else by its
// extension (a file out of reach now may be back at the next start).
int exchangeVersion(const std::string& path)
{
    const TestReaderSet& readers = TestReaders();
    return readers.ExchangeVersion ? readers.ExchangeVersion(path) : 0;
}

int exchangeVersionOf(const std::string& path)
{
    if (const int version = exchangeVersion(path); version != 0) return version;
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".KD" ? 2 : 3;
}

// The kind under which LoadKDTest finds the test again: a database test by
// its stored kind; a test from an exchange file by ExchangeLift (a version 2 file,
// whatever kind it holds) or by its full kind (a version 3 file lists an
// averaged or totaled test under its kind plus 100 or 200).
std::int32_t kindToLoadBy(const FlowTest& t)
{
    if (t.InDB || t.PathFile().empty()) return t.Condition.Kind;
    return exchangeVersionOf(t.PathFile()) == 2 ? TestKind::ExchangeLift : t.Condition.FullTestKind();
}

// Project files written before the rule above named an exchange-file test by
// its plain kind: a version 2 file's test by 5 or 10, an averaged or totaled
// version 3 test without its hundreds. Such a kind is turned into the one the
// file lists the test under.
std::int32_t exchangeKindOfOlderEntry(const std::string& file, const std::string& name, std::int32_t kind)
{
    const int version = exchangeVersion(file);
    if (version == 2) return TestKind::ExchangeLift;
    if (version != 3 || kind < 0 || kind >= TestKind::AveragedOffset) return kind;
    const TestReaderSet& readers = TestReaders();
    if (!readers.Version3KindsOf) return kind;
    const std::vector<std::int32_t> kinds = readers.Version3KindsOf(file, name);
    for (const std::int32_t listed : kinds)
        if (listed == kind) return kind;
    for (const std::int32_t listed : kinds) {
        const std::int32_t hundreds = listed - kind;
        if (hundreds == TestKind::AveragedOffset || hundreds == TestKind::TotaledOffset ||
            hundreds == TestKind::AveragedOffset + TestKind::TotaledOffset)
            return listed;
    }
    return kind;
}

void readLoadedList(AppState& s, const ProfileSection& sec, const LoadedListKeys& k, bool onStartUp)
{
    const int count = sec.Int16(k.CountKey, 0);
    for (int n = 1; n <= count; ++n) {
        const std::string file = sec.Text(key(k, n, "File"));
        const std::string name = sec.Text(key(k, n, "Nam"));
        std::int32_t kind = sec.Int32(key(k, n, "Kind"), k.DefaultKind);
        const bool inDB = sec.Bool(key(k, n, "inDB"), true);
        const std::int32_t id = sec.Int32(key(k, n, "ID"), -1);
        if (file.empty() && !inDB) continue;
        if (!inDB && kind != TestKind::ExchangeLift) kind = exchangeKindOfOlderEntry(file, name, kind);
        if (onStartUp) StartupStatus("LOADING:  " + file);
        const int before[3] = {s.LoadedHeadTests.Count(), s.LoadedMapTests.Count(), s.LoadedCarbTests.Count()};
        if (LoadKDTest(s, file, name, kind, inDB, id) != 0) continue;  // no longer loads: skipped
        // The test is now the last of the list of its kind.
        const LoadedListKind grown = s.LoadedMapTests.Count() > before[1]    ? LoadedListKind::Map
                                     : s.LoadedCarbTests.Count() > before[2] ? LoadedListKind::Carb
                                                                             : LoadedListKind::Head;
        LoadedTestListModel list(s, grown);
        if (list.Empty() || (grown == LoadedListKind::Head && s.LoadedHeadTests.Count() == before[0])) continue;
        list.Entry(list.Count()).Tag = sec.Bool(key(k, n, "Tag"), false);
        if (k.HasRefTag && list.HasReference() && sec.Bool(key(k, n, "RTag"), false))
            list.SetReferenceIndex(list.Count());
    }
}

void writeLoadedList(AppState& s, ProfileSectionWriter& w, const LoadedListKeys& k)
{
    LoadedTestListModel list(s, k.List);
    w.Int(k.CountKey, list.Count());
    for (int n = 1; n <= list.Count(); ++n) {
        const FlowTest& t = *list.Test(n);
        const bool tag = list.Entry(n).Tag;
        if (!t.PathFile().empty()) w.Text(key(k, n, "File"), t.PathFile());
        if (!t.Name().empty()) w.Text(key(k, n, "Nam"), t.Name());
        if (const std::int32_t kind = kindToLoadBy(t); kind != k.DefaultKind) w.Int(key(k, n, "Kind"), kind);
        if (tag) w.Bool(key(k, n, "Tag"), true);
        if (k.HasRefTag && list.ReferenceIndex() == n) w.Bool(key(k, n, "RTag"), true);
        if (t.TestID != -1) w.Int(key(k, n, "ID"), t.TestID);
        if (!t.InDB) w.Bool(key(k, n, "inDB"), false);
    }
}

// The section's entries followed by the entries of the settings as they are
// now (those that differ from their keys' defaults): the first entry of a key
// wins, so a key the file has takes the file's value and any other key the
// value it has now instead of its key's default.
ProfileSection overCurrentValues(const ProfileSection& sec, const SettingsScope& scope,
                                 const std::vector<std::vector<SettingKey>>& keyLists)
{
    std::vector<std::string> lines;
    for (const ProfileEntry& e : sec.Entries()) lines.push_back(e.Key + " = " + e.Value);
    for (const auto& keys : keyLists) {
        ProfileSectionWriter w;
        WriteSectionKeys(scope, keys, w);
        for (const ProfileEntry& e : w.Entries()) lines.push_back(e.Key + " = " + e.Value);
    }
    return ProfileSection::Parse(lines);
}

void readLoaded(AppState& s, const SettingsScope& scope, ProfileSection sec, bool onStartUp, bool overDefaults)
{
    if (overDefaults) {
        std::vector<std::vector<SettingKey>> keyLists;
        for (int part = 0; part <= 4; ++part) keyLists.push_back(LoadedSectionKeys(part));
        sec = overCurrentValues(sec, scope, keyLists);
    }
    LoadedTests(s, LoadedListKind::Head).Clear();
    LoadedTests(s, LoadedListKind::Map).Clear();
    LoadedTests(s, LoadedListKind::Carb).Clear();
    ReadSectionKeys(scope, LoadedSectionKeys(0), sec);
    readLoadedList(s, sec, kHeadKeys, onStartUp);
    ReadSectionKeys(scope, LoadedSectionKeys(1), sec);
    readLoadedList(s, sec, kMapKeys, onStartUp);
    ReadSectionKeys(scope, LoadedSectionKeys(2), sec);
    readLoadedList(s, sec, kCarbKeys, onStartUp);
    ReadSectionKeys(scope, LoadedSectionKeys(3), sec);
    ReadSectionKeys(scope, LoadedSectionKeys(4), sec);
}

std::vector<ProfileEntry> writeLoaded(AppState& s, const SettingsScope& scope)
{
    ProfileSectionWriter w;
    WriteSectionKeys(scope, LoadedSectionKeys(0), w);
    writeLoadedList(s, w, kHeadKeys);
    WriteSectionKeys(scope, LoadedSectionKeys(1), w);
    writeLoadedList(s, w, kMapKeys);
    WriteSectionKeys(scope, LoadedSectionKeys(2), w);
    writeLoadedList(s, w, kCarbKeys);
    WriteSectionKeys(scope, LoadedSectionKeys(3), w);
    WriteSectionKeys(scope, LoadedSectionKeys(4), w);
    return w.Entries();
}

bool isSettingsSection(const std::string& section) { return section != "ID" && section != "LOADED"; }

bool readProject(AppState& s, const std::string& path, bool onStartUp)
{
    if (onStartUp) StartupStatus("READING PROJECT FILE");
    const ProfileFile file = ProfileFile::Load(path);
    SettingsScope scope = ScopeOf(s);
    bool foreign = false;
    if (file.Section("ID").Text("Purpose") != kProjectPurpose) {
        Beep();
        WarningBox(ForeignProjectMessage(path, onStartUp));
        // Later opens change nothing.
        if (!onStartUp) return false;
        // At start-up reading goes on: every key takes the file's value where
        // present, and otherwise the value a fresh start gives it (the
        // program's defaults, which differ from some keys' own defaults).
        foreign = true;
        DefaultIniValues(scope);
    }
    for (const std::string& section : ProjectSectionOrder()) {
        if (!isSettingsSection(section)) continue;
        // Curve keys carry the curve names, which follow the unit system and
        // the auxiliary name just read from "GRAPH": name the curves first so
        // a metric user's tags and colours are found.
        if (section == "C LIST") RenameCurvesForSettings(scope);
        const std::vector<SettingKey> keys = SectionKeys(section);
        ReadSectionKeys(scope, keys,
                        foreign ? overCurrentValues(file.Section(section), scope, {keys}) : file.Section(section));
        if (section == "OTHER") s.CurrentCondition.SetHRatio();
    }
    readLoaded(s, scope, file.Section("LOADED"), onStartUp, foreign);
    if (onStartUp) StartupStatus("INITIALIZING");
    CheckSettingsAfterRead(s.Prj);
    return true;
}

void writeProject(AppState& s, const std::string& path)
{
    // Sections the program does not know stay as they are.
    ProfileFile file = ProfileFile::Load(path);
    SettingsScope scope = ScopeOf(s);
    for (const std::string& section : ProjectSectionOrder()) {
        if (section == "ID") {
            file.ReplaceSection("ID", {{"Purpose", kProjectPurpose}});
        } else if (section == "LOADED") {
            file.ReplaceSection("LOADED", writeLoaded(s, scope));
        } else {
            ProfileSectionWriter w;
            WriteSectionKeys(scope, SectionKeys(section), w);
            file.ReplaceSection(section, w.Entries());
        }
    }
    file.Save(path);
}

}  // namespace

SettingsScope ScopeOf(AppState& s)
{
    SettingsScope scope;
    scope.Prj = &s.Prj;
    scope.UnitSystem = &s.UnitSystem;
    scope.CarbDeprInMercury = &s.CarbDeprInMercury;
    scope.NextTestName = &s.NextTestName;
    scope.CurrentSetupID = &s.CurrentSetupID;
    scope.CurrentCustomerID = &s.CurrentCustomerID;
    scope.CurrentOperator = &s.CurrentOperator;
    scope.CurrentCondition = &s.CurrentCondition;
    scope.AppDir = s.AppDir;
    scope.DataRoot = s.DataRoot;
    scope.ConfigDir = s.ConfigDir;
    scope.HeadCurves = &s.HeadCurves;
    scope.CarbCurves = &s.CarbCurves;
    scope.TestFieldTitleLength = titleLength();
    return scope;
}

void DefaultIniValues(AppState& state) { DefaultIniValues(ScopeOf(state)); }

std::string ForeignProjectMessage(const std::string& path, bool onStartUp)
{
    std::string text = path + " is not a Corvex or Brantel project file.";
    if (onStartUp) text += "\r\nUsing default values";
    return text;
}

bool ProjectFileRw(AppState& state, const std::string& path, bool read, bool onStartUp)
{
    ETracker trk("ProjectFile", "ProjectFileRw");
    try {
        if (read) return readProject(state, path, onStartUp);
        writeProject(state, path);
        return true;
    } catch (...) {
        ErrorTrace().Report(trk);
        return false;
    }
}

void SetTestFieldTitleLength(std::function<int(int code)> fn) { titleLength() = std::move(fn); }

}  // namespace brantel
