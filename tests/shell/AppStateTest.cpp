/*
 * Checks three parts of the shell state: choosing the reference tests, the one-based lists, and
 * default bench weather. SelectCurrentReferences binds the head and carb references to the loaded
 * test at the stored index. When the index is out of range it falls back to the first test, and
 * when no tests are loaded it leaves both references null. The lists count positions from 1 and
 * throw Error 9 for a position outside them. ApplyBenchWeatherDefaults fills zero readings, keeps
 * the wet bulb at or below the dry bulb, and derives humidity and humidity ratio.
 */
#include <gtest/gtest.h>

#include "shell/AppState.h"

using namespace brantel;

namespace {
// Tests are shared pointers, so the checks compare identity: a reference must be the very object
// held in the list.
TestPtr makeTest(const std::string& name)
{
    auto t = std::make_shared<FlowTest>();
    t->Condition.Name = name;
    return t;
}
}  // namespace

TEST(SelectCurrentReferences, BindsTheIndexedTestAndFallsBackToTheFirst)
{
    struct Case {
        int count;
        int index;
        int expectedIndex;  // 0: no reference
    } cases[] = {{0, 1, 0}, {3, 2, 2}, {3, 3, 3}, {3, 4, 1}, {3, 0, 1}, {3, -2, 1}, {1, 1, 1}};
    for (const auto& c : cases) {
        AppState s;
        for (int i = 1; i <= c.count; ++i) {
            s.LoadedHeadTests.Add(makeTest("H" + std::to_string(i)));
            s.LoadedCarbTests.Add(makeTest("C" + std::to_string(i)));
        }
        s.HeadRefIndex = std::int16_t(c.index);
        s.CarbRefIndex = std::int16_t(c.index);
        // Both references start at a stale object, so each case shows that SelectCurrentReferences
        // replaces them or clears them.
        s.HeadReference = makeTest("stale");
        s.CarbReference = makeTest("stale");
        SelectCurrentReferences(s);
        SCOPED_TRACE("count " + std::to_string(c.count) + " index " + std::to_string(c.index));
        if (c.expectedIndex == 0) {
            EXPECT_EQ(s.HeadReference, nullptr);
            EXPECT_EQ(s.CarbReference, nullptr);
            continue;
        }
        EXPECT_EQ(s.HeadRefIndex, c.expectedIndex);
        EXPECT_EQ(s.HeadReference, s.LoadedHeadTests.Item(c.expectedIndex));
        EXPECT_EQ(s.CarbReference, s.LoadedCarbTests.Item(c.expectedIndex));
        EXPECT_EQ(s.References().Head, s.HeadReference.get());
    }
}

TEST(OneBasedList, PositionsStartAtOneAndAreChecked)
{
    TestEntryList entries;
    LoadedTestEntry e;
    e.ListName = "FIRST";
    EXPECT_EQ(entries.Add(e), 1);
    e.ListName = "SECOND";
    entries.Add(e);
    EXPECT_EQ(entries.Item(1).ListName, "FIRST");
    EXPECT_EQ(entries.Item(2).ListName, "SECOND");
    for (int bad : {0, 3, -1}) {
        try {
            entries.Item(bad);
            ADD_FAILURE() << "no error for position " << bad;
        } catch (const Error& err) {
            EXPECT_EQ(err.Number, 9);
        }
    }
    // After position 1 is removed, the remaining entry moves up to position 1. Inserting at
    // position 3 of this one-entry list throws.
    entries.Remove(1);
    EXPECT_EQ(entries.Item(1).ListName, "SECOND");
    EXPECT_THROW(entries.Insert(3, e), Error);
}

TEST(BenchWeather, ZeroDefaultsAndDerivedHumidity)
{
    WeatherRecord w;
    // All readings start at zero and become 29.92, 70 and 60. Humidity then comes out near 56.1
    // percent and the humidity ratio near 0.00875.
    ApplyBenchWeatherDefaults(w);
    EXPECT_FLOAT_EQ(w.Barometer, 29.92f);
    EXPECT_FLOAT_EQ(w.DryBulb, 70);
    EXPECT_FLOAT_EQ(w.WetBulb, 60);
    EXPECT_NEAR(w.Humidity, 56.1, 0.1);
    EXPECT_NEAR(w.HRatio, 0.00875, 0.00002);
}

TEST(BenchWeather, WetBulbNeverAboveDryBulb)
{
    WeatherRecord w;
    w.DryBulb = 50;  // wet bulb 0 becomes 60, above the dry bulb
    ApplyBenchWeatherDefaults(w);
    EXPECT_FLOAT_EQ(w.WetBulb, 50);
    EXPECT_NEAR(w.Humidity, 100, 0.5);

    // Fields in declaration order: barometer 30.1, wet bulb 55, dry bulb 80, then humidity and
    // ratio at 0.
    WeatherRecord given{30.1f, 55, 80, 0, 0};
    ApplyBenchWeatherDefaults(given);
    EXPECT_FLOAT_EQ(given.WetBulb, 55);  // values in order are kept
    EXPECT_FLOAT_EQ(given.DryBulb, 80);
    EXPECT_FLOAT_EQ(given.Barometer, 30.1f);
}
