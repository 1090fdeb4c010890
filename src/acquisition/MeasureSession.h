#pragma once
// One measuring session of the bench: the live measuring window without its
// widgets. It receives every decoded reading of the sensor electronics and
// the window's 50 ms timer ticks, decides when a reading is taken, averages
// the readings of one take, corrects them to the depression setpoint, turns
// them into flows and writes the row into the test and its sheet; it runs the
// automatic measuring runs (By Lift, By Depression, carburetor setpoint
// stepping) as states of the same machine that MotionControl steps for the
// valve and motor motions.
//
// Nothing here waits or knows Qt. Inputs are explicit: OnFrame (a decoded
// reading), OnTick (the 50 ms timer), Enter down/up, the commands, and the
// process clock (platform/Clock.h). It talks out through three small
// interfaces: MeasureLink (requests and the sensor port), MeasureSheet (the
// rows of the test sheet) and MeasureView (what the operator sees: status,
// captions, live numbers, the modal panels, beeps). A modal panel is shown
// without waiting: the session stops taking inputs until the window reports
// the panel closed (PanelClosed, PassFailClosed).
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "acquisition/FlowTestSheet.h"
#include "acquisition/TestLifeCycle.h"
#include "bench/Motion.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorReading.h"
#include "model/Units.h"
#include "shell/AppState.h"

namespace brantel {

// ---- texts --------------------------------------------------------------------
inline constexpr const char* kMeasuringStatus = "MEASURING";
inline constexpr const char* kEditingTestCaption = "Editing Test";
inline constexpr const char* kOverRangePanel =
    "WARNING: OVERRANGE\r\nSet Bench for Next Range\r\nPress Enter to Continue Test";
inline constexpr const char* kTooManyReadingsPanel =
    "WARNING: TOO MANY READINGS\r\n40 Readings per Test Maximum\r\nPress Enter to Continue";
inline constexpr const char* kContinueButton = "Continue";
inline constexpr const char* kSetpointNotPositive = "Depression Setpoint is <= 0";
inline constexpr const char* kInvalidSetpointTitle = "Invalid Depression Setpoint";
inline constexpr const char* kFlowCaption = " Flow ";
inline constexpr const char* kOverRangeCaption = " Flow  ! Over Range ! ";
inline constexpr const char* kLowerRangeCaption = " Flow  ! Lower Range ! ";
inline constexpr const char* kHolmarkSite = "Holmark";

// Readings a test holds in the measuring window.
inline constexpr int kMaxMeasuredRows = 40;

// ---- run states (the motion states are MotionStateNo's) -------------------------
namespace RunState {
inline constexpr int LiftNextPoint = 15;
inline constexpr int LiftMoveStarted = 16;
inline constexpr int LiftMoving = 17;
inline constexpr int LiftWait1 = 18;
inline constexpr int LiftWait2 = 19;
inline constexpr int LiftWait3 = 20;
inline constexpr int LiftStabilizing = 21;
inline constexpr int LiftStable = 22;
inline constexpr int LiftMeasuring = 23;
inline constexpr int LiftTaken = 24;
inline constexpr int Retract = 25;
inline constexpr int RetractStarted = 26;
inline constexpr int RetractMoving = 27;
inline constexpr int DeprNextPoint = 28;
inline constexpr int DeprStabilizing = 29;
inline constexpr int HolmarkStabilizing = 30;
inline constexpr int DeprMeasuring = 32;
inline constexpr int CarbNextPoint = 33;
inline constexpr int CarbWaiting = 34;
}  // namespace RunState

// ---- the three interfaces --------------------------------------------------------

// The bench link as the session uses it.
class MeasureLink {
public:
    virtual ~MeasureLink() = default;
    virtual bool SensorPortOpen() const = 0;
    // The sensor port is routed to the measuring window.
    virtual bool Routed() const = 0;
    // The next request (the link opens the port quietly first when needed).
    virtual void Request(int swirlTumble) = 0;
    // The watchdog closes a silent port; the next request reopens it.
    virtual void CloseSensorPort() = 0;
};

// The test sheet's rows.
class MeasureSheet {
public:
    virtual ~MeasureSheet() = default;
    virtual void FillRow(const MeasuredReading& reading, int row) = 0;
    virtual void AddPitot(float velocity, int pitotNo, int row) = 0;
    virtual void DeleteCurrentRow() = 0;
    virtual int CurrentRow() const = 0;
    virtual void SetCurrentRow(int row) = 0;
    virtual int UsedRows() const = 0;
    // Writes the sheet back into the test (RetreiveSheet).
    virtual void Retrieve() = 0;
    // Binds another test (New Test) and shows it.
    virtual void Rebind(FlowTest* test) = 0;
};

// The live numbers of one display refresh, formatted.
struct LiveDisplay {
    std::string Flow;         // big number 0
    std::string FlowPercent;  // meter reading with "%" or " IN"/" mm"
    std::string Depression;   // big number 1
    std::string Target;       // depression setpoint ("" when hidden)
    std::string Caption2, Value2;
    std::string Caption3, Value3;
    std::string Caption4, Value4;  // lift, L/D ratio, booster, or the pitot awaited ("1C")
    bool Value4Yellow = false;     // a negative lift
};

enum class PassFailAnswer { OK, Quit, Closed };

class MeasureView {
public:
    virtual ~MeasureView() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void ShowFlowCaption(const std::string& text, bool red) = 0;
    virtual void ShowLive(const LiveDisplay& live) = 0;
    virtual void ShowCaption(const std::string& caption) = 0;
    // A modal red panel with one button (OkMsg); the window calls
    // PanelClosed when it is closed.
    virtual void ShowPanel(const std::string& text, const std::string& button) = 0;
    // The pass/fail window; the window calls PassFailClosed.
    virtual void ShowPassFail(bool pass) = 0;
    virtual void Warning(const std::string& text, const std::string& title) = 0;
    virtual void Beep() = 0;
    // The session is over (Exit finished): the window closes.
    virtual void CloseWindow() = 0;
};

// ---- the session -----------------------------------------------------------------

class MeasureSession {
public:
    // motion is the window's motion state machine (its state number is the
    // session's); prj holds DeprSetpoint and the take settings; cal the
    // hardware settings. Everything must outlive the session.
    MeasureSession(AppState& state, SensorCalibration& cal, MotionControl& motion, MeasureLink& link,
                   MeasureSheet& sheet, MeasureView& view);

    // --- opening -----------------------------------------------------------------------
    // A new test from the active setup (caption "New Test"). A setup of an
    // automatic kind gives a manual test; kind, when given, is the kind of
    // the new test instead (the command line's automatic runs).
    void NewTest(int kind = TestKind::Unset);
    // A loaded test (caption "Editing Test").
    void EditOldTest(const TestPtr& test, int testNo);
    // Version 8 electronics: the bench model (range calibration 1 of the
    // bench in use) decides how readings are requested.
    int BenchModel = 0;

    // --- inputs ------------------------------------------------------------------------
    // A decoded reading arrived from the sensor port.
    void OnFrame(const SensorReading& r);
    // The 50 ms timer.
    void OnTick();
    // Enter pressed (auto-repeat already filtered) and released.
    void EnterDown();
    void EnterUp();
    // The panel (over-range, too many readings) was closed.
    void PanelClosed();
    void PassFailClosed(PassFailAnswer answer);
    // A sheet row was clicked (head tests): it becomes the current row.
    void RowClicked(int row);

    // --- commands ------------------------------------------------------------------------
    void StartStop();    // "&Start Test" (F8)
    void CancelValve();  // "C&ancel Valve Movement"
    bool DeleteRow();    // "&Delete Highlighted Row"; false (and a beep) when refused
    void NextRegion();   // carburetor venturi selection
    void PreviousRegion();
    // "&New Test": false when the user cancelled or the save failed.
    bool NewTestCommand();
    // "E&xit Measuring": true when the window may close.
    bool Exit();

    // --- state ---------------------------------------------------------------------------
    int State() const { return motion_.State(); }
    const TestPtr& Test() const { return test_; }
    const FlowTest& Backup() const { return backup_; }
    bool IsNewTest() const { return newTest_; }
    const std::string& Caption() const { return caption_; }
    const std::string& Status() const { return status_; }
    bool Collecting() const { return collecting_; }
    int SampleCount() const { return samples_; }
    int LastUsedRow() const { return lastRow_; }
    // The row the next take goes to; it may lie past the sheet's last row.
    int CurrentRow() const { return currentRow_; }
    int PitotIndex() const { return pitotIndex_; }
    int Venturi() const { return venturi_; }
    int DepressionOffset() const { return offset_; }
    double StepsMoved() const { return stepsMoved_; }
    bool Paused() const { return paused_; }
    const SensorReading& Reading() const { return reading_; }
    const MeasuredReading& Averaged() const { return measured_; }
    int SilentBlocks() const { return silentBlocks_; }
    int TickCount() const { return ticks_; }
    // The tick count a frame leaves for this hardware (the block follows
    // after 21 minus it).
    int WatchdogStartValue() const;

    // Called after a take was stored into the test (graph windows redraw).
    std::function<void(const FlowTest&)> RowStored;
    // The zero tracking changed the sensor calibration (the window writes
    // the file).
    std::function<void()> CalibrationChanged;

private:
    friend class MeasureSessionProbe;

    // reading handling
    void handleReading(SensorReading& r);
    bool conditionReading(SensorReading& r);
    void correctFlowCom(SensorReading& r) const;
    void smooth(SensorReading& r);
    void auxChannel(SensorReading& r) const;
    void runTakeSignal(SensorReading& r) const;
    void manualLift(SensorReading& r) const;
    void rangeWarnings(const SensorReading& r);
    void overRangeStop();
    bool motorStartedLongAgo() const;
    void acceptance(const SensorReading& r);
    void addSample(const SensorReading& r);
    // storing
    void storeReading();
    void storePitot(int row);
    void storeRow(int row);
    void correctToSetpoint(MeasuredReading& m) const;
    void writeRecord(const MeasuredReading& m, int row);
    void advance();
    // display
    void addDisplay(const SensorReading& r);
    void showLiveValues();
    LiveDisplay liveDisplay() const;
    void headFrames(LiveDisplay& d, const struct DisplayMeans& m) const;
    // runs
    void step(const SensorReading& r);
    void stepLiftRun(const SensorReading& r, std::string& status);
    void stepLiftWaits(const SensorReading& r, std::string& status);
    void stepRetract(std::string& status);
    void stepDepressionRun(const SensorReading& r, std::string& status);
    void stepCarbRun(std::string& status);
    void runEnd();
    void liftMove(double steps);
    void stopRun();
    float carbPoint(int row) const;
    bool refuseSetpoint();
    bool holmark() const;
    double since(double mark) const;
    bool nextHolmarkTest();
    // opening and leaving
    void open(const TestPtr& test);
    enum class Finish { Done, Aborted };
    Finish finishTest(bool exiting);
    void release();
    void setStatus(const std::string& text);
    void setCurrentRow(int row);
    int kind() const;
    bool flowComElectronics() const;
    void timerBlock();

    AppState& state_;
    Settings& prj_;
    SensorCalibration& cal_;
    MotionControl& motion_;
    MeasureLink& link_;
    MeasureSheet& sheet_;
    MeasureView& view_;
    TestLifeCycle life_;
    ZeroTracker zero_;

    TestPtr test_;
    FlowTest backup_;
    bool newTest_ = false;
    int testNo_ = 0;
    std::string caption_;
    std::string status_;
    std::string flowCaption_;
    bool open_ = false;

    SensorReading reading_;
    MeasuredReading measured_;
    int samples_ = 0;
    bool collecting_ = false;
    bool stored_ = false;
    double takeStart_ = 0;
    int lastRow_ = 0;
    int currentRow_ = 1;
    int offset_ = 0;
    int pitotIndex_ = 0;
    int venturi_ = 0;

    // the smoothing ring: 9 readings of depression, meter, aux count, RH and
    // aux 2, and of the second temperature on bench kind 8
    std::array<std::array<float, 6>, 9> ring_{};
    int ringIndex_ = 0;

    // display means
    std::array<double, 16> displaySum_{};
    int displayCount_ = 0;
    int displayRange_ = 0;
    double nextDisplay_ = 0;

    bool enterHeld_ = false;
    bool enterOnce_ = false;
    bool paused_ = false;
    bool overRangePanel_ = false;
    int ticks_ = 0;
    int silentBlocks_ = 0;

    // runs
    double mark_ = 0;
    double target_ = 0;
    double stepsMoved_ = 0;
    double lastCommanded_ = 0;
    float holmarkDepression_ = 0;
};

// The sheet interface over a FlowTestSheet.
class FlowTestSheetAdapter : public MeasureSheet {
public:
    explicit FlowTestSheetAdapter(FlowTestSheet& sheet) : sheet_(sheet) {}
    void FillRow(const MeasuredReading& reading, int row) override { sheet_.FillRow(reading, row); }
    void AddPitot(float velocity, int pitotNo, int row) override { sheet_.AddPitot(velocity, pitotNo, row); }
    void DeleteCurrentRow() override { sheet_.DeleteRow(); }
    int CurrentRow() const override { return sheet_.Sheet().Row(); }
    void SetCurrentRow(int row) override;
    int UsedRows() const override { return sheet_.UsedRows(); }
    void Retrieve() override { sheet_.RetreiveSheet(); }
    void Rebind(FlowTest* test) override;

private:
    FlowTestSheet& sheet_;
};

}  // namespace brantel
