#pragma once
// The property sheet: the registered properties and events of the object selected in a form
// designer. Properties show their values (through a registered property editor where one is
// registered for the property's type, else as plain text); objects held by a property open as
// sub-items; a value typed or picked is set through the designer, which refuses it with the
// object's error (shown under the list). Events list the unit's routines; a new name adds the
// routine to the unit.

#include <QWidget>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class TFormDesigner;
class TObject;
class Variant;
struct TFormObject;

class TPropertySheet : public QWidget {
    Q_OBJECT
public:
    explicit TPropertySheet(QWidget* parent = nullptr);

    void SetDesigner(TFormDesigner* designer) { m_designer = designer; }
    // Shows the object of that name (empty: nothing).
    void Inspect(const QString& objectName);
    QString Inspected() const { return m_object; }

    // What a user does in the lists, by property path ("Font.Size") or event name.
    QString PropertyText(const QString& path) const;
    bool SetPropertyText(const QString& path, const QString& text);
    QString EventRoutine(const QString& event) const;
    bool SetEventRoutine(const QString& event, const QString& routine);
    // What a double click on an event does: its handler made or found, and shown in the unit.
    bool EditEventHandler(const QString& event);
    // The last error shown (empty after a value was taken).
    QString ErrorText() const;

    QTreeWidget* Properties() const { return m_properties; }
    QTreeWidget* Events() const { return m_events; }

private:
    void Fill(QTreeWidgetItem* parent, TObject& object, const QString& className, const QString& prefix,
              int depth);
    QTreeWidgetItem* Find(QTreeWidget* tree, const QString& path) const;
    void Show(const QString& error);
    QString StoredText(const QString& path, const Variant& value) const;
    const TFormObject* Model() const; // the inspected object in the designer's stream
    void Refresh();

    TFormDesigner* m_designer = nullptr;
    QString m_object;
    bool m_filling = false;
    QTreeWidget* m_properties = nullptr;
    QTreeWidget* m_events = nullptr;
    QLabel* m_error = nullptr;
};
