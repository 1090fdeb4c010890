#include "selection/ImportKD.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/Sqlite.h"
#include "shell/ErrorTrace.h"

namespace brantel {

std::int16_t ReadExchangeTest(const std::string& path, const std::string& testName, std::int32_t& kind,
                              FlowTest& test, const ExchangeProgress& progress, std::string* problem)
{
    test.SetPathFile(path);
    if (kind == TestKind::ExchangeLift) {  // a version 2 file: one lift test, no name
        const std::int16_t flag = R2DataFile(test, 1, progress, problem);
        if (flag == 0) kind = test.Condition.Kind;
        return flag;
    }
    test.SetName(testName);
    test.Condition.Kind = kind;
    test.Condition.AveragedTest = test.Condition.TotaledTest = false;
    return R3DataFile(test, 1, progress, problem);
}

std::int32_t ImportKDTest(const std::string& path, const std::string& testName, std::int32_t& kind, bool addFileName,
                          std::int32_t customerId, const std::string& databasePath, KDDatabase::ProgressBar* bar,
                          std::string* problem)
{
    ETracker trk("FileMisc", "ImportKDTest");
    if (bar) bar->Value = 0;
    FlowTest test;
    ExchangeProgress progress;
    if (bar) progress = [bar] { bar->Step(); };
    if (ReadExchangeTest(path, testName, kind, test, progress, problem) != 0) return -1;
    if (addFileName) test.SetNotes(path + "\r\n" + test.Notes());
    test.CustomerID = customerId;
    test.InDB = false;
    try {
        KDDatabase::SaveTest(test, databasePath, true, bar);
    } catch (const Error& e) {
        ErrorTrace().Clear();
        if (problem) *problem = "the test could not be stored: " + e.Description;
        return -1;
    }
    // The plain kind, as the database keeps it, for opening the test afterwards.
    kind = test.Condition.Kind;
    return test.TestID;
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
    const std::string want = "." + upper(extension);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2)) continue;
        const fs::path name = it->path().filename();
        if (upper(name.extension().string()) == want) names.push_back(name.string());
    }
    if (sort)
        std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            return upper(fs::path(a).stem().string()) < upper(fs::path(b).stem().string());
        });
    return names;
}

std::vector<CustomerLine> ListCustomers(const std::string& databasePath)
{
    sqlite::Database db(databasePath, sqlite::OpenMode::ReadOnly);
    auto s = db.prepare("SELECT ID, Name FROM TblCustomer ORDER BY Name COLLATE NOCASE, ID");
    std::vector<CustomerLine> out;
    while (s.step()) out.push_back({std::int32_t(s.readLong("ID", 0)), s.readText("Name", "")});
    return out;
}

std::int32_t FindOrAddCustomer(const std::string& databasePath, const std::string& name)
{
    const std::string wanted = sqlite::FirstChars(QPTrim(name), 30);
    if (wanted.empty()) return -2;
    sqlite::Database db(databasePath);
    sqlite::Transaction tx(db);
    auto f = db.prepare("SELECT ID FROM TblCustomer WHERE Name = ? ORDER BY ID LIMIT 1");
    f.bind(1, wanted);
    if (f.step()) return std::int32_t(f.readLong("ID", 0));
    auto ins = db.prepare("INSERT INTO TblCustomer (Name) VALUES (?)");
    ins.bind(1, wanted);
    ins.run();
    const auto id = std::int32_t(db.lastInsertId());
    tx.commit();
    return id;
}

}  // namespace brantel
