// The measuring session's runs (automatic By Lift, By Depression,
// carburetor setpoint stepping), its commands, and opening and leaving a
// test.
#include <algorithm>
#include <cmath>

#include "acquisition/KbdEntry.h"
#include "acquisition/MeasureSession.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "shell/ErrorTrace.h"
#include "shell/MenuTree.h"

namespace brantel {

using namespace RunState;

namespace {

constexpr double kStableBand = 0.5;          // inches of water around the setpoint
// In a Holmark run, two readings in a row must differ by less than this before the depression
// counts as settled.
constexpr double kHolmarkStableBand = 0.25;  // inches of water between two readings
// A Holmark run waits this long after entering DeprStabilizing before it records the first
// depression to compare against.
constexpr double kHolmarkWait = 6;           // seconds before the Holmark check starts
// After a move command, the run goes on to the moving state when a reading reports Moving, or when
// this time has passed, so a bench that never reports motion does not stall the run.
constexpr double kMoveStartWait = 0.25;      // seconds for the bench to report a move

// These two ranges of state numbers belong to the motion control's own machine. For them, step
// shows motion_.Status() instead of calling a run stepper.
bool motionState(int s) { return (s >= 2 && s <= 14) || (s >= 35 && s <= 46); }

}  // namespace

// True only for a By Depression test at the Holmark site. A test of any other kind at that site is
// not a Holmark test.
bool MeasureSession::holmark() const { return state_.SiteName == kHolmarkSite && kind() == TestKind::ByDepression; }

// ---- opening -----------------------------------------------------------------------

void MeasureSession::open(const TestPtr& test)
{
    test_ = test;
    // The backup is taken before the defaults below are applied. finishTest and nextHolmarkTest
    // compare against it with SameAs to decide whether there is anything to save.
    backup_.Clone(*test_);
    if (kind() == TestKind::Carburetor && test_->Condition.CarbVenturis == 0) test_->Condition.CarbVenturis = 4;
    test_->BeingEdited = true;
    // A lift step of zero or below is replaced so the project always has a positive step.
    if (prj_.LiftStep <= 0) prj_.LiftStep = 0.05f;
    // The motion control gets the kind, a swirl flag (SwirlTumble 1), a tumble flag (SwirlTumble
    // 2) and the test's highest range.
    motion_.Test = {kind(), test_->Condition.SwirlTumble == 1, test_->Condition.SwirlTumble == 2, test_->MaxRange()};
    motion_.SiteName = state_.SiteName;
    motion_.UnitSystem = state_.UnitSystem;
    motion_.CurrentBenchCode = test_->BenchKind;
    // Port-map tests are not bound to the sheet and start with no stored rows. Other tests
    // continue after the rows already on the sheet, because StartStop and advance use lastRow_ +
    // 1.
    if (kind() != TestKind::PortMap) sheet_.Rebind(test_.get());
    pitotIndex_ = samples_ = offset_ = 0;
    collecting_ = stored_ = false;
    venturi_ = 0;
    lastRow_ = kind() == TestKind::PortMap ? 0 : sheet_.UsedRows();
    setCurrentRow(1);
    // OnTick increments before it compares with kBlockTicks (21), so 20 makes the very next tick
    // run timerBlock.
    ticks_ = 20;  // the first timer block runs at the next tick
    silentBlocks_ = 0;
    open_ = true;
    paused_ = false;
    view_.ShowCaption(caption_);
    // Setting the next display time to now lets showLiveValues draw on the first frame that
    // arrives.
    nextDisplay_ = Clock().SecondsSinceMidnight();
    // Asks for a frame at once, rather than waiting for the first timer block.
    if (link_.Routed()) link_.Request(test_->Condition.SwirlTumble);
}

void MeasureSession::NewTest(int kind)
{
    ETracker trk("frmMeasure", "NewTest");
    int no = 0;
    TestPtr t = life_.CreateNewTest(no);
    // Unset leaves the kind that CreateNewTest gave the test.
    if (kind != TestKind::Unset) t->Condition.Kind = kind;
    caption_ = kNewTestCaption;
    newTest_ = true;
    testNo_ = no;
    open(t);
    // A Holmark test opens straight into measuring, without the test-details editor.
    if (!holmark())
        if (auto& h = EntryWindowHooks().EditTestDetails) h(*test_, 0);
}

void MeasureSession::EditOldTest(const TestPtr& test, int testNo)
{
    ETracker trk("frmMeasure", "EditOldTest");
    caption_ = kEditingTestCaption;
    newTest_ = false;
    testNo_ = testNo;
    open(test);
}

// ---- the state machine -------------------------------------------------------------

void MeasureSession::step(const SensorReading& r)
{
    // The motion control steps first, so the state read below already reflects its transition for
    // this reading.
    motion_.Step(r);
    const int s = State();
    // Starts from the shown status. A stepper may overwrite it, and setStatus redraws only when
    // the text changes.
    std::string status = status_;
    if (motionState(s) || s == MotionStateNo::RangeWaitCount || s == MotionStateNo::RangeWaitStable)
        status = motion_.Status();
    else if (s >= LiftNextPoint && s <= LiftTaken) stepLiftRun(r, status);
    else if (s >= Retract && s <= RetractMoving) stepRetract(status);
    else if (s >= DeprNextPoint && s <= DeprMeasuring) stepDepressionRun(r, status);
    else if (s == CarbNextPoint || s == CarbWaiting) stepCarbRun(status);
    else if (s == MotionStateNo::RunEnd) runEnd();
    // An empty status during a take still tells the operator a reading is being taken.
    if (status.empty() && collecting_) status = kMeasuringStatus;
    setStatus(status);
}

void MeasureSession::liftMove(double steps)
{
    // MoveLift returns the steps it actually commanded. stepsMoved_ adds them up so that Retract
    // can send the whole run back with one negative move. lastCommanded_ keeps the last nonzero
    // move for StepsAfterStop.
    const double commanded = motion_.MoveLift(steps);
    stepsMoved_ += commanded;
    if (commanded != 0) lastCommanded_ = commanded;
}

void MeasureSession::stepLiftRun(const SensorReading& r, std::string& status)
{
    const double now = Clock().SecondsSinceMidnight();
    switch (State()) {
    case LiftNextPoint: {
        // A take still being collected belongs to this row: its store moves
        // the current row on.
        if (collecting_) break;
        const int row = currentRow_;
        // Rows from 25 up, and any row whose condition lift is zero or below, end the run by
        // retracting.
        const float point = row < 25 ? test_->Condition.Lift(row) : 0.0f;
        if (point > 0) {
            target_ = point;
            // The step count is the lift still to go divided by kLiftPerStep. A target below the
            // current lift gives a negative, downward move.
            liftMove((point - double(r.Lift)) / kLiftPerStep);
            mark_ = now;
            motion_.SetState(LiftMoveStarted);
        } else {
            motion_.SetState(Retract);
        }
        break;
    }
    case LiftMoveStarted:
        if (r.Moving >= 1 || since(mark_) >= kMoveStartWait) motion_.SetState(LiftMoving);
        break;
    case LiftMoving:
        status = "MOVING TO " + FormatLiftTarget(LiftToDisplay(float(target_), {state_.UnitSystem, false}));
        // Once the move settles, the run waits for lift readings rather than trusting the
        // commanded position.
        if (motion_.MoveSettled()) motion_.SetState(LiftWait1);
        break;
    default: stepLiftWaits(r, status); break;
    }
}

void MeasureSession::stepLiftWaits(const SensorReading& r, std::string& status)
{
    // Only readings with Status 2 carry a lift. Wait1 to Wait3 each need one, so arrival is judged
    // on the third lift reading after settling; other readings leave the state as it is.
    const bool liftReading = r.Status == 2;
    const double deviation = std::fabs(double(r.Depression) - prj_.DeprSetpoint);
    switch (State()) {
    case LiftWait1:
        status = "WAITING FOR LIFT READING";
        if (liftReading) motion_.SetState(LiftWait2);
        break;
    case LiftWait2:
        if (liftReading) motion_.SetState(LiftWait3);
        break;
    case LiftWait3:
        status = "WAITING FOR LIFT READING";
        if (!liftReading) break;
        // Within kArrivedDistance the run goes on to stabilize. Otherwise it sends a correcting
        // move and goes through the move and wait cycle again.
        if (std::fabs(target_ - double(r.Lift)) < kArrivedDistance) {
            motion_.SetState(LiftStabilizing);
        } else {
            liftMove((target_ - double(r.Lift)) / kLiftPerStep);
            mark_ = Clock().SecondsSinceMidnight();
            motion_.SetState(LiftMoveStarted);
        }
        break;
    case LiftStabilizing:
        status = "STABILIZING";
        // A deviation of exactly kStableBand neither enters LiftStable here nor leaves it below,
        // so the state holds.
        if (deviation < kStableBand) {
            mark_ = Clock().SecondsSinceMidnight();
            motion_.SetState(LiftStable);
        }
        break;
    case LiftStable:
        status = "STABILIZING";
        if (deviation > kStableBand) {
            motion_.SetState(LiftStabilizing);
        } else if (since(mark_) >= cal_.StabilizeTime) {
            mark_ = Clock().SecondsSinceMidnight();
            motion_.SetState(LiftMeasuring);
        }
        break;
    case LiftMeasuring:
        status = kMeasuringStatus;
        // While the run is in LiftMeasuring, runTakeSignal raises TakeReading, so acceptance
        // collects samples. Leaving the state drops the signal and acceptance stores the take.
        // LiftNextPoint then waits out collecting_ until the store has moved the row on.
        if (since(mark_) >= cal_.SampleTime) motion_.SetState(LiftTaken);
        break;
    case LiftTaken:
        status = kMeasuringStatus;
        motion_.SetState(LiftNextPoint);
        break;
    default: break;
    }
}

void MeasureSession::stepRetract(std::string& status)
{
    const double now = Clock().SecondsSinceMidnight();
    switch (State()) {
    case Retract:
        status = "RETRACT TO START POSITION";
        // stopRun puts a By Lift run back in Retract and recounts stepsMoved_ from where the bench
        // stopped, before the return move below is sent.
        if (motorState().MotorsOn) stopRun();
        // Sends back every step this run commanded, so the valve returns to where StartStop found
        // it.
        liftMove(-stepsMoved_);
        mark_ = now;
        motion_.SetState(RetractStarted);
        break;
    case RetractStarted:
        if (motion_.Latest().Moving >= 1 || since(mark_) >= kMoveStartWait) motion_.SetState(RetractMoving);
        break;
    case RetractMoving:
        if (!motion_.MoveSettled()) break;
        // Steps come whole: what is left below one step cannot be sent.
        if (std::fabs(stepsMoved_) < 0.5) {
            motion_.SetState(MotionStateNo::RunEnd);
        } else {
            liftMove(-stepsMoved_);
            mark_ = now;
            motion_.SetState(RetractStarted);
        }
        break;
    default: break;
    }
}

void MeasureSession::stepDepressionRun(const SensorReading& r, std::string& status)
{
    const UnitSettings u{state_.UnitSystem, state_.CarbDeprInMercury};
    const std::string at = FormatDepression(prj_.DeprSetpoint, 2, 1, u);
    switch (State()) {
    case DeprNextPoint: {
        if (collecting_) break;
        // offset_ grows with each DeleteRow, so a row reads a later condition setpoint. For
        // example, row 3 with one deletion uses Lift(4).
        const int i = currentRow_ + offset_;
        const float point = i < 25 ? test_->Condition.Lift(i) : 0.0f;
        if (point <= 0) {
            motion_.SetState(MotionStateNo::RunEnd);
            break;
        }
        // The setpoint goes to the bench only when it changes, so points that repeat a setpoint
        // send nothing.
        if (point != prj_.DeprSetpoint) {
            prj_.DeprSetpoint = point;
            motion_.SendSetpoint();
        }
        mark_ = Clock().SecondsSinceMidnight();
        motion_.SetState(DeprStabilizing);
        break;
    }
    case DeprStabilizing:
        status = "STABILIZING at " + at;
        // A Holmark run does not wait to reach the setpoint band. After kHolmarkWait it only waits
        // for the depression to stop changing.
        if (holmark()) {
            if (since(mark_) >= kHolmarkWait) {
                holmarkDepression_ = r.Depression;
                motion_.SetState(HolmarkStabilizing);
            }
        } else if (std::fabs(double(r.Depression) - prj_.DeprSetpoint) < kStableBand) {
            mark_ = Clock().SecondsSinceMidnight();
            motion_.SetState(DeprMeasuring);
        }
        break;
    case HolmarkStabilizing:
        status = std::string("Holmark STABILIZING at ") + at;
        // For example, 27.90 followed by 28.05 differs by 0.15, which is under 0.25, so measuring
        // starts.
        if (std::fabs(r.Depression - holmarkDepression_) < kHolmarkStableBand) {
            mark_ = Clock().SecondsSinceMidnight();
            motion_.SetState(DeprMeasuring);
        }
        // Updated on every reading, so each comparison is with the reading just before.
        holmarkDepression_ = r.Depression;
        break;
    case DeprMeasuring:
        status = kMeasuringStatus;
        // After the sample time the run goes back to DeprNextPoint. That state waits while
        // collecting_ is set, until the take is stored and the row has moved on.
        if (since(mark_) >= cal_.SampleTime) motion_.SetState(DeprNextPoint);
        break;
    default: break;
    }
}

float MeasureSession::carbPoint(int row) const
{
    int v = test_->Condition.CarbVenturis;
    // Zero venturis is read as 4, the same default open() writes into the test.
    if (v == 0) v = 4;
    const int span = v > 1 ? v + 1 : 1;
    // Each setpoint covers span rows: one per venturi plus one more, or a single row for one
    // venturi. With 4 venturis, span is 5: rows 1 to 5 use Lift(1), rows 6 to 10 use Lift(2), and
    // row 31 gives k 6, which returns 0 and ends the run.
    const int k = (row - 1) / span;
    return k >= 0 && k <= 5 ? test_->Condition.Lift(k + 1) : 0.0f;
}

void MeasureSession::stepCarbRun(std::string& status)
{
    if (State() == CarbWaiting) {
        // CarbWaiting does nothing here. advance() moves the run back to CarbNextPoint after each
        // stored row when cal_.DCVer is nonzero.
        status.clear();
        return;
    }
    const float point = carbPoint(currentRow_);
    if (point <= 0) {
        motion_.SetState(MotionStateNo::RunEnd);
        return;
    }
    if (point != prj_.DeprSetpoint) {
        prj_.DeprSetpoint = point;
        motion_.SendSetpoint();
    }
    motion_.SetState(CarbWaiting);
}

void MeasureSession::runEnd()
{
    if (motorState().MotorsOn) {
        stopRun();
        // For By Lift, stopRun switches the state to Retract. The return move then runs, and this
        // method is reached again with the motors off. Other kinds stay in RunEnd and carry on.
        if (State() != MotionStateNo::RunEnd) return;  // the valve goes back first
    }
    motion_.SetState(MotionStateNo::Idle);
    if (!holmark()) return;
    const TestCondition& c = test_->Condition;
    const float d1 = test_->FlowData(1, FlowCol::ActualDepression);
    const float d2 = test_->FlowData(2, FlowCol::ActualDepression);
    // Holmark passes when the row 1 depression lies within Lift(5) to Lift(9) and the row 2
    // depression within Lift(6) to Lift(10).
    const bool pass = d1 >= c.Lift(5) && d1 <= c.Lift(9) && d2 >= c.Lift(6) && d2 <= c.Lift(10);
    // Pausing stops OnTick and OnFrame until PassFailClosed.
    paused_ = true;
    view_.ShowPassFail(pass);
}

void MeasureSession::PassFailClosed(PassFailAnswer answer)
{
    paused_ = false;
    // Resets the watchdog count so the timer block does not fire the instant the dialog closes.
    ticks_ = WatchdogStartValue();
    if (answer == PassFailAnswer::Quit) {
        // The window closes only if Exit was not cancelled at the save prompt.
        if (Exit()) view_.CloseWindow();
        return;
    }
    // Every answer other than Quit opens the next test. Only OK also starts it at once.
    if (nextHolmarkTest() && answer == PassFailAnswer::OK) StartStop();
}

bool MeasureSession::nextHolmarkTest()
{
    ETracker trk("frmMeasure", "NextHolmarkTest");
    sheet_.Retrieve();
    // A changed test is saved without asking. An unchanged one is simply left.
    if (!test_->SameAs(backup_)) {
        // A failed save keeps this test in the window; the user was told.
        if (!life_.SaveTest(*test_, newTest_)) return false;
        test_->CalcStdFlowAndDC();
    }
    release();
    caption_ = kNewTestCaption;
    newTest_ = true;
    // CreateNewTest writes the new test's number straight into testNo_.
    TestPtr t = life_.CreateNewTest(testNo_);
    open(t);
    return true;
}

// ---- start, stop and the other commands ----------------------------------------------

bool MeasureSession::refuseSetpoint()
{
    // Only a positive setpoint lets a run start. Otherwise MotorsOn is cleared again, undoing
    // StartStop's toggle.
    if (prj_.DeprSetpoint > 0) return false;
    view_.Beep();
    view_.Warning(kSetpointNotPositive, kInvalidSetpointTitle);
    motorState().MotorsOn = false;
    return true;
}

void MeasureSession::StartStop()
{
    if (!test_) return;
    MotorState& m = motorState();
    // The same command starts and stops: the flag is toggled first and then acted on.
    m.MotorsOn = !m.MotorsOn;
    if (!m.MotorsOn) {
        stopRun();
        return;
    }
    const int k = kind();
    // Starting from zero means the later retract returns only this run's moves.
    if (k == TestKind::ByLiftAuto) stepsMoved_ = lastCommanded_ = 0;
    if (k == TestKind::ByLiftAuto || k == TestKind::ByDepression || k == TestKind::Carburetor)
        setCurrentRow(lastRow_ + 1);
    // By Lift Auto keeps the project's current setpoint, while By Depression and Carburetor take
    // theirs from the condition for the row about to be measured.
    if (k == TestKind::ByDepression) prj_.DeprSetpoint = test_->Condition.Lift(currentRow_ + offset_);
    if (k == TestKind::Carburetor) prj_.DeprSetpoint = carbPoint(currentRow_);
    if (refuseSetpoint()) return;
    motion_.StartMotorControl();
    // StartMotorControl can turn the motors back off, and then no run state is set.
    if (!m.MotorsOn) return;
    mark_ = Clock().SecondsSinceMidnight();
    if (k == TestKind::ByLiftAuto) motion_.SetState(LiftNextPoint);
    else if (k == TestKind::ByDepression) motion_.SetState(DeprStabilizing);
    else if (k == TestKind::Carburetor) motion_.SetState(CarbNextPoint);
}

void MeasureSession::stopRun()
{
    if (kind() == TestKind::ByLiftAuto) {
        motion_.SetState(Retract);
        motion_.StopAutoRun();
        // StepsAfterStop works out the steps actually moved from the running total, the bench's
        // Moving report and the last commanded move, so the retract returns the right distance.
        stepsMoved_ = StepsAfterStop(stepsMoved_, motion_.Latest().Moving, lastCommanded_);
    } else {
        motion_.SetState(MotionStateNo::RunEnd);
        motion_.SendMotorStop();
    }
    motorState().MotorsOn = false;
}

void MeasureSession::CancelValve() { motion_.CancelMovement(); }

bool MeasureSession::DeleteRow()
{
    const int row = currentRow_;
    // Rows can be deleted only while no run state is active and the current row is one of the used
    // rows. Otherwise the view beeps.
    if (State() != 0 || sheet_.UsedRows() == 0 || row > sheet_.UsedRows()) {
        view_.Beep();
        return false;
    }
    sheet_.DeleteCurrentRow();
    // Later depression points shift by one condition entry (see stepDepressionRun), and lastRow_
    // drops by one but never below 0.
    ++offset_;
    currentRow_ = sheet_.CurrentRow();
    lastRow_ = std::max(0, lastRow_ - 1);
    return true;
}

void MeasureSession::NextRegion()
{
    const int v = test_ ? test_->Condition.CarbVenturis : 0;
    // Four venturis cycle 0,1,2,3,4,0 and two venturis cycle 0,1,3,0. Any other count stays at 0.
    if (v == 4) venturi_ = (venturi_ + 1) % 5;
    else if (v == 2) venturi_ = venturi_ == 0 ? 1 : venturi_ == 1 ? 3 : 0;
    else venturi_ = 0;
}

void MeasureSession::PreviousRegion()
{
    const int v = test_ ? test_->Condition.CarbVenturis : 0;
    // The reverse of NextRegion. With four, (v+4)%5 steps back one; with two, the order is
    // 0,3,1,0.
    if (v == 4) venturi_ = (venturi_ + 4) % 5;
    else if (v == 2) venturi_ = venturi_ == 0 ? 3 : venturi_ == 3 ? 1 : 0;
    else venturi_ = 0;
}

void MeasureSession::setCurrentRow(int row)
{
    // Rows are 1-based, so anything below 1 is clamped to 1 before the sheet is told.
    currentRow_ = std::max(1, row);
    sheet_.SetCurrentRow(currentRow_);
}

void MeasureSession::RowClicked(int row)
{
    // Port-map and carburetor tests walk their own rows, so a click does not move them.
    if (kind() == TestKind::PortMap || kind() == TestKind::Carburetor || row < 1) return;
    setCurrentRow(row);
}

// ---- New Test and Exit ------------------------------------------------------------

void MeasureSession::release()
{
    if (test_) test_->BeingEdited = false;
}

MeasureSession::Finish MeasureSession::finishTest(bool exiting)
{
    if (!test_) return Finish::Done;
    // Only a new test being exited leaves its conditions to be remembered by the life object.
    if (exiting && newTest_) life_.KeepTestConditions(*test_);
    if (kind() != TestKind::PortMap) {
        // Edits made on the sheet are pulled back into the test before it is compared with the
        // backup.
        sheet_.Retrieve();
        if (exiting) test_->SortCarbTestRecords();
    }
    if (test_->SameAs(backup_)) {
        if (newTest_) life_.DiscardNewTest(test_);
        release();
        return Finish::Done;
    }
    MessageAnswer a = MessageAnswer::Yes;
    // A Holmark test being exited is saved without asking.
    if (!(exiting && holmark())) a = QuestionBox(kSaveQuestion, MessageButtons::YesNoCancel, MessageAnswer::Yes);
    if (a == MessageAnswer::Cancel) return Finish::Aborted;
    if (a == MessageAnswer::No) {
        if (newTest_) life_.DiscardNewTest(test_);
        else test_->Clone(backup_);
        release();
        return Finish::Done;
    }
    if (auto& wait = EntryWindowHooks().WaitMessage) wait("Saving Test");
    test_->CalcStdFlowAndDC();
    const bool saved = life_.SaveTest(*test_, newTest_);
    if (auto& wait = EntryWindowHooks().WaitMessage) wait("");
    if (!saved) return Finish::Aborted;  // the user was told; the test stays
    const LoadedListKind listKind = ListKindOfTestKind(test_->Condition.Kind);
    // New tests are highlighted at their place in the list; an edited test passes 0.
    const int highlight = newTest_ ? life_.PositionInList(*test_) : 0;
    if (auto& h = EntryWindowHooks().TestListChanged) h(listKind, highlight);
    release();
    return Finish::Done;
}

bool MeasureSession::NewTestCommand()
{
    ETracker trk("frmMeasure", "mnuFileNewTest_Click");
    // The command applies only while a new test is open. An edited old test returns false.
    if (!test_ || !newTest_) return false;
    if (motorState().MotorsOn) stopRun();
    if (finishTest(false) == Finish::Aborted) return false;
    caption_ = kNewTestCaption;
    int no = 0;
    TestPtr t = life_.CreateNewTest(no);
    testNo_ = no;
    open(t);
    return true;
}

bool MeasureSession::Exit()
{
    ETracker trk("frmMeasure", "mnuFileExit_Click");
    if (!open_) return true;
    if (motorState().MotorsOn) stopRun();
    // Cancelling the save prompt keeps the window open with the test in place.
    if (finishTest(true) == Finish::Aborted) return false;
    open_ = false;
    motion_.WindowClosing();
    // Clearing the smoothing ring makes the next session average from zeros.
    ring_ = {};
    return true;
}

}  // namespace brantel
