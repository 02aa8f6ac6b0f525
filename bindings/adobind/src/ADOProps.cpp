/*
 * Answers the form designer's questions about a command text and an ini section by looking at the
 * component being edited. Activate has to come first: it stores the component and its command
 * type, and the attributes, the value list and the dialog of the command text follow from these
 * two. Table and field names are fetched through WithConnection, which decides whose connection is
 * used.
 */
#include "adobind/ADOProps.h"

#include "adobind/SqlEdit.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <sqldb/ADODataSet.h>
#include <sqldb/SqlConnection.h>

#include <QFileDialog>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QWidget>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcAdoProps, "vorna.adobind")

enum : int { cmdUnknown = 0, cmdText = 1, cmdTable = 2, cmdStoredProc = 3, cmdFile = 4, cmdTableDirect = 5 };

// A dataset's answer is final, even when it is null. Any other component is asked through its
// design property, and an object that is not a TSqlConnection counts as no connection.
TSqlConnection* ComponentConnection(TObject& component) {
    if (auto* dataSet = dynamic_cast<TCustomADODataSet*>(&component)) return dataSet->Connection();
    try {
        TObject* connection = GetDesignProperty(component, QStringLiteral("Connection")).ToObject();
        return connection ? dynamic_cast<TSqlConnection*>(connection) : nullptr;
    } catch (const Exception&) {
        return nullptr; // a component without a connection of its own
    }
}

QString ComponentConnectionString(TObject& component) {
    try {
        return GetDesignProperty(component, QStringLiteral("ConnectionString")).ToString();
    } catch (const Exception&) {
        return QString();
    }
}

} // namespace

// An Exception from the subclass stops here, so when the connection cannot be opened the designer
// gets whatever the list held by then, possibly nothing.
QStringList TDBStringProperty::GetValues() const {
    QStringList list;
    try {
        GetValueList(list);
    } catch (const Exception& e) {
        qCWarning(lcAdoProps, "Список значений свойства не получен: %s", qUtf8Printable(e.Message()));
    }
    return list;
}

// Calls `use` at most once and before returning, so the callback may capture locals by reference.
// Errors from opening or from `use` pass on to the caller.
void TCommandTextProperty::WithConnection(TObject& component, const std::function<void(TSqlConnection&)>& use) {
    if (TSqlConnection* own = ComponentConnection(component)) {
        if (!own->Connected()) own->Open();
        use(*own);
        return;
    }
    const QString connectionString = ComponentConnectionString(component);
    if (connectionString.isEmpty()) return;
    // Only for the lists: closed and freed again whatever happens.
    auto temporary = std::make_unique<TSqlConnection>();
    temporary->SetConnectionString(connectionString);
    temporary->Open();
    // Declared after the connection and so destroyed before it: Close runs while the object still
    // exists, also when `use` throws. If Open throws, this guard does not exist yet and only the
    // unique_ptr cleans up.
    struct TClose {
        TSqlConnection& c;
        ~TClose() { c.Close(); }
    } closeAfterUse{*temporary};
    use(*temporary);
}

void TCommandTextProperty::Activate(TObject& component) {
    // Borrowed, not owned: the component must outlive the later calls on this editor.
    m_component = &component;
    try {
        m_commandType = GetDesignProperty(component, QStringLiteral("CommandType")).ToInt();
    } catch (const Exception&) {
        m_commandType = cmdText; // a component without command types holds SQL text
    }
}

unsigned TCommandTextProperty::Attributes() const {
    switch (m_commandType) {
    case cmdTable:
    case cmdStoredProc:
    case cmdTableDirect:
        return paValueList;
    default:
        return paDialog;
    }
}

void TCommandTextProperty::GetValueList(QStringList& list) const {
    if (!m_component) return;
    // The SQL layer keeps no stored procedures: their list stays empty.
    if (m_commandType != cmdTable && m_commandType != cmdTableDirect) return;
    WithConnection(*m_component, [&list](TSqlConnection& c) { list = c.GetTableNames(); });
}

// `value` is written only when the user confirms; on false it is unchanged.
bool TCommandTextProperty::Edit(QObject* parentWindow, Variant& value) const {
    auto* parent = qobject_cast<QWidget*>(parentWindow);
    if (m_commandType == cmdFile) {
        QFileDialog dialog(parent, QStringLiteral("Открыть"));
        dialog.setDefaultSuffix(QStringLiteral("adtg"));
        dialog.setNameFilters({QStringLiteral("ADTG (*.adtg)"), QStringLiteral("Все файлы (*)")});
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        value = Variant(dialog.selectedFiles().front());
        return true;
    }
    if (m_commandType != cmdUnknown && m_commandType != cmdText) return false;
    QString sql = value.ToString();
    // The lambdas copy this pointer rather than capture the editor. For a component without a
    // connection of its own, each fetch opens and closes a temporary one.
    TObject* component = m_component;
    const auto fields = [component](const QString& table, QStringList& list) {
        if (component) WithConnection(*component, [&](TSqlConnection& c) { list = c.GetColumnNames(table); });
    };
    const auto tables = [component](QStringList& list) {
        if (component) WithConnection(*component, [&](TSqlConnection& c) { list = c.GetTableNames(); });
    };
    if (!EditSQL(sql, SQLTableName(sql), QString(), {}, fields, tables, parent)) return false;
    value = Variant(sql);
    return true;
}

void TIniSectionProperty::GetValueList(QStringList& list) const {
    TIniFile ini(DeskClientSettings().GetCommonFullPath(int(TDeskValue::DBConnectionsIniFile)));
    ini.ReadSections(list);
}

QString SQLTableName(const QString& sql) {
    // The first match wins, even inside a subquery. `select * from "My Table" t` captures the name
    // with its quotes, which are cut off below to give My Table; `FROM dbo.Orders o` gives
    // dbo.Orders. The Unicode option lets \w match Cyrillic names too.
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+(\"[^\"]+\"|[\\w.$]+)"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = from.match(sql);
    if (!m.hasMatch()) return QString();
    QString name = m.captured(1);
    if (name.size() > 1 && name.startsWith(u'"') && name.endsWith(u'"')) name = name.mid(1, name.size() - 2);
    return name;
}

void RegisterADOPropertyEditors() {
    const auto commandText = [] { return std::make_unique<TCommandTextProperty>(); };
    RegisterPropertyEditor(QStringLiteral("WideString"), QStringLiteral("TCustomQzADODataSet"),
                           QStringLiteral("CommandText"), commandText);
    RegisterPropertyEditor(QStringLiteral("String"), QStringLiteral("TCustomADODataSet"), QStringLiteral("CommandText"),
                           commandText);
    RegisterPropertyEditor(QStringLiteral("String"), QStringLiteral("TCustomQzADOConnection"),
                           QStringLiteral("IniSection"), [] { return std::make_unique<TIniSectionProperty>(); });
}
