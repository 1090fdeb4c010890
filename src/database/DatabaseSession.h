#pragma once
// One piece of work on a database file with one connection: a save, a read,
// an import of many tests, the steps of start-up. The session keeps its
// connection open until it ends, prepares each statement once, remembers
// which columns the file's tables have and where a query puts them, and
// offers one transaction for a batch of operations.
//
//   DatabaseSession s(path);
//   DatabaseSession::Batch batch(s);          // BEGIN IMMEDIATE
//   for (auto& t : tests) KDDatabase::SaveTest(s, t, true);
//   batch.commit();                           // all of them, or none
//
// Without a batch every writing operation is its own transaction, as the
// path-based operations of KDDatabase are. Inside a batch an operation that
// fails either ends the whole batch (AllOrNothing: the transaction is rolled
// back at once and commit() refuses) or undoes only its own writes
// (EachOnItsOwn: a savepoint, which costs a copy of every page the operation
// touches), and raises. A batch that is not committed rolls back, also when
// the program is killed (the rollback journal is rolled back by the next
// opener).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Sqlite.h"

namespace brantel {

class DatabaseSession {
public:
    explicit DatabaseSession(const std::string& path, sqlite::OpenMode mode = sqlite::OpenMode::ReadWrite);
    DatabaseSession(const DatabaseSession&) = delete;
    DatabaseSession& operator=(const DatabaseSession&) = delete;

    const std::string& path() const { return db_.path(); }
    sqlite::Database& db() { return db_; }

    // The statement of this SQL text, prepared the first time and reset at
    // every later call (bind every parameter: the values bound last stay).
    // One use at a time: finish stepping it before asking for it again.
    sqlite::Statement& statement(const std::string& sql) { return db_.cached(sql); }

    // The columns the file's table has, as the file spells them (empty for a
    // missing table); read once per session. Files of older versions lack
    // newer columns.
    const std::vector<std::string>& columnsOf(const std::string& table);
    bool hasColumn(const std::string& table, const std::string& column);

    // A query of these columns of the table: the statement selects those the
    // file has, and Positions[i] is where columns[i] lands in its result (-1
    // when the file lacks it, so that a read takes the default). `tail` is
    // the rest of the query ("WHERE ID = ?"). Built once per session.
    struct Select {
        std::string Sql;
        std::vector<int> Positions;
    };
    const Select& select(const std::string& table, const std::vector<std::string>& columns, const std::string& tail);

    // Forgets what the session learnt about the file's tables (after a
    // repair changed them).
    void forgetTables();

    // What a failed operation inside a batch undoes.
    enum class Failure { AllOrNothing, EachOnItsOwn };

    // One transaction for many operations (BEGIN IMMEDIATE: a busy file
    // fails here, before any work). Rolls back unless committed.
    class Batch {
    public:
        explicit Batch(DatabaseSession& session, Failure failure = Failure::AllOrNothing);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Error when an operation of an all-or-nothing batch failed: nothing
        // of the batch is in the file then.
        void commit();

    private:
        DatabaseSession& session_;
        sqlite::Transaction tx_;
    };

    // The writes of one operation: its own transaction outside a batch, a
    // savepoint inside one. Undone unless done() was called.
    class Operation {
    public:
        explicit Operation(DatabaseSession& session);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        void done();

    private:
        DatabaseSession& session_;
        std::unique_ptr<sqlite::Transaction> tx_;
        bool savepoint_ = false;
        bool open_ = false;
    };

private:
    struct BatchState {
        Failure OnFailure = Failure::AllOrNothing;
        bool Broken = false;  // an all-or-nothing batch whose transaction was rolled back
    };
    std::optional<BatchState> batch_;
    sqlite::Database db_;
    std::map<std::string, std::vector<std::string>> columns_;  // by table, upper case key
    std::map<std::string, Select> selects_;
};

}  // namespace brantel
