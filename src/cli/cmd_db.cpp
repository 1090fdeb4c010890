// brantel-cli "db ...": the test database files from the command line:
// create, check, repair and compact a file; list, show, save and delete
// tests. Output is JSON on stdout; a failure prints one line on stderr,
// exits non-zero and leaves the file as it was. The commands that write
// refuse (exit 2) a file that a running Brantel holds as its test database.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "cli/Cli.h"
#include "database/DBTestData.h"
#include "database/DatabaseLock.h"
#include "database/DatabaseSession.h"
#include "database/KDDatabase.h"
#include "platform/Sqlite.h"
#include "shell/TestJson.h"

namespace brantel::cli {
namespace {

long parseId(const Args& args, size_t i) { return parseInteger(args.positionalAt(i, "ID"), "ID"); }

void onePath(const Args& args, size_t count)
{
    if (args.positional().size() > count) throw UsageError("too many arguments");
}

DBTestData::TableSet tableSetOf(const Args& args)
{
    if (args.flag("--tests")) return DBTestData::TableSet::Tests;
    if (args.flag("--setups")) return DBTestData::TableSet::Setups;
    return DBTestData::TableSet::All;
}

// The tables a check or repair looks at: all, or one set with --tests / --setups.
std::vector<std::string> tableSet(const Args& args)
{
    if (args.flag("--tests")) return DBTestData::TestTableNames();
    if (args.flag("--setups")) return DBTestData::SetupTableNames();
    std::vector<std::string> all;
    for (const auto& t : DBTestData::AllTableDefinitions()) all.push_back(t.Name);
    return all;
}

// SQLite takes an empty file for a new database and would write one into
// it: an empty file is refused as what it is.
void refuseEmptyFile(const std::string& path)
{
    if (sqlite::ProbeFile(path) == sqlite::FileKind::Empty)
        throw std::runtime_error(DBTestData::EmptyFileMessage(path));
}

json::Value stringArray(const std::vector<std::string>& items)
{
    json::Value a = json::Value::array();
    for (const auto& i : items) a.push(i);
    return a;
}

int runCreate(const std::vector<std::string>& words)
{
    Args args(words, {"--tests", "--setups"});
    const std::string path = args.positionalAt(0, "PATH");
    onePath(args, 1);
    DatabaseLock::WriterClaim claim(path);  // an empty file there is replaced
    refuseHeldDatabase(claim, path);
    bool ok = args.flag("--tests")    ? DBTestData::CreateTestsExportFile(path)
              : args.flag("--setups") ? DBTestData::CreateSetupsExportFile(path)
                                      : DBTestData::CreateDefaultTestDatabase(path);
    if (!ok) {
        std::cerr << "brantel-cli db create: " << path << " was not created\n";
        return 1;
    }
    std::cout << json::Value(json::Object{{"created", path}}).dump() << "\n";
    return 0;
}

int runCheck(const std::vector<std::string>& words)
{
    Args args(words, {"--tests", "--setups"});
    const std::string path = args.positionalAt(0, "PATH");
    onePath(args, 1);
    refuseEmptyFile(path);
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    // The engine's own check first: a file with damaged pages can have tables
    // that look right.
    const std::string integrity = DBTestData::IntegrityOf(db, false);
    bool ok = integrity == "ok";
    json::Value tables = json::Value::object();
    json::Value extras = json::Value::object();
    for (const auto& name : tableSet(args)) {
        const auto* def = DBTestData::FindTableDefinition(name);
        auto diffs = DBTestData::TableDifferences(db, def->Fields, def->Indexes, name);
        if (!diffs.empty()) ok = false;
        tables.set(name, stringArray(diffs));
        // A newer program's columns: kept by the repair, no fault.
        auto more = DBTestData::TableExtras(db, def->Fields, def->Indexes, name);
        if (!more.empty()) extras.set(name, stringArray(more));
    }
    json::Value out = json::Value::object();
    out.set("integrity", integrity);
    out.set("tables", tables);
    out.set("extras", extras);
    if (tableSetOf(args) == DBTestData::TableSet::All) {
        auto missing = DBTestData::MissingDefaultRows(db);
        if (!missing.empty()) ok = false;
        out.set("defaultRows", stringArray(missing));
    }
    out.set("ok", ok);
    std::cout << out.dump(2) << "\n";
    return 0;
}

int runRepair(const std::vector<std::string>& words)
{
    Args args(words, {"--tests", "--setups"});
    const std::string path = args.positionalAt(0, "PATH");
    onePath(args, 1);
    DatabaseLock::WriterClaim claim(path);
    refuseHeldDatabase(claim, path);
    refuseEmptyFile(path);
    auto r = DBTestData::RepairFile(path, tableSetOf(args), false);
    json::Value out = json::Value::object();
    out.set("ok", r.Ok);
    out.set("integrity", r.Integrity);
    out.set("backup", r.BackupPath.empty() ? json::Value() : json::Value(r.BackupPath));
    out.set("restored", stringArray(r.Restored));
    std::cout << out.dump() << "\n";
    if (r.Integrity != "ok")
        std::cerr << "brantel-cli db repair: " << path << " is damaged (" << r.Integrity << ")"
                  << (r.BackupPath.empty() ? "" : "; a copy as found is kept as " + r.BackupPath) << "\n";
    else if (!r.Ok) std::cerr << "brantel-cli db repair: some tables of " << path << " could not be repaired\n";
    return r.Ok ? 0 : 1;
}

int runCompact(const std::vector<std::string>& words)
{
    Args args(words);
    const std::string path = args.positionalAt(0, "PATH");
    onePath(args, 1);
    DatabaseLock::WriterClaim claim(path);
    refuseHeldDatabase(claim, path);
    refuseEmptyFile(path);
    {
        sqlite::Database probe(path);
    }  // a clear message for a missing or foreign file
    // One engine call without steps to count: say what is going on, on a terminal only.
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (terminal) std::cerr << "brantel-cli db compact: compacting " << path << " ..." << std::flush;
    const bool compacted = DBTestData::CompactTestDatabase(path);
    if (terminal) std::cerr << "\n";
    if (!compacted) {
        std::cerr << "brantel-cli db compact: " << path << " was not compacted (in use?)\n";
        return 1;
    }
    std::cout << json::Value(json::Object{{"compacted", path}}).dump() << "\n";
    return 0;
}

// The five columns a list shows, read by position and written out as the
// rows come: memory stays the same however many tests the file holds.
int runList(const std::vector<std::string>& words)
{
    Args args(words);
    const std::string path = args.positionalAt(0, "PATH");
    onePath(args, 1);
    DatabaseSession session(path, sqlite::OpenMode::ReadOnly);
    const auto& q = session.select("TblTest", {"ID", "TestName", "TestKind", "Date", "CustomerID"}, "ORDER BY ID");
    const auto& p = q.Positions;
    sqlite::Statement& s = session.statement(q.Sql);
    std::string out = "[";
    out.reserve(1 << 17);
    bool first = true;
    auto number = [&out](long long n) {
        char buf[24];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
    };
    while (s.step()) {
        out += first ? "\n  {\"ID\": " : ",\n  {\"ID\": ";
        number(s.readLong(p[0], 0));
        out += ", \"TestName\": ";
        out += json::quote(s.readText(p[1], ""));
        out += ", \"TestKind\": ";
        number(s.readInteger(p[2], -1));
        out += ", \"Date\": ";
        out += json::quote(s.readText(p[3], ""));
        out += ", \"CustomerID\": ";
        number(s.readLong(p[4], -2));
        out += '}';
        first = false;
        if (out.size() >= (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    out += first ? "]\n" : "\n]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}

// Several tests, one line of JSON each, read through one connection and
// written as they come, so a script can stream a whole database. A missing
// test is named on stderr and the others still come; the exit code says so.
int showJsonLines(const Args& args, const std::string& path)
{
    std::vector<std::int32_t> ids;
    for (size_t i = 1; i < args.positional().size(); ++i) ids.push_back(std::int32_t(parseId(args, i)));
    if (ids.empty()) throw UsageError("missing ID");
    DatabaseSession session(path, sqlite::OpenMode::ReadOnly);
    int code = 0;
    TerminalProgress progress("db show", "tests", ids.size(), true);
    for (const auto id : ids) {
        progress.step();
        FlowTest test;
        test.TestID = id;
        if (!KDDatabase::ReadTest(session, test)) {
            std::cout << std::flush;
            std::cerr << "brantel-cli db show: no complete test " << id << " in " << path << "\n";
            code = 1;
            continue;
        }
        std::cout << TestToJsonText(test, -1) << "\n";
    }
    return code;
}

int runShow(const std::vector<std::string>& words)
{
    Args args(words, {"--json-lines"});
    args.allowOnly({"--json-lines"}, SIZE_MAX);
    const std::string path = args.positionalAt(0, "PATH");
    if (args.flag("--json-lines")) return showJsonLines(args, path);
    FlowTest test;
    test.TestID = (std::int32_t)parseId(args, 1);
    if (args.positional().size() > 2) throw UsageError("several IDs need --json-lines");
    if (!KDDatabase::ReadTest(test, path)) {
        std::cerr << "brantel-cli db show: no complete test " << test.TestID << " in " << path << "\n";
        return 1;
    }
    std::cout << TestToJsonText(test) << "\n";
    return 0;
}

int runSave(const std::vector<std::string>& words)
{
    Args args(words, {"--new"});
    const std::string path = args.positionalAt(0, "PATH");
    FlowTest test = TestFromJsonText(readFile(args.positionalAt(1, "TEST.json")));
    onePath(args, 2);
    DatabaseLock::WriterClaim claim(path);
    refuseHeldDatabase(claim, path);
    refuseEmptyFile(path);
    {
        sqlite::Database probe(path);
    }  // never create a file here
    KDDatabase::SaveTest(test, path, args.flag("--new"));
    std::cout << test.TestID << "\n";
    return 0;
}

int runDelete(const std::vector<std::string>& words)
{
    Args args(words);
    const std::string path = args.positionalAt(0, "PATH");
    long id = parseId(args, 1);
    onePath(args, 2);
    DatabaseLock::WriterClaim claim(path);
    refuseHeldDatabase(claim, path);
    refuseEmptyFile(path);
    bool existed = false;
    {
        sqlite::Database db(path);
        auto s = db.prepare("SELECT ID FROM TblTest WHERE ID = ?");
        s.bind(1, (long long)id);
        existed = s.step();
    }
    KDDatabase::DeleteTest(id, path);
    std::cout << json::Value(json::Object{{"deleted", existed}}).dump() << "\n";
    return 0;
}

const CommandRegistrar r1("db create",
                          "PATH [--tests|--setups]  make a new main database (default contents) or export file",
                          runCreate);
const CommandRegistrar r2("db check", "PATH [--tests|--setups]  compare the tables with their definitions (JSON)",
                          runCheck);
const CommandRegistrar r3("db repair", "PATH [--tests|--setups]  bring the tables into line with their definitions",
                          runRepair);
const CommandRegistrar r4("db compact", "PATH  compact a database file in place", runCompact);
const CommandRegistrar r5("db list", "PATH  list the stored tests (JSON)", runList);
const CommandRegistrar r6("db show",
                          "PATH ID | PATH ID... --json-lines  print stored tests in their JSON form (with --json-lines "
                          "one line each)",
                          runShow);
const CommandRegistrar r7("db save", "PATH TEST.json [--new]  store a test; prints its ID", runSave);
const CommandRegistrar r8("db delete", "PATH ID  delete a stored test", runDelete);

}  // namespace
}  // namespace brantel::cli
