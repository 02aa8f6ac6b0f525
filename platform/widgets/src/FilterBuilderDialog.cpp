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
    dialog.resize(560, 260);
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
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    box->SetBuilder(nullptr);
    return confirmed;
}
