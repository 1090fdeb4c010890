// Customer, operator and custom-name editors: OK stores, Cancel leaves the
// file as it was, the delete guard, names too long for their column.
#include "database/CatalogEditors.h"
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace brantel;
using sqlite::Database;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh default database with three customers in mixed case and order, two
// operators, and one test row that names customer 3 and operator Bob.
struct TempDb {
    test::TempDir tmp{"brantel-cat"};
    std::string path = tmp.file("BN Tests.mdb");
    TempDb()
    {
        EXPECT_TRUE(DBTestData::CreateDefaultTestDatabase(path));
        Database db(path);
        db.exec("INSERT INTO TblCustomer (ID, Name, Phone) VALUES (1, 'Zeta', '1'), (2, 'acme', '2'), (3, 'Mid', '3')");
        db.exec("INSERT INTO TblOperator (Name, Inactive) VALUES ('Bob', 0), ('Ann', 0)");
        db.exec("INSERT INTO TblTest (TestKind, CustomerID, Operator) VALUES (5, 3, 'Bob')");
    }
    // Runs one query and returns the first column of its first row, which must be an integer.
    long long count(const std::string& sql)
    {
        Database db(path);
        auto s = db.prepare(sql);
        s.step();
        return std::get<long long>(s.value(0));
    }
};

std::vector<std::string> Names(const CatalogEditor& e)
{
    std::vector<std::string> v;
    for (const auto& x : e.Entries()) v.push_back(x.Name);
    return v;
}

}  // namespace

TEST(CustomerEditor, CancelLeavesTableAndOkStores)
{
    TempDb db;
    {
        CatalogEditor ed(CatalogEditor::Kind::Customers, db.path);
        // Entries are sorted by name ignoring case, and the first one is current.
        EXPECT_EQ(Names(ed), (std::vector<std::string>{"acme", "Mid", "Zeta"}));
        EXPECT_EQ(ed.Current(), 0);
        // Leaving the box with a name that is not in the list returns false; Add then trims the
        // name and makes the new entry current.
        EXPECT_FALSE(ed.LeaveNameBox("  O'Brien Racing ", ed.CurrentFields()));
        ed.Add("  O'Brien Racing ", ed.CurrentFields());
        EXPECT_EQ(ed.Entries()[(size_t)ed.Current()].Name, "O'Brien Racing");
        // destroyed without Commit: Cancel
    }
    // The editor was destroyed without Commit, so the table still holds its three rows.
    EXPECT_EQ(db.count("SELECT count(*) FROM TblCustomer"), 3);

    CatalogEditor ed(CatalogEditor::Kind::Customers, db.path);
    // Name matching ignores case, so "ZETA" selects Zeta at index 2.
    EXPECT_TRUE(ed.LeaveNameBox("ZETA", ed.CurrentFields()));
    EXPECT_EQ(ed.Current(), 2);
    CatalogFields shown = ed.CurrentFields();
    shown.Phone = "555-0100";
    shown.Inactive = true;
    ed.Select(0, shown);  // selecting another writes the shown fields back
    EXPECT_EQ(ed.Entries()[2].Fields.Phone, "555-0100");
    ed.Add("O'Brien Racing", ed.CurrentFields());
    ed.Commit(ed.CurrentFields());
    EXPECT_EQ(db.count("SELECT count(*) FROM TblCustomer WHERE Name = 'O''Brien Racing'"), 1);
    // A checked Inactive is stored as -1.
    EXPECT_EQ(db.count("SELECT Inactive FROM TblCustomer WHERE ID = 1"), -1);
}

TEST(CustomerEditor, DeleteGuardAndReplacementSelection)
{
    TempDb db;
    CatalogEditor ed(CatalogEditor::Kind::Customers, db.path);
    ASSERT_TRUE(ed.LeaveNameBox("Mid", ed.CurrentFields()));
    // Mid is named by the test row, so deleting it returns the warning and the entry stays.
    auto warning = ed.DeleteCurrent();
    ASSERT_TRUE(warning.has_value());
    EXPECT_EQ(*warning, CatalogEditor::kCustomerHasTests);
    EXPECT_EQ(ed.Entries().size(), 3u);

    ASSERT_TRUE(ed.LeaveNameBox("Zeta", ed.CurrentFields()));
    EXPECT_FALSE(ed.DeleteCurrent().has_value());
    EXPECT_EQ(ed.Current(), 1);  // the last was deleted: the previous takes its place
    ed.Commit(ed.CurrentFields());
    EXPECT_EQ(db.count("SELECT count(*) FROM TblCustomer"), 2);
}

TEST(CustomerEditor, NameTooLongIsRefusedAndNothingStored)
{
    TempDb db;
    CatalogEditor ed(CatalogEditor::Kind::Customers, db.path);
    // 31 characters are more than the name column holds.
    ed.Add(std::string(31, 'x'), ed.CurrentFields());
    try {
        ed.Commit(ed.CurrentFields());
        FAIL();
    } catch (const Error& e) {
        // Commit throws the field-too-small error, and the count below shows that none of the
        // editor's changes were written.
        EXPECT_EQ(e.Number, sqlite::kErrFieldTooSmall);
    }
    EXPECT_EQ(db.count("SELECT count(*) FROM TblCustomer"), 3);
}

TEST(OperatorEditor, DeletesEvenWhenTestsNameTheOperator)
{
    TempDb db;
    CatalogEditor ed(CatalogEditor::Kind::Operators, db.path);
    EXPECT_EQ(Names(ed), (std::vector<std::string>{"Ann", "Bob"}));
    ASSERT_TRUE(ed.LeaveNameBox("bob", ed.CurrentFields()));
    // Operators have no delete guard, so Bob is removed even though a test names him.
    EXPECT_FALSE(ed.DeleteCurrent().has_value());
    ed.Add("Cy", ed.CurrentFields());
    // The fields passed to Commit are written to the current entry, Cy, with Inactive set.
    ed.Commit(CatalogFields{{}, {}, {}, {}, true});
    EXPECT_EQ(db.count("SELECT count(*) FROM TblOperator WHERE Name = 'Bob'"), 0);
    EXPECT_EQ(db.count("SELECT Inactive FROM TblOperator WHERE Name = 'Cy'"), -1);
    EXPECT_EQ(db.count("SELECT count(*) FROM TblOperator"), 2);
}

TEST(CustomNamesEditor, LengthRuleAndCommit)
{
    TempDb db;
    struct Case {
        std::string text;
        bool ok;
    };
    // The limit is 20 characters, with trailing spaces ignored.
    for (const Case& c : {Case{std::string(20, 'a'), true}, Case{std::string(20, 'a') + "   ", true},
                          Case{std::string(21, 'a'), false}})
        EXPECT_EQ(CustomNamesEditor::FieldLeaveOk(c.text), c.ok) << c.text;
    EXPECT_EQ(CustomNamesEditor::FieldCaption(26), "Custom Data Z");
    CustomNamesEditor ed(db.path);
    std::vector<std::string> texts(26);
    texts[0] = "Cam lobe";
    // A 25-character text goes to Commit without passing FieldLeaveOk and is read back cut to 20.
    texts[25] = std::string(25, 'z');
    ed.Commit(texts);
    // The cached names are cleared first so the values below come from the file; entry n of the
    // committed list is read back as name n+1.
    KDDatabase::CustomDataNames().fill("");
    KDDatabase::ReadCustomDataNames(db.path);
    EXPECT_EQ(KDDatabase::CustomDataNames()[1], "Cam lobe");
    EXPECT_EQ(KDDatabase::CustomDataNames()[26], std::string(20, 'z'));
}
