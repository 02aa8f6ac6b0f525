/*
 * Asks a yes/no question about a folder and remembers the answer in the registry. Ask looks at
 * StoredAnswer first and builds the dialog only when nothing decisive is kept; afterwards it turns
 * the result and the tick box into an answer for StoreAnswer. Reading and writing share the path
 * from PartitionsPath and use the folder's text as the value name, so two folders with the same
 * text share one answer.
 */
#include "DropConfirmDialog.h"

#include <corelib/BitmapResources.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/ModalResults.h>
#include <coreui/QzButton.h>
#include <coreui/QzModalDialog.h>
#include <registry/Registry.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

const QString OpenPartitionsKey = QStringLiteral("OpenPartitions");

QString PartitionsPath() {
    // The first character of the base is cut off before the key name is joined on: a base of
    // "\A\B" would give "A\B\OpenPartitions".
    return TDeskClientSettings::GetRegistryBase(1).mid(1) + u'\\' + OpenPartitionsKey;
}

} // namespace

TfmDropConfirmDialog::TfmDropConfirmDialog(const QString& folderText, QWidget* parent)
    : TForm(parent), m_folder(new QLabel(folderText + QStringLiteral(" ?"))),
      m_dontShowAgain(new QCheckBox(QStringLiteral("Больше не показывать это предупреждение"))) {
    SetCaption(QStringLiteral("Запуск модулей"));
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(QzDialogBitmap(QStringLiteral("QUESTION"))));
    QFont bold = m_folder->font();
    bold.setBold(true);
    m_folder->setFont(bold);
    auto* ok = new TQzButton(this);
    ok->setText(QStringLiteral("OK"));
    // The button reads OK but closes with mrYes, the value Ask compares with; mrOk would not count
    // as consent there.
    ok->SetModalResult(mrYes);
    auto* cancel = new TQzButton(this);
    cancel->setText(QStringLiteral("Отмена"));
    cancel->SetModalResult(mrNo);
    cancel->SetDefault(true);
    cancel->SetCancel(true);

    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(QStringLiteral("Запуск всех модулей из:")));
    texts->addWidget(m_folder);
    texts->addWidget(m_dontShowAgain);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The labels and the box were made without a parent; joining this layout, which belongs to the
    // form, makes the form their owner.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // The focus starts on the refusing button, so a hasty Enter does not start a whole folder of
    // documents.
    SetActiveControl(cancel);
}

int TfmDropConfirmDialog::Ask(const QString& folderText) {
    switch (StoredAnswer(folderText)) {
    case fraAlwaysRun:
        return mrYes;
    case fraNeverRun:
        return mrNo;
    case fraAsk:
        break;
    }
    TfmDropConfirmDialog dialog(folderText);
    const int result = dialog.ShowModal();
    const bool keep = dialog.m_dontShowAgain->isChecked();
    // Without the tick the answer stays fraAsk and is still written. With it, mrNo stores 2, and
    // the next Ask for this text returns mrNo without a dialog.
    TFolderRunAnswer answer = fraAsk;
    if (keep && result == mrYes) answer = fraAlwaysRun;
    if (keep && result == mrNo) answer = fraNeverRun;
    StoreAnswer(folderText, answer);
    return result;
}

TFolderRunAnswer TfmDropConfirmDialog::StoredAnswer(const QString& folderText) {
    const RegKey key = RegKey(HKEY_CURRENT_USER).Open(PartitionsPath(), true);
    if (!key.IsOpen()) return fraAsk;
    const std::optional<RegValue> value = key.Value(folderText);
    if (!value) return fraAsk;
    // The answers are stored as texts; a number written by hand counts the same.
    const int stored = value->Type == rdInteger ? int(value->Number) : value->Text.trimmed().toInt();
    // The number is checked before the cast, so a stored 7, or a text such as "abc" that toInt
    // turns into 0, falls back to asking.
    return stored == fraAlwaysRun || stored == fraNeverRun ? TFolderRunAnswer(stored) : fraAsk;
}

void TfmDropConfirmDialog::StoreAnswer(const QString& folderText, TFolderRunAnswer answer) {
    RegKey(HKEY_CURRENT_USER)
        .Create(PartitionsPath())
        .SetValue(folderText, RegValue::String(QString::number(answer)));
}
