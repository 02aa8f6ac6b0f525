/*
 * Loads libpq at run time and hands out a table of pointers to its routines. OpenLibPq runs Open a
 * single time and returns the table it built, or throws when there is none. Open loads the
 * library, then passes each field of the table through Resolve, and a single routine not found
 * makes the whole table unusable.
 */
#include "PgLibrary.h"

#include "sqldb/SqlError.h"

#include <dlfcn.h>

#include <QLoggingCategory>
#include <optional>

namespace {

Q_LOGGING_CATEGORY(lcSqlDb, "vorna.sqldb")

const QString LibPqMissingText =
    QStringLiteral("Клиентская библиотека PostgreSQL (libpq) не установлена или повреждена");

// A missing routine does not end the search, so the log names each one that is absent. dlerror
// describes the latest failure, so it is read before another dlsym call.
template <typename Routine> void Resolve(void* library, const char* name, Routine& routine, bool& complete) {
    routine = reinterpret_cast<Routine>(::dlsym(library, name));
    if (routine) return;
    qCWarning(lcSqlDb, "libpq: %s", ::dlerror());
    complete = false;
}

std::optional<TLibPq> Open() {
    void* library = ::dlopen(VORNA_LIBPQ_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCWarning(lcSqlDb, "%s", ::dlerror());
        return std::nullopt;
    }
    TLibPq pq{};
    bool complete = true;
// The field's name doubles as the symbol looked up. A field added to TLibPq without a line here
// stays null, and `complete` does not show it.
#define VORNA_RESOLVE_PQ(routine) Resolve(library, #routine, pq.routine, complete)
    VORNA_RESOLVE_PQ(PQcancel);
    VORNA_RESOLVE_PQ(PQclear);
    VORNA_RESOLVE_PQ(PQcmdTuples);
    VORNA_RESOLVE_PQ(PQconnectdbParams);
    VORNA_RESOLVE_PQ(PQconninfoFree);
    VORNA_RESOLVE_PQ(PQconninfoParse);
    VORNA_RESOLVE_PQ(PQconsumeInput);
    VORNA_RESOLVE_PQ(PQerrorMessage);
    VORNA_RESOLVE_PQ(PQfinish);
    VORNA_RESOLVE_PQ(PQfmod);
    VORNA_RESOLVE_PQ(PQfname);
    VORNA_RESOLVE_PQ(PQfreeCancel);
    VORNA_RESOLVE_PQ(PQfreemem);
    VORNA_RESOLVE_PQ(PQftable);
    VORNA_RESOLVE_PQ(PQftablecol);
    VORNA_RESOLVE_PQ(PQftype);
    VORNA_RESOLVE_PQ(PQgetCancel);
    VORNA_RESOLVE_PQ(PQgetResult);
    VORNA_RESOLVE_PQ(PQgetisnull);
    VORNA_RESOLVE_PQ(PQgetvalue);
    VORNA_RESOLVE_PQ(PQisBusy);
    VORNA_RESOLVE_PQ(PQnfields);
    VORNA_RESOLVE_PQ(PQntuples);
    VORNA_RESOLVE_PQ(PQresultErrorField);
    VORNA_RESOLVE_PQ(PQresultErrorMessage);
    VORNA_RESOLVE_PQ(PQresultStatus);
    VORNA_RESOLVE_PQ(PQsendQuery);
    VORNA_RESOLVE_PQ(PQsendQueryParams);
    VORNA_RESOLVE_PQ(PQsetNoticeProcessor);
    VORNA_RESOLVE_PQ(PQsocket);
    VORNA_RESOLVE_PQ(PQstatus);
    VORNA_RESOLVE_PQ(PQtransactionStatus);
    VORNA_RESOLVE_PQ(PQunescapeBytea);
#undef VORNA_RESOLVE_PQ
    // Kept open for the process: connections of other threads may still use it.
    if (!complete) return std::nullopt;
    return pq;
}

} // namespace

const TLibPq& OpenLibPq() {
    // A failed Open is kept too: later calls throw without trying the loader again.
    static const std::optional<TLibPq> pq = Open();
    if (!pq) throw ESqlError(LibPqMissingText);
    return *pq;
}
