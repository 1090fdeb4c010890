// LoadKDTest, AddTestToList and the loaded-test list model.
#include "shell/TestLoading.h"

#include <gtest/gtest.h>

#include <map>

using namespace brantel;

namespace {

// SetUp replaces the global reader hooks with fakes. The database fake returns 9 for an id missing
// from `kinds`, otherwise it sets that kind and the name "DB<id>". The version 2 fake always
// yields kind 6. The version 3 fake fails with 53 for the name "MISSING". TearDown restores an
// empty reader set so later tests do not see the fakes.
class TestLoadingTest : public ::testing::Test {
protected:
    AppState s;
    std::map<std::int32_t, std::int32_t> kinds;  // database: id -> kind

    void SetUp() override
    {
        TestReaders().ReadDatabaseTest = [this](const std::string&, std::int32_t id, FlowTest& t) -> std::int16_t {
            auto it = kinds.find(id);
            if (it == kinds.end()) return 9;
            t.Condition.Kind = it->second;
            t.Condition.Name = "DB" + std::to_string(id);
            return 0;
        };
        TestReaders().ReadVersion2File = [](FlowTest& t, std::int32_t& kind) -> std::int16_t {
            t.Condition.Kind = 6;
            kind = 6;
            return 0;
        };
        TestReaders().ReadVersion3File = [](FlowTest& t) -> std::int16_t {
            return t.Name() == "MISSING" ? std::int16_t(53) : std::int16_t(0);
        };
    }
    void TearDown() override { TestReaders() = TestReaderSet{}; }

    // Loads by database id (the `true` argument) with an empty test name. The path is empty unless
    // given.
    std::int16_t fromDb(std::int32_t id, std::int32_t kind, const std::string& path = "")
    {
        return LoadKDTest(s, path, "", kind, true, id);
    }
    static TestPtr test(std::int32_t kind, const std::string& name)
    {
        auto t = std::make_shared<FlowTest>();
        t->Condition.Kind = kind;
        t->Condition.Name = name;
        return t;
    }
};

}  // namespace

// Asking for kind 2 gets a kind-5 test refused with kLoadKindMismatch, and nothing is added.
// kAnyTestKind accepts either kind. Kind 5 lands in the head list and kind 6 in the carb list. The
// reader's failure code 9 is passed through unchanged, and the lists are left alone.
TEST_F(TestLoadingTest, DatabaseKindRule)
{
    kinds = {{1, 5}, {2, 6}};
    EXPECT_EQ(fromDb(1, 2), kLoadKindMismatch);
    EXPECT_TRUE(s.LoadedHeadTests.Empty());
    EXPECT_EQ(fromDb(1, kAnyTestKind), 0);
    EXPECT_EQ(fromDb(2, kAnyTestKind), 0);
    EXPECT_EQ(s.LoadedHeadTests.Count(), 1);
    EXPECT_EQ(s.LoadedCarbTests.Count(), 1);
    EXPECT_EQ(fromDb(3, kAnyTestKind), 9);  // the reader's own flag
    EXPECT_EQ(s.LoadedHeadTests.Count() + s.LoadedCarbTests.Count(), 2);
    // List items are numbered from 1.
    EXPECT_EQ(s.LoadedHeadTests.Item(1)->TestID, 1);
}

TEST_F(TestLoadingTest, FirstTestBecomesReferenceAndCurrentRowFollowsNewEntries)
{
    kinds = {{1, 5}, {2, 2}, {3, 4}};
    // A stale reference index of 7 is replaced once the first test arrives.
    s.HeadRefIndex = 7;
    ASSERT_EQ(fromDb(1, 5), 0);
    EXPECT_EQ(s.HeadRefIndex, 1);
    EXPECT_EQ(s.HeadReference, s.LoadedHeadTests.Item(1));
    // Kind 2 also goes to the head list. The list name is the file name without folder or
    // extension, and a load without a path leaves it empty.
    ASSERT_EQ(fromDb(2, 2, "/data/Win KD/PORT 7.KD3"), 0);
    EXPECT_EQ(s.HeadRefIndex, 1);
    EXPECT_EQ(s.HeadCurrentRow, 2);
    EXPECT_EQ(s.HeadTestEntries.Item(1).ListName, "");
    EXPECT_EQ(s.HeadTestEntries.Item(2).ListName, "PORT 7");
    EXPECT_TRUE(s.HeadTestEntries.Item(2).Tag);
    // Kind 4 goes to the map list. The map list gets its own current row, and the head reference
    // is untouched.
    ASSERT_EQ(fromDb(3, 4), 0);
    EXPECT_EQ(s.LoadedMapTests.Count(), 1);
    EXPECT_EQ(s.MapCurrentRow, 1);
    EXPECT_EQ(s.HeadReference, s.LoadedHeadTests.Item(1));
    EXPECT_FALSE(s.CarbReference);
}

TEST_F(TestLoadingTest, ExchangeFiles)
{
    std::int32_t kind = -1;
    // Here the .KD file goes through the version 2 reader, and that reader's kind is written back
    // through `kind`.
    EXPECT_EQ(LoadKDTest(s, "/x/OLD.KD", "", kind, false, 0), 0);
    EXPECT_EQ(kind, 6);  // the version 2 file's kind comes back
    EXPECT_EQ(s.CarbTestEntries.Item(1).ListName, "OLD");
    kind = 5;
    // With the .KD3 file the version 3 reader runs, and the name has its surrounding spaces
    // trimmed.
    EXPECT_EQ(LoadKDTest(s, "/x/NEW.KD3", "  HEAD 9  ", kind, false, 0), 0);
    EXPECT_EQ(s.LoadedHeadTests.Item(1)->Name(), "HEAD 9");
    EXPECT_EQ(s.LoadedHeadTests.Item(1)->PathFile(), "/x/NEW.KD3");
    EXPECT_EQ(LoadKDTest(s, "/x/NEW.KD3", "MISSING", kind, false, 0), 53);
    EXPECT_EQ(s.LoadedHeadTests.Count(), 1);
    TestReaders().ReadVersion3File = nullptr;
    // Without a version 3 reader the load reports kLoadReaderMissing.
    EXPECT_EQ(LoadKDTest(s, "/x/NEW.KD3", "X", kind, false, 0), kLoadReaderMissing);
}

TEST_F(TestLoadingTest, ReaderThatThrowsIsAFailedRead)
{
    // An Error thrown by the reader is caught by LoadKDTest, and its number comes back as the
    // result.
    TestReaders().ReadDatabaseTest = [](const std::string&, std::int32_t, FlowTest&) -> std::int16_t {
        throw Error(3044, "not a valid path");
    };
    std::int32_t kind = kAnyTestKind;
    EXPECT_EQ(LoadKDTest(s, "", "", kind, true, 1), 3044);
    EXPECT_TRUE(s.LoadedHeadTests.Empty());
}

// The reference and the current row stay with their tests, not their positions. Move(3,1) takes C
// to 1 and pushes B from row 2 to 3. Move(1,4) makes C 4 and B 2. Removing A shifts both down by
// one. Removing the reference hands it to the first test, and removing the current row falls back
// to row 1. Clear leaves the current row at 1 and no reference, and removing from an empty list
// throws Error.
TEST_F(TestLoadingTest, ListModelRemoveAndMoveKeepReferenceAndCurrentRowWithTheirTests)
{
    auto list = LoadedTests(s, LoadedListKind::Head);
    auto a = test(5, "A"), b = test(5, "B"), c = test(5, "C"), d = test(5, "D");
    for (auto& t : {a, b, c, d}) AddTestToList(s, t, false);
    list.SetReferenceIndex(3);  // C
    list.SetCurrentRow(2);      // B
    list.Move(3, 1);            // C A B D
    EXPECT_EQ(list.Test(1), c);
    EXPECT_EQ(list.ReferenceIndex(), 1);
    EXPECT_EQ(list.CurrentRow(), 3);
    EXPECT_EQ(s.HeadReference, c);
    list.Move(1, 4);  // A B D C
    EXPECT_EQ(list.ReferenceIndex(), 4);
    EXPECT_EQ(list.CurrentRow(), 2);
    list.Remove(1);  // B D C
    EXPECT_EQ(list.ReferenceIndex(), 3);
    EXPECT_EQ(list.CurrentRow(), 1);
    EXPECT_EQ(s.HeadTestEntries.Count(), 3);
    list.Remove(3);  // the reference goes: the first test takes over
    EXPECT_EQ(list.ReferenceIndex(), 1);
    EXPECT_EQ(s.HeadReference, b);
    list.SetCurrentRow(2);
    list.Remove(2);
    EXPECT_EQ(list.CurrentRow(), 1);
    list.Clear();
    EXPECT_FALSE(s.HeadReference);
    EXPECT_EQ(list.CurrentRow(), 1);
    EXPECT_THROW(list.Remove(1), Error);

    auto maps = LoadedTests(s, LoadedListKind::Map);
    // Adding to the map list does not create a reference; a ReferenceIndex of 0 means there is
    // none.
    AddTestToList(s, test(4, "M"), true);
    EXPECT_FALSE(maps.HasReference());
    EXPECT_EQ(maps.ReferenceIndex(), 0);
}
