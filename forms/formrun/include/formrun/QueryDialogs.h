#pragma once
// Units frmQuery and frmQueryParams: the condition of a node opened in query mode
// ("_ForceQuery_"). The user lists conditions in a filter box; OK answers them as the node's
// query condition (catalog/MDQueryCondition.h), which the server renders against the node's own
// columns with bound values. TfrmQueryDialog serves table nodes (the fields: the node's columns
// that are neither hidden nor expressions); TfrmQueryParamsDialog serves view nodes (the fields:
// the view's columns that are not hidden).
//
// Named conditions are kept in "filters.ini" (clientkit/QzFilterDialog.h), one section per node
// (the node's provider name), one key per name, the value the builder's saved state as
// hexadecimal text. A value that does not read back is reported when it is chosen and costs
// only itself. The calling form keeps the last condition (the builder's state) between openings.
//
// Execute takes the dialog's class (a maker of the dialog, which a caller may give for a dialog of
// its own that descends from these; empty: the class itself). In the view's dialog, a condition
// "equals" on a field named like a parameter of the node that has a dictionary takes its value
// from that dictionary (the value field's pick button).

#include <catalog/MDQueryCondition.h>
#include <corelib/IniFiles.h>
#include <widgets/FilterBuilder.h>

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QToolButton;
class TCustomMDVisualNode;
class TDataSet;
class TFilterBox;
class TMDBrowserItems;
class TMDTableNode;
class TMDViewNode;
class TQzADOClientDataSet;

inline const QString RSQueryCaptionSuffix = QStringLiteral(" - Запрос");
inline const QString RSQueryBadValue = QStringLiteral("Неверное значение \"%1\" в условии на поле \"%2\"");

// A flat tool button of the query areas, named, with a standard icon and a hint.
QToolButton* QuerySpeedButton(QWidget* parent, const char* name, int standardIcon, const QString& hint);

// The builder's conditions as a query condition: each value written in its field type's fixed
// form, read as the user writes it (numbers with the decimal comma or a point and blanks between
// digit groups, dates and moments in the console's date format or the fixed form); EMDQueryError
// names a value that is not of its field's type.
TMDQueryCondition MDQueryFromBuilder(const TFilterBuilder& builder);

// The fields of the rows that `rows` reads (names and types, no rows), asked of its provider with
// its parameters and no condition: a query dialog shown before the first reading types its fields
// by them, so that "11.03.2024" of a date column goes as a date. Null when the server does not
// give them (logged): the fields are then offered as the dialog types them without rows.
std::unique_ptr<TDataSet> MDQueryFieldsOf(TQzADOClientDataSet& rows);

class TfrmQueryDialogBase : public QDialog {
    Q_OBJECT
public:
    // Plays the user in place of the modal run (tests): answers whether OK was chosen.
    using TRunDialog = std::function<bool(TfrmQueryDialogBase&)>;

    // The section of the node in "filters.ini": its provider name.
    TfrmQueryDialogBase(TCustomMDVisualNode& node, QWidget* parent = nullptr);
    ~TfrmQueryDialogBase() override;

    TFilterBuilder& Builder() noexcept { return m_builder; }
    TFilterBox* FltBox() const noexcept { return m_filterBox; }
    QComboBox* edFltSelect() const noexcept { return m_edFltSelect; }
    const QString& SectionName() const noexcept { return m_section; }
    // The names saved for the node, in file order.
    QStringList SavedNames() const;

    // Asks a name and saves the conditions under it.
    void sbSaveAsClick();
    // Saves the conditions under the name (replacing one there is); false for a name that cannot
    // be a key (reported).
    bool SaveAs(const QString& name);
    // Loads the conditions saved under the name; false when there are none or they do not read
    // back (reported; the conditions stay as they were).
    bool edFltSelectCloseUp(const QString& name);
    void sbDeleteClick();
    void sbClearClick();

    // The conditions as the query text ("" without conditions); EMDQueryError for a bad value.
    QString QueryText() const;
    // OK: a value that is not of its field's type is named and keeps the dialog open.
    void accept() override;
    // Each field takes the type of the rows' field of its name (a date-time field's values are
    // moments); fields the rows do not have stay as they are.
    void TypeFieldsBy(const TDataSet& rows);

protected:
    // Runs the dialog: with OK the condition (the node's own "_ForceQuery_" text when there are
    // no conditions) goes into queryText and the builder's state into stateStream.
    bool Run(const QString& defaultText, QByteArray* stateStream, QString& queryText, const TRunDialog& run);

private:
    void ReloadPickList();

    TFilterBuilder m_builder;
    std::unique_ptr<TMemIniFile> m_ini;
    QString m_section;
    QComboBox* m_edFltSelect;
    QToolButton* m_sbSaveAs;
    QToolButton* m_sbClear;
    QToolButton* m_sbDelete;
    TFilterBox* m_filterBox;
};

class TfrmQueryDialog;
class TfrmQueryParamsDialog;
using TQueryDialogClass = std::function<std::unique_ptr<TfrmQueryDialog>(TMDTableNode& node)>;
using TQueryParamsDialogClass =
    std::function<std::unique_ptr<TfrmQueryParamsDialog>(TMDViewNode& node, const TDataSet* rows)>;

// The query dialog of a table node; its fields are typed by the rows of the items' master (read,
// else their structure asked of the server) where it has them, else by the columns' editors.
class TfrmQueryDialog : public TfrmQueryDialogBase {
    Q_OBJECT
public:
    TfrmQueryDialog(TMDTableNode& node, QWidget* parent = nullptr);

    static bool Execute(const TQueryDialogClass& formClass, TMDTableNode& node, TMDBrowserItems* items,
                        QByteArray* stateStream, QString& queryText, const TRunDialog& run = {});
    static bool Execute(TMDTableNode& node, TMDBrowserItems* items, QByteArray* stateStream,
                        QString& queryText, const TRunDialog& run = {}) {
        return Execute({}, node, items, stateStream, queryText, run);
    }
};

// The query dialog of a view node; the rows given (an earlier opening's, or the fields the server
// told before the first) type its fields.
class TfrmQueryParamsDialog : public TfrmQueryDialogBase {
    Q_OBJECT
public:
    TfrmQueryParamsDialog(TMDViewNode& node, const TDataSet* rows = nullptr, QWidget* parent = nullptr);

    static bool Execute(const TQueryParamsDialogClass& formClass, TMDViewNode& node, QString& queryText,
                        QByteArray* stateStream, const TDataSet* rows = nullptr, const TRunDialog& run = {});
    static bool Execute(TMDViewNode& node, QString& queryText, QByteArray* stateStream,
                        const TDataSet* rows = nullptr, const TRunDialog& run = {}) {
        return Execute({}, node, queryText, stateStream, rows, run);
    }

    // The pick of a condition's value: answers whether the dialog took it over (a field that is
    // no parameter of the node has nothing to pick); a value chosen from the parameter's
    // dictionary goes into the condition. Other conditions are typed in the filter box.
    bool FltBoxPickParameter(TFilterCondition& condition);

private:
    TMDViewNode& m_node;
};
