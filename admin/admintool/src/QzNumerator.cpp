#include "QzNumerator.h"

#include "AdminToolLog.h"

#include <corelib/GuidForms.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <script/ScriptRegistry.h>
#include <srvcore/SecurityDefs.h>
#include <variant/Guid.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace CF = CounterFields;

namespace {

const QString ScriptPackageName = QStringLiteral("QzNumeratorScripts");

void MakeEmptyTable(TClientDataSet& table, const std::vector<TFieldDefRec>& defs) {
    table.FieldDefs().Clear();
    for (const TFieldDefRec& def : defs)
        table.FieldDefs().Add(def.Name, def.DataType, IsStringFieldType(def.DataType) ? def.Size : 0);
    table.CreateDataSet();
    table.SetLogChanges(false);
}

// The old file kept beside the new one under a dated name; false when it could not be copied.
bool KeepBackup(const QString& fileName, QString& backupName) {
    backupName = fileName + u'.' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                 QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(backupName); ++n)
        backupName = backupName.section(u'.', 0, -2) + u'-' + QString::number(n) + QStringLiteral(".bak");
    if (!QFile::copy(fileName, backupName)) return false;
    QFile::setPermissions(backupName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// Copies every row of `old` into `table` (empty, current fields), field by field by name.
// Answers the fields whose values could not all be carried.
QStringList MigrateRows(TClientDataSet& old, TClientDataSet& table) {
    QStringList lost;
    for (int i = 0; i < old.FieldCount(); ++i)
        if (!table.FindField(old.Fields(i)->FieldName())) lost.append(old.Fields(i)->FieldName());
    for (old.First(); !old.Eof(); old.Next()) {
        table.Append();
        for (int i = 0; i < table.FieldCount(); ++i) {
            TField* field = table.Fields(i);
            TField* from = old.FindField(field->FieldName());
            if (!from || from->IsNull()) continue;
            try {
                field->SetValue(from->Value());
            } catch (const std::exception& e) {
                if (!lost.contains(field->FieldName())) lost.append(field->FieldName());
                qCWarning(lcAdminTool) << "A value of" << field->FieldName() << "was not carried over:" << e.what();
            }
        }
        table.Post();
    }
    return lost;
}

TCounterRecord ReadCounter(TClientDataSet& table) {
    TCounterRecord counter;
    counter.Code = table.FieldByName(CF::Code)->AsString();
    counter.Type = table.FieldByName(CF::Type)->AsInteger();
    counter.InitialValue = table.FieldByName(CF::InitialValue)->AsString();
    counter.Increment = table.FieldByName(CF::Increment)->AsInteger();
    counter.CurrentValue = table.FieldByName(CF::CurrentValue)->AsString();
    counter.ResetCondition = table.FieldByName(CF::ResetCondition)->AsString();
    return counter;
}

bool LocateCode(TClientDataSet& table, const QString& code) {
    return !code.isEmpty() && table.Locate(CF::Code, Variant(code));
}

// Puts `table` into writing the entry `code` (an empty code becomes a new 22-character GUID
// text): a new record named `name`, or the code itself without one; or the record found, renamed
// only when a name is given. False, with nothing started, for a system entry without `system`.
bool StartEntry(TClientDataSet& table, QString& code, const QString& name, bool system) {
    if (code.isEmpty()) code = GUIDToSixString(CreateGUID());
    if (!LocateCode(table, code)) {
        table.Append();
        table.FieldByName(CF::Code)->SetAsString(code);
        table.FieldByName(CF::Name)->SetAsString(name.isEmpty() ? code : name);
        return true;
    }
    if (!system && IsSystemEntry(table.FieldByName(CF::Flags)->AsInteger())) return false;
    table.Edit();
    if (!name.isEmpty()) table.FieldByName(CF::Name)->SetAsString(name);
    return true;
}

} // namespace

// One operation: the store's lock, and the tables dropped after the outermost one without
// keep-open.
class TQzNumerator::TUse {
public:
    explicit TUse(TQzNumerator& store) : m_store(store), m_guard(store.m_lock) { ++m_store.m_depth; }
    ~TUse() {
        if (--m_store.m_depth == 0 && !m_store.m_keepOpen) m_store.Release();
    }
    TUse(const TUse&) = delete;
    TUse& operator=(const TUse&) = delete;

private:
    TQzNumerator& m_store;
    std::lock_guard<std::recursive_mutex> m_guard;
};

TQzNumerator::TQzNumerator(bool keepOpen) : m_keepOpen(keepOpen) {
    OpenFile(m_counters, CountersFileName, CounterFieldDefs);
    OpenFile(m_numerators, NumeratorsFileName, NumeratorFieldDefs);
    if (!m_keepOpen) Release();
}

TQzNumerator::~TQzNumerator() {
    std::lock_guard guard(m_lock);
    try {
        if (m_counters) Save(*m_counters, CountersFileName);
        if (m_numerators) Save(*m_numerators, NumeratorsFileName);
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "The counters store was not saved at the end:" << e.what();
    }
}

void TQzNumerator::OpenFile(std::unique_ptr<TClientDataSet>& table, const QString& name,
                            const std::vector<TFieldDefRec>& defs) {
    const QString fileName = SecurityFilePath(name);
    const int last = int(defs.size()) - 1;
    table = std::make_unique<TClientDataSet>();
    if (IsValidClientDataSetFileStructure(fileName, defs, last)) {
        table->LoadFromFile(fileName);
        table->SetLogChanges(false);
        return;
    }
    MakeEmptyTable(*table, defs);
    if (QFileInfo::exists(fileName)) {
        QString backup;
        if (!KeepBackup(fileName, backup))
            throw ESecurityStoreError(
                QStringLiteral("Не удалось сохранить копию файла \"%1\" перед его преобразованием").arg(fileName));
        TClientDataSet old;
        try {
            old.LoadFromFile(fileName);
        } catch (const std::exception& e) {
            m_warnings.append(QStringLiteral("Файл \"%1\" не читается (%2); он сохранен как \"%3\", создан пустой файл")
                                  .arg(fileName, QString::fromUtf8(e.what()), backup));
            Save(*table, name);
            return;
        }
        const QStringList lost = MigrateRows(old, *table);
        QString text = QStringLiteral("Файл \"%1\" прежней структуры преобразован; прежний файл сохранен как \"%2\"")
                           .arg(fileName, backup);
        if (!lost.isEmpty()) text += QStringLiteral(". Не перенесены поля: ") + lost.join(QStringLiteral(", "));
        m_warnings.append(text);
    }
    Save(*table, name);
}

TClientDataSet& TQzNumerator::Table(std::unique_ptr<TClientDataSet>& table, const QString& name) {
    if (!table) {
        table = std::make_unique<TClientDataSet>();
        table->LoadFromFile(SecurityFilePath(name));
        table->SetLogChanges(false);
    }
    return *table;
}

void TQzNumerator::Save(TClientDataSet& table, const QString& name) {
    table.MergeChangeLog();
    SaveStoreFile(table, SecurityFilePath(name));
}

void TQzNumerator::Release() {
    m_counters.reset();
    m_numerators.reset();
}

bool TQzNumerator::SetCounter(QString& code, const QString& name, const QString& initialValue,
                              const QString& currentValue, const QString& resetCondition, int counterType,
                              int increment, bool system) {
    TUse use(*this);
    try {
        TClientDataSet& table = Table(m_counters, CountersFileName);
        if (!StartEntry(table, code, name, system)) return false;
        table.FieldByName(CF::InitialValue)->SetAsString(initialValue);
        table.FieldByName(CF::CurrentValue)->SetAsString(currentValue);
        table.FieldByName(CF::Type)->SetAsInteger(counterType);
        table.FieldByName(CF::Increment)->SetAsInteger(increment);
        table.FieldByName(CF::ResetCondition)->SetAsString(resetCondition);
        table.FieldByName(CF::Flags)->SetAsInteger(system ? -1 : 0);
        table.Post();
        Save(table, CountersFileName);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "Counter" << code << "not written:" << e.what();
        if (m_counters && m_counters->State() != TDataSetState::dsBrowse) m_counters->Cancel();
        return false;
    }
}

bool TQzNumerator::DeleteCounter(const QString& code) {
    TUse use(*this);
    TClientDataSet& table = Table(m_counters, CountersFileName);
    if (!LocateCode(table, code)) return false;
    table.Delete();
    Save(table, CountersFileName);
    return true;
}

QString TQzNumerator::NextCounter(const QString& code) {
    TUse use(*this);
    if (m_depth > MaxCounterNesting) {
        qCWarning(lcAdminTool) << "Counter" << code << "not stepped: counters call each other too deeply";
        return QString();
    }
    TClientDataSet& table = Table(m_counters, CountersFileName);
    if (!LocateCode(table, code)) return QString();
    TCounterRecord counter = ReadCounter(table);
    const QString issued = IncValue(counter.CurrentValue, counter.Increment, counter.Type);
    table.Edit();
    table.FieldByName(CF::CurrentValue)->SetAsString(issued);
    table.Post();
    // The condition may step counters of this store itself: the record is found again after it.
    if (ResetConditionEvaluate(code, counter.ResetCondition)) ResetCounter(code);
    Save(Table(m_counters, CountersFileName), CountersFileName);
    return issued;
}

QString TQzNumerator::GetCounter(const QString& code) {
    TUse use(*this);
    TClientDataSet& table = Table(m_counters, CountersFileName);
    return LocateCode(table, code) ? table.FieldByName(CF::CurrentValue)->AsString() : QString();
}

bool TQzNumerator::ResetCounter(const QString& code) {
    TUse use(*this);
    TClientDataSet& table = Table(m_counters, CountersFileName);
    if (!LocateCode(table, code)) return false;
    table.Edit();
    table.FieldByName(CF::CurrentValue)->SetAsString(table.FieldByName(CF::InitialValue)->AsString());
    table.Post();
    return true;
}

bool TQzNumerator::SetNumerator(QString& code, const QString& name, const QString& format, bool system) {
    TUse use(*this);
    try {
        TClientDataSet& table = Table(m_numerators, NumeratorsFileName);
        if (!StartEntry(table, code, name, system)) return false;
        table.FieldByName(CF::Format)->SetAsString(format);
        table.FieldByName(CF::Flags)->SetAsInteger(system ? -1 : 0);
        table.Post();
        Save(table, NumeratorsFileName);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcAdminTool) << "Series" << code << "not written:" << e.what();
        if (m_numerators && m_numerators->State() != TDataSetState::dsBrowse) m_numerators->Cancel();
        return false;
    }
}

bool TQzNumerator::DeleteNumerator(const QString& code, bool force) {
    TUse use(*this);
    TClientDataSet& table = Table(m_numerators, NumeratorsFileName);
    if (force || !LocateCode(table, code) || IsSystemEntry(table.FieldByName(CF::Flags)->AsInteger()))
        return false;
    table.Delete();
    Save(table, NumeratorsFileName);
    return true;
}

QString TQzNumerator::NextNumber(const QString& code) {
    TUse use(*this);
    if (m_depth > MaxCounterNesting) return QString();
    TClientDataSet& table = Table(m_numerators, NumeratorsFileName);
    if (!LocateCode(table, code)) return QString();
    return FormatEvaluate(code, table.FieldByName(CF::Format)->AsString());
}

bool TQzNumerator::ResetConditionEvaluate(const QString& code, const QString& expression) {
    TUse use(*this);
    return m_expressions.ResetConditionEvaluate(code, expression);
}

QString TQzNumerator::FormatEvaluate(const QString& code, const QString& expression) {
    TUse use(*this);
    return m_expressions.FormatEvaluate(code, expression);
}

TQzNumeratorScripts::TQzNumeratorScripts(TQzNumerator& store) {
    ScriptRegistry().RegisterPackage(ScriptPackageName, [&store](TScriptPackage& package) {
        package.RegisterProc(
            QStringLiteral("NextCounter"),
            [&store](TScriptArgs& args) { return Variant(store.NextCounter(args[0].ToString())); }, 1, 1);
        package.RegisterProc(
            QStringLiteral("GetCounter"),
            [&store](TScriptArgs& args) { return Variant(store.GetCounter(args[0].ToString())); }, 1, 1);
    });
}

TQzNumeratorScripts::~TQzNumeratorScripts() {
    ScriptRegistry().UnregisterPackage(ScriptPackageName);
}
