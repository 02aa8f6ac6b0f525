// The counters and number series of the demo site: the module that ServerHost.ini names as its
// numerator ("Numerators" in [MAIN]). They are the site's one store of truth, the counters files
// of its system-data folder (srvcore/CounterStore.h), which the administration manager edits
// too: a value either program issues is the one the other steps from next.
//
// Every step runs on the server: a counter's next value, and a series' next number with the
// counters its format steps, is one transaction of the store, so two sessions (or a session and
// the administration manager) never get the same value. The formats and reset conditions call
// NextCounter and GetCounter of the same store. The system's own entries (negative Flags) are
// neither found nor stepped for the sessions.
//
// The console's window "Генераторы" reads and writes the tables whole; a table handed out carries
// the version it was read at (packet property "VERSION"), and a save of another version is
// refused, so that a save never brings back counter values issued since the editor loaded its
// copy.
//
// Sites made before kept these tables in the shop's database (the connection DEMO: tables
// counters and numerators). At its first use the module moves their rows into the store (a row
// of the database replaces an entry of the same code, so a counter goes on from where the
// database had it) and marks the move done in the database (counter_versions, KIND -1), so it is
// made once; the old tables are left as they were.

#include "DemoNumerators.h"

#include <adokit/QzADOConnection.h>
#include <corelib/BusinessModuleLibrary.h>
#include <corelib/StringLists.h>
#include <sqldb/SqlStatement.h>
#include <sqldb/SqlTransaction.h>
#include <srvcore/CounterStore.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/ServerIntf.h>

#include <QLoggingCategory>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcDemoNumerators, "vorna.demoshop.numerators")

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The columns of the old tables in the order of the store's fields (CounterFieldDefs,
// NumeratorFieldDefs).
const char* const OldCounterColumns =
    "CODE, CTYPE, NAME, INITIAL_VALUE, INCREMENT, CURRENT_VALUE, RESET_CONDITION, FLAGS";
const char* const OldNumeratorColumns = "CODE, NAME, FORMAT, FLAGS";
constexpr int MovedMarkKind = -1;

TCounterTable TableOf(TSecurityType type) {
    return type == TSecurityType::stCounter ? TCounterTable::Counters : TCounterTable::Numerators;
}

class TdmNumerators : public TQzDataModule, public virtual ICounterStore {
    VORNA_PERSISTENT(TdmNumerators)

    TdmNumerators() : m_store(TCounterScope::OrdinaryOnly) {
        SetAuthor(Text("VORNA"));
        SetHint(Text("Счетчики и серии номеров демо-сайта"));
    }

    QString NextCounter(const QString& code) override {
        MoveFromDatabase();
        return m_store.NextCounter(code);
    }

    QString GetCounter(const QString& code) override {
        MoveFromDatabase();
        return m_store.GetCounter(code);
    }

    QString NextNumerator(const QString& code) override {
        MoveFromDatabase();
        return m_store.NextNumber(code);
    }

    void GetNumeratorList(TStrings* list) override {
        MoveFromDatabase();
        const QStringList codes = m_store.NumeratorCodes();
        list->Clear();
        for (const QString& code : codes)
            list->Add(code);
    }

    Variant GetNumeratorData(TSecurityType type) override {
        if (type != TSecurityType::stCounter && type != TSecurityType::stNumerator) return Variant();
        MoveFromDatabase();
        return m_store.TableData(TableOf(type));
    }

    bool SetNumeratorData(TSecurityType type, const Variant& data) override {
        if (type != TSecurityType::stCounter && type != TSecurityType::stNumerator) return false;
        MoveFromDatabase();
        m_store.SetTableData(TableOf(type), data);
        return true;
    }

private:
    // The rows of an old table, each in the order of the store's fields.
    static std::vector<std::vector<Variant>> OldRows(TQzADOConnection& db, const char* columns,
                                                     const char* table) {
        std::vector<std::vector<Variant>> rows;
        TSqlStatement select(db, Text("select %1 from %2").arg(QLatin1String(columns), QLatin1String(table)));
        select.Open();
        while (select.Next()) {
            std::vector<Variant> row;
            for (int i = 0; i < select.ColumnCount(); ++i)
                row.push_back(select.Value(i));
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // Moves the tables of the shop's database into the store, once per site; until that is done
    // nothing is issued.
    void MoveFromDatabase() {
        std::lock_guard guard(m_moveLock);
        if (m_moved) return;
        try {
            MoveRows();
        } catch (const ECounterStoreError&) {
            throw;
        } catch (const std::exception& e) {
            // Issuing before the move could give numbers the database had given already.
            qCWarning(lcDemoNumerators) << "The counters of the shop's database were not moved:" << e.what();
            throw ECounterStoreError(Text(
                "Счетчики магазина не перенесены из базы данных, значение не выдано. Повторите позднее."));
        }
        m_moved = true;
    }

    void MoveRows() {
        auto db = CreateQzADOConnection(Text("DEMO"), Text("dbNumerators"));
        const QStringList tables = db->GetTableNames();
        const auto has = [&](const char* name) {
            return tables.contains(QLatin1String(name), Qt::CaseInsensitive);
        };
        if (!has("counters") || !has("numerators") || !has("counter_versions")) return;
        TSqlStatement mark(*db, Text("select VERSION from counter_versions where KIND = :K"));
        mark.SetParam(0, Variant(MovedMarkKind));
        mark.Open();
        const bool done = mark.Next();
        mark.Close();
        if (!done) {
            // The mark is committed only once the rows are in the store: a failure on the way
            // leaves it unset, and the move is made again before anything is issued.
            TSqlTransaction transaction(*db);
            TSqlStatement insert(*db, Text("insert into counter_versions (KIND, VERSION) values (:K, 1)"));
            insert.SetParam(0, Variant(MovedMarkKind));
            insert.Execute();
            m_store.MergeRows(TCounterTable::Counters, OldRows(*db, OldCounterColumns, "counters"));
            m_store.MergeRows(TCounterTable::Numerators, OldRows(*db, OldNumeratorColumns, "numerators"));
            transaction.Commit();
            qCInfo(lcDemoNumerators)
                << "The counters of the shop's database were moved into the site's counters files";
        }
    }

    TCounterFileStore m_store;
    std::mutex m_moveLock;
    bool m_moved = false;
};

const TClassInfo& TdmNumerators::StaticClass() {
    static const TClassInfo info =
        TClassBuilder<TdmNumerators>(Text("TdmNumerators"), &TQzDataModule::StaticClass()).Build();
    return info;
}

} // namespace

std::shared_ptr<TObject> CreateDemoNumerators() {
    return MakeBusinessModule<TdmNumerators>();
}
