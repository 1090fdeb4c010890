// brantel-cli "db ...": the test database files from the command line:
// create, check, repair and compact a file; list, show, save and delete
// tests. Output is JSON on stdout; a failure prints one line on stderr,
// exits non-zero and leaves the file as it was.
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "cli/Cli.h"
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "platform/Sqlite.h"
#include "shell/TestJson.h"

namespace brantel::cli {
namespace {

long parseId(const Args& args, size_t i)
{
    return parseInteger(args.positionalAt(i, "ID"), "ID");
}

void onePath(const Args& args, size_t count)
{
    if (args.positional().size() > count) throw UsageError("too many arguments");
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

int runCreate(const std::vector<std::string>& words)
{
    Args args(words, {"--tests", "--setups"});
    const std::string path = args.positionalAt(0, "PATH");
    onePath(args, 1);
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
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    json::Value tables = json::Value::object();
    bool ok = true;
    for (const auto& name : tableSet(args)) {
        const auto* def = DBTestData::FindTableDefinition(name);
        json::Value diffs = json::Value::array();
        for (const auto& d : DBTestData::TableDifferences(db, def->Fields, def->Indexes, name)) diffs.push(d);
        if (!diffs.asArray().empty()) ok = false;
        tables.set(name, diffs);
    }
    json::Value out = json::Value::object();
    out.set("ok", ok);
    out.set("tables", tables);
    std::cout << out.dump(2) << "\n";
    return 0;
}

int runRepair(const std::vector<std::string>& words)
{
    Args args(words, {"--tests", "--setups"});
    const std::string path = args.positionalAt(0, "PATH");
    onePath(args, 1);
    bool ok = true;
    if (!args.flag("--tests")) ok = DBTestData::FixSetupsExportFile(path, false) && ok;
    if (!args.flag("--setups")) ok = DBTestData::FixTestsExportFile(path, false) && ok;
    std::cout << json::Value(json::Object{{"ok", ok}}).dump() << "\n";
    if (!ok) std::cerr << "brantel-cli db repair: some tables of " << path << " could not be repaired\n";
    return ok ? 0 : 1;
}

int runCompact(const std::vector<std::string>& words)
{
    Args args(words);
    const std::string path = args.positionalAt(0, "PATH");
    onePath(args, 1);
    { sqlite::Database probe(path); }   // a clear message for a missing or foreign file
    if (!DBTestData::CompactTestDatabase(path)) {
        std::cerr << "brantel-cli db compact: " << path << " was not compacted (in use?)\n";
        return 1;
    }
    std::cout << json::Value(json::Object{{"compacted", path}}).dump() << "\n";
    return 0;
}

int runList(const std::vector<std::string>& words)
{
    Args args(words);
    const std::string path = args.positionalAt(0, "PATH");
    onePath(args, 1);
    sqlite::Database db(path, sqlite::OpenMode::ReadOnly);
    auto s = db.prepare("SELECT * FROM TblTest ORDER BY ID");
    std::string out = "[";
    bool first = true;
    while (s.step()) {
        json::Value row = json::Value::object();
        row.set("ID", (long long)s.readLong("ID", 0));
        row.set("TestName", s.readText("TestName", ""));
        row.set("TestKind", s.readInteger("TestKind", -1));
        row.set("Date", s.readText("Date", ""));
        row.set("CustomerID", (long long)s.readLong("CustomerID", -2));
        out += (first ? "\n  " : ",\n  ") + row.dump();
        first = false;
    }
    out += first ? "]" : "\n]";
    std::cout << out << "\n";
    return 0;
}

int runShow(const std::vector<std::string>& words)
{
    Args args(words);
    const std::string path = args.positionalAt(0, "PATH");
    FlowTest test;
    test.TestID = (std::int32_t)parseId(args, 1);
    onePath(args, 2);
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
    { sqlite::Database probe(path); }   // never create a file here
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

const CommandRegistrar r1("db create", "PATH [--tests|--setups]  make a new main database (default contents) or export file", runCreate);
const CommandRegistrar r2("db check", "PATH [--tests|--setups]  compare the tables with their definitions (JSON)", runCheck);
const CommandRegistrar r3("db repair", "PATH [--tests|--setups]  bring the tables into line with their definitions", runRepair);
const CommandRegistrar r4("db compact", "PATH  compact a database file in place", runCompact);
const CommandRegistrar r5("db list", "PATH  list the stored tests (JSON)", runList);
const CommandRegistrar r6("db show", "PATH ID  print a stored test in its JSON form", runShow);
const CommandRegistrar r7("db save", "PATH TEST.json [--new]  store a test; prints its ID", runSave);
const CommandRegistrar r8("db delete", "PATH ID  delete a stored test", runDelete);

}  // namespace
}  // namespace brantel::cli
