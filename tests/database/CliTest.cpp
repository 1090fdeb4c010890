// brantel-cli db ...: the commands end to end, and failures that leave the
// file exactly as it was.
#include "platform/Json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;
using brantel::json::Value;

namespace {

struct Result {
    int code;
    std::string out;
};

Result Cli(const std::string& args)
{
    std::string cmd = std::string(BRANTEL_CLI_PATH) + " " + args + " 2>/dev/null";
    Result r{0, ""};
    FILE* f = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) r.out.append(buf, n);
    int status = pclose(f);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

TEST(DbCli, CreateSaveListShowDelete)
{
    char tmpl[] = "/tmp/brantel-cli-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::path db = dir / "BN Tests.mdb";
    ASSERT_EQ(Cli("db create " + Q(db)).code, 0);
    Result check = Cli("db check " + Q(db));
    ASSERT_EQ(check.code, 0);
    EXPECT_TRUE(brantel::json::parse(check.out).find("ok")->asBool());

    const std::string example = std::string(BRANTEL_TEST_DATA) + "/carb-2venturi.json";
    Result saved = Cli("db save " + Q(db) + " " + example);
    ASSERT_EQ(saved.code, 0);
    long id = std::stol(saved.out);
    Result again = Cli("db save " + Q(db) + " " + example + " --new");
    EXPECT_EQ(std::stol(again.out), id + 1);

    Result list = Cli("db list " + Q(db));
    ASSERT_EQ(list.code, 0);
    Value rows = brantel::json::parse(list.out);
    ASSERT_EQ(rows.asArray().size(), 2u);
    EXPECT_EQ(rows.asArray()[0].find("TestKind")->asNumber(), 6);
    EXPECT_EQ(rows.asArray()[0].find("ID")->asNumber(), id);

    Result show = Cli("db show " + Q(db) + " " + std::to_string(id));
    ASSERT_EQ(show.code, 0);
    EXPECT_EQ(brantel::json::parse(show.out).find("Condition")->find("Kind")->asNumber(), 6);

    EXPECT_EQ(Cli("db delete " + Q(db) + " " + std::to_string(id)).code, 0);
    EXPECT_EQ(brantel::json::parse(Cli("db list " + Q(db)).out).asArray().size(), 1u);
    EXPECT_EQ(Cli("db compact " + Q(db)).code, 0);
    fs::remove_all(dir);
}

TEST(DbCli, FailuresLeaveTheFileAlone)
{
    char tmpl[] = "/tmp/brantel-cli-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    fs::path db = dir / "BN Tests.mdb";
    ASSERT_EQ(Cli("db create " + Q(db)).code, 0);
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
        EXPECT_NE(Cli(c.args).code, 0) << c.args;
        EXPECT_EQ(Bytes(db), before) << c.args;
    }
    for (const char* cmd : {"check", "repair", "compact", "list"}) {
        EXPECT_NE(Cli(std::string("db ") + cmd + " " + Q(jet)).code, 0) << cmd;
        EXPECT_EQ(Bytes(jet), jetBytes) << cmd;
    }
    EXPECT_FALSE(fs::exists(dir / "missing.mdb"));
    fs::remove_all(dir);
}
