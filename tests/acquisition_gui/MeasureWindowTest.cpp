// The measuring window against the bench simulator: a new test shows live
// numbers, the motors start, Enter held takes a reading into the sheet, and
// leaving with "Yes" stores the test. BRANTEL_MEASURE_SCREENSHOT=FILE saves
// a picture of the window while it measures.
#include "acquisition/ui/frmMeasure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <gtest/gtest.h>

#include <filesystem>

#include "bench/SensorCalibration.h"
#include "support/Processes.h"
#include "database/DBTestData.h"
#include "platform/Messages.h"
#include "platform/SerialPort.h"
#include "shell/ProjectFile.h"

using namespace brantel;
namespace fs = std::filesystem;

namespace {

// Runs the event loop for a fixed time in slices of at most 20 ms, so the window's timers and
// serial reads keep going while the test waits.
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Polls `done` between event-loop slices and checks it once more after the deadline, so a
// condition that becomes true in the last slice still counts as success.
template <class Done>
bool pumpUntil(Done done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Sends a Return event of the given type straight to the widget; press and release are separate
// calls so the test can hold Enter down between them.
void key(QWidget* w, QEvent::Type type)
{
    QKeyEvent e(type, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

TEST(MeasureWindow, LiveNumbersATakeAndTheSave)
{
    // The process id in the name keeps parallel runs from sharing a database, and the directory is
    // emptied first in case an earlier run left files behind.
    const fs::path dir = fs::temp_directory_path() / ("brantel-measure-gui-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The lift of 0.25 set here is what the fifth big number shows and what the first reading's
    // lift is compared against further down.
    test::SimProcess sim({"--hw", "3", "--bench-kind", "2", "--set", "dcver=1", "--set", "lift=0.25", "--set",
                          "range=4", "--set", "range-flows=35.7,72.1,152,302,453,607", "--duration", "120"});
    SetSerialPortPath(1, sim.path("sensor"));
    SetSerialPortPath(2, sim.path("motor"));
    SensorCalibration cal;
    cal.HardwareVer = 3;
    cal.DCVer = 1;
    cal.DLGKind = 1;
    cal.SensorPort = 0;
    cal.DCPort = 1;
    // The calibration fields above must be set before this call derives its values from them.
    deriveBridgeValues(cal, true);
    SerialPort com, dc, swirl, tumble;
    SensorLink link({&com, &dc, &swirl, &tumble}, cal);
    // Bench code 2 matches the bench kind the simulator was started with.
    link.Environment().BenchCode = 2;

    AppState state;
    DefaultIniValues(state);
    state.TestDatabasePath = (dir / "BN Tests.mdb").string();
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath));
    state.CurrentCondition.Kind = TestKind::ByLiftManual;
    state.CurrentCondition.FudgeFactor = 1;
    state.CurrentCondition.IsIntake = true;
    state.CurrentCondition.HeadIntakeVDia = 1.5f;
    state.NextTestName = "BENCH 000001";
    // A setpoint of 28 is what the depression wait below looks for (above 27.8) and what the
    // stored reading's depression must equal.
    state.Prj.DeprSetpoint = 28;
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    // Cleared so the MotorsOn checks see only what this test switches.
    motorState() = {};

    auto* w = new frmMeasure(state, cal, link);
    w->resize(1280, 760);
    w->show();
    w->NewTest();
    EXPECT_EQ(w->windowTitle(), "New Test");
    // More than five frames shows the link is reading before the motors are started.
    ASSERT_TRUE(pumpUntil([&] { return w->rig().Frames() > 5; }, 10000)) << "no readings from the simulator";
    w->session().StartStop();
    ASSERT_TRUE(motorState().MotorsOn);
    // The depression comes up to the setpoint and the numbers follow it.
    ASSERT_TRUE(pumpUntil([&] { return w->bigNumber(1)->text().toDouble() > 27.8; }, 30000))
        << w->bigNumber(1)->text().toStdString();
    EXPECT_GT(w->bigNumber(0)->text().toDouble(), 50);
    EXPECT_EQ(w->bigNumber(4)->text().trimmed(), "0.2500");

    key(w, QEvent::KeyPress);
    // Enter is held for 600 ms; the status line is checked while the key is still down.
    pump(600);
    EXPECT_EQ(w->statusLine()->text(), "MEASURING");
    if (const QByteArray shot = qgetenv("BRANTEL_MEASURE_SCREENSHOT"); !shot.isEmpty())
        w->grab().save(QString::fromLocal8Bit(shot));
    key(w, QEvent::KeyRelease);
    // Releasing Enter ends the take, after which the reading appears as record 1.
    ASSERT_TRUE(pumpUntil([&] { return w->session().Test()->Records() == 1; }, 5000));
    const TestPtr test = w->session().Test();
    EXPECT_NEAR(test->FlowData(1, FlowCol::Lift), 0.25, 0.0006);
    EXPECT_FLOAT_EQ(test->FlowData(1, FlowCol::Depression), 28);

    // The "Yes" is queued before closing, so the save question is answered and close stores the
    // test and turns the motors off.
    boxes.Answers.push_back(MessageAnswer::Yes);
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(test->InDB);
    EXPECT_FALSE(motorState().MotorsOn);
    delete w;
    sim.stop();
    fs::remove_all(dir);
}
