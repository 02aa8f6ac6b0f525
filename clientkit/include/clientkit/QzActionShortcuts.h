#pragma once
// Unit QzActionShortcuts: the user's own keyboard shortcuts of one action list, loaded from and
// saved to an ini file, and edited in the shortcut editor (fmActionShortcuts.h).
//
//   [<section>]          one section per component (GetIniSection)
//   <action name>=Ctrl+S one key per action of the list, in list order: the action's object name
//                        with SaveActionNames, else "Item<index in the list>"
//
// A value is the shortcut's portable text (QKeySequence::PortableText), empty for none. Reading,
// an empty value (or a text that names no key) removes the action's shortcut; a missing key, and
// one that holds "Не найдено", leave the action's shortcut as it is. Without SaveActionNames the
// keys follow the positions in the list, so reordering the list moves shortcuts between actions.

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>

#include <coreui/ActnList.h>

inline const QString ShortCutNotFoundText = QStringLiteral("Не найдено");
inline const QString ActionItemKeyFormat = QStringLiteral("Item%1");

// The portable text of a shortcut ("Ctrl+S"); empty for none.
QString ShortCutToText(const QKeySequence& shortCut);
// The shortcut a text names; none for an empty text and for a text that names no key.
QKeySequence TextToShortCut(const QString& text);

class TQzActionShortcuts : public QObject {
    Q_OBJECT
public:
    // Sorted and SaveActionNames on.
    explicit TQzActionShortcuts(QObject* owner = nullptr);

    // The actions whose shortcuts are kept; nullptr again once that list is destroyed.
    TActionList* ActionList() const { return m_actionList; }
    void SetActionList(TActionList* list) { m_actionList = list; }
    QString IniFilename() const { return m_iniFilename; }
    void SetIniFilename(const QString& fileName) { m_iniFilename = fileName; }
    QString IniSection() const { return m_iniSection; }
    void SetIniSection(const QString& section) { m_iniSection = section; }
    // The editor sorts its trees by text.
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted) { m_sorted = sorted; }
    bool SaveActionNames() const { return m_saveActionNames; }
    void SetSaveActionNames(bool value) { m_saveActionNames = value; }

    // The editor over ActionList: true when the user confirmed (the shortcuts are then changed).
    bool Customize();
    void Load() { LoadFromFile(m_iniFilename); }
    void Save() { SaveToFile(m_iniFilename); }
    // Nothing without an action list or a file name.
    void LoadFromFile(const QString& fileName);
    // Rewrites the section with every action's shortcut; nothing without an action list or a
    // file name.
    void SaveToFile(const QString& fileName);
    // IniSection; when empty, "<owner form's class>.<object name>" for an owner that is a
    // window, else the object name.
    QString GetIniSection() const;

private:
    QString KeyOf(int index) const;

    QPointer<TActionList> m_actionList;
    QString m_iniFilename;
    QString m_iniSection;
    bool m_sorted = true;
    bool m_saveActionNames = true;
};
