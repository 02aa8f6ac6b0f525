#pragma once
// Units QzFilterDialog and QzFormFilterDlg: the filter dialog of data forms. The user builds a
// condition list over the fields of the current dataset, searches records with it, applies it
// as the dataset's filter ("Применить" keeps the dialog open, OK applies and closes) and keeps
// named filters for later.
//
// Named filters live in "filters.ini" in the user's AppData folder: section "_flt_" followed by
// the provider name of an ADO client dataset (QzADOClient.h), one key per filter (its name as typed), the value the saved
// state of the condition builder (FilterBuilder.h) as hexadecimal text, two digits per byte.
// The query dialogs of forms and queries keep their conditions in further sections of the same
// file. Any other dataset, or one without a provider name, has no section: it offers no named
// filters.

#include <corelib/IniFiles.h>
#include <coreui/QzDialog.h>
#include <coreui/QzModalDialog.h>
#include <widgets/FilterBuilder.h>

#include <QByteArray>
#include <QString>
#include <memory>

class QComboBox;
class QToolButton;
class TFilterBox;

// Tag of the button "Применить".
inline constexpr int FilterApplyButtonTag = 22;
// The filter source's flag that makes PROC_STRINGFIELDNE_EX write UCASE instead of UPPER.
inline constexpr int FilterSourceUCaseFlag = 0x800;
inline const QString FiltersIniFileName = QStringLiteral("filters.ini");
inline const QString FilterSectionPrefix = QStringLiteral("_flt_");
inline const QString StringFieldNotEqualProc = QStringLiteral("PROC_STRINGFIELDNE_EX");

// The text of a not-equal condition on a string field: "%S(:Field) <> %S(:Value)" with the
// upper-case function (UCASE with FilterSourceUCaseFlag in the source flags, else UPPER) when
// the condition ignores case, else ":Field <> :Value".
QString StringFieldNotEqualText(const TFilterCondition& condition, int sourceFlags);

// The path of "filters.ini".
QString FiltersIniPath();
// Whether a name may be the key of a saved filter: at most 255 characters, not empty, no
// surrounding spaces, no "=" or control characters, not beginning with "[" or ";".
bool IsValidFilterName(const QString& name);

class TQzFormFilterDialog : public TQzDialog {
    Q_OBJECT
public:
    explicit TQzFormFilterDialog(QWidget* owner = nullptr);
    ~TQzFormFilterDialog() override;

    // The text above the conditions; hidden while empty.
    void SetText(const QString& text) override;
    // The form keeps its own size.
    void PrepareSize() override {}

    QComboBox* edFltSelect() const noexcept { return m_edFltSelect; }
    QToolButton* sbSaveAs() const noexcept { return m_sbSaveAs; }
    QToolButton* sbClear() const noexcept { return m_sbClear; }
    QToolButton* sbDelete() const noexcept { return m_sbDelete; }
    QToolButton* fndButton(TFilterSearchKind kind) const { return m_find[kind]; }
    TFilterBox* FilterBox() const noexcept { return m_filterBox; }
    TFilterBuilder& PSCFltBld() const noexcept { return *m_builder; }
    // The section of the dataset in "filters.ini"; empty when it has none.
    const QString& SectionName() const noexcept { return m_sectionName; }

    // Saves the conditions under a name the user gives (the pick list's text proposed).
    void sbSaveAsClick();
    // Deletes the filter named by the pick list's text, without asking.
    void sbDeleteClick();
    void sbClearClick();
    void FindClick(TFilterSearchKind kind);
    // A name picked from the list: its conditions replace the builder's.
    void edFltSelectCloseUp(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ReloadPickList();

    std::unique_ptr<TFilterBuilder> m_builder;
    std::unique_ptr<TMemIniFile> m_ini;
    QString m_sectionName;
    QComboBox* m_edFltSelect;
    QToolButton* m_sbSaveAs;
    QToolButton* m_sbClear;
    QToolButton* m_sbDelete;
    QToolButton* m_find[4];
    TFilterBox* m_filterBox;
    bool m_shown = false;
};

class TQzFilterDialog : public TCustomQzDBModalDialog {
    Q_OBJECT
public:
    explicit TQzFilterDialog(QObject* owner = nullptr);

    // The saved state of the conditions last applied: owned by someone else (normally the
    // datasets-order item of the form event handler), none by default.
    QByteArray* SavedFilter() const noexcept { return m_savedFilter; }
    void SetSavedFilter(QByteArray* stream) { m_savedFilter = stream; }
    // The running form; nullptr outside Execute.
    TQzFormFilterDialog* GetDialogBox() const;

    // "Применить": applies the conditions and keeps the dialog open.
    void DoOnButtonsClick(QObject* sender, int index);
    // Sets the dataset's filter text, switches filtering on and keeps the builder's state in the
    // saved filter.
    virtual void DoFiltered(const QString& filterText);

protected:
    TQzDialogFormClass GetDialogClass() const override;
    TQzBaseDialog* DoCreateDialog(QObject* owner) override;
    void DoExecute(int& modalResult, QObject* owner) override;

private:
    QByteArray* m_savedFilter = nullptr;
};
