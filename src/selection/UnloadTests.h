#pragma once
// The logic of frmUnloadTests: removing tagged tests from one loaded-test
// list (actions 0-2: head, port-map, carburetor list) or changing the order
// of the list (actions 3-5) with two clicks per move, applied in one step on
// OK. The window works on its own rows; the loaded list changes only on OK.
//
// A test open in an entry window (BeingEdited) cannot be tagged for removal,
// neither by its own row nor by tagging all rows at once: its tag is taken
// back with a beep and the warning shown.
#include <string>
#include <vector>

#include "shell/TestLoading.h"

namespace brantel {

class UnloadTestsLogic {
public:
    UnloadTestsLogic(AppState& state, int action);

    int Action() const { return action_; }
    bool Reordering() const { return action_ >= 3; }
    LoadedListKind ListKind() const { return kind_; }
    int Count() const { return int(order_.size()); }
    // The test shown in row r (1..Count()).
    TestPtr RowTest(int row) const;
    bool RowTagged(int row) const { return tags_[size_t(row)]; }

    std::string Caption() const;                 // "Close (Unload) Tests" or "Re-Order List"
    std::string Label() const;                   // the instruction above the list
    std::string OkCaption() const;               // "REMOVE TESTS" or "OK"
    bool WarningShown() const { return warn_; }  // "Can not unload an unfinished test."

    // A tag changed on a row (0: every row). Returns the rows whose tag the
    // logic took back (the window refreshes them).
    std::vector<int> TagChange(int row, bool state);

    // OK: removes the tagged tests, or applies the new order.
    void Apply();

private:
    void remove();
    void reorder();
    bool protectRow(int row);

    AppState& state_;
    int action_;
    LoadedListKind kind_;
    std::vector<int> order_;  // entry r-1: the old position of the test shown in row r
    std::vector<bool> tags_;  // by row, 0 unused
    int picked_ = 0;
    bool warn_ = false;
};

inline constexpr const char* kUnfinishedTestWarning = "Can not unload an unfinished test.";

}  // namespace brantel
