// The counters and number series of the demo site: the module that ServerHost.ini names as its
// numerator ("Numerators" in [MAIN]). Both tables live in the shop's database (the connection
// DEMO), made with two examples when the database has none, so that they outlive a restart and
// work alike on SQLite and PostgreSQL.
//
// Every step runs on the server: a counter's next value, and a series' next number with the
// counters its format steps, is one transaction under the module's lock, so two sessions never
// get the same value. The formats and reset conditions call NextCounter and GetCounter of these
// same tables.
//
// The administration windows read and write the tables whole. Each table has a version that
// every change raises (a step as well as a save); a table handed out carries the version it was
// read at (packet property "VERSION"), and a save of an older version is refused, so that a save
// never brings back counter values issued since the editor loaded its copy.

#include "DemoNumerators.h"

#include <adokit/QzADOConnection.h>
#include <corelib/BusinessModuleLibrary.h>
#include <corelib/StringLists.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataPacket.h>
#include <sqldb/SqlStatement.h>
#include <sqldb/SqlTransaction.h>
#include <srvcore/CounterRules.h>
#include <srvcore/QzDataModules.h>
#include <srvcore/ServerIntf.h>

#include <mutex>

namespace {

QString Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString TextOf(const Variant& value) {
    return value.IsEmptyOrNull() ? QString() : value.ToString();
}

int IntOf(const Variant& value) {
    return value.IsEmptyOrNull() ? 0 : value.ToInt();
}

const char* const CounterTables[] = {
    "create table if not exists counters (CODE varchar(22) primary key, CTYPE smallint not null, "
    "NAME varchar(32), INITIAL_VALUE varchar(32), INCREMENT integer not null, CURRENT_VALUE varchar(32), "
    "RESET_CONDITION varchar(128), FLAGS smallint not null)",
    "create table if not exists numerators (CODE varchar(22) primary key, NAME varchar(32), FORMAT "
    "varchar(128), "
    "FLAGS smallint not null)",
    "create table if not exists counter_versions (KIND integer primary key, VERSION integer not null)",
};

// The examples of a new site: the order counter and the order number built from it.
const char* const CounterExamples[] = {
    "insert into counters (CODE, CTYPE, NAME, INITIAL_VALUE, INCREMENT, CURRENT_VALUE, RESET_CONDITION, "
    "FLAGS) "
    "values ('ORDER', 0, 'Номер заказа', '0', 1, '0', '', 0)",
    "insert into numerators (CODE, NAME, FORMAT, FLAGS) values ('ORDERNO', 'Номер заказа', "
    "'''З-'' + NextCounter(''ORDER'')', 0)",
};

// The columns of each table in the order of the packet's fields (CounterFieldDefs,
// NumeratorFieldDefs).
const char* const CounterColumns[] = {
    "CODE", "CTYPE", "NAME", "INITIAL_VALUE", "INCREMENT", "CURRENT_VALUE", "RESET_CONDITION", "FLAGS"};
const char* const NumeratorColumns[] = {"CODE", "NAME", "FORMAT", "FLAGS"};

class TdmNumerators : public TQzDataModule, public virtual ICounterStore {
    VORNA_PERSISTENT(TdmNumerators)

    TdmNumerators()
        : m_expressions(MakeCounterScriptHost([this](const QString& code) { return Next(code); },
                                              [this](const QString& code) { return Current(code); })) {
        SetAuthor(Text("VORNA"));
        SetHint(Text("Счетчики и серии номеров демо-сайта"));
        m_connection = CreateQzADOConnection(Text("DEMO"), Text("dbNumerators"));
    }

    QString NextCounter(const QString& code) override {
        std::lock_guard guard(m_lock);
        return InTransaction([&] { return Next(code); });
    }

    QString GetCounter(const QString& code) override {
        std::lock_guard guard(m_lock);
        PrepareTables();
        return Current(code);
    }

    QString NextNumerator(const QString& code) override {
        std::lock_guard guard(m_lock);
        return InTransaction([&] {
            TSqlStatement find(*m_connection,
                               Text("select FORMAT from numerators where CODE = :C and FLAGS >= 0"));
            find.SetParam(0, Variant(code));
            find.Open();
            const QString format = find.Next() ? TextOf(find.Value(0)) : QString();
            find.Close();
            return m_expressions.FormatEvaluate(code, format);
        });
    }

    void GetNumeratorList(TStrings* list) override {
        std::lock_guard guard(m_lock);
        PrepareTables();
        list->Clear();
        TSqlStatement codes(*m_connection,
                            Text("select CODE from numerators where FLAGS >= 0 order by CODE"));
        codes.Open();
        while (codes.Next())
            list->Add(TextOf(codes.Value(0)));
    }

    Variant GetNumeratorData(TSecurityType type) override {
        if (type != TSecurityType::stCounter && type != TSecurityType::stNumerator) return Variant();
        std::lock_guard guard(m_lock);
        PrepareTables();
        const bool counters = type == TSecurityType::stCounter;
        const std::vector<TFieldDefRec>& defs = counters ? CounterFieldDefs : NumeratorFieldDefs;
        TClientDataSet table;
        for (const TFieldDefRec& def : defs)
            table.FieldDefs().Add(def.Name, def.DataType, def.Size);
        table.CreateDataSet();
        table.SetLogChanges(false);
        TSqlStatement rows(*m_connection, SelectText(counters));
        rows.Open();
        while (rows.Next()) {
            table.Append();
            for (int i = 0; i < int(defs.size()); ++i)
                table.FieldByName(defs[size_t(i)].Name)->SetValue(rows.Value(i));
            table.Post();
        }
        rows.Close();
        TDataPacket packet = table.DataPacket();
        auto metadata = std::make_shared<TPacketMetadata>(*packet.Metadata);
        metadata->SetProperty(CounterTableVersionProperty, Variant(Version(int(type))));
        packet.Metadata = std::move(metadata);
        return packet.ToVariant();
    }

    bool SetNumeratorData(TSecurityType type, const Variant& data) override {
        if (type != TSecurityType::stCounter && type != TSecurityType::stNumerator) return false;
        const bool counters = type == TSecurityType::stCounter;
        const std::vector<TFieldDefRec>& defs = counters ? CounterFieldDefs : NumeratorFieldDefs;
        const TDataPacket packet = TDataPacket::FromVariant(data);
        TClientDataSet table;
        table.SetData(data);
        for (const TFieldDefRec& def : defs)
            if (!table.FindField(def.Name))
                throw Exception(Text("Таблица %1 не подходит: нет поля %2.")
                                    .arg(counters ? Text("счетчиков") : Text("серий номеров"), def.Name));
        std::lock_guard guard(m_lock);
        InTransaction([&] {
            const Variant loaded = packet.Metadata->Property(CounterTableVersionProperty);
            if (loaded.IsEmptyOrNull() || IntOf(loaded) != Version(int(type)))
                throw Exception(Text("Таблица %1 изменена на сервере после загрузки. Загрузите ее заново.")
                                    .arg(counters ? Text("счетчиков") : Text("серий номеров")));
            m_connection->Execute(counters ? Text("delete from counters") : Text("delete from numerators"));
            TSqlStatement insert(*m_connection, InsertText(counters));
            for (table.First(); !table.Eof(); table.Next()) {
                std::vector<Variant> values;
                for (const TFieldDefRec& def : defs)
                    values.push_back(table.FieldByName(def.Name)->Value());
                insert.SetParams(values);
                insert.Execute();
            }
            RaiseVersion(int(type));
            return QString();
        });
        return true;
    }

private:
    static QString SelectText(bool counters) {
        QStringList columns;
        if (counters)
            for (const char* column : CounterColumns)
                columns << QLatin1String(column);
        else
            for (const char* column : NumeratorColumns)
                columns << QLatin1String(column);
        return Text("select %1 from %2 order by CODE")
            .arg(columns.join(u", "), counters ? Text("counters") : Text("numerators"));
    }

    static QString InsertText(bool counters) {
        QStringList columns;
        QStringList params;
        auto add = [&](const char* column) {
            columns << QLatin1String(column);
            params << u':' + QLatin1String(column);
        };
        if (counters)
            for (const char* column : CounterColumns)
                add(column);
        else
            for (const char* column : NumeratorColumns)
                add(column);
        return Text("insert into %1 (%2) values (%3)")
            .arg(counters ? Text("counters") : Text("numerators"), columns.join(u", "), params.join(u", "));
    }

    // Runs `body` as one transaction; a body called from inside another (a format stepping
    // counters, a reset condition stepping another counter) runs in the transaction already open.
    template <class F> QString InTransaction(F&& body) {
        PrepareTables();
        if (m_depth > 0) return body();
        TSqlTransaction transaction(*m_connection);
        ++m_depth;
        QString result;
        try {
            result = body();
        } catch (...) {
            --m_depth;
            throw;
        }
        --m_depth;
        transaction.Commit();
        return result;
    }

    // The next value of a counter; called with the lock held and a transaction open.
    QString Next(const QString& code) {
        if (m_depth == 0) return QString(); // only inside the module's own steps
        // A reset condition or format that steps counters which step it again would never end.
        if (m_nestedSteps >= MaxNestedSteps) throw Exception(Text("Слишком глубокая вложенность счетчиков."));
        ++m_nestedSteps;
        struct TLeave {
            int& Steps;
            ~TLeave() { --Steps; }
        } leave{m_nestedSteps};
        TSqlStatement find(*m_connection,
                           Text("select CTYPE, INITIAL_VALUE, INCREMENT, CURRENT_VALUE, "
                                "RESET_CONDITION from counters where CODE = :C and FLAGS >= 0"));
        find.SetParam(0, Variant(code));
        find.Open();
        if (!find.Next()) return QString();
        TCounterRecord counter;
        counter.Code = code;
        counter.Type = IntOf(find.Value(0));
        counter.InitialValue = TextOf(find.Value(1));
        counter.Increment = IntOf(find.Value(2));
        counter.CurrentValue = TextOf(find.Value(3));
        counter.ResetCondition = TextOf(find.Value(4));
        find.Close();
        const QString issued = m_expressions.Step(counter);
        TSqlStatement update(*m_connection, Text("update counters set CURRENT_VALUE = :V where CODE = :C"));
        update.SetParams({Variant(counter.CurrentValue), Variant(code)});
        update.Execute();
        RaiseVersion(int(TSecurityType::stCounter));
        return issued;
    }

    QString Current(const QString& code) {
        TSqlStatement find(*m_connection,
                           Text("select CURRENT_VALUE from counters where CODE = :C and FLAGS >= 0"));
        find.SetParam(0, Variant(code));
        find.Open();
        return find.Next() ? TextOf(find.Value(0)) : QString();
    }

    int Version(int kind) {
        TSqlStatement find(*m_connection, Text("select VERSION from counter_versions where KIND = :K"));
        find.SetParam(0, Variant(kind));
        find.Open();
        return find.Next() ? IntOf(find.Value(0)) : 0;
    }

    void RaiseVersion(int kind) {
        const int next = Version(kind) + 1;
        TSqlStatement update(*m_connection, Text("update counter_versions set VERSION = :V where KIND = :K"));
        update.SetParams({Variant(next), Variant(kind)});
        if (update.Execute() > 0) return;
        TSqlStatement insert(*m_connection,
                             Text("insert into counter_versions (KIND, VERSION) values (:K, :V)"));
        insert.SetParams({Variant(kind), Variant(next)});
        insert.Execute();
    }

    void PrepareTables() {
        if (m_prepared) return;
        const bool fresh =
            !m_connection->GetTableNames().contains(QStringLiteral("counters"), Qt::CaseInsensitive);
        TSqlTransaction transaction(*m_connection);
        for (const char* statement : CounterTables)
            m_connection->Execute(Text(statement));
        if (fresh)
            for (const char* statement : CounterExamples)
                m_connection->Execute(Text(statement));
        transaction.Commit();
        m_prepared = true;
    }

    std::mutex m_lock; // the scripts' NextCounter inside a step runs under it already
    std::shared_ptr<TQzADOConnection> m_connection;
    TCounterExpressions m_expressions;
    bool m_prepared = false;
    int m_depth = 0; // transactions of the module open on this connection
    static constexpr int MaxNestedSteps = 16;
    int m_nestedSteps = 0; // counter steps under way, one inside the other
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
