#pragma once
// Lift-motor and vacuum-motor control: every byte string the program sends to
// move the valve (and, on version 9 electronics, the fuel valve), to start,
// stop and hold the vacuum motors at a depression or a power level, to load
// the motor controller's gains and to change the flow range of the FlowCom
// and Zizozivaz electronics.
//
// Three layers, each usable alone:
//  - pure encoders (bytes in, bytes out), tested on their byte sequences;
//  - MotionOutput, the routes to the ports: MotionLink sends through the
//    sensor link's lines and their timed output queues (the electronics'
//    pauses between characters are queue timing; nothing here blocks);
//  - MotionControl, the motion states of the measuring window as a state
//    machine stepped by readings and timer ticks, with its button and key
//    events.
//
// Step counts are doubles all the way: a remaining distance of 99.99998
// steps must be compared as such, never rounded to single precision first.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/SensorReading.h"
#include "model/TestKind.h"

namespace brantel {

struct SensorCalibration;
struct Settings;
class SensorLink;
class SerialLine;

using Bytes = std::vector<uint8_t>;

// One motor step moves the lift this far (inches).
inline constexpr double kLiftPerStep = 0.001;
// A move has arrived when the remaining distance is below this (inches).
inline constexpr double kArrivedDistance = 0.0009;
// Electronics that do not report motion (version 2): a lift that has moved
// since our bytes went out and then read the same this long has stopped
// (seconds); one that has not moved at all, after this long.
inline constexpr double kLiftSettleSeconds = 1.0;
inline constexpr double kLiftStartSeconds = 3.0;
// The setpoint is never sent above this (inches of water).
inline constexpr float kMaxDeprSetpoint = 210.0f;
// Per-character pause of the paced links (ms).
inline constexpr int kCharPauseMs = 80;
// Pause after a frame to the version 9 motor drive (ms).
inline constexpr int kDriveFramePauseMs = 500;

// ---- process-wide motor state ----------------------------------------------

struct MotorState {
    float MoveTarget = 0;   // last target of "Move Valve to Exact Lift", inches
    bool MotorsOn = false;  // the motors were started and not stopped since
};
MotorState& motorState();

// ---- encoders -------------------------------------------------------------

struct MoveCommand {
    Bytes text;        // empty: nothing to send
    double steps = 0;  // steps commanded, signed (positive opens the valve)
};
// Lift move of d steps. Versions 4, 6, 7 and 11 move 1000 steps with one
// "X"/"Y"; otherwise the largest size of 200, 150, 100, 50, 20, 10, 2, 1 that
// |d| reaches goes out as one byte.
MoveCommand EncodeLiftMove(double steps, int hardwareVer);
MoveCommand EncodeFuelValveMove(double steps);

// Framed message of the version 9 motor drive: STX, station, text, two
// upper-case hex digits of the XOR of station and text, CR.
Bytes DriveFrame(const std::string& station, const std::string& text);

struct MotorStartStop {
    Bytes start, stop;
};
MotorStartStop MotorStartStopCommands(int hardwareVer, int dcVer);

// Controller gains: a gain outside its range is replaced in the calibration
// record (and so kept) before its two bytes are made.
struct GainRange {
    int lo, hi, replacement;
};
inline constexpr GainRange kPGainRange{20, 83, 82};
inline constexpr GainRange kYGainRange{17, 77, 42};
inline constexpr GainRange kDGainRange{37, 99, 45};
Bytes PGainCommand(SensorCalibration& cal);
Bytes YGainCommand(SensorCalibration& cal);
Bytes DGainCommand(SensorCalibration& cal);

// Round half to even, as every setpoint value is rounded.
double RoundHalfEven(double v);

// Power level to the controller's 0..1999 value.
int PowerLevelValue(double powerLevel);
// Byte 140 and the two bytes of a 0..1999 value (0..4095 fits).
Bytes ControllerSetpointCommand(int d);

// The FlowCom setpoint values: s (setpoint in the electronics' depression
// unit and exponent) and f (setpoint as a fraction of full scale).
struct FlowComSetpoint {
    int s = 0;
    int f = 0;
};
FlowComSetpoint FlowComSetpointValues(double deprSetpoint, int depressionExponent, double fullScaleDepression);
// The register writes of s (146/147) and f (150/151) as one string, once.
Bytes FlowComSetpointRegisters(const FlowComSetpoint& v);
// A value as four characters 96 + nibble, most significant first.
Bytes NibbleChars(int value, int count = 4);
// Each character twice in a row.
Bytes Doubled(const Bytes& text);

// Power ramp step k (1-based) from level p, up or down, limited to 0..100.
double PowerRampStep(double p, int k, bool up);

// VB-style "###.0" and "0.000#" texts of the status line.
std::string FormatPowerStatus(double level);
std::string FormatLiftTarget(double displayLift);

// The correction of a commanded-steps sum when a move is stopped: the
// electronics report the steps not yet made as a magnitude; they are taken
// off in the direction of the move (a closing move gets them added back).
double StepsAfterStop(double stepsMoved, int moving, double lastCommandedSteps);

// ---- routes -----------------------------------------------------------------

// Where motion bytes go. MotionLink is the real one; tests record.
class MotionOutput {
public:
    virtual ~MotionOutput() = default;
    // Lift and electronics commands on the sensor port, paced per character.
    virtual void SendLift(const Bytes& text) = 0;
    // Vacuum-motor commands by the route of the hardware.
    virtual void SendMotor(const Bytes& text) = 0;
    // Range and FlowCom/Zizozivaz strings, at once on the sensor port.
    virtual void SendRange(const Bytes& text) = 0;
    // Opens the sensor port for the measuring window (with the swirl/tumble
    // choice) before the lift gauge selection; the bytes after it wait 0.1 s.
    virtual void PrepareLiftGauge(int swirlTumble) = 0;
    // Pause of the given length before the next byte on the sensor port.
    virtual void PauseSensorPort(int ms) = 0;
    // Lift bytes of ours not yet out (the electronics have not had them).
    virtual bool LiftBusy() const = 0;
    // Motor bytes of ours not yet out, or the pause after them not yet over.
    virtual bool MotorBusy() const { return LiftBusy(); }
};

// The routes over the sensor link's lines. `client` is the window that sends
// (1 measuring window, 2 bench calibration window): the sensor-port routes
// send only while it owns the open sensor port.
class MotionLink : public MotionOutput {
public:
    MotionLink(SensorLink& link, SensorCalibration& cal, int client);

    void SendLift(const Bytes& text) override;
    void SendMotor(const Bytes& text) override;
    void SendRange(const Bytes& text) override;
    void PrepareLiftGauge(int swirlTumble) override;
    void PauseSensorPort(int ms) override;
    bool LiftBusy() const override;
    bool MotorBusy() const override;

    // The bench calibration window's motor route; flowComString marks the
    // FlowCom/Zizozivaz strings that go at once.
    void SendBenchCalMotor(const Bytes& text, bool flowComString);

private:
    bool ownsSensorPort() const;
    // Writes on the sensor port; an internal failure of the port closes it,
    // reopens it quietly for the client and sends once more.
    void sendSensor(const Bytes& bytes, int perCharMs, int gapAfterMs);
    void sendOn(SerialLine& line, const Bytes& bytes, int perCharMs, int gapAfterMs, int portIndex);

    SensorLink& link_;
    SensorCalibration& cal_;
    int client_;
    int pendingPauseMs_ = 0;
    // Per line (0 sensor, 1 DC): the pause still owed after the last piece
    // and when the queue would have drained.
    int gapMs_[2] = {0, 0};
    double readyAt_[2] = {-1, -1};  // -1: nothing sent yet
    // When the last bytes of ours on the sensor line are due out (-1: none).
    double sensorDoneAt_ = -1;
    static constexpr double kQueuedAllowance = 0.5;
};

// ---- the motion states --------------------------------------------------------

namespace MotionStateNo {
inline constexpr int Idle = 0;
inline constexpr int RunEnd = 1;
inline constexpr int MoveStart = 2;
inline constexpr int Moving = 3;
inline constexpr int WaitLift1 = 4;
inline constexpr int WaitLift2 = 5;
inline constexpr int WaitLift3 = 6;
inline constexpr int RetractButtonHold = 7;
inline constexpr int RetractKeyHold = 8;
inline constexpr int RetractButton = 9;
inline constexpr int RetractKey = 10;
inline constexpr int ExtendButtonHold = 11;
inline constexpr int ExtendKeyHold = 12;
inline constexpr int ExtendButton = 13;
inline constexpr int ExtendKey = 14;
inline constexpr int PowerUp = 35;
inline constexpr int PowerDown = 36;
inline constexpr int RangeWaitCount = 37;
inline constexpr int RangeWaitStable = 38;
inline constexpr int FuelCloseKey = 39;
inline constexpr int FuelCloseKeyHold = 40;
inline constexpr int FuelCloseButton = 41;
inline constexpr int FuelCloseButtonHold = 42;
inline constexpr int FuelOpenKey = 43;
inline constexpr int FuelOpenKeyHold = 44;
inline constexpr int FuelOpenButton = 45;
inline constexpr int FuelOpenButtonHold = 46;
}  // namespace MotionStateNo

// What the machine needs to know about the test in the measuring window.
struct MotionTest {
    int Kind = TestKind::ByLiftManual;
    bool Swirl = false;   // the test measures swirl
    bool Tumble = false;  // the test measures tumble
    int MaxRange = 10;    // the test's highest flow range
};

inline constexpr const char* kStatusStartingMotors = "Initializing Motor Control & Starting Motors";
inline constexpr const char* kStatusRangeWait = "Waiting for Range Change to Complete";
inline constexpr const char* kStatusRangeDone = "Range change complete.  Restarting motors.";

enum class HoldSource { None, Button, F2, F3 };

class MotionControl {
public:
    // prj holds DeprSetpoint, PowerLevel, UsePowerLevel and LiftStep; cal the
    // hardware settings and gains. Both must outlive the machine.
    MotionControl(MotionOutput& out, SensorCalibration& cal, Settings& prj);

    // Per measuring window.
    MotionTest Test;
    std::string SiteName;      // "Holmark" runs its By Depression tests on the power level
    int UnitSystem = 0;        // status line lift unit
    int CurrentBenchCode = 0;  // the Flow Com has its own highest ranges

    int State() const { return state_; }
    void SetState(int s) { state_ = s; }
    const std::string& Status() const { return status_; }
    bool StatusDarkRed() const { return darkRed_; }
    double TargetLift() const { return target_; }
    double MotorStartTime() const { return startTime_; }
    int RampCount() const { return ramp_; }
    const SensorReading& Latest() const { return latest_; }
    HoldSource Holding() const { return hold_; }

    // Called when the status line, the target shown or the motor button
    // changed.
    std::function<void()> StatusChanged;
    std::function<void()> TargetChanged;
    std::function<void()> MotorsChanged;

    // One step: r is the measuring window's record after a read (Status 0
    // when no frame came, i.e. a timer block without frames).
    void Step(const SensorReading& r);

    // ---- commands ------------------------------------------------------------
    bool PowerLevelOperation() const;
    MotorStartStop StartStop() const;
    void SelectLiftGauge();
    void SelectMotorMode();
    void SendSetpoint();
    void StartMotorControl();
    void SendMotorStart();
    void SendMotorStop();
    // The motors start again after a pause (the over-range panel); the
    // start time is noted as for StartMotorControl.
    void RestartMotors();
    // n 1..10 a range, 100 intake, 200 exhaust. False when refused or not
    // for this hardware.
    bool ChangeRange(int n);
    // The highest range for the latest reading's test-pressure code.
    int HighestRange() const;

    // ---- events ----------------------------------------------------------------
    void PressExtend();   // toolbar "Extend" (version 9: open fuel valve)
    void PressRetract();  // toolbar "Retract" (version 9: close fuel valve)
    void PressPowerUp();
    void PressPowerDown();
    void ReleaseButton();  // mouse up on a toolbar button
    // "&Open Valve" (F2) / "&CloseValve" (F3); keyHeld: the function key is
    // down (a hold) rather than the menu being chosen.
    void OpenValve(bool keyHeld);
    void CloseValve(bool keyHeld);
    void StepOpen();   // F4 / "StepExtend"
    void StepClose();  // F5 / "StepRetract"
    // "&Move Valve to Exact Lift" after the dialog (from any state).
    void MoveTo(double targetLift);
    // "C&ancel Valve Movement": "TU" and the run ends (state 1).
    void CancelMovement();
    // Key released: ends the hold of that key.
    void KeyUp(HoldSource key);
    // Range keys: '0'..'9', 'I', 'E' (without Ctrl or Alt).
    bool RangeKey(char key);
    // The measuring window lost the focus: running motors stop and a hold
    // ends (its release will not come to us).
    void FocusLost();
    // The measuring window closes: "O" where the electronics expect it.
    void WindowClosing();
    // An automatic lift run is stopped: "T", the stop command, "U".
    void StopAutoRun();
    // After the setpoint dialog.
    void AfterSetpointDialog(bool powerLevelAllowed, float oldSetpoint, float oldPower, bool oldUsePower);

    // A lift move of `steps` through the machine's route (the automatic runs
    // use it too); returns the steps commanded (0 when nothing was sent).
    double MoveLift(double steps);
    // Whether the bench has reported the motor stopped since our last move
    // went out (two fresh readings after the bytes left, `Moving` 0).
    bool MoveSettled() const { return !out_.LiftBusy() && readingsSinceSend_ >= 2 && latest_.Moving == 0; }

    // Whether the step buttons and the move command are available.
    bool MoveCommandsEnabled() const;
    // Whether the power buttons are shown.
    bool PowerButtonsShown() const;

private:
    void setStatus(const std::string& text, bool darkRed = false);
    double move(double steps);
    void fuelMove(double steps);
    void startMove(double target);
    bool held(int state) const;
    void stepHold(double steps, bool fuel);
    void noteReading(const SensorReading& r, bool busy);
    void stepMoveTo(const SensorReading& r, bool busy, bool stopped);
    void startHold();
    void stepPower();
    void rangeWait(const SensorReading& r);
    void enterRangeWait();

    MotionOutput& out_;
    SensorCalibration& cal_;
    Settings& prj_;
    int state_ = 0;
    std::string status_;
    bool darkRed_ = false;
    bool starting_ = false;
    double target_ = 0;
    double startTime_ = -1;
    int ramp_ = 0;
    int returnState_ = 0;
    int32_t keptTemp2_ = 0;
    int rangeReadings_ = 0;
    int stable_ = 0;
    HoldSource hold_ = HoldSource::None;
    bool pressed_ = false;
    int readingsSinceSend_ = 0;
    SensorReading latest_;
    // Version 2 (no motion byte): where the last move started and should
    // bring the lift, whether it has moved since, the lift of the last
    // reading that had one, and when that changed.
    double aimedLift_ = 0;
    double liftAtSend_ = 0;
    bool liftMoved_ = false;
    std::optional<float> previousLift_;
    double liftChangedAt_ = 0;
};

// ---- the bench calibration window's motor commands ------------------------------

// Start, stop and the power spinner of "Hardware & Units Setup". Bytes go
// out through `send` (MotionLink::SendBenchCalMotor in the window); the flag
// marks the FlowCom/Zizozivaz strings.
class BenchCalMotors {
public:
    using Sender = std::function<void(const Bytes& text, bool flowComString)>;
    BenchCalMotors(Sender send, SensorCalibration& cal, Settings& prj);

    int DepressionExponent = 0;  // kept from the window's latest reading
    float FullScaleDepression = 0;
    int UnitSystem = 0;

    // "Start Motors" once the sensor port is open (only with a motor control).
    void Start();
    void Stop();
    // Whether our earlier motor bytes are still waiting to go out. A held
    // spinner steps every 50 ms, faster than the paced routes send a value:
    // while they are busy only the latest value is kept, sent by Flush.
    std::function<bool()> Busy;

    // One spinner step, up or down; sends the value while the motors run.
    void SpinStep(bool up);
    // Sends the value a busy route held back, once the route is free.
    void Flush();
    // The spinner steps the setpoint on versions 5 and 6, else the power level.
    bool SpinsSetpoint() const;

private:
    void sendValue();
    bool busy() const { return Busy && Busy(); }
    bool valueOwed_ = false;
    Sender send_;
    SensorCalibration& cal_;
    Settings& prj_;
};

}  // namespace brantel
