// The readers behind LoadKDTest and the project file's questions about
// exchange files: the test database and the two exchange formats.
#include <cstddef>

#include "app/Wiring.h"
#include "database/KDDatabase.h"
#include "selection/ExchangeFiles.h"

namespace brantel {

// Builds a fresh reader set on each call; none of the lambdas capture anything, so the set can be
// copied into TestReaders() and kept for the whole run.
TestReaderSet DefaultTestReaders()
{
    TestReaderSet r;
    // The 32-bit argument is not used here: the test is read from the path alone. Success gives 0,
    // and any failure gives kLoadReadFailed.
    r.ReadDatabaseTest = [](const std::string& path, std::int32_t, FlowTest& test) -> std::int16_t {
        return KDDatabase::ReadTest(test, path) ? 0 : kLoadReadFailed;
    };
    // kind is written only when the read returns 0, so after a failed read the caller's value is
    // left as it was.
    r.ReadVersion2File = [](FlowTest& test, std::int32_t& kind) -> std::int16_t {
        const std::int16_t flag = R2DataFile(test, 1);
        if (flag == 0) kind = test.Condition.Kind;
        return flag;
    };
    r.ReadVersion3File = [](FlowTest& test) -> std::int16_t { return R3DataFile(test, 1); };
    r.ExchangeVersion = [](const std::string& path) { return ExchangeFileVersion(path); };
    r.Version3KindsOf = [](const std::string& path, const std::string& name) {
        std::vector<std::string> names;
        std::vector<int> kinds;
        std::vector<std::int32_t> found;
        // A failed read of the name list gives an empty result, the same as a name that is not
        // there. Each stored name equal to the key adds its kind, in file order.
        if (ReadKD3TestNames(path, names, kinds) != 0) return found;
        const std::string wanted = KD3NameKey(name);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == wanted) found.push_back(kinds[i]);
        return found;
    };
    return r;
}

}  // namespace brantel
