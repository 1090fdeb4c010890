// The valve buttons and the F2/F3 hold keys drive the motion states: press
// starts a hold, release ends it with "TU"; auto-repeated key events do not
// restart anything.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <QWidget>

#include "bench/Motion.h"
#include "bench/SensorCalibration.h"
#include "bench/ui/MotionToolbar.h"
#include "shell/Settings.h"

using namespace brantel;

namespace {

// Keeps every lift command in order and drops the other outputs; LiftBusy is always false, so
// motion never waits on the lift.
struct Recorder : MotionOutput {
    std::vector<Bytes> lift;
    void SendLift(const Bytes& t) override { lift.push_back(t); }
    void SendMotor(const Bytes&) override {}
    void SendRange(const Bytes&) override {}
    void PrepareLiftGauge(int) override {}
    void PauseSensorPort(int) override {}
    bool LiftBusy() const override { return false; }
};

// Status 2 with lift 0.2 is fed to every Step below.
SensorReading reading()
{
    SensorReading r;
    r.Status = 2;
    r.Lift = 0.2f;
    return r;
}

TEST(MotionToolbarTest, ButtonHoldAndKeyHold)
{
    Recorder out;
    SensorCalibration cal;
    cal.HardwareVer = 4;
    cal.DLGKind = 1;
    Settings prj;
    prj.LiftStep = 0.05f;
    MotionControl mc(out, cal, prj);
    MotionToolbar bar(mc, cal.HardwareVer);
    EXPECT_TRUE(bar.button("MoveTo")->isEnabled());
    EXPECT_FALSE(bar.button("StopValve")->isEnabled());

    // The press only sets the state; the 'X' is sent on the next Step, and Refresh updates the
    // buttons from that state.
    emit bar.button("Extend")->pressed();
    mc.Step(reading());
    bar.Refresh();
    EXPECT_TRUE(bar.button("StopValve")->isEnabled());
    EXPECT_EQ(out.lift.back(), Bytes{'X'});
    // Release followed by a Step sends "TU" and returns the state to 0.
    emit bar.button("Extend")->released();
    mc.Step(reading());
    EXPECT_EQ(out.lift.back(), (Bytes{'T', 'U'}));
    EXPECT_EQ(mc.State(), 0);

    QWidget window;
    MotionKeys keys(mc);
    // As an event filter, MotionKeys sees the keys sent to the window.
    window.installEventFilter(&keys);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_F3, Qt::NoModifier);
    QApplication::sendEvent(&window, &down);
    EXPECT_EQ(mc.State(), MotionStateNo::RetractKey);
    mc.Step(reading());
    EXPECT_EQ(out.lift.back(), Bytes{'Y'});
    // An auto-repeated release (last argument true) is ignored: after the Step the state has moved
    // from RetractKey to RetractKeyHold, not ended.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_F3, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&window, &repeat);
    mc.Step(reading());
    EXPECT_EQ(mc.State(), MotionStateNo::RetractKeyHold);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F3, Qt::NoModifier);
    QApplication::sendEvent(&window, &up);
    mc.Step(reading());
    EXPECT_EQ(mc.State(), 0);
    EXPECT_EQ(out.lift.back(), (Bytes{'T', 'U'}));

    // With Ctrl the key is not a hold.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_F2, Qt::ControlModifier);
    // Ctrl+F2 starts no hold, so the state stays 0.
    QApplication::sendEvent(&window, &ctrl);
    EXPECT_EQ(mc.State(), 0);
}

}  // namespace
