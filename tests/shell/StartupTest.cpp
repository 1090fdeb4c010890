/*
 * Drives RunStartup and RunShutdown against hooks that record their names in calls in the order
 * they run. Setting failing to one of these names makes that hook throw Error 3044. The flags
 * held, createOk, projectReadOk and sensorOk steer the database, project and sensor branches. The
 * tests check the order of calls, the resolved paths, the message boxes and each step's outcome. A
 * failing step is reported through the error trace and start-up goes on, but a held or uncreatable
 * test database aborts it. Shutdown writes the window placement and project path to the registry
 * file and, unless SkipProjectWrite is set, the project file.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>

#include "platform/Messages.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "shell/ErrorTrace.h"
#include "shell/FileMisc.h"
#include "shell/Startup.h"
#include "support/TestSupport.h"

using namespace brantel;

namespace {

// Hooks that record the order in which start-up calls them; each may be
// told to fail.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The trace is process-wide, so it is cleared before start-up. InitialiseProgram on a
        // fresh temporary root must return an empty message before any hook is set.
        ErrorTrace().Clear();
        ASSERT_EQ(InitialiseProgram(s, dir.path() + "root"), "");
        h.SizeSettingsArrays = [this](AppState&) { call("arrays"); };
        h.BuildCurveLists = [this](AppState& st) {
            call("curves");
            // Real curve lists are built so the head list can be checked afterwards: 38 entries,
            // with "EXTRA" at index 28.
            st.HeadCurves = MakeCurveList(false);
            st.CarbCurves = MakeCurveList(true);
        };
        h.DefaultIniValues = [this](AppState&) { call("defaults"); };
        h.TestDatabaseHeld = [this](AppState&) {
            call("lock");
            return held ? DatabaseAccess::Held : DatabaseAccess::Free;
        };
        h.RepairTestDatabase = [this](AppState&) { call("repair"); };
        // A file is written only on success, so later steps find the database that creation
        // reports.
        h.CreateTestDatabase = [this](AppState& st) {
            call("create");
            if (createOk) std::ofstream(st.TestDatabasePath) << "db";
            return createOk;
        };
        h.CompactTestDatabase = [this](AppState&) {
            call("compact");
            return true;
        };
        h.ReadCustomDataNames = [this](AppState&) { call("customnames"); };
        h.ReadBenchCalibration = [this](AppState&) { call("benchcal read"); };
        h.CreateDefaultBenchCalibration = [this](AppState&) { call("benchcal create"); };
        // Each call records its direction and the file name alone. A write creates the file, and a
        // read returns projectReadOk.
        h.ProjectFileRw = [this](AppState& st, bool read, bool onStartUp) {
            call(std::string(read ? "project read " : "project write ") + FileNameOf(st.ProjectFilePath));
            if (!read) std::ofstream(st.ProjectFilePath) << "[Brantel]\n";
            return read ? projectReadOk : true;
        };
        // Sets a known name so a test can see that this step's result reached the state.
        h.RetrieveCurrentTestCondition = [this](AppState& st, bool) {
            call("setup");
            st.CurrentCondition.Name = "Active setup";
            return false;
        };
        h.ReadSensorCalibration = [this](AppState&) {
            call("sensorcal read");
            return sensorOk;
        };
        h.WriteDefaultSensorCalibration = [this](AppState&) { call("sensorcal write"); };
    }

    // Records the call and, for the failing name, throws from inside an ETracker frame named Hook.
    // The trace then starts with "Hook/<name>".
    void call(const std::string& what)
    {
        calls.push_back(what);
        if (what == failing) {
            ETracker trk("Hook", what);
            throw Error(3044, "Not a valid path");
        }
    }

    const StepOutcome* find(const StartupReport& r, const std::string& name)
    {
        for (const auto& o : r.Steps)
            if (o.Name == name) return &o;
        return nullptr;
    }

    test::TempDir dir;
    AppState s;
    StartupHooks h;
    CapturingMessages boxes;
    ScopedMessages guard{boxes};
    std::vector<std::string> calls;
    std::string failing;
    // By default every hook succeeds and the database is free.
    bool held = false, createOk = true, projectReadOk = true, sensorOk = true;
};

TEST_F(StartupTest, FirstStartRunsEveryStepInOrderAndCreatesTheDatabase)
{
    StartupReport r = RunStartup(s, h);
    EXPECT_TRUE(r.ShowMainWindow);
    EXPECT_FALSE(s.StartupAborted);
    // With no database file, creation runs in place of the lock check and repair. With no project
    // file, the defaults are written before they are read.
    std::vector<std::string> expected = {
        "arrays", "curves", "defaults", "create", "compact", "customnames", "benchcal create",
        // A first start has no project file yet: the defaults are
        // written first, as an installation would ship them.
        "project write Brantel.PRJ", "project read Brantel.PRJ", "setup", "sensorcal read"};
    EXPECT_EQ(calls, expected);
    std::string db = s.DataRoot + "BN Tests.mdb";
    EXPECT_EQ(s.TestDatabasePath, db);
    EXPECT_EQ(s.BenchCalDatabasePath, s.DataRoot + "FlowBenchCal.mdb");
    EXPECT_EQ(s.SensorCalFilePath, s.ConfigDir + "Corvex.cal");
    EXPECT_EQ(s.ProjectFilePath, s.DataRoot + "PRJ/Brantel.PRJ");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Icon, MessageIcon::Information);
    // Message lines are separated by carriage returns alone.
    EXPECT_EQ(boxes.Shown[0].Text, db + "\rtest data database file was not found.\rA new file was created.");
    // No registry values give the default placement, and the zero bench weather gets its defaults.
    EXPECT_EQ(s.MainPlacement, WindowPlacement{});
    ASSERT_EQ(s.HeadCurves.size(), 38u);
    EXPECT_EQ(s.HeadCurves[28].Name, "EXTRA");
    EXPECT_EQ(s.CurrentCondition.Name, "Active setup");
    EXPECT_FLOAT_EQ(s.BenchWeather.Barometer, 29.92f);
    for (const auto& o : r.Steps) EXPECT_EQ(o.Status, StepStatus::Done) << o.Name << ": " << o.Detail;
}

TEST_F(StartupTest, FailingStepIsReportedAndStartupGoesOn)
{
    failing = "benchcal create";
    StartupReport r = RunStartup(s, h);
    EXPECT_TRUE(r.ShowMainWindow);
    // Everything after the failing step still ran.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 1], "sensorcal read");
    const StepOutcome* bench = find(r, "Bench calibration");
    ASSERT_NE(bench, nullptr);
    EXPECT_EQ(bench->Status, StepStatus::Failed);
    // The first box is the new-database notice and the second is the trace. The trace ends with
    // the start-up routine's frame and its step label, and the step's Detail holds the same text.
    ASSERT_EQ(boxes.Shown.size(), 2u);  // the new-database information, then the trace
    EXPECT_EQ(boxes.Shown[1].Icon, MessageIcon::Warning);
    EXPECT_EQ(boxes.Shown[1].Text, "Error (3044)    Not a valid path\r\n\r\nERROR TRACE:\r\n   Hook/benchcal "
                                   "create\r\n      frmMain/MDIForm_Load 9");
    EXPECT_EQ(bench->Detail, boxes.Shown[1].Text);
    const StepOutcome* project = find(r, "Read project file");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->Status, StepStatus::Done);
}

TEST_F(StartupTest, HeldDatabaseAbortsWithTheExactMessageAndWritesNothingAtExit)
{
    std::string db = s.DataRoot + "BN Tests.mdb";
    std::ofstream(db) << "db";
    // An existing but held database aborts right after the lock check with an error box.
    // SkipProjectWrite is set so that shutdown leaves the registry untouched.
    held = true;
    StartupReport r = RunStartup(s, h);
    EXPECT_FALSE(r.ShowMainWindow);
    EXPECT_TRUE(s.StartupAborted);
    EXPECT_TRUE(s.SkipProjectWrite);
    EXPECT_EQ(calls.back(), "lock");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Icon, MessageIcon::Error);
    EXPECT_EQ(boxes.Shown[0].Text, "Test data database file, " + db +
                                       ", is not available.\rAnother program may be using the file.\rProgram aborted.");
    EXPECT_EQ(r.Steps.back().Status, StepStatus::Aborted);

    // Shutdown after an abort returns an empty result and writes neither the placement nor the
    // project path.
    EXPECT_TRUE(RunShutdown(s, WindowPlacement{1, 2, 3, 4}, h).empty());
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "MainLeft", "none"), "none");
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "ProjectFile", "none"), "none");
}

TEST_F(StartupTest, DatabaseThatCannotBeCreatedAborts)
{
    // Creation that returns false aborts right after it, with only the abort message shown.
    createOk = false;
    StartupReport r = RunStartup(s, h);
    EXPECT_FALSE(r.ShowMainWindow);
    EXPECT_TRUE(s.StartupAborted);
    EXPECT_EQ(calls.back(), "create");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text,
              s.TestDatabasePath + "\rtest data database file was not successfully created.\rProgram aborted.");
}

TEST_F(StartupTest, DatabaseCreationThatRaisesAlsoAborts)
{
    // Creation that throws also aborts. The trace box comes first and then the same abort message.
    failing = "create";
    StartupReport r = RunStartup(s, h);
    EXPECT_FALSE(r.ShowMainWindow);
    EXPECT_TRUE(s.StartupAborted);
    ASSERT_EQ(boxes.Shown.size(), 2u);  // the trace, then the abort message
    EXPECT_EQ(boxes.Shown[1].Text,
              s.TestDatabasePath + "\rtest data database file was not successfully created.\rProgram aborted.");
}

TEST_F(StartupTest, ExistingDatabaseIsCheckedAndRepairedAndRegistryPathsAreUsed)
{
    std::string db = dir.path() + "elsewhere.mdb";
    std::ofstream(db) << "db";
    WriteRegistryString(kRegistryKey, "DatabaseFile", db);
    // A stored path with backslashes is normalised. MainLeft comes from the registry, while Top
    // keeps its default of 300.
    WriteRegistryString(kRegistryKey, "ProjectFile", s.DataRoot + "PRJ\\Mine.PRJ");  // stored with "\"
    WriteRegistryString(kRegistryKey, "MainLeft", "1200");
    std::ofstream(s.DataRoot + "FlowBenchCal.mdb") << "cal";
    RunStartup(s, h);
    EXPECT_EQ(s.TestDatabasePath, db);
    EXPECT_EQ(s.ProjectFilePath, s.DataRoot + "PRJ/Mine.PRJ");
    EXPECT_DOUBLE_EQ(s.MainPlacement.Left, 1200);
    EXPECT_DOUBLE_EQ(s.MainPlacement.Top, 300);
    // An existing database is checked, repaired and compacted. The existing bench file is read,
    // not created, and no box is shown.
    std::vector<std::string> expected = {"arrays",      "curves",        "defaults",
                                         "lock",        "repair",        "compact",
                                         "customnames", "benchcal read", "project read Mine.PRJ",
                                         "setup",       "sensorcal read"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(StartupTest, FailedProjectReadRunsDefaultsAgainButKeepsTheDatabasePath)
{
    std::string db = dir.path() + "elsewhere.mdb";
    std::ofstream(db) << "db";
    WriteRegistryString(kRegistryKey, "DatabaseFile", db);
    projectReadOk = false;
    StartupReport r = RunStartup(s, h);
    // A failed project read runs the defaults a second time, but the database path taken from the
    // registry is kept.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "defaults"), 2);
    EXPECT_EQ(s.TestDatabasePath, db);
    EXPECT_EQ(find(r, "Read project file")->Status, StepStatus::Failed);
}

TEST_F(StartupTest, FactoryProjectFileIsNeverTheOneWritten)
{
    std::string prj = s.DataRoot + "PRJ/";
    std::ofstream(prj + "FactoryReset.PRJ") << "factory";
    // No registry value: the factory file is read, then left for Brantel.PRJ.
    RunStartup(s, h);
    EXPECT_EQ(s.ProjectFilePath, prj + "Brantel.PRJ");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "project read FactoryReset.PRJ"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "project write Brantel.PRJ"), calls.end());

    // Brantel.PRJ and BN000000.PRJ taken: the next free numbered file.
    std::ofstream(prj + "BN000000.PRJ") << "";
    // A fresh state on the same root finds Brantel.PRJ from the first run and BN000000.PRJ both
    // taken, so the first free numbered name, BN000001.PRJ, is used.
    AppState again;
    InitialiseProgram(again, dir.path() + "root");
    WriteRegistryString(kRegistryKey, "ProjectFile", prj + "factoryreset.prj");  // case ignored
    calls.clear();
    RunStartup(again, h);
    EXPECT_EQ(again.ProjectFilePath, prj + "BN000001.PRJ");
    EXPECT_TRUE(FileExists(prj + "BN000001.PRJ"));
    std::ifstream f(prj + "FactoryReset.PRJ");
    std::string text;
    std::getline(f, text);
    EXPECT_EQ(text, "factory");
}

TEST_F(StartupTest, MissingSensorCalibrationWritesTheDefaults)
{
    sensorOk = false;
    StartupReport r = RunStartup(s, h);
    // A failed sensor read writes the default calibration, and the step still ends as Done.
    EXPECT_EQ(calls.back(), "sensorcal write");
    EXPECT_EQ(r.Steps.back().Status, StepStatus::Done);
}

TEST_F(StartupTest, StepsNotBuiltAreSkipped)
{
    // With no hooks, the steps that need one are marked NotAvailable. Steps such as window
    // placement still run, and the main window may show.
    StartupReport r = RunStartup(s, StartupHooks{});
    EXPECT_TRUE(r.ShowMainWindow);
    EXPECT_EQ(find(r, "New test database")->Status, StepStatus::NotAvailable);
    EXPECT_EQ(find(r, "Window placement")->Status, StepStatus::Done);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(StartupTest, ShutdownWritesPlacementProjectPathAndProjectFile)
{
    RunStartup(s, h);
    calls.clear();
    // Shutdown writes the placement with its fraction, the project path and the project file.
    RunShutdown(s, WindowPlacement{10, 20, 8000.5, 6000}, h);
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "MainWidth", ""), "8000.5");
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "ProjectFile", ""), s.ProjectFilePath);
    EXPECT_EQ(calls, std::vector<std::string>{"project write Brantel.PRJ"});
    EXPECT_EQ(ReadWindowPlacement(), (WindowPlacement{10, 20, 8000.5, 6000}));

    // Maximised and exit without project write: placement kept, path still written.
    s.SkipProjectWrite = true;
    s.ProjectFilePath = s.DataRoot + "PRJ/Other.PRJ";
    calls.clear();
    // No placement, as for a maximised window, leaves the stored one as it was. SkipProjectWrite
    // stops the project file write, but the new path is still stored.
    RunShutdown(s, std::nullopt, h);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ReadWindowPlacement(), (WindowPlacement{10, 20, 8000.5, 6000}));
    EXPECT_EQ(ReadRegistryValue(kRegistryKey, "ProjectFile", ""), s.ProjectFilePath);
}

TEST(StartupText, VersionLineAndTwips)
{
    // The minor version is shown with two digits, so 5 becomes "05".
    EXPECT_EQ(VersionText(1, 5), "version 1.05");
    EXPECT_EQ(VersionText(2, 10), "version 2.10");
    // 300 twips give 20 pixels and back again, 15 twips to the pixel here.
    EXPECT_EQ(TwipsToPixels(300), 20);
    EXPECT_DOUBLE_EQ(PixelsToTwips(20), 300);
}

}  // namespace
