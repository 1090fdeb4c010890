// brantel-cli commands "lift" (move the valve by a number of motor steps),
// "motor" (start, stop, setpoint and power of the vacuum motors) and
// "benchcal default|show" (the bench calibration database).
#include <QCoreApplication>
#include <QTimer>

#include <charconv>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>

#include "bench/BenchCal.h"
#include "bench/Motion.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"
#include "bench/SensorPoller.h"
#include "cli/Cli.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/SerialPort.h"
#include "platform/Sqlite.h"
#include "model/BenchKind.h"
#include "model/Error.h"
#include "shell/Settings.h"

namespace brantel::cli {
namespace {

// Passes everything on and keeps a copy of what went where.
struct LoggingOutput : MotionOutput {
    // Forwards every call to the MotionLink; only the three byte-sending routes are recorded.
    explicit LoggingOutput(MotionLink& l) : link(l) {}
    MotionLink& link;
    // One {"route", "bytes"} entry per send in sending order, bytes as hex; printed as "commands".
    json::Value log = json::Value::array();
    void note(const char* route, const Bytes& b)
    {
        json::Value o = json::Value::object();
        o.set("route", json::Value(route));
        o.set("bytes", json::Value(hexFromBytes(b)));
        log.push(o);
    }
    void SendLift(const Bytes& t) override
    {
        note("lift", t);
        link.SendLift(t);
    }
    void SendMotor(const Bytes& t) override
    {
        note("motor", t);
        link.SendMotor(t);
    }
    void SendRange(const Bytes& t) override
    {
        note("range", t);
        link.SendRange(t);
    }
    // Control calls below pass straight through and leave no log entry.
    void PrepareLiftGauge(int st) override { link.PrepareLiftGauge(st); }
    void PauseSensorPort(int ms) override { link.PauseSensorPort(ms); }
    bool LiftBusy() const override { return link.LiftBusy(); }
    bool MotorBusy() const override { return link.MotorBusy(); }
};

// Reverse destruction order takes the poller and control down before the output, link and ports
// they use; the application, declared last, goes first.
struct Session {
    SensorCalibration cal;
    Settings prj;
    SerialPort com, dc, swirl, tumble;
    std::unique_ptr<SensorLink> link;
    std::unique_ptr<MotionLink> motionLink;
    std::unique_ptr<LoggingOutput> out;
    std::unique_ptr<MotionControl> control;
    std::unique_ptr<SensorPoller> poller;
    std::unique_ptr<QCoreApplication> app;
};

// Builds the whole motion chain: calibration and ports, then SensorLink, MotionLink, the logging
// output, MotionControl and the poller over the same link.
void setUp(const Args& args, Session& s, int dcVer)
{
    static int argc = 1;
    static char name[] = "brantel-cli";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) s.app = std::make_unique<QCoreApplication>(argc, argv);
    if (auto file = args.option("--cal")) {
        if (!SensorCalibrationRW(*file, true, false, s.cal)) throw UsageError("--cal: cannot read " + *file);
    }
    // Without --hw the version comes from the --cal file, or from the default calibration if none
    // is given.
    long hw = args.integer("--hw", s.cal.HardwareVer);
    if (hw < 0 || hw > 99) throw UsageError("--hw: must be 0 to 99");
    s.cal.HardwareVer = int32_t(hw);
    deriveBridgeValues(s.cal, true);
    // Applied after deriveBridgeValues, so --dlg overrides the DLG Kind read from a --cal file.
    if (args.has("--dlg")) s.cal.DLGKind = int32_t(args.integer("--dlg"));
    s.cal.DCVer = dcVer;
    s.cal.SensorPort = 0;
    SetSerialPortPath(1, args.required("--port"));
    // A separate motor port gets path slot 2 and DCPort 1; otherwise motor commands share the
    // sensor port.
    if (auto dcPath = args.option("--dc-port")) {
        s.cal.DCPort = 1;
        SetSerialPortPath(2, *dcPath);
    } else {
        s.cal.DCPort = s.cal.SensorPort;
    }
    // Fixed project values: setpoint 28, power 20, lift step 0.05; runMotor may replace the
    // setpoint and power.
    s.prj.DeprSetpoint = 28;
    s.prj.PowerLevel = 20;
    s.prj.LiftStep = 0.05f;
    s.link = std::make_unique<SensorLink>(SensorLink::Lines{&s.com, &s.dc, &s.swirl, &s.tumble}, s.cal);
    // SF300 unless --bench-kind gives another code; unlike measure, the code is not checked here.
    s.link->Environment().BenchCode = int(args.integer("--bench-kind", BenchKind::SF300));
    s.motionLink = std::make_unique<MotionLink>(*s.link, s.cal, kClientMeasure);
    s.out = std::make_unique<LoggingOutput>(*s.motionLink);
    s.control = std::make_unique<MotionControl>(*s.out, s.cal, s.prj);
    s.poller = std::make_unique<SensorPoller>(*s.link);
}

// Runs `tick` every 50 ms until it returns true or the time runs out.
bool runLoop(double timeout, const std::function<bool()>& tick)
{
    bool done = false;
    const double start = Clock().SecondsSinceMidnight();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (tick()) {
            done = true;
            QCoreApplication::exit(0);
        } else if (SecondsBetween(start, Clock().SecondsSinceMidnight()) >= timeout) {
            QCoreApplication::exit(1);
        }
    });
    timer.start(50);
    QCoreApplication::exec();
    timer.stop();
    return done;
}

// Both the sensor and motor ports have sent everything queued.
bool drained(Session& s) { return !s.com.sendPending() && !s.dc.sendPending(); }

int runLift(const std::vector<std::string>& words)
{
    Args args(words);
    // A misspelt option must not leave the motors driven by a default.
    args.allowOnly({"--port", "--hw", "--steps", "--dlg", "--cal", "--timeout", "--bench-kind"});
    double steps = args.number("--steps");
    double timeout = args.number("--timeout", 60);
    Session s;
    // Version 0 for motor control: a lift move drives only the valve.
    setUp(args, s, 0);
    // Checked after setUp because the version may come from the --cal file.
    if (!frameFormatFor(s.cal.HardwareVer))
        throw UsageError("--hw: version " + std::to_string(s.cal.HardwareVer) + " has no electronics");
    if (s.cal.DLGKind == 0)
        throw UsageError(
            "no lift indicator (DLG Kind 0): give --dlg or a --cal file with one; a move ends on lift readings");
    if (!s.link->OpenSensorComPort(kClientMeasure, true)) {
        std::cerr << "brantel-cli lift: " << s.link->LastError() << "\n";
        return 1;
    }
    bool started = false, fresh = false;
    double startLift = 0;
    // Every reading steps the control; the first one with status 2 fixes the start and sets the
    // target, e.g. --steps 200 aims at the start lift plus 200*kLiftPerStep.
    s.poller->OnReading = [&](const SensorReading& r) {
        fresh = true;
        s.control->Step(r);
        // Any value of BRANTEL_MOTION_TRACE turns the per-reading trace on.
        if (std::getenv("BRANTEL_MOTION_TRACE"))
            std::cerr << std::fixed << std::setprecision(3) << Clock().SecondsSinceMidnight() << " state "
                      << s.control->State() << " lift " << r.Lift << " moving " << r.Moving << " status " << r.Status
                      << " busy " << s.out->LiftBusy() << "\n";
        if (!started && r.Status == 2) {
            started = true;
            startLift = r.Lift;
            s.control->MoveTo(double(r.Lift) + steps * kLiftPerStep);
        }
    };
    s.poller->Start();
    const bool ok = runLoop(timeout, [&] {
        s.poller->Tick();
        // A tick without a new reading feeds the control its latest reading with status 0, so it
        // steps on every tick.
        if (!fresh) {
            SensorReading idle = s.control->Latest();
            idle.Status = 0;
            s.control->Step(idle);
        }
        fresh = false;
        // The link keeps its own requests queued on some versions: only our
        // bytes need to be out.
        return started && s.control->State() == 0 && !s.out->LiftBusy();
    });
    // The result is printed even on timeout; startLift stays 0 when no status 2 reading came.
    s.poller->Stop();
    json::Value o = json::Value::object();
    o.set("startLift", json::Value(double(startLift)));
    o.set("target", json::Value(s.control->TargetLift()));
    o.set("lift", json::Value(double(s.control->Latest().Lift)));
    o.set("commands", s.out->log);
    std::cout << o.dump() << "\n";
    if (!ok)
        std::cerr << "brantel-cli lift: " << (started ? "the move did not end" : "no lift reading") << " within "
                  << timeout << " s\n";
    return ok ? 0 : 1;
}

// One command per call: sends start, stop, a setpoint or a power level, waits for the bytes to go
// out and prints what was sent.
int runMotor(const std::vector<std::string>& words)
{
    Args args(words);
    args.allowOnly({"--port", "--dcver", "--hw", "--dc-port", "--dlg", "--cal", "--setpoint", "--wait", "--bench-kind"},
                   2);
    long dcVer = args.integer("--dcver");
    // Unlike measure, 0 is accepted here.
    if (dcVer < 0 || dcVer > 2) throw UsageError("--dcver: must be 0, 1 or 2");
    std::string action = args.positionalAt(0, "start|stop|setpoint X|power P");
    Session s;
    setUp(args, s, int(dcVer));
    double value = 0;
    if (action == "setpoint" || action == "power") value = parseNumber(args.positionalAt(1, "value"), action);
    else if (action != "start" && action != "stop") throw UsageError("unknown motor action: " + action);
    else if (args.positional().size() > 1) throw UsageError("unexpected argument " + args.positional()[1]);
    if (action == "setpoint") s.prj.DeprSetpoint = float(value);
    // Applied after the positional setpoint, so "setpoint 20 --setpoint 25" sends 25.
    if (args.has("--setpoint")) s.prj.DeprSetpoint = float(args.number("--setpoint"));
    if (action == "power") {
        // Power is a percentage from 0 to 100 and switches the control to power level.
        if (value < 0 || value > 100) throw UsageError("power: 0 to 100 percent");
        s.prj.PowerLevel = float(value);
        s.prj.UsePowerLevel = true;
    }
    s.control->Test.Kind = TestKind::ByLiftManual;
    if (!s.link->OpenSensorComPort(kClientMeasure, true)) {
        std::cerr << "brantel-cli motor: " << s.link->LastError() << "\n";
        return 1;
    }
    // One reading first where there is one: the FlowCom setpoint is scaled
    // by the electronics' own exponent and full scale.
    bool have = false;
    // Only the first reading is stepped; if none comes within --wait (2 s by default) the command
    // goes on without one.
    s.poller->OnReading = [&](const SensorReading& r) {
        if (!have) s.control->Step(r);
        have = true;
    };
    s.poller->Start();
    runLoop(args.number("--wait", 2), [&] {
        s.poller->Tick();
        return have;
    });
    s.poller->Stop();
    s.link->OpenSensorComPort(kClientMeasure, true);
    if (action == "start") {
        s.control->StartMotorControl();
        // The shared motor state follows start and stop only; setpoint and power leave it as it
        // is.
        motorState().MotorsOn = true;
    } else if (action == "stop") {
        s.control->SendMotorStop();
        motorState().MotorsOn = false;
    } else if (action == "setpoint") {
        s.control->SendSetpoint();
    } else {
        s.control->SelectMotorMode();
        s.control->SendSetpoint();
    }
    // Succeeds once the queued bytes on both ports have gone out, with at most 10 s allowed.
    const bool ok = runLoop(10, [&] { return drained(s); });
    s.link->CloseSensorComPort(kClientMeasure);
    json::Value o = json::Value::object();
    o.set("action", json::Value(action));
    o.set("DeprSetpoint", json::Value(double(s.prj.DeprSetpoint)));
    o.set("PowerLevel", json::Value(double(s.prj.PowerLevel)));
    o.set("commands", s.out->log);
    std::cout << o.dump() << "\n";
    return ok ? 0 : 1;
}

json::Value rowsJson(const std::string& path)
{
    BenchCalTable table{};
    CurrentBench bench;
    bool flagged = dbBenchCal::ReadBenchCalFromFile(path, table, bench);
    json::Value rows = json::Value::array();
    for (int i = 0; i < kBenchCodeCount; ++i) {
        json::Value r = json::Value::object();
        r.set("BenchID", json::Value(BenchIDNo(i)));
        json::Value in = json::Value::array(), ex = json::Value::array();
        for (int k = 0; k < 12; ++k) {
            in.push(single(table[i].I[k]));
            ex.push(single(table[i].E[k]));
        }
        r.set("I", in);
        r.set("E", ex);
        rows.push(r);
    }
    json::Value o = json::Value::object();
    o.set("path", json::Value(path));
    o.set("CurrentBenchCode", flagged ? json::Value(bench.CurrentBenchCode) : json::Value());
    o.set("rows", rows);
    return o;
}

int runBenchCalDefault(const std::vector<std::string>& words)
{
    Args args(words);
    args.allowOnly({}, 1);
    std::string path = args.positionalAt(0, "PATH");
    // Any existing file, SQLite or not, is refused, so nothing is overwritten.
    if (sqlite::ProbeFile(path) != sqlite::FileKind::Missing) throw UsageError(path + " exists already");
    CurrentBench bench;
    // A failed creation exits with 1 and prints nothing here.
    if (!dbBenchCal::CreateBenchCalDatabase(path)) return 1;
    dbBenchCal::UseDefaultBenchCal(path, bench);
    std::cout << rowsJson(path).dump() << "\n";
    return 0;
}

int runBenchCalShow(const std::vector<std::string>& words)
{
    Args args(words);
    args.allowOnly({}, 1);
    std::string path = args.positionalAt(0, "PATH");
    try {
        std::cout << rowsJson(path).dump() << "\n";
    } catch (const Error& e) {
        std::cerr << "brantel-cli benchcal show: " << e.Description << "\n";
        return 1;
    }
    return 0;
}

CommandRegistrar liftCmd("lift",
                         "--port PATH --hw N --steps S [--dlg K] [--cal FILE] [--timeout S]  move the valve by S motor "
                         "steps (needs a lift indicator: DLG Kind not 0)",
                         runLift);
CommandRegistrar motorCmd(
    "motor", "--port PATH --dcver N [--hw N] [--dc-port PATH] start|stop|setpoint X|power P  vacuum motors", runMotor);
CommandRegistrar benchCalDefaultCmd("benchcal default", "PATH  create the bench calibration database with its defaults",
                                    runBenchCalDefault);
CommandRegistrar benchCalShowCmd("benchcal show", "PATH  the bench calibration rows as JSON", runBenchCalShow);

}  // namespace
}  // namespace brantel::cli
