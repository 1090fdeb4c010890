// The reading path of the measuring session: the timer and its watchdog,
// reading conditioning, the take collector, storing a take and the live
// display. The runs, opening and leaving are in MeasureRuns.cpp.
#include "acquisition/MeasureSession.h"

#include <algorithm>
#include <cmath>

#include "model/BenchKind.h"
#include "model/FlowCalc.h"
#include "platform/Clock.h"

namespace brantel {

namespace {

// Ticks of the 50 ms timer after which a timer block runs.
constexpr int kBlockTicks = 21;
// Silent timer blocks after which the sensor port is closed.
constexpr int kSilentBlocks = 3;
// The over-range reactions wait this long after a motor start (seconds).
constexpr double kOverRangeHoldOff = 10;
// Used to fold a time difference that went negative across midnight into the range of half a day
// either side.
constexpr double kHalfDay = 12 * 3600.0;

bool flowComHardware(int hw) { return hw == 5 || hw == 10 || hw == 6; }

// Benches that have no over- or lower-range caption.
bool plainFlowCaption(int benchKind)
{
    // Differs from meterInInches only in bench 35, which reads inches of water yet still shows
    // range captions.
    return (benchKind >= 31 && benchKind <= 34) || benchKind == 40 || benchKind == 50 || benchKind == 90 ||
           benchKind == 110;
}

// Benches whose meter reads inches of water rather than percent.
bool meterInInches(int benchKind)
{
    return (benchKind >= 31 && benchKind <= 35) || benchKind == 40 || benchKind == 50 || benchKind == 90 ||
           benchKind == 110;
}

}  // namespace

MeasureSession::MeasureSession(AppState& state, SensorCalibration& cal, MotionControl& motion, MeasureLink& link,
                               MeasureSheet& sheet, MeasureView& view)
    : state_(state), prj_(state.Prj), cal_(cal), motion_(motion), link_(link), sheet_(sheet), view_(view), life_(state)
{
}

int MeasureSession::kind() const
{
    if (!test_) return TestKind::Unset;
    const int k = test_->Condition.Kind;
    // An exchange-lift test behaves everywhere here as a manual by-lift test.
    return k == TestKind::ExchangeLift ? TestKind::ByLiftManual : k;
}

bool MeasureSession::flowComElectronics() const { return flowComHardware(cal_.HardwareVer); }

double MeasureSession::since(double mark) const { return SecondsBetween(mark, Clock().SecondsSinceMidnight()); }

void MeasureSession::setStatus(const std::string& text)
{
    // The view is redrawn only when the text changes, so calling this on every reading is cheap.
    if (text == status_) return;
    status_ = text;
    view_.ShowStatus(text);
}

// ---- timer and watchdog -----------------------------------------------------------

int MeasureSession::WatchdogStartValue() const
{
    // ticks_ restarts from this value and a block runs at 21, so the silence allowed before a
    // block is 21 minus this many 50 ms ticks. For example, 18 gives 3 ticks (150 ms) and 0 gives
    // 21 ticks (1.05 s).
    switch (cal_.HardwareVer) {
    case 2: return 10;
    case 5:
    case 10: return 0;
    case 8: return BenchModel == 0 ? 0 : 16;
    case 3:
    case 6:
    case 12: return 16;
    default: return 18;
    }
}

void MeasureSession::OnTick()
{
    if (!open_ || paused_) return;
    if (++ticks_ < kBlockTicks) return;
    timerBlock();
    ticks_ = WatchdogStartValue();
}

void MeasureSession::timerBlock()
{
    // OnFrame resets the count, so the port closes only after three blocks in a row with no frame.
    if (++silentBlocks_ >= kSilentBlocks && link_.SensorPortOpen()) {
        // The next request reopens it: a port that went away (a USB adapter
        // pulled and put back) comes back without the operator.
        link_.CloseSensorPort();
        silentBlocks_ = 0;
    }
    if (!link_.Routed()) return;
    SensorReading none = reading_;
    none.Status = 0;
    // With the port closed the take signal comes from Enter alone and
    // acceptance runs on the previous reading.
    if (!link_.SensorPortOpen()) {
        none.TakeReading = enterHeld_ || enterOnce_;
        enterOnce_ = false;
        acceptance(none);
    }
    // The state machine keeps running on timer blocks, so time-based states such as stabilizing
    // and retracting advance without frames.
    step(none);
    link_.Request(test_ ? test_->Condition.SwirlTumble : 0);
}

void MeasureSession::OnFrame(const SensorReading& frame)
{
    if (!open_ || paused_) return;
    // The count is reset both before and after the reading is handled, so no timer block fires
    // while frames keep arriving.
    ticks_ = WatchdogStartValue();
    silentBlocks_ = 0;
    SensorReading r = frame;
    handleReading(r);
    reading_ = r;
    if (paused_) return;  // a panel opened: the timer is stopped
    const int hw = cal_.HardwareVer;
    // On these hardware versions requests come only from timerBlock. Other versions also ask again
    // after each frame.
    const bool timerRequests = hw == 5 || hw == 6 || hw == 10 || (hw == 8 && BenchModel != 1);
    if (link_.Routed() && !timerRequests) link_.Request(test_ ? test_->Condition.SwirlTumble : 0);
    step(r);
    addDisplay(r);
    showLiveValues();
    ticks_ = WatchdogStartValue();
}

void MeasureSession::EnterDown()
{
    enterHeld_ = true;
    // enterOnce_ stays set until the next conditioned reading or timer block, so even a short
    // press reaches the take signal once.
    enterOnce_ = true;
    // Enter also acknowledges the over-range panel and restarts the motors.
    if (paused_ && overRangePanel_) PanelClosed();
}

void MeasureSession::EnterUp() { enterHeld_ = false; }

// ---- reading handling -------------------------------------------------------------

void MeasureSession::handleReading(SensorReading& r)
{
    if (!test_) return;
    if (!conditionReading(r)) return;
    rangeWarnings(r);
    // rangeWarnings may have stopped the motors and paused the session. This reading is then not
    // turned into flow or collected.
    if (paused_) return;
    if (flowComElectronics() && r.Range != 0) test_->SetIERangeCal(r.Range, r.FlowComFlow);
    ReadingToFlow(r.FlowCopy, r.Flow, *test_, r.Range, r.MeterReading, r.Temperature1, r.Temperature2, r.Depression,
                  r.Aux2);
    acceptance(r);
}

// Steps up to the lift of a manual test; false when the reading is not new.
bool MeasureSession::conditionReading(SensorReading& r)
{
    const int highest = motion_.HighestRange();
    // The magnitude is limited to the highest range and the sign is kept. With a highest range of
    // 5, -7 becomes -5.
    if (std::abs(r.Range) > highest) r.Range = r.Range < 0 ? -highest : highest;
    const int hw = cal_.HardwareVer;
    if (enterHeld_) r.TakeReading = true;
    // A held Enter always takes, while a single press counts only on hardware 5 and 10. The press
    // is used up either way.
    if ((hw == 5 || hw == 10) && enterOnce_) r.TakeReading = true;
    enterOnce_ = false;
    if (flowComElectronics()) {
        correctFlowCom(r);
        test_->SetIERangeCal(12, r.Converted);
    }
    // Readings with Status 0 stop here, after the range clamp and the FlowCom correction but
    // before the smoothing, which would otherwise take them in.
    if (r.Status == 0) return false;
    // The zero update is told the bench is idle only when no run state is active and the motors
    // are off.
    if (zero_.update(r, Clock().SecondsSinceMidnight(), State() == 0 && !motorState().MotorsOn, cal_) &&
        CalibrationChanged)
        CalibrationChanged();
    smooth(r);
    auxChannel(r);
    runTakeSignal(r);
    manualLift(r);
    return true;
}

// The FlowCom and Zizozivaz meters read at the bench's own depression: the
// reading is brought to the setpoint. A depression of 0 or below (motors
// off, a torn frame) gives a meter reading of 0, never a division by it.
void MeasureSession::correctFlowCom(SensorReading& r) const
{
    const double setpoint = prj_.DeprSetpoint;
    // With a setpoint of 28, a depression of 7 is under a third of it (9.33), so the reading is 0.
    // A depression of 25 scales a meter of 80 by the square root of 1.12, giving about 84.7.
    if (r.Depression <= 0 || setpoint / 3 > r.Depression) r.MeterReading = 0;
    else r.MeterReading = float(r.MeterReading * std::sqrt(setpoint / r.Depression));
}

void MeasureSession::smooth(SensorReading& r)
{
    // Nine slots are overwritten in turn, and the mean always divides by 9. After the ring is
    // cleared, the first eight readings are averaged with zeros.
    ringIndex_ = (ringIndex_ + 1) % 9;
    auto& row = ring_[size_t(ringIndex_)];
    auto mean = [this](int channel) {
        double s = 0;
        for (const auto& x : ring_) s += x[size_t(channel)];
        return float(s / 9);
    };
    // An SF1020 smooths only Temperature2, in slot 5, and leaves the other channels raw.
    if (test_->BenchKind == BenchKind::SF1020) {
        row[5] = r.Temperature2;
        r.Temperature2 = mean(5);
        return;
    }
    const int hw = cal_.HardwareVer;
    if (hw == 5 || hw == 6 || hw == 8 || hw == 10) return;
    // Slot 5 is kept as it is, so the SF1020 temperature column is not overwritten by the other
    // benches' row.
    row = {r.Depression, r.MeterReading, r.AuxCount, r.RH, r.Aux2, row[5]};
    r.Depression = mean(0);
    r.MeterReading = mean(1);
    r.AuxCount = mean(2);
    r.RH = mean(3);
    if (hw == 9) r.Aux2 = mean(4);
}

void MeasureSession::auxChannel(SensorReading& r) const
{
    const int hw = cal_.HardwareVer;
    if (test_->BenchKind == BenchKind::MeriamLFE) {
        if (hw != 7) {
            const double a =
                scaleTwoPoint(r.AuxCount, cal_.AuxLowCount, cal_.AuxHiCount, cal_.AuxLoReal, cal_.AuxHiReal) / 13.5951;
            r.Aux2 = float(test_->Condition.Barometer + (r.Range < 0 ? a : -a));
        }
        if (test_->IntakeRangeCal(8) != 0) r.Temperature2 = r.RH;
    } else if (hw != 7) {
        // On benches other than the Meriam LFE, the aux count is zeroed unless the hardware is
        // version 7.
        r.AuxCount = 0;
    }
}

void MeasureSession::runTakeSignal(SensorReading& r) const
{
    // Automatic runs replace the Enter-driven take signal with their measuring state. A depression
    // run does this only when cal_.DCVer is nonzero.
    if (kind() == TestKind::ByDepression && cal_.DCVer != 0) r.TakeReading = State() == RunState::DeprMeasuring;
    else if (kind() == TestKind::ByLiftAuto) r.TakeReading = State() == RunState::LiftMeasuring;
}

void MeasureSession::manualLift(SensorReading& r) const
{
    const int k = kind();
    if (k == TestKind::PortMap || k == TestKind::Carburetor || k == TestKind::ByLiftAuto ||
        (k == TestKind::ByDepression && cal_.DCVer != 0))
        return;
    const int hw = cal_.HardwareVer;
    if (cal_.DLGKind != 0 && hw != 5 && hw != 8 && hw != 10) {
        const float d = test_->Condition.ValveDiameter();
        // When a length gauge is present and the L/D ratio is used, the lift is divided here.
        // writeRecord sees this as lengthDone and does not divide it again.
        if (test_->Condition.UseLDRatio && d != 0) r.Lift /= d;
        return;
    }
    if (cal_.DLGKind != 0) return;
    const int row = currentRow_;
    if (row < 1 || row > 24) return;
    // The row about to be filled shows the condition's lift, and earlier rows show their stored
    // lift. With lastRow_ 3, row 4 shows Lift(4) and row 2 shows its stored lift.
    r.Lift = row == lastRow_ + 1 ? test_->Condition.Lift(row) : test_->FlowData(row, FlowCol::Lift);
}

bool MeasureSession::motorStartedLongAgo() const
{
    const double start = motion_.MotorStartTime();
    // A negative start time counts as long ago, so the over-range checks are not held off.
    if (start < 0) return true;
    double d = Clock().SecondsSinceMidnight() - start;
    // With a start of 86390 and a now of 5, the difference is -86385 + 86400 = 15 seconds, which
    // is past the 10 s hold-off.
    if (d < 0) d += kSecondsPerDay;
    if (d > kHalfDay) d -= kSecondsPerDay;  // counts as before the start
    return d > kOverRangeHoldOff;
}

void MeasureSession::rangeWarnings(const SensorReading& r)
{
    const int hw = cal_.HardwareVer;
    const int highest = motion_.HighestRange();
    std::string caption = kFlowCaption;
    // Over-range needs a meter reading above 100, hardware other than 12, the hold-off passed, and
    // a range below the highest, so there is a range left to move to.
    if (r.MeterReading > 100 && hw != 12 && motorStartedLongAgo() && std::abs(r.Range) < highest) {
        const int k = kind();
        const bool code5 = flowComElectronics() && r.Converted == 5;
        caption = kOverRangeCaption;
        if ((k == TestKind::ByLiftAuto || k == TestKind::ByDepression) && !code5) {
            // The motors are stopped only while they run and the depression has not passed the
            // setpoint.
            if (motorState().MotorsOn && prj_.DeprSetpoint >= r.Depression) overRangeStop();
        } else if ((k == TestKind::ByLiftAuto || k == TestKind::ByDepression) && code5) {
            // With a FlowCom code 5 the range steps up one instead, unless a range change is
            // already waiting.
            if (State() != MotionStateNo::RangeWaitCount && State() != MotionStateNo::RangeWaitStable)
                motion_.ChangeRange(std::abs(r.Range) + 1);
        }
    } else if (r.MeterReading < 25 && r.Depression > 4 && std::abs(r.Range) > 1 && hw != 8 && hw != 12) {
        caption = kLowerRangeCaption;
    }
    if (plainFlowCaption(test_->BenchKind)) caption = kFlowCaption;
    if (caption != flowCaption_) {
        flowCaption_ = caption;
        // The second argument is true for the over-range and lower-range captions.
        view_.ShowFlowCaption(caption, caption != kFlowCaption);
    }
}

void MeasureSession::overRangeStop()
{
    paused_ = true;
    overRangePanel_ = true;
    motion_.SendMotorStop();
    view_.Beep();
    // The pause lasts until PanelClosed or Enter, and both restart the motors.
    view_.ShowPanel(kOverRangePanel, kContinueButton);
}

void MeasureSession::PanelClosed()
{
    if (!paused_) return;
    paused_ = false;
    if (overRangePanel_) {
        overRangePanel_ = false;
        motion_.RestartMotors();
    }
    ticks_ = WatchdogStartValue();
}

// ---- the take collector ---------------------------------------------------------------

void MeasureSession::acceptance(const SensorReading& r)
{
    // By Lift Auto always uses method 0, so its take follows LiftMeasuring. Other kinds use the
    // project's method.
    const int method = kind() == TestKind::ByLiftAuto ? 0 : prj_.MRMthd;
    const bool take = r.TakeReading;
    // Method 1 collects for MRSecs seconds from the first take reading. Method 2 collects MRSmpls
    // readings after it, whether or not the take signal stays up. After a store, stored_ blocks a
    // new take until the signal drops.
    if (method == 1 || method == 2) {
        if (take && !collecting_ && !stored_) {
            collecting_ = true;
            if (method == 1) {
                takeStart_ = Clock().SecondsSinceMidnight();
                addSample(r);
            }
        } else if (collecting_) {
            const bool timeUp = method == 1 && since(takeStart_) > prj_.MRSecs;
            // Once the time is up, no further samples are added, unless there are none yet, so a
            // store always has at least one.
            if (method == 2 || !timeUp || samples_ == 0) addSample(r);
            if ((method == 1 && timeUp) || (method == 2 && samples_ >= prj_.MRSmpls)) {
                storeReading();
                stored_ = true;
            }
        } else if (stored_ && !take) {
            stored_ = false;
        }
        return;
    }
    // Method 0 samples while the take signal is up and stores on the first reading without it.
    if (take) {
        addSample(r);
        collecting_ = true;
    } else if (collecting_) {
        storeReading();
    }
}

void MeasureSession::addSample(const SensorReading& r)
{
    const double n = samples_;
    // Running mean: a mean of 10 over 2 samples with a new value of 13 gives (20 + 13) / 3 = 11.
    // The range is not averaged; it keeps the last one.
    auto mean = [n](float& m, float v) { m = n == 0 ? v : float((m * n + v) / (n + 1)); };
    MeasuredReading& m = measured_;
    mean(m.Lift, r.Lift);
    mean(m.TestDepression, r.TargetDepression);
    mean(m.ActualDepression, r.Depression);
    mean(m.Temperature1, r.Temperature1);
    mean(m.Temperature2, r.Temperature2);
    mean(m.MeterReading, r.MeterReading);
    mean(m.ACFM, r.Flow);
    mean(m.CCFM, r.FlowCopy);
    mean(m.PitotDepression, r.Pitot);
    mean(m.PitotAirSpeed, r.AirSpeed);
    mean(m.Swirl, r.Swirl);
    mean(m.Booster, kind() == TestKind::Carburetor ? r.Pitot : 0.0f);
    mean(m.Extra, r.AuxCount);
    mean(m.Aux2, r.Aux2);
    mean(m.TumbleLeft, r.TumbleLeft);
    mean(m.TumbleRight, r.TumbleRight);
    m.Range = std::int16_t(r.Range);
    ++samples_;
}

// ---- storing a take --------------------------------------------------------------------

void MeasureSession::storeReading()
{
    const int row = currentRow_;
    if (kind() == TestKind::PortMap) {
        // The port-map diagram and its region walk come with the diagram.
    } else if (row > kMaxMeasuredRows) {
        view_.Beep();
        paused_ = true;
        view_.ShowPanel(kTooManyReadingsPanel, kContinueButton);
    } else if (pitotIndex_ > 0) {
        storePitot(row);
    } else {
        storeRow(row);
    }
    // The collector is cleared on every branch, so a take refused for too many rows is dropped.
    samples_ = 0;
    collecting_ = false;
}

void MeasureSession::storePitot(int row)
{
    const int n = pitotIndex_;
    test_->SetFlowData(row, FlowCol::Pitot(n), measured_.PitotAirSpeed);
    sheet_.AddPitot(measured_.PitotAirSpeed, n, row);
    // With PitotPerLift 3, storeRow sets the index to 1. The next three takes fill Pitot(1) to
    // Pitot(3), and the third one advances the row.
    if (n >= test_->Condition.PitotPerLift) {
        pitotIndex_ = 0;
        advance();
    } else {
        ++pitotIndex_;
    }
}

void MeasureSession::correctToSetpoint(MeasuredReading& m) const
{
    const float setpoint = prj_.DeprSetpoint;
    const int bench = test_->BenchKind;
    if (bench == BenchKind::MiradoD) {
        // The Mirado D corrects the flow itself, by the square root of setpoint over test
        // depression.
        if (std::fabs(m.TestDepression - setpoint) <= prj_.DCRng && m.TestDepression > 0) {
            m.ACFM = float(m.ACFM * std::sqrt(double(setpoint) / m.TestDepression));
            m.TestDepression = setpoint;
        }
    } else if (bench == BenchKind::SF1020 || bench == BenchKind::FlowCom) {
        // These benches are only labelled at the setpoint; the FlowCom meter was already corrected
        // in correctFlowCom.
        m.TestDepression = setpoint;
    } else if (std::fabs(m.ActualDepression - setpoint) <= prj_.DCRng && m.ActualDepression > 0) {
        // Setpoint 28 and actual 27 give a ratio of 1.037. A meter of 60 becomes about 61.1 by
        // square root, or 62.2 on the linear benches.
        const double ratio = double(setpoint) / m.ActualDepression;
        const int brand = test_->BenchBrand();
        const bool linear = bench == BenchKind::FD375KD || brand == BenchBrand::IdealOrifice ||
                            brand == BenchBrand::JKM || brand == BenchBrand::SonicFlow ||
                            brand == BenchBrand::PitotAndPipe || brand == BenchBrand::Dwyer;
        m.MeterReading = float(m.MeterReading * (linear ? ratio : std::sqrt(ratio)));
        m.TestDepression = setpoint;
    } else {
        // Outside DCRng the reading stays as measured and is recorded at its actual depression.
        m.TestDepression = m.ActualDepression;
    }
}

void MeasureSession::storeRow(int row)
{
    MeasuredReading m = measured_;
    correctToSetpoint(m);
    // The aux value of the flow is the converted one, as in the live flow:
    // the averaged raw count would give a stored flow that differs from
    // what the operator watched.
    ReadingToFlow(m.CCFM, m.ACFM, *test_, m.Range, m.MeterReading, m.Temperature1, m.Temperature2, m.TestDepression,
                  m.Aux2);
    if (kind() == TestKind::Carburetor) {
        // Carburetor rows keep the venturi index in the lift column.
        m.Lift = float(venturi_);
        m.Venturi = venturi_;
    }
    writeRecord(m, row);
    // Extra is set to Aux2 only for the sheet row. The record was already written from the
    // averaged count.
    m.Extra = m.Aux2;
    sheet_.FillRow(m, row);
    lastRow_ = std::max(lastRow_, row);
    // A manual test with pitot points starts the pitot walk on this row rather than moving on.
    if (kind() == TestKind::ByLiftManual && test_->Condition.PitotPerLift > 0) pitotIndex_ = 1;
    else advance();
}

void MeasureSession::writeRecord(const MeasuredReading& m, int row)
{
    FlowTest& t = *test_;
    // The record count grows to reach this row. It never shrinks here.
    if (t.Records() < row) t.SetRecords(row);
    const bool lengthDone = kind() == TestKind::ByLiftManual && cal_.DLGKind != 0;  // divided when read
    float lift = m.Lift;
    const float d = t.Condition.ValveDiameter();
    if (kind() != TestKind::Carburetor && !lengthDone && t.Condition.UseLDRatio && d != 0) lift /= d;
    const bool holmarkDepr = holmark();
    t.SetFlowData(row, 1, lift);
    // A Holmark test records the actual depression in the test-depression column.
    t.SetFlowData(row, 4, holmarkDepr ? m.ActualDepression : m.TestDepression);
    t.SetFlowData(row, 5, m.ActualDepression);
    t.SetFlowData(row, 7, m.Booster);
    t.SetFlowData(row, 31, m.Temperature1);
    t.SetFlowData(row, 32, m.Temperature2);
    t.SetFlowData(row, 36, m.Range);
    t.SetFlowData(row, 37, m.MeterReading);
    t.SetFlowData(row, 2, m.ACFM);
    t.SetFlowData(row, 3, m.CCFM);
    t.SetFlowData(row, 6, m.Swirl);
    t.SetFlowData(row, 74, m.TumbleLeft);
    t.SetFlowData(row, 75, m.TumbleRight);
    t.SetFlowData(row, 30, m.Aux2);
    // Column 8 takes the pitot pressure in mode -1 and the air speed in mode -2.
    if (kind() == TestKind::ByLiftManual && t.Condition.PitotPerLift == -1) t.SetFlowData(row, 8, m.PitotDepression);
    if (kind() == TestKind::ByLiftManual && t.Condition.PitotPerLift == -2) t.SetFlowData(row, 8, m.PitotAirSpeed);
}

void MeasureSession::advance()
{
    // The next row is the one after the highest stored row, not after the current row.
    setCurrentRow(lastRow_ + 1);
    if (kind() == TestKind::Carburetor) {
        NextRegion();
        // Only with cal_.DCVer nonzero does a carburetor run go back to CarbNextPoint; otherwise
        // stepCarbRun stays in CarbWaiting.
        if (cal_.DCVer != 0) motion_.SetState(RunState::CarbNextPoint);
    }
    if (RowStored) RowStored(*test_);
}

// ---- the live display ---------------------------------------------------------------------

namespace {
// These indices follow the order of the values array in addDisplay. The booster channel is fed
// from Pitot.
enum DisplayChannel { dPitot, dAirSpeed, dBooster, dLift, dDepression, dCCFM, dT1, dT2, dMeter, dSwirl, dTL, dTR };
}  // namespace

struct DisplayMeans {
    std::array<float, 16> v{};
    int range = 0;
};

void MeasureSession::addDisplay(const SensorReading& r)
{
    float ccfm = r.FlowCopy;
    // On the FD375KD within DCRng, the displayed flow is worked out again with the meter scaled
    // linearly to the setpoint, and at the setpoint.
    if (test_ && test_->BenchKind == BenchKind::FD375KD && std::fabs(r.Depression - prj_.DeprSetpoint) <= prj_.DCRng &&
        r.Depression > 0) {
        float ignored = 0;
        ReadingToFlow(ccfm, ignored, *test_, r.Range, r.MeterReading * prj_.DeprSetpoint / r.Depression, r.Temperature1,
                      r.Temperature2, prj_.DeprSetpoint, r.Aux2);
    }
    const float values[] = {r.Pitot,        r.AirSpeed,     r.Pitot,        r.Lift,  r.Depression, ccfm,
                            r.Temperature1, r.Temperature2, r.MeterReading, r.Swirl, r.TumbleLeft, r.TumbleRight};
    for (size_t i = 0; i < std::size(values); ++i) displaySum_[i] += values[i];
    ++displayCount_;
    // Channels are summed for averaging, while the range shown is the last one.
    displayRange_ = r.Range;
}

void MeasureSession::showLiveValues()
{
    const double now = Clock().SecondsSinceMidnight();
    // Draws only when at least one frame was summed and the next display time has come.
    if (displayCount_ == 0 || SecondsBetween(nextDisplay_, now) < 0 || !test_) return;
    // A negative display interval counts as 0, and the next time wraps at midnight.
    nextDisplay_ = std::fmod(now + std::max(0.0f, prj_.DspIntv), kSecondsPerDay);
    view_.ShowLive(liveDisplay());
    displaySum_.fill(0);
    displayCount_ = 0;
}

LiveDisplay MeasureSession::liveDisplay() const
{
    DisplayMeans m;
    // showLiveValues calls this only with a nonzero count, so the divisions are defined.
    for (size_t i = 0; i < m.v.size(); ++i) m.v[i] = float(displaySum_[i] / displayCount_);
    m.range = displayRange_;
    const UnitSettings u{state_.UnitSystem, state_.CarbDeprInMercury};
    LiveDisplay d;
    d.Flow = FormatLiveFlow(m.v[dCCFM], prj_.FlowDisplayMode, u);
    d.FlowPercent = FormatNumber(m.v[dMeter], 1, 1);
    if (meterInInches(test_->BenchKind)) d.FlowPercent += state_.UnitSystem == 0 ? " IN" : " mm";
    else d.FlowPercent += "%";
    const bool carb = kind() == TestKind::Carburetor;
    d.Depression = carb ? FormatLiveCarbDepression(m.v[dDepression], prj_.DepressionDisplayMode, u)
                        : FormatLiveDepression(m.v[dDepression], prj_.DepressionDisplayMode, u);
    // The target depression is shown only when cal_.DCVer is nonzero.
    if (cal_.DCVer != 0) {
        d.Target = carb                                              ? FormatCarbDepression(prj_.DeprSetpoint, 2, 1, u)
                   : (holmark() && kind() == TestKind::ByDepression) ? FormatNumber(prj_.DeprSetpoint, 2, 1)
                                                                     : FormatDepression(prj_.DeprSetpoint, 2, 1, u);
    }
    // Carburetor tests show only the booster depression in the fourth field, with no swirl, pitot
    // or lift fields.
    if (carb) {
        d.Caption4 = " Booster ";
        d.Value4 = FormatCarbDepression(m.v[dBooster], 2, 2, u);
        return d;
    }
    headFrames(d, m);
    return d;
}

void MeasureSession::headFrames(LiveDisplay& d, const DisplayMeans& m) const
{
    const UnitSettings u{state_.UnitSystem, state_.CarbDeprInMercury};
    const int st = test_->Condition.SwirlTumble;
    if (st == 2) {
        d.Caption2 = " Tumble Left ";
        d.Value2 = FormatNumber(m.v[dTL], 4, 0);
        d.Caption3 = " Tumble Right ";
        d.Value3 = FormatNumber(m.v[dTR], 4, 0);
    } else {
        d.Caption2 = " Swirl ";
        d.Value2 = st == 1 ? FormatNumber(m.v[dSwirl], 4, 0) : "OFF";
        const int mode = test_->Condition.PitotPerLift;
        const bool pressure = kind() == TestKind::ByLiftManual && mode == -1;
        d.Caption3 = pressure ? " Pressure " : " Air Speed  (Pitot) ";
        if (pressure) d.Value3 = FormatDepression(m.v[dPitot], 3, 1, u);
        else if (kind() == TestKind::ByLiftManual && mode <= 0 && mode != -2) d.Value3 = "----";
        else d.Value3 = FormatVelocity(m.v[dAirSpeed], 3, 1, u);
    }
    const bool ratio = test_->Condition.UseLDRatio && test_->Condition.ValveDiameter() != 0;
    d.Caption4 = ratio ? " L/D Ratio " : " Lift ";
    // During a pitot walk the lift field shows the pitot number, such as "2C".
    if (pitotIndex_ > 0) {
        d.Value4 = std::to_string(pitotIndex_) + "C";
    } else if (m.v[dLift] < 0) {
        d.Value4 = FormatLift(m.v[dLift], 2, 3, u);
        // A negative lift is shown in yellow, with more decimals.
        d.Value4Yellow = true;
    } else {
        d.Value4 = FormatLift(m.v[dLift], 1, 4, u);
    }
}

// ---- the sheet adapter ----------------------------------------------------------------------

void FlowTestSheetAdapter::SetCurrentRow(int row)
{
    // Rows below 1 are clamped, and the sheet scrolls to the row.
    sheet_.Sheet().SetRow(std::max(1, row));
    sheet_.Sheet().ShowRow();
}

void FlowTestSheetAdapter::Rebind(FlowTest* test)
{
    sheet_.SetTest(test);
    // Real-time mode is set before the sheet is configured and filled, and then the first row is
    // selected.
    sheet_.RealTimeTest = true;
    sheet_.ConfigureSheet(false);
    sheet_.FillSheet();
    sheet_.Sheet().SetRow(1);
}

}  // namespace brantel
