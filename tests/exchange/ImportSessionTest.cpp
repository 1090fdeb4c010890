// The import window's logic: the tree of a folder, tagging, notes, the
// customer box, converting with failures listed, and the remembered settings.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "ExchangeTestSupport.h"
#include "database/DBTestData.h"
#include "platform/Messages.h"
#include "selection/ImportSession.h"
#include "shell/AppState.h"
#include "shell/Beep.h"

using namespace brantel;
using namespace brantel::testing;

namespace {

struct SessionFixture : ::testing::Test {
    TempDir tmp;
    AppState state;
    CapturingMessages messages;
    ScopedMessages guard{messages};
    std::string folder;

    void SetUp() override
    {
        // Each test starts from the default exchange readers.
        TestReaders() = DefaultTestReaders();
        state.TestDatabasePath = tmp.file("BN Tests.mdb");
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(state.TestDatabasePath));
        // Remember writes these two project flags back from AddFileName and OpenAfter, and the
        // session starts with AddFileName on.
        state.Prj.FNOnI = true;
        state.Prj.LdOnI = true;
        folder = (tmp.dir / "dos").string();
        std::filesystem::create_directory(folder);
        // b.kd3 with two tests, A.KD3 with one, an empty and a broken .KD3,
        // two version 2 files.
        for (const char* name : {"LIFT", "FLOW"}) {
            // Both tests are written to the same b.kd3, so it holds two.
            FlowTest t = MakeTest(Format::KD3, 5, 3);
            t.SetName(name);
            t.SetNotes(std::string("notes of ") + name);
            t.SetPathFile(folder + "/b.kd3");
            ASSERT_EQ(W3DataFile(t), 0);
        }
        FlowTest c = MakeTest(Format::KD3, 6, 2);
        // Averaged, so the tree lists this test under kind 106.
        c.Condition.AveragedTest = true;
        c.SetPathFile(folder + "/A.KD3");
        ASSERT_EQ(W3DataFile(c), 0);
        WriteBytes(folder + "/EMPTY.KD3", {});
        // 326 bytes of 'K' are not a readable version 3 file.
        WriteBytes(folder + "/BROKEN.KD3", std::vector<std::uint8_t>(326, 'K'));
        for (const char* name : {"Z1.KD", "m2.kd"}) {
            FlowTest t = MakeTest(Format::KD2, 10, 2);
            t.SetPathFile(folder + "/" + name);
            ASSERT_EQ(W2DataFile(t), 0);
        }
    }
};

std::vector<std::string> texts(const ImportSession& s)
{
    std::vector<std::string> v;
    for (const auto& n : s.Nodes()) v.push_back(QPTrim(n.Text));
    return v;
}

}  // namespace

TEST_F(SessionFixture, TreeOfAFolder)
{
    ImportSession s(state);
    s.RefillTestList(folder);
    // Files are sorted without regard to case, and each version 3 file is followed by its tests.
    // The version 2 files have no child nodes, and the empty and broken files are not listed.
    EXPECT_EQ(texts(s), (std::vector<std::string>{"A.KD3", "HEAD7", "b.kd3", "LIFT", "FLOW", "m2.kd", "Z1.KD"}));
    EXPECT_FALSE(std::filesystem::exists(folder + "/EMPTY.KD3"));  // deleted while listing
    EXPECT_TRUE(std::filesystem::exists(folder + "/BROKEN.KD3"));  // left alone, left out
    const auto& n = s.Nodes();
    // Node text is padded to 30 characters, and test nodes are indented by one space.
    EXPECT_EQ(n[0].Text.size(), 30u);
    EXPECT_EQ(n[1].Text, " HEAD7" + std::string(25, ' '));
    // File nodes carry tag 0, while test nodes carry the tag of their entry.
    EXPECT_EQ(n[0].Tag, 0);
    EXPECT_EQ(s.Entry(n[1].Tag).Kind, 106);
    EXPECT_EQ(s.Entry(n[4].Tag).FileNo, 2);  // b.kd3 is the second version 3 file
    // Version 2 entries have kind -1, and Z1.KD is the second version 2 file.
    EXPECT_EQ(s.Entry(n[6].Tag).Kind, -1);
    EXPECT_EQ(s.Entry(n[6].Tag).FileNo, 2);
    EXPECT_EQ(s.SelectedNode(), 0);
    EXPECT_EQ(s.Instruction(), ImportSession::kReadyInstruction);
    EXPECT_FALSE(s.OpenEnabled());
}

TEST_F(SessionFixture, TaggingNodesFilesAndAll)
{
    ImportSession s(state);
    s.RefillTestList(folder);
    // Node 2 is b.kd3.
    s.TagLobe(2);  // collapsed file node: both tests, then expanded
    EXPECT_EQ(s.TaggedCount(), 2);
    EXPECT_TRUE(s.Nodes()[2].Expanded);
    s.TagLobe(2);  // expanded: left alone
    EXPECT_EQ(s.TaggedCount(), 2);
    s.SelectNode(2);
    s.SpaceKey();  // the space key collapses first, so the tests toggle back
    EXPECT_EQ(s.TaggedCount(), 0);
    // Node 5 is m2.kd. One tagged test enables Open, and untagging it disables Open again.
    s.TagLobe(5);
    EXPECT_TRUE(s.OpenEnabled());
    s.TagLobe(5);
    EXPECT_FALSE(s.OpenEnabled());
    s.SelectAll();
    // The five tests are HEAD7, LIFT, FLOW, m2.kd and Z1.KD.
    EXPECT_EQ(s.TaggedCount(), 5);
    s.ClearAll();
    EXPECT_EQ(s.TaggedCount(), 0);
    for (const auto& n : s.Nodes()) EXPECT_GE(n.Tag, 0);
    s.ShowAll();
    EXPECT_TRUE(s.Nodes()[0].Expanded);
    s.HideAll();
    EXPECT_FALSE(s.Nodes()[2].Expanded);
}

TEST_F(SessionFixture, NotesOfTheSelectedNode)
{
    ImportSession s(state);
    s.RefillTestList(folder);
    std::string text;
    s.SelectNode(4);
    ASSERT_TRUE(s.ShowNotes(text));
    EXPECT_EQ(text.substr(0, 13), "notes of FLOW");
    // ShowNotes returns false when the selection has not changed.
    EXPECT_FALSE(s.ShowNotes(text));  // the same node again
    s.SelectNode(0);
    ASSERT_TRUE(s.ShowNotes(text));
    // A file node has no notes.
    EXPECT_TRUE(text.empty());
    s.SelectNode(6);
    ASSERT_TRUE(s.ShowNotes(text));
    EXPECT_EQ(text.substr(0, 14), "Ported by hand");
    std::filesystem::remove(folder + "/Z1.KD");
    // Moving away and back forces a fresh read, which now fails on the deleted file.
    s.SelectNode(5);
    s.ShowNotes(text);
    s.SelectNode(6);
    ASSERT_TRUE(s.ShowNotes(text));
    EXPECT_EQ(text, ImportSession::kNotesError);
}

TEST_F(SessionFixture, ConvertImportsOpensAndListsFailures)
{
    ImportSession s(state);
    s.RefillTestList(folder);
    const auto lines = s.CustomerLines();
    ASSERT_FALSE(lines.empty());
    // The first line, with ID -2, stands for no customer.
    EXPECT_EQ(lines[0].ID, -2);
    // The text is trimmed, and the new customer is added and appended to the lines.
    const std::int32_t customer = s.CustomerForText("  New Shop ");
    EXPECT_EQ(s.CustomerLines().back().Name, "New Shop");
    s.SelectAll();
    // Removing m2.kd after it is tagged makes exactly one conversion fail.
    std::filesystem::remove(folder + "/m2.kd");  // gone before converting
    std::vector<std::string> banners;
    // The bar counts the tagged tests, the one that fails included.
    KDDatabase::ProgressBar bar;
    std::vector<int> values;
    bar.Changed = [&](const KDDatabase::ProgressBar& b) { values.push_back(b.Value); };
    const auto failures = s.Convert(
        customer, [&](const std::string& b) { banners.push_back(b); }, &bar);
    EXPECT_EQ(bar.Max, 5);
    // The value starts at 0 and rises once per tagged test, the failed one included.
    EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Label, "m2.kd");
    EXPECT_NE(ImportSession::FailureText(failures).find("m2.kd"), std::string::npos);
    EXPECT_EQ(banners.front(), "Importing: A.KD3: HEAD7");
    EXPECT_EQ(banners.size(), 5u);
    // Opened after converting: the carburetor test (averaged in its file,
    // listed under full kind 106, stored and opened as kind 6) and three head tests.
    ASSERT_EQ(state.LoadedCarbTests.Count(), 1);
    EXPECT_EQ(state.LoadedCarbTests.Item(1)->Condition.Kind, 6);
    EXPECT_EQ(state.LoadedCarbTests.Item(1)->CustomerID, customer);
    EXPECT_EQ(state.LoadedHeadTests.Count(), 3);
    // With AddFileName on, each imported test's notes begin with its file's path.
    EXPECT_EQ(state.LoadedHeadTests.Item(1)->Notes().substr(0, folder.size()), folder);
    // Failures go back to the caller and are not shown as messages.
    EXPECT_TRUE(messages.Shown.empty());
}

TEST_F(SessionFixture, SettingsAreRememberedOnClose)
{
    ImportSession s(state);
    EXPECT_TRUE(s.AddFileName);
    s.AddFileName = false;
    s.OpenAfter = false;
    s.RefillTestList(folder);
    s.Remember();
    // The folder is remembered with a trailing slash.
    EXPECT_EQ(state.Prj.KDPath, folder + "/");
    EXPECT_FALSE(state.Prj.FNOnI);
    EXPECT_FALSE(state.Prj.LdOnI);
    EXPECT_EQ(ImportSession(state).RememberedFolder(), folder + "/");
}
