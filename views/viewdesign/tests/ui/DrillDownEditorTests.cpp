// The drill-down editor: tags it builds read back, by the editor and by the view window's parser,
// to the same target, parameter values and caption; and the field-link editor of the wizard.

#include "viewdesign/DrillDownForm.h"
#include "viewdesign/FldLinkEd.h"

#include <viewrun/ViewRunParams.h>

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/QzClientDataSet.h>

#include "support/ModalDriver.h"
#include "support/WindowLayoutCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8, which the Cyrillic parameter names inside the tags depend on.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// A catalog with one target view of three parameters ("Клиент", "Период", and a hidden one).
struct Catalog {
    TQzContents contents;
    // Points to a node in contents, so it is usable only while this Catalog lives.
    TCustomQzDocumentNode* target = nullptr;

    Catalog() {
        TQzContentsRootNode* root = contents.GetRootNode();
        TQzParams params;
        // The order of creation gives the indexes used by Enter, Expression and UseDefault: 0 is
        // Клиент with no default, 1 is Период with the default год, 2 is the hidden Склад with no
        // default.
        params.CreateParamEx(TFieldType::ftInteger, U("Клиент"), U("Клиент"), QString(), 0,
                             TParamType::ptInput);
        params
            .CreateParamEx(TFieldType::ftString, U("Период"), U("Период"), QString(), 0, TParamType::ptInput)
            ->SetValue(Variant(U("год")));
        params.CreateParamEx(TFieldType::ftString, U("Склад"), U("Склад"), QString(), poHidden,
                             TParamType::ptInput);
        target = root->AddDocumentNode(nullptr, &TQzReportNode::StaticClass(), U("Заказы клиента"), QString(),
                                       &params);
    }

    // Makes an editor that finds targets in this catalog by GUID. The callback keeps this, so the
    // Catalog must stay in place and outlive the editor; the tests declare it first, which
    // destroys it last.
    std::unique_ptr<TfrmDrillDownForm> Editor() {
        auto editor = std::make_unique<TfrmDrillDownForm>();
        editor->OnFindNode = [this](const TGUID& id) -> TCustomQzNode* {
            return contents.GetRootNode()->GetNodeByID(id);
        };
        return editor;
    }
};

// Types the expression of parameter `index` and its "По умолчанию" as a user does.
void Enter(TfrmDrillDownForm& editor, int index, const QString& expression, bool useDefault) {
    // The memo and the box are shared by all parameters and edit the focused one, so the focus has
    // to move first.
    editor.FocusParam(index);
    editor.ExpressionMemo()->setPlainText(expression);
    editor.DefaultBox()->setChecked(useDefault);
}

} // namespace

// Takes each case through three steps: one editor builds a tag, a second editor reads it and must
// rebuild the same text, and PrepareDrillDown reads it as the view window does. A change to
// quoting in one place only fails at one of these steps.
TEST(DrillDownTags, BuiltTagsReadBackToTheSameTargetValuesAndCaption) {
    struct Case {
        const char* name;
        QString client, period, store;
        // True leaves Период out of the tag, and the text typed for it is dropped with it.
        bool periodDefault;
        QString caption;
    };
    // The values carry characters the tag itself uses: apostrophes, & and =, even whole tag
    // fragments. The caption &DD_NodeID='x' must come back as text and not as a second target.
    const Case cases[] = {
        {"plain", U("[cdsOrders.\"CustomerID\"]"), U("квартал"), U("1"), false, U("Заказы")},
        {"apostrophes", U("'О''Брайен' + ' & Co'"), U("it's"), U("''"), false, U("Заказы 'О'Брайена'")},
        {"default and no caption", U("42"), U("ignored"), QString(), true, QString()},
        {"separators inside", U("a=b&c=d"), U("@DD?x='y'"), U(" "), false, U("&DD_NodeID='x'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new catalog for each case, so nothing set by the previous case carries over.
        Catalog catalog;
        auto editor = catalog.Editor();
        editor->SetTarget(catalog.target);
        Enter(*editor, 0, c.client, false);
        Enter(*editor, 1, c.period, c.periodDefault);
        Enter(*editor, 2, c.store, false);
        editor->CaptionEdit()->setText(c.caption);
        const QString tag = editor->GetTagExpr();
        EXPECT_TRUE(tag.startsWith(U("@DD?DD_NodeID='") + GUIDToString(catalog.target->ID()) + U("'")));
        // An empty caption writes no pair at all; otherwise the caption is the last pair, in the
        // quoting of QuoteDrillDownValue.
        if (c.caption.isEmpty())
            EXPECT_FALSE(tag.contains(U("DD_RepCaption")));
        else
            EXPECT_TRUE(tag.endsWith(U("&DD_RepCaption=") + QuoteDrillDownValue(c.caption)));
        // Searching for the raw text is enough, as no value in the cases contains &Период= itself.
        EXPECT_EQ(tag.contains(U("&Период=")), !c.periodDefault);

        // The editor reads its own tag back.
        auto reread = catalog.Editor();
        reread->ParseTagExpr(tag);
        // The second editor was given no target; it found this one through OnFindNode from the
        // GUID in the tag. An ASSERT, because the parameter checks below need the target.
        ASSERT_EQ(reread->Target(), catalog.target);
        EXPECT_EQ(reread->ModuleEdit()->text(), U("Заказы клиента"));
        EXPECT_EQ(reread->Expression(0), c.client);
        EXPECT_FALSE(reread->UseDefault(0));
        // The missing pair is read back as the default box being checked, which is how the choice
        // survives without being written.
        EXPECT_EQ(reread->UseDefault(1), c.periodDefault);
        if (!c.periodDefault) EXPECT_EQ(reread->Expression(1), c.period);
        EXPECT_EQ(reread->Expression(2), c.store);
        EXPECT_EQ(reread->CaptionEdit()->text(), c.caption);
        // Rebuilding gives the same characters, so opening and accepting an unchanged tag does not
        // alter it.
        EXPECT_EQ(reread->GetTagExpr(), tag);

        // The view window opens the same target with the same values.
        TQzParams dialog;
        // The view window's parser gets only the tag and an empty parameter set, not the catalog,
        // so the identity and values must all come from the text.
        const std::optional<TDrillDownTarget> opened = PrepareDrillDown(tag, dialog);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->NodeID, catalog.target->ID());
        // The value is still the expression as typed, although the catalog declares Клиент as an
        // integer.
        EXPECT_EQ(opened->Params->ParamByName(U("Клиент"))->AsString(), c.client);
        // A defaulted parameter is absent from the result, not present with an empty value.
        EXPECT_EQ(opened->Params->FindParam(U("Период")) != nullptr, !c.periodDefault);
    }
}

TEST(DrillDownTags, EmptyExpressionsAreWrittenAndUnknownTargetsLeaveTheEditorEmpty) {
    Catalog catalog;
    auto editor = catalog.Editor();
    editor->SetTarget(catalog.target);
    // Clears the expressions of Период and Склад and marks both as default, which keeps them out
    // of the tag. Клиент is left untouched: it has no default, so it is written as an empty quoted
    // value.
    Enter(*editor, 1, QString(), true);
    Enter(*editor, 2, QString(), true);
    EXPECT_EQ(editor->GetTagExpr(),
              U("@DD?DD_NodeID='") + GUIDToString(catalog.target->ID()) + U("'&Клиент=''"));
    // The info line of the focused parameter: the hidden one with no default value.
    editor->FocusParam(2);
    EXPECT_TRUE(editor->InfoLabel()->text().contains(U("Склад")));
    EXPECT_TRUE(editor->InfoLabel()->text().endsWith(U("yes")));

    // A target no catalog holds: nothing but the caption is applied.
    auto other = catalog.Editor();
    // The prefix is in lower case here and is still recognised, as the caption read below shows.
    other->ParseTagExpr(
        U("@dd?DD_NodeID='{6AEC5EBA-FDA0-44DB-8D32-D9F700142A50}'&Клиент='1'&DD_RepCaption='Итог'"));
    EXPECT_EQ(other->Target(), nullptr);
    EXPECT_TRUE(other->ModuleEdit()->text().isEmpty());
    // Without a target there is no parameter list, so the pair for Клиент has nowhere to go.
    EXPECT_EQ(other->ParamsList()->topLevelItemCount(), 0);
    EXPECT_EQ(other->CaptionEdit()->text(), U("Итог"));
    // The memo's panel is disabled, so no expression can be typed while no parameter exists to
    // take it.
    EXPECT_FALSE(other->ExpressionMemo()->parentWidget()->isEnabled());

    // A malformed tag is read up to the fault: the target is found, the broken pair is not.
    auto broken = catalog.Editor();
    // The last value has no closing apostrophe. Клиент, read before it, keeps 5, while Период gets
    // nothing from the tag and stays on its default.
    broken->ParseTagExpr(U("@DD?DD_NodeID='") + GUIDToString(catalog.target->ID()) +
                         U("'&Клиент='5'&Период='open"));
    EXPECT_EQ(broken->Target(), catalog.target);
    EXPECT_EQ(broken->Expression(0), U("5"));
    EXPECT_TRUE(broken->UseDefault(1));
    // Not a tag at all: nothing changes.
    auto none = catalog.Editor();
    none->ParseTagExpr(U("[cdsOrders.\"ID\"]"));
    EXPECT_EQ(none->Target(), nullptr);
}

TEST(DrillDownTags, ExecuteReplacesTheTextOnOkOnly) {
    QString text = U("@DD?DD_RepCaption='Было'");
    // Each Execute needs its own WhenModal, armed beforehand, because Execute returns only after
    // the dialog has closed.
    WhenModal([](QWidget* window) {
        auto* editor = qobject_cast<TfrmDrillDownForm*>(window);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->CaptionEdit()->text(), U("Было"));
        editor->CaptionEdit()->setText(U("Стало"));
        editor->reject();
    });
    EXPECT_FALSE(TfrmDrillDownForm::Execute(text));
    // The caption was changed before the rejection, so this shows that the edit stays in the
    // dialog.
    EXPECT_EQ(text, U("@DD?DD_RepCaption='Было'"));
    WhenModal([](QWidget* window) {
        auto* editor = qobject_cast<TfrmDrillDownForm*>(window);
        ASSERT_NE(editor, nullptr);
        editor->CaptionEdit()->setText(U("Д'Артаньян"));
        PressButton(window, U("OK"));
    });
    EXPECT_TRUE(TfrmDrillDownForm::Execute(text));
    // The text read had no DD_NodeID, but the rebuilt tag writes that pair even with no target.
    // The apostrophe in Д'Артаньян is doubled inside the quoted value.
    EXPECT_EQ(text, U("@DD?DD_NodeID='{00000000-0000-0000-0000-000000000000}'&DD_RepCaption='Д''Артаньян'"));
}

// Customers (ID, NAME) and orders (ID, CUSTOMER, NUMBER).
struct LinkedData {
    TQzClientDataSet customers;
    TQzClientDataSet orders;
    // The fields are defined before CreateDataSet, which builds the dataset from them and leaves
    // it open. Their order gives the row numbers picked in the link editor: CUSTOMER is row 1 of
    // Orders.
    LinkedData() {
        customers.SetName(U("Customers"));
        customers.FieldDefs().Add(U("ID"), TFieldType::ftInteger);
        customers.FieldDefs().Add(U("NAME"), TFieldType::ftString, 20);
        customers.CreateDataSet();
        orders.SetName(U("Orders"));
        orders.FieldDefs().Add(U("ID"), TFieldType::ftInteger);
        orders.FieldDefs().Add(U("CUSTOMER"), TFieldType::ftInteger);
        orders.FieldDefs().Add(U("NUMBER"), TFieldType::ftInteger);
        orders.CreateDataSet();
    }
};

TEST(FieldLinkEditor, PairsAreAddedAndStoredIntoTheDetailWhichIsOpenedAgain) {
    LinkedData data;
    // Datasets made in memory have no provider to open again from: the user is told.
    QStringList boxes;
    // In place before the first Execute, so that a message box is answered and does not wait for a
    // user.
    TQzDialogAnswerScope answers([&boxes](const TQzDialogRequest& request) {
        boxes << request.Text;
        return TQzDialogAnswer::Enter();
    });
    // With either dataset missing the call returns false without a dialog or a message; the single
    // box counted at the end confirms the latter.
    EXPECT_FALSE(TfrmFldLinkEd::Execute(nullptr, &data.orders));
    EXPECT_FALSE(TfrmFldLinkEd::Execute(&data.customers, nullptr));

    WhenModal([](QWidget* window) {
        auto* editor = dynamic_cast<TfrmFldLinkEd*>(window);
        ASSERT_NE(editor, nullptr);
        // The title reads from detail to master, the reverse of the argument order of Execute. The
        // joined pair below reads the same way.
        EXPECT_EQ(editor->windowTitle(), U("Orders -> Customers"));
        EXPECT_EQ(editor->ClearButton()->text(), U("Сброс"));
        // Nothing is selected yet. A click on a disabled button does nothing, so the pair that
        // appears later also shows that choosing a row on both sides enabled it.
        EXPECT_FALSE(editor->AddButton()->isEnabled());
        editor->DetailList()->setCurrentRow(1); // CUSTOMER
        editor->MasterList()->setCurrentRow(0); // ID
        editor->AddButton()->click();
        ASSERT_EQ(editor->JoinList()->count(), 1);
        EXPECT_EQ(editor->JoinList()->item(0)->text(), U("CUSTOMER -> ID"));
        PressButton(window, U("OK"));
    });
    // The detail has to be open beforehand, otherwise there would be nothing to open again.
    ASSERT_TRUE(data.orders.Active());
    // Still true although opening again fails: the link is stored, and the failure is told in a
    // box.
    EXPECT_TRUE(TfrmFldLinkEd::Execute(&data.customers, &data.orders));
    // The pair CUSTOMER -> ID is split: the master's field goes to MasterFields and the detail's
    // own field to IndexFieldNames.
    EXPECT_EQ(data.orders.MasterFields(), U("ID"));
    EXPECT_EQ(data.orders.IndexFieldNames(), U("CUSTOMER"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(U("Orders")));
}

TEST(FieldLinkEditor, TheEditorsFitTheScreen) {
    Catalog catalog;
    auto editor = catalog.Editor();
    // The target fills the parameter list, so the layout is checked with content and not on an
    // empty form.
    editor->SetTarget(catalog.target);
    // The check returns a list of texts, and an empty list means that it found nothing to report.
    EXPECT_EQ(CheckWindowLayout(editor.get()), QStringList());
    LinkedData data;
    TfrmFldLinkEd links(&data.customers, &data.orders);
    EXPECT_EQ(CheckWindowLayout(&links), QStringList());
}
