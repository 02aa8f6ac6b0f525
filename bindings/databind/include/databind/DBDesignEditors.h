#pragma once
// The property editors DataBind gives the form designer (registered by RegisterDBEditors):
//   TFilenameProperty           "IniFile" of a broker: an open-file dialog for ini files
//   TIniSectionsProperty        "IniSection", "DefIniSection" of a broker: the server
//                               descriptions of the descriptions file
//   TQzConnectNameProperty      "ConnectName" of a broker: "CT_CONSOLE" or "CT_DESIGN"
//   TClonedDataSetNameProperty  "Name" of a cloned dataset: the provider names of the broker of
//                               its business data (nothing without a connected broker)
//   TQzComputerNameProperty     "Proxy", "Host", "ComputerName": the computer's name as text
//   TServerNameProperty         "ServerName" of the DCOM settings: the server's name as text
//   TQzProviderTreeProperty     "ProviderName", "ProcName", "BusinessModule": the business tree
//                               dialog (BusinessTreeDialog.h), after connecting the session
//
// Servers are reached over the system's own connections only, so the computer and server names
// are typed; no network browsing is offered.

#include <bindings/ValueListEditor.h>
#include <script/ScriptDesign.h>

class TFilenameProperty : public IScriptPropertyEditor {
public:
    unsigned Attributes() const override { return paDialog; }
    QString GetValue(const Variant& value) const override { return value.ToString(); }
    Variant SetValue(const QString& text) const override { return Variant(text); }
    bool Edit(QObject* parentWindow, Variant& value) const override;
};

class TIniSectionsProperty : public TStringListProperty {
public:
    void Activate(TObject& component) override { m_component = &component; }

protected:
    void GetValueList(QStringList& list) const override;

private:
    TObject* m_component = nullptr;
};

class TQzConnectNameProperty : public TStringListProperty {
protected:
    void GetValueList(QStringList& list) const override;
};

class TClonedDataSetNameProperty : public TStringListProperty {
public:
    void Activate(TObject& component) override { m_component = &component; }

protected:
    void GetValueList(QStringList& list) const override;

private:
    TObject* m_component = nullptr;
};

class TQzComputerNameProperty : public IScriptPropertyEditor {
public:
    unsigned Attributes() const override { return 0; }
    QString GetValue(const Variant& value) const override { return value.ToString(); }
    Variant SetValue(const QString& text) const override { return Variant(text.trimmed()); }
};

class TServerNameProperty : public TQzComputerNameProperty {};

class TQzProviderTreeProperty : public IScriptPropertyEditor {
public:
    explicit TQzProviderTreeProperty(QString propertyName) : m_property(std::move(propertyName)) {}
    void Activate(TObject& component) override { m_component = &component; }
    unsigned Attributes() const override { return paDialog; }
    QString GetValue(const Variant& value) const override { return value.ToString(); }
    Variant SetValue(const QString& text) const override { return Variant(text); }
    bool Edit(QObject* parentWindow, Variant& value) const override;

private:
    QString m_property;
    TObject* m_component = nullptr;
};

// Registers the 15 editors for the package that calls it (within its design-time registration).
void RegisterDBEditors();
