/*
 * Stores the shortcuts of an action list in one ini section and reads them back, one key per
 * action. Saving and loading build the section and key names alike, through GetIniSection and
 * KeyOf, so a file is understood only while the names or positions behind them stay the same.
 */
#include "clientkit/QzActionShortcuts.h"

#include "clientkit/fmActionShortcuts.h"

#include <corelib/IniFiles.h>
#include <coreui/ActnList.h>

#include <QWidget>

QString ShortCutToText(const QKeySequence& shortCut) {
    return shortCut.toString(QKeySequence::PortableText);
}

QKeySequence TextToShortCut(const QString& text) {
    const QKeySequence parsed = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // One unknown key discards the whole sequence, so a damaged text gives no shortcut rather than
    // half of one.
    for (int i = 0; i < parsed.count(); ++i)
        if (parsed[i].key() == Qt::Key_unknown) return {};
    return parsed;
}

TQzActionShortcuts::TQzActionShortcuts(QObject* owner) : QObject(owner) {}

bool TQzActionShortcuts::Customize() {
    return TfrmActionShortcuts::Execute(m_actionList, m_sorted);
}

// Keys made from positions tie a shortcut to the order of the list; keys made from object names
// need distinct names.
QString TQzActionShortcuts::KeyOf(int index) const {
    return m_saveActionNames ? m_actionList->Actions(index)->objectName() : ActionItemKeyFormat.arg(index);
}

void TQzActionShortcuts::LoadFromFile(const QString& fileName) {
    if (!m_actionList || fileName.isEmpty()) return;
    TMemIniFile ini(fileName);
    const QString section = GetIniSection();
    for (int i = 0; i < m_actionList->ActionCount(); ++i) {
        const QString value = ini.ReadString(section, KeyOf(i), ShortCutNotFoundText);
        // An action whose key is absent keeps the shortcut it has.
        if (value != ShortCutNotFoundText) m_actionList->Actions(i)->setShortcut(TextToShortCut(value));
    }
}

void TQzActionShortcuts::SaveToFile(const QString& fileName) {
    if (!m_actionList || fileName.isEmpty()) return;
    TMemIniFile ini(fileName);
    const QString section = GetIniSection();
    // Erased first, or keys of actions no longer in the list would stay behind.
    ini.EraseSection(section);
    for (int i = 0; i < m_actionList->ActionCount(); ++i)
        ini.WriteString(section, KeyOf(i), ShortCutToText(m_actionList->Actions(i)->shortcut()));
    ini.UpdateFile();
}

QString TQzActionShortcuts::GetIniSection() const {
    if (!m_iniSection.isEmpty()) return m_iniSection;
    const auto* form = qobject_cast<const QWidget*>(parent());
    if (form && form->isWindow())
        return QStringLiteral("%1.%2").arg(QString::fromLatin1(form->metaObject()->className()),
                                           objectName());
    return objectName();
}
