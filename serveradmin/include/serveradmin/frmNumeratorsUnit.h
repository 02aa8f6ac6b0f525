#pragma once
// Unit frmNumeratorsUnit: "Генераторы", the counters and number series of the application server
// (srvcore/CounterRules.h). The window loads both tables whole when it opens connected and after
// each reconnect, edits them in its own copies and sends them back whole on save.
//
// Values are issued by the server only: "Генерация следующего значения...", "Генерация следующего
// номера..." and the script functions NextCounter and GetCounter ask the server's numerator
// module, which steps the counter atomically, so two clients never get the same value; the
// window's copy only shows what the server issued. A save carries the version its tables were
// loaded at; the server refuses a save of an older version and the window offers to reload.
// Since a step changes the table on the server, a step asked for while edits are pending first
// offers to save them: Yes saves and then steps, No steps nothing and keeps the edits.
//
// System entries (negative Flags) are filtered out: neither listed nor found, but sent back with
// the table untouched.

#include "serveradmin/ConnectWatch.h"

#include <modkit/fmFormBase.h>

#include <QDialog>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class TDataSource;
class TQzClientDataSet;
class TQzDBGrid;
class TQzFormEventHandler;

// "Свойства счетчика".
class TsfmCounter : public QDialog {
    Q_OBJECT
public:
    explicit TsfmCounter(QWidget* parent = nullptr);
    QLineEdit* edCode;
    QComboBox* cbType;
    QLineEdit* edName;
    QLineEdit* edInitialValue;
    QSpinBox* seIncrement;
    QLineEdit* edCurrentValue;
    QLineEdit* edResetCondition;
    QCheckBox* cbSystem;
    QDialogButtonBox* buttons;
};

// "Свойства серии номеров".
class TsfmNumerator : public QDialog {
    Q_OBJECT
public:
    explicit TsfmNumerator(QWidget* parent = nullptr);
    QLineEdit* edCode;
    QLineEdit* edName;
    QLineEdit* edFormat;
    QCheckBox* cbSystem;
    QDialogButtonBox* buttons;
};

class TfrmNumerators : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmNumerators(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmNumerators() override;

    // Both tables from the server, with no pending changes.
    void LoadData();
    // The tables with pending changes to the server; false when the server refused (the changes
    // stay, and a stale table is offered for reloading).
    bool SaveData();
    bool HasChanges() const;

    // The next value issued by the server ("" for a code that is not listed, or when pending
    // edits were not saved first); the window's copy shows it.
    QString NextCounter(const QString& code);
    // The current value in the window's copy ("" when not listed).
    QString GetCounter(const QString& code);
    // The next number of a series issued by the server ("" when not listed or without format).
    QString NextNumerator(const QString& code);
    // Empties CurrentValue of the window's copy, so that the start value comes next; false when
    // not listed.
    bool ResetCounter(const QString& code);

    // The dialogs' fields into the current record, posted.
    void EditPostCounter(const TsfmCounter& dialog);
    void EditPostNumerator(const TsfmNumerator& dialog);

    TQzClientDataSet* cdsCounters() const noexcept { return m_counters.get(); }
    TQzClientDataSet* cdsNumerators() const noexcept { return m_numerators.get(); }
    TQzDBGrid* grdCounters() const noexcept { return m_countersGrid; }
    TQzDBGrid* grdNumerators() const noexcept { return m_numeratorsGrid; }
    TQzFormEventHandler* EventHandler() const noexcept { return m_eventHandler; }
    QAction* Action(const QString& name) const;
    // The dialogs the edit actions show; tests answer them.
    TsfmCounter* sfmCounter() const noexcept { return m_counterDialog; }
    TsfmNumerator* sfmNumerator() const noexcept { return m_numeratorDialog; }

    // The editor window opened last, while it lives; the script functions work on it.
    static TfrmNumerators* Current();

protected:
    bool DoCloseQuery() override;

private:
    void NewCounter();
    void EditCounter();
    void DeleteCounter();
    void NewNumerator();
    void EditNumerator();
    void DeleteNumerator();
    void ShowNextCounter();
    void ShowNextNumerator();
    void UpdateActions();
    void BeforeAction(int action, bool& allowDefault);
    // True when nothing is pending, or the user had the pending edits saved (asked first).
    bool SavedBeforeStep();
    // Writes a value the server issued into the copy without making it a pending change.
    void ShowIssuedValue(const QString& code, const QString& value);
    QAction* AddAction(const QString& name, const QString& text);

    std::unique_ptr<TQzClientDataSet> m_counters;
    std::unique_ptr<TQzClientDataSet> m_numerators;
    std::unique_ptr<TDataSource> m_countersSource;
    std::unique_ptr<TDataSource> m_numeratorsSource;
    TQzDBGrid* m_countersGrid;
    TQzDBGrid* m_numeratorsGrid;
    QTabWidget* m_pages;
    TsfmCounter* m_counterDialog;
    TsfmNumerator* m_numeratorDialog;
    TQzFormEventHandler* m_eventHandler;
    std::unique_ptr<TConnectWatch> m_connectWatch;
    int m_countersVersion = 0;
    int m_numeratorsVersion = 0;
};

// The script functions NextCounter(code) and GetCounter(code) over the open editor window ("" when
// none is open), registered while the object lives.
class TNumeratorScriptFunctions {
public:
    TNumeratorScriptFunctions();
    ~TNumeratorScriptFunctions();
    TNumeratorScriptFunctions(const TNumeratorScriptFunctions&) = delete;
    TNumeratorScriptFunctions& operator=(const TNumeratorScriptFunctions&) = delete;
};
