#pragma once
// The main window: the frame that holds every other window of the program as
// a child window, with the menu bar, the toolbar and the two-panel status bar.
//
// Menus and toolbar are built from the command table (shell/MenuTree.h). A
// command is present but disabled until its owner registers a handler with
// setCommandHandler(name, ...); its enabled state is then the table's rule
// for the active child window (AdjustMenus) on top of that.
//
// Child windows are known by their form names: a window added with
// AddChildWindow() is found by its objectName ("Graph", "frmMeasure", ...).
// The main window itself calls AdjustMenus/AdjustToolbars when a child window
// gets the focus and, with its name, when it is about to close, so child
// windows need not. What the rules read from a child window:
//   - its windowTitle() ("New Test" for a measuring or entry window holding a
//     new test);
//   - a bool property "brantelZoomed" on Graph / frmCarbGraph: the graph's
//     zoom window differs from full;
//   - "&Print" hands the printer to an active window that derives from
//     PrintableWindow (shell/ui/PrintableWindow.h); another window beeps;
//   - optional invokable methods: "ExitEdit()" (KbdEntry, frmKbdMap: asked to
//     end editing instead of being closed), "LoosingFocus()" (frmMeasure: the
//     measuring window is no longer active), "SetToolbarVisible(bool)"
//     (frmMeasure: its own toolbar while it is active).
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <optional>
#include <vector>

#include "shell/MenuTree.h"
#include "shell/Startup.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace brantel {

class frmMain;
class frmSplash;

// What the program that composes the main window plugs into it: the start-up
// steps of the core areas and the routine that attaches every area's
// commands (app/ui/AreaCommands.h).
struct MainWindowWiring {
    StartupHooks Hooks;
    std::function<void(frmMain&)> InstallCommands;
};

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // The window works on the given application state (the process's one by
    // default; tests give their own, already initialised with its paths).
    explicit frmMain(AppState& state = App(), QWidget* parent = nullptr);
    ~frmMain() override;

    // The one main window of the process (nullptr before it is created).
    static frmMain* instance();

    // --- start-up and shutdown -------------------------------------------
    // The load handler: runs the start-up sequence with the wiring's hooks
    // (and the window's own part), writing its progress to the splash's
    // status line when a splash is given, then attaches the areas' commands.
    // Returns false when start-up was aborted and the window must not be shown.
    bool MDIForm_Load(const MainWindowWiring& wiring, frmSplash* splash = nullptr);
    // The unload handler (run once, from the close event): placement and
    // project path to the registry, the project file unless SkipProjectWrite.
    void MDIForm_Unload();
    bool StartupAborted() const { return state_.StartupAborted; }
    const StartupReport& startupReport() const { return startupReport_; }
    AppState& state() const { return state_; }
    // The start-up hooks with the windows' part wired in: what the Open
    // Project command passes to ActivateNewProjectFile.
    const StartupHooks& startupHooks() const { return hooks_; }
    // Windows that follow a newly activated project file (the graph windows)
    // add their part here; run after the main window's own part, in order.
    void addProjectActivationHandler(std::function<void(AppState&, bool onStartUp)> handler);
    // Shows the window maximised. A bare X server has no window manager to
    // carry that out; the window then fills the screen itself and still
    // counts as maximised.
    void showMaximisedWindow();
    // Empties the three loaded-test lists with their entries and lets the
    // windows that show them rebuild ("Close &All Tests", and after the test
    // database is changed).
    void CloseAllTests();
    // Windows that show the loaded-test lists (graph windows) add their
    // rebuild-and-redraw here; run by CloseAllTests.
    void addTestListsChangedHandler(std::function<void()> handler);
    // Applies a placement in twips to the window's normal geometry.
    void applyPlacement(const WindowPlacement& placement);
    // The window's normal geometry in twips, or nullopt when it is minimised
    // or maximised (the stored placement then keeps its earlier values).
    std::optional<WindowPlacement> currentPlacement() const;

    // --- commands ----------------------------------------------------------
    // Attaches the routine that carries out a command (menu item name such as
    // "mnuFileOpen", or "QuickColorEdit" for the toolbar's colour button) and
    // enables it. The routine runs inside an error-trace frame.
    void setCommandHandler(const QString& name, std::function<void()> handler);
    bool hasCommandHandler(const QString& name) const;
    // Runs a command as if chosen from its menu (nothing when unavailable).
    bool runCommand(const QString& name);
    QAction* menuAction(const QString& name) const;
    QMenu* menu(const QString& name) const;
    QAction* toolbarAction(const QString& key) const;
    QToolBar* toolbar() const { return toolbar_; }

    // --- child windows -------------------------------------------------------
    QMdiArea* mdiArea() const { return mdi_; }
    // Puts a form into the frame as a child window (named by its objectName).
    QMdiSubWindow* AddChildWindow(QWidget* form);
    QWidget* FindChildWindow(const QString& name) const;
    QWidget* ActiveChildWindow() const;
    QString ActiveFormName() const;
    bool HaveActiveForm() const { return ActiveChildWindow() != nullptr; }
    // Makes a child window visible, shows it and gives it the focus.
    void ShowChildWindow(QWidget* form);

    // --- menu, toolbar and status bar state ----------------------------------
    void AdjustMenus(const QString& closingName = QString());
    void AdjustToolbars();
    // Refreshes the two status panels from the application state.
    void SetStatusText();
    void setStatusTexts(const QString& projectFilePath, const QString& kindName, const QString& setupName);
    QString statusPanelText(int panel) const;  // 1 or 2
    // Report menu captions: titles[kind][definition], kinds in menu order.
    void UpdateCustomReportMenu(const std::array<std::array<std::string, 10>, 6>& titles);
    // The "&Toolbar" / "&Status Window" checks (kept by the project file).
    void setToolbarChecked(bool on);
    bool toolbarChecked() const;
    void setStatusBarChecked(bool on);
    bool statusBarChecked() const;
    // Project setting "MTbar": the measuring window's own toolbar.
    void setMeasureToolbarSetting(bool on) { measureToolbarSetting_ = on; }

    static void Beep();
    // A graph window's test-list pop-up menu built from the command table:
    // the actions are named by the items ("mnuPopColor", ...) for the caller
    // to connect; created without a parent menu, owned by `parent`.
    static QMenu* CreatePopupMenu(PopupKind kind, QWidget* parent);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void installBuiltInCommands();
    void applyEnabled();
    void rebuildWindowList();
    void closeActiveWindow();
    void printActiveWindow();
    void tileWindows(bool horizontal);
    void showAbout();
    void activateWindows(AppState& s, bool onStartUp);
    double dotsPerInch() const;

    QMdiArea* mdi_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QLabel* panelProject_ = nullptr;
    QLabel* panelSetup_ = nullptr;
    QAction* windowListSeparator_ = nullptr;
    std::map<QString, QAction*> actions_;  // menu items by name
    std::map<QString, QMenu*> menus_;      // top-level and submenus by name
    std::map<QString, QAction*> buttons_;  // toolbar buttons by key
    std::map<QString, std::function<void()>> handlers_;
    std::map<QString, bool> situationalMenu_;  // AdjustMenus' verdicts
    std::map<QString, bool> situationalButton_;
    std::vector<std::function<void(AppState&, bool)>> activationHandlers_;
    std::vector<std::function<void()>> listsChangedHandlers_;
    AppState& state_;
    StartupHooks hooks_;
    StartupReport startupReport_;
    bool measureToolbarSetting_ = true;
    bool loaded_ = false;
    bool unloaded_ = false;
    bool filledScreenItself_ = false;
};

}  // namespace brantel
