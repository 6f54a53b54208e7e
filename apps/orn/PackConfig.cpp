/*
 * Builds the configuration database from a folder of JSON tables and returns its compressed bytes.
 * The work has two phases: every file is read and checked first, collecting all problems, and only
 * when there are none is an in-memory SQLite database filled, serialised and compressed. Problems
 * are returned in the result's errors; the SQL helpers throw, and BuildConfigDatabase turns that
 * into an error entry. The SQL helpers rely on the checks of the first phase for names and row
 * widths.
 */
#include "apps/orn/PackConfig.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "engine/serialize/JsonMapper.h"
#include "shell/update/codec/ZipUtils.h"

namespace orn {
namespace {

// One parsed table file. Cells are strings, matched to columns by position; that each row has as
// many cells as there are columns is checked in BuildConfigDatabase, not here.
struct TableFile {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};
ORN_JSON_RECORD(TableFile, columns, rows)

bool IsIdentifier(const std::string& name) {
    // The empty check also protects the access to name[0] below. "Item_2" passes, "2Item" and
    // "Item-2" do not. The ranges are spelled out so that only ASCII letters and digits count,
    // whatever the locale.
    if (name.empty() || name.size() > 64) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(name[0])) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// SQLite refuses to close a connection that still has unfinalised statements, so a Stmt has to be
// destroyed before its Db. AddTable keeps its statement local for that.
struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

void Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        // The text is copied before the message is freed. SQLite allocates the message, so
        // sqlite3_free must release it; a null pointer is fine there.
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

// Names were checked to be identifiers, so quoting them cannot change the statement.
std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// For a table "Item" with the columns Id and Name this runs CREATE TABLE "Item" ("Id" TEXT, "Name"
// TEXT) and prepares INSERT INTO "Item" VALUES (?, ?). Cells are bound rather than put into the
// SQL, so they may hold quotes. Needs at least one column and rows of exactly that width.
void AddTable(sqlite3* db, const std::string& name, const TableFile& table) {
    std::string create = "CREATE TABLE " + Quoted(name) + " (";
    std::string insert = "INSERT INTO " + Quoted(name) + " VALUES (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        create += (i ? ", " : "") + Quoted(table.columns[i]) + " TEXT";
        insert += i ? ", ?" : "?";
    }
    Exec(db, create + ")");
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    Stmt statement(raw);
    for (const auto& row : table.rows) {
        // Parameters are numbered from 1, hence i + 1. The length is passed explicitly, and an
        // empty cell is stored as empty text, not NULL.
        for (std::size_t i = 0; i < row.size(); ++i)
            sqlite3_bind_text(raw, static_cast<int>(i + 1), row[i].data(), static_cast<int>(row[i].size()),
                              SQLITE_TRANSIENT);
        if (sqlite3_step(raw) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        // A statement must be reset before it can be bound again. Reset keeps the old bindings,
        // but each row has the full width and overwrites them all.
        sqlite3_reset(raw);
    }
}

// Gives nullopt when the file cannot be opened; an empty file gives an empty string, which is left
// to the JSON reader.
std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ConfigBuild BuildConfigDatabase(const std::filesystem::path& tablesFolder) {
    ConfigBuild build;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tablesFolder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    if (ec) {
        build.errors.push_back(tablesFolder.string() + ": cannot list the tables: " + ec.message());
        return build;
    }
    // Directory order is unspecified. Sorting fixes the order in which the tables are created, so
    // the database does not depend on how the file system lists the folder.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        build.errors.push_back(tablesFolder.string() + ": no table (\"<Name>.json\") in the tables folder");
        return build;
    }

    std::vector<std::pair<std::string, TableFile>> tables;
    // A bad file adds its errors and the loop goes on, so one run reports the problems of all
    // files.
    for (const auto& file : files) {
        const std::string where = file.string();
        const std::string name = file.stem().string();
        if (!IsIdentifier(name)) {
            build.errors.push_back(where + ": the table name \"" + name +
                                   "\" must be a letter or \"_\" followed by letters, digits or \"_\"");
            continue;
        }
        const auto text = ReadFile(file);
        if (!text) {
            build.errors.push_back(where + ": cannot be read");
            continue;
        }
        TableFile table;
        try {
            engine::ReadJsonInto(*text, table);
        } catch (const std::exception& e) {
            build.errors.push_back(where + ": " + e.what());
            continue;
        }
        bool good = true;
        if (table.columns.empty()) {
            build.errors.push_back(where + ": \"columns\" names no column");
            good = false;
        }
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            const auto& column = table.columns[i];
            if (!IsIdentifier(column)) {
                build.errors.push_back(where + ": columns[" + std::to_string(i) + "] \"" + column +
                                       "\" is not an identifier");
                good = false;
            }
            // Searches only the columns before i. With Id, Name, Id the search at i = 2 stops at
            // position 0, which is not 2, so the second Id is reported.
            if (std::find(table.columns.begin(), table.columns.begin() + static_cast<std::ptrdiff_t>(i),
                          column) != table.columns.begin() + static_cast<std::ptrdiff_t>(i)) {
                build.errors.push_back(where + ": the column \"" + column + "\" is named twice");
                good = false;
            }
        }
        for (std::size_t r = 0; r < table.rows.size(); ++r)
            if (table.rows[r].size() != table.columns.size()) {
                build.errors.push_back(where + ": rows[" + std::to_string(r) + "] has " +
                                       std::to_string(table.rows[r].size()) + " cells for " +
                                       std::to_string(table.columns.size()) + " columns");
                good = false;
            }
        if (good) tables.emplace_back(name, std::move(table));
    }
    if (!build.errors.empty()) return build;

    // SQLite builds the file; an in-memory database is serialised to the bytes of a database file.
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        build.errors.push_back(std::string("cannot create the configuration database: ") +
                               sqlite3_errmsg(raw));
        // A failed open can still hand back a connection. It supplies the message above and must
        // be closed here, as no Db owns it yet.
        sqlite3_close(raw);
        return build;
    }
    Db db(raw);
    try {
        Exec(raw, "BEGIN");
        for (const auto& [name, table] : tables) {
            AddTable(raw, name, table);
            build.tables.push_back(name);
        }
        Exec(raw, "COMMIT");
    } catch (const std::exception& e) {
        // Reached by names that pass the checks but that SQLite refuses, such as two columns "Id"
        // and "id", which it treats as the same. Closing the database drops the open transaction.
        // build.tables may already hold names by then, so callers must look at the errors first.
        build.errors.push_back(tablesFolder.string() + ": " + e.what());
        return build;
    }
    sqlite3_int64 size = 0;
    // Runs after COMMIT, so the image holds the finished tables. With flags 0 SQLite returns a
    // copy that the caller owns, which is released with sqlite3_free once it has been compressed.
    unsigned char* bytes = sqlite3_serialize(raw, "main", &size, 0);
    if (!bytes) {
        build.errors.push_back("cannot serialise the configuration database");
        return build;
    }
    build.compressed =
        Orn::ZipUtils::Compress(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(size)));
    sqlite3_free(bytes);
    return build;
}

}  // namespace orn
