// brantel-cli db ...: the commands end to end, and failures that leave the
// file exactly as it was.
#include "database/DamagedFiles.h"
#include "database/DatabaseLock.h"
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
    {
        std::ofstream(jet, std::ios::binary) << jetBytes;
    }

    struct Case {
        std::string args;
    };
    for (const Case& c :
         {Case{"db save " + Q(db) + " " + Q(bad)}, Case{"db show " + Q(db) + " 999"}, Case{"db show " + Q(db) + " x"},
          Case{"db create " + Q(db)}, Case{"db save " + Q(dir / "missing.mdb") + " " + Q(bad)}}) {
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

namespace {

int Rows(const fs::path& db, const std::string& table)
{
    brantel::sqlite::Database d(db.string(), brantel::sqlite::OpenMode::ReadOnly);
    auto s = d.prepare("SELECT count(*) FROM " + table);
    s.step();
    return (int)std::get<long long>(s.value(0));
}

}  // namespace

// Pages with damaged headers: the engine's own check fails, and so do the
// check and the repair, which keeps the damaged file as found in a copy and
// writes nothing more into it.
TEST(DbCli, DamagedPagesFailCheckAndRepair)
{
    brantel::test::TempDir tmp("brantel-cli");
    fs::path db = tmp.dir / "BN Tests.mdb";
    ASSERT_EQ(RunCli("db create " + Q(db)).code, 0);
    brantel::test::FillWithRows(db.string(), 3000);
    brantel::test::DamageThreePages(db.string());
    const std::string damaged = Bytes(db);

    Result check = RunCli("db check " + Q(db));
    ASSERT_EQ(check.code, 0) << check.err;
    Value c = brantel::json::parse(check.out);
    EXPECT_FALSE(c.find("ok")->asBool());
    EXPECT_NE(c.find("integrity")->asString(), "ok");

    Result repair = RunCli("db repair " + Q(db));
    EXPECT_EQ(repair.code, 1);
    EXPECT_NE(repair.err.find("is damaged"), std::string::npos) << repair.err;
    Value r = brantel::json::parse(repair.out);
    EXPECT_FALSE(r.find("ok")->asBool());
    ASSERT_TRUE(r.find("backup")->isString()) << repair.out;
    EXPECT_EQ(Bytes(r.find("backup")->asString()), damaged);
    // Asked again (as start-up asks at every start), it keeps no second copy
    // of the same bytes.
    Value again = brantel::json::parse(RunCli("db repair " + Q(db)).out);
    EXPECT_EQ(again.find("backup")->asString(), r.find("backup")->asString());
    int copies = 0;
    for (const auto& e : fs::directory_iterator(tmp.dir)) copies += e.path().extension() == ".bak";
    EXPECT_EQ(copies, 1);
}

// A main database without its default rows (what an interrupted creation of
// an older version left) is not ok; the repair puts the rows back after
// keeping a copy, and the check is then ok.
TEST(DbCli, MissingDefaultRowsAreDamageThatRepairPutsBack)
{
    brantel::test::TempDir tmp("brantel-cli");
    fs::path db = tmp.dir / "BN Tests.mdb";
    ASSERT_EQ(RunCli("db create " + Q(db)).code, 0);
    {
        brantel::sqlite::Database d(db.string());
        d.exec("DELETE FROM TblTestSetups");
        d.exec("DELETE FROM TblCustomNames WHERE ItemNo > 20");
        d.exec("DELETE FROM TblCompatible");
    }
    Value c = brantel::json::parse(RunCli("db check " + Q(db)).out);
    EXPECT_FALSE(c.find("ok")->asBool());
    EXPECT_EQ(c.find("defaultRows")->asArray().size(), 3u) << c.dump();

    Result repair = RunCli("db repair " + Q(db));
    ASSERT_EQ(repair.code, 0) << repair.err;
    Value r = brantel::json::parse(repair.out);
    EXPECT_TRUE(r.find("ok")->asBool());
    EXPECT_EQ(r.find("restored")->asArray().size(), 3u);
    ASSERT_TRUE(r.find("backup")->isString());
    EXPECT_EQ(Rows(r.find("backup")->asString(), "TblTestSetups"), 0);
    EXPECT_EQ(Rows(db, "TblTestSetups"), 3);
    EXPECT_EQ(Rows(db, "TblCustomNames"), 26);
    EXPECT_EQ(Rows(db, "TblCompatible"), 1);
    EXPECT_TRUE(brantel::json::parse(RunCli("db check " + Q(db)).out).find("ok")->asBool());
    // A sound file needs nothing: no copy, nothing written.
    const std::string sound = Bytes(db);
    Value again = brantel::json::parse(RunCli("db repair " + Q(db)).out);
    EXPECT_TRUE(again.find("backup")->isNull());
    EXPECT_EQ(Bytes(db), sound);
}

// Columns and indexes that a newer program added: the repair keeps them (a
// newer program's data is not dropped) and the check agrees that the file is
// in order, naming them as extras.
TEST(DbCli, ExtraColumnsOfNewerProgramCheckAndRepairAgree)
{
    brantel::test::TempDir tmp("brantel-cli");
    fs::path db = tmp.dir / "BN Tests.mdb";
    ASSERT_EQ(RunCli("db create " + Q(db)).code, 0);
    {
        brantel::sqlite::Database d(db.string());
        d.exec("ALTER TABLE TblTest ADD COLUMN Valves2 LONG INTEGER DEFAULT 0");
        d.exec("ALTER TABLE TblHead ADD COLUMN Notes MEMO TEXT");
    }
    Result repair = RunCli("db repair " + Q(db));
    EXPECT_EQ(repair.code, 0) << repair.err;
    EXPECT_TRUE(brantel::json::parse(repair.out).find("ok")->asBool());
    Value c = brantel::json::parse(RunCli("db check " + Q(db)).out);
    EXPECT_TRUE(c.find("ok")->asBool()) << c.dump();
    EXPECT_EQ(c.find("extras")->find("TblTest")->asArray()[0].asString(), "extra column Valves2");
    EXPECT_EQ(c.find("extras")->find("TblHead")->asArray()[0].asString(), "extra column Notes");
}

// While a running program holds its main database, no command writes into
// it: each refuses with exit code 2 and the file stays byte for byte.
TEST(DbCli, WritingCommandsRefuseDatabaseHeldByRunningProgram)
{
    brantel::test::TempDir tmp("brantel-cli");
    fs::path db = tmp.dir / "BN Tests.mdb";
    ASSERT_EQ(RunCli("db create " + Q(db)).code, 0);
    const std::string example = std::string(BRANTEL_TEST_DATA) + "/lift-bench2.json";
    ASSERT_EQ(RunCli("db save " + Q(db) + " " + example).code, 0);
    {
        brantel::sqlite::Database d(db.string());  // room for the compaction to give back
        d.exec("CREATE TABLE Scratch (x)");
        d.exec("DROP TABLE Scratch");
    }
    const fs::path kd3 = fs::path(BRANTEL_TEST_DATA) / "exchange";
    std::string kd3File;
    for (const auto& e : fs::directory_iterator(kd3))
        if (e.path().extension() == ".KD3" || e.path().extension() == ".kd3") kd3File = e.path().string();
    ASSERT_EQ(brantel::DatabaseLock::Acquire(db.string()), brantel::DatabaseLock::Result::Acquired);
    const std::string before = Bytes(db);
    std::vector<std::string> commands = {"db save " + Q(db) + " " + example,
                                         "db save " + Q(db) + " " + example + " --new", "db delete " + Q(db) + " 1",
                                         "db compact " + Q(db), "db repair " + Q(db)};
    if (!kd3File.empty()) commands.push_back("import " + Q(kd3File) + " --into " + Q(db));
    for (const auto& cmd : commands) {
        Result r = RunCli(cmd);
        EXPECT_EQ(r.code, 2) << cmd << ": " << r.err;
        EXPECT_NE(r.err.find("running Brantel"), std::string::npos) << cmd << ": " << r.err;
        EXPECT_EQ(Bytes(db), before) << cmd;
    }
    // Reading goes on as before.
    EXPECT_EQ(RunCli("db show " + Q(db) + " 1").code, 0);
    brantel::DatabaseLock::Release();
    EXPECT_EQ(RunCli("db delete " + Q(db) + " 1").code, 0);
}

// An empty (0-byte) file is no database: nothing writes a database into it
// behind the user's back, and a new database may take its place.
TEST(DbCli, EmptyFileIsNoDatabase)
{
    brantel::test::TempDir tmp("brantel-cli");
    fs::path db = tmp.dir / "BN Tests.mdb";
    brantel::test::WriteFile(db, "");
    const std::string example = std::string(BRANTEL_TEST_DATA) + "/lift-bench2.json";
    for (const std::string& cmd : {"db compact " + Q(db), "db repair " + Q(db), "db check " + Q(db),
                                   "db save " + Q(db) + " " + example, "db delete " + Q(db) + " 1"}) {
        Result r = RunCli(cmd);
        EXPECT_NE(r.code, 0) << cmd;
        EXPECT_NE(r.err.find("empty"), std::string::npos) << cmd << ": " << r.err;
        EXPECT_EQ(fs::file_size(db), 0u) << cmd;
    }
    ASSERT_EQ(RunCli("db create " + Q(db)).code, 0);
    EXPECT_TRUE(brantel::json::parse(RunCli("db check " + Q(db)).out).find("ok")->asBool());
    EXPECT_EQ(Rows(db, "TblTestSetups"), 3);
}

// A port map that a plane cannot hold is refused by "db save" instead of
// being stored and then never read back; one it can hold reads back.
TEST(DbCli, PortMapBeyondAPlaneRefusedBeforeSaving)
{
    brantel::test::TempDir tmp("brantel-cli");
    fs::path db = tmp.dir / "BN Tests.mdb";
    ASSERT_EQ(RunCli("db create " + Q(db)).code, 0);
    struct Case {
        int kind, rows, cols;
        bool storable;
    };
    for (const Case& c : {Case{2, 9, 8, false}, Case{2, 8, 9, false}, Case{2, 64, 64, false}, Case{1, 64, 64, false},
                          Case{2, 8, 8, true}}) {
        const std::string name = std::to_string(c.kind) + ": " + std::to_string(c.rows) + "x" + std::to_string(c.cols);
        fs::path json = tmp.dir / "map.json";
        brantel::test::WriteFile(
            json,
            "{\"Condition\": {\"Kind\": 4, \"Name\": \"map\", \"Planes\": [{\"PlaneKind\": " + std::to_string(c.kind) +
                ", \"PlaneWallRow\": " + std::to_string(c.rows) + ", \"PlaneCenterCol\": " + std::to_string(c.cols) +
                ", \"PlaneDepression\": 28, \"PlaneTemperature\": 70}]}}");
        Result saved = RunCli("db save " + Q(db) + " " + Q(json));
        if (!c.storable) {
            EXPECT_NE(saved.code, 0) << name;
            EXPECT_NE(saved.err.find("a plane holds at most 64"), std::string::npos) << name << ": " << saved.err;
            continue;
        }
        ASSERT_EQ(saved.code, 0) << name << ": " << saved.err;
        EXPECT_EQ(RunCli("db show " + Q(db) + " " + std::to_string(std::stol(saved.out))).code, 0) << name;
    }
    EXPECT_EQ(Rows(db, "TblTest"), 1);
}
