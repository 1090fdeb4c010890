/*
 * Runs the program's start-up and shut-down as numbered steps, each recorded as a StepOutcome with
 * a status and a detail text. RunStartup builds the state (steps 2 to 7), makes the test database
 * ready (8), reads or creates the bench calibration (9), finds, reads and activates the project
 * file (10 to 13) and reads the sensor calibration (14). Most of the work goes through the
 * optional hooks of StartupHooks: a missing hook marks its step NotAvailable and start-up goes on.
 * An exception in a step is caught by runStep, reported with its trace and marked Failed, so later
 * steps still run. Only a test database that cannot be used ends start-up early; it sets
 * StartupAborted, and RunShutdown then does nothing.
 */
#include "shell/Startup.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "shell/ErrorTrace.h"
#include "shell/FileMisc.h"

namespace brantel {

namespace {

// Line separator inside the message-box texts built below.
const char* const kCR = "\r";
const char* const kFrmMain = "frmMain";

// Function-local static, so it exists before any caller uses it. It stays empty until
// SetStartupStatusSink is called, which is why StartupStatus tests it before calling.
std::function<void(const std::string&)>& statusSink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

// Keeps the latest status text even when no sink is set, for LastStartupStatus.
std::string& lastStatus()
{
    static std::string text;
    return text;
}

// Runs one step in its own trace frame. The body fills in the outcome's
// status and detail (Done by default); an error escaping it is reported with
// the trace and the step is marked Failed.
StepOutcome runStep(std::vector<StepOutcome>& outcomes, const std::string& proc, int number, const std::string& name,
                    const std::function<void(StepOutcome&)>& body)
{
    // The outcome keeps its default status unless the body or the catch below changes it.
    StepOutcome outcome;
    outcome.Number = number;
    outcome.Name = name;
    // The tracker frame is opened before the body runs, so the error report built in the catch
    // includes this step's proc label.
    ETracker trk(kFrmMain, proc);
    try {
        body(outcome);
    } catch (...) {
        outcome.Status = StepStatus::Failed;
        std::string message = ErrorTrace().Report(trk);
        outcome.Detail = message;
    }
    // Recorded whether or not the body raised. It is also returned, so callers can branch on
    // Status, as the lock check and the database creation do.
    outcomes.push_back(outcome);
    return outcome;
}

// For example, loadLabel(8) + "a" gives "MDIForm_Load 8a" as the trace label of the lock check.
std::string loadLabel(int number) { return "MDIForm_Load " + std::to_string(number); }

// Used as `return notAvailable(o, ...)` inside void step bodies: it sets the outcome and ends the
// body in one statement.
void notAvailable(StepOutcome& o, const std::string& what)
{
    o.Status = StepStatus::NotAvailable;
    o.Detail = what;
}

// The path defaults of the state. Kept apart from the settings defaults so a
// failed project-file read (which runs the settings defaults again) never
// moves the test database the program has already opened.
void applyPathDefaults(AppState& s)
{
    // These are plain concatenations onto the folders that InitialiseProgram set, so they must run
    // after it.
    s.BenchCalDatabasePath = s.DataRoot + kBenchCalDatabase;
    s.TestDatabasePath = s.DataRoot + kDefaultTestDatabase;
    s.SensorCalFilePath = s.ConfigDir + kSensorCalFile;
}

std::string prjFolder(const AppState& s) { return s.DataRoot + "PRJ/"; }

}  // namespace

const char* StepStatusName(StepStatus status)
{
    switch (status) {
    case StepStatus::Done: return "done";
    case StepStatus::Failed: return "failed";
    case StepStatus::NotAvailable: return "not available";
    case StepStatus::Aborted: return "aborted";
    }
    // Reached only by a value outside the four enumerators.
    return "?";
}

std::string DatabaseHeldMessage(const std::string& path)
{
    return "Test data database file, " + path + ", is not available." + kCR + "Another program may be using the file." +
           kCR + "Program aborted.";
}

std::string DatabaseNotCreatedMessage(const std::string& path)
{
    return path + kCR + "test data database file was not successfully created." + kCR + "Program aborted.";
}

std::string DatabaseCreatedMessage(const std::string& path)
{
    return path + kCR + "test data database file was not found." + kCR + "A new file was created.";
}

std::string DatabaseReplacedEmptyMessage(const std::string& path)
{
    return path + kCR + "test data database file was empty." + kCR + "A new file was created.";
}

void StartupStatus(const std::string& text)
{
    lastStatus() = text;
    if (statusSink()) statusSink()(text);
}

void SetStartupStatusSink(std::function<void(const std::string&)> sink) { statusSink() = std::move(sink); }

std::string LastStartupStatus() { return lastStatus(); }

// The minor number is zero-padded to two digits: VersionText(3, 5) gives "version 3.05" and
// VersionText(3, 12) gives "version 3.12".
std::string VersionText(int major, int minor)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "version %d.%02d", major, minor);
    return buf;
}

// There are 1440 twips to an inch: 1440 twips at 96 dpi gives 96 pixels, and 1000 twips at 96 dpi
// gives 66.67, which rounds to 67.
int TwipsToPixels(double twips, double dotsPerInch) { return int(std::lround(twips * dotsPerInch / 1440.0)); }

double PixelsToTwips(int pixels, double dotsPerInch)
{
    // A non-positive dpi falls back to 15 twips per pixel, which is the 96-dpi ratio (1440 / 96).
    return dotsPerInch > 0 ? pixels * 1440.0 / dotsPerInch : pixels * 15.0;
}

WindowPlacement ReadWindowPlacement()
{
    // Each registry read uses the field's current value as its default, so a value missing from
    // the registry keeps the WindowPlacement default.
    WindowPlacement p;
    p.Left = ReadRegistryReal(kRegistryKey, "MainLeft", p.Left);
    p.Top = ReadRegistryReal(kRegistryKey, "MainTop", p.Top);
    p.Width = ReadRegistryReal(kRegistryKey, "MainWidth", p.Width);
    p.Height = ReadRegistryReal(kRegistryKey, "MainHeight", p.Height);
    return p;
}

void WriteWindowPlacement(const WindowPlacement& p)
{
    ETracker trk("frmMain", "WriteWindowPlacement");
    const std::pair<const char*, double> values[] = {
        {"MainLeft", p.Left}, {"MainTop", p.Top}, {"MainWidth", p.Width}, {"MainHeight", p.Height}};
    for (const auto& [name, value] : values) {
        int status = WriteRegistryString(kRegistryKey, name, RegistryRealText(value));
        // The first failed write throws Error 75, and the values after it are not written.
        if (status != 0) throw Error(75, "Path/File access error: " + RegistryFile());
    }
}

std::string InitialiseProgram(AppState& s, const std::optional<std::string>& dataRootOption)
{
    ProgramPaths paths = ResolveProgramPaths(dataRootOption);
    s.AppDir = paths.AppDir;
    s.DataRoot = paths.DataRoot;
    s.ConfigDir = paths.ConfigDir;
    s.HelpFilePath = s.AppDir + kHelpFile;
    std::string problem = CreateProgramFolders(paths);
    // Set before the SiteName read below, which reads from this file.
    SetRegistryFile(s.ConfigDir + "registry.ini");

    struct utsname u {};
    if (uname(&u) == 0) {
        int major = 0, minor = 0;
        // Parses the leading numbers of the kernel release: "5.15.0" gives major 5 and minor 15.
        // If only the major number parses, the minor stays 0, and on any failure both fields keep
        // their earlier values.
        if (std::sscanf(u.release, "%d.%d", &major, &minor) >= 1) {
            s.OsMajorVersion = major;
            s.OsMinorVersion = minor;
        }
    }
    std::string site = ReadRegistryValue(kRegistryKey, "SiteName", "");
    // The site name is cut to its first 32 characters.
    if (site.size() > 32) site.resize(32);
    s.SiteName = site;
    return problem;
}

void DefaultMeasurementSetup(AppState&) {}

void ProtectFactoryResetProjectFile(AppState& s, const StartupHooks& hooks)
{
    ETracker trk(kFrmMain, "ProtectFactoryResetProjectFile");
    // The comparison ignores case. Any other project path leaves the state untouched.
    if (!SamePathIgnoringCase(s.ProjectFilePath, prjFolder(s) + kFactoryResetProject)) return;
    s.ProjectFilePath = prjFolder(s) + kDefaultProject;
    // If the default project already exists, the first free numbered name is used instead, so the
    // existing default file is not overwritten.
    if (FileExists(s.ProjectFilePath)) s.ProjectFilePath = FirstFreeFileName(prjFolder(s) + kFirstNumberedProject);
    // Writes the current settings to the new path, with the same flags the shut-down write uses.
    if (hooks.ProjectFileRw) hooks.ProjectFileRw(s, false, false);
}

void ActivateNewProjectFile(AppState& s, bool onStartUp, const StartupHooks& hooks)
{
    ETracker trk(kFrmMain, "ActivateNewProjectFile");
    if (hooks.RetrieveCurrentTestCondition) {
        // Each part runs in its own RunReported frame, labelled a, b and c.
        RunReported(kFrmMain, "ActivateNewProjectFile a", [&] {
            bool failed = hooks.RetrieveCurrentTestCondition(s, onStartUp);
            // Only at start-up does a failed retrieval fall back to the measurement-setup
            // defaults.
            if (failed && onStartUp) DefaultMeasurementSetup(s);
        });
    }
    RunReported(kFrmMain, "ActivateNewProjectFile b", [&] {
        std::string aux = hooks.AuxName ? hooks.AuxName(s) : std::string("EXTRA");
        // The auxiliary curve is element 28 of the head curve list. The size check leaves a
        // shorter list alone, and "EXTRA" is used when no AuxName hook is given.
        if (s.HeadCurves.size() >= 29) s.HeadCurves[28].Name = aux;
        SelectCurrentReferences(s);
        s.HeadCurrentRow = 1;
    });
    if (hooks.ActivateWindows)
        RunReported(kFrmMain, "ActivateNewProjectFile c", [&] { hooks.ActivateWindows(s, onStartUp); });
}

namespace {

using Steps = std::vector<StepOutcome>;

// Steps 2 to 7: the state start-up builds before it opens any file.
void runStateSteps(Steps& steps, AppState& s, const StartupHooks& hooks)
{
    // Step 2 depends entirely on its hook.
    runStep(steps, loadLabel(2), 2, "Settings arrays", [&](StepOutcome& o) {
        if (!hooks.SizeSettingsArrays) return notAvailable(o, "settings arrays not built");
        hooks.SizeSettingsArrays(s);
    });

    runStep(steps, loadLabel(3), 3, "Current condition and loaded-test lists", [&](StepOutcome& o) {
        // Step 3 resets the current condition, the loaded-test lists and both references. It has
        // no hook, so it can only end Done or Failed.
        s.CurrentCondition = TestCondition();
        s.LoadedHeadTests.Clear();
        s.LoadedMapTests.Clear();
        s.LoadedCarbTests.Clear();
        s.HeadReference.reset();
        s.CarbReference.reset();
    });

    runStep(steps, loadLabel(4), 4, "Window placement", [&](StepOutcome& o) {
        // Step 4 reads the placement stored by WriteWindowPlacement at the last shut-down and
        // lists it in twips.
        s.MainPlacement = ReadWindowPlacement();
        const auto& p = s.MainPlacement;
        o.Detail = "left " + RegistryRealText(p.Left) + ", top " + RegistryRealText(p.Top) + ", width " +
                   RegistryRealText(p.Width) + ", height " + RegistryRealText(p.Height) + " twips";
    });

    runStep(steps, loadLabel(5), 5, "Curve lists", [&](StepOutcome& o) {
        // The entries and current rows are reset before the hook check, so they are cleared even
        // when the curve lists are not built.
        s.HeadTestEntries.Clear();
        s.MapTestEntries.Clear();
        s.CarbTestEntries.Clear();
        s.HeadCurrentRow = 1;
        s.CarbCurrentRow = 1;
        s.MapCurrentRow = 1;
        if (!hooks.BuildCurveLists) return notAvailable(o, "curve catalogue not built");
        hooks.BuildCurveLists(s);
        o.Detail = std::to_string(s.HeadCurves.size()) + " head curves, " + std::to_string(s.CarbCurves.size()) +
                   " carburetor curves";
    });

    runStep(steps, loadLabel(6), 6, "Bench weather", [&](StepOutcome& o) {
        ApplyBenchWeatherDefaults(s.BenchWeather);
        const auto& w = s.BenchWeather;
        char buf[160];
        // The detail text is formatted into a fixed 160-byte buffer; snprintf truncates anything
        // longer instead of overrunning it.
        std::snprintf(buf, sizeof buf, "barometer %.2f inHg, dry %.1f F, wet %.1f F, humidity %.1f %%, ratio %.5f",
                      w.Barometer, w.DryBulb, w.WetBulb, w.Humidity, w.HRatio);
        o.Detail = buf;
    });

    runStep(steps, loadLabel(7), 7, "Default settings", [&](StepOutcome& o) {
        // The paths are set before the hook check, so step 8 always has a default database path,
        // even when the settings defaults are not available.
        applyPathDefaults(s);
        if (!hooks.DefaultIniValues) return notAvailable(o, "paths set; project settings defaults not built");
        hooks.DefaultIniValues(s);
    });
}

// What step 8 found at the test database path.
struct DatabaseFileState {
    bool exists = false;
    // An empty file is reported as missing: exists is cleared and this flag stays set.
    bool empty = false;  // a 0-byte file, which counts as missing
};

DatabaseFileState findTestDatabase(Steps& steps, AppState& s)
{
    DatabaseFileState file;
    runStep(steps, loadLabel(8), 8, "Test database file", [&](StepOutcome& o) {
        // The stored path wins over the default. A registry value read back as empty keeps the
        // current path.
        std::string path = ReadRegistryValue(kRegistryKey, "DatabaseFile", s.TestDatabasePath);
        if (!path.empty()) s.TestDatabasePath = NormalizePath(path);
        file.exists = FileExists(s.TestDatabasePath);
        // An empty file holds nothing (a creation cut short by an older
        // version leaves one): it is made a new database like a missing one.
        std::error_code ec;
        // The error_code overloads do not throw. The !ec check keeps a failed size query (which
        // sets ec) from counting as empty. For example, a 0-byte file gives exists false and empty
        // true, so step 8c makes a new database and shows DatabaseReplacedEmptyMessage.
        file.empty = file.exists && std::filesystem::is_regular_file(s.TestDatabasePath, ec) &&
                     std::filesystem::file_size(s.TestDatabasePath, ec) == 0 && !ec;
        if (file.empty) file.exists = false;
        o.Detail = s.TestDatabasePath + (file.empty ? " (empty)" : file.exists ? " (exists)" : " (missing)");
    });
    return file;
}

// Step 8 on an existing file: the lock check, then the repair. False when
// another program holds it or it cannot be used: start-up ends.
bool openExistingTestDatabase(Steps& steps, AppState& s, const StartupHooks& hooks)
{
    auto held = runStep(steps, loadLabel(8) + "a", 8, "Test database lock check", [&](StepOutcome& o) {
        if (!hooks.TestDatabaseHeld) return notAvailable(o, "lock check not built");
        switch (hooks.TestDatabaseHeld(s)) {
        case DatabaseAccess::Free: break;
        case DatabaseAccess::Held:
            o.Status = StepStatus::Aborted;
            o.Detail = DatabaseHeldMessage(s.TestDatabasePath);
            ErrorBox(o.Detail);
            break;
        // No box is shown here, because the hook has already told the user why.
        case DatabaseAccess::Unusable:  // the check has told the user why
            o.Status = StepStatus::Aborted;
            o.Detail = s.TestDatabasePath + " cannot be used as the test database";
            break;
        }
    });
    // Only Aborted ends start-up here. A lock check that is NotAvailable or Failed goes on to the
    // repair.
    if (held.Status == StepStatus::Aborted) return false;
    runStep(steps, loadLabel(8) + "b", 8, "Test database repair", [&](StepOutcome& o) {
        if (!hooks.RepairTestDatabase) return notAvailable(o, "structure repair not built");
        hooks.RepairTestDatabase(s);
    });
    return true;
}

// Step 8 without a usable file: a new database. False when it could not be
// made: start-up ends.
bool createTestDatabase(Steps& steps, AppState& s, const StartupHooks& hooks, bool replacesEmptyFile)
{
    auto created = runStep(steps, loadLabel(8) + "c", 8, "New test database", [&](StepOutcome& o) {
        // A missing creation hook leaves the step NotAvailable, which the return below counts as
        // usable.
        if (!hooks.CreateTestDatabase) return notAvailable(o, "database creation not built");
        if (hooks.CreateTestDatabase(s)) {
            o.Detail = replacesEmptyFile ? DatabaseReplacedEmptyMessage(s.TestDatabasePath)
                                         : DatabaseCreatedMessage(s.TestDatabasePath);
            InformationBox(o.Detail);
        } else {
            o.Status = StepStatus::Aborted;
            o.Detail = DatabaseNotCreatedMessage(s.TestDatabasePath);
            ErrorBox(o.Detail);
        }
    });
    // A creation that raised instead of returning false is no more a
    // usable database than one that returned false.
    if (created.Status == StepStatus::Failed) ErrorBox(DatabaseNotCreatedMessage(s.TestDatabasePath));
    // Done and NotAvailable both count as usable.
    return created.Status != StepStatus::Aborted && created.Status != StepStatus::Failed;
}

// Step 8: the test database, ready for use. False when start-up must end.
bool runTestDatabaseSteps(Steps& steps, AppState& s, const StartupHooks& hooks)
{
    const DatabaseFileState file = findTestDatabase(steps, s);
    const bool usable = file.exists ? openExistingTestDatabase(steps, s, hooks)
                                    : createTestDatabase(steps, s, hooks, file.empty);
    if (!usable) return false;
    runStep(steps, loadLabel(8) + "d", 8, "Test database compaction", [&](StepOutcome& o) {
        if (!hooks.CompactTestDatabase) return notAvailable(o, "compaction not built");
        // A compaction that returns false only notes it in the detail; the step stays Done and
        // start-up continues.
        if (!hooks.CompactTestDatabase(s)) o.Detail = "not compacted";
    });
    runStep(steps, loadLabel(8) + "e", 8, "Custom data names", [&](StepOutcome& o) {
        if (!hooks.ReadCustomDataNames) return notAvailable(o, "custom data names not built");
        hooks.ReadCustomDataNames(s);
    });
    return true;
}

void runBenchCalibrationStep(Steps& steps, AppState& s, const StartupHooks& hooks)
{
    runStep(steps, loadLabel(9), 9, "Bench calibration", [&](StepOutcome& o) {
        // Whether the bench calibration database file exists decides between reading it and
        // creating it with the default calibration.
        if (FileExists(s.BenchCalDatabasePath)) {
            if (!hooks.ReadBenchCalibration) return notAvailable(o, "bench calibration not built");
            hooks.ReadBenchCalibration(s);
            o.Detail = "read from " + s.BenchCalDatabasePath;
        } else {
            if (!hooks.CreateDefaultBenchCalibration) return notAvailable(o, "bench calibration not built");
            hooks.CreateDefaultBenchCalibration(s);
            o.Detail = "created " + s.BenchCalDatabasePath + " with the default calibration";
        }
    });
}

// Steps 10 to 13: the project file found, read, moved off the factory file
// and its settings put to work.
void runProjectFileSteps(Steps& steps, AppState& s, const StartupHooks& hooks)
{
    runStep(steps, loadLabel(10), 10, "Project file path", [&](StepOutcome& o) {
        // With no stored path, the factory-reset project is used if it exists; otherwise the
        // default project is used.
        std::string path = ReadRegistryValue(kRegistryKey, "ProjectFile", "");
        if (path.empty()) {
            std::string factory = prjFolder(s) + kFactoryResetProject;
            path = FileExists(factory) ? factory : prjFolder(s) + kDefaultProject;
        }
        s.ProjectFilePath = NormalizePath(path);
        o.Detail = s.ProjectFilePath;
        // An installation ships the default project file; on a data root made by
        // the first start there is none, and reading a missing file would greet a
        // new user with a "not a project file" warning. Write the defaults there
        // first, as the installation would have.
        if (path == prjFolder(s) + kDefaultProject && !FileExists(s.ProjectFilePath) && hooks.ProjectFileRw) {
            if (hooks.ProjectFileRw(s, false, true)) o.Detail += " (created with default settings)";
        }
    });

    runStep(steps, loadLabel(11), 11, "Read project file", [&](StepOutcome& o) {
        if (!hooks.ProjectFileRw) return notAvailable(o, "project file reader not built");
        // A failed read marks the step Failed and runs the settings defaults again. The paths set
        // in step 7 stay as they are, so the open test database is not moved.
        if (!hooks.ProjectFileRw(s, true, true)) {
            o.Status = StepStatus::Failed;
            o.Detail = "not read; default values used";
            if (hooks.DefaultIniValues) hooks.DefaultIniValues(s);
        }
    });

    runStep(steps, loadLabel(12), 12, "Protect factory project file", [&](StepOutcome& o) {
        // Compares the paths before and after, so the detail reports a move only when one
        // happened.
        std::string before = s.ProjectFilePath;
        ProtectFactoryResetProjectFile(s, hooks);
        if (before != s.ProjectFilePath)
            o.Detail = "moved to " + s.ProjectFilePath + (hooks.ProjectFileRw ? " and written" : "");
    });

    runStep(steps, loadLabel(13), 13, "Activate project file", [&](StepOutcome& o) {
        ActivateNewProjectFile(s, true, hooks);
        o.Detail = std::to_string(s.LoadedHeadTests.Count()) + " head, " + std::to_string(s.LoadedMapTests.Count()) +
                   " port-map, " + std::to_string(s.LoadedCarbTests.Count()) + " carburetor tests loaded";
    });
}

void runSensorCalibrationStep(Steps& steps, AppState& s, const StartupHooks& hooks)
{
    runStep(steps, loadLabel(14), 14, "Sensor calibration", [&](StepOutcome& o) {
        // A failed read writes the default hardware settings instead. With no hook to write them,
        // the step is marked Failed.
        if (!hooks.ReadSensorCalibration) return notAvailable(o, "sensor calibration not built");
        if (hooks.ReadSensorCalibration(s)) {
            o.Detail = "read from " + s.SensorCalFilePath;
            return;
        }
        if (!hooks.WriteDefaultSensorCalibration) {
            o.Status = StepStatus::Failed;
            o.Detail = "not read; default settings not available";
            return;
        }
        hooks.WriteDefaultSensorCalibration(s);
        o.Detail = "not read; default hardware settings written to " + s.SensorCalFilePath;
    });
}

}  // namespace

StartupReport RunStartup(AppState& s, const StartupHooks& hooks)
{
    StartupReport report;
    ETracker trk(kFrmMain, "MDIForm_Load");
    // Cleared at the start. The steps and hooks receive the state, and the final ShowMainWindow
    // follows whatever StartupAborted they leave.
    s.StartupAborted = false;
    runStateSteps(report.Steps, s, hooks);
    // An unusable database skips steps 9 to 14 entirely.
    if (!runTestDatabaseSteps(report.Steps, s, hooks)) {
        // Without its test database the program cannot run, and its project
        // file stays as it was.
        s.SkipProjectWrite = true;
        s.StartupAborted = true;
        report.ShowMainWindow = false;
        return report;
    }
    runBenchCalibrationStep(report.Steps, s, hooks);
    runProjectFileSteps(report.Steps, s, hooks);
    runSensorCalibrationStep(report.Steps, s, hooks);
    report.ShowMainWindow = !s.StartupAborted;
    return report;
}

std::vector<StepOutcome> RunShutdown(AppState& s, const std::optional<WindowPlacement>& placement,
                                     const StartupHooks& hooks)
{
    std::vector<StepOutcome> steps;
    ETracker trk(kFrmMain, "MDIForm_Unload");
    // After an aborted start-up nothing is written: no placement, no registry path and no project
    // file.
    if (s.StartupAborted) return steps;
    runStep(steps, "MDIForm_Unload 2", 2, "Window placement", [&](StepOutcome& o) {
        // No placement is passed for a minimised or maximised window, which keeps the stored
        // placement unchanged.
        if (!placement) {
            o.Detail = "minimised or maximised: kept the stored placement";
            return;
        }
        WriteWindowPlacement(*placement);
    });
    runStep(steps, "MDIForm_Unload 3", 3, "Project file path", [&](StepOutcome& o) {
        // A registry failure throws Error 75. runStep catches it and marks step 3 Failed, and step
        // 4 still runs.
        if (WriteRegistryString(kRegistryKey, "ProjectFile", s.ProjectFilePath) != 0)
            throw Error(75, "Path/File access error: " + RegistryFile());
        o.Detail = s.ProjectFilePath;
    });
    runStep(steps, "MDIForm_Unload 4", 4, "Write project file", [&](StepOutcome& o) {
        // Set by an aborted start-up and by an exit that asks not to write the project file.
        if (s.SkipProjectWrite) {
            o.Detail = "skipped (exit without project write)";
            return;
        }
        if (!hooks.ProjectFileRw) return notAvailable(o, "project file writer not built");
        if (!hooks.ProjectFileRw(s, false, false)) {
            o.Status = StepStatus::Failed;
            o.Detail = "not written";
            return;
        }
        o.Detail = "written to " + s.ProjectFilePath;
    });
    return steps;
}

}  // namespace brantel
