/*
 * Copies the setup catalogue from one database file into another and decides whether a file chosen
 * as an export destination may be used. CopyTestSetups runs everything inside one transaction on
 * the destination. It first copies the head, map and carburetor definitions, keeping each table's
 * old-to-new ID map. It then copies the test setups with their references rewritten through those
 * maps, copies the plain tables, merges customers by name and commits. ExistingDestination and
 * MissingDestination turn a DBTestData check or create function plus the user's answers into a
 * FileDecision, and InstallDatabaseFileRules attaches them to the two export destination kinds.
 */
#include "database/SetupTransfer.h"

#include <filesystem>
#include <map>
#include <vector>

#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "shell/FileNameDialog.h"

namespace brantel::DBTestData {

using sqlite::Database;
using sqlite::Statement;
using sqlite::Value;

namespace {

using IdMap = std::map<long long, long long>;

bool IsAutoIncrement(const std::string& table, const std::string& column)
{
    // A column without a field definition counts as an ordinary column and is copied.
    const FieldDef* f = FindFieldDef(table, column);
    return f && f->AutoIncrement();
}

// Copies every row of the table, all columns but auto-increment ones, by
// name (a column the destination lacks is an error). Returns old ID -> new
// ID when the table has an auto-increment ID. `remap` rewrites columns of
// each row before it is written.
IdMap CopyTableRows(Database& src, Database& dst, const std::string& table,
                    const std::map<std::string, const IdMap*>& remap = {})
{
    // The destination table is emptied inside the caller's transaction, so a failure later in the
    // copy rolls this delete back as well.
    dst.exec("DELETE FROM " + sqlite::QuoteId(table));
    Statement rows = src.prepare("SELECT * FROM " + sqlite::QuoteId(table));
    std::vector<int> copied;
    std::string columns, marks;
    // Stays -1 when the table has no auto-increment column; then no ID map is built and the
    // returned map is empty.
    int idPos = -1;
    for (int i = 0; i < rows.columnCount(); ++i) {
        const std::string name = rows.columnName(i);
        if (IsAutoIncrement(table, name)) {
            idPos = i;
            continue;
        }
        copied.push_back(i);
        columns += (columns.empty() ? "" : ", ") + sqlite::QuoteId(name);
        marks += marks.empty() ? "?" : ", ?";
    }
    // Every non-ID column gets a "?" in source column order, and the loop below binds them as 1..n
    // in that same order.
    Statement insert = dst.prepare("INSERT INTO " + sqlite::QuoteId(table) + " (" + columns + ") VALUES (" + marks +
                                   ")");
    IdMap ids;
    while (rows.step()) {
        int n = 1;
        for (int i : copied) {
            Value v = rows.value(i);
            // Only integer values are rewritten; a null, text or unmapped ID passes through
            // unchanged. For example, with heads {7 -> 3}, a setup's HeadID 7 is written as 3,
            // while HeadID 9 stays 9.
            auto m = remap.find(rows.columnName(i));
            if (m != remap.end())
                if (auto* old = std::get_if<long long>(&v)) {
                    auto found = m->second->find(*old);
                    if (found != m->second->end()) v = found->second;
                }
            insert.bind(n++, v);
        }
        insert.run();
        // Resetting lets the prepared insert run again for the next row; every mark is rebound
        // each time, so no value carries over.
        insert.reset();
        // A null source ID is read as 0, so the new rowid is keyed under 0.
        if (idPos >= 0) ids[rows.readLong(idPos, 0)] = dst.lastInsertId();
    }
    return ids;
}

// Adds the source's customers whose names the destination does not have.
void MergeCustomers(Database& src, Database& dst)
{
    Statement rows = src.prepare("SELECT * FROM TblCustomer ORDER BY ID");
    // The lookup runs on the destination connection, which sees its own uncommitted inserts. Two
    // source customers with the same name therefore add only the first of them.
    Statement find = dst.prepare("SELECT 1 FROM TblCustomer WHERE Name = ? LIMIT 1");
    while (rows.step()) {
        // Reset before rebinding, because the previous row's step left the statement mid-result.
        find.reset();
        find.bind(1, rows.value("Name"));
        if (find.step()) continue;
        std::string columns, marks;
        std::vector<Value> values;
        for (int i = 0; i < rows.columnCount(); ++i) {
            if (IsAutoIncrement("TblCustomer", rows.columnName(i))) continue;
            columns += (columns.empty() ? "" : ", ") + sqlite::QuoteId(rows.columnName(i));
            marks += marks.empty() ? "?" : ", ?";
            values.push_back(rows.value(i));
        }
        // The insert is prepared for each added customer because its column list is built from
        // that row.
        Statement insert = dst.prepare("INSERT INTO TblCustomer (" + columns + ") VALUES (" + marks + ")");
        for (size_t i = 0; i < values.size(); ++i) insert.bind(int(i) + 1, values[i]);
        insert.run();
    }
}

}  // namespace

bool SameDatabaseFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // equivalent sets ec and yields false when either path does not exist, so a destination not
    // yet created is never treated as the source.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool CopyTestSetups(const std::string& sourcePath, const std::string& destPath)
{
    ETracker trk("DBTestData", "CopyTestSetups");
    try {
        if (SameDatabaseFile(sourcePath, destPath))
            throw Error(sqlite::kErrEngine, "The source and the destination are the same file: " + destPath);
        Database src(sourcePath, sqlite::OpenMode::ReadOnly);
        Database dst(destPath);
        sqlite::Transaction tx(dst);
        // Definitions are copied before the setups so that the three ID maps exist when
        // TblTestSetups is rewritten.
        const IdMap heads = CopyTableRows(src, dst, "TblHead");
        const IdMap maps = CopyTableRows(src, dst, "TblMapDef");
        const IdMap carbs = CopyTableRows(src, dst, "TblCarbDef");
        CopyTableRows(src, dst, "TblTestSetups", {{"HeadID", &heads}, {"CarbID", &carbs}, {"MapID", &maps}});
        // These tables carry no references to renumber and are copied as they are.
        for (const char* table : {"TblCustomNames", "TblCompatible", "TblOperator"}) CopyTableRows(src, dst, table);
        MergeCustomers(src, dst);
        tx.commit();
        return true;
    } catch (const Error& e) {
        // The error is reported here in full, so the trace frames gathered so far are dropped.
        ErrorTrace().Clear();
        ErrorBox("Error while copying test setups\r" + std::to_string(e.Number) + "\r" + e.Description);
        return false;
    }
}

}  // namespace brantel::DBTestData

namespace brantel::SetupTransfer {

namespace {

bool Yes(const std::string& text)
{
    return QuestionBox(text, MessageButtons::YesNo, MessageAnswer::No) == MessageAnswer::Yes;
}

// An existing destination: matching tables are confirmed, differing ones
// repaired after the warning. `fix` checks (true) or repairs (false).
FileDecision ExistingDestination(const std::string& path, bool (*fix)(const std::string&, bool),
                                 const std::string& confirm, const std::string& repairQuestion)
{
    try {
        if (sqlite::ProbeFile(path) != sqlite::FileKind::Sqlite)
            throw Error(sqlite::kErrNotADatabase, sqlite::ForeignFileMessage(path, sqlite::ProbeFile(path)));
        // fix(path, true) only checks the tables. Answering No to the confirmation sends the user
        // back to the file dialog instead of failing.
        if (fix(path, true)) return Yes(confirm) ? FileDecision::Accept : FileDecision::ShowAgain;
        if (!Yes(repairQuestion)) return FileDecision::ShowAgain;
        // The repair runs only after the warning was accepted; a failed repair also reopens the
        // dialog.
        return fix(path, false) ? FileDecision::Accept : FileDecision::ShowAgain;
    } catch (const Error& e) {
        ErrorTrace().Clear();
        ErrorBox(e.Description);
        return FileDecision::ShowAgain;
    }
}

FileDecision MissingDestination(const std::string& path, bool (*create)(const std::string&))
{
    Beep();
    // The question defaults to No, so dismissing it leaves the file uncreated.
    if (!Yes("Create new file?")) return FileDecision::ShowAgain;
    bool made = false;
    try {
        made = create(path);
    } catch (const Error&) {
        ErrorTrace().Clear();
    }
    if (made) return FileDecision::Accept;
    ErrorBox("Error while creating new file.");
    return FileDecision::ShowAgain;
}

}  // namespace

void InstallDatabaseFileRules()
{
    auto& rules = FileKindRules();
    auto& tests = rules[kFileExportTestsDestination];
    tests.OnExisting = [](const std::string& path) {
        return ExistingDestination(path, &DBTestData::FixTestsExportFile, "Add tests to existing file?",
                                   "That file does not have the required structures.  Add structures and store "
                                   "tests?\rWarning:  This may delete data already in this file!");
    };
    tests.OnMissing = [](const std::string& path) {
        return MissingDestination(path, &DBTestData::CreateTestsExportFile);
    };
    auto& setups = rules[kFileExportSetupsDestination];
    setups.OnExisting = [](const std::string& path) {
        return ExistingDestination(path, &DBTestData::FixSetupsExportFile, "Overwrite Setups in Existing File?",
                                   "That file does not have the required structures.  Add structures and store "
                                   "setups?\rWarning:  This will delete setups already in this file!");
    };
    setups.OnMissing = [](const std::string& path) {
        return MissingDestination(path, &DBTestData::CreateSetupsExportFile);
    };
}

bool ExportSetups(const AppState& state, const std::string& destPath)
{
    if (!DBTestData::CopyTestSetups(state.TestDatabasePath, destPath)) return false;
    InformationBox("Setup Transfer Completed");
    return true;
}

bool ImportSetups(AppState& state, const std::string& sourcePath)
{
    if (!DBTestData::CopyTestSetups(sourcePath, state.TestDatabasePath)) return false;
    // The catalogue came with its own custom data names.
    KDDatabase::ReadCustomDataNames(state.TestDatabasePath);
    InformationBox("Setup Transfer Completed");
    return true;
}

}  // namespace brantel::SetupTransfer
