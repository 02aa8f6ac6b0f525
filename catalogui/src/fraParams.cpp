/*
 * Lets the user add, delete and redefine the parameters shown in an inspector. The parameters live
 * in the inspector, and the handlers work on the one behind its focused row. Adding and editing
 * share the TfrmParamType dialog and the IsNameTaken test, which keeps names unique. Deleting and
 * editing need a focused parameter, so their buttons follow the focus.
 */
#include "catalogui/fraParams.h"

#include "catalogui/frmParamType.h"

#include <ctrlkit/UserActions.h>

#include <coreui/ModalResults.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogs.h>

#include <variant/SysUtils.h>

#include <QLineEdit>
#include <QVBoxLayout>

TfraParams::TfraParams(QWidget* parent)
    : QWidget(parent), m_inspector(new TQzParamsInspector(this)), m_buttons(new TQzButtonsPanel(this)) {
    setObjectName(QStringLiteral("fraParams"));
    m_inspector->setObjectName(QStringLiteral("Inspector"));
    // The order of captions, the btn indexes and the handlers given to BindButtons must agree,
    // since buttons are addressed by position.
    for (const QString& caption :
         {QStringLiteral("Добавить"), QStringLiteral("Удалить"), QStringLiteral("Свойства...")})
        m_buttons->Buttons().Add()->SetCaption(caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_inspector, 1);
    layout->addWidget(m_buttons);
    BindButtons(*m_buttons, {[this] { AddClick(); }, [this] { DeleteClick(); }, [this] { PropsClick(); }});
    connect(m_inspector, &TQzInspector::FocusedRowChanged, this, [this] { UpdateButtons(); });
    connect(m_inspector, &TQzInspector::Entered, this, [this] { UpdateButtons(); });
    // A model reset replaces the rows, so the buttons are checked then as well as on focus
    // changes.
    connect(&m_inspector->Model(), &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

TQzParam* TfraParams::FocusedParam() const {
    return TQzParamsInspector::ParamOf(m_inspector->FocusedRow());
}

void TfraParams::UpdateButtons() {
    const bool focused = FocusedParam() != nullptr;
    m_buttons->Buttons()[btnDelete]->SetEnabled(focused);
    m_buttons->Buttons()[btnProps]->SetEnabled(focused);
}

// Returns true after telling the user about the clash. The parameter passed as except may keep its
// own name; a new one passes null.
bool TfraParams::IsNameTaken(const QString& name, const TQzParam* except) const {
    const TQzParam* other = m_inspector->Params().FindParam(name);
    if (!other || other == except) return false;
    ErrorMsg(Format(QStringLiteral("Параметр с именем \"%s\" уже существует!"), {name}));
    return true;
}

void TfraParams::AddClick() {
    TfrmParamType dialog(this);
    if (dialog.ShowModal() != mrOk) return;
    const QString name = dialog.NameEdit()->text();
    if (IsNameTaken(name, nullptr)) return;
    // The new parameter is added to a copy, and the whole set is then handed over, so the
    // inspector takes in the complete set at once.
    TQzParams params;
    params.Assign(m_inspector->Params());
    params.CreateParamEx(dialog.GetDataType(), name, dialog.CaptionEdit()->text(), QString(), 0,
                         TParamType::ptInput);
    m_inspector->SetParams(params);
}

void TfraParams::DeleteClick() {
    TQzParam* param = FocusedParam();
    if (!param || !ConfirmMsg(Format(QStringLiteral("Удалить параметр %s?"), {param->Name()}))) return;
    // The row goes first, while its parameter still exists; the reverse order would leave a row
    // referring to a destroyed parameter.
    m_inspector->Model().DeleteRow(m_inspector->FocusedRow());
    m_inspector->Params().Delete(m_inspector->Params().IndexOf(param));
    UpdateButtons();
}

void TfraParams::PropsClick() {
    TQzParam* param = FocusedParam();
    if (!param) return;
    TfrmParamType dialog(this);
    dialog.NameEdit()->setText(param->Name());
    dialog.CaptionEdit()->setText(param->OwnDisplayName());
    dialog.SetDataType(param->DataType());
    if (dialog.ShowModal() != mrOk) return;
    const QString name = dialog.NameEdit()->text();
    // Checked before the first setter, so a refused name leaves the parameter entirely unchanged.
    if (IsNameTaken(name, param)) return;
    param->SetName(name);
    param->SetDisplayName(dialog.CaptionEdit()->text());
    param->SetDataType(dialog.GetDataType());
    // The parameter was changed directly, so the inspector is told to build its items from the new
    // name, caption and type.
    m_inspector->AddItems();
}
