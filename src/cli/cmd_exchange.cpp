// brantel-cli "import" and "export": the earlier product's exchange test
// files (".KD" version 2, ".KD3" version 3) from the command line. Output is
// JSON on stdout; a bad file prints one line naming the file and the problem
// on stderr, exits non-zero and stores or writes nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

#include "cli/Cli.h"
#include "database/DatabaseSession.h"
#include "database/KDDatabase.h"
#include "platform/Sqlite.h"
#include "model/Units.h"
#include "selection/CsvExport.h"
#include "selection/ExchangeFiles.h"
#include "selection/ImportKD.h"
#include "shell/TestJson.h"

namespace brantel::cli {
namespace {

// A distinct type for problems with a named file, so the run functions can print its what() text
// and catch it apart from Error, which carries a Description.
struct FileFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prints one line to stderr and returns 1, so a caller can return the result directly as the exit
// code.
int fail(const std::string& command, const std::string& text)
{
    std::cerr << "brantel-cli " << command << ": " << text << "\n";
    return 1;
}

// Checks that the file exists first, so a missing file gets its own message rather than a
// signature failure. A result of 0 means neither signature was found. runImport compares the
// returned nonzero value with 3.
int fileVersion(const std::string& path)
{
    if (FileLength(path) < 0) throw FileFailure(path + ": the file does not exist");
    const int v = ExchangeFileVersion(path);
    if (v == 0) throw FileFailure(path + ": not an exchange test file (no version 2 or version 3 signature)");
    return v;
}

// Reads only the version 3 header; a non-zero result from Read3Head carries its reason in why.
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
        // An entry shorter than kKD3MinEntryLength is still listed but marked absent, so the
        // output keeps every directory slot.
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
    // Kept so each imported entry can be reported with the file it came from.
    int Kind = 0;  // the kind the file was asked for (ExchangeLift for version 2, else the full kind)
};

// The tests a file contributes, of those it holds: the one of a version 2
// file, or the tests of a version 3 file (all, or the first with the name
// key, optionally of one kind).
std::vector<ExchangeEntry> chosen(const std::string& path, const std::vector<ExchangeEntry>& all,
                                  const std::optional<std::string>& name, const std::optional<long>& kind)
{
    // Version 2 entries (ExchangeLift) skip both filters, so --name and --kind select only among
    // version 3 tests. Names are compared in key form on both sides.
    std::vector<ExchangeEntry> out;
    for (const auto& e : all) {
        if (e.Kind != TestKind::ExchangeLift) {
            if (name && e.Name != KD3NameKey(*name)) continue;
            if (kind && e.Kind != *kind) continue;
        }
        out.push_back(e);
        // With a name, the loop stops at the first kept entry, so at most one test comes back. A
        // kind filter alone can return an empty list; that is not an error here.
        if (name) break;  // the first test of that name, as the program looks it up
    }
    if (name && out.empty()) throw FileFailure(path + ": holds no test \"" + KD3NameKey(*name) + "\"");
    return out;
}

// The same from the file's directory (nothing else is read).
std::vector<ExchangeEntry> testsOf(const std::string& path, const std::optional<std::string>& name,
                                   const std::optional<long>& kind)
{
    // Called only for its checks; the version it returns is not needed here.
    fileVersion(path);
    std::vector<ExchangeEntry> all;
    std::string why;
    if (ListExchangeTests(path, all, &why) != 0) throw FileFailure(path + ": " + why);
    return chosen(path, all, name, kind);
}

// The file opened for reading its tests, and the tests it contributes.
std::vector<ExchangeEntry> open(ExchangeFileReader& file, const std::string& path,
                                const std::optional<std::string>& name, const std::optional<long>& kind)
{
    fileVersion(path);
    std::string why;
    // The reader must be opened before Tests() is read. The caller keeps the same reader for
    // readOne, which reads the entries this returns.
    if (file.Open(path, &why) != 0) throw FileFailure(path + ": " + why);
    return chosen(path, file.Tests(), name, kind);
}

ReadTest readOne(ExchangeFileReader& file, const std::string& path, const ExchangeEntry& e)
{
    ReadTest r;
    r.File = path;
    r.Kind = e.Kind;
    std::string why;
    // A version 2 file holds one test, so its message names only the file; a version 3 message
    // also names the test.
    if (file.Read(e, r.Test, &why) != 0)
        throw FileFailure(e.Kind == TestKind::ExchangeLift ? path + ": " + why
                                                           : path + ": test \"" + e.Name + "\": " + why);
    return r;
}

// "n of m tests" on stderr, rewritten in place, when stderr is a terminal.
class ImportProgress {
public:
    // When stderr is a terminal, every file's directory is listed first to find the total. This
    // runs before the database session opens, so a bad file fails here and nothing is stored.
    ImportProgress(const std::vector<std::string>& files, const std::optional<std::string>& name,
                   const std::optional<long>& kind)
        : shown_(::isatty(STDERR_FILENO) == 1)
    {
        if (!shown_) return;
        for (const auto& f : files) total_ += testsOf(f, name, kind).size();
    }
    ~ImportProgress()
    {
        // Ends the rewritten line only if something was printed. The first stored() always prints
        // because last_ starts at the clock's epoch.
        if (shown_ && done_ > 0) std::cerr << "\n";
    }
    void stored()
    {
        ++done_;
        const auto now = std::chrono::steady_clock::now();
        // Redraws at most once per 100 ms, but always on the last test (done_ equals total_), so
        // the final count shows. For example, 500 tests stored within 50 ms print only the first
        // count and 500.
        if (!shown_ || (done_ < total_ && now - last_ < std::chrono::milliseconds(100))) return;
        last_ = now;
        std::cerr << "\rbrantel-cli import: " << done_ << " of " << total_ << " tests stored" << std::flush;
    }

private:
    bool shown_;
    size_t total_ = 0, done_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

// The "imported" entries, kept in a temporary file until the batch is
// committed, so memory stays the same however many tests come in.
class ImportedList {
public:
    // A tmpfile is removed when it is closed, so the list leaves nothing on disk.
    ImportedList() : file_(std::tmpfile())
    {
        if (!file_) throw Error(sqlite::kErrEngine, "no temporary file for the list of imported tests");
    }
    ~ImportedList() { std::fclose(file_); }
    void add(const ReadTest& r)
    {
        json::Value x = json::Value::object();
        x.set("file", r.File);
        x.set("name", r.Test.Name());
        x.set("fullKind", r.Test.Condition.FullTestKind());
        x.set("id", long(r.Test.TestID));
        // As the whole document prints it: two levels in.
        std::string text = x.dump(2);
        // Indents each line of the entry by four more spaces. p += 5 steps past the inserted
        // newline and spaces so the same newline is not found again; "{\n  \"file\"" becomes "{\n
        // \"file\"".
        for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 5) text.replace(p, 1, "\n    ");
        // A comma before every entry but the first; the leading newline and four spaces place the
        // entry inside the array, two levels in.
        text = std::string(count_ ? "," : "") + "\n    " + text;
        std::fwrite(text.data(), 1, text.size(), file_);
        ++count_;
    }
    // The whole answer, as json dump(2) would print it.
    void print(const std::string& database)
    {
        // Builds the object by hand to match dump(2) layout: the database key, then the array body
        // copied from the temporary file.
        std::cout << "{\n  \"database\": " << json::Value(database).dump() << ",\n  \"imported\": [";
        // Writing left the position at the end; rewinding lets the whole list be read back.
        std::rewind(file_);
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) std::cout.write(buf, std::streamsize(n));
        // An empty list prints as "[]"; otherwise the closing bracket goes on its own line.
        std::cout << (count_ ? "\n  ]" : "]") << "\n}\n";
    }

private:
    std::FILE* file_;
    size_t count_ = 0;
};

// The tests of every file into the database in one transaction, read and
// stored one at a time: all of them, or (a bad file, a test that cannot be
// stored, the program killed) none.
int importInto(const Args& args, const std::string& into, const std::optional<std::string>& name,
               const std::optional<long>& kind)
{
    // The database must already be a SQLite file; import never creates one. This check comes
    // before the writer claim.
    if (sqlite::ProbeFile(into) != sqlite::FileKind::Sqlite) return fail("import", into + ": not a test database");
    DatabaseLock::WriterClaim claim(into);
    refuseHeldDatabase(claim, into);
    ImportProgress progress(args.positional(), name, kind);
    ImportedList imported;
    DatabaseSession session(into);
    // Every save below goes through this batch, so nothing counts as stored until commit. An Error
    // thrown first skips the commit and is reported as nothing stored; a FileFailure passes
    // through to runImport.
    DatabaseSession::Batch batch(session);
    try {
        // When --customer is absent, -2 is the customer ID given to every imported test.
        std::int32_t customer = -2;
        // Found or added inside the batch, so a new customer is part of the same transaction as
        // the tests.
        if (auto c = args.option("--customer")) customer = FindOrAddCustomer(session, *c);
        for (const auto& path : args.positional()) {
            ExchangeFileReader file;
            for (const auto& entry : open(file, path, name, kind)) {
                ReadTest r = readOne(file, path, entry);
                // The source path goes first in the notes, followed by a CRLF line break.
                if (args.flag("--add-file-name")) r.Test.SetNotes(r.File + "\r\n" + r.Test.Notes());
                r.Test.CustomerID = customer;
                // Marked as not in the database and saved as new, so each import adds a test
                // rather than replacing one with the same ID.
                r.Test.InDB = false;
                KDDatabase::SaveTest(session, r.Test, true);
                // Added after the save so the list records the ID the database gave the test.
                imported.add(r);
                progress.stored();
            }
        }
        batch.commit();
    } catch (const Error& e) {
        return fail("import", into + ": " + e.Description + " (nothing stored)");
    }
    // The list is printed only after the commit has succeeded.
    imported.print(into);
    return 0;
}

int runImport(const std::vector<std::string>& words)
{
    Args args(words, {"--add-file-name"});
    if (args.positional().empty()) throw UsageError("import needs FILE");
    const auto name = args.option("--name");
    std::optional<long> kind;
    // Without --kind there is no kind filter.
    if (args.has("--kind")) kind = args.integer("--kind");
    const auto into = args.option("--into");
    try {
        if (into) return importInto(args, *into, name, kind);
        if (args.positional().size() > 1) throw UsageError("import without --into takes one FILE");
        const std::string path = args.positional()[0];
        // A version 3 file without --name prints its directory. A version 2 file, or a named
        // version 3 test, prints the test itself.
        if (fileVersion(path) == 3 && !name) {
            std::cout << directoryJson(path).dump(2) << "\n";
            return 0;
        }
        ExchangeFileReader file;
        const auto tests = open(file, path, name, kind);
        // A --kind filter can leave no test to print.
        if (tests.empty()) throw FileFailure(path + ": holds no test");
        // Only the first chosen test is read and printed.
        std::cout << TestToJson(readOne(file, path, tests.front()).Test).dump(2) << "\n";
        return 0;
    } catch (const FileFailure& e) {
        return fail("import", e.what());
    } catch (const Error& e) {
        return fail("import", e.Description);
    }
}

// The stored tests an export names, read before anything is written.
std::vector<FlowTest> readTests(const Args& args, const std::string& db)
{
    if (sqlite::ProbeFile(db) != sqlite::FileKind::Sqlite) throw FileFailure(db + ": not a test database");
    std::vector<FlowTest> tests;
    // The count is the number of IDs, that is, the positional arguments less the database path.
    TerminalProgress progress("export", "tests read", args.positional().size() - 1);
    for (size_t i = 1; i < args.positional().size(); ++i) {
        FlowTest t;
        t.TestID = std::int32_t(parseInteger(args.positional()[i], "ID"));
        try {
            // An Error from the read is turned into a FileFailure, so runExport's single catch
            // reports both cases.
            if (!KDDatabase::ReadTest(t, db)) throw FileFailure(db + ": no test " + args.positional()[i]);
        } catch (const Error& e) {
            throw FileFailure(db + ": " + e.Description);
        }
        tests.push_back(std::move(t));
        progress.step();
    }
    return tests;
}

// The readings as the sheet shows them, and the conditions as leading
// comment lines or, with --conditions, a file of their own.
int exportCsv(const Args& args, const std::vector<FlowTest>& tests)
{
    const long system = args.integer("--unit-system", 0);
    if (system < 0 || system > 3) throw UsageError("--unit-system: must be 0 to 3");
    std::vector<const FlowTest*> all;
    for (const auto& t : tests) all.push_back(&t);
    // Readings are converted to the chosen display units; conditions are built from stored values.
    const CsvTable readings = ReadingsTable(all, UnitSettings(int(system), args.flag("--carb-mercury")));
    const CsvTable conditions = ConditionsTable(all);
    const auto conditionsFile = args.option("--conditions");
    // exportCsv is reached only when --csv is set, so the option is present here.
    const std::string file = *args.option("--csv");
    std::string why;
    // The conditions file is written first; if it fails, the readings file is not written.
    if (conditionsFile && !WriteCsvFile(*conditionsFile, CsvText(conditions), &why))
        return fail("export", *conditionsFile + ": " + why);
    // Without --conditions, the conditions table goes into the readings file ahead of the
    // readings; with it, nullptr leaves them out.
    if (!WriteCsvFile(file, CsvText(readings, conditionsFile ? nullptr : &conditions), &why))
        return fail("export", file + ": " + why);
    json::Value written = json::Value::array();
    for (const auto& t : tests) written.push(json::Value(json::Object{{"id", long(t.TestID)}, {"name", t.Name()}}));
    json::Value out = json::Value::object();
    out.set("file", file);
    out.set("format", "CSV");
    out.set("unitSystem", int(system));
    out.set("rows", long(readings.Rows.size()));
    if (conditionsFile) out.set("conditions", *conditionsFile);
    out.set("tests", written);
    std::cout << out.dump(2) << "\n";
    return 0;
}

int runExport(const std::vector<std::string>& words)
{
    Args args(words, {"--carb-mercury"});
    // Only these options are accepted, with any number of positional arguments.
    args.allowOnly({"--kd3", "--kd", "--csv", "--unit-system", "--carb-mercury", "--conditions"}, SIZE_MAX);
    const std::string db = args.positionalAt(0, "DB");
    if (args.positional().size() < 2) throw UsageError("export needs at least one test ID");
    const auto kd3 = args.option("--kd3");
    const auto kd = args.option("--kd");
    const auto csv = args.option("--csv");
    // Exactly one target: --kd3, --kd or --csv.
    if (int(bool(kd3)) + int(bool(kd)) + int(bool(csv)) != 1)
        throw UsageError("export needs one of --kd3 FILE, --kd FILE or --csv FILE");
    if (!csv && (args.has("--unit-system") || args.has("--carb-mercury") || args.has("--conditions")))
        throw UsageError("--unit-system, --carb-mercury and --conditions go with --csv");
    // Version 2 needs exactly two positionals, the database and one ID.
    if (kd && args.positional().size() != 2) throw UsageError("a version 2 file holds one test: give one ID");
    std::vector<FlowTest> tests;
    try {
        tests = readTests(args, db);
    } catch (const FileFailure& e) {
        return fail("export", e.what());
    }
    if (csv) return exportCsv(args, tests);
    const std::string file = kd3 ? *kd3 : *kd;
    // Every test is checked before anything is written.
    for (const auto& t : tests) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        // The bytes are built only to check each test and are then discarded. A nonzero flag means
        // failure, with the reason in why.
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
            // Each version 2 test is given the target path before W2DataFile writes it; with one
            // ID, this runs once.
            t.SetPathFile(file);
            std::string why;
            if (W2DataFile(t, &why) != 0) return fail("export", file + ": " + why);
        }
        json::Value x = json::Value::object();
        x.set("id", id);
        // Version 3 lists the name in key form, the form that import --name matches.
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

// Registered at program start with a usage line and help text.
CommandRegistrar importCommand("import",
                               "FILE [--name NAME] [--kind K] | FILE... --into DB [--customer NAME] [--add-file-name]  "
                               "read exchange test files (.KD, .KD3): print a test or a file's directory as JSON, "
                               "or store the tests in a database",
                               runImport);
CommandRegistrar exportCommand(
    "export",
    "DB ID... --kd3 FILE | DB ID --kd FILE | DB ID... --csv FILE [--unit-system N] [--carb-mercury] "
    "[--conditions FILE]  write stored tests to exchange test files or a CSV file",
    runExport,
    "--csv writes one row per reading, with the columns and values the test's sheet shows in unit\n"
    "system N (0 English, 1 Half Metric, 2 Full Metric in m³/min, 3 Full Metric in l/s; default 0)\n"
    "after a header row.\n"
    "The tests' conditions come first as comment lines (\"# \" and a CSV record), or with\n"
    "--conditions in a CSV file of their own (ID, Test, Name, Value; stored values, internal units).");

}  // namespace
}  // namespace brantel::cli
