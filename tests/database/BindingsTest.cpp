// The column-binding tables against the table definitions, and the one
// default of a column that a test and the setup catalogue both read.
#include "database/ColumnBindings.h"
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "setups/SetupCatalogue.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace brantel;
namespace CB = brantel::ColumnBindings;

namespace {

template <class Owner>
void ExpectDefinedWithTheirTypes(const CB::BindingTable<Owner>& table)
{
    std::set<std::string> seen;
    for (const auto& b : table.Bindings()) {
        const auto* def = DBTestData::FindFieldDef(table.Table(), b.Column);
        ASSERT_NE(def, nullptr) << table.Table() << "." << b.Column;
        EXPECT_TRUE(seen.insert(b.Column).second) << table.Table() << "." << b.Column << " bound twice";
        // The exhaust profile taper is a Long column read as the Single its
        // intake twin is (the member is a float); every other value is read
        // as its column's type.
        if (b.Column.find("ExhaustProfileTaper") != std::string::npos) EXPECT_EQ(b.Type, DBTestData::dbSingle);
        else EXPECT_EQ(b.Type, def->Type) << table.Table() << "." << b.Column;
    }
}

}  // namespace

// A binding that names a column its table lacks, or reads it as another
// type, would store or read the wrong thing silently.
TEST(ColumnBindings, EveryBoundColumnIsDefinedWithItsType)
{
    ExpectDefinedWithTheirTypes(CB::TblTest());
    for (int kind : {2, 3, 4, 5, 6, 10}) ExpectDefinedWithTheirTypes(*CB::PerKindTable(kind));
    ExpectDefinedWithTheirTypes(CB::TblTestSetups());
    ExpectDefinedWithTheirTypes(CB::TblHead());
    ExpectDefinedWithTheirTypes(CB::TblCarbDef());
    ExpectDefinedWithTheirTypes(CB::TblMapDef());
    for (const char* t : {"TblByLiftOrDeprData", "TblCarbData", "TblByLiftPitotData"})
        for (const auto& c : CB::ReadingColumns(t)) {
            const auto* def = DBTestData::FindFieldDef(t, c.Column);
            ASSERT_NE(def, nullptr) << t << "." << c.Column;
            EXPECT_EQ(c.Type, def->Type) << t << "." << c.Column;
        }
    // Everything TblTest holds but its key and the unused Dummy is bound.
    EXPECT_EQ(CB::TblTest().size(), DBTestData::FindTableDefinition("TblTest")->Fields.size() - 2);
}

// The booster diameters used to read 0.375 and 0.625 in a test and 0 in the
// catalogue when NULL; both now read the tables' own default, 0.
TEST(ColumnBindings, BoosterDiametersReadTheSameDefaultInATestAndInTheCatalogue)
{
    test::TempDir tmp("brantel-bind");
    const std::string path = tmp.file("BN Tests.mdb");
    ASSERT_TRUE(DBTestData::CreateDefaultTestDatabase(path));
    {
        sqlite::Database d(path);
        d.exec("INSERT INTO TblTest (ID, TestKind) VALUES (7, 6)");
        d.exec("INSERT INTO TblCarbTest (TestID, PrimaryBoosterID, PrimaryBoosterOD, SecondaryBoosterID, "
               "SecondaryBoosterOD) VALUES (7, NULL, NULL, NULL, NULL)");
        d.exec("UPDATE TblCarbDef SET PrimaryBoosterID = NULL, PrimaryBoosterOD = NULL, SecondaryBoosterID = NULL, "
               "SecondaryBoosterOD = NULL, Venturis = NULL");
    }
    FlowTest t;
    t.TestID = 7;
    ASSERT_TRUE(KDDatabase::ReadTest(t, path));
    TestCondition catalogue;
    {
        sqlite::Database d(path, sqlite::OpenMode::ReadOnly);
        auto s = d.prepare("SELECT ID FROM TblCarbDef");
        ASSERT_TRUE(s.step());
        TestSetupPick::CarbDataFromDBtoCondition(d, s.readLong("ID", 0), catalogue);
    }
    for (const TestCondition* c : {&t.Condition, &catalogue}) {
        EXPECT_EQ(c->CarbPrimaryBoosterID, 0.0f);
        EXPECT_EQ(c->CarbPrimaryBoosterOD, 0.0f);
        EXPECT_EQ(c->CarbSecondaryBoosterID, 0.0f);
        EXPECT_EQ(c->CarbSecondaryBoosterOD, 0.0f);
    }
    EXPECT_EQ(catalogue.CarbVenturis, 4);
}
