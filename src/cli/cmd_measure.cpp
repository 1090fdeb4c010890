// brantel-cli "measure": an automatic measuring run on the bench, headless,
// through the same MeasureSession as the measuring window. The test is
// stored in the test database and printed as JSON. With --serial-log every
// byte in and out is written to a raw serial log; --replay plays such a log
// back instead of a bench, on the log's own clock.
#include <QCoreApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "acquisition/MeasureRig.h"
#include "bench/BenchCal.h"
#include "bench/SensorCalibration.h"
#include "cli/Cli.h"
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "model/BenchKind.h"
#include "model/Error.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Messages.h"
#include "platform/SerialLog.h"
#include "platform/SerialPort.h"
#include "shell/AppState.h"
#include "shell/ProjectFile.h"
#include "shell/TestJson.h"

namespace brantel::cli {
namespace {

// What the operator would see, on stderr; the panels are answered at once.
struct CliView : MeasureView {
    // Set from --verbose by configure; it gates only the status and red flow lines, while panels,
    // warnings and PASS/FAIL are always written to stderr.
    bool verbose = false;
    // Pointed at the rig's session by openLines once the rig exists.
    MeasureSession* session = nullptr;
    // Every panel and warning text in the order shown; resultJson reports them as "Problems".
    std::vector<std::string> problems;
    void ShowStatus(const std::string& t) override
    {
        // Empty statuses are skipped even in verbose mode.
        if (verbose && !t.empty()) std::cerr << "status: " << t << "\n";
    }
    void ShowFlowCaption(const std::string& t, bool red) override
    {
        // Only captions shown in red are printed.
        if (verbose && red) std::cerr << "flow:" << t << "\n";
    }
    void ShowLive(const LiveDisplay&) override {}
    void ShowCaption(const std::string&) override {}
    // Records and prints the panel, then raises pendingPanel so the next RunWatch::step answers it
    // with PanelClosed, as if the operator had closed it at once.
    void ShowPanel(const std::string& t, const std::string&) override
    {
        problems.push_back(t);
        std::cerr << "panel: " << t << "\n";
        pendingPanel = true;
    }
    void ShowPassFail(bool pass) override { std::cerr << (pass ? "PASS" : "FAIL") << "\n"; }
    // Kept and printed like a panel, but no close is owed, so pendingPanel stays as it is.
    void Warning(const std::string& t, const std::string&) override
    {
        problems.push_back(t);
        std::cerr << "warning: " << t << "\n";
    }
    void Beep() override {}
    void CloseWindow() override {}
    // Raised by ShowPanel and lowered by RunWatch::step just before it calls PanelClosed.
    bool pendingPanel = false;
};

// The kind of run and its points; the default kind serves --by-lift, and parsePlan switches it for
// --by-depression.
struct Plan {
    int kind = TestKind::ByLiftAuto;
    std::vector<float> points;
};

// Splits at commas and reads each item with parseNumber, which reports errors under `what`; an
// empty text gives an empty list, which parsePlan then refuses.
std::vector<float> parseList(const std::string& text, const char* what)
{
    std::vector<float> v;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ',')) v.push_back(float(parseNumber(item, what)));
    return v;
}

Plan parsePlan(const Args& args)
{
    Plan p;
    // has() equal for both means both or neither were given; exactly one is required.
    if (args.has("--by-lift") == args.has("--by-depression"))
        throw UsageError("give one of --by-lift FROM:TO:STEP and --by-depression LIST");
    if (auto lift = args.option("--by-lift")) {
        std::vector<std::string> parts;
        std::stringstream s(*lift);
        std::string part;
        while (std::getline(s, part, ':')) parts.push_back(part);
        if (parts.size() != 3) throw UsageError("--by-lift: FROM:TO:STEP");
        const double from = parseNumber(parts[0], "--by-lift FROM"), to = parseNumber(parts[1], "--by-lift TO"),
                     step = parseNumber(parts[2], "--by-lift STEP");
        if (from <= 0 || step <= 0 || to < from) throw UsageError("--by-lift: 0 < FROM <= TO and STEP > 0");
        // Each point is computed as from + i*step rather than summed, and the end gets a tolerance
        // of step*1e-6, so 0.1:0.3:0.1 still yields 0.1, 0.2, 0.3 although 0.1+2*0.1 is
        // 0.30000000000000004 in double.
        for (int i = 0; from + i * step <= to + step * 1e-6; ++i) p.points.push_back(float(from + i * step));
    } else {
        p.kind = TestKind::ByDepression;
        // The check at the top means --by-depression is present whenever --by-lift is absent, so
        // the option is dereferenced directly.
        p.points = parseList(*args.option("--by-depression"), "--by-depression");
        for (float x : p.points)
            if (x <= 0) throw UsageError("--by-depression: every depression must be above 0");
    }
    // Checked after the points are made, so a FROM:TO:STEP giving more than 24 points is refused
    // here.
    if (p.points.empty() || p.points.size() > 24) throw UsageError("the run takes 1 to 24 points");
    return p;
}

// Members are destroyed in reverse order, so the rig goes before the view, link, state and cal it
// refers to, and the link before the logging and replay lines it sends through.
struct Bench {
    SensorCalibration cal;
    AppState state;
    SerialPort com, dc, swirl, tumble;
    // Used in place of the serial ports when --replay is given.
    ReplayLine replayCom, replayDc, replaySwirl, replayTumble;
    std::unique_ptr<SerialLog> log;
    // Only the sensor and motor lines are logged; swirl and tumble go unwrapped.
    std::unique_ptr<LoggingLine> logCom, logDc;
    std::unique_ptr<SensorLink> link;
    CliView view;
    std::unique_ptr<MeasureRig> rig;
};

// Must run before openLines, which builds the SensorLink from b.cal and the bench code stored in
// currentBench here.
void configure(const Args& args, const Plan& plan, Bench& b)
{
    if (auto file = args.option("--cal")) {
        if (!SensorCalibrationRW(*file, true, false, b.cal)) throw UsageError("--cal: cannot read " + *file);
    }
    const long hw = args.integer("--hw");
    // A hardware version without a frame format cannot talk to the bench and is refused.
    if (!frameFormatFor(int(hw))) throw UsageError("--hw: version " + std::to_string(hw) + " has no electronics");
    b.cal.HardwareVer = int32_t(hw);
    deriveBridgeValues(b.cal, true);
    // Applied after deriveBridgeValues, so --dlg overrides the DLG Kind read from a --cal file.
    if (args.has("--dlg")) b.cal.DLGKind = int32_t(args.integer("--dlg"));
    const long dcVer = args.integer("--dcver", 1);
    // Version 0 has no motor control, which an automatic run needs to drive the motors.
    if (dcVer < 1 || dcVer > 2) throw UsageError("--dcver: an automatic run needs motor control (1 or 2)");
    b.cal.DCVer = int32_t(dcVer);
    // A lift run ends on lift readings, so it needs a lift indicator; depression runs do not.
    if (plan.kind == TestKind::ByLiftAuto && b.cal.DLGKind == 0)
        throw UsageError("--by-lift needs a lift indicator (DLG Kind not 0): give --dlg or a --cal file with one");
    b.cal.SensorPort = 0;
    // 1 means a separate motor port; 0 shares the sensor port.
    b.cal.DCPort = args.has("--dc-port") ? 1 : 0;
    // On replay, any " dc open " line in the log marks a separate motor port; a log that cannot be
    // opened leaves the value from --dc-port.
    if (auto log = args.option("--replay")) {
        // The motor port of the run being replayed.
        std::ifstream in(*log);
        std::string line;
        while (std::getline(in, line))
            if (line.find(" dc open ") != std::string::npos) b.cal.DCPort = 1;
    }
    const long benchKind = args.integer("--bench-kind");
    // Both lookups must succeed, since the bench index chooses the default calibration row next.
    if (!FindBenchKind(int(benchKind)) || BenchIndexOfCode(int(benchKind)) < 0)
        throw UsageError("--bench-kind: unknown bench kind " + std::to_string(benchKind));
    // Sets the process-wide current bench to this code with its default calibration row.
    currentBench() = {int32_t(benchKind), DefaultBenchCalTable()[size_t(BenchIndexOfCode(int(benchKind)))]};

    AppState& s = b.state;
    // Defaults first; the fields below then override them.
    DefaultIniValues(s);
    s.TestDatabasePath = args.required("--db");
    s.NextTestName = "MEASURE 000001";
    // The command takes no test conditions, so a fixed intake condition is filled in with a fudge
    // factor of 1 and fixed weather and valve values.
    TestCondition& c = s.CurrentCondition;
    c.Kind = plan.kind;
    c.Name = "Measured";
    c.FudgeFactor = 1;
    c.IsIntake = true;
    c.Barometer = 29.92f;
    c.DryBulb = 70;
    c.WetBulb = 60;
    c.HeadIntakeVDia = 1.5f;
    // Lift slots are numbered from 1, so the first point goes to slot 1.
    for (size_t i = 0; i < plan.points.size(); ++i) c.SetLift(int(i) + 1, plan.points[i]);
    s.Prj.DeprSetpoint = float(args.number("--setpoint", 28));
    // Only lift runs are checked; a depression run uses its listed depressions.
    if (plan.kind == TestKind::ByLiftAuto && s.Prj.DeprSetpoint <= 0) throw UsageError("--setpoint must be above 0");
    b.view.verbose = args.has("--verbose");
}

// Chooses serial or replay lines, optionally wraps them for logging, and builds the link and rig;
// b.cal and currentBench must already be set by configure.
void openLines(const Args& args, Bench& b, bool replay)
{
    SensorLink::Lines lines{&b.com, &b.dc, &b.swirl, &b.tumble};
    if (replay) {
        lines = {&b.replayCom, &b.replayDc, &b.replaySwirl, &b.replayTumble};
    } else {
        // Path slot 1 is the sensor port and slot 2 the separate motor port.
        SetSerialPortPath(1, args.required("--port"));
        if (auto dc = args.option("--dc-port")) SetSerialPortPath(2, *dc);
    }
    // A replay can log too: its log shows where it parts from the original.
    if (auto path = args.option("--serial-log")) {
        b.log = std::make_unique<SerialLog>(*path);
        if (!b.log->ok()) throw UsageError("--serial-log: cannot write " + *path);
        // The wrappers take whatever lines were chosen above, so a replay's own traffic is logged
        // too; the link then gets the wrappers instead of the bare lines.
        b.logCom = std::make_unique<LoggingLine>(*lines.ComPort, *b.log, "sensor");
        b.logDc = std::make_unique<LoggingLine>(*lines.DCPort, *b.log, "dc");
        lines.ComPort = b.logCom.get();
        lines.DCPort = b.logDc.get();
    }
    b.link = std::make_unique<SensorLink>(lines, b.cal);
    // Uses the bench code configure put in currentBench.
    b.link->Environment().BenchCode = currentBench().CurrentBenchCode;
    b.rig = std::make_unique<MeasureRig>(b.state, b.cal, *b.link, b.view);
    b.view.session = &b.rig->Session();
}

// One step of the run's loop: true when it is over. `failure` says why a
// run that is over failed ("" for a finished run).
struct RunWatch {
    double start = 0;
    double wait = 5;
    double timeout = 900;
    // False until StartStop has been called; it also picks runMeasure's exit code on failure.
    bool started = false;

    bool step(Bench& b, std::string& failure)
    {
        MeasureSession& s = b.rig->Session();
        // Answers a panel before anything else on this tick, so the session never waits on one.
        if (b.view.pendingPanel) {
            b.view.pendingPanel = false;
            s.PanelClosed();
        }
        const double elapsed = SecondsBetween(start, Clock().SecondsSinceMidnight());
        if (!started) {
            // A lift run starts on a status 2 reading; a depression run also starts once the
            // status is nonzero and at least two frames have arrived, e.g. status 1 after frame 2.
            const bool ready = s.Reading().Status == 2 || (s.Reading().Status != 0 && b.rig->Frames() >= 2 &&
                                                           s.Test()->Condition.Kind == TestKind::ByDepression);
            if (ready) {
                // Called once; if the motors are not on afterwards the run is over with a failure,
                // otherwise the loop carries on.
                s.StartStop();
                started = true;
                if (!motorState().MotorsOn) failure = "the run did not start";
                return !motorState().MotorsOn;
            }
            if (elapsed >= wait) {
                // Frames having arrived means the bench answers but gave no usable lift status
                // within `wait`.
                failure = b.rig->Frames() ? "no lift reading from the bench" : "the bench does not answer";
                return true;
            }
            return false;
        }
        // Over and finished once the session is back in state 0 with the motors off; `failure`
        // stays empty.
        if (s.State() == 0 && !motorState().MotorsOn) return true;
        if (elapsed >= timeout) {
            failure = "the run did not end within " + std::to_string(int(timeout)) + " s";
            return true;
        }
        return false;
    }
};

// Drives the session from a 50 ms Qt timer until RunWatch::step reports the end.
void runLive(Bench& b, RunWatch& watch, std::string& failure)
{
    // Static because QCoreApplication keeps a reference to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "brantel-cli";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // Creates the application only if none exists; a created one is destroyed when the function
    // returns.
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    b.rig->OpenPort();
    b.rig->Session().NewTest(b.state.CurrentCondition.Kind);
    // The clock starts after the port is opened and the test is made, so the wait covers only the
    // bench's answer.
    watch.start = Clock().SecondsSinceMidnight();
    QTimer timer;
    // Each tick flushes the serial log, advances the rig and then checks the run, in that order,
    // and leaves the event loop once the check says the run is over.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (b.log) b.log->tick();
        b.rig->Tick();
        if (watch.step(b, failure)) QCoreApplication::exit(0);
    });
    timer.start(50);
    QCoreApplication::exec();
    timer.stop();
}

// Runs the same steps as runLive, but paced by the log's events on a fake clock starting at the
// first event's time instead of a timer.
void runReplay(Bench& b, RunWatch& watch, const std::string& path, std::string& failure)
{
    const std::vector<SerialLogEvent> events = ReadSerialLog(path);
    if (events.empty()) throw UsageError("--replay: " + path + " holds no events");
    FakeClock clock(events.front().Time);
    ScopedClock guard(clock);
    auto opening = [&] {
        b.rig->OpenPort();
        b.rig->Session().NewTest(b.state.CurrentCondition.Kind);
        watch.start = clock.SecondsSinceMidnight();
    };
    auto tick = [&] {
        if (b.log) b.log->tick();
        b.rig->Tick();
        return watch.step(b, failure);
    };
    // Only the sensor and motor lines are fed from the log; ReplaySerialLog returning true is
    // taken as the log running out before `tick` ended the run.
    const bool done = !ReplaySerialLog(events, clock, {{"sensor", &b.replayCom}, {"dc", &b.replayDc}}, opening, tick);
    if (!done) failure = "the log ended before the run did";
}

// The stored test as JSON with its ID, name and every problem the view collected.
json::Value resultJson(const FlowTest& stored, const CliView& view)
{
    json::Value o = json::Value::object();
    o.set("TestID", json::Value(stored.TestID));
    o.set("Name", json::Value(stored.Name()));
    json::Value problems = json::Value::array();
    for (const auto& p : view.problems) problems.push(json::Value(p));
    o.set("Problems", problems);
    o.set("Test", TestToJson(stored));
    return o;
}

// Parses and checks everything, claims the database, runs live or from a log, then stores the test
// and prints it read back from the database.
int runMeasure(const std::vector<std::string>& words)
{
    Args args(words, {"--verbose"});
    args.allowOnly({"--port", "--dc-port", "--hw", "--dcver", "--dlg", "--cal", "--bench-kind", "--db", "--by-lift",
                    "--by-depression", "--setpoint", "--wait", "--timeout", "--serial-log", "--replay", "--verbose"});
    const Plan plan = parsePlan(args);
    const bool replay = args.has("--replay");
    // Called only for its error when the port is missing; a replay needs no port.
    if (!replay) args.required("--port");
    auto b = std::make_unique<Bench>();
    configure(args, plan, *b);
    const std::string db = b->state.TestDatabasePath;
    // The writer claim lives to the end of the function, covering creation, the run and the
    // read-back.
    DatabaseLock::WriterClaim claim(db);
    refuseHeldDatabase(claim, db);
    if (!std::filesystem::exists(db) && !DBTestData::CreateDefaultTestDatabase(db))
        throw UsageError("--db: cannot create " + db);
    CapturingMessages answers;  // the save question is answered Yes, warnings kept
    ScopedMessages messageGuard(answers);
    // Cleared so a motor state left from earlier in the process cannot count as this run's.
    motorState() = {};
    openLines(args, *b, replay);
    RunWatch watch;
    watch.wait = args.number("--wait", 5);
    watch.timeout = args.number("--timeout", 900);
    std::string failure;
    if (replay) runReplay(*b, watch, *args.option("--replay"), failure);
    else runLive(*b, watch, failure);
    MeasureSession& s = b->rig->Session();
    if (!failure.empty()) {
        // Nothing is stored: the motors stop and the valve stays where it is.
        if (motorState().MotorsOn) b->rig->Motion().SendMotorStop();
        b->rig->Close();
        std::cerr << "brantel-cli measure: " << failure << "\n";
        // 2 when the run never started (setup or bench not answering), 1 when it failed after
        // starting.
        return watch.started ? 1 : 2;
    }
    const TestPtr test = s.Test();
    // The pointer is taken before Exit; the test counts as saved only if Exit succeeds and the
    // test is marked as in the database.
    const bool saved = s.Exit() && test->InDB;
    b->rig->Close();
    for (const auto& m : answers.Shown)
        if (m.Icon != MessageIcon::Question) std::cerr << m.Text << "\n";
    if (!saved) {
        std::cerr << "brantel-cli measure: the test was not stored\n";
        return 1;
    }
    FlowTest stored;
    stored.TestID = test->TestID;
    // Read back by ID so the printed JSON is what the database holds.
    if (!KDDatabase::ReadTest(stored, db)) {
        std::cerr << "brantel-cli measure: the stored test cannot be read back\n";
        return 1;
    }
    std::cout << resultJson(stored, b->view).dump() << "\n";
    return 0;
}

CommandRegistrar measureCmd(
    "measure",
    "--port PATH --hw N [--cal FILE] --bench-kind K --db DB --by-lift FROM:TO:STEP [--setpoint INH2O] | "
    "--by-depression LIST  [--dc-port PATH] [--dcver N] [--dlg K] [--wait S] [--timeout S] [--serial-log FILE] "
    "[--replay LOG] [--verbose]  an automatic run through the measuring session; stores the test and prints it",
    runMeasure);

}  // namespace
}  // namespace brantel::cli
