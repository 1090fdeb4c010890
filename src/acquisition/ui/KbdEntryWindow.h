#pragma once
// The keyboard-entry window ("Keyboard Entry/Edit"): the sheet, the button
// frame and the window's menus bound to KbdEntryLogic. Nothing is decided
// here; every command goes to the logic and the window follows its caption
// and its verdict on closing.
//
// The close box (and closing through the main window) presses OK instead;
// the window closes only when the logic says so.
#include <QWidget>

#include "acquisition/KbdEntry.h"
#include "shell/AppState.h"

class QLabel;
class QPushButton;
class QAction;
class QVBoxLayout;

namespace brantel {

class SheetView;
class frmMain;

class KbdEntryWindow : public QWidget {
    Q_OBJECT
public:
    explicit KbdEntryWindow(AppState& state = App(), QWidget* parent = nullptr);
    ~KbdEntryWindow() override;

    KbdEntryLogic& logic() { return logic_; }
    SheetView* sheetView() const { return view_; }

    // Opening: a new test (then its details, when that dialog exists), or a
    // loaded test edited in place.
    void NewTest();
    void EditOldTest(const TestPtr& test, int testNo);

    // The main window asks the window to end editing instead of closing it.
    Q_INVOKABLE void ExitEdit();

    // The window's commands (also its buttons and menu items).
    void pressOK();
    void pressCancel();
    void newTestCommand();
    void editDetails();
    void showHelp(int topic);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The parts of the window, top to bottom.
    void buildMenus(QVBoxLayout* layout);
    void buildSheet(QVBoxLayout* layout);
    void buildButtons(QVBoxLayout* layout);
    void buildWaitMessage();

    void refresh();
    void closeByProgram();
    void setWait(const std::string& text);

    AppState& state_;
    KbdEntryLogic logic_;
    SheetView* view_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* wait_ = nullptr;
    QPushButton* cmdEditDetails_ = nullptr;
    QAction* mnuFileNewTest_ = nullptr;
    QAction* mnuEditSetup_ = nullptr;
    bool closingByProgram_ = false;
};

// The open keyboard-entry window of the main window, or null.
KbdEntryWindow* FindKbdEntryWindow(frmMain& main);
// Opens keyboard entry as a maximised child window of the main window.
KbdEntryWindow* OpenNewKbdTest(frmMain& main);
KbdEntryWindow* OpenKbdEditTest(frmMain& main, const TestPtr& test, int testNo);
// Wires "New Test via &Keyboard", "Edit Highlighted Test via Ke&yboard" and
// "Test Set&ups" of the main window.
void InstallKbdEntryCommands(frmMain& main);

}  // namespace brantel
