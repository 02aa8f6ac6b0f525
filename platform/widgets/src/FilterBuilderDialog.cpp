/*
 * Runs a modal dialog around a TFilterBox and reports whether the user confirmed it. The box edits
 * the caller's builder directly, so a caller that wants the earlier conditions back after a cancel
 * must keep them, for example with SaveToBytes.
 */
#include "widgets/FilterBuilderDialog.h"

#include "widgets/FilterBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

bool ExecuteFilterBuilderDialog(TFilterBuilder& builder, const QString& caption, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FilterBuilderDialog"));
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new TFilterBox(&dialog);
    box->SetEmptyRowText(RSFilterBoxEmptyRow);
    box->SetBuilder(&builder);
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // It opens at least as wide as the conditions' columns.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(560, 260)));
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    // The builder lives on after the dialog, so it must not keep a handler pointing into the box.
    // Its OnChange is empty afterwards, even if the caller had set one.
    box->SetBuilder(nullptr);
    return confirmed;
}
