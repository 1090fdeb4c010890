// Flow computation and curve values on a full-size lift test (40 records,
// the most the exchange format holds).
#include <benchmark/benchmark.h>

#include "model/Curves.h"
#include "model/FlowCalc.h"
#include "model/FlowTest.h"

using namespace brantel;

namespace {

constexpr int kRecords = 40;

// A By Lift test measured on a brand-1 bench with weather correction, hemi
// standard flow and four port areas, so every step of the recompute runs.
FlowTest LiftTest(float flowScale)
{
    FlowTest t;
    t.Condition.Kind = 5;
    t.Condition.FudgeFactor = 1;
    t.Condition.Leakage = 0.5f;
    t.Condition.Barometer = 29.5f;
    t.Condition.HRatio = 0.0072f;
    t.Condition.WeatherCorrection = true;
    t.Condition.StdFlowMethod = 2;
    t.Condition.IsIntake = true;
    t.Condition.HeadIntakePer = 1;
    t.Condition.HeadIntakeVDia = 2.02f;
    t.Condition.HeadIntakeStemDia = 0.342f;
    t.Condition.HeadIntakeXArea1 = 2.8f;
    t.Condition.HeadIntakeXArea2 = 2.5f;
    t.Condition.HeadIntakeXArea3 = 2.3f;
    t.Condition.HeadIntakeXArea4 = 2.1f;
    t.BenchKind = 2;
    for (int i = 1; i <= 6; ++i) {
        t.SetIERangeCal(i, 600.0 / i);
        t.SetIERangeCal(-i, 560.0 / i);
    }
    t.SetRecords(kRecords);
    for (int r = 1; r <= kRecords; ++r) {
        t.SetFlowData(r, 1, 0.02 * r);  // lift
        t.SetFlowData(r, 4, 28);        // depression
        const int range = 1 + (r - 1) / 10;
        t.SetFlowData(r, 36, range);
        t.SetFlowData(r, 37, flowScale * (20 + 1.5 * r));  // meter reading
        t.SetFlowData(r, 31, 72);
        t.SetFlowData(r, 32, 71);
    }
    t.ReCalcAll();
    t.CalcStdFlowAndDC();
    return t;
}

void BM_FullRecompute(benchmark::State& state)
{
    FlowTest t = LiftTest(1);
    for (auto _ : state) {
        t.ReCalcAll();
        t.CalcStdFlowAndDC();
        t.Calc_Max_Avg_Cfm();
        benchmark::DoNotOptimize(t.AvgCfm);
    }
}
BENCHMARK(BM_FullRecompute);

// Corrected flow at 400 x positions spread over the test (10 per record).
void BM_FDataValAcrossTest(benchmark::State& state)
{
    const FlowTest t = LiftTest(1);
    for (auto _ : state) {
        float sum = 0;
        for (int i = 1; i <= 10 * kRecords; ++i) {
            if (const auto v = FDataVal(t, 0.002f * float(i), 1, 3)) sum += *v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 10 * kRecords);
}
BENCHMARK(BM_FDataValAcrossTest);

// Corrected-flow difference from a reference measured at other lifts, the
// plot merging both tests' x positions.
void BM_MakePlotDataWithReference(benchmark::State& state)
{
    const FlowTest t = LiftTest(1);
    FlowTest ref = LiftTest(0.9f);
    for (int r = 1; r <= kRecords; ++r) ref.SetFlowData(r, 1, 0.02 * r + 0.01);
    const CurveReferences refs{&ref, nullptr};
    for (auto _ : state) {
        auto points = MakePlotData(t, 33, 1, refs, 0);
        benchmark::DoNotOptimize(points.data());
    }
}
BENCHMARK(BM_MakePlotDataWithReference);

}  // namespace
