#pragma once
// The test database schema: every table described by two fixed lists of
// definition strings (columns, then indexes) that serve to create a table,
// to check an existing table, to repair it, and to validate values before
// they are stored. Also the creation, check/repair and compaction of whole
// files (main database, tests files, setups files).
//
// Field definition string: "name,type,attributes,required,position,default,size,allowZeroLength"
//   type 1 Boolean, 2 Byte, 3 Integer, 4 Long, 6 Single, 8 Date, 10 Text, 12 Memo;
//   attributes 1 fixed, 2 variable, 17 fixed + auto-increment.
// Index definition string: "name,primary,unique,column".
//
// How the definitions land in SQLite (the declared type carries what the
// check compares, so a file describes itself):
//   Boolean "BOOLEAN INTEGER" (-1/0), Byte "BYTE INTEGER", Integer "SHORT INTEGER",
//   Long "LONG INTEGER", auto-increment "INTEGER PRIMARY KEY AUTOINCREMENT",
//   Single "SINGLE REAL", Date "DATETIME TEXT" (ISO-8601), Text "VARCHAR(n)",
//   Memo "MEMO TEXT"; texts compare case-insensitively (COLLATE NOCASE).
//   Required is NOT NULL, the default value a DEFAULT clause. Index names
//   are per table in the definitions and per file in SQLite, so an index is
//   stored as "<table>.<name>" (and "<table>.<name>.primary" for a primary
//   index).
#include "platform/Sqlite.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brantel::DBTestData {

enum FieldType {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbSingle = 6,
    dbDate = 8,
    dbText = 10,
    dbMemo = 12,
};

inline constexpr int dbFixedField = 1;
inline constexpr int dbVariableField = 2;
inline constexpr int dbAutoIncrField = 17;

struct FieldDef {
    std::string Name;
    int Type = 0;
    int Attributes = 0;
    bool Required = false;
    int OrdinalPosition = 0;
    std::optional<double> DefaultValue;  // none for Boolean, Date, Text, Memo, auto-increment
    int Size = 0;                        // Text only
    bool AllowZeroLength = false;
    bool AutoIncrement() const { return Attributes == dbAutoIncrField; }
};

struct IndexDef {
    std::string Name;
    bool Primary = false;
    bool Unique = false;
    std::string Column;
};

// Error 23000 "Bad Table Def String" / "Bad Index Def String" when the
// string does not split into exactly 8 / 4 parts.
FieldDef ParseFieldDef(const std::string& def);
IndexDef ParseIndexDef(const std::string& def);

struct TableDefinition {
    std::string Name;
    std::vector<std::string> Fields;
    std::vector<std::string> Indexes;
};

// The 19 tables, in alphabetical order.
const std::vector<TableDefinition>& AllTableDefinitions();
const TableDefinition* FindTableDefinition(const std::string& table);  // case-insensitive
// The column's definition; nullptr when the table or column is not defined.
const FieldDef* FindFieldDef(const std::string& table, const std::string& column);
// The 13 test tables (alphabetical) and the 8 setup tables (alphabetical).
const std::vector<std::string>& TestTableNames();
const std::vector<std::string>& SetupTableNames();

// The value as it is stored in a column of this definition: integers rounded
// half-even into their range (error 6 outside), reals to single precision,
// booleans -1/0, texts bounded by their size (error 3163 when longer),
// required columns refuse NULL (error 3314).
sqlite::Value StoredValue(const FieldDef& field, const sqlite::Value& v);

// SQLite form of one column of a new table.
std::string ColumnSql(const FieldDef& field);
// SQLite name of an index of a table.
std::string IndexSqlName(const std::string& table, const IndexDef& index);

// ---- one table -------------------------------------------------------------

// Creates the table from its definition (replacing one of that name). Shows
// "Error Creating Database Table: <table>" with the number and description
// and returns false on failure.
bool CreateTable(sqlite::Database& db, const std::string& table);

void AddFieldFromDefinition(sqlite::Database& db, const std::string& fieldDef, const std::string& table);
void AddIndexFromDefinition(sqlite::Database& db, const std::string& indexDef, const std::string& table);

// The ways the table differs from its definition, in words; empty when
// every defined column and index is there as defined. Columns and indexes
// the definition does not name (a newer program's) are no difference: the
// repair keeps them, and this program reads and writes the table as well
// with them as without. TableExtras names them.
std::vector<std::string> TableDifferences(sqlite::Database& db, const std::vector<std::string>& fieldDefs,
                                          const std::vector<std::string>& indexDefs, const std::string& table);
std::vector<std::string> TableExtras(sqlite::Database& db, const std::vector<std::string>& fieldDefs,
                                     const std::vector<std::string>& indexDefs, const std::string& table);
bool TableMatchesDefinition(sqlite::Database& db, const std::vector<std::string>& fieldDefs,
                            const std::vector<std::string>& indexDefs, const std::string& table);
// Brings the table into line with its definition. Columns that differ are
// rebuilt with their values converted (a value that does not convert
// becomes NULL, or the column default where the column is required; a text
// longer than its column keeps its first characters); columns and indexes
// the definition does not name stay. All in one savepoint: a failed repair
// changes nothing and returns false.
bool RepairTableToDefinition(sqlite::Database& db, const std::vector<std::string>& fieldDefs,
                             const std::vector<std::string>& indexDefs, const std::string& table);

// ---- files -----------------------------------------------------------------

// Every creation builds the whole file (tables, rows, compaction) under a
// temporary name in the same folder and renames it into place at the end: a
// creation that fails or is killed leaves no file under the name (at most a
// hidden ".<name>.creating-..." file, which the next creation there removes).
// An existing file is never replaced, except an empty one (0 bytes).
bool CreateTestDatabase(const std::string& path, const std::string& password = "");
// Creates the main database with its default rows. activeSetupId receives
// the ID of the "My Head" setup (the active test setup of a new database).
bool CreateDefaultTestDatabase(const std::string& path, long* activeSetupId = nullptr);
bool CreateTestsExportFile(const std::string& path);
bool CreateSetupsExportFile(const std::string& path);
bool FixSetupsExportFile(const std::string& path, bool checkOnly);
bool FixTestsExportFile(const std::string& path, bool checkOnly);
// The same on an open connection (read-write unless checkOnly).
bool FixSetupsExportFile(sqlite::Database& db, bool checkOnly);
bool FixTestsExportFile(sqlite::Database& db, bool checkOnly);

// The message for an empty (0-byte) file where a database was expected.
std::string EmptyFileMessage(const std::string& path);

// ---- default rows of a main database ----------------------------------------

// The default rows a main database cannot do without, in words, when they
// are missing: the TblCompatible row, the custom-name rows of the items 1 to
// 26, and a test setup (the catalogue never lets its last setup go). Tables
// that are missing altogether are left to the table check.
std::vector<std::string> MissingDefaultRows(sqlite::Database& db);
// Puts the missing ones back (an empty catalogue gets the sample map,
// carburetor, head and three setups of a new database) in one transaction;
// returns what was missing.
std::vector<std::string> RestoreDefaultRows(sqlite::Database& db);

// ---- soundness, backup and repair of a whole file ----------------------------

// "ok", or what the engine's check found damaged (quick: PRAGMA quick_check,
// which leaves out the comparison of indexes with their tables).
std::string IntegrityOf(sqlite::Database& db, bool quick);

// Copies the file (one consistent state of it, writers kept out meanwhile)
// to "<path>.<YYYYMMDD-HHMMSS>.bak" beside it and returns that path, or the
// path of an earlier copy holding exactly the same bytes. Throws when no
// copy could be made.
std::string KeepBackupCopy(const std::string& path);
// The same through an open connection, outside any transaction of it.
std::string KeepBackupCopy(sqlite::Database& db);

enum class TableSet { All, Tests, Setups };

struct RepairOutcome {
    bool Ok = false;                    // sound and matching the definitions afterwards
    std::string Integrity;              // "ok", or the damage still found
    std::string BackupPath;             // the copy kept before the first write; "" when nothing was written
    std::vector<std::string> Restored;  // default rows put back (TableSet::All)
};
// The check and repair of a file: the engine's integrity check, the tables
// of the set (and for All the default rows). Nothing is written to a file
// that needs nothing; before the first write a backup copy is kept. A file
// with damaged pages gets its indexes rebuilt (which mends damage in an
// index); when it is still damaged nothing more is written and Ok is false.
// An empty file, a missing or foreign one throws.
RepairOutcome RepairFile(const std::string& path, TableSet set, bool quickIntegrity);
// The same through an open read-write connection to the file.
RepairOutcome RepairFile(sqlite::Database& db, TableSet set, bool quickIntegrity);

// Compacts the file in place (VACUUM, one journalled transaction: a failure
// or a power cut leaves the original contents, and the running program's
// lock stays on the same file). False (no message) on failure and for a file
// that is not a SQLite database, an empty one included.
bool CompactTestDatabase(const std::string& path);
bool CompactTestDatabase(sqlite::Database& db);
// True when compaction would give back enough space to be worth its cost
// (a quarter of the file and at least 1 MiB free).
bool CompactionWorthwhile(const std::string& path);
bool CompactionWorthwhile(sqlite::Database& db);

}  // namespace brantel::DBTestData
