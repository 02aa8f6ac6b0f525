#pragma once
// The record form of a table node: one labelled editor per shown column, grouped on tabs by the
// columns' page names. The layout is planned first from the node's columns (PlanDocForm, no
// widget involved) and then built with Qt widgets (TDocFormView). Stored form files of the old
// format cannot be read here; a node may bring a Qt Designer form instead, which its owner loads.
//
// The plan:
//   tabs      one "tshFields<i>" per page name (the owner's GetVisPages, else the columns'
//             distinct page names) that has columns, captioned with the name; without page names
//             one "tshFormView" captioned "Форма"; with tvsFormOnly and one tab the strip hides;
//             tvsGridOnly plans no form
//   a column  shown when not hidden and CheckVisCond of the owner lets it; its editor is named
//             "Edit_" + GetValidName of the column name, made unique with a number; a label
//             (caption + ":") except for a captioned check box and a memo alone on its page,
//             bold when the column (or a view column's target) has a constraint
//   editors   by EditControl (TDocEditorKind); read-only unless AllowEdit
//             a graphic editor shows the picture itself, its class told by the owner's
//             GetGraphicClassByValue, taking the height the page has to spare
//
// The built view shows the current record of the owner's current dataset (or of the data source
// it is given) and follows it. What the user types goes back into the field when the editor loses
// the focus and when the record is posted (putting the dataset in edit state first); a value the
// field refuses is reported and the editor shows the field's value again.
//
// Linked items may stand on page panels around the view (GetCheckPageControls): a panel
// "pnl<Layout>" (160 high at the bottom and the top) beside the view in its parent, holding a page
// control "pgc<Layout>", with a splitter "spl<Layout>" between them and the view.

#include "formrun/DocFormOwner.h"

#include <catalog/MDColumns.h>
#include <catalog/MDLinkedItems.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class TDataButtonEditor;
struct TDataEditValue;
class TDataEditor;
class TDataImageEditor;
class TDataSet;
class TDataSource;
class TField;
class TMDTableNode;
class TQzEnterTab;
class QFrame;
class QTabWidget;

// The names of the page layouts lplFormView to lplRight.
extern const std::array<QString, 5> cPgLayoutNames;

enum TDocEditorKind {
    dekEdit,
    dekMaskEdit,
    dekButtonEdit, // dictionary, custom editor, file name, details link
    dekCalculator,
    dekDate,
    dekImageCombo,
    dekGraphic,
    dekMemo,
    dekCheckBox,
    dekSpin
};

struct TDocFormFieldPlan {
    TMDColumnItem* Column = nullptr;
    QString EditorName;
    TDocEditorKind Kind = dekEdit;
    bool Labelled = true;
    QString LabelText;
    bool Bold = false;        // the column (or its view target) has a constraint
    bool ReadOnly = true;     // not AllowEdit
    bool FillsPage = false;   // a memo alone on its page
    bool ClearButton = false; // a button editor of an editable column
    bool RunButton = false;   // a file name, or a column with details
    QStringList PickItems;    // image combo: lines description=value
};

struct TDocFormPagePlan {
    QString Name; // tab sheet name
    QString Caption;
    std::vector<TDocFormFieldPlan> Fields;
};

struct TDocFormPlan {
    std::vector<TDocFormPagePlan> Pages;
    bool TabsHidden = false;
};

// The plan of the node's record form (see the top); `owner` may be nullptr.
TDocFormPlan PlanDocForm(const TMDTableNode& node, TMDTableNodeViewStyle viewStyle, IDocFormOwner* owner);

// The record form view, built from the plan: a tab widget "Fields" with one scroll area per page
// and the editors named by the plan.
class TDocFormView : public QWidget {
    Q_OBJECT
public:
    // `source` (not owned) is the data the view shows; without one, the owner's current dataset.
    TDocFormView(const TMDTableNode& node, IDocFormOwner* owner, QWidget* parent = nullptr,
                 TDataSource* source = nullptr);
    ~TDocFormView() override;

    // Removes the editors and builds them again for the view style; `height` gets the greatest
    // content height of the pages. A view with another layout of its own builds its controls here.
    virtual void ReCreateFormControls(TMDTableNodeViewStyle viewStyle, int& height);
    QTabWidget* PgControl() const noexcept { return m_pages; }
    // The owner's Enter-as-Tab component: Enter moves from field to field, and the memos the view
    // builds are put on its exclusion list (Enter makes a new line there).
    void SetEnterTab(TQzEnterTab* enterTab);
    TQzEnterTab* EnterTab() const;
    // The page control, made ("Fields", empty) when the view has none (a view of the grid only).
    QTabWidget* CheckPgControl();
    const TDocFormPlan& Plan() const noexcept { return m_plan; }
    TDataSet* GetDataSet() const;

    // The page control of a side layout (lplBottom to lplRight), made with its panel and splitter
    // on first need; nullptr for other layouts or a view without a parent.
    QTabWidget* GetCheckPageControls(TMDLinkPageLayout layout);
    // The same without making it.
    QTabWidget* GetPageControls(TMDLinkPageLayout layout) const;

    // Writes every changed editor into its field (false when a field refused its value, which
    // was reported); the editors then show the fields again.
    bool CommitEdits();
    // Shows the current record's values in the editors the user is not changing.
    void RefreshValues(TField* field = nullptr);
    // The names a key column with a lookup shows for its keys (pairwise), asked as its editor is
    // built and as it shows a record, with the key it shows (names that do not name it are read
    // again); unset: the keys show.
    std::function<void(const TMDColumnItem& column, const QString& shownKey, QStringList& keys, QStringList& names)>
        LookupNames;

protected:
    // The editor of a planned field, bound to its field and to the owner's buttons; a field the
    // dataset lacks is reported with `FieldNotFoundText` (field name, caption).
    QWidget* MakeEditor(const TDocFormFieldPlan& field, QWidget* parent);
    // The editors and the page control of the last build removed.
    void DropFormControls();
    void SetPgControl(QTabWidget* pages) noexcept { m_pages = pages; }
    void SetPlan(TDocFormPlan plan) { m_plan = std::move(plan); }
    const TMDTableNode& Node() const noexcept { return m_node; }
    IDocFormOwner* Owner() const noexcept { return m_owner; }
    QString FieldNotFoundText;

private:
    class TFormDataLink;
    // A value typed into a key editor shown by names that names nothing of its dictionary.
    void CheckNamedKey(TDataEditor& editor, const TDataEditValue& value);
    // The editors of key columns shown by names, with their columns.
    std::vector<std::pair<QPointer<TDataButtonEditor>, const TMDColumnItem*>> m_namedEditors;
    // A graphic editor shows its picture itself, its class asked of the owner.
    void ShowPicture(TDataImageEditor& editor);
    // Writes the editor's value into its field; the field's error is raised.
    void WriteEditor(TDataEditor& editor);
    bool CommitEditor(TDataEditor& editor);
    void FocusChanged(QWidget* old, QWidget* now);

    const TMDTableNode& m_node;
    IDocFormOwner* m_owner;
    QTabWidget* m_pages = nullptr;
    TDocFormPlan m_plan;
    std::unique_ptr<TDataSource> m_ownSource;
    std::unique_ptr<TFormDataLink> m_link;
    std::vector<QPointer<TDataEditor>> m_editors;
    std::array<QPointer<QTabWidget>, 6> m_sidePages; // by TMDLinkPageLayout
    bool m_writing = false;
    QPointer<TQzEnterTab> m_enterTab;
};
