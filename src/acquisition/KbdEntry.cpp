/*
 * Drives keyboard entry of one flow test over a sheet it owns. bind attaches the test to a
 * FlowTestSheet, which is created on the first bind and reused after that. fill takes a backup,
 * marks the test as being edited, then configures and fills the sheet. finishTest reads the sheet
 * back and compares the result with that backup, so bind and fill must run before any command.
 * Cancel and the "No" answer restore the test from the backup, and release clears BeingEdited on
 * every path that ends the edit.
 */
#include "acquisition/KbdEntry.h"

#include "platform/Messages.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "shell/MenuTree.h"

namespace brantel {

KbdEntryLogic::KbdEntryLogic(AppState& state) : state_(state), life_(state)
{
    // The sheet's entry events reach the FlowTestSheet only through DataChanged, which also
    // redraws the curves.
    sheet_.DataChange = [this](int row, int col) { DataChanged(row, col); };
}

KbdEntryLogic::~KbdEntryLogic()
{
    // The lambda captures this, so it is cleared before the members it uses are destroyed.
    sheet_.DataChange = nullptr;
    testSheet_.reset();  // keeps the column order
}

void KbdEntryLogic::bind(const TestPtr& test)
{
    test_ = test;
    if (!testSheet_) testSheet_ = std::make_unique<FlowTestSheet>(sheet_, state_);
    testSheet_->SetTest(test_.get());
}

void KbdEntryLogic::fill()
{
    // Every later comparison and restore works against this snapshot, taken before anything on the
    // sheet can change the test.
    backup_.Clone(*test_);
    test_->BeingEdited = true;
    testSheet_->RealTimeTest = false;
    testSheet_->ConfigureSheet(true);
    testSheet_->FillSheet();
    sheet_.SetRow(1);
    // Typing starts in the cell a reading begins with.
    const int x = testSheet_->ColumnOf(test_->Condition.Kind == TestKind::Carburetor ? ColumnKind::Depr
                                                                                     : ColumnKind::Lift);
    // ColumnOf gives 0 for a hidden column, so typing then starts in column 1.
    sheet_.SetCol(x ? x : 1);
    // The row being typed shows its number from the start, as every later
    // row does once the cursor reaches it.
    if (sheet_.CellText(0, 1).empty()) {
        sheet_.SetCellText(0, 1, "1");
        if (const int no = testSheet_->ColumnOf(ColumnKind::No)) sheet_.SetCellText(no, 1, "1");
    }
    sheet_.ShowRow();
}

void KbdEntryLogic::release()
{
    if (test_) test_->BeingEdited = false;
}

void KbdEntryLogic::updateCurves()
{
    // Curves are refreshed only for tests the life cycle has tagged, and only when the hook is
    // installed.
    if (!test_ || !life_.Tagged(*test_)) return;
    if (auto& h = EntryWindowHooks().UpdateCurvesForOneTest) h(ListKindOfTestKind(test_->Condition.Kind), *test_);
}

void KbdEntryLogic::NewTest()
{
    ETracker trk("KbdEntry", "NewTest");
    int no = 0;
    // CreateNewTest writes the new test's number into no.
    TestPtr t = life_.CreateNewTest(no);
    caption_ = kNewTestCaption;
    newTest_ = true;
    testNo_ = no;
    bind(t);
    fill();
}

void KbdEntryLogic::EditOldTest(const TestPtr& test, int testNo)
{
    ETracker trk("KbdEntry", "EditOldTest");
    newTest_ = false;
    newTestAvailable_ = false;
    testNo_ = testNo;
    bind(test);
    fill();
}

KbdEntryLogic::Finish KbdEntryLogic::finishTest(bool closing)
{
    if (!test_) return Finish::Done;
    if (newTest_) life_.KeepTestConditions(*test_);
    testSheet_->RetreiveSheet();
    // Sorting happens before SameAs, so the comparison sees the records in the order a save would
    // store them.
    test_->SortCarbTestRecords();

    // An unchanged test needs no question: a new one is discarded, and an old one is only
    // released.
    if (test_->SameAs(backup_)) {
        if (newTest_) life_.DiscardNewTest(test_);
        release();
        return Finish::Done;
    }
    const MessageAnswer a = QuestionBox(kSaveQuestion, MessageButtons::YesNoCancel, MessageAnswer::Yes);
    // Aborted leaves the test bound and still marked as being edited, so the window stays usable.
    if (a == MessageAnswer::Cancel) return Finish::Aborted;
    if (a == MessageAnswer::No) {
        if (newTest_) {
            life_.DiscardNewTest(test_);
        } else {
            // The old test takes back its backed-up values, and its curves are redrawn from them.
            test_->Clone(backup_);
            release();
            updateCurves();
        }
        release();
        return Finish::Done;
    }
    // The window's own message is used first, and the process-wide hook only when the window has
    // none.
    auto& wait = WaitMessage ? WaitMessage : EntryWindowHooks().WaitMessage;
    if (wait) wait("Saving Test");
    const bool saved = life_.SaveTest(*test_, newTest_);
    if (wait) wait("");
    // A failed save counts like Cancel: nothing is released and the window stays open.
    if (!saved) return Finish::Aborted;
    test_->CalcStdFlowAndDC();
    const LoadedListKind kind = ListKindOfTestKind(test_->Condition.Kind);
    int highlight = 0;
    if (newTest_) {
        // Only new tests look up their list position; a position of 0 or less leaves the list's
        // current row unchanged.
        highlight = life_.PositionInList(*test_);
        if (highlight > 0) LoadedTests(state_, kind).SetCurrentRow(highlight);
    }
    if (auto& h = EntryWindowHooks().TestListChanged) h(kind, highlight);
    release();
    (void)closing;
    return Finish::Done;
}

bool KbdEntryLogic::OK()
{
    ETracker trk("KbdEntry", "OK_Click");
    try {
        // An exception is reported and the edit released, yet the window still closes.
        if (finishTest(true) == Finish::Aborted) return false;
    } catch (...) {
        ErrorTrace().Report(trk);
        release();
    }
    return true;
}

bool KbdEntryLogic::Cancel()
{
    ETracker trk("KbdEntry", "cmdCancel_Click");
    try {
        if (!test_) return true;
        // A value still in the editor is dropped, not entered, before the test is restored.
        if (sheet_.Editing()) sheet_.CancelEdit();
        if (newTest_) {
            life_.KeepTestConditions(*test_);
            life_.DiscardNewTest(test_);
            release();
        } else {
            test_->Clone(backup_);
            release();
            updateCurves();
        }
    } catch (...) {
        ErrorTrace().Report(trk);
        release();
    }
    return true;
}

bool KbdEntryLogic::NewTestCommand()
{
    ETracker trk("KbdEntry", "mnuFileNewTest_Click");
    // EditOldTest clears newTestAvailable_, so this command never finishes or replaces a test that
    // was opened for editing.
    if (!newTestAvailable_) return false;
    try {
        // An exception while finishing is only reported; the next test is still created below.
        if (finishTest(false) == Finish::Aborted) return false;
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    try {
        caption_ = kNewTestCaption;
        newTest_ = true;
        int no = 0;
        TestPtr t = life_.CreateNewTest(no);
        testNo_ = no;
        bind(t);
        fill();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    return true;
}

namespace {

// A value still in the editor belongs to the row it was typed in: it is
// entered before rows move, or it would land in the row that moves into its
// place.
void FinishEntry(SheetModel& sheet)
{
    if (sheet.Editing() && !sheet.FinishEdit()) sheet.CancelEdit();
}

}  // namespace

bool KbdEntryLogic::CanEditDetails() const { return bool(EntryWindowHooks().EditTestDetails); }

bool KbdEntryLogic::EditDetails()
{
    ETracker trk("KbdEntry", "mnuEditSetup_Click");
    if (!test_ || !CanEditDetails()) return false;
    try {
        FinishEntry(sheet_);  // a lift being typed is converted with the others
        const bool ratioBefore = test_->Condition.UseLDRatio;
        // The column order is kept before the dialog, because a change of UseLDRatio makes
        // AdjustForUseDlgChange rework the sheet.
        testSheet_->CaptureColumnOrder();
        const bool ok = EntryWindowHooks().EditTestDetails(*test_, 0);
        if (test_->Condition.UseLDRatio != ratioBefore) testSheet_->AdjustForUseDlgChange();
        return ok;
    } catch (...) {
        ErrorTrace().Report(trk);
        return false;
    }
}

void KbdEntryLogic::InsertRow()
{
    if (!testSheet_) return;
    FinishEntry(sheet_);
    testSheet_->InsertRow();
}

void KbdEntryLogic::DeleteRow()
{
    if (!testSheet_) return;
    FinishEntry(sheet_);
    testSheet_->DeleteRow();
}

void KbdEntryLogic::DataChanged(int row, int col)
{
    if (!testSheet_ || !test_) return;
    testSheet_->DataChange(row, col);
    updateCurves();
}

int KbdEntryLogic::HelpTopic() const
{
    // Help topics are 9 for carburetor tests, 10 for port maps, and 8 otherwise, including when no
    // test is bound.
    if (!test_) return 8;
    if (test_->Condition.Kind == TestKind::Carburetor) return 9;
    if (test_->Condition.Kind == TestKind::PortMap) return 10;
    return 8;
}

bool KeyboardEntryKind(int kind)
{
    switch (kind) {
    case TestKind::ExchangeLift:
    case TestKind::ByLiftAuto:
    case TestKind::ByDepression:
    case TestKind::ByLiftManual:
    case TestKind::Carburetor:
    case TestKind::ByLiftKeyedIn: return true;
    default: return false;
    }
}

HighlightedTest HighlightedTestForEntry(AppState& state, const std::string& activeWindowName)
{
    if (activeWindowName.empty()) {
        Beep();
        return {};
    }
    LoadedListKind kind = LoadedListKind::Head;
    if (activeWindowName == windows::kCarbGraph) kind = LoadedListKind::Carb;
    else if (activeWindowName == windows::kPortMap) kind = LoadedListKind::Map;
    LoadedTestListModel list(state, kind);
    const int row = list.CurrentRow();
    // List rows are 1-based; a test already being edited cannot be opened a second time.
    if (row < 1 || row > list.Count() || list.Test(row)->BeingEdited) {
        Beep();
        return {};
    }
    return {list.Test(row), row};
}

}  // namespace brantel
