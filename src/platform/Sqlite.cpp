/*
 * Wraps the SQLite C API in RAII classes. Database owns a connection and a cache of prepared
 * statements, Statement owns one prepared statement and converts its columns, and Transaction
 * holds a BEGIN IMMEDIATE until commit or destruction. Before opening, ProbeFile reads the file
 * header so that a missing or foreign file gets a readable message rather than an engine error.
 * Engine failures pass through Database::raise, which turns SQLite result codes into the program's
 * Error numbers. The free functions at the end convert stored values into fixed integer and float
 * ranges and measure UTF-8 text by character.
 */
#include "platform/Sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/stat.h>

namespace brantel::sqlite {

namespace {

// Compares byte by byte after std::tolower, so strings of different byte lengths never match.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

}  // namespace

// Anything that is not a regular file is Other, a zero-length file is Empty, and a file shorter
// than the 16 header bytes compared below is Other.
FileKind ProbeFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
    if (!S_ISREG(st.st_mode)) return FileKind::Other;
    if (st.st_size == 0) return FileKind::Empty;
    std::ifstream in(path, std::ios::binary);
    char head[32] = {};
    in.read(head, sizeof head);
    std::streamsize n = in.gcount();
    // The literal's trailing nul is one of the 16 bytes compared.
    if (n >= 16 && std::memcmp(head, "SQLite format 3\0", 16) == 0) return FileKind::Sqlite;
    // Jet 3/4 and its successor write their signature at offset 4.
    if (n >= 19 &&
        (std::memcmp(head + 4, "Standard Jet DB", 15) == 0 || std::memcmp(head + 4, "Standard ACE DB", 15) == 0))
        return FileKind::Jet;
    return FileKind::Other;
}

// Empty and Sqlite kinds also get the default message.
std::string ForeignFileMessage(const std::string& path, FileKind kind)
{
    switch (kind) {
    case FileKind::Missing: return "Could not find file '" + path + "'.";
    case FileKind::Jet:
        return "'" + path +
               "' is an old-style Jet database (.mdb) file. This version keeps its "
               "database files in SQLite format and cannot open it. The file was left unchanged.";
    default:
        return "'" + path +
               "' is not a database file this program can read (unrecognised format "
               "or damaged). The file was left unchanged.";
    }
}

// ---------------------------------------------------------------- Database

namespace {

// The program uses each connection from one thread only, so the engine's
// per-call locking and its allocation statistics (a global lock on every
// allocation) are of no use and cost a tenth of a batch import's time.
void ConfigureEngineOnce()
{
    // The static initialiser runs once per process, so sqlite3_config is called only a single
    // time.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused harmlessly once the engine runs
        return true;
    }();
    (void)configured;
}

}  // namespace

// CreateNew refuses any existing path, even an empty file. ReadWrite and ReadOnly refuse missing
// and foreign files, but an Empty file passes and the engine treats it as a new database.
Database::Database(const std::string& path, OpenMode mode) : path_(path)
{
    ConfigureEngineOnce();
    FileKind kind = ProbeFile(path);
    // NOMUTEX drops the connection's own locking, so a Database must be used from one thread at a
    // time.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case OpenMode::CreateNew:
        if (kind != FileKind::Missing) throw Error(kErrDatabaseExists, "Database '" + path + "' already exists.");
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    case OpenMode::ReadWrite:
    case OpenMode::ReadOnly:
        if (kind == FileKind::Missing) throw Error(kErrNoSuchFile, ForeignFileMessage(path, kind));
        if (kind == FileKind::Jet || kind == FileKind::Other)
            throw Error(kErrNotADatabase, ForeignFileMessage(path, kind));
        // A reader that finds the journal of an interrupted write must roll
        // it back before it can read, which needs write access.
        if (mode == OpenMode::ReadOnly && ProbeFile(path + "-journal") == FileKind::Missing)
            flags |= SQLITE_OPEN_READONLY;
        else flags |= SQLITE_OPEN_READWRITE;
        break;
    }
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // On failure the engine may still return a handle that carries the message and must be
        // closed; without one, the code's generic text is used.
        std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        db_ = nullptr;
        throw Error(kErrEngine, "Could not open '" + path + "': " + msg);
    }
    // With extended codes off, sqlite3_errcode returns primary codes; raise masks with 0xff
    // anyway.
    sqlite3_extended_result_codes(db_, 0);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    try {
        // Reading the schema here makes a damaged header fail at once.
        exec("PRAGMA synchronous=FULL");
        if (mode != OpenMode::ReadOnly) exec("PRAGMA journal_mode=DELETE");
        exec("PRAGMA foreign_keys=OFF");
        Statement s = prepare("SELECT count(*) FROM sqlite_master");
        s.step();
    } catch (const Error& e) {
        sqlite3_close(db_);
        db_ = nullptr;
        // Engine NOTADB or CORRUPT errors from these first statements get the same foreign-file
        // text as the probe gives.
        if (e.Number == kErrNotADatabase) throw Error(kErrNotADatabase, ForeignFileMessage(path, FileKind::Other));
        throw;
    }
}

Database::~Database() { close(); }

Database::Database(Database&& other) noexcept
    : db_(other.db_), path_(std::move(other.path_)), cache_(std::move(other.cache_))
{
    other.db_ = nullptr;
    // Cached statements point back at their Database, so after a move they are repointed at the
    // new owner.
    for (auto& [sql, s] : cache_) s->db_ = this;
}

Database& Database::operator=(Database&& other) noexcept
{
    if (this != &other) {
        // Releases this object's own connection and cache before taking over the other's.
        close();
        db_ = other.db_;
        path_ = std::move(other.path_);
        cache_ = std::move(other.cache_);
        other.db_ = nullptr;
        for (auto& [sql, s] : cache_) s->db_ = this;
    }
    return *this;
}

void Database::close()
{
    // The cache is emptied first so its statements are finalised while the connection is still
    // open.
    cache_.clear();
    if (db_) {
        // Statements are RAII objects and finalised before their database;
        // close_v2 tolerates any left behind.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

// Always throws. Only the low byte of rc is used, so extended codes map like their primary ones:
// for example, 2067 & 0xff is 19, SQLITE_CONSTRAINT.
void Database::raise(int rc, const std::string& context) const
{
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    int primary = rc & 0xff;
    long number = kErrEngine;
    std::string description = msg;
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        number = kErrTableLocked;
        description = "The database '" + path_ + "' is locked by another program (" + msg + ").";
        break;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        number = kErrNotADatabase;
        description = ForeignFileMessage(path_, FileKind::Other) + " (" + msg + ")";
        break;
    case SQLITE_CONSTRAINT:
        // Constraint kinds are told apart by message text; any other constraint failure stays
        // kErrEngine.
        if (msg.find("UNIQUE") != std::string::npos || msg.find("PRIMARY KEY") != std::string::npos)
            number = kErrDuplicateKey;
        else if (msg.find("NOT NULL") != std::string::npos) number = kErrRequired;
        break;
    case SQLITE_ERROR:
        // rfind with position 0 tests for a prefix.
        if (msg.rfind("no such column", 0) == 0)
            number = kErrItemNotFound, description = "Item not found in this collection (" + msg + ").";
        else if (msg.rfind("no such table", 0) == 0) number = kErrNoSuchTable;
        break;
    default: break;
    }
    // The SQL text is appended only to unclassified errors.
    if (!context.empty() && number == kErrEngine) description += " [" + context + "]";
    throw Error(number, description);
}

void Database::exec(const std::string& sql)
{
    char* err = nullptr;
    // The error string from sqlite3_exec is freed unread; raise reads the message from the
    // connection instead.
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    sqlite3_free(err);
    if (rc != SQLITE_OK) raise(rc, sql);
}

Statement Database::prepare(const std::string& sql)
{
    if (!db_) throw Error(kErrEngine, "The database is not open.");
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), (int)sql.size(), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_finalize accepts a null statement, so this runs whether or not prepare produced
        // one.
        sqlite3_finalize(stmt);
        raise(rc, sql);
    }
    return Statement(*this, stmt);
}

// Keyed by exact SQL text. A hit is only reset, so it keeps its previous bindings. The reference
// stays valid until close, because each Statement lives behind a unique_ptr in the map.
Statement& Database::cached(const std::string& sql)
{
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        it = cache_.emplace(sql, std::make_unique<Statement>(prepare(sql))).first;
    } else {
        it->second->reset();
    }
    return *it->second;
}

long long Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }
// Autocommit is off while a transaction is open; a closed database reports false.
bool Database::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

std::vector<std::string> Database::tableNames()
{
    std::vector<std::string> out;
    // The escaped pattern excludes the engine's internal sqlite_ tables, because without the
    // escape the underscore would match any character.
    Statement s = prepare(
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
    while (s.step()) out.push_back(std::get<std::string>(s.value(0)));
    return out;
}

// Returns the stored spelling of the first case-insensitive match, in rowid order.
std::optional<std::string> Database::findTable(const std::string& name)
{
    for (auto& t : tableNames())
        if (EqualNoCase(t, name)) return t;
    return std::nullopt;
}

std::string Database::integrityCheck(bool quick)
{
    std::string out;
    try {
        // At most 20 problems are listed, joined with "; "; a sound database yields the single row
        // "ok".
        Statement s = prepare(quick ? "PRAGMA quick_check(20)" : "PRAGMA integrity_check(20)");
        while (s.step()) {
            Value v = s.value(0);
            out += (out.empty() ? "" : "; ") +
                   (std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "?");
        }
    } catch (const Error& e) {
        // Damage bad enough stops the check itself part of the way.
        if (e.Number != kErrNotADatabase) throw;
        out += std::string(out.empty() ? "" : "; ") +
               "the database disk image is malformed (the check could not go on)";
    }
    return out.empty() ? "no answer" : out;
}

// ------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : db_(db)
{
    // IMMEDIATE takes the write lock at once, so a busy database fails here, after the busy
    // timeout, rather than at the first write.
    db_.exec("BEGIN IMMEDIATE");
    active_ = true;
}

Transaction::~Transaction()
{
    // A destructor must not throw, so a failing rollback is swallowed.
    if (active_) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (!active_) return;
    // If COMMIT throws, active_ stays true and the destructor rolls back.
    db_.exec("COMMIT");
    active_ = false;
}

void Transaction::rollback()
{
    if (!active_) return;
    // active_ is cleared first so a throwing ROLLBACK is not retried. inTransaction skips the
    // statement when the engine has already ended the transaction itself.
    active_ = false;
    if (db_.inTransaction()) db_.exec("ROLLBACK");
}

// --------------------------------------------------------------- Statement

Statement::Statement(Database& db, sqlite3_stmt* stmt) : db_(&db), stmt_(stmt) {}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// The moved-from statement keeps db_ but holds a null handle, which finalize ignores.
Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement& Statement::bind(int index, const Value& v)
{
    if (std::holds_alternative<std::monostate>(v)) return bindNull(index);
    if (auto p = std::get_if<long long>(&v)) return bind(index, *p);
    if (auto p = std::get_if<double>(&v)) return bind(index, *p);
    return bind(index, std::get<std::string>(v));
}

Statement& Statement::bind(int index, long long v)
{
    int rc = sqlite3_bind_int64(stmt_, index, v);
    if (rc != SQLITE_OK) db_->raise(rc);
    return *this;
}

Statement& Statement::bind(int index, double v)
{
    // Infinite or NaN doubles are stored as NULL.
    int rc = std::isfinite(v) ? sqlite3_bind_double(stmt_, index, v) : sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) db_->raise(rc);
    return *this;
}

Statement& Statement::bind(int index, const std::string& v)
{
    // SQLITE_TRANSIENT makes the engine copy the text, so v may be destroyed after the call.
    int rc = sqlite3_bind_text(stmt_, index, v.data(), (int)v.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) db_->raise(rc);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) db_->raise(rc);
    return *this;
}

bool Statement::step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The connection's code is read before the reset. raise always throws, so this function never
    // returns on an error.
    int ext = sqlite3_errcode(db_->handle());
    sqlite3_reset(stmt_);
    db_->raise(ext ? ext : rc, sqlite3_sql(stmt_) ? sqlite3_sql(stmt_) : "");
}

void Statement::run()
{
    while (step()) {
    }
    // The reset after the last row releases the statement's read state so the next use starts
    // fresh.
    sqlite3_reset(stmt_);
}

void Statement::reset() { sqlite3_reset(stmt_); }

void Statement::clearBindings() { sqlite3_clear_bindings(stmt_); }

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

std::string Statement::columnName(int i) const
{
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

int Statement::columnIndex(const std::string& name) const
{
    int n = columnCount();
    for (int i = 0; i < n; ++i)
        if (EqualNoCase(columnName(i), name)) return i;
    return -1;
}

bool Statement::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

Value Statement::value(int i) const
{
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER: return (long long)sqlite3_column_int64(stmt_, i);
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, i);
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        // Blobs come back as strings. The length is read after sqlite3_column_text, and embedded
        // nul bytes are kept.
        const unsigned char* t = sqlite3_column_text(stmt_, i);
        return std::string(t ? (const char*)t : "", (size_t)sqlite3_column_bytes(stmt_, i));
    }
    default: return std::monostate{};
    }
}

Value Statement::value(const std::string& name) const
{
    int i = columnIndex(name);
    // Unlike the read helpers, an unknown name here throws instead of falling back to a default.
    if (i < 0) throw Error(kErrItemNotFound, "Item not found in this collection (" + name + ").");
    return value(i);
}

namespace {

std::optional<Value> ValueOrNone(const Statement& s, int i)
{
    // A missing column (index -1) and a NULL both give nullopt, so the caller's default applies.
    if (i < 0 || s.isNull(i)) return std::nullopt;
    return s.value(i);
}

// The column's name for an error message.
std::string NameAt(const Statement& s, int i) { return i >= 0 ? s.columnName(i) : std::string(); }

}  // namespace

// The name forms look the column up case-insensitively. An unknown name becomes index -1 and so
// returns the default.
long long Statement::readLong(const std::string& name, long long def) const { return readLong(columnIndex(name), def); }
int Statement::readInteger(const std::string& name, int def) const { return readInteger(columnIndex(name), def); }
int Statement::readByte(const std::string& name, int def) const { return readByte(columnIndex(name), def); }
double Statement::readSingle(const std::string& name, double def) const { return readSingle(columnIndex(name), def); }
bool Statement::readBool(const std::string& name, bool def) const { return readBool(columnIndex(name), def); }
std::string Statement::readText(const std::string& name, const std::string& def) const
{
    return readText(columnIndex(name), def);
}

double Statement::readDouble(const std::string& name, double def) const
{
    auto v = ValueOrNone(*this, columnIndex(name));
    if (!v) return def;
    // No range check is made; text must parse fully as a number or a type mismatch is thrown.
    return NumberOf(*v, name);
}

long long Statement::readLong(int i, long long def) const
{
    auto v = ValueOrNone(*this, i);
    if (!v) return def;
    const std::string name = NameAt(*this, i);
    // Limited to the 32-bit int range: 2.5 rounds to 2, and 3000000000 throws kErrOverflow.
    return RoundToRange(NumberOf(*v, name), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                        name);
}

int Statement::readInteger(int i, int def) const
{
    auto v = ValueOrNone(*this, i);
    if (!v) return def;
    const std::string name = NameAt(*this, i);
    // Limited to the 16-bit range, so 32767.6 rounds to 32768 and overflows.
    return (int)RoundToRange(NumberOf(*v, name), -32768, 32767, name);
}

int Statement::readByte(int i, int def) const
{
    auto v = ValueOrNone(*this, i);
    if (!v) return def;
    const std::string name = NameAt(*this, i);
    // Limited to 0..255: 255.5 rounds to 256 and overflows, while -0.4 rounds to 0.
    return (int)RoundToRange(NumberOf(*v, name), 0, 255, name);
}

double Statement::readSingle(int i, double def) const
{
    // The common case first: a stored real or whole number needs no name.
    if (i < 0) return def;
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_NULL: return def;
    case SQLITE_FLOAT: return ToSingle(sqlite3_column_double(stmt_, i));
    case SQLITE_INTEGER: return ToSingle((double)sqlite3_column_int64(stmt_, i));
    // Text and blob columns go through NumberOf, which parses text and throws a type mismatch
    // otherwise.
    default: return ToSingle(NumberOf(value(i), NameAt(*this, i)));
    }
}

bool Statement::readBool(int i, bool def) const
{
    auto v = ValueOrNone(*this, i);
    if (!v) return def;
    if (auto s = std::get_if<std::string>(&*v)) {
        // Text "true"/"yes" and "false"/"no" are accepted in any case. Other text goes through
        // NumberOf, so "1" is true and "maybe" throws.
        if (EqualNoCase(*s, "true") || EqualNoCase(*s, "yes")) return true;
        if (EqualNoCase(*s, "false") || EqualNoCase(*s, "no")) return false;
    }
    return NumberOf(*v, NameAt(*this, i)) != 0;
}

std::string Statement::readText(int i, const std::string& def) const
{
    auto v = ValueOrNone(*this, i);
    if (!v) return def;
    if (auto s = std::get_if<std::string>(&*v)) return *s;
    if (auto n = std::get_if<long long>(&*v)) return std::to_string(*n);
    char buf[40];
    // %.9g gives up to nine significant digits without trailing zeros, e.g. 1e20 prints as 1e+20.
    std::snprintf(buf, sizeof buf, "%.9g", std::get<double>(*v));
    return buf;
}

// Dates are returned exactly as stored text.
std::string Statement::readDate(const std::string& name, const std::string& def) const { return readText(name, def); }

// ------------------------------------------------------------- conversions

long long RoundToRange(double v, long long lo, long long hi, const std::string& what)
{
    // Non-finite input, and rounded values outside [lo, hi], throw kErrOverflow. Rounding 0.5
    // gives 0 and 1.5 gives 2.
    if (!std::isfinite(v)) throw Error(kErrOverflow, "Overflow (" + what + ")");
    double r = std::nearbyint(v);  // default rounding mode: half to even
    if (r < (double)lo || r > (double)hi) throw Error(kErrOverflow, "Overflow (" + what + ")");
    return (long long)r;
}

double ToSingle(double v)
{
    // Infinities and NaN pass through, and finite values beyond float range throw. Others are
    // narrowed to float precision, so 0.1 becomes 0.100000001490116....
    if (!std::isfinite(v)) return v;
    if (std::fabs(v) > std::numeric_limits<float>::max()) throw Error(kErrOverflow, "Overflow (single)");
    return (double)(float)v;
}

size_t CharCount(const std::string& utf8)
{
    // Counts every byte that is not a continuation byte (10xxxxxx), so a two-byte character counts
    // once.
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string FirstChars(const std::string& utf8, size_t n)
{
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((((unsigned char)utf8[i]) & 0xC0) != 0x80) {
            // Cuts just before the lead byte of character n+1, so a multi-byte character is never
            // split. n = 0 gives "", and an n at or beyond the length returns the whole string.
            if (chars == n) return utf8.substr(0, i);
            ++chars;
        }
    }
    return utf8;
}

double NumberOf(const Value& v, const std::string& what)
{
    if (auto n = std::get_if<long long>(&v)) return (double)*n;
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto s = std::get_if<std::string>(&v)) {
        std::string t = *s;
        // Only spaces and tabs are trimmed. If the text is all blanks, npos makes the erase clear
        // it, and it then falls through to the type mismatch.
        t.erase(0, t.find_first_not_of(" \t"));
        t.erase(t.find_last_not_of(" \t") + 1);
        // "true" maps to -1 and "false" to 0, in any case.
        if (EqualNoCase(t, "true")) return -1;
        if (EqualNoCase(t, "false")) return 0;
        if (!t.empty()) {
            char* end = nullptr;
            errno = 0;
            double d = std::strtod(t.c_str(), &end);
            // The whole trimmed text must parse and stay in range, so "12abc" and "1e999" both
            // throw a type mismatch.
            if (end && *end == '\0' && errno == 0) return d;
        }
        throw Error(kErrTypeMismatch, "Type mismatch (" + what + ")");
    }
    // NULL (monostate) also ends up here.
    throw Error(kErrTypeMismatch, "Type mismatch (" + what + ")");
}

// Wraps the name in double quotes and doubles any embedded quote, so a"b becomes "a""b".
std::string QuoteId(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace brantel::sqlite
