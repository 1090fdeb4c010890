#pragma once
// Keyboard entry ("Keyboard Entry/Edit"): typing a lift, depression or
// carburetor test into a test sheet, or correcting a loaded one, without the
// bench.
//
// KbdEntryLogic is the whole window without its widgets: it owns the sheet
// model the window shows, the FlowTestSheet over it, the test with its
// backup, and answers the window's buttons and menu commands. Questions and
// messages go through platform/Messages.h, so it runs headless. The window
// (acquisition/ui/KbdEntryWindow.h) binds buttons, menus, the close box and
// the sheet view to it.
#include <functional>
#include <memory>
#include <string>

#include "acquisition/FlowTestSheet.h"
#include "acquisition/SheetModel.h"
#include "acquisition/TestLifeCycle.h"
#include "shell/AppState.h"

namespace brantel {

inline constexpr const char* kKbdEntryCaption = "Keyboard Entry/Edit";
inline constexpr const char* kSaveQuestion = "Save changes made to the test?";

class KbdEntryLogic {
public:
    explicit KbdEntryLogic(AppState& state = App());
    ~KbdEntryLogic();
    KbdEntryLogic(const KbdEntryLogic&) = delete;
    KbdEntryLogic& operator=(const KbdEntryLogic&) = delete;

    // --- opening -----------------------------------------------------------------
    // A new test from the active setup (the window then calls EditDetails as
    // if "Edit Details" were pressed).
    void NewTest();
    // Edits a loaded test in place (testNo: its position in its list).
    void EditOldTest(const TestPtr& test, int testNo);

    // --- commands (true: the window closes) --------------------------------------
    bool OK();
    bool Cancel();
    // "&New Test": finishes the test as OK does, then starts the next one in
    // place. False when the user cancelled or the save failed (nothing
    // changed).
    bool NewTestCommand();
    // "Edit Details" / Ctrl+E. False when no details dialog is installed or
    // it was cancelled.
    bool EditDetails();
    bool CanEditDetails() const;
    void InsertRow();
    void DeleteRow();
    // The sheet's DataChange.
    void DataChanged(int row, int col);
    // Help topic of the window's "Help" button.
    int HelpTopic() const;

    // --- state ---------------------------------------------------------------------
    SheetModel& Sheet() { return sheet_; }
    FlowTestSheet* TestSheet() const { return testSheet_.get(); }
    const TestPtr& Test() const { return test_; }
    const FlowTest& Backup() const { return backup_; }
    bool IsNewTest() const { return newTest_; }
    int TestNumber() const { return testNo_; }
    const std::string& Caption() const { return caption_; }
    bool NewTestAvailable() const { return newTestAvailable_; }
    bool Open() const { return test_ != nullptr; }

    // The window's own "Saving Test" message; the process-wide hook
    // (EntryWindowHooks().WaitMessage) serves when it is not set.
    std::function<void(const std::string& text)> WaitMessage;

private:
    enum class Finish { Done, Aborted };
    Finish finishTest(bool closing);
    void bind(const TestPtr& test);
    void fill();
    void release();
    void updateCurves();

    AppState& state_;
    TestLifeCycle life_;
    SheetModel sheet_;
    std::unique_ptr<FlowTestSheet> testSheet_;
    TestPtr test_;
    FlowTest backup_;
    bool newTest_ = false;
    int testNo_ = 0;
    bool newTestAvailable_ = true;
    std::string caption_ = kKbdEntryCaption;
};

// What "Help" shows while no help file is installed.
inline constexpr const char* kKbdEntryHelpText =
    "Typing a test\r\n\r\n"
    "Type a value to replace the cell, F2 edits the cell's text, Esc undoes the typing.\r\n"
    "Enter goes to the next value a reading needs and after the last one to the next row; "
    "Shift+Enter goes back.\r\n"
    "Tab and Shift+Tab visit every column; the arrows, Home, End, Page Up and Page Down move freely.\r\n"
    "The lift is extrapolated and depression, temperature and range are taken from the row before: "
    "Enter accepts what is proposed.\r\n"
    "RANGE takes I or E with the range number (I2, E1). Delete empties a cell.\r\n"
    "Insert Row and Delete Row act on the current row. OK keeps the test, Cancel drops the changes.";

// Test kinds a keyboard test can be made from (lift, depression and
// carburetor kinds; an exchange-file lift test counts as By Lift (Manual)).
bool KeyboardEntryKind(int kind);
// Shown instead of a new test while no test setup is active (its kind is not
// a test kind): a test made from it would have no geometry and no flow factor.
inline constexpr const char* kNoActiveSetupMessage =
    "There is no active test setup.\r\nChoose one with \"Test Setups\" before typing a new test.";

// The test "Edit Highlighted Test via Keyboard" opens: the current row of
// the list of the active graph window (carburetor graph, port map, else the
// head graph's list). Null (and a beep) when there is no active window, the
// row is outside the list, or the test is already being edited.
struct HighlightedTest {
    TestPtr Test;
    int Row = 0;
};
HighlightedTest HighlightedTestForEntry(AppState& state, const std::string& activeWindowName);

}  // namespace brantel
