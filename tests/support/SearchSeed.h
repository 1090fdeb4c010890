#pragma once
// Rows of a test database written straight into TblTest and the kind's
// table, for tests of the search (which reads nothing else): quick enough
// for thousands of tests, and free to store what no window would.
#include <string>

#include "platform/Sqlite.h"
#include "selection/TestSearch.h"

namespace brantel::test {

struct SeedRow {
    int Kind = 5;
    std::string Name;
    std::string Mfg;
    std::string Date;  // as stored: "YYYY-MM-DD" or with "THH:MM:SS"
    bool Intake = true;
    double AvgCFM = 0, MaxCFM = 0;
    std::string Operator;
    long CustomerID = 0;
    std::string CustomA;
    int IntakePer = 1;
};

// The new test's ID.
inline long SeedTest(sqlite::Database& db, const SeedRow& r)
{
    auto& t = db.cached(
        "INSERT INTO TblTest (TestKind, TestName, HeadMfg, Date, Time, IsIntake, AvgCFM, MaxCFM, Operator, "
        "CustomerID, CustomA, CylinderNo) VALUES (?, ?, ?, ?, '10:00:00', ?, ?, ?, ?, ?, ?, 1)");
    t.bind(1, r.Kind).bind(2, r.Name).bind(3, r.Mfg).bind(4, r.Date).bind(5, r.Intake ? -1 : 0);
    t.bind(6, r.AvgCFM).bind(7, r.MaxCFM).bind(8, r.Operator).bind(9, (long long)r.CustomerID).bind(10, r.CustomA);
    t.run();
    const long id = long(db.lastInsertId());
    const std::string table = TestSearch::KindTable(r.Kind);
    if (r.Kind == 6) {
        db.cached("INSERT INTO TblCarbTest (TestID) VALUES (?)").bind(1, (long long)id).run();
    } else {
        db.cached("INSERT INTO " + table + " (TestID, HeadIntakePer, HeadIntakeVDia) VALUES (?, ?, 1.5)")
            .bind(1, (long long)id)
            .bind(2, r.IntakePer)
            .run();
    }
    return id;
}

inline long AddCustomer(sqlite::Database& db, const std::string& name)
{
    db.cached("INSERT INTO TblCustomer (Name) VALUES (?)").bind(1, name).run();
    return long(db.lastInsertId());
}

}  // namespace brantel::test
