// brantel-cli "project show" and "project defaults": the project file as the
// program reads it (every setting after the checks, the loaded tests with
// their reference flags), and a project file with every setting at its
// default.
#include <cstdlib>
#include <iostream>

#include "cli/Cli.h"
#include "model/Curves.h"
#include "platform/Json.h"
#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "shell/ProjectFile.h"
#include "shell/TestLoading.h"

namespace brantel::cli {
namespace {

// A state as start-up has it just before the project file is read, without
// touching the disk.
std::unique_ptr<AppState> makeState(const Args& args)
{
    // Builds the state fresh on each call, so nothing from an earlier command or from a previous
    // project carries over into what is shown or written.
    auto s = std::make_unique<AppState>();
    std::optional<std::string> root = args.option("--data-root");
    ProgramPaths paths = ResolveProgramPaths(root);
    s->AppDir = paths.AppDir;
    s->DataRoot = paths.DataRoot;
    s->ConfigDir = paths.ConfigDir;
    // With no --database, the file name is appended straight to DataRoot with no separator added,
    // so the path is only well-formed when DataRoot already ends in one.
    s->TestDatabasePath = args.option("--database").value_or(s->DataRoot + "BN Tests.mdb");
    s->HeadCurves = MakeCurveList(false, 0);
    s->CarbCurves = MakeCurveList(true, 0);
    DefaultIniValues(*s);
    return s;
}

// Turns a setting's stored text into a JSON value of its declared type. Int16 and Int32 fall
// through to the Real case, so every number is parsed as a real and emitted as a JSON number; text
// that does not parse becomes 0.0. Any other type is emitted as unescaped text.
json::Value typedValue(const SettingKey& key, const std::string& text)
{
    switch (key.Type) {
    case SettingType::Bool: return json::Value(ParseProfileBool(text));
    case SettingType::Int16:
    case SettingType::Int32:
    case SettingType::Real: return json::Value(ParseProfileReal(text).value_or(0.0));
    default: return json::Value(UnescapeProfileText(text));
    }
}

// Recursive: a key with an Expand function stands for the keys it returns for this scope, and
// those are written into the same object, flat rather than nested. The result is filled in place
// through into and also returned.
json::Value settingsJson(const SettingsScope& scope, const std::vector<SettingKey>& keys, json::Value& into)
{
    for (const SettingKey& k : keys) {
        if (k.Expand) {
            settingsJson(scope, k.Expand(scope), into);
            continue;
        }
        into.set(k.Key, typedValue(k, SettingValueText(scope, k)));
    }
    return into;
}

json::Value loadedJson(AppState& s, LoadedListKind kind)
{
    json::Value arr = json::Value::array();
    LoadedTestListModel list(s, kind);
    // Positions are 1-based, matching the list model's own indexing for Test and Entry.
    for (int n = 1; n <= list.Count(); ++n) {
        const FlowTest& t = *list.Test(n);
        json::Value v = json::Value::object();
        v.set("Position", n);
        v.set("File", t.PathFile());
        v.set("Name", t.Name());
        v.set("Kind", t.Condition.Kind);
        v.set("ID", t.TestID);
        v.set("InDB", t.InDB);
        v.set("Tag", list.Entry(n).Tag);
        v.set("ListName", list.Entry(n).ListName);
        // The Reference field is present only when the list has a reference, and then it is true
        // for the single entry whose position equals ReferenceIndex.
        if (list.HasReference()) v.set("Reference", list.ReferenceIndex() == n);
        arr.push(v);
    }
    return arr;
}

// The per-test entries as the file names them, loadable or not.
json::Value namedTestsJson(const ProfileSection& sec, const char* prefix, const char* countKey, bool hasRef)
{
    json::Value arr = json::Value::array();
    // The count comes from countKey and defaults to 0, which gives an empty array. Each entry's
    // keys are the prefix, its 1-based number and a suffix; prefix "MT" with n = 2 reads
    // "MT2File", "MT2Nam", "MT2ID" and so on.
    const int count = sec.Int16(countKey, 0);
    for (int n = 1; n <= count; ++n) {
        const std::string p = prefix + std::to_string(n);
        json::Value v = json::Value::object();
        v.set("File", sec.Text(p + "File"));
        v.set("Name", sec.Text(p + "Nam"));
        // Kind is written only for lists with references. A missing Kind defaults to 6 for "CT"
        // entries and to 0 for every other prefix.
        if (hasRef) v.set("Kind", sec.Int32(p + "Kind", std::string(prefix) == "CT" ? 6 : 0));
        v.set("ID", sec.Int32(p + "ID", -1));
        v.set("InDB", sec.Bool(p + "inDB", true));
        v.set("Tag", sec.Bool(p + "Tag", false));
        if (hasRef) v.set("RTag", sec.Bool(p + "RTag", false));
        arr.push(v);
    }
    return arr;
}

int runShow(const std::vector<std::string>& words)
{
    Args args(words);
    args.allowOnly({"--data-root", "--database"}, 1);
    const std::string path = args.positionalAt(0, "PATH");
    // While the guard lives, message boxes are captured instead of shown. A read failure can then
    // be reported on stderr, and boxes raised during a successful read are listed under Messages.
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    auto s = makeState(args);
    // The flags (true, false) read the file into the state; runDefaults passes false in the same
    // position to write it.
    if (!ProjectFileRw(*s, path, true, false)) {
        std::cerr << "brantel-cli project show: " << (boxes.Shown.empty() ? path + ": not read" : boxes.LastText())
                  << "\n";
        return 1;
    }
    // Runs before the loaded lists and the reference indices go into the output, so those reflect
    // the selection it makes.
    SelectCurrentReferences(*s);
    SettingsScope scope = ScopeOf(*s);
    json::Value settings = json::Value::object();
    for (const std::string& section : ProjectSectionOrder()) {
        if (section == "ID") continue;
        json::Value sec = json::Value::object();
        settingsJson(scope, section == "LOADED" ? SectionKeys("LOADED") : SectionKeys(section), sec);
        settings.set(section, sec);
    }
    // The file is read again straight from disk, independently of what ProjectFileRw loaded.
    // Comparing NamedTests with LoadedTests therefore shows which entries did not make it into the
    // lists.
    const ProfileSection loaded = ProfileFile::Load(path).Section("LOADED");
    json::Value named = json::Value::object();
    named.set("Head", namedTestsJson(loaded, "T", "TCnt", true));
    // The map list has no Kind or RTag entries and takes its count from "MapTests Loaded".
    named.set("Map", namedTestsJson(loaded, "MT", "MapTests Loaded", false));
    named.set("Carb", namedTestsJson(loaded, "CT", "CarbTests Loaded", true));
    json::Value tests = json::Value::object();
    tests.set("Head", loadedJson(*s, LoadedListKind::Head));
    tests.set("Map", loadedJson(*s, LoadedListKind::Map));
    tests.set("Carb", loadedJson(*s, LoadedListKind::Carb));
    json::Value out = json::Value::object();
    out.set("Path", path);
    out.set("Settings", settings);
    out.set("NamedTests", named);
    out.set("LoadedTests", tests);
    out.set("HeadRefIndex", int(s->HeadRefIndex));
    out.set("CarbRefIndex", int(s->CarbRefIndex));
    json::Value msgs = json::Value::array();
    for (const auto& m : boxes.Shown) msgs.push(m.Text);
    out.set("Messages", msgs);
    std::cout << out.dump(2) << "\n";
    return 0;
}

int runDefaults(const std::vector<std::string>& words)
{
    Args args(words);
    args.allowOnly({"--data-root"}, 1);
    const std::string path = args.positionalAt(0, "OUT.PRJ");
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    auto s = makeState(args);
    // Applies the defaults to every key before writing, so the file comes out with each setting at
    // its default rather than at the values from DefaultIniValues alone.
    ApplyKeyDefaults(ScopeOf(*s));
    if (!ProjectFileRw(*s, path, false, false)) {
        // Only the first line of the last captured message is printed; a multi-line box text would
        // otherwise spill over several lines of stderr.
        std::cerr << "brantel-cli project defaults: "
                  << (boxes.Shown.empty() ? path + ": not written"
                                          : boxes.LastText().substr(0, boxes.LastText().find('\n')))
                  << "\n";
        return 1;
    }
    json::Value out = json::Value::object();
    out.set("Path", path);
    out.set("Written", true);
    std::cout << out.dump(2) << "\n";
    return 0;
}

// Registration happens through the construction of these namespace-scope objects; the second
// argument is the usage line.
CommandRegistrar regShow("project show",
                         "PATH [--data-root DIR] [--database FILE]  every setting of a project file as read and "
                         "checked, and its loaded tests",
                         runShow);
CommandRegistrar regDefaults("project defaults",
                             "OUT.PRJ [--data-root DIR]  write a project file with every setting at its default",
                             runDefaults);

}  // namespace
}  // namespace brantel::cli
