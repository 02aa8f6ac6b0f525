#pragma once
// The property editors AdoBind gives the form designer:
//   TCommandTextProperty   "CommandText" of the ADO datasets: for the command types table (2),
//                          stored procedure (3) and direct table (5) a list of the connection's
//                          names; for unknown (0) and text (1) the SQL editor (SqlEdit.h); for a
//                          file (4) an open-file dialog
//   TIniSectionProperty    "IniSection" of the ADO connections: the sections of the database
//                          connections file (common path 5)
//
// The connection whose lists they show is the component's "Connection"; without one, a
// temporary connection over the component's "ConnectionString" is opened for the lists and
// closed and freed right after. The component's own connection is opened when needed and left
// open. Nothing they show carries a password.

#include <script/ScriptDesign.h>

#include <QString>
#include <QStringList>
#include <functional>

class TSqlConnection;

// A value-list editor whose values a subclass fills.
class TDBStringProperty : public IScriptPropertyEditor {
public:
    unsigned Attributes() const override { return paValueList; }
    QString GetValue(const Variant& value) const override { return value.ToString(); }
    Variant SetValue(const QString& text) const override { return Variant(text); }
    QStringList GetValues() const override;

protected:
    virtual void GetValueList(QStringList& list) const = 0;
};

class TCommandTextProperty : public TDBStringProperty {
public:
    void Activate(TObject& component) override;
    unsigned Attributes() const override;
    bool Edit(QObject* parentWindow, Variant& value) const override;
    int CommandType() const noexcept { return m_commandType; }

    // Runs `use` with the component's connection (opened when needed) or a temporary one over
    // its connection string; nothing without either.
    static void WithConnection(TObject& component, const std::function<void(TSqlConnection&)>& use);

protected:
    void GetValueList(QStringList& list) const override;

private:
    TObject* m_component = nullptr;
    int m_commandType = 1;
};

class TIniSectionProperty : public TDBStringProperty {
protected:
    void GetValueList(QStringList& list) const override;
};

// The table an SQL text reads from (the first name after "from"); empty when none.
QString SQLTableName(const QString& sql);

// Registers both editors for the package that calls it (within its design-time registration).
void RegisterADOPropertyEditors();
