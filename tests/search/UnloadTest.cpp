// Unloading and re-ordering a loaded-test list: the reference and current
// row rules, the tag-all protection of a test open in an entry window, and
// two-click moves.
#include "selection/UnloadTests.h"

#include <gtest/gtest.h>

using namespace brantel;

namespace {

AppState ListOf(const std::vector<std::string>& names)
{
    AppState s;
    for (const auto& n : names) {
        auto t = std::make_shared<FlowTest>();
        t->Condition.Kind = 5;
        t->SetName(n);
        LoadedTests(s, LoadedListKind::Head).Add(t, LoadedTestEntry{true, 0, n, {0, 0, 0}, 0});
    }
    return s;
}

std::string Names(const AppState& s)
{
    std::string out;
    for (const auto& t : s.LoadedHeadTests) out += t->Name();
    for (int i = 1; i <= s.HeadTestEntries.Count(); ++i) out += "|" + s.HeadTestEntries.Item(i).ListName;
    return out;
}

}  // namespace

TEST(UnloadTests, RemovalKeepsReferenceNumberAndCurrentTest)
{
    struct Case {
        std::vector<int> tagged;
        int reference, current;
        std::string names;
        int expectedReference, expectedCurrent;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, 2, 3, "", 1, 1},  // every test: no reference, current row 1
        {{2}, 2, 1, "ACD|A|C|D", 2, 1},  // the reference goes: its number stays (C)
        {{4}, 4, 4, "ABC|A|B|C", 1, 3},  // beyond the shortened list: the first
        {{1, 2}, 4, 3, "CD|C|D", 2, 1},  // above the current row: same test current
        {{3}, 4, 2, "ABD|A|B|D", 3, 2},  // the reference follows its test
    };
    for (const auto& c : cases) {
        AppState s = ListOf({"A", "B", "C", "D"});
        s.HeadRefIndex = std::int16_t(c.reference);
        s.HeadCurrentRow = std::int16_t(c.current);
        UnloadTestsLogic l(s, 0);
        for (int r : c.tagged) l.TagChange(r, true);
        l.Apply();
        EXPECT_EQ(Names(s), c.names);
        EXPECT_EQ(s.HeadRefIndex, c.expectedReference) << c.names;
        EXPECT_EQ(s.HeadCurrentRow, c.expectedCurrent) << c.names;
        EXPECT_EQ(s.HeadReference == nullptr, s.LoadedHeadTests.Empty());
    }
}

TEST(UnloadTests, ATestInAnEntryWindowIsNotUnloadedEvenByTagAll)
{
    AppState s = ListOf({"A", "B", "C"});
    s.LoadedHeadTests.Item(2)->BeingEdited = true;
    UnloadTestsLogic l(s, 0);
    EXPECT_EQ(l.TagChange(2, true), std::vector<int>{2});
    EXPECT_TRUE(l.WarningShown());
    EXPECT_FALSE(l.RowTagged(2));
    l.TagChange(1, true);
    EXPECT_FALSE(l.WarningShown());
    EXPECT_EQ(l.TagChange(0, true), std::vector<int>{2}) << "tag-all takes the tag back too";
    EXPECT_TRUE(l.RowTagged(1));
    EXPECT_TRUE(l.RowTagged(3));
    l.Apply();
    EXPECT_EQ(Names(s), "B|B");
}

TEST(UnloadTests, ReorderWithTwoClicks)
{
    AppState s = ListOf({"A", "B", "C", "D"});
    s.HeadRefIndex = 1;
    s.HeadCurrentRow = 4;
    SelectCurrentReferences(s);
    UnloadTestsLogic l(s, 3);
    EXPECT_EQ(l.Caption(), "Re-Order List");
    EXPECT_EQ(l.Label(), "SELECT TEST TO MOVE");
    l.TagChange(2, true);
    EXPECT_EQ(l.Label(), "SELECT NEW LOCATION FOR TEST");
    l.TagChange(2, true);  // the same row: nothing moves, a new pick starts
    EXPECT_EQ(l.Label(), "SELECT TEST TO MOVE");
    EXPECT_EQ(l.RowTest(2)->Name(), "B");
    l.TagChange(4, true);
    l.TagChange(1, true);  // D to the top
    l.TagChange(2, true);
    l.TagChange(4, true);  // then A to the bottom
    EXPECT_EQ(Names(s), "ABCD|A|B|C|D") << "nothing changes before OK";
    l.Apply();
    EXPECT_EQ(Names(s), "DBCA|D|B|C|A");
    EXPECT_EQ(s.HeadReference->Name(), "A");
    EXPECT_EQ(s.HeadRefIndex, 4);
    EXPECT_EQ(s.HeadCurrentRow, 1) << "D stays the current test";
}
