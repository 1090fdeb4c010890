#include "shell/AppState.h"

#include "model/Units.h"
#include "shell/ErrorTrace.h"

namespace brantel {

namespace {
void bindReference(const LoadedTestList& tests, std::int16_t& index, TestPtr& reference)
{
    if (tests.Empty()) {
        reference.reset();
        return;
    }
    if (index < 1 || index > tests.Count()) index = 1;
    reference = tests.Item(index);
}
}  // namespace

void SelectCurrentReferences(AppState& state)
{
    ETracker trk("Module1", "SelectCurrentReferences");
    bindReference(state.LoadedHeadTests, state.HeadRefIndex, state.HeadReference);
    bindReference(state.LoadedCarbTests, state.CarbRefIndex, state.CarbReference);
}

void ApplyBenchWeatherDefaults(WeatherRecord& w)
{
    if (w.Barometer == 0) w.Barometer = 29.92f;
    if (w.DryBulb == 0) w.DryBulb = 70;
    if (w.WetBulb == 0) w.WetBulb = 60;
    // A wet bulb above the dry bulb is not physical (it would give more than
    // 100 % humidity): the wet bulb is brought down to the dry bulb.
    if (w.WetBulb > w.DryBulb) w.WetBulb = w.DryBulb;
    w.HRatio = HumidityRatio(w.DryBulb, w.WetBulb, w.Barometer);
    w.Humidity = RelativeHumidity(w.WetBulb, w.DryBulb, w.Barometer);
}

AppState& App()
{
    static AppState state;
    return state;
}

}  // namespace brantel
