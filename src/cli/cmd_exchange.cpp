// brantel-cli "import" and "export": the earlier product's exchange test
// files (".KD" version 2, ".KD3" version 3) from the command line. Output is
// JSON on stdout; a bad file prints one line naming the file and the problem
// on stderr, exits non-zero and stores or writes nothing.
#include <iostream>
#include <stdexcept>

#include "cli/Cli.h"
#include "database/KDDatabase.h"
#include "platform/Sqlite.h"
#include "selection/ExchangeFiles.h"
#include "selection/ImportKD.h"
#include "shell/TestJson.h"

namespace brantel::cli {
namespace {

struct FileFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int fail(const std::string& command, const std::string& text)
{
    std::cerr << "brantel-cli " << command << ": " << text << "\n";
    return 1;
}

int fileVersion(const std::string& path)
{
    if (FileLength(path) < 0) throw FileFailure(path + ": the file does not exist");
    const int v = ExchangeFileVersion(path);
    if (v == 0) throw FileFailure(path + ": not an exchange test file (no version 2 or version 3 signature)");
    return v;
}

json::Value directoryJson(const std::string& path)
{
    BinaryFile f;
    KD3Head head;
    std::string why;
    if (Read3Head(path, f, head, &why) != 0) throw FileFailure(path + ": " + why);
    json::Value entries = json::Value::array();
    for (const auto& e : head.Entries) {
        json::Value x = json::Value::object();
        x.set("name", QPTrim(e.Name));
        x.set("fullKind", int(e.FullKind));
        x.set("length", int(e.Length));
        x.set("offset", long(e.Offset));
        x.set("absent", e.Length < kKD3MinEntryLength);
        entries.push(x);
    }
    json::Value out = json::Value::object();
    out.set("file", path);
    out.set("format", "KD3");
    out.set("version", head.Version);
    out.set("entries", entries);
    return out;
}

struct ReadTest {
    FlowTest Test;
    std::string File;
    int Kind = 0;   // the kind the file was asked for (ExchangeLift for version 2, else the full kind)
};

// The tests a file contributes: the one of a version 2 file, or the tests of
// a version 3 file (all, or those with the name key, optionally of one kind).
std::vector<ReadTest> readFile(const std::string& path, const std::optional<std::string>& name,
                               const std::optional<long>& kind)
{
    std::vector<ReadTest> out;
    std::string why;
    if (fileVersion(path) == 2) {
        ReadTest r;
        r.File = path;
        std::int32_t k = TestKind::ExchangeLift;
        if (ReadExchangeTest(path, "", k, r.Test, {}, &why) != 0) throw FileFailure(path + ": " + why);
        r.Kind = TestKind::ExchangeLift;
        out.push_back(std::move(r));
        return out;
    }
    std::vector<std::string> names;
    std::vector<int> kinds;
    if (ReadKD3TestNames(path, names, kinds, &why) != 0) throw FileFailure(path + ": " + why);
    for (size_t i = 0; i < names.size(); ++i) {
        if (name && names[i] != KD3NameKey(*name)) continue;
        if (kind && kinds[i] != *kind) continue;
        ReadTest r;
        r.File = path;
        std::int32_t k = kinds[i];
        if (ReadExchangeTest(path, names[i], k, r.Test, {}, &why) != 0)
            throw FileFailure(path + ": test \"" + names[i] + "\": " + why);
        r.Kind = kinds[i];
        out.push_back(std::move(r));
        if (name) break;   // the first test of that name, as the program looks it up
    }
    if (name && out.empty()) throw FileFailure(path + ": holds no test \"" + KD3NameKey(*name) + "\"");
    return out;
}

int runImport(const std::vector<std::string>& words)
{
    Args args(words, {"--add-file-name"});
    if (args.positional().empty()) throw UsageError("import needs FILE");
    const auto name = args.option("--name");
    std::optional<long> kind;
    if (args.has("--kind")) kind = args.integer("--kind");
    const auto into = args.option("--into");
    try {
        if (!into) {
            if (args.positional().size() > 1) throw UsageError("import without --into takes one FILE");
            const std::string path = args.positional()[0];
            if (fileVersion(path) == 3 && !name) {
                std::cout << directoryJson(path).dump(2) << "\n";
                return 0;
            }
            auto tests = readFile(path, name, kind);
            std::cout << TestToJson(tests.front().Test).dump(2) << "\n";
            return 0;
        }
        std::vector<ReadTest> all;
        for (const auto& path : args.positional()) {
            auto tests = readFile(path, name, kind);
            for (auto& t : tests) all.push_back(std::move(t));
        }
        if (sqlite::ProbeFile(*into) != sqlite::FileKind::Sqlite)
            return fail("import", *into + ": not a test database");
        DatabaseLock::WriterClaim claim(*into);
        refuseHeldDatabase(claim, *into);
        std::int32_t customer = -2;
        if (auto c = args.option("--customer")) customer = FindOrAddCustomer(*into, *c);
        json::Value stored = json::Value::array();
        std::vector<long> ids;
        try {
            for (auto& r : all) {
                if (args.flag("--add-file-name")) r.Test.SetNotes(r.File + "\r\n" + r.Test.Notes());
                r.Test.CustomerID = customer;
                r.Test.InDB = false;
                KDDatabase::SaveTest(r.Test, *into, true);
                ids.push_back(r.Test.TestID);
                json::Value x = json::Value::object();
                x.set("file", r.File);
                x.set("name", r.Test.Name());
                x.set("fullKind", r.Test.Condition.FullTestKind());
                x.set("id", long(r.Test.TestID));
                stored.push(x);
            }
        } catch (const Error& e) {
            for (long id : ids) KDDatabase::DeleteTest(id, *into);
            return fail("import", *into + ": " + e.Description + " (nothing stored)");
        }
        json::Value out = json::Value::object();
        out.set("database", *into);
        out.set("imported", stored);
        std::cout << out.dump(2) << "\n";
        return 0;
    } catch (const FileFailure& e) {
        return fail("import", e.what());
    } catch (const Error& e) {
        return fail("import", e.Description);
    }
}

int runExport(const std::vector<std::string>& words)
{
    Args args(words);
    const std::string db = args.positionalAt(0, "DB");
    if (args.positional().size() < 2) throw UsageError("export needs at least one test ID");
    const auto kd3 = args.option("--kd3");
    const auto kd = args.option("--kd");
    if (bool(kd3) == bool(kd)) throw UsageError("export needs either --kd3 FILE or --kd FILE");
    if (kd && args.positional().size() != 2) throw UsageError("a version 2 file holds one test: give one ID");
    std::vector<FlowTest> tests;
    try {
        if (sqlite::ProbeFile(db) != sqlite::FileKind::Sqlite) return fail("export", db + ": not a test database");
        for (size_t i = 1; i < args.positional().size(); ++i) {
            FlowTest t;
            t.TestID = std::int32_t(parseInteger(args.positional()[i], "ID"));
            if (!KDDatabase::ReadTest(t, db)) return fail("export", db + ": no test " + args.positional()[i]);
            tests.push_back(std::move(t));
        }
    } catch (const Error& e) {
        return fail("export", db + ": " + e.Description);
    }
    const std::string file = kd3 ? *kd3 : *kd;
    // Every test is checked before anything is written.
    for (const auto& t : tests) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        const std::int16_t flag = kd3 ? BuildKD3Block(t, bytes, &why) : BuildKD2Bytes(t, bytes, &why);
        if (flag != 0) return fail("export", "test " + std::to_string(t.TestID) + " (" + t.Name() + "): " + why);
    }
    json::Value written = json::Value::array();
    if (kd3) {
        // All tests in one rewrite of the file: all of them or none.
        std::vector<const FlowTest*> all;
        for (const auto& t : tests) all.push_back(&t);
        std::string why;
        if (W3DataFiles(all, file, &why) != 0) return fail("export", file + ": " + why);
    }
    for (auto& t : tests) {
        const long id = t.TestID;
        if (!kd3) {
            t.SetPathFile(file);
            std::string why;
            if (W2DataFile(t, &why) != 0) return fail("export", file + ": " + why);
        }
        json::Value x = json::Value::object();
        x.set("id", id);
        x.set("name", kd3 ? KD3NameKey(t.Name()) : t.Name());
        x.set("fullKind", t.Condition.FullTestKind());
        written.push(x);
    }
    json::Value out = json::Value::object();
    out.set("file", file);
    out.set("format", kd3 ? "KD3" : "KD");
    out.set("tests", written);
    std::cout << out.dump(2) << "\n";
    return 0;
}

CommandRegistrar importCommand("import",
                               "import FILE [--name NAME] [--kind K] | import FILE... --into DB [--customer NAME] "
                               "[--add-file-name]: read exchange test files (.KD, .KD3)",
                               runImport);
CommandRegistrar exportCommand("export", "export DB ID... --kd3 FILE | export DB ID --kd FILE: write exchange test files",
                               runExport);

}  // namespace
}  // namespace brantel::cli
