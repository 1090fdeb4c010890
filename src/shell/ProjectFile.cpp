#include "shell/ProjectFile.h"

#include "platform/Messages.h"
#include "platform/Profile.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "shell/Startup.h"
#include "shell/TestLoading.h"

namespace brantel {

namespace {

std::function<int(int)>& titleLength() {
    static std::function<int(int)> fn;
    return fn;
}

// Keys of one loaded test: prefix ("T", "MT", "CT") + position + name.
struct LoadedListKeys {
    const char* Prefix;
    const char* CountKey;
    bool HasKind;             // "Kind" key (head and carburetor lists)
    std::int32_t DefaultKind; // 0 head, 4 port map (no key), 6 carburetor
    bool HasRefTag;
    LoadedListKind List;
};

constexpr LoadedListKeys kHeadKeys{"T", "TCnt", true, 0, true, LoadedListKind::Head};
constexpr LoadedListKeys kMapKeys{"MT", "MapTests Loaded", false, 4, false, LoadedListKind::Map};
constexpr LoadedListKeys kCarbKeys{"CT", "CarbTests Loaded", true, 6, true, LoadedListKind::Carb};

std::string key(const LoadedListKeys& k, int n, const char* name) { return k.Prefix + std::to_string(n) + name; }

void readLoadedList(AppState& s, const ProfileSection& sec, const LoadedListKeys& k, bool onStartUp) {
    const int count = sec.Int16(k.CountKey, 0);
    for (int n = 1; n <= count; ++n) {
        const std::string file = sec.Text(key(k, n, "File"));
        const std::string name = sec.Text(key(k, n, "Nam"));
        std::int32_t kind = k.HasKind ? sec.Int32(key(k, n, "Kind"), k.DefaultKind) : k.DefaultKind;
        const bool inDB = sec.Bool(key(k, n, "inDB"), true);
        const std::int32_t id = sec.Int32(key(k, n, "ID"), -1);
        if (file.empty() && !inDB) continue;
        if (onStartUp) StartupStatus("LOADING:  " + file);
        const int before[3] = {s.LoadedHeadTests.Count(), s.LoadedMapTests.Count(), s.LoadedCarbTests.Count()};
        if (LoadKDTest(s, file, name, kind, inDB, id) != 0) continue;   // no longer loads: skipped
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

void writeLoadedList(AppState& s, ProfileSectionWriter& w, const LoadedListKeys& k) {
    LoadedTestListModel list(s, k.List);
    w.Int(k.CountKey, list.Count());
    for (int n = 1; n <= list.Count(); ++n) {
        const FlowTest& t = *list.Test(n);
        const bool tag = list.Entry(n).Tag;
        if (!t.PathFile().empty()) w.Text(key(k, n, "File"), t.PathFile());
        if (!t.Name().empty()) w.Text(key(k, n, "Nam"), t.Name());
        if (k.HasKind && t.Condition.Kind != k.DefaultKind) w.Int(key(k, n, "Kind"), t.Condition.Kind);
        if (tag) w.Bool(key(k, n, "Tag"), true);
        if (k.HasRefTag && list.ReferenceIndex() == n) w.Bool(key(k, n, "RTag"), true);
        if (t.TestID != -1) w.Int(key(k, n, "ID"), t.TestID);
        if (!t.InDB) w.Bool(key(k, n, "inDB"), false);
    }
}

void readLoaded(AppState& s, const SettingsScope& scope, const ProfileSection& sec, bool onStartUp) {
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

std::vector<ProfileEntry> writeLoaded(AppState& s, const SettingsScope& scope) {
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

bool readProject(AppState& s, const std::string& path, bool onStartUp) {
    if (onStartUp) StartupStatus("READING PROJECT FILE");
    const ProfileFile file = ProfileFile::Load(path);
    if (file.Section("ID").Text("Purpose") != kProjectPurpose) {
        Beep();
        WarningBox(ForeignProjectMessage(path, onStartUp));
        // At start-up reading goes on: every key takes the file's value where
        // present and its default otherwise. Later opens change nothing.
        if (!onStartUp) return false;
    }
    SettingsScope scope = ScopeOf(s);
    for (const std::string& section : ProjectSectionOrder()) {
        if (!isSettingsSection(section)) continue;
        // Curve keys carry the curve names, which follow the unit system and
        // the auxiliary name just read from "GRAPH": name the curves first so
        // a metric user's tags and colours are found.
        if (section == "C LIST") RenameCurvesForSettings(scope);
        ReadSectionKeys(scope, SectionKeys(section), file.Section(section));
        if (section == "OTHER") s.CurrentCondition.SetHRatio();
    }
    readLoaded(s, scope, file.Section("LOADED"), onStartUp);
    if (onStartUp) StartupStatus("INITIALIZING");
    CheckSettingsAfterRead(s.Prj);
    return true;
}

void writeProject(AppState& s, const std::string& path) {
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

SettingsScope ScopeOf(AppState& s) {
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

std::string ForeignProjectMessage(const std::string& path, bool onStartUp) {
    std::string text = path + " is not a Corvex or Brantel project file.";
    if (onStartUp) text += "\r\nUsing default values";
    return text;
}

bool ProjectFileRw(AppState& state, const std::string& path, bool read, bool onStartUp) {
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
