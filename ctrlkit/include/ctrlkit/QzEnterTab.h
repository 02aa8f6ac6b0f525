#pragma once
// Unit QzEnterTab: Enter moves the focus to the next control of the form, as Tab does, in every
// control of the form but those on the exclusion list (a memo, a grid: controls in which Enter
// means something of its own).
//
// Once Loaded, the component watches the key presses of its form's controls (an event filter on
// the application, which sees them before the controls do). The form may be a window of its own
// or a form hosted in a work area. Enter with neither Ctrl nor Alt (nor Meta) is consumed and
// becomes the form's Tab; every other key, and Enter in a listed control (or in a control inside
// one, such as a grid's cell editor) or while not Active, goes on unchanged to the control, the
// form and their own filters.
//
// In a form file the exclusion list is the defined property "OutList": a list of the number of
// controls followed by their object names. Reading it looks the names up among the form's
// widgets; a name that is not found is reported once, by ErrorMsg "<name> is not found!", and
// the rest is read.

#include <corelib/Persistent.h>

#include <QChar>
#include <QStringList>
#include <QObject>
#include <QWidget>
#include <vector>

class TReader;
class TWriter;

class TQzEnterTab : public QObject, public TPersistent {
    Q_OBJECT
    VORNA_PERSISTENT(TQzEnterTab)

    // `form`: the form whose controls it serves (a window or a hosted form), or nullptr.
    explicit TQzEnterTab(QWidget* form = nullptr);
    ~TQzEnterTab() override;

    QWidget* Form() const { return m_form; }
    bool Active() const { return m_active; }
    void SetActive(bool active) { m_active = active; }

    // The exclusion list. A control is listed once; one that is destroyed leaves the list.
    void AddControl(QWidget* control);
    void RemoveControl(QWidget* control);
    void DeleteControl(int index); // EListError outside the list
    void Clear();
    int ControlCount() const { return int(m_outList.size()); }
    QWidget* GetControl(int index) const; // EListError outside the list
    int IndexOf(const QWidget* control) const;
    // The controls of the form named `names` listed; a name that is not found is reported once
    // (as a stored "OutList" is read) and the rest are listed.
    void AddControlsByName(const QStringList& names);

    // After the form is built (or read): starts watching its keys.
    void Loaded();
    void DefineProperties(TFiler& filer) override;

protected:
    // Enter (character 13) while Active and the form's focused control is not listed moves the
    // focus on and consumes the key (sets it to character 0).
    virtual void DoKeyPress(QObject* sender, QChar& key);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ReadOutList(TReader& reader);
    void WriteOutList(TWriter& writer) const;
    void ControlDestroyed(QObject* control);
    bool InForm(const QWidget* widget) const;
    // A listed control, or a control inside one.
    bool IsExcluded(const QWidget* control) const;

    QWidget* m_form;
    bool m_active = true;
    bool m_watching = false;
    std::vector<QWidget*> m_outList;
};
