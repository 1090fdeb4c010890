#pragma once
// Making damaged database files for the tests of the check, the repair and
// start-up.
#include "platform/Sqlite.h"
#include "support/TestSupport.h"

#include <string>

namespace brantel::test {

// Adds rows enough to fill many pages (one transaction: quick to make).
inline void FillWithRows(const std::string& path, int count)
{
    sqlite::Database d(path);
    sqlite::Transaction tr(d);
    auto ins = d.prepare("INSERT INTO TblTest (TestKind, TestName, Notes) VALUES (5, ?, ?)");
    for (int i = 0; i < count; ++i) {
        ins.bind(1, "test " + std::to_string(i));
        ins.bind(2, std::string(300, char('a' + i % 26)));
        ins.run();
    }
    tr.commit();
}

// Overwrites the header of three pages in the second half of the file (the
// table and index pages of the rows added last), as a bad sector or a stray
// write would. The file stays openable: its schema pages come first.
inline void DamageThreePages(const std::string& path)
{
    std::string bytes = ReadFile(path);
    const size_t pageSize = 4096, pages = bytes.size() / pageSize;
    for (size_t page : {pages / 2, pages * 2 / 3, pages - 2})
        for (size_t i = 0; i < 8; ++i) bytes[page * pageSize + i] = char(0xA5 ^ i);
    WriteFile(path, bytes);
}

}  // namespace brantel::test
