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

#include "formrun/DocFormOwner.h"

#include <catalog/MDColumns.h>
#include <catalog/MDLinkedItems.h>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class TMDTableNode;
class QTabWidget;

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
    TDocFormView(const TMDTableNode& node, IDocFormOwner* owner, QWidget* parent = nullptr);

    // Removes the editors and builds them again for the view style; `height` gets the greatest
    // content height of the pages.
    void ReCreateFormControls(TMDTableNodeViewStyle viewStyle, int& height);
    QTabWidget* PgControl() const noexcept { return m_pages; }
    const TDocFormPlan& Plan() const noexcept { return m_plan; }

private:
    QWidget* MakeEditor(const TDocFormFieldPlan& field, QWidget* parent);

    const TMDTableNode& m_node;
    IDocFormOwner* m_owner;
    QTabWidget* m_pages = nullptr;
    TDocFormPlan m_plan;
};
