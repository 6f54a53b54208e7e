#include "shell/config/SQLiteConnection.h"

#include <sqlite3.h>

#include <chrono>
#include <limits>

namespace Orn {
namespace {

[[noreturn]] void Raise(sqlite3* db, int code, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw SQLiteException(code, message);
}

// VM steps between looks at the clock.
constexpr int kProgressSteps = 4096;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int Progress(void* data) {
    auto* guard = static_cast<detail::SQLiteGuard*>(data);
    if (guard->deadlineNs == 0 || NowNs() < guard->deadlineNs) return 0;
    guard->stopped = true;
    return 1;  // SQLite ends the statement with SQLITE_INTERRUPT
}

// Reads only: what a query of the configuration tables needs. Schema queries by PRAGMA are allowed
// because they change nothing; every other PRAGMA could (journal_mode, writable_schema, ...).
int Authorize(void*, int action, const char* a, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_FUNCTION:
            return a && sqlite3_stricmp(a, "load_extension") == 0 ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_PRAGMA:
            for (const char* allowed : {"table_info", "table_xinfo", "table_list", "index_list", "index_info",
                                        "index_xinfo", "foreign_key_list"}) {
                if (a && sqlite3_stricmp(a, allowed) == 0) return SQLITE_OK;
            }
            return SQLITE_DENY;
        default:
            return SQLITE_DENY;
    }
}

}  // namespace

int SQLiteRow::ColumnCount() const {
    return sqlite3_column_count(statement);
}

std::string_view SQLiteRow::ColumnName(int index) const {
    const char* name = sqlite3_column_name(statement, index);
    return name ? std::string_view(name) : std::string_view();
}

int SQLiteRow::ColumnIndex(std::string_view name) const {
    for (int i = 0, n = ColumnCount(); i < n; ++i) {
        if (ColumnName(i) == name) return i;
    }
    return -1;
}

bool SQLiteRow::IsNull(int index) const {
    return sqlite3_column_type(statement, index) == SQLITE_NULL;
}

std::int64_t SQLiteRow::GetInt64(int index) const {
    return sqlite3_column_int64(statement, index);
}

double SQLiteRow::GetDouble(int index) const {
    return sqlite3_column_double(statement, index);
}

std::string SQLiteRow::GetText(int index) const {
    const auto* text = sqlite3_column_text(statement, index);
    const int size = sqlite3_column_bytes(statement, index);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}

SQLiteCommand::SQLiteCommand(sqlite3* db, std::string_view sql, const std::vector<SQLiteValue>& args,
                             detail::SQLiteGuard* guard)
    : db(db), guard(guard) {
    if (!db) throw SQLiteException(SQLITE_MISUSE, "the connection is closed");
    if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw SQLiteException(SQLITE_TOOBIG, "SQL text too long");
    }
    const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        statement = nullptr;
        Raise(db, rc, "cannot prepare \"" + std::string(sql) + "\"");
    }
    if (!statement) throw SQLiteException(SQLITE_MISUSE, "empty SQL text");
    int index = 1;
    for (const auto& arg : args) {
        int bound = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(arg)) {
            bound = sqlite3_bind_null(statement, index);
        } else if (const auto* i = std::get_if<std::int64_t>(&arg)) {
            bound = sqlite3_bind_int64(statement, index, *i);
        } else if (const auto* d = std::get_if<double>(&arg)) {
            bound = sqlite3_bind_double(statement, index, *d);
        } else {
            const auto& s = std::get<std::string>(arg);
            bound = sqlite3_bind_text64(statement, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (bound != SQLITE_OK) {
            sqlite3_finalize(statement);
            statement = nullptr;
            Raise(db, bound, "cannot bind argument " + std::to_string(index));
        }
        ++index;
    }
}

SQLiteCommand::SQLiteCommand(SQLiteCommand&& other) noexcept
    : db(other.db), statement(other.statement), guard(other.guard), deadlineNs(other.deadlineNs) {
    other.statement = nullptr;
}

SQLiteCommand::~SQLiteCommand() {
    sqlite3_finalize(statement);
}

void SQLiteCommand::Reset() {
    sqlite3_reset(statement);
    // The budget runs from the statement's first step over all its rows.
    if (guard && guard->budgetNs > 0) deadlineNs = NowNs() + guard->budgetNs;
}

bool SQLiteCommand::Step() {
    int rc = SQLITE_OK;
    if (guard) {
        // Commands may nest (a row's mapping may query again): each runs against its own deadline.
        const std::int64_t outer = guard->deadlineNs;
        guard->deadlineNs = deadlineNs;
        guard->stopped = false;
        rc = sqlite3_step(statement);
        const bool stopped = guard->stopped;
        guard->deadlineNs = outer;
        guard->stopped = false;
        if (rc == SQLITE_INTERRUPT && stopped)
            throw SQLiteException(rc, "query stopped: it ran over its time budget of " +
                                          std::to_string(guard->budgetNs / 1'000'000) + " ms (" +
                                          std::string(sqlite3_sql(statement)) + ")");
    } else {
        rc = sqlite3_step(statement);
    }
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Raise(db, rc, "query failed");
}

template <class T>
T SQLiteCommand::ExecuteScalar() {
    Reset();
    if (!Step()) return T{};
    SQLiteRow row(statement);
    if constexpr (std::is_same_v<T, std::string>) {
        return row.GetText(0);
    } else if constexpr (std::is_same_v<T, double>) {
        return row.GetDouble(0);
    } else {
        return static_cast<T>(row.GetInt64(0));
    }
}

template std::int32_t SQLiteCommand::ExecuteScalar<std::int32_t>();
template std::int64_t SQLiteCommand::ExecuteScalar<std::int64_t>();
template double SQLiteCommand::ExecuteScalar<double>();
template std::string SQLiteCommand::ExecuteScalar<std::string>();

std::size_t SQLiteCommand::ExecuteQuery(const std::function<void(const SQLiteRow&)>& onRow) {
    Reset();
    std::size_t count = 0;
    const SQLiteRow row(statement);
    while (Step()) {
        onRow(row);
        ++count;
    }
    return count;
}

int SQLiteCommand::ExecuteNonQuery() {
    Reset();
    while (Step()) {
    }
    return sqlite3_changes(db);
}

SQLiteConnection::SQLiteConnection(const std::string& databasePath, SQLiteOpenFlags flags,
                                   bool storeDateTimeAsTicks, std::optional<SQLiteDefenses> defenses)
    : path(databasePath), storeDateTimeAsTicks(storeDateTimeAsTicks) {
    const int rc = sqlite3_open_v2(path.c_str(), &db, static_cast<int>(flags), nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        db = nullptr;
        throw SQLiteException(rc, message);
    }
    if (defenses) Defend(*defenses);
}

void SQLiteConnection::Defend(const SQLiteDefenses& defenses) {
    const bool ok = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) == SQLITE_OK &&
                    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr) == SQLITE_OK &&
                    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) == SQLITE_OK &&
                    sqlite3_set_authorizer(db, &Authorize, nullptr) == SQLITE_OK;
    if (!ok) {
        const std::string message = "cannot defend " + path + ": " + sqlite3_errmsg(db);
        Dispose();
        throw SQLiteException(SQLITE_ERROR, message);
    }
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    guard = std::make_unique<detail::SQLiteGuard>();
    guard->budgetNs = std::chrono::nanoseconds(defenses.queryBudget).count();
    if (guard->budgetNs > 0) sqlite3_progress_handler(db, kProgressSteps, &Progress, guard.get());
}

SQLiteConnection::~SQLiteConnection() {
    Dispose();
}

SQLiteCommand SQLiteConnection::CreateCommand(std::string_view sql, const std::vector<SQLiteValue>& args) {
    return SQLiteCommand(db, sql, args, guard.get());
}

void SQLiteConnection::Dispose() {
    if (db) sqlite3_close_v2(db);
    db = nullptr;
}

}  // namespace Orn
