#pragma once
// Our thin layer over the SQLite C API, shaped by what the database code
// expects of its engine:
//  - a connection is opened for one operation, or for one piece of work (a
//    session, database/DatabaseSession.h), and closed again (Database is an
//    RAII handle);
//  - SQL text is fixed, values are always bound (never pasted into SQL);
//  - transactions are RAII: a Transaction not committed rolls back;
//  - typed column readers return a default when the column is NULL or the
//    result has no such column (files written by older versions lack
//    newer columns);
//  - engine errors become brantel::Error with the numbers callers test:
//    3261 locked, 3265 item not in collection, 23000 bad definition string;
//  - rollback journal with synchronous=FULL: one copyable file, and a
//    committed transaction survives a power cut;
//  - a file that is not SQLite (an old Jet .mdb for example) is refused with
//    a message saying what it is, and never written to.
// The column-value conversions give the stored values the meaning the
// database code relies on: bounded integers with round-half-even, reals
// kept in single precision, booleans as -1/0, dates as ISO-8601 text,
// texts bounded in characters (UTF-8 code points).
#include "model/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brantel::sqlite {

// Error numbers of the engine as the callers know them.
inline constexpr long kErrOverflow = 6;
inline constexpr long kErrTypeMismatch = 13;
inline constexpr long kErrEngine = 3000;      // any other engine failure
inline constexpr long kErrNoSuchFile = 3024;  // "Could not find file"
inline constexpr long kErrDuplicateKey = 3022;
inline constexpr long kErrNoSuchTable = 3078;
inline constexpr long kErrFieldTooSmall = 3163;
inline constexpr long kErrDatabaseExists = 3204;
inline constexpr long kErrTableLocked = 3261;
inline constexpr long kErrItemNotFound = 3265;
inline constexpr long kErrRequired = 3314;
inline constexpr long kErrNotADatabase = 3343;  // foreign, old or corrupt file
inline constexpr long kErrBadDefinition = 23000;

inline constexpr int kBusyTimeoutMs = 5000;

using Value = std::variant<std::monostate, long long, double, std::string>;
inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

enum class OpenMode {
    ReadWrite,  // existing file only
    ReadOnly,   // existing file only
    CreateNew,  // the file must not exist (error 3204 when it does)
};

// What a file on disk is, judged from its header (nothing is opened).
enum class FileKind { Missing, Empty, Sqlite, Jet, Other };
FileKind ProbeFile(const std::string& path);
// The message shown for a file that cannot be used as a database.
std::string ForeignFileMessage(const std::string& path, FileKind kind);

class Statement;

class Database {
public:
    explicit Database(const std::string& path, OpenMode mode = OpenMode::ReadWrite);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;

    void close();
    bool isOpen() const { return db_ != nullptr; }
    const std::string& path() const { return path_; }

    // Fixed SQL only (no values in it): schema statements, pragmas.
    void exec(const std::string& sql);
    Statement prepare(const std::string& sql);
    // The statement of this SQL text, prepared at the first call and kept
    // with the connection; every call hands it back reset, with the values
    // bound last (bind every parameter). For connections that live for a
    // piece of work (a session): one use at a time.
    Statement& cached(const std::string& sql);

    long long lastInsertId() const;
    int changes() const;
    bool inTransaction() const;

    std::vector<std::string> tableNames();                          // user tables, in creation order
    std::optional<std::string> findTable(const std::string& name);  // case-insensitive
    bool hasTable(const std::string& name) { return findTable(name).has_value(); }

    // "ok" when the file is sound; otherwise the engine's complaints (at
    // most 20) joined by "; ", ending with a note when the damage stopped
    // the check itself.
    std::string integrityCheck(bool quick = false);

    sqlite3* handle() { return db_; }

    [[noreturn]] void raise(int rc, const std::string& context = {}) const;

private:
    sqlite3* db_ = nullptr;
    std::string path_;
    std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// BEGIN IMMEDIATE on construction (a writer takes its lock up front, so a
// busy file fails here and not half-way); rollback unless commit() was called.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();
    void rollback();
    bool active() const { return active_; }

private:
    Database& db_;
    bool active_ = false;
};

class Statement {
public:
    Statement(Database& db, sqlite3_stmt* stmt);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept;

    // Binding, 1-based like SQLite.
    Statement& bind(int index, const Value& v);
    Statement& bind(int index, long long v);
    Statement& bind(int index, long v) { return bind(index, (long long)v); }
    Statement& bind(int index, int v) { return bind(index, (long long)v); }
    Statement& bind(int index, double v);
    Statement& bind(int index, const std::string& v);
    Statement& bind(int index, const char* v) { return bind(index, std::string(v)); }
    Statement& bindNull(int index);

    bool step();   // true when a row is ready
    void run();    // step to the end (statements without rows)
    void reset();  // ready to step again; bindings kept
    void clearBindings();

    int columnCount() const;
    std::string columnName(int i) const;
    int columnIndex(const std::string& name) const;  // -1 when absent, case-insensitive
    bool hasColumn(const std::string& name) const { return columnIndex(name) >= 0; }

    bool isNull(int i) const;
    Value value(int i) const;
    // Value of the named column; error 3265 when the result has no such column.
    Value value(const std::string& name) const;

    // Typed readers: the default applies when the value is NULL or the
    // column is missing. Any other problem (a value that does not convert)
    // raises an error.
    long long readLong(const std::string& name, long long def) const;  // signed 32-bit
    int readInteger(const std::string& name, int def) const;           // signed 16-bit
    int readByte(const std::string& name, int def) const;              // 0..255
    double readSingle(const std::string& name, double def) const;      // single precision
    double readDouble(const std::string& name, double def) const;
    bool readBool(const std::string& name, bool def) const;
    std::string readText(const std::string& name, const std::string& def) const;
    std::string readDate(const std::string& name, const std::string& def) const;  // ISO-8601 text
    // The same by position in the result (-1: a column the result lacks),
    // for callers that looked the positions up once.
    long long readLong(int i, long long def) const;
    int readInteger(int i, int def) const;
    int readByte(int i, int def) const;
    double readSingle(int i, double def) const;
    bool readBool(int i, bool def) const;
    std::string readText(int i, const std::string& def) const;

private:
    friend class Database;  // keeps its cached statements pointing at it when moved
    Database* db_;
    sqlite3_stmt* stmt_;
};

// ---- Value conversions of the column types --------------------------------

// Integer of a bounded type: round half to even; outside [lo, hi] is error 6.
long long RoundToRange(double v, long long lo, long long hi, const std::string& what);
// A double kept as the nearest single-precision value.
double ToSingle(double v);
// Booleans are stored as -1 (true) and 0.
inline long long StoredBool(bool b) { return b ? -1 : 0; }
// Number of characters (UTF-8 code points) of a text.
size_t CharCount(const std::string& utf8);
// The first n characters of a text (never cuts a UTF-8 sequence).
std::string FirstChars(const std::string& utf8, size_t n);
// Numeric view of a stored value (text is parsed; error 13 when it is not a number).
double NumberOf(const Value& v, const std::string& what);

// Quote an identifier for SQL text (names come from fixed lists; quoting
// keeps odd characters harmless anyway).
std::string QuoteId(const std::string& name);

}  // namespace brantel::sqlite
