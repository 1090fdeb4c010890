// End to end: the bench simulator on pseudo-terminals, read through the real
// serial layer, the sensor link and the poller, for every hardware version
// and with each fault the simulator can inject.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bench/SensorPoller.h"
#include "platform/Messages.h"
#include "platform/SerialPort.h"
#include "support/TestSupport.h"

using namespace brantel;
namespace fs = std::filesystem;

#ifdef BRANTEL_BENCHSIM_PATH

namespace {

void ensureApp()
{
    // Kept static because QCoreApplication holds on to argc and argv for its whole lifetime; the
    // instance is created only once per process.
    static int argc = 1;
    static char name[] = "test_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Runs the event loop until `done` holds or `ms` have passed, calling
// `everyTick` every 50 ms as a timer would.
bool runUntil(const std::function<bool()>& done, int ms, const std::function<void()>& everyTick)
{
    QElapsedTimer tick;
    tick.start();
    return test::WaitUntil(done, ms / 1000.0, [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The tick clock restarts before `everyTick` runs, so a slow pass delays the next tick
        // rather than making ticks catch up.
        if (tick.elapsed() >= 50) {
            tick.restart();
            everyTick();
        }
    });
}

class Simulator {
public:
    explicit Simulator(QStringList args)
    {
        // It ends by itself should this test process die without stopping it.
        args << "--links" << QString::fromStdString(dir_ + "/links") << "--seed"
             << "7"
             << "--duration"
             << "120";
        proc_.setProgram(BRANTEL_BENCHSIM_PATH);
        proc_.setArguments(args);
        proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc_.start();
        // Waits up to five seconds for the sensor link to appear, reading and dropping the
        // simulator's output meanwhile; a timeout does not throw, so callers check ready()
        // themselves.
        test::WaitUntil([&] { return ready(); }, 5,
                        [&] {
                            proc_.waitForReadyRead(20);
                            proc_.readAllStandardOutput();
                        });
    }
    ~Simulator()
    {
        // Asks the simulator to end, kills it if it has not stopped within two seconds, then waits
        // again so the process is reaped.
        proc_.terminate();
        if (!proc_.waitForFinished(2000)) proc_.kill();
        proc_.waitForFinished(1000);
    }
    std::string sensor() const { return dir_ + "/links/sensor"; }
    // The sensor link existing is taken as the simulator being ready to answer.
    bool ready() const { return fs::exists(sensor()); }

private:
    // Declared before `dir_`, which is initialised from it; swapping the two would read an
    // unconstructed member.
    test::TempDir tmp_{"brantel-sim"};
    std::string dir_ = tmp_.dir.string();
    QProcess proc_;
};

struct Outcome {
    long readings = 0;
    long reopens = 0;
    SensorReading last;
};

// Reads until `want` readings arrived or the time is up.
Outcome readFrom(Simulator& sim, int hw, int model, long want, int ms)
{
    SetSerialPortPath(1, sim.sensor());
    SerialPort com, dc, swirl, tumble;
    SensorCalibration cal;
    cal.HardwareVer = hw;
    cal.SensorPort = 0;
    cal.DCVer = 0;
    cal.SwirlPort = 8;
    // Called after the hardware version is set, since the derived values depend on it.
    deriveBridgeValues(cal, true);
    SensorLink link({&com, &dc, &swirl, &tumble}, cal);
    link.Environment().BenchModel = model;
    link.Environment().BenchCode = 1;
    SensorPoller poller(link);
    Outcome out;
    poller.OnReading = [&](const SensorReading& r) {
        ++out.readings;
        out.last = r;
    };
    // Readings arrive only through Tick, which runUntil calls about every 50 ms.
    poller.Start();
    runUntil([&] { return out.readings >= want; }, ms, [&] { poller.Tick(); });
    // Read before Stop so the count covers the whole run.
    out.reopens = poller.Reopens();
    poller.Stop();
    // Cleared so a later case does not inherit this simulator's path.
    SetSerialPortPath(1, "");
    return out;
}

}  // namespace

TEST(BenchsimEndToEnd, EveryHardwareVersionReads)
{
    ensureApp();
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    struct Case {
        int hw, model;
    };
    // Only hardware version 8 is tried with more than one bench model.
    const Case cases[] = {{2, 0}, {3, 0}, {4, 0}, {5, 0},  {6, 0},  {7, 0},
                          {8, 2}, {8, 5}, {9, 0}, {10, 0}, {11, 0}, {12, 0}};
    for (const Case& c : cases) {
        // Motors are on so there is a depression to read, and noise is off so each case gives the
        // same values.
        Simulator sim({"--hw", QString::number(c.hw), "--set", "bench-model=" + QString::number(c.model), "--set",
                       "motors=1", "--set", "noise=0"});
        ASSERT_TRUE(sim.ready()) << c.hw;
        Outcome o = readFrom(sim, c.hw, c.model, 3, 8000);
        EXPECT_GE(o.readings, 3) << "hw " << c.hw << " model " << c.model;
        EXPECT_GT(o.last.Depression, 1) << "hw " << c.hw;
        EXPECT_LT(o.last.Depression, 60) << "hw " << c.hw;
    }
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST(BenchsimEndToEnd, ReadingsResumeThroughEachFault)
{
    ensureApp();
    CapturingMessages boxes;
    ScopedMessages guard(boxes);
    // Each case must still deliver five readings within 20 seconds despite the injected fault.
    for (const char* fault : {"crc:0.3", "short:0.3", "split:1", "garbage:1", "silence:0.3", "vanish:0.2"}) {
        Simulator sim({"--hw", "11", "--set", "motors=1", "--fault", fault});
        ASSERT_TRUE(sim.ready()) << fault;
        Outcome o = readFrom(sim, 11, 0, 5, 20000);
        EXPECT_GE(o.readings, 5) << fault;
        EXPECT_GE(o.last.Status, 1) << fault;
        EXPECT_GT(o.last.Depression, 1) << fault;
    }
    EXPECT_TRUE(boxes.Shown.empty());  // quiet reopening: no boxes
}

#endif
