/*
 * Runs the reconcile dialog as a modal dialog component, or just warns and aborts when
 * m_extendedDialog is off. HandleReconcileError keeps its arguments in members because Execute
 * takes only the owner, and DoCreated and DoExecute read them from there. The user's choice
 * travels back through m_action.
 */
#include "coreui/QzRecErrHandler.h"

#include "coreui/ModalResults.h"
#include "coreui/QzDialogs.h"
#include "coreui/QzRecErrDlg.h"

TReconcileErrorHandler::TReconcileErrorHandler(QObject* owner) : TCustomQzModalDialog(owner) {
    SetDlgImage(diExclamation);
}

TReconcileAction TReconcileErrorHandler::HandleReconcileError(TDataSet* dataSet, TUpdateKind updateKind,
                                                              EReconcileError* reconcileError,
                                                              QObject* owner) {
    m_dataSet = dataSet;
    m_updateKind = updateKind;
    m_reconcileError = reconcileError;
    m_action = TReconcileAction::raAbort;
    return Execute(owner) == mrOk ? m_action : TReconcileAction::raAbort;
}

TQzDialogFormClass TReconcileErrorHandler::GetDialogClass() const {
    return &QzCreateDialogForm<TQzReconcileErrorDlg>;
}

void TReconcileErrorHandler::DoCreated(TQzBaseDialog* form) {
    // The dialog is filled before the base class handles its creation, so code run from there
    // finds the record in place.
    if (auto* dialog = qobject_cast<TQzReconcileErrorDlg*>(form))
        dialog->Initialize(m_dataSet, m_updateKind, m_reconcileError);
    TCustomQzModalDialog::DoCreated(form);
}

void TReconcileErrorHandler::DoExecute(int& modalResult, QObject* owner) {
    m_action = TReconcileAction::raAbort;
    if (!m_extendedDialog) {
        // A delete matches neither case and aborts without a message.
        if (m_updateKind == TUpdateKind::ukModify)
            WarningMsg(RSRecDeleteAnotherUser);
        else if (m_updateKind == TUpdateKind::ukInsert)
            WarningMsg(RSRecInsertKeyViolate);
        modalResult = mrAbort;
        return;
    }
    TCustomQzModalDialog::DoExecute(modalResult, owner);
    auto* dialog = qobject_cast<TQzReconcileErrorDlg*>(Form());
    if (modalResult != mrOk || !dialog) return;
    // The choice and the corrections are read from the form after the modal run, and only on OK.
    m_action = dialog->GetReconcileAction();
    dialog->CheckCorrect();
}
