// Exchange files into the database and the loaded lists: ImportKDTest,
// LoadKDTest through the exchange readers, the folder lists, the customer
// lines, brantel-cli import and export end to end, and the golden files.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "app/Wiring.h"
#include "ExchangeTestSupport.h"
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "platform/Json.h"
#include "platform/Sqlite.h"
#include "selection/ExchangeFiles.h"
#include "selection/ImportKD.h"
#include "shell/TestLoading.h"

using namespace brantel;
using namespace brantel::testing;

namespace {

struct ImportFixture : ::testing::Test {
    TempDir tmp;
    std::string db;
    void SetUp() override
    {
        db = tmp.file("BN Tests.mdb");
        ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(db));
        TestReaders() = DefaultTestReaders();
    }
    long long count(const std::string& sql)
    {
        // Opened read-only for each query, so no connection is held between calls.
        sqlite::Database d(db, sqlite::OpenMode::ReadOnly);
        auto s = d.prepare(sql);
        s.step();
        return std::get<long long>(s.value(0));
    }
};

std::string run(const std::string& args, int& rc)
{
    // Output and errors come back merged in one string to search.
    const auto r = brantel::test::RunCli(args, brantel::test::CliStreams::Merged);
    rc = r.code;
    return r.out;
}

}  // namespace

TEST_F(ImportFixture, ImportKDTestStoresANewTestWithPathAndCustomer)
{
    FlowTest t = MakeTest(Format::KD3, 5, 4, 2);
    t.SetPathFile(tmp.file("A.KD3"));
    ASSERT_EQ(W3DataFile(t), 0);
    // Surrounding spaces are trimmed, so both calls find the same customer. Blank text gives -2,
    // no customer.
    const std::int32_t customer = FindOrAddCustomer(db, "  Acme Heads  ");
    EXPECT_EQ(FindOrAddCustomer(db, "Acme Heads"), customer);
    EXPECT_EQ(FindOrAddCustomer(db, "   "), -2);

    std::int32_t kind = 5;
    KDDatabase::ProgressBar bar;
    std::string why;
    // The `true` asks for the file path to be added to the notes, which the check on Notes below
    // confirms.
    const std::int32_t id = ImportKDTest(t.PathFile(), "HEAD7", kind, true, customer, db, &bar, &why);
    ASSERT_GT(id, 0) << why;
    EXPECT_GT(bar.Value, 0);
    FlowTest back;
    back.TestID = id;
    ASSERT_TRUE(KDDatabase::ReadTest(back, db));
    EXPECT_EQ(back.CustomerID, customer);
    EXPECT_EQ(back.Notes().substr(0, t.PathFile().size() + 2), t.PathFile() + "\r\n");
    EXPECT_EQ(back.Records(), 4);
    // Column 10 of record 3 survives the import unchanged.
    EXPECT_EQ(back.FDataForClone(10, 3), t.FDataForClone(10, 3));
    // A second import is a second test.
    EXPECT_GT(ImportKDTest(t.PathFile(), "HEAD7", kind, false, -2, db), id);
    // A file that cannot be read gives -1 and says why; nothing is stored.
    const auto before = count("SELECT COUNT(*) FROM TblTest");
    // A name the file lacks gives -1, and the reason names it.
    EXPECT_EQ(ImportKDTest(t.PathFile(), "NOPE", kind, false, -2, db, nullptr, &why), -1);
    EXPECT_NE(why.find("NOPE"), std::string::npos);
    std::int32_t v2 = -1;
    // Kind -1 with a missing file still gives -1.
    EXPECT_EQ(ImportKDTest(tmp.file("missing.KD"), "", v2, false, -2, db), -1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM TblTest"), before);
}

TEST_F(ImportFixture, LoadKDTestReadsBothFormats)
{
    FlowTest a = MakeTest(Format::KD2, 10, 3, 2);
    a.SetPathFile(tmp.file("LIFT.KD"));
    ASSERT_EQ(W2DataFile(a), 0);
    FlowTest b = MakeTest(Format::KD3, 6, 3);
    b.Condition.AveragedTest = true;
    b.SetPathFile(tmp.file("MIX.KD3"));
    ASSERT_EQ(W3DataFile(b), 0);

    AppState state;
    std::int32_t kind = -1;
    // Kind -1 goes in, and the reader reports kind 10 from the file. The version 2 test is listed
    // under its file's name.
    EXPECT_EQ(LoadKDTest(state, a.PathFile(), "", kind, false, 0), 0);
    EXPECT_EQ(kind, 10);
    ASSERT_EQ(state.LoadedHeadTests.Count(), 1);
    EXPECT_EQ(state.HeadTestEntries.Item(1).ListName, "LIFT");
    // Kind 106 asks for the averaged carburetor test. Kind 6 asks for a non-averaged one of the
    // same name, which the file lacks, so that load fails and the list stays at one.
    kind = 106;
    EXPECT_EQ(LoadKDTest(state, b.PathFile(), "HEAD7", kind, false, 0), 0);
    ASSERT_EQ(state.LoadedCarbTests.Count(), 1);
    EXPECT_TRUE(state.LoadedCarbTests.Item(1)->Condition.AveragedTest);
    kind = 6;
    EXPECT_EQ(LoadKDTest(state, b.PathFile(), "HEAD7", kind, false, 0), -1);  // not averaged: another test
    EXPECT_EQ(state.LoadedCarbTests.Count(), 1);
}

TEST(ImportFolder, DirListerMatchesExtensionsWithoutCaseAndSorts)
{
    TempDir tmp;
    // Only names ending in a dot plus the extension, in any case, match. "KD" with no dot,
    // "x.KDX", "z.kd.bak" and the folder "dir.KD" do not.
    for (const char* n : {"b.kd", "A.KD", "c.Kd3", "a.KD3", "x.KDX", "KD", "z.kd.bak"}) WriteBytes(tmp.file(n), {1});
    std::filesystem::create_directory(tmp.file("dir.KD"));
    // Results are sorted without regard to case.
    EXPECT_EQ(dirLister(tmp.dir.string(), "KD", true), (std::vector<std::string>{"A.KD", "b.kd"}));
    EXPECT_EQ(dirLister(tmp.dir.string(), "KD3", true), (std::vector<std::string>{"a.KD3", "c.Kd3"}));
    // A missing folder lists nothing.
    EXPECT_TRUE(dirLister(tmp.file("missing"), "KD", true).empty());
}

TEST_F(ImportFixture, CliImportAndExport)
{
    // Two tests in the database, exported to both formats and read back.
    FlowTest lift = MakeTest(Format::KD3, 5, 3, 1);
    lift.SetName("A LONG HEAD NAME");
    // SaveTest gives the test the TestID used in the export arguments.
    KDDatabase::SaveTest(lift, db, true);
    FlowTest map = MakeTest(Format::KD3, 4, 0);
    KDDatabase::SaveTest(map, db, true);
    const std::string kd3 = tmp.file("OUT.KD3"), kd = tmp.file("OUT.KD");
    int rc = -1;
    const std::string ids = std::to_string(lift.TestID) + " " + std::to_string(map.TestID);
    std::string out = run("export '" + db + "' " + ids + " --kd3 '" + kd3 + "'", rc);
    ASSERT_EQ(rc, 0) << out;
    out = run("export '" + db + "' " + ids + " --kd3 '" + kd3 + "'", rc);  // replaces, no duplicates
    ASSERT_EQ(rc, 0) << out;
    out = run("import '" + kd3 + "'", rc);
    ASSERT_EQ(rc, 0) << out;
    const json::Value dir = json::parse(out);
    ASSERT_EQ(dir.find("entries")->asArray().size(), 2u);
    // Without --name, the listing shows names cut to eight characters.
    EXPECT_EQ(dir.find("entries")->asArray()[0].find("name")->asString(), "A LONG H");
    // The full name selects that test, which prints as JSON.
    out = run("import '" + kd3 + "' --name 'A LONG HEAD NAME'", rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(json::parse(out).find("Condition")->find("Kind")->asNumber(), 5);

    out = run("export '" + db + "' " + std::to_string(lift.TestID) + " --kd '" + kd + "'", rc);
    ASSERT_EQ(rc, 0) << out;
    // A port map test (kind 4) cannot go into a version 2 file: the export fails, names the
    // version and creates no file.
    out = run("export '" + db + "' " + std::to_string(map.TestID) + " --kd '" + tmp.file("MAP.KD") + "'", rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("version 2"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(tmp.file("MAP.KD")));

    // Into a second database with a customer; a bad file stores nothing.
    const std::string db2 = tmp.file("second.mdb");
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(db2));
    WriteBytes(tmp.file("BAD.KD3"), std::vector<std::uint8_t>(400, 'x'));
    // One unreadable file in the batch gives a nonzero exit naming it, and nothing is stored in
    // db2.
    out = run("import '" + kd3 + "' '" + tmp.file("BAD.KD3") + "' --into '" + db2 + "'", rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(out.find("BAD.KD3"), std::string::npos) << out;
    {
        sqlite::Database d(db2, sqlite::OpenMode::ReadOnly);
        auto s = d.prepare("SELECT COUNT(*) FROM TblTest");
        s.step();
        EXPECT_EQ(std::get<long long>(s.value(0)), 0);
    }
    out = run("import '" + kd3 + "' '" + kd + "' --into '" + db2 + "' --customer 'Shop One'", rc);
    ASSERT_EQ(rc, 0) << out;
    const json::Value imported = *json::parse(out).find("imported");
    // Two tests come from OUT.KD3 and one from OUT.KD, in argument order.
    ASSERT_EQ(imported.asArray().size(), 3u);
    FlowTest back;
    back.TestID = std::int32_t(imported.asArray()[2].find("id")->asNumber());
    ASSERT_TRUE(KDDatabase::ReadTest(back, db2));
    EXPECT_EQ(back.Name(), "OUT");  // a version 2 file names its test after itself
    EXPECT_EQ(KDDatabase::CustomerName(back.CustomerID, db2).substr(0, 8), "Shop One");
    out = run("import", rc);
    // Import with no files exits with 2.
    EXPECT_EQ(rc, 2);
}

// The sample files in tests/data/exchange are this writer's output for the
// fixtures below. After a deliberate format change, regenerate them with
//   BRANTEL_REGENERATE_GOLDEN=1 build/debug/tests/test_exchange --gtest_filter='Golden*'
// and review the byte differences before committing.
TEST(Golden, WriterOutputIsStable)
{
    TempDir tmp;
    const std::string data = std::string(BRANTEL_TEST_DATA) + "/exchange/";
    // The older variable still works for scripts that use it.
    const bool regenerate = brantel::test::RegeneratingGolden() ||
                            std::getenv("BRANTEL_REGENERATE_EXCHANGE") != nullptr;
    FlowTest lift = MakeTest(Format::KD2, 5, 4, 3);
    lift.SetPathFile(tmp.file("LIFT5.KD"));
    ASSERT_EQ(W2DataFile(lift), 0);
    FlowTest mix[] = {MakeTest(Format::KD3, 2, 3), MakeTest(Format::KD3, 4, 0), MakeTest(Format::KD3, 6, 2),
                      MakeTest(Format::KD3, 10, 3, 2)};
    for (auto& t : mix) {
        t.SetName("K" + std::to_string(t.Condition.Kind));
        t.SetPathFile(tmp.file("MIXED.KD3"));
        // Four tests of kinds 2, 4, 6 and 10, named K2, K4, K6 and K10, are written one after
        // another into the same MIXED.KD3.
        ASSERT_EQ(W3DataFile(t), 0);
    }
    for (const char* name : {"LIFT5.KD", "MIXED.KD3"}) {
        const auto bytes = ReadBytes(tmp.file(name));
        // When regenerating, each sample is overwritten first, so the comparison below then
        // passes.
        if (regenerate) {
            std::filesystem::create_directories(data);
            WriteBytes(data + name, bytes);
        }
        EXPECT_EQ(ReadBytes(data + name), bytes) << name << " differs from the committed sample";
    }
    // The committed samples read back as the fixtures.
    FlowTest back;
    back.SetPathFile(data + "LIFT5.KD");
    ASSERT_EQ(R2DataFile(back, 1), 0);
    // The fixture takes the sample's path and the name LIFT5 because a version 2 file names its
    // test after itself.
    lift.SetPathFile(back.PathFile());
    lift.SetName("LIFT5");
    EXPECT_TRUE(back.SameAs(lift)) << Differences(lift, back);
}
