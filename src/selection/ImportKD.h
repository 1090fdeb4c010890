#pragma once
// Tests from exchange files into the test database (ImportKDTest), the file
// lists of a folder (dirLister) and the customer lines the import offers.
#include <cstdint>
#include <string>
#include <vector>

#include "database/DatabaseSession.h"
#include "database/KDDatabase.h"
#include "model/FlowTest.h"
#include "selection/ExchangeFiles.h"

namespace brantel {

// Reads one test from an exchange file into `test` (PathFile set to path):
// kind -1 a version 2 file (the test's kind is returned in `kind`), any other
// kind the test of that name and full kind in a version 3 file. The readers'
// flag; 0 on success.
std::int16_t ReadExchangeTest(const std::string& path, const std::string& testName, std::int32_t& kind, FlowTest& test,
                              const ExchangeProgress& progress = {}, std::string* problem = nullptr);

// Reads one test (as ReadExchangeTest) and saves it as a new test into the
// test database at databasePath; on success `kind` is the stored test's
// (plain) kind, the one to open it with. With addFileName the file's full path goes
// in front of the notes on a line of its own. Returns the new TestID, or -1
// when the file could not be read or the test not stored (`problem` says why).
std::int32_t ImportKDTest(const std::string& path, const std::string& testName, std::int32_t& kind, bool addFileName,
                          std::int32_t customerId, const std::string& databasePath,
                          KDDatabase::ProgressBar* bar = nullptr, std::string* problem = nullptr);

// The same into a session the caller holds (one transaction for a batch of
// imports; a test that cannot be stored leaves nothing of itself behind).
std::int32_t ImportKDTest(DatabaseSession& session, const std::string& path, const std::string& testName,
                          std::int32_t& kind, bool addFileName, std::int32_t customerId,
                          std::string* problem = nullptr);

// One test an exchange file holds, as ReadExchangeTest reads it: kind
// ExchangeLift (no name) for a version 2 file, else its name and full kind in
// the directory.
struct ExchangeEntry {
    std::string Name;
    std::int32_t Kind = TestKind::ExchangeLift;
};
// The tests of a file: the one of a version 2 file, every test of a version
// 3 file in directory order; 0 or the readers' flag (2 or -1, `problem` says
// why) when the file is neither.
std::int16_t ListExchangeTests(const std::string& path, std::vector<ExchangeEntry>& tests,
                               std::string* problem = nullptr);

// The tests of one exchange file read one after another, the file opened
// and its directory read once (ReadExchangeTest opens the file for each
// test). Read fills the test as ReadExchangeTest does.
class ExchangeFileReader {
public:
    // The readers' flag on failure (`problem` says why), 0 when the file is
    // a version 2 or version 3 exchange file whose directory reads.
    std::int16_t Open(const std::string& path, std::string* problem = nullptr);
    const std::vector<ExchangeEntry>& Tests() const { return tests_; }
    std::int16_t Read(const ExchangeEntry& entry, FlowTest& test, std::string* problem = nullptr);

private:
    std::string path_;
    std::vector<ExchangeEntry> tests_;
    BinaryFile file_;                  // version 3 files
    std::vector<std::uint8_t> bytes_;  // the whole of one that is not too large
    KD3Head head_;
};

// The names of the regular files of a folder whose extension (after the last
// dot) equals `extension` without regard to case ("KD" does not match
// ".KD3"). With sort set: ascending by the name without extension in upper
// case, equal names keeping the system's order.
std::vector<std::string> dirLister(const std::string& folder, const std::string& extension, bool sort);

struct CustomerLine {
    std::int32_t ID = 0;
    std::string Name;
};
// Every customer of the file in name order.
std::vector<CustomerLine> ListCustomers(const std::string& databasePath);
// The customer whose name equals the text trimmed and cut to 30 characters;
// a new customer with that name when there is none. -2 for empty text.
std::int32_t FindOrAddCustomer(const std::string& databasePath, const std::string& name);
// The same in a session (inside its batch, the new customer is part of it).
std::int32_t FindOrAddCustomer(DatabaseSession& session, const std::string& name);

}  // namespace brantel
