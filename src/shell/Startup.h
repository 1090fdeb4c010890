#pragma once
// Start-up and shutdown of the program as plain functions over the steps, so
// they run headless (brantel-cli startup, tests) exactly as in the desktop
// program.
//
//   AppState& s = App();
//   InitialiseProgram(s, dataRootOption);      // paths, folders, registry file
//   StartupHooks hooks = DefaultStartupHooks(); // app/Wiring.h
//   hooks.ActivateWindows = ...;               // the desktop program's windows
//   StartupReport r = RunStartup(s, hooks);    // the fixed sequence of steps
//   if (r.ShowMainWindow) ... else quit;
//   ...
//   RunShutdown(s, placementOrNullopt, hooks); // at exit
//
// Every step runs in its own trace frame; a step that fails is reported (a
// warning box with the error trace) and start-up goes on with the next step.
// Only the fatal test-database outcomes (held by another program, not
// usable at all, not creatable) end start-up: StartupAborted and
// SkipProjectWrite are set and the main window is not shown.
//
// The work of other areas is reached through StartupHooks: the shell runs the
// sequence, the areas do the work, and the program that composes them wires
// each hook (app/StartupSteps.cpp, one line per step). A hook left empty is a
// step not built yet and is skipped (shown as "not available").
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/AppState.h"

namespace brantel {

// What the lock check of the test database found.
enum class DatabaseAccess {
    Free,      // nobody else holds it (this program now does)
    Held,      // another program holds it
    Unusable,  // it cannot be used at all (not a database, unreadable); the check has said why
};

struct StartupHooks {
    // Step 2: size the settings arrays.
    std::function<void(AppState&)> SizeSettingsArrays;
    // Step 5: fill HeadCurves (38) and CarbCurves (28) for the unit system.
    std::function<void(AppState&)> BuildCurveLists;
    // Steps 7 and 11: the default values of every project setting. (The path
    // defaults of the state are set by start-up itself before this runs.)
    std::function<void(AppState&)> DefaultIniValues;
    // Step 8, test database at state.TestDatabasePath:
    //   whether another program holds the file (the engine's table-locked
    //   error) or it cannot be used at all. Held and Unusable end start-up.
    std::function<DatabaseAccess(AppState&)> TestDatabaseHeld;
    //   check an existing file (integrity, tables, default rows) and bring it
    //   up to date, telling the user what it found.
    std::function<void(AppState&)> RepairTestDatabase;
    //   create the test database with its default rows (in place of a
    //   missing or an empty file); true on success.
    std::function<bool(AppState&)> CreateTestDatabase;
    //   compact it; true on success (start-up ignores the result).
    std::function<bool(AppState&)> CompactTestDatabase;
    //   read the names of the custom data fields.
    std::function<void(AppState&)> ReadCustomDataNames;
    // Step 9: bench calibration from state.BenchCalDatabasePath when it
    // exists; otherwise create that database and use the defaults.
    std::function<void(AppState&)> ReadBenchCalibration;
    std::function<void(AppState&)> CreateDefaultBenchCalibration;
    // Steps 11, 12 and shutdown: read or write the project file at
    // state.ProjectFilePath; true on success.
    std::function<bool(AppState&, bool read, bool onStartUp)> ProjectFileRw;
    // Step 13: the active test setup into state.CurrentCondition; true when
    // it could NOT be retrieved.
    std::function<bool(AppState&, bool onStartUp)> RetrieveCurrentTestCondition;
    // Step 13: the project's auxiliary curve name ("EXTRA" when absent).
    std::function<std::string(const AppState&)> AuxName;
    // Step 13 (desktop program): toolbar and status bar visibility, status
    // texts, custom report menu, head graph lists (and on start-up the head
    // graph window; otherwise the open graph windows are refreshed).
    std::function<void(AppState&, bool onStartUp)> ActivateWindows;
    // Step 14: read state.SensorCalFilePath; true on success. On failure the
    // default hardware settings are set and written to the file.
    std::function<bool(AppState&)> ReadSensorCalibration;
    std::function<void(AppState&)> WriteDefaultSensorCalibration;
};

enum class StepStatus {
    Done,          // completed
    Failed,        // an error was reported; start-up went on
    NotAvailable,  // the step's work is not built in this program
    Aborted,       // a fatal outcome: start-up ended here
};
const char* StepStatusName(StepStatus status);  // "done", "failed", "not available", "aborted"

struct StepOutcome {
    int Number = 0;    // position in the sequence
    std::string Name;  // e.g. "Window placement"
    StepStatus Status = StepStatus::Done;
    std::string Detail;  // the reported message, or what the step found
};

struct StartupReport {
    std::vector<StepOutcome> Steps;
    bool ShowMainWindow = true;  // false when start-up was aborted
};

// Program paths for the state: AppDir, DataRoot, ConfigDir and the help file;
// creates the data folders and the config folder when missing (as an
// installation would), points the registry helpers at ConfigDir +
// "registry.ini", reads the operating system version and the site name.
// Returns "" or what could not be created (the caller reports it).
std::string InitialiseProgram(AppState& state, const std::optional<std::string>& dataRootOption = std::nullopt);

// The start-up sequence (the main window's load).
StartupReport RunStartup(AppState& state, const StartupHooks& hooks);

// The shutdown (the main window's unload). placement: the main window's
// placement when it is neither minimised nor maximised, else nullopt (the
// stored placement keeps its earlier values). Does nothing after an aborted
// start-up. The project file is written unless state.SkipProjectWrite.
std::vector<StepOutcome> RunShutdown(AppState& state, const std::optional<WindowPlacement>& placement,
                                     const StartupHooks& hooks);

// Applies the settings just read from a project file: at start-up
// (onStartUp) and by the Open Project command.
void ActivateNewProjectFile(AppState& state, bool onStartUp, const StartupHooks& hooks);

// Moves the project file path off the factory file ("PRJ/FactoryReset.PRJ")
// to "PRJ/Brantel.PRJ", or when that exists to the first free
// "PRJ/BN000000.PRJ", ..., and writes the settings there at once.
void ProtectFactoryResetProjectFile(AppState& state, const StartupHooks& hooks);

// Called when no active test setup could be retrieved at start-up; does
// nothing (kept as the place a measurement setup default would go).
void DefaultMeasurementSetup(AppState& state);

// Window placement in the registry ("MainLeft", "MainTop", "MainWidth",
// "MainHeight"; defaults 300, 300, 7000, 5000 twips).
WindowPlacement ReadWindowPlacement();
void WriteWindowPlacement(const WindowPlacement& placement);
// Twips to pixels and back at a given resolution (96 dots per inch: 15 twips
// per pixel).
int TwipsToPixels(double twips, double dotsPerInch = 96);
double PixelsToTwips(int pixels, double dotsPerInch = 96);

// The splash window's version line: "version 1.05".
std::string VersionText(int major, int minor);

// The splash window's status line. Start-up steps (the project file reader)
// write to it; the desktop program installs the sink, headless runs keep the
// last text.
void StartupStatus(const std::string& text);
void SetStartupStatusSink(std::function<void(const std::string&)> sink);
std::string LastStartupStatus();

// The fixed file names of the data layout.
inline constexpr const char* kFactoryResetProject = "FactoryReset.PRJ";
inline constexpr const char* kDefaultProject = "Brantel.PRJ";
inline constexpr const char* kFirstNumberedProject = "BN000000.PRJ";
inline constexpr const char* kDefaultTestDatabase = "BN Tests.mdb";
inline constexpr const char* kBenchCalDatabase = "FlowBenchCal.mdb";
inline constexpr const char* kSensorCalFile = "Corvex.cal";
inline constexpr const char* kHelpFile = "Brantel.chm";

// The exact texts of the test-database outcomes (CR between lines).
std::string DatabaseHeldMessage(const std::string& path);
std::string DatabaseNotCreatedMessage(const std::string& path);
std::string DatabaseCreatedMessage(const std::string& path);
// The same when the file was there but empty (0 bytes).
std::string DatabaseReplacedEmptyMessage(const std::string& path);

}  // namespace brantel
