// The project commands in the main window: Save As shows the new file in the
// status bar, and a restart brings back its settings and loaded tests.
#include <gtest/gtest.h>

#include <QFileDialog>

#include "app/ui/AreaCommands.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "shell/FileNameDialog.h"
#include "shell/Startup.h"
#include "shell/TestLoading.h"
#include "shell/ui/frmFileName.h"
#include "shell/ui/frmMain.h"
#include "support/TestSupport.h"

using namespace brantel;

// Configure turns a "description|pattern" filter into one Qt name filter that lists the pattern in
// both cases. It takes the directory from the path part of InitialName and turns off overwrite
// confirmation.
TEST(ProjectWindow, DialogIsSetUpFromTheKind)
{
    QFileDialog dlg;
    FileDialogRequest r;
    r.Save = true;
    r.Title = "Save Project File As";
    r.Filter = "Project Files (*.prj)|*.prj";
    r.DefaultExt = "PRJ";
    r.InitialName = "/tmp/*.PRJ";
    QtFileNameDialog::Configure(dlg, r);
    EXPECT_EQ(dlg.windowTitle(), "Save Project File As");
    EXPECT_EQ(dlg.acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dlg.nameFilters(), QStringList({"Project Files (*.prj *.PRJ)"}));
    EXPECT_EQ(dlg.defaultSuffix(), "PRJ");
    EXPECT_EQ(dlg.directory().absolutePath(), "/tmp");
    EXPECT_TRUE(dlg.testOption(QFileDialog::DontConfirmOverwrite));
}

// The first session lives in its own block, so its window and state are gone before a second
// InitialiseProgram on the same root reads back what was saved.
TEST(ProjectWindow, SaveAsShowsTheNewFileAndARestartBringsEverythingBack)
{
    const test::TempDir dir("brantel-projectwindow");
    ASSERT_FALSE(dir.dir.empty());
    const std::string root = dir.path();
    CapturingMessages boxes;
    ScopedMessages scoped(boxes);
    const std::string mine = root + "PRJ/Mine.PRJ";
    {
        AppState state;
        ASSERT_EQ(InitialiseProgram(state, root), "");
        frmMain w(state);
        ASSERT_TRUE(w.MDIForm_Load(DesktopWiring()));
        InstallProjectCommands(w);
        ScriptedFileDialog dialog;
        SetFileDialogBackend(&dialog);
        // The scripted answer has no extension. The expected path below ends in ".PRJ", so the
        // save adds it.
        dialog.Answers = {root + "PRJ/Mine"};

        state.Prj.GridTh = 8;
        state.UnitSystem = 2;
        FlowTest t;
        t.Condition.Kind = 5;
        t.SetName("RESTART TEST");
        // The test is stored in the database and then loaded, so it is in the loaded head list
        // when the project is saved.
        KDDatabase::SaveTest(t, state.TestDatabasePath, true);
        std::int32_t kind = 5;
        ASSERT_EQ(LoadKDTest(state, "", "", kind, true, t.TestID), 0);

        ASSERT_TRUE(w.runCommand("mnuProjectSaveAs"));
        EXPECT_EQ(state.ProjectFilePath, mine);
        EXPECT_EQ(w.statusPanelText(1).toStdString(), "Project = " + mine);
        w.close();
        // The backend is cleared before `dialog`, which it points to, goes out of scope.
        SetFileDialogBackend(nullptr);
    }
    AppState again;
    ASSERT_EQ(InitialiseProgram(again, root), "");
    frmMain w2(again);
    ASSERT_TRUE(w2.MDIForm_Load(DesktopWiring()));
    EXPECT_EQ(again.ProjectFilePath, mine);
    EXPECT_EQ(again.Prj.GridTh, 8);
    EXPECT_EQ(again.UnitSystem, 2);
    ASSERT_EQ(again.LoadedHeadTests.Count(), 1);
    EXPECT_EQ(again.LoadedHeadTests.Item(1)->Name(), "RESTART TEST");
    // After the restart the reloaded test is the head reference again.
    EXPECT_EQ(again.HeadReference, again.LoadedHeadTests.Item(1));
    w2.close();
}
