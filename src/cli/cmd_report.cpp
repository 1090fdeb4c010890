// brantel-cli "report": a report of stored tests, exactly as the Report
// window shows it, or saved as a text or PDF file.
//
//   report DB ID... --def N|notes|ie [--reference ID] [--unit-system N]
//          [--project FILE] [--out FILE.txt|FILE.pdf]
//
// --def N is a report code: 0-9 the single-test definitions, 10-19 compare
// data, 20-29 compare area, 30-59 the same for carburetor tests. The tests
// are loaded in the order given and all shown; a single-test report is about
// the first of its list. "notes" reports the notes of the first test's list;
// "ie" takes the tests given as intake 1, intake 2, exhaust 1, exhaust 2
// (an ID of -1 leaves a slot empty). The report definitions and settings are
// the project file's, or the program's defaults.
#include <iostream>
#include <memory>

#include "cli/Cli.h"
#include "database/KDDatabase.h"
#include "platform/Paths.h"
#include "reports/ReportFiles.h"
#include "reports/TestReports.h"
#include "shell/ProjectFile.h"
#include "shell/TestLoading.h"

namespace brantel::cli {
namespace {

std::unique_ptr<AppState> makeState(const std::string& database, const Args& args)
{
    auto s = std::make_unique<AppState>();
    ProgramPaths paths = ResolveProgramPaths(std::nullopt);
    s->AppDir = paths.AppDir;
    s->DataRoot = paths.DataRoot;
    s->ConfigDir = paths.ConfigDir;
    s->TestDatabasePath = database;
    s->HeadCurves = MakeCurveList(false, 0);
    s->CarbCurves = MakeCurveList(true, 0);
    DefaultIniValues(*s);
    if (const auto project = args.option("--project")) {
        if (!ProjectFileRw(*s, *project, true, false)) throw std::runtime_error("cannot read project file " + *project);
        // Only the tests named on the command line are reported.
        for (auto kind : {LoadedListKind::Head, LoadedListKind::Map, LoadedListKind::Carb})
            LoadedTests(*s, kind).Clear();
        s->TestDatabasePath = database;
    }
    if (args.has("--unit-system")) {
        const long system = args.integer("--unit-system");
        if (system < 0 || system > 3) throw UsageError("--unit-system: must be 0 to 3");
        s->UnitSystem = std::int32_t(system);
    }
    RenameFlowCurves(s->HeadCurves, s->CarbCurves, s->UnitSystem);
    return s;
}

TestPtr loadTest(AppState& s, long id, bool shown)
{
    std::int32_t kind = kAnyTestKind;
    const std::int16_t flag = LoadKDTest(s, s.TestDatabasePath, "", kind, true, std::int32_t(id));
    if (flag != 0)
        throw std::runtime_error("test " + std::to_string(id) + " could not be read (error flag " +
                                 std::to_string(flag) + ")");
    for (auto listKind : {LoadedListKind::Head, LoadedListKind::Map, LoadedListKind::Carb}) {
        LoadedTestListModel list(s, listKind);
        if (!list.Empty() && list.Test(list.Count())->TestID == id && list.CurrentRow() == list.Count()) {
            list.Entry(list.Count()).Tag = shown;
            return list.Test(list.Count());
        }
    }
    return nullptr;
}

// The reference test: one of those given, else loaded on its own (not shown).
void chooseReference(AppState& s, long id)
{
    for (auto listKind : {LoadedListKind::Head, LoadedListKind::Carb}) {
        LoadedTestListModel list(s, listKind);
        for (int n = 1; n <= list.Count(); ++n)
            if (list.Test(n)->TestID == id) return list.SetReferenceIndex(n);
    }
    const TestPtr t = loadTest(s, id, false);
    const auto listKind = ListKindOfTestKind(t ? t->Condition.Kind : 0);
    LoadedTestListModel list(s, listKind);
    if (list.HasReference()) list.SetReferenceIndex(list.Count());
}

int reportCode(const std::string& def, const AppState& s)
{
    if (def == "ie") return kReportIntakeExhaust;
    if (def == "notes") {
        if (!s.LoadedHeadTests.Empty()) return kReportNotesHead;
        if (!s.LoadedCarbTests.Empty()) return kReportNotesCarb;
        return kReportNotesMap;
    }
    const long code = parseInteger(def, "--def");
    if (code < 0 || code > 59) throw UsageError("--def: must be a report code from 0 to 59, notes or ie");
    return int(code);
}

void loadTests(AppState& s, const std::vector<long>& ids, bool ie)
{
    if (!ie) {
        for (long id : ids) loadTest(s, id, true);
        return;
    }
    std::int32_t* slots[4] = {&s.Prj.IER_I1, &s.Prj.IER_I2, &s.Prj.IER_E1, &s.Prj.IER_E2};
    for (size_t i = 0; i < 4; ++i) {
        *slots[i] = i < ids.size() ? std::int32_t(ids[i]) : -1;
        if (i < ids.size() && ids[i] >= 0) loadTest(s, ids[i], true);
    }
}

std::string withLineFeeds(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

int runReport(const std::vector<std::string>& words)
{
    const Args args(words);
    args.allowOnly({"--def", "--reference", "--unit-system", "--project", "--out"}, 1000);
    const std::string database = args.positionalAt(0, "DB");
    if (args.positional().size() < 2) throw UsageError("missing ID");
    const std::string def = args.required("--def");
    if (def != "notes" && def != "ie") reportCode(def, AppState());  // refuse a bad code before any work
    std::vector<long> ids;
    for (size_t i = 1; i < args.positional().size(); ++i) ids.push_back(parseInteger(args.positional()[i], "ID"));
    auto s = makeState(database, args);
    KDDatabase::ReadCustomDataNames(database);
    loadTests(*s, ids, def == "ie");
    if (const auto ref = args.option("--reference")) chooseReference(*s, parseInteger(*ref, "--reference"));
    s->HeadCurrentRow = s->CarbCurrentRow = s->MapCurrentRow = 1;
    SelectCurrentReferences(*s);
    const int code = reportCode(def, *s);
    ReportBuilder b(*s);
    if (!BuildReport(b, code)) return 1;
    if (const auto out = args.option("--out")) {
        SaveReport(*out, *s, code, b.ReportText);
        return 0;
    }
    std::cout << withLineFeeds(b.ReportText);
    return 0;
}

const CommandRegistrar reportCommand(
    "report",
    "DB ID... --def N|notes|ie [--reference ID] [--unit-system N] [--project FILE] [--out FILE.txt|FILE.pdf]  "
    "a report of stored tests as the Report window shows it (N: report code 0-59)",
    runReport);

}  // namespace
}  // namespace brantel::cli
