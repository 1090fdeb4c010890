// Schema of the test database: default contents, check and repair of
// tables against their definitions, foreign files, compaction, the lock.
#include "database/DBTestData.h"
#include "database/DatabaseLock.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace brantel;
using namespace brantel::DBTestData;
using sqlite::Database;
namespace fs = std::filesystem;

namespace {

// Fixes the directory prefix for every test in this file; tests build their paths with
// t.file(name) inside it.
struct TempDir : test::TempDir {
    TempDir() : test::TempDir("brantel-db") {}
};

// Steps the query once and reads its first column as an integer, so it serves both for count(*)
// and for reading the single ID of a one-row table. std::get throws std::bad_variant_access if
// that column holds anything other than a long long.
long long Count(Database& db, const std::string& sql)
{
    auto s = db.prepare(sql);
    s.step();
    return std::get<long long>(s.value(0));
}

// Dereferences the lookup directly, so callers pass only table names the definitions hold.
const TableDefinition& Def(const char* name) { return *FindTableDefinition(name); }

}  // namespace

// Field strings with seven or nine comma parts and an index string with three are rejected, each
// with number 23000 and a description that names the kind of string. The eight-part field strings
// below parse.
TEST(SchemaDefinitions, MalformedStringsRaise23000)
{
    struct Case {
        bool field;
        const char* text;
        const char* description;
    };
    for (const Case& c : {Case{true, "Name,10,2,F,1,x,25", "Bad Table Def String"},
                          Case{true, "Name,10,2,F,1,x,25,T,x", "Bad Table Def String"},
                          Case{false, "PrimaryKey,T,T", "Bad Index Def String"}}) {
        try {
            if (c.field) ParseFieldDef(c.text);
            else ParseIndexDef(c.text);
            // Reached only if parsing did not throw.
            FAIL() << c.text;
        } catch (const Error& e) {
            EXPECT_EQ(e.Number, 23000);
            EXPECT_EQ(e.Description, c.description);
        }
    }
    // In an eight-part field string the seventh part gives Size (20) and a final T sets
    // AllowZeroLength.
    auto f = ParseFieldDef("TestName,10,2,F,3,x,20,T");
    EXPECT_EQ(f.Size, 20);
    EXPECT_TRUE(f.AllowZeroLength);
    EXPECT_TRUE(ParseFieldDef("ID,4,17,F,1,,x,x").AutoIncrement());
}

TEST(SchemaDefinitions, TablesAsDescribed)
{
    // These counts pin the definition tables, so any change to a definition needs them updated.
    // The 13 test tables plus 8 setup tables make 21 names against 19 tables, so at least two
    // tables are in both lists.
    EXPECT_EQ(AllTableDefinitions().size(), 19u);
    EXPECT_EQ(Def("TblTest").Fields.size(), 80u);
    EXPECT_EQ(Def("TblCarbTest").Fields.size(), 20u);
    EXPECT_EQ(Def("TblMapDef").Fields.size(), 31u);
    EXPECT_EQ(Def("TblPortMap").Fields.size(), 91u);
    EXPECT_EQ(Def("TblTestSetups").Fields.size(), 66u);
    EXPECT_EQ(FindFieldDef("TblHead", "ExhaustProfileTaper")->Type, dbLong);
    EXPECT_EQ(FindFieldDef("TblHead", "IntakeProfileTaper")->Type, dbSingle);
    EXPECT_EQ(FindFieldDef("TblMapDef", "PlaneCols10")->OrdinalPosition, 64);
    EXPECT_EQ(TestTableNames().size(), 13u);
    EXPECT_EQ(SetupTableNames().size(), 8u);
}

TEST(SchemaDefinitions, StoredValuesFollowColumnTypes)
{
    // CylinderNo accepts 0 to 255 and rounds half to even: 27.5 becomes 28, 26.5 becomes 26, while
    // 256 and -1 throw.
    const FieldDef& byteCol = *FindFieldDef("TblTest", "CylinderNo");
    EXPECT_EQ(std::get<long long>(StoredValue(byteCol, 27.5)), 28);
    EXPECT_EQ(std::get<long long>(StoredValue(byteCol, 26.5)), 26);  // half to even
    EXPECT_THROW(StoredValue(byteCol, 256.0), Error);
    EXPECT_THROW(StoredValue(byteCol, -1.0), Error);
    // A true boolean is stored as -1.
    EXPECT_EQ(std::get<long long>(StoredValue(*FindFieldDef("TblTest", "IsIntake"), 1LL)), -1);
    // A single-precision column stores the double nearest the float value of 29.92, not 29.92
    // itself.
    EXPECT_EQ(std::get<double>(StoredValue(*FindFieldDef("TblTest", "Barometer"), 29.92)), (double)29.92f);
    try {
        // Name allows 30 characters, so 31 raise error 3163 here. The repair below truncates
        // instead.
        StoredValue(*FindFieldDef("TblCustomer", "Name"), std::string(31, 'x'));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Number, 3163);
    }
    // Width counts characters, not bytes.
    EXPECT_NO_THROW(
        StoredValue(*FindFieldDef("TblTest", "Time"), std::string("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9")));
    // An empty value for TestKind is rejected.
    EXPECT_THROW(StoredValue(*FindFieldDef("TblTest", "TestKind"), sqlite::Value{}), Error);
}

// Beyond matching every definition, the fresh database must hold exactly these row counts. Its
// three setups, ordered by ID, are head, carb and map; the first is the active one reported
// through `active`.
TEST(DefaultDatabase, ExactContents)
{
    TempDir t;
    std::string path = t.file("BN Tests.mdb");
    long active = 0;
    ASSERT_TRUE(CreateDefaultTestDatabase(path, &active));
    Database db(path);
    for (const auto& def : AllTableDefinitions())
        EXPECT_TRUE(TableMatchesDefinition(db, def.Fields, def.Indexes, def.Name)) << def.Name;
    struct Rows {
        const char* table;
        long long n;
    };
    for (Rows r : {Rows{"TblTestSetups", 3}, Rows{"TblHead", 1}, Rows{"TblCarbDef", 1}, Rows{"TblMapDef", 1},
                   Rows{"TblCustomNames", 26}, Rows{"TblCompatible", 1}, Rows{"TblTest", 0}, Rows{"TblCustomer", 0},
                   Rows{"TblOperator", 0}})
        EXPECT_EQ(Count(db, std::string("SELECT count(*) FROM ") + r.table), r.n) << r.table;
    // All 26 custom names exist, numbered 1 to 26, with no name set.
    EXPECT_EQ(Count(db, "SELECT count(*) FROM TblCustomNames WHERE Name IS NULL AND ItemNo BETWEEN 1 AND 26"), 26);

    auto s = db.prepare("SELECT * FROM TblTestSetups ORDER BY ID");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.readLong("ID", 0), active);
    EXPECT_EQ(s.readText("TestName", ""), "My Head");
    EXPECT_EQ(s.readLong("TestKind", 0), 5);
    // Compared as floats because 1.2 is not exact in single precision.
    EXPECT_FLOAT_EQ((float)s.readSingle("Lift24", 0), 1.2f);
    EXPECT_TRUE(s.readBool("IsIntake", false));
    EXPECT_TRUE(s.readBool("SwirlOn", false));
    EXPECT_FALSE(s.readBool("TumbleOn", true));
    EXPECT_EQ(s.readSingle("FudgeFactor", 0), 1.0);
    long long head = s.readLong("HeadID", 0);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.readText("TestName", ""), "My Carb");
    EXPECT_EQ(s.readSingle("Lift6", 0), 30.0);
    // The fallback of -1 makes sure the 0.0 came from the row, not from a missing value.
    EXPECT_EQ(s.readSingle("Lift7", -1), 0.0);
    // TblCarbDef has one row, so Count returns its ID.
    EXPECT_EQ(s.readLong("CarbID", 0), Count(db, "SELECT ID FROM TblCarbDef"));
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.readText("TestName", ""), "My Map");
    EXPECT_EQ(s.readLong("MapID", 0), Count(db, "SELECT ID FROM TblMapDef"));
    // The map setup uses the same head as the first setup.
    EXPECT_EQ(s.readLong("HeadID", 0), head);

    auto m = db.prepare("SELECT * FROM TblMapDef");
    ASSERT_TRUE(m.step());
    EXPECT_EQ(m.readLong("PlaneKind1", -1), 2);
    EXPECT_EQ(m.readLong("PlaneCols2", -1), 4);
    EXPECT_EQ(m.readLong("PlaneRows3", -1), 6);
    EXPECT_EQ(m.readLong("PlaneKind10", -1), 0);
    EXPECT_EQ(m.readLong("PlaneRows10", -1), 2);
    auto h = db.prepare("SELECT * FROM TblHead");
    ASSERT_TRUE(h.step());
    EXPECT_EQ(h.readText("ModelNo", ""), "SH-44");
    EXPECT_FLOAT_EQ((float)h.readSingle("ExhaustXArea4", 0), 3.3f);
    EXPECT_EQ(h.readSingle("IntakeSeatWidth", -1), 0.0);
    auto c = db.prepare("SELECT * FROM TblCarbDef");
    ASSERT_TRUE(c.step());
    EXPECT_EQ(c.readText("Mfg", ""), "ABC Manufacturing");
    EXPECT_FLOAT_EQ((float)c.readSingle("JetSize", 0), 0.03f);
    EXPECT_FALSE(c.readBool("JetMethod", true));
}

TEST(DefaultDatabase, ExistingFileIsNotOverwritten)
{
    TempDir t;
    std::string path = t.file("x.mdb");
    std::ofstream(path) << "precious";
    // Collects the messages shown while the guard is alive, so the test can check them.
    CapturingMessages msgs;
    ScopedMessages guard(msgs);
    EXPECT_FALSE(CreateTestDatabase(path));
    EXPECT_EQ(test::ReadFile(path), "precious");
    ASSERT_EQ(msgs.Shown.size(), 1u);
    // rfind with position 0 checks that the text starts with this prefix, which includes the error
    // number 3204.
    EXPECT_EQ(msgs.Shown[0].Text.rfind("Error Creating Database File.\r3204\r", 0), 0u);
}

// A file that starts like a Jet database (a 2048-byte header with the marker at offset 4) fails to
// open with a not-a-database error that mentions Jet. The check and the compaction refuse it, and
// its bytes stay unchanged. A file of arbitrary bytes is refused in the same way.
TEST(ForeignFiles, OldJetFileIsRefusedAndLeftAlone)
{
    TempDir t;
    std::string path = t.file("old.mdb");
    std::string jet(2048, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    {
        std::ofstream(path, std::ios::binary) << jet;
    }
    try {
        Database db(path);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Number, sqlite::kErrNotADatabase);
        EXPECT_NE(e.Description.find("Jet"), std::string::npos);
    }
    EXPECT_THROW(FixTestsExportFile(path, false), Error);
    EXPECT_FALSE(CompactTestDatabase(path));
    EXPECT_EQ(test::ReadFile(path), jet);

    std::string junk = t.file("junk.mdb");
    {
        std::ofstream(junk, std::ios::binary) << std::string(4096, 'j');
    }
    EXPECT_THROW(FixSetupsExportFile(junk, true), Error);
    EXPECT_EQ(test::ReadFile(junk), std::string(4096, 'j'));
}

// Each test gets a fresh directory and a newly created database; an ASSERT that fails in SetUp
// stops the test before its body runs.
class RepairTest : public ::testing::Test {
protected:
    TempDir t;
    std::string path = t.file("repair.mdb");
    void SetUp() override { ASSERT_TRUE(CreateTestDatabase(path)); }
};

// A newer program's column and index are no fault: the check passes, the
// repair keeps them with their values, and the two agree.
TEST_F(RepairTest, ExtraColumnOfNewerProgramPassesCheckAndRepairAlike)
{
    Database db(path);
    // Indexes are named "Table.Column"; TableExtras reports this one as "extra index Extra".
    db.exec("ALTER TABLE TblTest ADD COLUMN Extra LONG INTEGER");
    db.exec("CREATE INDEX \"TblTest.Extra\" ON TblTest (Extra)");
    db.exec("INSERT INTO TblTest (TestKind, Extra) VALUES (5, 42)");
    const auto& d = Def("TblTest");
    EXPECT_TRUE(TableMatchesDefinition(db, d.Fields, d.Indexes, "TblTest"));
    EXPECT_TRUE(RepairTableToDefinition(db, d.Fields, d.Indexes, "TblTest"));
    EXPECT_TRUE(TableMatchesDefinition(db, d.Fields, d.Indexes, "TblTest"));
    // Extras do not count as differences, but TableExtras still lists them.
    EXPECT_TRUE(TableDifferences(db, d.Fields, d.Indexes, "TblTest").empty());
    EXPECT_EQ(TableExtras(db, d.Fields, d.Indexes, "TblTest"),
              (std::vector<std::string>{"extra column Extra", "extra index Extra"}));
    // The value 42 survives the repair.
    EXPECT_EQ(Count(db, "SELECT Extra FROM TblTest"), 42);
}

TEST_F(RepairTest, MissingAndDifferingColumnsRebuiltWithValuesKept)
{
    {
        Database db(path);
        // An older TblCustomer: no Inactive column, a wider Name, Phone as a number.
        db.exec("DROP TABLE TblCustomer");
        db.exec("CREATE TABLE TblCustomer (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(40) COLLATE NOCASE, "
                "Phone LONG INTEGER DEFAULT 0, Fax VARCHAR(25) COLLATE NOCASE, Extra1 VARCHAR(40) COLLATE NOCASE, "
                "Extra2 VARCHAR(40) COLLATE NOCASE, Legacy MEMO TEXT)");
        db.exec("CREATE INDEX \"TblCustomer.Legacy\" ON TblCustomer (Legacy)");
        // Row 9 is inserted and then deleted, so the AUTOINCREMENT sequence reaches 9 with no row
        // left to show it.
        db.exec("INSERT INTO TblCustomer (ID, Name, Phone, Legacy) VALUES (3, 'O''Brien Racing', 5551234, 'keep')");
        db.exec("INSERT INTO TblCustomer (ID, Name, Phone) VALUES (9, 'A name that is much longer than thirty', 7)");
        db.exec("DELETE FROM TblCustomer WHERE ID = 9");
        // This name has 34 characters; the definition allows 30.
        db.exec("INSERT INTO TblCustomer (ID, Name) VALUES (5, 'Thirty-five characters long name..')");
        const auto& d = Def("TblCustomer");
        auto diffs = TableDifferences(db, d.Fields, d.Indexes, "TblCustomer");
        EXPECT_GE(diffs.size(), 4u);
        ASSERT_TRUE(RepairTableToDefinition(db, d.Fields, d.Indexes, "TblCustomer"));
        // After the repair no differences are left; only the extra column and index remain.
        EXPECT_TRUE(TableDifferences(db, d.Fields, d.Indexes, "TblCustomer").empty());
        // Only what the definition does not name is left.
        EXPECT_EQ(TableExtras(db, d.Fields, d.Indexes, "TblCustomer"),
                  (std::vector<std::string>{"extra column Legacy", "extra index Legacy"}));
    }
    // Reopened, so the checks read what the repair wrote to the file.
    Database db(path);
    auto s = db.prepare("SELECT * FROM TblCustomer ORDER BY ID");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.readLong("ID", 0), 3);
    EXPECT_EQ(s.readText("Name", ""), "O'Brien Racing");
    // The number in Phone comes back as the text "5551234", because the rebuilt column is a text
    // column.
    EXPECT_EQ(s.readText("Phone", ""), "5551234");
    EXPECT_EQ(s.readText("Legacy", ""), "keep");
    // The Inactive column added by the repair is NULL for rows that were kept.
    EXPECT_TRUE(s.isNull(s.columnIndex("Inactive")));
    ASSERT_TRUE(s.step());
    // The 34-character name is cut to its first 30 characters, not rejected.
    EXPECT_EQ(s.readText("Name", ""), "Thirty-five characters long na");
    // The ID given to the deleted row is not handed out again.
    db.exec("INSERT INTO TblCustomer (Name) VALUES ('new')");
    // The sequence kept through the rebuild makes the next ID 10, not 6.
    EXPECT_EQ(db.lastInsertId(), 10);
    EXPECT_EQ(Count(db, "SELECT count(*) FROM sqlite_master WHERE name = 'TblCustomer.Legacy'"), 1);
}

// An index with the expected name but a different column and uniqueness fails the check, and the
// repair replaces it with the defined one.
TEST_F(RepairTest, DifferingIndexReplaced)
{
    Database db(path);
    db.exec("DROP INDEX \"TblTest.Date\"");
    db.exec("CREATE UNIQUE INDEX \"TblTest.Date\" ON TblTest (TestName)");
    const auto& d = Def("TblTest");
    EXPECT_FALSE(TableMatchesDefinition(db, d.Fields, d.Indexes, "TblTest"));
    EXPECT_TRUE(RepairTableToDefinition(db, d.Fields, d.Indexes, "TblTest"));
    EXPECT_TRUE(TableMatchesDefinition(db, d.Fields, d.Indexes, "TblTest"));
}

// With true the call only checks: a tests file passes the tests check and fails the setups check.
// Once TblCustomer is dropped, the check fails. The call with false rebuilds the file, after which
// the check passes again.
TEST(ExportFiles, MissingTableCreatedInRepairMode)
{
    TempDir t;
    std::string path = t.file("tests.mdb");
    ASSERT_TRUE(CreateTestsExportFile(path));
    EXPECT_TRUE(FixTestsExportFile(path, true));
    EXPECT_FALSE(FixSetupsExportFile(path, true));
    {
        Database db(path);
        db.exec("DROP TABLE TblCustomer");
        db.exec("UPDATE TblCompatible SET Version = 42");
    }
    EXPECT_FALSE(FixTestsExportFile(path, true));
    EXPECT_TRUE(FixTestsExportFile(path, false));
    EXPECT_TRUE(FixTestsExportFile(path, true));

    std::string setups = t.file("setups.mdb");
    ASSERT_TRUE(CreateSetupsExportFile(setups));
    {
        Database db(setups);
        db.exec("DELETE FROM TblCompatible");
        // A setups file holds the eight setup tables; an empty TblCompatible still passes the
        // check.
        EXPECT_EQ(db.tableNames().size(), 8u);
    }
    EXPECT_TRUE(FixSetupsExportFile(setups, true));
}

// 3000 rows of about 1000 bytes each (roughly 3 MB), then all but the first 10 deleted, leave
// mostly free pages. Compaction must shrink the file below a quarter of its size, keep the 10 rows
// and pass the integrity check.
TEST(Compaction, GivesBackSpaceAndKeepsData)
{
    TempDir t;
    std::string path = t.file("c.mdb");
    ASSERT_TRUE(CreateDefaultTestDatabase(path));
    {
        Database db(path);
        sqlite::Transaction tr(db);
        auto ins = db.prepare("INSERT INTO TblTest (TestKind, Notes) VALUES (5, ?)");
        for (int i = 0; i < 3000; ++i) {
            ins.bind(1, std::string(1000, 'n'));
            ins.run();
        }
        db.exec("DELETE FROM TblTest WHERE ID > 10");
        tr.commit();
    }
    EXPECT_TRUE(CompactionWorthwhile(path));
    auto before = fs::file_size(path);
    // Compaction runs while this process holds the lock, and the lock must still be held
    // afterwards.
    ASSERT_TRUE(DatabaseLock::Acquire(path) == DatabaseLock::Result::Acquired);
    EXPECT_TRUE(CompactTestDatabase(path));
    EXPECT_TRUE(DatabaseLock::HeldFor(path));
    DatabaseLock::Release();
    EXPECT_LT(fs::file_size(path), before / 4);
    EXPECT_FALSE(CompactionWorthwhile(path));
    Database db(path);
    EXPECT_EQ(Count(db, "SELECT count(*) FROM TblTest"), 10);
    EXPECT_EQ(db.integrityCheck(), "ok");
}

// Within one process a second Acquire reports AlreadyHeld, and HeldByOther is false for the holder
// itself. A forked child that releases its inherited handle sees the parent's lock as held by
// another process. After the parent releases it, no one holds it.
TEST(MainDatabaseLock, SecondProcessCannotTakeIt)
{
    TempDir t;
    std::string path = t.file("lock.mdb");
    ASSERT_TRUE(CreateTestDatabase(path));
    ASSERT_EQ(DatabaseLock::Acquire(path), DatabaseLock::Result::Acquired);
    EXPECT_EQ(DatabaseLock::Acquire(path), DatabaseLock::Result::AlreadyHeld);
    EXPECT_FALSE(DatabaseLock::HeldByOther(path));
    pid_t pid = fork();
    if (pid == 0) {
        DatabaseLock::Release();  // the child's inherited handle is the parent's claim, not its own
        bool other = DatabaseLock::HeldByOther(path);
        // The exit status carries the child's answer back to the parent: 0 when it saw the lock
        // held by another process.
        _exit(other ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    DatabaseLock::Release();
    EXPECT_FALSE(DatabaseLock::HeldByOther(path));
}
