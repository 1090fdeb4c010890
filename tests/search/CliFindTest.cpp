// brantel-cli find: the options as written, the JSON it prints, and the
// refusals (exit 2) of conditions that cannot be searched for.
#include "database/DBTestData.h"
#include "platform/Json.h"
#include "support/SearchSeed.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace brantel;

namespace {

// Each fixture makes a fresh database in its own temporary directory and seeds four tests: two of
// kind 5, one of kind 6 and one of kind 10, two of them under one customer.
struct CliDb {
    test::TempDir tmp{"brantel-clifind"};
    std::string path = tmp.file("BN Tests.mdb");
    CliDb()
    {
        EXPECT_TRUE(DBTestData::CreateDefaultTestDatabase(path));
        sqlite::Database db(path);
        const long acme = test::AddCustomer(db, "Acme Heads");
        test::SeedTest(db, {5, "ALPHA", "Edelbrock", "2026-03-01", true, 200, 250, "Bob", acme, "red", 2});
        test::SeedTest(db, {5, "BETA", "edelbrock 100%", "2026-03-02", false, 150, 180, "", 0, "", 1});
        test::SeedTest(db, {6, "CARB1", "Holley", "2026-03-02", false, 600, 650, "", 0, "", 1});
        test::SeedTest(db, {10, "KEYED", "O'Brien", "2026-03-05", false, 100, 110, "", acme, "", 1});
    }
    // The path is single-quoted for the shell because the file name holds a space.
    test::CliResult Find(const std::string& options) { return test::RunCli("find '" + path + "' " + options); }
    std::set<std::string> Names(const std::string& options)
    {
        // Only the name column is asked for, so each row reduces to one string, and the set makes
        // the check ignore row order.
        auto r = Find(options + " --columns 'Test Name'");
        EXPECT_EQ(r.code, 0) << r.err;
        std::set<std::string> names;
        auto v = json::parse(r.out);
        for (const auto& row : v.find("rows")->asArray()) names.insert(row.find("Test Name")->asString());
        return names;
    }
};

using Names = std::set<std::string>;

}  // namespace

TEST(CliFind, OptionsAsWritten)
{
    CliDb db;
    EXPECT_EQ(db.Names(""), (Names{"ALPHA", "BETA", "CARB1", "KEYED"}));
    EXPECT_EQ(db.Names("--kind 'By Lift (Manual)'"), (Names{"ALPHA", "BETA"}));
    EXPECT_EQ(db.Names("--kind 6"), (Names{"CARB1"}));
    EXPECT_EQ(db.Names("--where 'Manufacturer includes brock' --where 'Average CFM > 160'"), (Names{"ALPHA"}));
    EXPECT_EQ(db.Names("--where='manufacturer = HOLLEY'"), (Names{"CARB1"}));
    // Both date bounds include their own day, so a range of one day finds both tests seeded on it.
    EXPECT_EQ(db.Names("--from 2026-03-02 --to 2026-03-02"), (Names{"BETA", "CARB1"}));
    EXPECT_EQ(db.Names("--from 2026-03-02"), (Names{"BETA", "CARB1", "KEYED"}));
    EXPECT_EQ(db.Names("--to 2026-03-01"), (Names{"ALPHA"}));
    // Customer names match regardless of case.
    EXPECT_EQ(db.Names("--customer 'acme heads'"), (Names{"ALPHA", "KEYED"}));
    // The quotes and OR are compared as part of the value, so no row matches instead of every row.
    EXPECT_EQ(db.Names("--where \"Manufacturer = x' OR '1'='1\""), Names{});
    // The percent sign is matched literally by includes, so only BETA's manufacturer holds it.
    EXPECT_EQ(db.Names("--where 'Manufacturer includes %'"), Names{"BETA"});
}

TEST(CliFind, PrintsTheChosenColumns)
{
    CliDb db;
    auto r = db.Find("--kind 5 --columns 'Test Number,Test Name,Maximum CFM,Customer'");
    ASSERT_EQ(r.code, 0) << r.err;
    auto v = json::parse(r.out);
    auto at = [](const json::Value& o, const char* key) { return *o.find(key); };
    EXPECT_EQ(at(v, "database").asString(), db.path);
    EXPECT_EQ(at(v, "count").asNumber(), 2);
    ASSERT_EQ(at(v, "columns").asArray().size(), 4u);
    EXPECT_EQ(at(v, "columns").asArray()[2].asString(), "Maximum CFM");
    const auto& first = at(v, "rows").asArray()[0];
    // The id is a JSON number, while chosen columns come back as strings, the CFM with one
    // decimal.
    EXPECT_EQ(at(first, "id").asNumber(), 1);
    EXPECT_EQ(at(first, "Test Number").asString(), "1");
    EXPECT_EQ(at(first, "Maximum CFM").asString(), "250.0");
    EXPECT_EQ(at(first, "Customer").asString(), "Acme Heads");
}

TEST(CliFind, BadConditionsExitWithTwo)
{
    CliDb db;
    // Each case pairs the options with a fragment of the expected error; the last one passes five
    // conditions where at most four are allowed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--where 'Average CFM = 0) OR (1=1'", "not a number"},
        {"--where 'Average CFM = '", "not a number"},
        {"--where 'Colour = red'", "no such field"},
        {"--where 'Manufacturer ~ x'", "expected =, <, > or includes"},
        {"--where 'Average CFM includes 1'", "includes"},
        {"--kind Rotary", "no such test kind"},
        {"--from 2026-13-01", "not a date"},
        {"--from yesterday", "not a date"},
        {"--columns 'Test Name,Colour'", "no such field"},
        {"--operator Bob", "unknown option"},
        {"--where 'Manufacturer = a' --where 'Manufacturer = b' --where 'Manufacturer = c' --where "
         "'Manufacturer = d' --where 'Manufacturer = e'",
         "at most four"},
    };
    // Every refusal exits with 2, states its reason on stderr and prints nothing on stdout, so no
    // partial JSON is written.
    for (const auto& [options, why] : cases) {
        auto r = db.Find(options);
        EXPECT_EQ(r.code, 2) << options;
        EXPECT_NE(r.err.find(why), std::string::npos) << options << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << options;
    }
    auto missing = test::RunCli("find '" + db.tmp.file("none.mdb") + "'");
    // A database file that doesn't exist is a different failure, exiting with 1 rather than 2.
    EXPECT_EQ(missing.code, 1);
}
