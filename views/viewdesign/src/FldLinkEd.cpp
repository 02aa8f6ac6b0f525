/*
 * Edits the field links between a master and a detail dataset on top of the base link form.
 * Execute builds the dialog and runs it modally, the constructor relabels the inherited controls,
 * and done wraps the base's own done. An open detail dataset is closed before an accepted result
 * reaches the base and opened again after it.
 */
#include "viewdesign/FldLinkEd.h"

#include "ViewDesignLog.h"

#include <coreui/QzDialogs.h>
#include <dataset/DataSet.h>
#include <variant/ExceptionText.h>

#include <QLabel>
#include <QPushButton>

TfrmFldLinkEd::TfrmFldLinkEd(TDataSet* master, TDataSet* detail, QWidget* parent)
    : TfrCDSFieldsLinkForm(master, detail, parent), m_detailSet(detail) {
    setObjectName(QStringLiteral("frmFldLinkEd"));
    setWindowFlag(Qt::Tool, false);
    // Labels are recognised by the list they are buddy of, so a label with another buddy or none
    // keeps its text.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == DetailList())
            label->setText(QStringLiteral("Подчиненный:"));
        else if (label->buddy() == MasterList())
            label->setText(QStringLiteral("Главный:"));
        else if (label->buddy() == JoinList())
            label->setText(QStringLiteral("Отношения:"));
    }
    AddButton()->setText(QStringLiteral("Добавить"));
    ClearButton()->setText(QStringLiteral("Сброс"));
}

bool TfrmFldLinkEd::Execute(TDataSet* master, TDataSet* detail, QWidget* parent) {
    if (!master || !detail) return false;
    TfrmFldLinkEd editor(master, detail, parent);
    return editor.exec() == QDialog::Accepted;
}

void TfrmFldLinkEd::done(int result) {
    if (result != QDialog::Accepted || !m_detailSet) {
        TfrCDSFieldsLinkForm::done(result);
        return;
    }
    const bool wasOpen = m_detailSet->Active();
    if (wasOpen) m_detailSet->Close();
    TfrCDSFieldsLinkForm::done(result);
    if (wasOpen) {
        // The dialog is already accepted here: if Open fails, the detail stays closed and Execute
        // still returns true.
        try {
            m_detailSet->Open();
        } catch (const std::exception& e) {
            qCWarning(lcViewDesign, "Набор данных %s не открыт после изменения отношений: %s",
                      qUtf8Printable(m_detailSet->Name()), e.what());
            ErrorMsg(ExceptionText(e));
        }
    }
}
