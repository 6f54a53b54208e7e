#pragma once
// The SQLite access layer of the configuration tables: a connection, commands with bound
// arguments, scalar queries and row mapping. Built on SQLite's C API (sqlite3.h); each object owns
// its handle and frees it on every path.
//
// Errors are raised as SQLiteException with SQLite's own message ("file is not a database",
// "no such table: item"). Main thread only: a connection is not shared between threads.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Orn {

class SQLiteException : public std::runtime_error {
public:
    SQLiteException(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    int Code() const { return code; }

private:
    int code;
};

// SQLite's own open flag values.
enum class SQLiteOpenFlags : int { ReadOnly = 1, ReadWrite = 2, Create = 4 };
constexpr SQLiteOpenFlags operator|(SQLiteOpenFlags a, SQLiteOpenFlags b) {
    return static_cast<SQLiteOpenFlags>(static_cast<int>(a) | static_cast<int>(b));
}

// A value bound to a "?" of a command, or read from a cell.
using SQLiteValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// One result row: cells by column index or name; texts as SQLite converts them.
class SQLiteRow {
public:
    int ColumnCount() const;
    std::string_view ColumnName(int index) const;
    // -1 when there is no column of that name.
    int ColumnIndex(std::string_view name) const;
    bool IsNull(int index) const;
    std::int64_t GetInt64(int index) const;
    double GetDouble(int index) const;
    std::string GetText(int index) const;

private:
    friend class SQLiteCommand;
    explicit SQLiteRow(sqlite3_stmt* statement) : statement(statement) {}
    sqlite3_stmt* statement;
};

class SQLiteConnection;

// A connection that runs SQL from hot-fix code on a database from a server. Defended, it has
// SQLite's defensive mode on, no extension loading, no trust in functions called from the schema,
// no attached databases, and an authorizer that lets statements read and nothing else: ATTACH,
// DETACH, every write, schema change, transaction, and any PRAGMA but the read-only schema
// queries (table_info and the like) are refused as "not authorized". A statement that runs longer
// than `queryBudget` (0: no budget) from its first step is stopped with SQLiteException
// "query stopped: it ran over its time budget of N ms".
struct SQLiteDefenses {
    std::chrono::milliseconds queryBudget{2000};
};

namespace detail {
struct SQLiteGuard {
    std::int64_t budgetNs = 0;
    std::int64_t deadlineNs = 0;  // of the statement stepping now; 0 none
    bool stopped = false;
};
}  // namespace detail

class SQLiteCommand {
public:
    ~SQLiteCommand();
    SQLiteCommand(SQLiteCommand&&) noexcept;
    SQLiteCommand& operator=(SQLiteCommand&&) = delete;
    SQLiteCommand(const SQLiteCommand&) = delete;

    // The first column of the first row converted to T (std::int32_t, std::int64_t, double or
    // std::string); T{} when the query yields no row.
    template <class T>
    T ExecuteScalar();
    // Calls `onRow` for each row; returns the number of rows.
    std::size_t ExecuteQuery(const std::function<void(const SQLiteRow&)>& onRow);
    // Runs a statement without rows; the number of rows changed.
    int ExecuteNonQuery();

private:
    friend class SQLiteConnection;
    SQLiteCommand(sqlite3* db, std::string_view sql, const std::vector<SQLiteValue>& args,
                  detail::SQLiteGuard* guard = nullptr);
    void Reset();
    // False once there are no more rows.
    bool Step();

    sqlite3* db;
    sqlite3_stmt* statement = nullptr;
    detail::SQLiteGuard* guard = nullptr;
    std::int64_t deadlineNs = 0;
};

class SQLiteConnection {
public:
    // Opens `databasePath` with `flags`. `storeDateTimeAsTicks` false keeps date-time cells as text
    // (the form the configuration tables use); they are read as texts either way. Throws
    // SQLiteException when the file cannot be opened.
    SQLiteConnection(const std::string& databasePath, SQLiteOpenFlags flags,
                     bool storeDateTimeAsTicks = false,
                     std::optional<SQLiteDefenses> defenses = std::nullopt);
    ~SQLiteConnection();
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    const std::string& DatabasePath() const { return path; }
    bool StoreDateTimeAsTicks() const { return storeDateTimeAsTicks; }

    // A command of `sql` with arguments bound to its "?" in order. Throws SQLiteException for SQL
    // that does not compile, and after Dispose.
    SQLiteCommand CreateCommand(std::string_view sql, const std::vector<SQLiteValue>& args = {});

    // Row mapping: each row of `sql` made into a T by `make` (which may create the object through
    // the script host) and filled by `fill`; the objects in row order.
    template <class T>
    std::vector<T> Query(std::string_view sql, const std::vector<SQLiteValue>& args,
                         const std::function<T(const SQLiteRow&)>& map) {
        std::vector<T> rows;
        CreateCommand(sql, args).ExecuteQuery([&](const SQLiteRow& row) { rows.push_back(map(row)); });
        return rows;
    }

    // Turns the defenses on (see SQLiteDefenses); the constructor does when given them.
    void Defend(const SQLiteDefenses& defenses);

    // Closes the database; later commands throw. Idempotent.
    void Dispose();
    bool IsOpen() const { return db != nullptr; }

private:
    std::string path;
    bool storeDateTimeAsTicks;
    sqlite3* db = nullptr;
    std::unique_ptr<detail::SQLiteGuard> guard;  // set when defended
};

extern template std::int32_t SQLiteCommand::ExecuteScalar<std::int32_t>();
extern template std::int64_t SQLiteCommand::ExecuteScalar<std::int64_t>();
extern template double SQLiteCommand::ExecuteScalar<double>();
extern template std::string SQLiteCommand::ExecuteScalar<std::string>();

}  // namespace Orn
