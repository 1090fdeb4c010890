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

const DatabaseSession::Select& DatabaseSession::select(const std::string& table, const std::vector<std::string>& columns,
                                                       const std::string& tail)
{
    std::string key = Upper(table) + "|" + tail;
    for (const auto& c : columns) key += "|" + c;
    auto it = selects_.find(key);
    if (it != selects_.end()) return it->second;
    Select plan;
    std::string list;
    int next = 0;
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

DatabaseSession::Operation::Operation(DatabaseSession& session) : db_(session.db_)
{
    if (db_.inTransaction()) {
        db_.exec("SAVEPOINT brantel_operation");
        savepoint_ = true;
    } else {
        tx_ = std::make_unique<sqlite::Transaction>(db_);
    }
    open_ = true;
}

DatabaseSession::Operation::~Operation()
{
    if (!open_) return;
    try {
        if (savepoint_) {
            db_.exec("ROLLBACK TO brantel_operation");
            db_.exec("RELEASE brantel_operation");
        } else {
            tx_->rollback();
        }
    } catch (...) {
    }
}

void DatabaseSession::Operation::done()
{
    if (savepoint_) db_.exec("RELEASE brantel_operation");
    else tx_->commit();
    open_ = false;
}

}  // namespace brantel
