/*
 * Lets Lua query the configuration database through the manager, a connection or a stored command.
 * The raw functions read their arguments from the Lua stack, Parameters turns the optional table
 * into bound values, and Open refuses a missing or closed connection before any SQL runs. From
 * there QueryRows builds instances of a hot-fix class and QueryTables builds plain tables, both
 * inside a callback that runs once per row. A LuaCommand stores only what is needed to prepare the
 * statement again.
 */
#include "shell/script/bindings/ConfigBindings.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/script/Callback.h"
#include "engine/script/Domain.h"
#include "shell/config/ConfigUtils.h"
#include "shell/config/SQLiteConnection.h"
#include "shell/config/SqliteMgr.h"

namespace Orn {

namespace {

using engine::script::Domain;
using engine::script::Ref;
using engine::script::Value;

// Query parameters from Lua: a sequence of nils, booleans, integers, numbers and texts, bound to the
// statement's placeholders in order. The SQL text itself is never built from them.
std::vector<SQLiteValue> Parameters(lua_State* L, int index) {
    // Works in two passes: the first finds the highest integer key, the second reads every
    // position from 1 up to it, so that each value meets the placeholder with its number.
    std::vector<SQLiteValue> out;
    // A missing argument and an explicit nil both mean no parameters.
    if (lua_isnoneornil(L, index)) return out;
    if (lua_type(L, index) != LUA_TTABLE) luaL_argerror(L, index, "a sequence of query parameters expected");
    // The pushes below would shift what a relative index refers to, so it is made absolute first.
    index = lua_absindex(L, index);
    // Holes count: {1, nil, 3} binds three values.
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, index));
    // lua_next takes the previous key from the stack and pushes the next pair; nil starts the
    // walk.
    lua_pushnil(L);
    while (lua_next(L, index)) {
        // With holes, the raw length may stop at any border, so {1, nil, 3} could report 1; the
        // key 3 raises n to 3. Keys that are not integers are ignored. A trailing nil leaves no
        // key at all, so {1, nil} yields one value.
        if (lua_isinteger(L, -2) && lua_tointeger(L, -2) > n) n = lua_tointeger(L, -2);
        // Removes the value but leaves the key, which the next lua_next needs.
        lua_pop(L, 1);
    }
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        // The switch goes by the actual type. lua_isnumber and lua_isstring also accept
        // convertible values, which would blur the text "5" and the number 5.
        switch (lua_type(L, -1)) {
            case LUA_TNIL:
                out.emplace_back(nullptr);
                break;
            case LUA_TBOOLEAN:
                // SQLite has no boolean type of its own, so true is bound as 1 and false as 0.
                out.emplace_back(static_cast<std::int64_t>(lua_toboolean(L, -1) ? 1 : 0));
                break;
            case LUA_TNUMBER:
                // Keeps Lua's two number subtypes apart: 3 is bound as a 64-bit integer, 3.0 as a
                // double.
                if (lua_isinteger(L, -1))
                    out.emplace_back(static_cast<std::int64_t>(lua_tointeger(L, -1)));
                else
                    out.emplace_back(static_cast<double>(lua_tonumber(L, -1)));
                break;
            case LUA_TSTRING:
                out.emplace_back(std::string(lua_tostring(L, -1)));
                break;
            default:
                // luaL_error does not return, so this case needs no break and no value is added
                // for the parameter.
                luaL_error(L, "query parameter %d is a %s; parameters are nil, booleans, numbers or strings",
                           static_cast<int>(i), luaL_typename(L, -1));
        }
        // Balances the lua_rawgeti of this round, so the stack is as the caller left it when the
        // list is done.
        lua_pop(L, 1);
    }
    return out;
}

// Checks the connection and hands it back, so that a call can be chained onto it. The result is a
// shared_ptr by value: in a chained query, that temporary keeps the connection object alive until
// the whole expression, row callbacks included, has finished.
std::shared_ptr<SQLiteConnection> Open(const std::shared_ptr<SQLiteConnection>& connection) {
    if (!connection || !connection->IsOpen())
        throw std::runtime_error("the configuration database is not open");
    return connection;
}

// The rows of a query as instances of a hot-fix row class: each row's cells, as texts in column
// order, go through the row parser (NULL cells are absent texts).
std::vector<Ref> QueryRows(const std::shared_ptr<SQLiteConnection>& connection, lua_State* L, int classIndex,
                           std::string_view sql, const std::vector<SQLiteValue>& args) {
    // The class is checked before the database is touched, so a wrong first argument is reported
    // even while the connection is closed.
    const std::string className = Domain::ClassName(L, classIndex);
    if (className.empty()) luaL_argerror(L, classIndex, "a row class made by Class() expected");
    Domain& domain = Domain::From(L);
    // The row parser depends on this registration, so it is made on first use if ConfigUtils has
    // no domain yet.
    if (!ConfigUtils::appDomain) ConfigUtils::RegisterInterpreterRedirection(domain);
    std::vector<Ref> rows;
    Open(connection)->CreateCommand(sql, args).ExecuteQuery([&](const SQLiteRow& row) {
        // A row (7, NULL, "a") becomes "7", an absent text and "a". The NULL test comes before the
        // text is read, which keeps NULL distinct from an empty text.
        std::vector<std::optional<std::string>> cells;
        for (int i = 0; i < row.ColumnCount(); ++i)
            cells.push_back(row.IsNull(i) ? std::nullopt : std::optional<std::string>(row.GetText(i)));
        // Only the class name and the cells are passed on, without column names. The parser can
        // therefore go by position alone, and the order of the SELECT list matters.
        rows.push_back(ConfigUtils::ToObject(className, cells));
    });
    return rows;
}

// The rows as plain tables of column name to value (integer, number, string or nil).
int QueryTables(lua_State* L, const std::shared_ptr<SQLiteConnection>& connection, std::string_view sql,
                const std::vector<SQLiteValue>& args) {
    // The result table stays on the stack below all the work of the callback. A query without rows
    // returns it empty.
    lua_newtable(L);
    lua_Integer n = 0;
    Open(connection)->CreateCommand(sql, args).ExecuteQuery([&](const SQLiteRow& row) {
        // The row's table is sized for named fields, one per column, with no array part.
        lua_createtable(L, 0, row.ColumnCount());
        for (int i = 0; i < row.ColumnCount(); ++i) {
            // The field is simply not set, and reading it in Lua gives nil.
            if (row.IsNull(i)) continue;
            const std::string value = row.GetText(i);
            const std::string name(row.ColumnName(i));
            // The cell's own storage class decides: integers and reals stay numbers.
            char* end = nullptr;
            const long long asInteger = std::strtoll(value.c_str(), &end, 10);
            if (!value.empty() && end && *end == '\0') {
                lua_pushinteger(L, asInteger);
            } else {
                const double asNumber = std::strtod(value.c_str(), &end);
                if (!value.empty() && end && *end == '\0' && row.GetDouble(i) == asNumber)
                    lua_pushnumber(L, asNumber);
                else
                    lua_pushlstring(L, value.data(), value.size());
            }
            // Pops the value and stores it in the row's table beneath. If two columns share a
            // name, the later one that is not NULL replaces the earlier, so such columns need an
            // alias in the SQL.
            lua_setfield(L, -2, name.c_str());
        }
        // Pops the finished row into the result at the next position; the pre-increment makes the
        // first row number 1, as Lua sequences expect.
        lua_rawseti(L, -2, ++n);
    });
    return 1;
}

// A command as Lua keeps it: the connection it belongs to, its text and its bound parameters. It is
// prepared afresh at each execution, so a command held across frames never outlives its statement.
struct LuaCommand {
    // Shared ownership keeps the connection object alive for as long as Lua holds the command, but
    // not open: once it is closed, the next execution fails in Open.
    std::shared_ptr<SQLiteConnection> connection;
    std::string sql;
    std::vector<SQLiteValue> args;
};

// The one way from a stored command to a statement, which also repeats the check for an open
// connection each time.
SQLiteCommand Prepare(const LuaCommand& c) {
    return Open(c.connection)->CreateCommand(c.sql, c.args);
}

// Reads the connection at 1, the SQL at 2 and the optional parameters at 3, and gives Lua a stored
// command.
int CreateCommand(lua_State* L) {
    return engine::script::detail::Guarded(L, "CreateCommand", [L] {
        auto connection = engine::script::Stack<std::shared_ptr<SQLiteConnection>>::Get(L, 1);
        std::string sql = engine::script::Stack<std::string>::Get(L, 2);
        // Braced initialisation runs from left to right, so a closed database is reported before a
        // bad parameter.
        LuaCommand command{Open(connection), std::move(sql), Parameters(L, 3)};
        Prepare(command);  // a statement that does not compile fails here, where it was written
        // Comes after the trial preparation because the move leaves the local command without its
        // contents.
        engine::script::Push(L, std::move(command));
        return 1;
    });
}

// The row class at position 2 is left on the stack for QueryRows to read; SQL and parameters
// follow at 3 and 4. Parameters are converted before QueryRows starts, so a bad parameter is
// reported ahead of a bad class.
int ConnectionQuery(lua_State* L) {
    return engine::script::detail::Guarded(L, "Query", [L] {
        auto connection = engine::script::Stack<std::shared_ptr<SQLiteConnection>>::Get(L, 1);
        const std::string sql = engine::script::Stack<std::string>::Get(L, 3);
        engine::script::Push(L, QueryRows(connection, L, 2, sql, Parameters(L, 4)));
        return 1;
    });
}

// There is no row class here, so SQL and parameters sit one position lower than in
// ConnectionQuery, at 2 and 3.
int ConnectionQueryTables(lua_State* L) {
    return engine::script::detail::Guarded(L, "QueryTables", [L] {
        auto connection = engine::script::Stack<std::shared_ptr<SQLiteConnection>>::Get(L, 1);
        const std::string sql = engine::script::Stack<std::string>::Get(L, 2);
        return QueryTables(L, connection, sql, Parameters(L, 3));
    });
}

// The same stack layout as ConnectionQuery, with the connection taken from the manager at the time
// of the call. If the manager has none yet, QueryRows raises the error from Open.
int MgrQuery(lua_State* L) {
    return engine::script::detail::Guarded(L, "Query", [L] {
        SqliteMgr& mgr = engine::script::Stack<SqliteMgr>::Get(L, 1);
        const std::string sql = engine::script::Stack<std::string>::Get(L, 3);
        engine::script::Push(L, QueryRows(mgr.Connection(), L, 2, sql, Parameters(L, 4)));
        return 1;
    });
}

// Only the row class comes from the call. SQL and parameters were fixed by CreateCommand, so a
// query with other values needs a new command.
int CommandQuery(lua_State* L) {
    return engine::script::detail::Guarded(L, "ExecuteQuery", [L] {
        const LuaCommand& c = engine::script::Stack<LuaCommand>::Get(L, 1);
        engine::script::Push(L, QueryRows(c.connection, L, 2, c.sql, c.args));
        return 1;
    });
}

std::string CommandText(const LuaCommand& c) {
    return c.sql;
}

SqliteMgr* CurrentMgr() {
    return BaseMgr<SqliteMgr>::I;
}

}  // namespace

// Registers the manager, the connection and the command. The signature texts of the raw methods
// are written by hand, so they have to change together with the stack positions used in the
// functions above.
void BindConfigClasses(Domain& domain) {
    auto mgr = domain.Class<SqliteMgr>("Orn.SqliteMgr");
    mgr.Base<engine::Component>()
        .Doc("The configuration database: a read-only SQLite database of the game's tables.")
        .Method<&SqliteMgr::ConfigHaveUpdate>("ConfigHaveUpdate")
        .Static<&CurrentMgr>("Current")
        .Method("GetConnection", [](const SqliteMgr& m) { return m.Connection(); })
        .Doc("The open connection, or nil before the database is open.")
        .RawMethod("Query", &MgrQuery, "(rowClass: class, sql: string, params: any[]?) -> instance[]")
        .Doc(
            "Rows as instances of a hot-fix row class (its __columns); `?` placeholders take params in "
            "order.");
    domain.Class<SQLiteConnection>("Orn.SQLiteConnection")
        .Doc("The connection of the configuration database (read-only).")
        .Property<&SQLiteConnection::DatabasePath>("DatabasePath")
        .Method<&SQLiteConnection::IsOpen>("IsOpen")
        .RawMethod("CreateCommand", &CreateCommand, "(sql: string, params: any[]?) -> Orn.SQLiteCommand")
        .Doc("A command with bound parameters; its SQL is checked now.")
        .RawMethod("Query", &ConnectionQuery, "(rowClass: class, sql: string, params: any[]?) -> instance[]")
        .RawMethod("QueryTables", &ConnectionQueryTables, "(sql: string, params: any[]?) -> table[]")
        .Doc("Rows as tables of column name to integer, number or string (NULL cells absent).");
    // ExecuteScalar is a template on its result type, which Lua cannot name, hence three methods
    // with one instantiation each. Every call prepares the statement again through Prepare.
    domain.Class<LuaCommand>("Orn.SQLiteCommand")
        .Doc("A statement with its bound parameters, prepared afresh at each execution.")
        .Method("ExecuteScalarInt",
                [](const LuaCommand& c) { return Prepare(c).ExecuteScalar<std::int64_t>(); })
        .Doc("The first column of the first row; 0 when there is no row.")
        .Method("ExecuteScalarNumber", [](const LuaCommand& c) { return Prepare(c).ExecuteScalar<double>(); })
        .Method("ExecuteScalarString",
                [](const LuaCommand& c) { return Prepare(c).ExecuteScalar<std::string>(); })
        .RawMethod("ExecuteQuery", &CommandQuery, "(rowClass: class) -> instance[]")
        .Property<&CommandText>("CommandText");
}

}  // namespace Orn
