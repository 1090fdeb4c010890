#pragma once
// The steps of a test's life shared by every window that makes or edits a
// test (keyboard entry, bench measurement, port-map entry, the measuring
// runs): creating a new test from the active setup, keeping its conditions
// for the next one, advancing the next test name, discarding an unsaved new
// test, and saving.
//
// A new test enters its loaded-test list when it is created, so saving it
// never adds it again. A save that fails leaves everything as it was (the
// test, its list entry, NextTestName) and tells the user; the caller keeps
// its window open.
//
// Other areas' windows are reached through EntryWindowHooks(), installed by
// their owners (graph windows, test details dialog, setup catalogue, help);
// a hook that is not installed is skipped.
#include <array>
#include <functional>
#include <string>

#include "model/FlowTest.h"
#include "model/Units.h"
#include "platform/Clock.h"
#include "shell/AppState.h"
#include "shell/TestLoading.h"

namespace brantel {

struct EntryHooks {
    // The test details dialog (testNo 0 for a test still in its entry
    // window); true when the user pressed OK.
    std::function<bool(FlowTest& test, int testNo)> EditTestDetails;
    // The setup catalogue of the main window's "Test Setups".
    std::function<void()> EditTestSetup;
    // The graph window of a list rebuilds its test list; highlightRow > 0
    // moves its current row there.
    std::function<void(LoadedListKind kind, int highlightRow)> TestListChanged;
    // The graph window showing the test redraws its curves.
    std::function<void(LoadedListKind kind, const FlowTest& test)> UpdateCurvesForOneTest;
    // Opens the help file at a topic.
    std::function<void(int topic)> ShowHelp;
    // A wait message while saving ("Saving Test"); empty text removes it.
    std::function<void(const std::string& text)> WaitMessage;
};
EntryHooks& EntryWindowHooks();

// The 16-colour cycle of new tests: the classic console palette, entry 0
// (black) skipped.
Colour ConsolePaletteColour(int index);

class TestLifeCycle {
public:
    explicit TestLifeCycle(AppState& state = App());

    // A new test from the active setup and the bench in use (bench/BenchCal.h), appended to the loaded-test list of
    // its kind; testNo is its position there.
    TestPtr CreateNewTest(int& testNo);
    // The weather, leakage, customer and operator of the test become those
    // of the next new test.
    void KeepTestConditions(const FlowTest& test);
    // NextTestName advanced like an odometer.
    void AdvanceTestName();
    // Removes an unsaved new test from its list (searching from the end).
    void DiscardNewTest(const TestPtr& test);
    // Stores the test in the test database. A new test gets a new row and
    // NextTestName moves past its name. False when the save failed: the user
    // has been told and nothing changed.
    bool SaveTest(FlowTest& test, bool newTest);

    // Position of a test in its loaded list (0 when absent).
    int PositionInList(const FlowTest& test) const;
    bool Tagged(const FlowTest& test) const;

    // "3:10:25 PM" -> "3:10 PM": the second ":" and the two characters
    // after it go.
    static std::string CutSeconds(const std::string& longTime);
    // The time in the long time form "h:mm:ss AM".
    static std::string LongTimeText(const LocalDateTime& t);
    // The colour cycle's counter (stepped modulo 16, 0 skipped).
    static int& ColourCounter();

    AppState& State() const { return state_; }

private:
    AppState& state_;
};

}  // namespace brantel
