// The desktop shell: the main window built from the command table, its
// enabling with real child windows, and start-up / shutdown through the
// registry file in a temporary data root.
#include <gtest/gtest.h>

#include <QProcess>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "app/Wiring.h"
#include "app/ui/AreaCommands.h"
#include "database/DBTestData.h"
#include "database/DatabaseLock.h"
#include "platform/Messages.h"
#include "platform/Registry.h"
#include "platform/Sqlite.h"
#include "shell/FileNameDialog.h"
#include "shell/MenuTree.h"
#include "shell/Startup.h"
#include "shell/ui/frmMain.h"
#include "shell/ui/frmHelp.h"
#include "shell/ui/frmSplash.h"
#include "support/TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace brantel;

namespace {

// Drives the main window and the program binary against a fresh data root per test. The fixture
// runs InitialiseProgram into state_ and routes every message box into boxes_, so each test can
// script answers and inspect what was shown. Most tests build frmMain on state_, register command
// handlers, add child forms, trigger actions and then check enabled states, captions and values
// read back from the registry file. Process tests start the built binary offscreen or with no
// display and check exit codes and output. The database-switch tests fork a child that holds a
// lock and build a corrupted SQLite file to test refusals.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops here when no temporary folder could be made, so later steps never run against an
        // empty root.
        ASSERT_FALSE(dir_.dir.empty());
        root_ = dir_.path();
        // The test requires an empty result from start-up; any other text stops the test before a
        // window is built.
        ASSERT_EQ(InitialiseProgram(state_, root_), "");
    }

    std::string registry(const char* name) { return ReadRegistryValue(kRegistryKey, name, "<none>"); }

    test::TempDir dir_{"brantel-mainwindow"};
    std::string root_;
    // Shared by every window a test builds. Tests change it directly to set up or check what
    // commands did.
    AppState state_;
    CapturingMessages boxes_;
    // Declared after boxes_, so it is built after the capture it routes to and is destroyed before
    // it.
    ScopedMessages scoped_{boxes_};
};

// The window identifies the form by its objectName, which the enabling rules and ActiveFormName
// use. Processing events after ShowChildWindow lets the activation reach the window before the
// caller checks anything.
QWidget* addForm(frmMain& w, const char* name, const char* caption = "x")
{
    auto* form = new QWidget;
    form->setObjectName(name);
    form->setWindowTitle(caption);
    w.ShowChildWindow(form);
    QApplication::processEvents();
    return form;
}

}  // namespace

TEST_F(MainWindowTest, MenusCarryTheTableCaptionsAndShortcuts)
{
    frmMain w(state_);
    for (const MenuItemDef& m : menuTree()) {
        SCOPED_TRACE(m.name);
        // Each table entry must exist as an action under its own name, with the table's caption
        // and shortcut.
        QAction* a = w.menuAction(QString::fromStdString(m.name));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text().toStdString(), m.caption);
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromStdString(m.shortcut)));
    }
    QStringList bar;
    for (QAction* a : w.menuBar()->actions()) bar << a->text();
    // The comparison is exact, so the spaces around the Project caption are part of what is
    // checked.
    EXPECT_EQ(bar, QStringList({"&File", " &Project ", "&View", "&Edit", "&Test", "&Report", "&Window", "&Help"}));
    EXPECT_EQ(w.windowTitle(), "Brantel");
}

TEST_F(MainWindowTest, CommandsStayDisabledUntilTheirOwnerRegistersThem)
{
    frmMain w(state_);
    // Open and the report entry have no handler yet, so they start disabled. The two exit entries
    // are enabled from the start.
    EXPECT_FALSE(w.menuAction("mnuFileOpen")->isEnabled());
    EXPECT_FALSE(w.toolbarAction("Open")->isEnabled());
    EXPECT_FALSE(w.menuAction("mnuRepOne(0)")->isEnabled());
    EXPECT_TRUE(w.menuAction("mnuFileExit")->isEnabled());
    EXPECT_TRUE(w.menuAction("mnuFileExitNoPrj")->isEnabled());

    int opened = 0;
    // One registration enables both the menu entry and the toolbar button bound to the same
    // command. Triggering each of them runs the same lambda, which gives the count of 2.
    w.setCommandHandler("mnuFileOpen", [&] { ++opened; });
    EXPECT_TRUE(w.menuAction("mnuFileOpen")->isEnabled());
    EXPECT_TRUE(w.toolbarAction("Open")->isEnabled());
    w.menuAction("mnuFileOpen")->trigger();
    w.toolbarAction("Open")->trigger();
    EXPECT_EQ(opened, 2);

    // A registered command is still subject to the active-window rule.
    w.setCommandHandler("mnuFilePrint", [] {});
    EXPECT_FALSE(w.menuAction("mnuFilePrint")->isEnabled());

    // An error in a command is reported and ends the command, not the program.
    w.setCommandHandler("mnuFileDelete", [] { throw Error(53, "File not found"); });
    // runCommand still returns true even though the handler threw.
    EXPECT_TRUE(w.runCommand("mnuFileDelete"));
    ASSERT_FALSE(boxes_.Shown.empty());
    EXPECT_NE(boxes_.LastText().find("File not found"), std::string::npos);
    // The message names the failing handler as the command name followed by _Click.
    EXPECT_NE(boxes_.LastText().find("mnuFileDelete_Click"), std::string::npos);
}

TEST_F(MainWindowTest, ToolbarTooltipsShowOneAmpersand)
{
    frmMain w(state_);
    // The tooltip must show the ampersand once, as plain text.
    EXPECT_EQ(w.toolbarAction("EditSetup")->toolTip(), "Pick & Edit Test Setup");
    EXPECT_EQ(w.toolbarAction("Close")->toolTip(), "Close (Unload)");
    // The toolbar holds one action per table button plus the separators.
    EXPECT_EQ(w.toolbar()->actions().size() - 4, toolbarButtons().size());  // four separators
}

TEST_F(MainWindowTest, ActiveChildWindowDrivesTheCommands)
{
    frmMain w(state_);
    w.setCommandHandler("mnuFilePrint", [] {});
    w.setCommandHandler("mnuEditDetails", [] {});
    w.show();
    EXPECT_FALSE(w.toolbarAction("Exit")->isEnabled());  // only the main window

    // Adding a form makes it the active child. Print is enabled with Report active, while
    // EditDetails is not.
    QWidget* report = addForm(w, "Report");
    EXPECT_EQ(w.ActiveFormName(), "Report");
    EXPECT_TRUE(w.toolbarAction("Exit")->isEnabled());
    EXPECT_TRUE(w.menuAction("mnuFilePrint")->isEnabled());
    EXPECT_FALSE(w.menuAction("mnuEditDetails")->isEnabled());

    // With frmPortMap active, the enabling flips: the carb report and Details are on, and the
    // plain report is off.
    QWidget* map = addForm(w, "frmPortMap");
    EXPECT_EQ(w.FindChildWindow("frmPortMap"), map);
    EXPECT_FALSE(w.menuAction("mnuReportOne")->isEnabled());
    EXPECT_TRUE(w.menuAction("mnuReportCarbOne")->isEnabled());
    EXPECT_TRUE(w.menuAction("mnuEditDetails")->isEnabled());

    // The toolbar's close button closes the active window.
    w.toolbarAction("Exit")->trigger();
    QApplication::processEvents();
    // Once frmPortMap is closed, the earlier Report form becomes active again, and the report
    // entry follows it.
    EXPECT_EQ(w.ActiveFormName(), "Report");
    EXPECT_TRUE(w.menuAction("mnuReportOne")->isEnabled());

    // While the last child window closes, it no longer counts.
    w.mdiArea()->activeSubWindow()->close();
    QApplication::processEvents();
    EXPECT_FALSE(w.toolbarAction("Exit")->isEnabled());
    (void)report;
}

TEST_F(MainWindowTest, MeasuringWindowWithANewTestMarksTheButtons)
{
    frmMain w(state_);
    w.setCommandHandler("mnuTestNewSensors", [] {});
    w.setCommandHandler("mnuTestEditSensors", [] {});
    w.show();
    // The caption kNewTestCaption is what puts the measuring form into its new-test state.
    addForm(w, "frmMeasure", kNewTestCaption);
    EXPECT_TRUE(w.toolbarAction("Measure")->isEnabled());
    EXPECT_FALSE(w.toolbarAction("EditSensor")->isEnabled());
    // In this state the Exit button's tooltip changes to name the save.
    EXPECT_EQ(w.toolbarAction("Exit")->toolTip(), "Save Data & Exit");
    // The measuring window hides the main toolbar while it is active.
    EXPECT_FALSE(w.toolbar()->isVisible());
}

TEST_F(MainWindowTest, CustomReportMenuCaptions)
{
    frmMain w(state_);
    // The array is six rows of ten titles, all empty except the two set below.
    std::array<std::array<std::string, 10>, 6> titles;
    titles[1][0] = "  Port comparison ";
    titles[4][8] = "Venturi";
    w.UpdateCustomReportMenu(titles);
    // Surrounding spaces are trimmed, and slot 0 gets the access letter A.
    EXPECT_EQ(w.menuAction("mnuRepData(0)")->text(), "&A:  Port comparison");
    // This entry keeps a two-space indent. Slot 8 is the ninth slot, so its letter is I.
    EXPECT_EQ(w.menuAction("mnuRepCData(8)")->text(), "  &I:  Venturi");
    // An empty title falls back to a numbered placeholder: slot 2 gets letter C and "(Report 3)",
    // which is the slot plus one.
    EXPECT_EQ(w.menuAction("mnuRepOne(2)")->text(), "&C:  (Report 3)");
}

TEST_F(MainWindowTest, StartupShowsTheProjectAndShutdownWritesThePlacement)
{
    // Overwritten below with the window's real vertical DPI, which the expected twips values are
    // computed from.
    double dpi = 96;
    {
        frmMain w(state_);
        ASSERT_TRUE(w.MDIForm_Load(DesktopWiring()));
        EXPECT_FALSE(state_.ProjectFilePath.empty());
        EXPECT_EQ(w.statusPanelText(1).toStdString(), "Project = " + state_.ProjectFilePath);
        EXPECT_TRUE(w.statusPanelText(2).startsWith("Test Setup =  "));
        w.show();
        w.move(150, 90);
        w.resize(900, 600);
        QApplication::processEvents();
        dpi = w.logicalDpiY();
        // Closing inside the block writes the registry, and the block ends the window before
        // anything is read back.
        w.close();
    }
    ASSERT_TRUE(QFile::exists(QString::fromStdString(RegistryFile())));
    EXPECT_EQ(registry("ProjectFile"), state_.ProjectFilePath);
    // The stored placement is in twips, converted from the pixel geometry at the window's DPI.
    EXPECT_EQ(registry("MainLeft"), RegistryRealText(PixelsToTwips(150, dpi)));
    EXPECT_EQ(registry("MainTop"), RegistryRealText(PixelsToTwips(90, dpi)));
    EXPECT_EQ(registry("MainWidth"), RegistryRealText(PixelsToTwips(900, dpi)));
    EXPECT_EQ(registry("MainHeight"), RegistryRealText(PixelsToTwips(600, dpi)));

    // The next start puts the window back where it was.
    AppState again;
    ASSERT_EQ(InitialiseProgram(again, root_), "");
    frmMain w2(again);
    ASSERT_TRUE(w2.MDIForm_Load(DesktopWiring()));
    // The stored twips convert back to the same pixel position and size.
    EXPECT_EQ(w2.pos(), QPoint(150, 90));
    EXPECT_EQ(w2.size(), QSize(900, 600));
    w2.SetStatusText();
}

TEST_F(MainWindowTest, MaximisedAtExitKeepsTheStoredPlacement)
{
    // Seeds a known placement so that a maximised close can be seen to leave it unchanged.
    WriteWindowPlacement({1500, 1200, 9000, 6000});
    frmMain w(state_);
    ASSERT_TRUE(w.MDIForm_Load(DesktopWiring()));
    w.showMaximized();
    QApplication::processEvents();
    w.close();
    // The values are still the seeded ones, so no placement was written for the maximised window,
    // while ProjectFile was still written.
    EXPECT_EQ(registry("MainLeft"), "1500");
    EXPECT_EQ(registry("MainWidth"), "9000");
    EXPECT_EQ(registry("ProjectFile"), state_.ProjectFilePath);
}

TEST_F(MainWindowTest, ExitWithoutProjectWriteStillRecordsTheProjectPath)
{
    frmMain w(state_);
    ASSERT_TRUE(w.MDIForm_Load(DesktopWiring()));
    w.show();
    QApplication::processEvents();
    // Deleting the project file first means its absence at the end shows the exit did not write
    // it.
    QFile::remove(QString::fromStdString(state_.ProjectFilePath));
    // This exit sets SkipProjectWrite and closes the window, yet it still writes the project path
    // to the registry.
    w.menuAction("mnuFileExitNoPrj")->trigger();
    EXPECT_TRUE(state_.SkipProjectWrite);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(registry("ProjectFile"), state_.ProjectFilePath);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(state_.ProjectFilePath)));
}

TEST_F(MainWindowTest, ToolbarAndStatusWindowChecksShowAndHide)
{
    frmMain w(state_);
    w.show();
    // Both checks are set on first, so each menu trigger below turns its bar off.
    w.setToolbarChecked(true);
    w.setStatusBarChecked(true);
    EXPECT_TRUE(w.toolbar()->isVisible());
    // Set to true first, so false afterwards shows the menu commands wrote them.
    state_.Prj.Tbar = state_.Prj.SBar = true;
    w.menuAction("mnuWindowToolbar")->trigger();
    EXPECT_FALSE(w.toolbarChecked());
    EXPECT_FALSE(w.toolbar()->isVisible());
    w.menuAction("mnuWindowStatus")->trigger();
    EXPECT_FALSE(w.statusBarChecked());
    EXPECT_FALSE(w.statusBar()->isVisible());
    // The project file keeps the checks.
    EXPECT_FALSE(state_.Prj.Tbar);
    EXPECT_FALSE(state_.Prj.SBar);
}

TEST(Splash, VersionLine)
{
    // The minor number is padded to two digits: 1 and 5 give "1.05".
    EXPECT_EQ(frmSplash::versionText(1, 5), "version 1.05");
    EXPECT_EQ(frmSplash::versionText(2, 10), "version 2.10");
    EXPECT_EQ(frmSplash::versionText(0, 0), "version 0.00");
    frmSplash s;
    s.setStatus("READING PROJECT FILE");
    EXPECT_EQ(s.status(), "READING PROJECT FILE");
}

// A command the window shows enabled runs something: every entry the table
// enables from the start, and every entry or button enabled in the bare
// window, has its handler.
TEST_F(MainWindowTest, EveryEnabledCommandHasAHandler)
{
    frmMain w(state_);
    for (const auto& m : menuTree()) {
        // Submenu entries carry no command of their own, so they are skipped.
        if (isSubmenu(m.name)) continue;
        const QString name = QString::fromStdString(m.name);
        QAction* a = w.menuAction(name);
        ASSERT_NE(a, nullptr) << m.name;
        // An entry counts if the table enables it from the start or if the bare window shows it
        // enabled.
        if (m.enabledByDefault || a->isEnabled()) {
            EXPECT_TRUE(w.hasCommandHandler(name)) << m.name;
        }
    }
    for (const auto& b : toolbarButtons()) {
        QAction* a = w.toolbarAction(QString::fromStdString(b.key));
        ASSERT_NE(a, nullptr) << b.key;
        if (a->isEnabled()) {
            // A button's handler is looked up by the command it runs, not by its key.
            EXPECT_TRUE(w.hasCommandHandler(QString::fromStdString(b.command))) << b.key;
        }
    }
}

// The real program, started offscreen in a temporary data root and closed by
// its own timer through the ordinary exit.
TEST(Application, StartsAndClosesCleanlyInATemporaryDataRoot)
{
    const test::TempDir dir("brantel-app");
    ASSERT_FALSE(dir.dir.empty());
    // BRANTEL_HOME is removed so the data root comes only from --data-root. The offscreen platform
    // needs no display, and the binary's own timer ends the run after 300 ms.
    const test::RunResult r = test::RunShell("env -u BRANTEL_HOME QT_QPA_PLATFORM=offscreen '" BRANTEL_APP_PATH
                                             "' --data-root '" +
                                                 dir.dir.string() + "' --quit-after-ms 300",
                                             60);
    EXPECT_EQ(r.exitCode, 0) << r.err;  // -1: killed at the deadline or by a signal

    const std::string text = test::ReadFile(dir.file("config/registry.ini"));
    ASSERT_FALSE(text.empty());
    // The project file lives under PRJ in the data root, and the registry stores its path in
    // double quotes.
    EXPECT_NE(text.find("ProjectFile=\"" + dir.dir.string() + "/PRJ/Brantel.PRJ\""), std::string::npos) << text;
    // Opened maximised and closed so: no placement written.
    EXPECT_EQ(text.find("MainLeft"), std::string::npos) << text;
}

TEST(Application, RejectsUnknownArguments)
{
    const test::RunResult r = test::RunShell("QT_QPA_PLATFORM=offscreen '" BRANTEL_APP_PATH "' --no-such-option", 30);
    // An unknown option ends the program with exit code 2.
    EXPECT_EQ(r.exitCode, 2);
}

// Help, the version and the missing display are answered before the toolkit
// starts, which would abort without a display before saying anything.
TEST(Application, AnswersWithoutADisplay)
{
    // One invocation with its arguments, the expected exit code and the expected output.
    struct Case {
        QStringList args;
        int code;
        const char* out;  // the start of stdout; "" for none
        const char* err;  // in stderr; "" for none
    };
    // --version answers even with a data root that does not exist. With no display, both runs fail
    // with code 2 and a one-line hint.
    const std::vector<Case> cases{
        {{"--help"}, 0, "usage: brantel [--data-root DIR]", ""},
        {{"-h"}, 0, "usage: brantel [--data-root DIR]", ""},
        {{"--data-root", "/nonexistent", "--version"}, 0, "Brantel " BRANTEL_VERSION_TEXT "\n", ""},
        {{}, 2, "", "QT_QPA_PLATFORM=offscreen"},
        {{"--data-root", "/nonexistent"}, 2, "", "scripts/run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With all three variables removed, the child process has no display to find.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(name);
        p.setProcessEnvironment(env);
        p.start(BRANTEL_APP_PATH, c.args);
        ASSERT_TRUE(p.waitForFinished(30000));
        const std::string out = p.readAllStandardOutput().toStdString();
        const std::string err = p.readAllStandardError().toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.code) << err;
        // rfind at position 0 tests that stdout starts with c.out. An empty c.out always matches,
        // which is why the exact empty check follows.
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        if (*c.out == 0) {
            EXPECT_EQ(out, "");
        }
        if (*c.err == 0) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
            // The hint must be a single line, so exactly one newline is allowed in stderr.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
        }
    }
}

TEST_F(MainWindowTest, CloseAllTestsAsksFirstAndNoChangesNothing)
{
    frmMain w(state_);
    int rebuilt = 0;
    w.addTestListsChangedHandler([&] { ++rebuilt; });
    // Loads one head test and one carb test with their entries, then selects references so that
    // both reference pointers are set.
    auto fill = [&] {
        state_.LoadedHeadTests.Add(std::make_shared<FlowTest>());
        state_.HeadTestEntries.Add(LoadedTestEntry{});
        state_.LoadedCarbTests.Add(std::make_shared<FlowTest>());
        state_.CarbTestEntries.Add(LoadedTestEntry{});
        SelectCurrentReferences(state_);
    };
    fill();
    ASSERT_TRUE(state_.HeadReference);

    // Answering No leaves the lists alone and does not call the rebuild handler.
    boxes_.Answers = {MessageAnswer::No};
    w.menuAction("mnuFileCloseAll")->trigger();
    ASSERT_EQ(boxes_.Shown.size(), 1u);
    EXPECT_EQ(boxes_.Shown[0].Text, "Remove all tests from lists?");
    EXPECT_EQ(boxes_.Shown[0].Buttons, MessageButtons::YesNo);
    EXPECT_EQ(state_.LoadedHeadTests.Count(), 1);
    EXPECT_EQ(rebuilt, 0);

    // Yes empties every list, clears both references and calls the rebuild handler once.
    boxes_.Answers = {MessageAnswer::Yes};
    w.menuAction("mnuFileCloseAll")->trigger();
    EXPECT_TRUE(state_.LoadedHeadTests.Empty());
    EXPECT_TRUE(state_.HeadTestEntries.Empty());
    EXPECT_TRUE(state_.LoadedCarbTests.Empty());
    EXPECT_FALSE(state_.HeadReference);
    EXPECT_FALSE(state_.CarbReference);
    EXPECT_EQ(rebuilt, 1);

    // No is the button that has the focus.
    boxes_.Answers.clear();
    fill();
    w.menuAction("mnuFileCloseAll")->trigger();
    EXPECT_EQ(boxes_.Shown.back().Answer, MessageAnswer::No);
    EXPECT_EQ(state_.LoadedHeadTests.Count(), 1);
}

TEST(PopupMenus, BuiltFromTheTableWithNamedActions)
{
    QWidget owner;
    QMenu* m = frmMain::CreatePopupMenu(PopupKind::HeadGraph, &owner);
    // The head-graph popup is built with exactly five actions.
    ASSERT_EQ(m->actions().size(), 5);
    EXPECT_EQ(m->actions()[3]->text(), "C&lose Test     [Remove from list]");
    // The actions carry their table names as object names, so findChild can locate one.
    EXPECT_EQ(m->findChild<QAction*>("mnuPopReference")->text(), "Make this test the &Reference");
}

TEST_F(MainWindowTest, ChildWindowClosingItselfLeavesTheCount)
{
    frmMain w(state_);
    w.show();
    QWidget* report = addForm(w, "Report");
    // With this attribute, closing the form deletes it, which must also remove its frame from the
    // window.
    report->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_TRUE(w.toolbarAction("Exit")->isEnabled());
    report->close();
    QApplication::processEvents();
    // Flushes the pending delete so that the form and its subwindow are gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w.toolbarAction("Exit")->isEnabled());
    EXPECT_EQ(w.FindChildWindow("Report"), nullptr);
    EXPECT_FALSE(w.HaveActiveForm());

    // A form that refuses to close stays, and so does its frame.
    struct Stubborn : QWidget {
        void closeEvent(QCloseEvent* e) override { e->ignore(); }
    };
    auto* stubborn = new Stubborn;
    stubborn->setObjectName("Report");
    w.ShowChildWindow(stubborn);
    QApplication::processEvents();
    stubborn->close();
    QApplication::processEvents();
    EXPECT_TRUE(w.toolbarAction("Exit")->isEnabled());
    EXPECT_EQ(w.ActiveFormName(), "Report");
}

TEST_F(MainWindowTest, HelpListsEveryCommandAsTheMenuShowsIt)
{
    const QString html = frmHelp::contentsHtml(state_);
    // Captions are HTML-escaped, and a shortcut follows in italics after a non-breaking space.
    EXPECT_TRUE(html.contains("Hardware, &amp; Units Setup &nbsp;<i>(Ctrl+H)</i>"));
    EXPECT_TRUE(html.contains("Exit -- No PRJ write"));
    EXPECT_TRUE(html.contains("Tests from DOS Corvex Files"));
    // Default report placeholders are not listed.
    EXPECT_FALSE(html.contains("(Report 1)"));
    frmMain w(state_);
    w.runCommand("mnuHelpContents");
    // The help form is created as a child of the window, under the object name frmHelp.
    EXPECT_NE(w.findChild<frmHelp*>("frmHelp"), nullptr);
}

TEST_F(MainWindowTest, ChangeDatabaseFileWarnsRecordsTheFileAndEmptiesTheLists)
{
    frmMain w(state_);
    ASSERT_TRUE(w.MDIForm_Load(DesktopWiring()));
    const std::string original = state_.TestDatabasePath;
    // A second database, made as start-up makes one.
    AppState other = state_;
    other.TestDatabasePath = root_ + "Second.mdb";
    ASSERT_TRUE(DefaultStartupHooks().CreateTestDatabase(other));

    ScriptedFileDialog dialog;
    // The scripted dialog replaces the real one. The previous backend is restored once the switch
    // is done.
    FileDialogBackend* previous = SetFileDialogBackend(&dialog);
    state_.LoadedHeadTests.Add(std::make_shared<FlowTest>());
    state_.HeadTestEntries.Add(LoadedTestEntry{});
    // Cleared so the first box shown is the command's own warning.
    boxes_.Reset();

    // Cancelled: nothing changes.
    dialog.Answers = {std::nullopt};
    w.runCommand("mnuFileChangeDatabase");
    ASSERT_FALSE(boxes_.Shown.empty());
    EXPECT_EQ(boxes_.Shown[0].Text, "Do NOT change the database file, unless you are SURE of what you are doing.");
    EXPECT_EQ(boxes_.Shown[0].Icon, MessageIcon::Warning);
    EXPECT_EQ(state_.TestDatabasePath, original);
    EXPECT_EQ(state_.LoadedHeadTests.Count(), 1);

    dialog.Answers = {other.TestDatabasePath};
    // Answers are used in order: OK to the warning, then the replies to the prompts the switch
    // shows after it.
    boxes_.Answers = {MessageAnswer::Ok, MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok};
    w.runCommand("mnuFileChangeDatabase");
    SetFileDialogBackend(previous);
    EXPECT_EQ(state_.TestDatabasePath, other.TestDatabasePath);
    // The registry records the new file, and the loaded test lists are emptied.
    EXPECT_EQ(registry("DatabaseFile"), other.TestDatabasePath);
    EXPECT_TRUE(state_.LoadedHeadTests.Empty());
}

// The chosen file goes through the database steps of start-up: a file that
// cannot be used, is held by another program or is damaged is refused with a
// message and the old database stays in use with the lock on it; a new one
// is created with its default rows, and the lock moves with the switch.
TEST_F(MainWindowTest, ChangeDatabaseFileRunsTheStartupStepsAndMovesTheLock)
{
    frmMain w(state_);
    ASSERT_TRUE(w.MDIForm_Load(DesktopWiring()));
    const std::string original = state_.TestDatabasePath;
    // Start-up leaves this program holding the lock on its database.
    ASSERT_TRUE(DatabaseLock::HeldFor(original));
    ScriptedFileDialog dialog;
    FileDialogBackend* previous = SetFileDialogBackend(&dialog);

    const std::string jet = root_ + "Old.mdb";
    std::string jetBytes(4096, '\0');
    // A zeroed 4096-byte file with this text at offset 4, which the switch must refuse and mention
    // as Jet.
    jetBytes.replace(4, 15, "Standard Jet DB");
    QFile f(QString::fromStdString(jet));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jetBytes.data(), (qint64)jetBytes.size());
    f.close();

    const std::string held = root_ + "Held.mdb";
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(held));
    // ready carries the child's result to the parent, and release tells the child when to let go.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t holder = fork();
    if (holder == 0) {  // another running program with its lock on the file
        // The child drops the lock state it copied from the parent before it takes its own lock on
        // held.
        DatabaseLock::Release();
        char c = DatabaseLock::Acquire(held) == DatabaseLock::Result::Acquired ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(1);
        (void)read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    // Waits until the child reports, so the lock is in place before any switch is tried.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    const std::string damaged = root_ + "Damaged.mdb";
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(damaged));
    {
        sqlite::Database d(damaged);
        sqlite::Transaction tr(d);
        auto ins = d.prepare("INSERT INTO TblTest (TestKind, Notes) VALUES (5, ?)");
        // 3000 rows of 300 bytes is about 900,000 bytes, or roughly 220 pages of 4096 bytes, so
        // the pages overwritten below hold data.
        for (int i = 0; i < 3000; ++i) ins.bind(1, std::string(300, 'n')).run();
        tr.commit();
    }
    {
        QFile d(QString::fromStdString(damaged));
        ASSERT_TRUE(d.open(QIODevice::ReadWrite));
        const qint64 pages = d.size() / 4096;
        // Overwrites 8 bytes at the start of three pages: half way, two thirds of the way and the
        // second-to-last page.
        for (qint64 page : {pages / 2, pages * 2 / 3, pages - 2}) {
            d.seek(page * 4096);
            d.write("\xa5\xa4\xa7\xa6\xa1\xa0\xa3\xa2", 8);
        }
    }

    struct Refused {
        std::string path;
        const char* says;
    };
    for (const Refused& r : {Refused{jet, "Jet"}, Refused{held, "Another program may be using the file."},
                             Refused{damaged, "is damaged"}}) {
        SCOPED_TRACE(r.path);
        dialog.Answers = {r.path};
        boxes_.Reset();
        w.runCommand("mnuFileChangeDatabase");
        // At least the warning and then the error are shown, and the error comes last.
        ASSERT_GE(boxes_.Shown.size(), 2u);
        EXPECT_NE(boxes_.Shown.back().Text.find(r.says), std::string::npos) << boxes_.Shown.back().Text;
        EXPECT_EQ(boxes_.Shown.back().Icon, MessageIcon::Error);
        EXPECT_EQ(state_.TestDatabasePath, original);
        // After each refusal the old path and the lock on it are unchanged.
        EXPECT_TRUE(DatabaseLock::HeldFor(original));
    }
    // The refused Jet file is left byte for byte as it was written.
    EXPECT_EQ(test::ReadFile(jet), jetBytes);
    ASSERT_EQ(write(release[1], "x", 1), 1);
    // Releasing lets the child exit, and waitpid reaps it.
    waitpid(holder, nullptr, 0);

    // A new file: created when the user agrees, with the default rows of a
    // new database, and the program's lock moves to it.
    const std::string fresh = root_ + "Fresh.mdb";
    dialog.Answers = {fresh};
    boxes_.Reset();
    // OK to the warning, then Yes to creating the missing file. Exactly these two boxes may
    // appear.
    boxes_.Answers = {MessageAnswer::Ok, MessageAnswer::Yes};
    w.runCommand("mnuFileChangeDatabase");
    SetFileDialogBackend(previous);
    EXPECT_EQ(boxes_.Shown.size(), 2u) << boxes_.LastText();
    EXPECT_EQ(state_.TestDatabasePath, fresh);
    EXPECT_EQ(registry("DatabaseFile"), fresh);
    EXPECT_TRUE(DatabaseLock::HeldFor(fresh));
    EXPECT_FALSE(DatabaseLock::HeldFor(original));
    // No lock from any process remains on the old file.
    EXPECT_FALSE(DatabaseLock::HeldByOther(original));
    sqlite::Database db(fresh, sqlite::OpenMode::ReadOnly);
    EXPECT_TRUE(DBTestData::MissingDefaultRows(db).empty());
    // Drops the lock so it does not carry over to later tests in the same process.
    DatabaseLock::Release();
}
