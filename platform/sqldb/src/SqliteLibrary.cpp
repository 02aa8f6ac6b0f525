// SQLite, opened at the first use of the SQLite engine rather than with this library: a program
// that does not open an SQLite database (the console, whose data comes from its server) does not
// map the engine nor bind its routines when it starts.
//
// This file defines, hidden inside this library, every SQLite routine the library calls; each
// goes on to the engine's own routine. The routines that can come first (opening a database,
// settings, the texts of result codes, the completeness of a statement) open the engine; the
// others only ever see a database or statement those gave out. A routine called elsewhere in this
// library without its forwarder here stops the library's build (CMakeLists.txt).

#include <QLoggingCategory>
#include <cstdarg>
#include <dlfcn.h>
#include <mutex>

#pragma GCC visibility push(hidden)
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(lcSqlite, "vorna.sqldb")

const char* const EngineMissingText = "Библиотека SQLite (libsqlite3) не установлена или повреждена";

// The engine's routines, under their own names.
struct TLibSqlite {
// The members of the table and their binding are both made from this one list, so they cannot
// drift apart. A forwarder whose routine is not listed here does not compile, as Engine has no
// such member. Every name is required: Open refuses an engine that lacks even one, so each
// addition may narrow the engines that will do.
#define VORNA_SQLITE_ROUTINES(X)                                                                            \
    X(sqlite3_bind_blob64)                                                                                   \
    X(sqlite3_bind_double)                                                                                   \
    X(sqlite3_bind_int64)                                                                                    \
    X(sqlite3_bind_null)                                                                                     \
    X(sqlite3_bind_parameter_count)                                                                          \
    X(sqlite3_bind_text)                                                                                     \
    X(sqlite3_bind_text64)                                                                                   \
    X(sqlite3_busy_timeout)                                                                                  \
    X(sqlite3_changes64)                                                                                     \
    X(sqlite3_clear_bindings)                                                                                \
    X(sqlite3_close_v2)                                                                                      \
    X(sqlite3_column_count)                                                                                  \
    X(sqlite3_column_database_name)                                                                          \
    X(sqlite3_column_decltype)                                                                               \
    X(sqlite3_column_int)                                                                                    \
    X(sqlite3_column_name)                                                                                   \
    X(sqlite3_column_origin_name)                                                                            \
    X(sqlite3_column_table_name)                                                                             \
    X(sqlite3_column_type)                                                                                   \
    X(sqlite3_column_value)                                                                                  \
    X(sqlite3_complete)                                                                                      \
    X(sqlite3_config)                                                                                        \
    X(sqlite3_create_function_v2)                                                                            \
    X(sqlite3_errmsg)                                                                                        \
    X(sqlite3_errstr)                                                                                        \
    X(sqlite3_extended_errcode)                                                                              \
    X(sqlite3_extended_result_codes)                                                                         \
    X(sqlite3_file_control)                                                                                  \
    X(sqlite3_finalize)                                                                                      \
    X(sqlite3_get_autocommit)                                                                                \
    X(sqlite3_open_v2)                                                                                       \
    X(sqlite3_prepare_v2)                                                                                    \
    X(sqlite3_prepare_v3)                                                                                    \
    X(sqlite3_progress_handler)                                                                              \
    X(sqlite3_reset)                                                                                         \
    X(sqlite3_result_error_nomem)                                                                            \
    X(sqlite3_result_null)                                                                                   \
    X(sqlite3_result_text64)                                                                                 \
    X(sqlite3_step)                                                                                          \
    X(sqlite3_stmt_readonly)                                                                                 \
    X(sqlite3_table_column_metadata)                                                                         \
    X(sqlite3_total_changes64)                                                                               \
    X(sqlite3_value_blob)                                                                                    \
    X(sqlite3_value_bytes)                                                                                   \
    X(sqlite3_value_double)                                                                                  \
    X(sqlite3_value_int64)                                                                                   \
    X(sqlite3_value_text)                                                                                    \
    X(sqlite3_value_type)
// The type of each pointer comes from the declaration in sqlite3.h, so a forwarder that passes
// wrong arguments fails to compile. The leading :: names the global function, not the member of
// the same name being declared. Null until Open has filled the table.
#define VORNA_SQLITE_MEMBER(routine) decltype(&::routine) routine = nullptr;
    VORNA_SQLITE_ROUTINES(VORNA_SQLITE_MEMBER)
#undef VORNA_SQLITE_MEMBER
};

// Filled once, before the first database exists; read without a lock after that.
TLibSqlite Engine;
bool EngineOpen = false;

// Loads the engine and looks up each listed routine by name. Engine is written only when all were
// found, so its pointers are either all null or all set. Call it through OpenEngine only: a second
// run would write Engine while other threads read it without a lock.
bool Open() {
    // RTLD_NOW binds the library's own undefined symbols here, so a broken one fails at once and
    // not in the middle of a later call. RTLD_LOCAL keeps the engine's symbols from resolving
    // references of libraries loaded later; its routines are reached through this handle.
    void* library = ::dlopen(VORNA_SQLITE_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCWarning(lcSqlite, "%s", ::dlerror());
        return false;
    }
    TLibSqlite engine;
    bool complete = true;
// A missing routine clears the flag but does not stop the run, so the log names all that are
// absent. #routine makes the string dlsym looks for, which matches because SQLite exports plain C
// names. The cast trusts the header: nothing compares it with the loaded library's real signature.
#define VORNA_SQLITE_RESOLVE(routine)                                                                       \
    engine.routine = reinterpret_cast<decltype(&::routine)>(::dlsym(library, #routine));                      \
    if (!engine.routine) {                                                                                   \
        qCWarning(lcSqlite, "%s: %s", VORNA_SQLITE_SONAME, ::dlerror());                                      \
        complete = false;                                                                                    \
    }
    VORNA_SQLITE_ROUTINES(VORNA_SQLITE_RESOLVE)
#undef VORNA_SQLITE_RESOLVE
    // Kept open for the process: databases of other threads may still use it.
    if (!complete) return false;
    Engine = engine;
    return true;
}

// Whether the engine could be opened; opens it at the first call, from any thread.
bool OpenEngine() {
    static std::once_flag once;
    // Threads that arrive during the loading wait here until it has finished, and then see the
    // full table. A failure is remembered too: each later call gives false without a new attempt,
    // so a library installed meanwhile is found only after a restart of the program.
    std::call_once(once, [] { EngineOpen = Open(); });
    return EngineOpen;
}

} // namespace

// The routines that can come first --------------------------------------------------------------

extern "C" int sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
    // With no engine the caller gets a null database and SQLITE_CANTOPEN, much as for a file that
    // cannot be opened. That null may go to sqlite3_close_v2, which tests for it; sqlite3_errmsg
    // calls through Engine without a test, so the message has to come from sqlite3_errstr.
    if (!OpenEngine()) {
        if (db) *db = nullptr;
        return SQLITE_CANTOPEN;
    }
    return Engine.sqlite3_open_v2(filename, db, flags, vfs);
}

// Without the engine each code, even SQLITE_OK, gets the text about the missing library, so ask
// only about a call that failed. Either text is static, and the caller does not free it.
extern "C" const char* sqlite3_errstr(int rc) {
    return OpenEngine() ? Engine.sqlite3_errstr(rc) : EngineMissingText;
}

// EndsWithTerminator takes a non-zero result as a finished statement, so with no engine a text
// such as SELECT 1 without its semicolon counts as finished too.
extern "C" int sqlite3_complete(const char* sql) {
    // Without the engine no statement runs at all: a text is taken as whole.
    return OpenEngine() ? Engine.sqlite3_complete(sql) : 1;
}

// The settings this library gives take one int (SQLITE_CONFIG_MEMSTATUS and its like); others are
// refused rather than passed on with arguments this forwarder cannot know.
extern "C" int sqlite3_config(int option, ...) {
    // Loading the library does not initialise SQLite, so a setting can still be made after
    // OpenEngine. SQLite refuses these settings once it is initialised, which the first opened
    // database brings about, so they have to come before sqlite3_open_v2.
    if (!OpenEngine()) return SQLITE_ERROR;
    switch (option) {
    case SQLITE_CONFIG_MEMSTATUS:
    case SQLITE_CONFIG_URI:
    case SQLITE_CONFIG_COVERING_INDEX_SCAN:
    case SQLITE_CONFIG_STMTJRNL_SPILL:
    case SQLITE_CONFIG_SORTERREF_SIZE: {
        // A variadic call cannot be handed on as it is: the value is taken out by its exact type
        // and passed again, so MEMSTATUS with 0 reaches the engine as (option, 0). Add a case only
        // for an option that also takes one int; reading a pointer as int is undefined.
        va_list arguments;
        va_start(arguments, option);
        const int value = va_arg(arguments, int);
        va_end(arguments);
        return Engine.sqlite3_config(option, value);
    }
    default:
        // An option with other arguments ends here, such as SQLITE_CONFIG_LOG with its function
        // and data pointers. The engine is not called and its settings stay as they were.
        qCWarning(lcSqlite, "SQLite setting %d is not forwarded", option);
        return SQLITE_MISUSE;
    }
}

// The others, given what those gave out -----------------------------------------------------------

extern "C" int sqlite3_bind_blob64(sqlite3_stmt* s, int i, const void* v, sqlite3_uint64 n, void (*d)(void*)) {
    // The name after "Engine." is the pointer to the engine's routine; without that prefix the
    // forwarder would call itself. The last argument is passed on and never called here, since it
    // may be SQLITE_TRANSIENT, a marker and not a function. With SQLITE_STATIC the bytes must stay
    // in place for as long as they are bound.
    return Engine.sqlite3_bind_blob64(s, i, v, n, d);
}
extern "C" int sqlite3_bind_double(sqlite3_stmt* s, int i, double v) { return Engine.sqlite3_bind_double(s, i, v); }
extern "C" int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v) { return Engine.sqlite3_bind_int64(s, i, v); }
extern "C" int sqlite3_bind_null(sqlite3_stmt* s, int i) { return Engine.sqlite3_bind_null(s, i); }
extern "C" int sqlite3_bind_parameter_count(sqlite3_stmt* s) { return Engine.sqlite3_bind_parameter_count(s); }
extern "C" int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* v, int n, void (*d)(void*)) {
    return Engine.sqlite3_bind_text(s, i, v, n, d);
}
extern "C" int sqlite3_bind_text64(sqlite3_stmt* s, int i, const char* v, sqlite3_uint64 n, void (*d)(void*),
                                   unsigned char encoding) {
    return Engine.sqlite3_bind_text64(s, i, v, n, d, encoding);
}
extern "C" int sqlite3_busy_timeout(sqlite3* db, int ms) { return Engine.sqlite3_busy_timeout(db, ms); }
extern "C" sqlite3_int64 sqlite3_changes64(sqlite3* db) { return Engine.sqlite3_changes64(db); }
extern "C" int sqlite3_clear_bindings(sqlite3_stmt* s) { return Engine.sqlite3_clear_bindings(s); }
// Null is answered here because a failed opening with no engine leaves a null database, and
// closing it would then call through a null pointer. The result is the one SQLite itself gives for
// null.
extern "C" int sqlite3_close_v2(sqlite3* db) { return db ? Engine.sqlite3_close_v2(db) : SQLITE_OK; }
extern "C" int sqlite3_column_count(sqlite3_stmt* s) { return Engine.sqlite3_column_count(s); }
// This routine and the ones for origin and table names exist only in an engine built with column
// metadata. sqlite3.h declares them in any case, so their lack shows up in Open, which then
// refuses the engine as a whole.
extern "C" const char* sqlite3_column_database_name(sqlite3_stmt* s, int i) {
    return Engine.sqlite3_column_database_name(s, i);
}
extern "C" const char* sqlite3_column_decltype(sqlite3_stmt* s, int i) { return Engine.sqlite3_column_decltype(s, i); }
extern "C" int sqlite3_column_int(sqlite3_stmt* s, int i) { return Engine.sqlite3_column_int(s, i); }
extern "C" const char* sqlite3_column_name(sqlite3_stmt* s, int i) { return Engine.sqlite3_column_name(s, i); }
extern "C" const char* sqlite3_column_origin_name(sqlite3_stmt* s, int i) {
    return Engine.sqlite3_column_origin_name(s, i);
}
extern "C" const char* sqlite3_column_table_name(sqlite3_stmt* s, int i) {
    return Engine.sqlite3_column_table_name(s, i);
}
extern "C" int sqlite3_column_type(sqlite3_stmt* s, int i) { return Engine.sqlite3_column_type(s, i); }
extern "C" sqlite3_value* sqlite3_column_value(sqlite3_stmt* s, int i) { return Engine.sqlite3_column_value(s, i); }
// The engine calls the callbacks directly, and they come back through the result and value
// forwarders below, which need no check: a running callback means a loaded engine. The engine also
// calls destroy for app, even when the registration fails, so the caller does not release app
// after an error.
extern "C" int sqlite3_create_function_v2(sqlite3* db, const char* name, int arguments, int encoding, void* app,
                                          void (*call)(sqlite3_context*, int, sqlite3_value**),
                                          void (*step)(sqlite3_context*, int, sqlite3_value**),
                                          void (*final)(sqlite3_context*), void (*destroy)(void*)) {
    return Engine.sqlite3_create_function_v2(db, name, arguments, encoding, app, call, step, final, destroy);
}
extern "C" const char* sqlite3_errmsg(sqlite3* db) { return Engine.sqlite3_errmsg(db); }
extern "C" int sqlite3_extended_errcode(sqlite3* db) { return Engine.sqlite3_extended_errcode(db); }
extern "C" int sqlite3_extended_result_codes(sqlite3* db, int on) { return Engine.sqlite3_extended_result_codes(db, on); }
extern "C" int sqlite3_file_control(sqlite3* db, const char* schema, int operation, void* argument) {
    return Engine.sqlite3_file_control(db, schema, operation, argument);
}
// A null statement is an ordinary case: SQLite prepares an empty text or a lone comment with
// success and no statement. It is answered here, so it needs no engine; sqlite3_reset and
// sqlite3_step have no such test.
extern "C" int sqlite3_finalize(sqlite3_stmt* s) { return s ? Engine.sqlite3_finalize(s) : SQLITE_OK; }
extern "C" int sqlite3_get_autocommit(sqlite3* db) { return Engine.sqlite3_get_autocommit(db); }
extern "C" int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** s, const char** tail) {
    return Engine.sqlite3_prepare_v2(db, sql, bytes, s, tail);
}
extern "C" int sqlite3_prepare_v3(sqlite3* db, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** s,
                                  const char** tail) {
    return Engine.sqlite3_prepare_v3(db, sql, bytes, flags, s, tail);
}
extern "C" void sqlite3_progress_handler(sqlite3* db, int steps, int (*handler)(void*), void* argument) {
    Engine.sqlite3_progress_handler(db, steps, handler, argument);
}
extern "C" int sqlite3_reset(sqlite3_stmt* s) { return Engine.sqlite3_reset(s); }
extern "C" void sqlite3_result_error_nomem(sqlite3_context* c) { Engine.sqlite3_result_error_nomem(c); }
extern "C" void sqlite3_result_null(sqlite3_context* c) { Engine.sqlite3_result_null(c); }
extern "C" void sqlite3_result_text64(sqlite3_context* c, const char* v, sqlite3_uint64 n, void (*d)(void*),
                                      unsigned char encoding) {
    Engine.sqlite3_result_text64(c, v, n, d, encoding);
}
extern "C" int sqlite3_step(sqlite3_stmt* s) { return Engine.sqlite3_step(s); }
extern "C" int sqlite3_stmt_readonly(sqlite3_stmt* s) { return Engine.sqlite3_stmt_readonly(s); }
extern "C" int sqlite3_table_column_metadata(sqlite3* db, const char* database, const char* table, const char* column,
                                             const char** type, const char** collation, int* notNull, int* primaryKey,
                                             int* autoIncrement) {
    return Engine.sqlite3_table_column_metadata(db, database, table, column, type, collation, notNull, primaryKey,
                                                autoIncrement);
}
extern "C" sqlite3_int64 sqlite3_total_changes64(sqlite3* db) { return Engine.sqlite3_total_changes64(db); }
// Converting a value to text or blob may change its length and move its data. Take the pointer
// first and ask sqlite3_value_bytes for the size after it; a size asked before may not belong to
// the pointer.
extern "C" const void* sqlite3_value_blob(sqlite3_value* v) { return Engine.sqlite3_value_blob(v); }
extern "C" int sqlite3_value_bytes(sqlite3_value* v) { return Engine.sqlite3_value_bytes(v); }
extern "C" double sqlite3_value_double(sqlite3_value* v) { return Engine.sqlite3_value_double(v); }
extern "C" sqlite3_int64 sqlite3_value_int64(sqlite3_value* v) { return Engine.sqlite3_value_int64(v); }
extern "C" const unsigned char* sqlite3_value_text(sqlite3_value* v) { return Engine.sqlite3_value_text(v); }
extern "C" int sqlite3_value_type(sqlite3_value* v) { return Engine.sqlite3_value_type(v); }

#pragma GCC visibility pop
