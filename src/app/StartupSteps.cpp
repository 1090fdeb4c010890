// The one place where start-up reaches the work of the other areas.
//
// Each line below wires one step of the start-up sequence (see
// shell/Startup.h for what each hook must do). A hook left as nullptr is a
// step not built yet: start-up skips it and shows it as "not available".
// To plug an area in, include its header and replace ONLY its own line.
//
// The desktop program's main window adds its window hooks (ActivateWindows)
// on top of these (frmMain::MDIForm_Load); they are not set here because
// windows are not part of the core.
#include "app/Wiring.h"
#include "bench/BenchCal.h"
#include "bench/SensorCalibration.h"
#include "database/StartupDatabase.h"
#include "model/Curves.h"
#include "setups/SetupCatalogue.h"
#include "shell/ProjectFile.h"

namespace brantel {

StartupHooks DefaultStartupHooks()
{
    StartupHooks h;

    // Step 2 - settings arrays (project settings).
    h.SizeSettingsArrays = [](AppState&) {};  // the settings use fixed-size arrays

    // Step 5 - curve lists (curve catalogue).
    h.BuildCurveLists = [](AppState& s) {
        s.HeadCurves = MakeCurveList(false, s.UnitSystem);
        s.CarbCurves = MakeCurveList(true, s.UnitSystem);
    };

    // Steps 7 and 11 - default values of the project settings (project file).
    h.DefaultIniValues = [](AppState& s) { DefaultIniValues(s); };

    // Step 8 - test database (database files).
    h.TestDatabaseHeld = StartupDatabase::TestDatabaseHeld;        // lock check
    h.RepairTestDatabase = StartupDatabase::RepairTestDatabase;    // structure repair of the setup and test tables
    h.CreateTestDatabase = StartupDatabase::CreateTestDatabase;    // new empty database
    h.CompactTestDatabase = StartupDatabase::CompactTestDatabase;  // compaction
    h.ReadCustomDataNames = StartupDatabase::ReadCustomDataNames;  // custom data names

    // Step 9 - bench calibration database.
    h.ReadBenchCalibration = RetriveBenchCalibrationAtStartup;
    h.CreateDefaultBenchCalibration = CreateBenchCalibrationAtStartup;

    // Steps 11, 12 and shutdown - project file read and write.
    h.ProjectFileRw = [](AppState& s, bool read, bool onStartUp) {
        return ProjectFileRw(s, s.ProjectFilePath, read, onStartUp);
    };

    // Step 13 - active test setup (setup catalogue) and the auxiliary curve name.
    h.RetrieveCurrentTestCondition = [](AppState& s, bool onStartUp) {
        bool failed = false;
        TestSetupPick::RetrieveCurrentTestCondition(s, failed, onStartUp);
        return failed;
    };
    h.AuxName = [](const AppState& s) { return s.Prj.AuxName; };

    // Step 14 - sensor calibration file.
    h.ReadSensorCalibration = [](AppState& s) { return ReadSensorCalibrationAtStartup(s.SensorCalFilePath); };
    h.WriteDefaultSensorCalibration = [](AppState& s) { WriteDefaultSensorCalibration(s.SensorCalFilePath); };

    return h;
}

}  // namespace brantel
