/*
 * Asks for one new key combination while showing the current one. Execute is the way in: it takes
 * and returns the shortcut as text and changes the caller's string only on OK.
 */
#include "clientkit/fmChangeShortCut.h"

#include "clientkit/QzActionShortcuts.h"

#include <coreui/WindowPlacement.h>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmChangeShortCut::TfrmChangeShortCut(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_newHotKey(new QKeySequenceEdit(this)), m_oldHotkey(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Сочетание клавиш"));
    resize(230, 111);
    m_newHotKey->setObjectName(QStringLiteral("NewHotKey"));
    m_oldHotkey->setObjectName(QStringLiteral("OldHotkey"));
    m_oldHotkey->setReadOnly(true);
    m_oldHotkey->setEnabled(false);
    // One combination, not a chord of several.
    connect(m_newHotKey, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& keys) {
        // Setting the shortened sequence emits this signal again, now with a single key, so it
        // ends there. Ctrl+K, Ctrl+S becomes Ctrl+K.
        if (keys.count() > 1) m_newHotKey->setKeySequence(QKeySequence(keys[0]));
    });
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Новое сочетание:"), m_newHotKey);
    fields->addRow(QStringLiteral("Текущее сочетание:"), m_oldHotkey);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    WatchWindowPlacement(this, true);
}

bool TfrmChangeShortCut::Execute(QString& shortCut, QWidget* parent) {
    TfrmChangeShortCut dialog(parent);
    // The placeholder for an empty shortcut is for display; the editor below gets the original
    // text.
    dialog.m_oldHotkey->setText(shortCut.isEmpty() ? NoShortCutText : shortCut);
    dialog.m_newHotKey->setKeySequence(TextToShortCut(shortCut));
    if (dialog.exec() != QDialog::Accepted) return false;
    // The result goes through the same conversion as in EditShortCut, so both dialogs write a
    // shortcut the same way.
    shortCut = ShortCutToText(dialog.m_newHotKey->keySequence());
    return true;
}
