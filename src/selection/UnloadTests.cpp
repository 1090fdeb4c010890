/*
 * Backs the window that either unloads tests from one loaded list (head, port-map or carburetor,
 * chosen by action % 3) or re-orders it. The constructor shows the list in its stored order.
 * TagChange records each click, as removal tags or, when re-ordering, as a pick-then-place pair of
 * clicks that moves one entry of order_. Apply then commits the tags or the new order to AppState,
 * carrying the current row and the reference index to the tests' new positions. A test being
 * edited cannot be tagged for removal.
 */
#include "selection/UnloadTests.h"

#include <algorithm>

#include "shell/Beep.h"

namespace brantel {

UnloadTestsLogic::UnloadTestsLogic(AppState& state, int action)
    : state_(state), action_(action), kind_(LoadedListKind(action % 3))
{
    // order_ maps each displayed row to a list position and starts as 1..n. tags_ is indexed by
    // row from 1, so slot 0 is unused.
    const int n = LoadedTests(state_, kind_).Count();
    for (int r = 1; r <= n; ++r) order_.push_back(r);
    tags_.assign(size_t(n) + 1, false);
}

TestPtr UnloadTestsLogic::RowTest(int row) const { return LoadedTests(state_, kind_).Test(order_[size_t(row - 1)]); }

std::string UnloadTestsLogic::Caption() const { return Reordering() ? "Re-Order List" : "Close (Unload) Tests"; }

std::string UnloadTestsLogic::Label() const
{
    if (!Reordering()) return "SELECT TESTS TO REMOVE FROM LIST";
    return action_ >= 6 ? "SELECT NEW LOCATION FOR TEST" : "SELECT TEST TO MOVE";
}

std::string UnloadTestsLogic::OkCaption() const { return Reordering() ? "OK" : "REMOVE TESTS"; }

// A test being edited cannot be tagged. Its tag is cleared and the row is reported, so the caller
// can show it untagged again.
bool UnloadTestsLogic::protectRow(int row)
{
    const TestPtr t = RowTest(row);
    if (!t || !t->BeingEdited) return false;
    tags_[size_t(row)] = false;
    return true;
}

std::vector<int> UnloadTestsLogic::TagChange(int row, bool state)
{
    std::vector<int> untagged;
    if (!Reordering()) {
        // Row 0 stands for every row of the list.
        const int from = row == 0 ? 1 : row, to = row == 0 ? Count() : row;
        for (int r = from; r <= to; ++r) {
            tags_[size_t(r)] = state;
            if (state && protectRow(r)) untagged.push_back(r);
        }
        warn_ = !untagged.empty();
        if (warn_) Beep();
        return untagged;
    }
    if (row == 0) return untagged;
    // The first click picks the test to move and raises action_ by 3 into the place step. The
    // second click moves that test to the clicked row and drops back to the pick step.
    if (action_ < 6) {
        picked_ = row;
        action_ += 3;
        return untagged;
    }
    if (row != picked_) {
        // For order 1,2,3,4 with row 1 picked and row 3 clicked, erasing gives 2,3,4 and inserting
        // at index 2 gives 2,3,1,4.
        const int moved = order_[size_t(picked_ - 1)];
        order_.erase(order_.begin() + (picked_ - 1));
        order_.insert(order_.begin() + (row - 1), moved);
    }
    std::fill(tags_.begin(), tags_.end(), false);
    action_ -= 3;
    return untagged;
}

void UnloadTestsLogic::Apply()
{
    if (Reordering()) reorder();
    else remove();
}

void UnloadTestsLogic::remove()
{
    LoadedTestListModel list = LoadedTests(state_, kind_);
    // Walk the old positions; d is a kept test's new position. The reference
    // follows a kept test; a removed reference leaves its number, so the test
    // now holding it (or the first) becomes the reference.
    int reference = list.ReferenceIndex();
    int newReference = reference;
    int current = list.CurrentRow();
    int removed = 0;
    const int n = Count();
    for (int i = 1; i <= n; ++i) {
        const int d = i - removed;
        // For example, with reference 3, current row 3 and row 2 removed: at i=2, d=2, so current
        // becomes 2. At i=3, d=2, so newReference becomes 2.
        if (tags_[size_t(i)] && !(RowTest(i) && RowTest(i)->BeingEdited)) {
            if (current >= d) --current;
            ++removed;
        } else if (i == reference) {
            newReference = d;
        }
    }
    for (int i = n; i >= 1; --i)
        if (tags_[size_t(i)] && !(RowTest(i) && RowTest(i)->BeingEdited)) {
            // Remove from the back so the positions of the rest hold.
            TestEntryList& entries = kind_ == LoadedListKind::Head  ? state_.HeadTestEntries
                                     : kind_ == LoadedListKind::Map ? state_.MapTestEntries
                                                                    : state_.CarbTestEntries;
            LoadedTestList& tests = kind_ == LoadedListKind::Head  ? state_.LoadedHeadTests
                                    : kind_ == LoadedListKind::Map ? state_.LoadedMapTests
                                                                   : state_.LoadedCarbTests;
            tests.Remove(i);
            if (entries.Valid(i)) entries.Remove(i);
        }
    // The port-map list gets no reference index here. An emptied list keeps reference 1.
    std::int16_t* ref = kind_ == LoadedListKind::Head   ? &state_.HeadRefIndex
                        : kind_ == LoadedListKind::Carb ? &state_.CarbRefIndex
                                                        : nullptr;
    if (ref) *ref = std::int16_t(list.Empty() ? 1 : newReference);
    list.SetCurrentRow(current < 1 ? 1 : current);
    SelectCurrentReferences(state_);
}

void UnloadTestsLogic::reorder()
{
    LoadedTestListModel list = LoadedTests(state_, kind_);
    const TestPtr reference = list.HasReference() && list.ReferenceIndex() >= 1 && list.ReferenceIndex() <= Count()
                                  ? list.Test(list.ReferenceIndex())
                                  : nullptr;
    const TestPtr current = list.CurrentRow() >= 1 && list.CurrentRow() <= Count() ? list.Test(list.CurrentRow())
                                                                                   : nullptr;
    // Apply the order as moves, tracking where each old position went.
    std::vector<TestPtr> wanted;
    // The wanted order is collected before any move, because RowTest reads the live list that the
    // moves change.
    for (int r = 1; r <= Count(); ++r) wanted.push_back(RowTest(r));
    for (int r = 1; r <= Count(); ++r) {
        int at = r;
        while (list.Test(at) != wanted[size_t(r - 1)]) ++at;
        if (at != r) list.Move(at, r);
    }
    // The reference and the current row follow their tests by identity, not by their old numbers.
    for (int r = 1; r <= Count(); ++r) {
        if (reference && list.Test(r) == reference) list.SetReferenceIndex(r);
        if (current && list.Test(r) == current) list.SetCurrentRow(r);
    }
}

}  // namespace brantel
