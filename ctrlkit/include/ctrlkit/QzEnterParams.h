#pragma once
// Unit QzEnterParams: the dialog in which the user enters the parameters of a form, view,
// report, procedure or scenario before it runs. The parameters are shown in a parameter
// inspector (QzParamsPropertyGrid.h); a parameter with a dictionary ID gets the dictionary's
// editor (a picker button for a dialog dictionary, a drop-down for a drop-down dictionary, both
// from the console's dictionary list), a parameter with an edit mask a mask row. Next to the
// values the dialog keeps a display text per parameter: the text the user saw, such as the name
// picked from a dictionary for a key value; callers read them after the run (report titles).
//
// Memory of the last values, per caller: in the ini file IniFileName, section SectionName, one
// key per parameter row,
//     Param_<name>=<comma text of two items: the value as text, the display text>
// (CommaText, StringLists.h: an item holding blanks, commas, quotes or control characters is
// quoted with inner quotes doubled). A drop-down dictionary row stores its key twice. Hidden
// parameters and parameters marked not stored are neither read nor written. Nothing is read or
// written unless both names are set.
//
// Running the dialog (Execute): the parameters are loaded from the ini file into a working
// copy; when every parameter is hidden the dialog is not shown and answers OK with the loaded
// values; otherwise the user edits the rows, and OK writes the values back into Params and the
// ini file. When every stored parameter came back with a display text the focus starts on OK,
// so that Enter confirms the remembered values.

#include "ctrlkit/QzParamsPropertyGrid.h"

#include <coreui/QzWinControlDlg.h>

#include <QStringList>
#include <functional>
#include <memory>

class TQzEnterParamsDlg;

// An edit button of a row was pressed: the handler may change the parameter and the text the
// row shows.
using TQzOnEditButtonClick =
    std::function<void(TQzEnterParamsDlg& sender, TQzParam& param, QString& displayText, int absoluteIndex)>;
// After the remembered values were loaded, before the rows are built: the working copy of the
// parameters and the display values (lines name=display text).
using TQzEnterParamsInitialized =
    std::function<void(TQzEnterParamsDlg& sender, TQzParams& params, QStringList& dispValues)>;

// The dialog form: a parameter inspector named "Inspector" fills the client area; its divider
// stays at half its width.
class TQzEnterParamsDlgForm : public TQzWinControlDlgForm {
    Q_OBJECT
public:
    using TQzWinControlDlgForm::TQzWinControlDlgForm;

    TQzParamsInspector* Inspector() const { return static_cast<TQzParamsInspector*>(WinControl()); }
    // "ОК" with a value that is no date (31.02.2026) or no number where one is asked for: the
    // dialog names the parameter, stays open and puts the focus on its row.
    void done(int result) override;

protected:
    TWinControlClass GetWinControlClass() const override;
    void resizeEvent(QResizeEvent* event) override;
    // The active control gets the focus (the base form gives it to the inspector).
    void showEvent(QShowEvent* event) override;
};

class TQzEnterParamsDlg : public TCustomQzModalDialog {
    Q_OBJECT
public:
    // The index of the "Очистить" button in the dialog's buttons panel (after OK and Отмена).
    static constexpr int ClearButtonIndex = 2;

    explicit TQzEnterParamsDlg(QObject* owner = nullptr);
    ~TQzEnterParamsDlg() override;

    int Width() const noexcept { return m_width; }
    void SetWidth(int width) { m_width = width; }
    int Height() const noexcept { return m_height; }
    void SetHeight(int height) { m_height = height; }
    const QString& IniFileName() const noexcept { return m_iniFileName; }
    void SetIniFileName(const QString& fileName) { m_iniFileName = fileName; }
    const QString& SectionName() const noexcept { return m_sectionName; }
    void SetSectionName(const QString& section) { m_sectionName = section; }
    // Also builds invisible rows for hidden parameters, so that their values are written back
    // and stored.
    bool ShowHiddenParams() const noexcept { return m_showHiddenParams; }
    void SetShowHiddenParams(bool show) { m_showHiddenParams = show; }

    TQzParams& Params() const noexcept { return *m_params; }
    // Copies the list without the parameters whose value is an object or interface reference,
    // and clears the display values.
    void SetParams(const TQzParams& params);

    TQzOnEditButtonClick OnEditButtonClick;
    TQzParamItemRowGetClassEvent OnGetItemRowClass;
    TQzParamItemRowEvent OnItemRowCreated;
    TQzEnterParamsInitialized OnInitialized;

    // The stored display text; else the value as text of the parameter of that name; else empty.
    QString GetDisplayValue(const QString& name) const;
    void SetDisplayValue(const QString& name, const QString& text);
    bool IsDisplayValueExists(const QString& name) const;
    // Every stored line name=display text.
    void GetDisplayValues(QStringList& strings) const { strings = m_displayValues; }
    void ClearDisplayValues() { m_displayValues.clear(); }
    // Set when every stored parameter came back from the ini file with a display text.
    bool Restored() const noexcept { return m_restored; }

    // Loads the remembered values into `params` (nullptr: the inspector's parameters while the
    // form exists).
    void LoadFromIniFile(TQzParams* params);
    void SaveToIniFile();
    // Every parameter row shows its stored display text, else the parameter's display value,
    // else its value as text.
    void RestoreDisplayText();

    // The dialog form while Execute runs, else nullptr.
    TQzEnterParamsDlgForm* GetDialogBox() const;

protected:
    TQzDialogFormClass GetDialogClass() const override;
    TQzBaseDialog* DoCreateDialog(QObject* owner) override;
    void DoExecute(int& modalResult, QObject* owner) override;

    // The rows write back into their parameters and the display values (on OK).
    virtual void DoSaveChanges();
    // "Очистить": every visible row gets back the value the caller gave.
    virtual void DoClearParams(QObject* sender, int absoluteIndex);
    virtual void DoGetItemRowClass(TQzParamsInspector& sender, TQzParam& param, TQzRowKind& kind);
    virtual void DoItemRowCreated(TQzParamsInspector& sender, TQzParam& param, TQzInspectorRow& row);
    // An edit button of a row: OnEditButtonClick when assigned.
    virtual void DoButtonClick(TQzInspectorRow& row, int absoluteIndex);

private:
    qsizetype IndexOfDisplayValue(const QString& name) const;
    void RemoveDisplayValue(const QString& name);

    int m_width = 320;
    int m_height = 270;
    QString m_iniFileName;
    QString m_sectionName;
    bool m_showHiddenParams = false;
    std::unique_ptr<TQzParams> m_params;
    QStringList m_displayValues;
    bool m_restored = false;
};
