/*
 * Runs the shared steps of a test's life: building a new test from the current condition,
 * customer, operator and bench, giving it the next plot colour and appending it to its loaded-test
 * list; copying a finished test's conditions back for the next one; removing an unsaved new test;
 * and saving through the test database. All of it works on the AppState passed in, so every
 * TestLifeCycle built on the same state sees the same lists and NextTestName. The hook table and
 * the colour counter are function-local statics, one of each for the whole program.
 */
#include "acquisition/TestLifeCycle.h"

#include <cstdio>
#include <exception>

#include "bench/BenchCal.h"
#include "database/KDDatabase.h"
#include "model/BenchKind.h"
#include "platform/Messages.h"
#include "shell/ErrorTrace.h"
#include "shell/FileMisc.h"

namespace brantel {

namespace {

// Strips spaces and tabs from both ends; a text made only of them gives "", so "  A1 " becomes
// "A1".
std::string Trim(const std::string& s)
{
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const auto b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

EntryHooks& EntryWindowHooks()
{
    // Built on first call; every caller shares this one table, so a hook installed once is seen
    // everywhere.
    static EntryHooks hooks;
    return hooks;
}

Colour ConsolePaletteColour(int index)
{
    static constexpr Colour kPalette[16] = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    // The double modulo keeps negative indexes in range: -1 gives 15, 17 gives 1.
    return kPalette[((index % 16) + 16) % 16];
}

TestLifeCycle::TestLifeCycle(AppState& state) : state_(state) {}

int& TestLifeCycle::ColourCounter()
{
    static int counter = 0;
    return counter;
}

std::string TestLifeCycle::CutSeconds(const std::string& longTime)
{
    const auto first = longTime.find(':');
    if (first == std::string::npos) return longTime;
    const auto second = longTime.find(':', first + 1);
    if (second == std::string::npos) return longTime;
    std::string t = longTime;
    // Removes the second colon and the two seconds digits: in "3:10:25 PM" the second colon is at
    // index 4, leaving "3:10 PM". A text with fewer than two colons comes back unchanged.
    t.erase(second, 3);
    return t;
}

std::string TestLifeCycle::LongTimeText(const LocalDateTime& t)
{
    // Hour 0 shows as 12 AM and hour 13 as 1 PM; hours below 12 are AM.
    int h = t.Hour % 12;
    if (h == 0) h = 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h, t.Minute, int(t.Second), t.Hour < 12 ? "AM" : "PM");
    return buf;
}

TestPtr TestLifeCycle::CreateNewTest(int& testNo)
{
    ETracker trk("KbdEntry", "CreateNewTest");
    auto test = std::make_shared<FlowTest>();
    TestCondition& c = test->Condition;
    c.Clone(state_.CurrentCondition);
    // An automatic lift-by-lift setup becomes a manual one, since this test is typed in.
    if (c.Kind == TestKind::ByLiftAuto) c.Kind = TestKind::ByLiftManual;

    const LocalDateTime now = Clock().Now();
    c.TheDate = DateFromYMD(now.Year, now.Month, now.Day);
    test->SetName(state_.NextTestName);
    c.TheTime = CutSeconds(LongTimeText(now));
    // A zero barometer gets a fixed default.
    if (c.Barometer == 0) c.Barometer = 29.92f;

    test->CustomerID = state_.CurrentCustomerID;
    test->Operator = state_.CurrentOperator;

    const CurrentBench& bench = currentBench();
    bench.CopyTo(*test);
    test->BenchKind = BenchKindOfCode(bench.CurrentBenchCode);  // a calibration set is not a bench kind

    c.SetHRatio();
    // TestID -1 with InDB false marks a test that has no database row yet.
    test->TestID = -1;
    test->InDB = false;

    if (c.Kind == TestKind::PortMap) {
        test->PlotColor = 65535;
    } else {
        int& k = ColourCounter();
        // Steps 1 to 15 and back to 1: from 15, (15+1)%16 is 0, which is bumped to 1, so index 0
        // is never used.
        k = (k + 1) % 16;
        if (k == 0) k = 1;
        test->PlotColor = std::int32_t(ConsolePaletteColour(k));
    }
    // The test joins its list now, and testNo receives its position there.
    testNo = AddTestToList(state_, test, true);
    if (auto& h = EntryWindowHooks().TestListChanged) h(ListKindOfTestKind(c.Kind), 0);
    return test;
}

void TestLifeCycle::KeepTestConditions(const FlowTest& test)
{
    // Only weather, humidity method, leakage, HRatio, customer and operator carry over; the rest
    // of the current condition is left alone.
    const TestCondition& t = test.Condition;
    TestCondition& c = state_.CurrentCondition;
    c.Barometer = t.Barometer;
    c.DryBulb = t.DryBulb;
    c.WetBulb = t.WetBulb;
    c.HumidityMethod = t.HumidityMethod;
    c.Humidity = t.Humidity;
    c.Leakage = t.Leakage;
    c.HRatio = t.HRatio;
    state_.CurrentCustomerID = test.CustomerID;
    state_.CurrentOperator = test.Operator;
}

void TestLifeCycle::AdvanceTestName() { state_.NextTestName = Sequence(Trim(state_.NextTestName)); }

void TestLifeCycle::DiscardNewTest(const TestPtr& test)
{
    if (!test) return;
    // The list kind is read before Kind becomes Discarded, because Discarded maps to no list.
    const LoadedListKind kind = ListKindOfTestKind(test->Condition.Kind);
    test->Condition.Kind = TestKind::Discarded;
    LoadedTestListModel list(state_, kind);
    for (int n = list.Count(); n >= 1; --n) {
        // Matches by shared pointer identity, so only this object is removed, even when another
        // test has the same name.
        if (list.Test(n) == test) {
            list.Remove(n);
            break;
        }
    }
    if (kind != LoadedListKind::Map) SelectCurrentReferences(state_);
    if (auto& h = EntryWindowHooks().TestListChanged) h(kind, 0);
}

int TestLifeCycle::PositionInList(const FlowTest& test) const
{
    LoadedTestListModel list(state_, ListKindOfTestKind(test.Condition.Kind));
    // Positions are 1-based and compared by address; 0 means the object is not in its list.
    for (int n = 1; n <= list.Count(); ++n)
        if (list.Test(n).get() == &test) return n;
    return 0;
}

bool TestLifeCycle::Tagged(const FlowTest& test) const
{
    const int n = PositionInList(test);
    if (n == 0) return false;
    LoadedTestListModel list(state_, ListKindOfTestKind(test.Condition.Kind));
    return list.Entry(n).Tag;
}

bool TestLifeCycle::SaveTest(FlowTest& test, bool newTest)
{
    ETracker trk("KbdEntry", "SaveTest");
    try {
        KDDatabase::SaveTest(test, state_.TestDatabasePath, newTest);
    } catch (...) {
        long number = 0;
        std::string description;
        // The error trace is cleared after describing the exception, so the failure is reported
        // only by the box below.
        DescribeException(std::current_exception(), number, description);
        ErrorTrace().Clear();
        WarningBox("The test was not saved.\r\n\r\nError (" + std::to_string(number) + ")    " + description +
                   "\r\n\r\nThe test stays open; correct the cause and save it again.");
        return false;
    }
    if (newTest) {
        // NextTestName moves past the saved name, not past its old value, and only after a
        // successful save.
        state_.NextTestName = test.Name();
        AdvanceTestName();
    }
    return true;
}

}  // namespace brantel
