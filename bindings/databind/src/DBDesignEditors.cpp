/*
 * Property editors for the connection, dataset and provider components, and their registration
 * with the designer. Some fill a drop-down list from the component being edited, others open a
 * dialog and report through their result whether a value was chosen. RegisterDBEditors ties each
 * editor to a property type, an owner class and a property name by means of a factory.
 */
#include "databind/DBDesignEditors.h"

#include "PartRefs.h"
#include "databind/BusinessTreeDialog.h"

#include <dataclient/QzBusinessData.h>
#include <coreui/QzFileDialogs.h>
#include <dataclient/QzDBClient.h>

#include <QFileDialog>
#include <QLoggingCategory>
#include <QWidget>

namespace {

Q_LOGGING_CATEGORY(lcDBEditors, "vorna.databind")

} // namespace

bool TFilenameProperty::Edit(QObject* parentWindow, Variant& value) const {
    const QString kind = QStringLiteral("ini");
    // The same kind keys the start folder here and the folder noted after a choice, so the next
    // dialog can begin where the last file was picked.
    QFileDialog dialog(qobject_cast<QWidget*>(parentWindow), QStringLiteral("Открыть"), QzFileStartFolder(kind));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("Файлы INI (*.ini)"), QStringLiteral("Все файлы (*.*)")});
    const QString current = value.ToString();
    if (!current.isEmpty()) dialog.selectFile(current);
    // On cancel neither the value nor the remembered folder changes.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    value = Variant(dialog.selectedFiles().front());
    QzNoteFileFolder(kind, dialog.selectedFiles().front());
    return true;
}

void TIniSectionsProperty::GetValueList(QStringList& list) const {
    // With no component, or one that is not a broker, the list is left as it came.
    if (auto* broker = m_component ? dynamic_cast<TQzConnectionBroker*>(m_component) : nullptr)
        broker->GetIniSectionList(&list);
}

void TQzConnectNameProperty::GetValueList(QStringList& list) const {
    list = {QStringLiteral("CT_CONSOLE"), QStringLiteral("CT_DESIGN")};
}

void TClonedDataSetNameProperty::GetValueList(QStringList& list) const {
    // The cloned dataset is a part of its business data, which is its reference's anchor.
    auto* ref = m_component ? dynamic_cast<TPartRef*>(m_component) : nullptr;
    // Anchor() gives nullptr once the business data is gone, and the cast passes that on, so a
    // stale reference ends at the broker check below.
    auto* data = ref ? dynamic_cast<TCustomQzBusinessData*>(ref->Anchor()) : nullptr;
    TQzConnectionBroker* broker = data ? data->ConnectionBroker() : nullptr;
    // Only an open connection is used: asking for the list never makes one, and without it no
    // names are offered.
    if (!broker || !broker->GetConnected()) return;
    QStringList hints;
    // Both lists are filled by the call, but only the names are offered; the hints are dropped.
    broker->GetProviderHints(&list, &hints);
}

// Tries to connect to the application server first, then lets the user pick from the business
// tree. False means there is no component or the dialog was not accepted, and `value` is then
// untouched.
bool TQzProviderTreeProperty::Edit(QObject* parentWindow, Variant& value) const {
    if (!m_component) return false;
    if (!IsGlobalAppServerConnected()) {
        try {
            DoConnect(true, QString(), QString());
        } catch (const Exception& e) {
            // The dialog still opens; its tree stays empty without a server.
            qCWarning(lcDBEditors, "Соединение с сервером приложений: %s", qUtf8Printable(e.Message()));
        }
    }
    TfrmBusinessTree dialog(*m_component, m_property, DesignHostOf(parentWindow),
                            qobject_cast<QWidget*>(parentWindow));
    if (dialog.exec() != QDialog::Accepted) return false;
    // Read back from the component's property, not from the dialog, so the caller gets what the
    // property holds after the dialog has closed.
    value = GetDesignProperty(*m_component, m_property);
    return true;
}

void RegisterDBEditors() {
    // Makes a factory for a tree editor bound to one property. The name is captured by value as a
    // QString because the factory is kept and called after this function has returned.
    const auto tree = [](const char* property) {
        const QString name = QString::fromLatin1(property);
        return [name] { return std::make_unique<TQzProviderTreeProperty>(name); };
    };
    const QString text = QStringLiteral("String");
    // TProviderItem is registered here and again for BusinessModule below; the property name keeps
    // the two apart, and each editor is told which one it serves.
    for (const char* owner : {"TQzClientDataSet", "TQzADOClientDataSet", "TProviderItem"})
        RegisterPropertyEditor(text, QString::fromLatin1(owner), QStringLiteral("ProviderName"),
                               tree("ProviderName"));
    RegisterPropertyEditor(text, QStringLiteral("TCustomQzClientAppServerProc"), QStringLiteral("ProcName"),
                           tree("ProcName"));
    for (const char* owner : {"TQzConnectionBroker", "TProviderItem"})
        RegisterPropertyEditor(text, QString::fromLatin1(owner), QStringLiteral("BusinessModule"),
                               tree("BusinessModule"));
    // One factory serves three properties, yet each call makes a new editor, so they share no
    // state.
    const auto computer = [] { return std::make_unique<TQzComputerNameProperty>(); };
    RegisterPropertyEditor(text, QStringLiteral("TWebProperties"), QStringLiteral("Proxy"), computer);
    RegisterPropertyEditor(text, QStringLiteral("TSocketProperties"), QStringLiteral("Host"), computer);
    RegisterPropertyEditor(text, QStringLiteral("TDCOMProperties"), QStringLiteral("ComputerName"), computer);
    RegisterPropertyEditor(text, QStringLiteral("TDCOMProperties"), QStringLiteral("ServerName"),
                           [] { return std::make_unique<TServerNameProperty>(); });
    RegisterPropertyEditor(text, QStringLiteral("TQzConnectionBroker"), QStringLiteral("ConnectName"),
                           [] { return std::make_unique<TQzConnectNameProperty>(); });
    for (const char* property : {"IniSection", "DefIniSection"})
        RegisterPropertyEditor(text, QStringLiteral("TQzConnectionBroker"), QString::fromLatin1(property),
                               [] { return std::make_unique<TIniSectionsProperty>(); });
    // Registered under the type TFileName, unlike the others, which use String; the type is part
    // of what the registration names.
    RegisterPropertyEditor(QStringLiteral("TFileName"), QStringLiteral("TQzConnectionBroker"),
                           QStringLiteral("IniFile"), [] { return std::make_unique<TFilenameProperty>(); });
    RegisterPropertyEditor(text, QStringLiteral("TQzClonedDataSetItem"), QStringLiteral("Name"),
                           [] { return std::make_unique<TClonedDataSetNameProperty>(); });
}
