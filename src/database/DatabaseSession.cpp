/*
 * Wraps one database connection with caches of each table's column names and of the SELECT
 * statements built from them, and with the transaction rules for single operations and batches.
 * Tables are keyed by upper-case name, so spellings differing in case share one entry, and the
 * caches are only emptied by forgetTables. An Operation runs in its own transaction, in a
 * savepoint inside an outer transaction, or, inside an all-or-nothing batch, directly in the
 * batch's transaction. One left without done() rolls back its part, and in such a batch it breaks
 * the whole batch.
 */
#include "database/DatabaseSession.h"

#include <algorithm>
#include <cctype>

namespace brantel {

namespace {

std::string Upper(std::string s)
{
    for (auto& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

}  // namespace

DatabaseSession::DatabaseSession(const std::string& path, sqlite::OpenMode mode) : db_(path, mode) {}

const std::vector<std::string>& DatabaseSession::columnsOf(const std::string& table)
{
    const std::string key = Upper(table);
    auto it = columns_.find(key);
    if (it != columns_.end()) return it->second;
    std::vector<std::string> names;
    sqlite::Statement s = db_.prepare("SELECT name FROM pragma_table_info(?)");
    s.bind(1, table);
    while (s.step()) names.push_back(s.readText(0, ""));
    return columns_.emplace(key, std::move(names)).first->second;
}

bool DatabaseSession::hasColumn(const std::string& table, const std::string& column)
{
    const std::string want = Upper(column);
    const auto& names = columnsOf(table);
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return Upper(n) == want; });
}

const DatabaseSession::Select& DatabaseSession::select(const std::string& table,
                                                       const std::vector<std::string>& columns, const std::string& tail)
{
    // Table is upper-cased but tail and column names are kept as given: table t, tail "WHERE ID=?"
    // and columns A, B give "T|WHERE ID=?|A|B".
    std::string key = Upper(table) + "|" + tail;
    for (const auto& c : columns) key += "|" + c;
    auto it = selects_.find(key);
    if (it != selects_.end()) return it->second;
    Select plan;
    std::string list;
    int next = 0;
    // Positions maps each requested column to its place in the result row, or -1 when the table
    // lacks it: columns A, X, B with X missing give positions 0, -1, 1 and the list A, B.
    for (const auto& c : columns) {
        if (!hasColumn(table, c)) {
            plan.Positions.push_back(-1);
            continue;
        }
        list += (next ? ", " : "") + sqlite::QuoteId(c);
        plan.Positions.push_back(next++);
    }
    // A table without any of the columns still tells whether the row is there.
    if (next == 0) list = "rowid";
    plan.Sql = "SELECT " + list + " FROM " + sqlite::QuoteId(table) + (tail.empty() ? "" : " " + tail);
    return selects_.emplace(key, std::move(plan)).first->second;
}

void DatabaseSession::forgetTables()
{
    columns_.clear();
    selects_.clear();
}

DatabaseSession::Batch::Batch(DatabaseSession& session, Failure failure) : session_(session), tx_(session.db_)
{
    // Marks the session as batching so that Operations see it; the destructor clears the mark
    // again whether or not commit ran.
    session_.batch_ = BatchState{failure, false};
}

DatabaseSession::Batch::~Batch() { session_.batch_.reset(); }

void DatabaseSession::Batch::commit()
{
    // A broken batch has already had its transaction rolled back by a failed Operation, so
    // committing it is refused.
    if (session_.batch_ && session_.batch_->Broken)
        throw Error(sqlite::kErrEngine,
                    "An operation of the batch failed; nothing of the batch was stored in '" + session_.path() + "'.");
    tx_.commit();
}

DatabaseSession::Operation::Operation(DatabaseSession& session) : session_(session)
{
    auto& db = session_.db_;
    if (session_.batch_ && session_.batch_->Broken)
        throw Error(sqlite::kErrEngine, "An operation of the batch failed; nothing more is done in it.");
    if (!db.inTransaction()) {
        tx_ = std::make_unique<sqlite::Transaction>(db);
    } else if (!session_.batch_ || session_.batch_->OnFailure == Failure::EachOnItsOwn) {
        db.exec("SAVEPOINT brantel_operation");
        savepoint_ = true;
    }
    open_ = true;
}

DatabaseSession::Operation::~Operation()
{
    if (!open_) return;
    auto& db = session_.db_;
    // Errors while rolling back are swallowed, since the destructor must not throw.
    try {
        if (savepoint_) {
            // ROLLBACK TO undoes the writes but leaves the savepoint open; RELEASE then removes
            // it.
            db.exec("ROLLBACK TO brantel_operation");
            db.exec("RELEASE brantel_operation");
        } else if (tx_) {
            tx_->rollback();
        } else {
            // An all-or-nothing batch: its writes so far go with this one's.
            if (session_.batch_) session_.batch_->Broken = true;
            if (db.inTransaction()) db.exec("ROLLBACK");
        }
    } catch (...) {
    }
}

void DatabaseSession::Operation::done()
{
    if (savepoint_) session_.db_.exec("RELEASE brantel_operation");
    else if (tx_) tx_->commit();
    // After done the destructor does nothing, so the writes stay.
    open_ = false;
}

}  // namespace brantel
