// brantel-cli db ...: the commands end to end, and failures that leave the
// file exactly as it was.
#include "platform/Json.h"
#include "platform/Sqlite.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;
using brantel::json::Value;

namespace {

using Result = brantel::test::CliResult;
using brantel::test::RunCli;
std::string Bytes(const fs::path& p) { return brantel::test::ReadFile(p); }

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

TEST(DbCli, CreateSaveListShowDelete)
{
    brantel::test::TempDir tmp("brantel-cli");
    const fs::path& dir = tmp.dir;
    fs::path db = dir / "BN Tests.mdb";
    ASSERT_EQ(RunCli("db create " + Q(db)).code, 0);
    Result check = RunCli("db check " + Q(db));
    ASSERT_EQ(check.code, 0);
    EXPECT_TRUE(brantel::json::parse(check.out).find("ok")->asBool());

    const std::string example = std::string(BRANTEL_TEST_DATA) + "/carb-2venturi.json";
    Result saved = RunCli("db save " + Q(db) + " " + example);
    ASSERT_EQ(saved.code, 0);
    long id = std::stol(saved.out);
    Result again = RunCli("db save " + Q(db) + " " + example + " --new");
    EXPECT_EQ(std::stol(again.out), id + 1);

    Result list = RunCli("db list " + Q(db));
    ASSERT_EQ(list.code, 0);
    Value rows = brantel::json::parse(list.out);
    ASSERT_EQ(rows.asArray().size(), 2u);
    EXPECT_EQ(rows.asArray()[0].find("TestKind")->asNumber(), 6);
    EXPECT_EQ(rows.asArray()[0].find("ID")->asNumber(), id);

    Result show = RunCli("db show " + Q(db) + " " + std::to_string(id));
    ASSERT_EQ(show.code, 0);
    EXPECT_EQ(brantel::json::parse(show.out).find("Condition")->find("Kind")->asNumber(), 6);

    EXPECT_EQ(RunCli("db delete " + Q(db) + " " + std::to_string(id)).code, 0);
    EXPECT_EQ(brantel::json::parse(RunCli("db list " + Q(db)).out).asArray().size(), 1u);
    EXPECT_EQ(RunCli("db compact " + Q(db)).code, 0);
}

TEST(DbCli, FailuresLeaveTheFileAlone)
{
    brantel::test::TempDir tmp("brantel-cli");
    const fs::path& dir = tmp.dir;
    fs::path db = dir / "BN Tests.mdb";
    ASSERT_EQ(RunCli("db create " + Q(db)).code, 0);
    fs::path bad = dir / "bad.json";
    std::ofstream(bad) << "{\"Condition\": {\"Kind\": \"five\"}}";
    std::string before = Bytes(db);
    fs::path jet = dir / "old.mdb";
    std::string jetBytes(2048, '\0');
    jetBytes.replace(4, 15, "Standard Jet DB");
    { std::ofstream(jet, std::ios::binary) << jetBytes; }

    struct Case { std::string args; };
    for (const Case& c : {Case{"db save " + Q(db) + " " + Q(bad)}, Case{"db show " + Q(db) + " 999"},
                          Case{"db show " + Q(db) + " x"}, Case{"db create " + Q(db)},
                          Case{"db save " + Q(dir / "missing.mdb") + " " + Q(bad)}}) {
        EXPECT_NE(RunCli(c.args).code, 0) << c.args;
        EXPECT_EQ(Bytes(db), before) << c.args;
    }
    for (const char* cmd : {"check", "repair", "compact", "list"}) {
        EXPECT_NE(RunCli(std::string("db ") + cmd + " " + Q(jet)).code, 0) << cmd;
        EXPECT_EQ(Bytes(jet), jetBytes) << cmd;
    }
    EXPECT_FALSE(fs::exists(dir / "missing.mdb"));
}

// A name stored by another program in code page 1252 is not UTF-8: the JSON
// output must still be JSON, with U+FFFD in its place.
TEST(DbCli, StoredNameThatIsNotUtf8IsShownAsValidJson)
{
    brantel::test::TempDir tmp("brantel-cli");
    fs::path db = tmp.dir / "BN Tests.mdb";
    ASSERT_EQ(RunCli("db create " + Q(db)).code, 0);
    Result saved = RunCli("db save " + Q(db) + " " + std::string(BRANTEL_TEST_DATA) + "/lift-bench2.json");
    ASSERT_EQ(saved.code, 0);
    const std::string id = std::to_string(std::stol(saved.out));
    {
        brantel::sqlite::Database d(db.string());
        d.exec("UPDATE TblTest SET TestName = CAST(X'436166E920' AS TEXT) || 'head' WHERE ID = " + id);
    }
    const std::string replaced = "Caf\xEF\xBF\xBD head";
    for (const std::string& cmd : {"db list " + Q(db), "db show " + Q(db) + " " + id}) {
        Result r = RunCli(cmd);
        ASSERT_EQ(r.code, 0) << cmd;
        EXPECT_EQ(r.out.find("Caf\xE9"), std::string::npos) << cmd;
        EXPECT_NE(r.out.find(replaced), std::string::npos) << cmd << ": " << r.out.substr(0, 300);
        EXPECT_NO_THROW(brantel::json::parse(r.out)) << cmd;
    }
}
