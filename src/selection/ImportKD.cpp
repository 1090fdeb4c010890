/*
 * Moves tests out of exchange files into the test database and serves the import window with
 * folder listings and customer lookups. ReadExchangeTest picks the reader by kind: ExchangeLift
 * means a version 2 file read whole, any other kind a named test of a version 3 file. Both
 * ImportKDTest forms go through ImportInto, which reads with ReadExchangeTest and stores with
 * KDDatabase::SaveTest, either in a caller's session or by the database path. ExchangeFileReader
 * reads a version 3 directory once, then serves each test from a memory copy when the file is at
 * most 64 MiB.
 */
#include "selection/ImportKD.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/Sqlite.h"
#include "shell/ErrorTrace.h"

namespace brantel {

std::int16_t ReadExchangeTest(const std::string& path, const std::string& testName, std::int32_t& kind, FlowTest& test,
                              const ExchangeProgress& progress, std::string* problem)
{
    test.SetPathFile(path);
    // A version 2 file carries no name, so none is set and the kind is taken from the file
    // afterwards; on a failed read `kind` keeps ExchangeLift.
    if (kind == TestKind::ExchangeLift) {  // a version 2 file: one lift test, no name
        const std::int16_t flag = R2DataFile(test, 1, progress, problem);
        if (flag == 0) kind = test.Condition.Kind;
        return flag;
    }
    test.SetName(testName);
    test.Condition.Kind = kind;
    // Unlike the version 2 path, the caller's full kind is set here and the averaged and totalled
    // flags are cleared before the version 3 reader runs.
    test.Condition.AveragedTest = test.Condition.TotaledTest = false;
    return R3DataFile(test, 1, progress, problem);
}

namespace {

// Reads the test and stores it as a new test, in the session or (without
// one) into the file at databasePath.
std::int32_t ImportInto(DatabaseSession* session, const std::string& databasePath, const std::string& path,
                        const std::string& testName, std::int32_t& kind, bool addFileName, std::int32_t customerId,
                        KDDatabase::ProgressBar* bar, std::string* problem)
{
    ETracker trk("FileMisc", "ImportKDTest");
    if (bar) bar->Value = 0;
    FlowTest test;
    ExchangeProgress progress;
    // Each progress step of the reader advances the bar; without a bar the progress stays empty
    // and nothing is called.
    if (bar) progress = [bar] { bar->Step(); };
    if (ReadExchangeTest(path, testName, kind, test, progress, problem) != 0) return -1;
    // The path goes on its own line above whatever notes the file carried, e.g. "/data/a.kd3",
    // CRLF, then the old notes.
    if (addFileName) test.SetNotes(path + "\r\n" + test.Notes());
    test.CustomerID = customerId;
    // InDB false makes SaveTest store the test as a new one; the new TestID is then returned from
    // `test` itself.
    test.InDB = false;
    try {
        if (session) KDDatabase::SaveTest(*session, test, true, bar);
        else KDDatabase::SaveTest(test, databasePath, true, bar);
    } catch (const Error& e) {
        // The error becomes the -1 result and the problem text, so the trace is cleared instead of
        // being left for a later report.
        ErrorTrace().Clear();
        if (problem) *problem = "the test could not be stored: " + e.Description;
        return -1;
    }
    // The plain kind, as the database keeps it, for opening the test afterwards.
    kind = test.Condition.Kind;
    return test.TestID;
}

}  // namespace

std::int32_t ImportKDTest(const std::string& path, const std::string& testName, std::int32_t& kind, bool addFileName,
                          std::int32_t customerId, const std::string& databasePath, KDDatabase::ProgressBar* bar,
                          std::string* problem)
{
    return ImportInto(nullptr, databasePath, path, testName, kind, addFileName, customerId, bar, problem);
}

std::int32_t ImportKDTest(DatabaseSession& session, const std::string& path, const std::string& testName,
                          std::int32_t& kind, bool addFileName, std::int32_t customerId, std::string* problem)
{
    // The session's path is passed as well, but ImportInto stores through the session whenever one
    // is given; the batch form has no progress bar.
    return ImportInto(&session, session.path(), path, testName, kind, addFileName, customerId, nullptr, problem);
}

std::int16_t ListExchangeTests(const std::string& path, std::vector<ExchangeEntry>& tests, std::string* problem)
{
    tests.clear();
    // A version 2 file holds exactly one unnamed test, listed as a default ExchangeEntry (kind
    // ExchangeLift, empty name).
    if (ExchangeFileVersion(path) == 2) {
        tests.push_back({});
        return 0;
    }
    std::vector<std::string> names;
    std::vector<int> kinds;
    const std::int16_t flag = ReadKD3TestNames(path, names, kinds, problem);
    if (flag != 0) return flag;
    // names and kinds are parallel lists from the same directory read, so index i pairs them.
    for (size_t i = 0; i < names.size(); ++i) tests.push_back({names[i], kinds[i]});
    return 0;
}

std::int16_t ExchangeFileReader::Open(const std::string& path, std::string* problem)
{
    path_ = path;
    tests_.clear();
    // Closing first lets one reader be reopened on another file; a version 2 file leaves file_
    // closed, and Read uses that to fall back to ReadExchangeTest.
    file_.Close();
    if (ExchangeFileVersion(path) == 2) {
        tests_.push_back({});
        return 0;
    }
    const std::int16_t flag = Read3Head(path, file_, head_, problem);
    if (flag != 0) return flag;
    // Directory entries shorter than kKD3MinEntryLength are not listed; names go through QPTrim.
    for (const auto& e : head_.Entries)
        if (e.Length >= kKD3MinEntryLength) tests_.push_back({QPTrim(e.Name), e.FullKind});
    // A file of ordinary size is read in one go: its tests are then taken
    // from memory instead of with a seek and a read each.
    bytes_.clear();
    const std::int64_t size = file_.Size();
    // Files up to 64 << 20 bytes are read whole; a failed read empties bytes_ again so Read falls
    // back to seeking in file_. Empty and larger files are never buffered.
    if (size > 0 && size <= (std::int64_t(64) << 20) && !file_.ReadAt(0, size_t(size), bytes_)) bytes_.clear();
    return 0;
}

std::int16_t ExchangeFileReader::Read(const ExchangeEntry& entry, FlowTest& test, std::string* problem)
{
    std::int32_t kind = entry.Kind;
    // Version 2 entries, and a reader whose Open left no file open, read through ReadExchangeTest,
    // which opens the file anew.
    if (kind == TestKind::ExchangeLift || !file_.IsOpen())
        return ReadExchangeTest(path_, entry.Name, kind, test, {}, problem);
    test.SetPathFile(path_);
    test.SetName(entry.Name);
    test.Condition.Kind = kind;
    test.Condition.AveragedTest = test.Condition.TotaledTest = false;
    // Both branches use the head_ read in Open; only the byte source differs.
    if (bytes_.empty()) return R3DataSource(test, file_, head_, 1, {}, problem);
    MemorySource source(bytes_);
    return R3DataSource(test, source, head_, 1, {}, problem);
}

namespace {

std::string upper(std::string s)
{
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

std::vector<std::string> dirLister(const std::string& folder, const std::string& extension, bool sort)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    names.reserve(401);
    std::error_code ec;
    // The extension is compared in upper case with its dot: "kd3" becomes ".KD3", which matches
    // "a.Kd3" but not "a.KD3.bak".
    const std::string want = "." + upper(extension);
    // A folder that cannot be opened, or an error part way, ends the loop and returns the names
    // found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        // Entries whose type cannot be read are passed over like directories.
        if (!it->is_regular_file(e2)) continue;
        const fs::path name = it->path().filename();
        if (upper(name.extension().string()) == want) names.push_back(name.string());
    }
    if (sort)
        std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            // Ordering by the upper-cased stem puts "A.kd" before "b.kd"; stable_sort keeps the
            // iterator's order for equal stems.
            return upper(fs::path(a).stem().string()) < upper(fs::path(b).stem().string());
        });
    return names;
}

std::vector<CustomerLine> ListCustomers(const std::string& databasePath)
{
    sqlite::Database db(databasePath, sqlite::OpenMode::ReadOnly);
    // Ties on the case-insensitive name are ordered by ID.
    auto s = db.prepare("SELECT ID, Name FROM TblCustomer ORDER BY Name COLLATE NOCASE, ID");
    std::vector<CustomerLine> out;
    while (s.step()) out.push_back({std::int32_t(s.readLong("ID", 0)), s.readText("Name", "")});
    return out;
}

std::int32_t FindOrAddCustomer(DatabaseSession& session, const std::string& name)
{
    // The text is trimmed and cut to 30 characters before both the lookup and the insert, so a
    // longer text finds the customer stored from its first 30 characters.
    const std::string wanted = sqlite::FirstChars(QPTrim(name), 30);
    if (wanted.empty()) return -2;
    DatabaseSession::Operation op(session);
    // When names repeat, the lowest ID wins.
    auto& f = session.statement("SELECT ID FROM TblCustomer WHERE Name = ? ORDER BY ID LIMIT 1");
    f.bind(1, wanted);
    if (f.step()) {
        const auto id = std::int32_t(f.readLong(0, 0));
        // The statement the session hands back is reset so it can be stepped again.
        f.reset();
        return id;  // nothing written
    }
    auto& ins = session.statement("INSERT INTO TblCustomer (Name) VALUES (?)");
    ins.bind(1, wanted);
    ins.run();
    // The new row's ID comes from lastInsertId, read before op.done() completes the operation.
    const auto id = std::int32_t(session.db().lastInsertId());
    op.done();
    return id;
}

std::int32_t FindOrAddCustomer(const std::string& databasePath, const std::string& name)
{
    // Empty text returns -2 before a session is opened, so the database file is not touched.
    if (sqlite::FirstChars(QPTrim(name), 30).empty()) return -2;
    DatabaseSession session(databasePath);
    return FindOrAddCustomer(session, name);
}

}  // namespace brantel
