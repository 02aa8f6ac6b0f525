/*
 * Builds the forms used by the tests and swaps the process-wide placement settings for the time of
 * a scope. The stock form owns its note field and state object as child widgets and objects, so
 * they are freed with it. The scope must exist before a form is created by class name or placement
 * is read, and must outlive both uses.
 */
#include "support/TestForms.h"

#include <corelib/ConsoleSettings.h>

#include <QVBoxLayout>

TfmStockForm::TfmStockForm(const std::shared_ptr<IConsoleModule>& module) : TfmConsoleFormBase(module) {
    setObjectName(QStringLiteral("StockForm"));
    setWindowTitle(QStringLiteral("Остатки"));
    auto* layout = new QVBoxLayout(this);
    note = new QLineEdit(this);
    note->setObjectName(QStringLiteral("edtNote"));
    layout->addWidget(note);
    state = new StateObject(this);
    resize(420, 260);
}

TfmPlainForm::TfmPlainForm() {
    setObjectName(QStringLiteral("PlainForm"));
}

FormsScope::FormsScope() {
    TDeskClientSettings& settings = DeskClientSettings();
    // Both old values are read before either is overwritten, since the destructor writes them
    // back.
    m_oldIni = settings.Value(TDeskValue::PlacementIniFile);
    m_oldFolder = settings.Value(TDeskValue::FormPlacementDir);
    settings.SetValue(TDeskValue::FormPlacementDir, m_dir.path());
    settings.SetValue(TDeskValue::PlacementIniFile, PlacementIni());
    RegisterFormClass(FormClassOf<TfmStockForm>(QStringLiteral("TfmStockForm")));
    RegisterFormClass(FormClassOf<TfmPlainForm>(QStringLiteral("TfmPlainForm")));
}

FormsScope::~FormsScope() {
    UnRegisterFormClass(QStringLiteral("TfmStockForm"));
    UnRegisterFormClass(QStringLiteral("TfmPlainForm"));
    TDeskClientSettings& settings = DeskClientSettings();
    settings.SetValue(TDeskValue::PlacementIniFile, m_oldIni);
    settings.SetValue(TDeskValue::FormPlacementDir, m_oldFolder);
}
