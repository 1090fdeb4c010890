// CPU time per frame through the measuring session, after decoding: reading
// conditioning (smoothing ring, aux channel, range warnings), the live flows,
// the take collector, the display means and, every DspIntv, the formatted
// live numbers; one variant stores a take every tenth frame into the test and
// its sheet. Set against the frame interval of the line (version 3 extended
// frame: 30.2 ms at 9600 baud) and the decode cost of bench_decode.
#include <benchmark/benchmark.h>

#include "acquisition/MeasureSession.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

using namespace brantel;

namespace {

struct NullOutput : MotionOutput {
    void SendLift(const Bytes&) override {}
    void SendMotor(const Bytes&) override {}
    void SendRange(const Bytes&) override {}
    void PrepareLiftGauge(int) override {}
    void PauseSensorPort(int) override {}
    bool LiftBusy() const override { return false; }
};
struct NullLink : MeasureLink {
    bool SensorPortOpen() const override { return true; }
    bool Routed() const override { return true; }
    void Request(int) override {}
    void CloseSensorPort() override {}
};
struct NullView : MeasureView {
    void ShowStatus(const std::string&) override {}
    void ShowFlowCaption(const std::string&, bool) override {}
    void ShowLive(const LiveDisplay& l) override { benchmark::DoNotOptimize(l.Flow.data()); }
    void ShowCaption(const std::string&) override {}
    void ShowPanel(const std::string&, const std::string&) override {}
    void ShowPassFail(bool) override {}
    void Warning(const std::string&, const std::string&) override {}
    void Beep() override {}
    void CloseWindow() override {}
};

void runSession(benchmark::State& bs, int storeEvery)
{
    FakeClock clock;
    ScopedClock guard(clock);
    AppState state;
    state.Prj.DeprSetpoint = 28;
    state.Prj.DCRng = 0.5f;
    state.Prj.DspIntv = 0.25f;
    SensorCalibration cal;
    cal.HardwareVer = 3;
    cal.DCVer = 1;
    cal.DLGKind = 1;
    NullOutput out;
    MotionControl motion(out, cal, state.Prj);
    NullLink link;
    NullView view;
    SheetModel sheet;
    SheetSettings settings;
    FlowTestSheet testSheet(sheet, settings);
    FlowTestSheetAdapter adapter(testSheet);
    MeasureSession session(state, cal, motion, link, adapter, view);
    auto test = std::make_shared<FlowTest>();
    test->Condition.Kind = TestKind::ByLiftManual;
    test->Condition.FudgeFactor = 1;
    test->BenchKind = 2;
    for (int i = 1; i <= 12; ++i) test->SetIntakeRangeCal(i, 100.0 * i);
    session.EditOldTest(test, 1);
    SensorReading r;
    r.Status = 2;
    r.Lift = 0.25f;
    r.Depression = r.TargetDepression = 28;
    r.MeterReading = 60;
    r.Temperature1 = r.Temperature2 = 70;
    r.Range = 4;
    long frames = 0;
    for (auto _ : bs) {
        clock.Advance(0.0302);
        r.TakeReading = storeEvery > 0 && frames % storeEvery != 0;
        r.MeterReading = 60.0f + float(frames % 7) * 0.1f;
        session.OnFrame(r);
        if (session.CurrentRow() > 30) {
            bs.PauseTiming();
            session.EditOldTest(test, 1);  // back to row 1: rows are overwritten, never refused
            bs.ResumeTiming();
        }
        ++frames;
    }
    bs.SetItemsProcessed(frames);
}

void BM_SessionFrameLiveOnly(benchmark::State& bs) { runSession(bs, 0); }
void BM_SessionFrameStoringEveryTenth(benchmark::State& bs) { runSession(bs, 10); }

}  // namespace

BENCHMARK(BM_SessionFrameLiveOnly);
BENCHMARK(BM_SessionFrameStoringEveryTenth);
