// Preparing a role's catalog: the two-tree dialog over real catalog files, real widgets offscreen.
#include "catalogui/frmPrepareContents.h"

#include "RoleCatalogs.h"
#include "support/IsolatedSettings.h"
#include "support/ModalDriver.h"

#include "catalogui/fraTreeViewPageUnit.h"
#include "catalogui/frmTableNodePermissions.h"

#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using Dialog = TfrmPrepareContents;

// Holds the application's catalog in memory together with two catalogs read from files, which are
// what the dialog works on. The pointers in `app` are therefore not nodes of `source` or `role`:
// tests match nodes across catalogs by GUID or caption, not by address.
class PrepareContents : public IsolatedSettings {
protected:
    // The application's and the role's catalogs as read from their files.
    void SetUp() override {
        IsolatedSettings::SetUp();
        appFile = Path(QStringLiteral("app.cnt"));
        roleFile = Path(QStringLiteral("role.cnt"));
        // A separate copy: later changes to `app` reach the dialog only after `source` is read
        // from the file again.
        source = ThroughFile(app.contents, appFile);
        TQzContents empty;
        role = ThroughFile(empty, roleFile);
    }

    // Focuses the first node of that caption in catalog order, so with duplicates the earlier one
    // wins. A failed ASSERT returns from this helper only, and the calling test goes on.
    static void Focus(TQzVirtualTree* tree, const QString& caption) {
        TCustomQzNode* node = FindNode(*static_cast<TCustomQzContents*>(tree->GetSourceTree()), caption);
        ASSERT_NE(node, nullptr) << caption.toStdString();
        tree->FocusByQzNode(node);
        ASSERT_EQ(tree->GetFocusedQzNode(), node);
    }
    static QStringList Captions(const std::vector<TCustomQzContentNode*>& nodes) {
        QStringList captions;
        for (const TCustomQzContentNode* node : nodes)
            captions << node->GetText();
        return captions;
    }
    // Direct children only, in sibling order; grandchildren are left out.
    static QStringList Children(const TCustomQzNode* parent) {
        QStringList captions;
        for (TCustomQzNode* node = parent->GetFirstChild(); node; node = node->GetNextSibling())
            captions << static_cast<TQzTextNode*>(node)->GetText();
        return captions;
    }
    // The GUIDs of the whole catalog in walking order, so comparing two lists checks both which
    // nodes are there and how they are arranged.
    static std::vector<TGUID> IDs(const TCustomQzContents& contents) {
        std::vector<TGUID> ids;
        for (TCustomQzContentNode* node = contents.GetFirst(); node; node = contents.GetNext(node))
            ids.push_back(node->ID());
        return ids;
    }
    // Button 0 confirms; the cancel test presses button 1.
    static void PressOk(QWidget* window) {
        static_cast<Dialog*>(window)->ButtonsPanel()->Buttons()[0]->Control()->click();
    }
    // True after OK, false after cancel. A handler must be registered with WhenModal first, as the
    // dialog is shown inside this call.
    bool Execute() { return Dialog::Execute(source.get(), role.get(), QStringLiteral("Кассир"), QString()); }

    AppCatalog app;
    QString appFile;
    QString roleFile;
    std::unique_ptr<TQzContents> source;
    std::unique_ptr<TQzContents> role;
};

} // namespace

// Adds one table that refers to others, confirms, and checks the hidden folder that OK creates;
// then removes that table and checks that the folder is not created again.
TEST_F(PrepareContents, RequiredNodesLandInTheHiddenFolderOverSeveralPassesAndAreMadeAfreshNextTime) {
    QStringList firstPass;
    WhenModal([&](QWidget* window) {
        auto* dialog = qobject_cast<Dialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Кассир"));
        Focus(dialog->SourceTree(), QStringLiteral("Заказы"));
        dialog->Action(Dialog::actAddToTarget)->trigger();
        std::vector<TCustomQzContentNode*> required;
        // Asked while the dialog is still open, before OK has brought anything in, so the list
        // holds just what Заказы itself refers to and Города is still absent.
        dialog->GetRequairedNodesList(required);
        firstPass = Captions(required);
        PressOk(window);
    });
    ASSERT_TRUE(Execute());
    // Заказы uses Товары and Клиенты; Клиенты uses Города, which a second pass brings.
    EXPECT_EQ(firstPass, QStringList({QStringLiteral("Товары"), QStringLiteral("Клиенты")}));

    // Read back from the file, so the checks below cover what is saved and not only what is in
    // memory.
    role = ThroughFile(*role, roleFile);
    TCustomQzNode* top = role->GetRootNode();
    EXPECT_EQ(Children(top), QStringList({QStringLiteral("Заказы"), RequiredNodesFolderCaption}));
    // A null parent means the root level, so this is the last top node, the same one that closes
    // the list above.
    auto* folder = role->GetLastChild(nullptr);
    EXPECT_EQ(folder->ID(), RequiredNodesFolderID);
    EXPECT_FALSE(folder->Visible());
    EXPECT_NE(dynamic_cast<TQzFolderNode*>(folder), nullptr);
    EXPECT_EQ(Children(folder),
              QStringList({QStringLiteral("Товары"), QStringLiteral("Клиенты"), QStringLiteral("Города")}));
    // The brought tables keep the application's GUIDs, which is how they are found here. A missing
    // node would make the cast give null and fail as well.
    for (TMDTableNode* table : {app.goods, app.clients, app.cities})
        EXPECT_NE(dynamic_cast<TMDTableNode*>(role->GetRootNode()->GetNodeByID(table->ID())), nullptr);
    // A top-level node reports a null parent, not the root node. Заказы was added without its
    // folder Склад.
    EXPECT_EQ(role->GetRootNode()->GetNodeByID(app.orders->ID())->GetParent(), nullptr);

    // Opened again, the dialog drops the folder first; without Заказы nothing is required.
    WhenModal([&](QWidget* window) {
        auto* dialog = static_cast<Dialog*>(window);
        EXPECT_EQ(Children(dialog->TargetContents().GetRootNode()), QStringList({QStringLiteral("Заказы")}));
        Focus(dialog->TargetTree(), QStringLiteral("Заказы"));
        dialog->Action(Dialog::actDelNode)->trigger();
        PressOk(window);
    });
    ASSERT_TRUE(Execute());
    // Zero nodes: neither Заказы nor an empty hidden folder remains.
    EXPECT_EQ(ThroughFile(*role, roleFile)->Count(), 0);
}

TEST_F(PrepareContents, PermissionsMadeInTheDialogSurviveAChangeOfTheTableInTheApplication) {
    app.orders->SetUseOptions(usePermissions);
    // Read again because SetUp wrote the file before the option was set.
    source = ThroughFile(app.contents, appFile);
    WhenModal([&](QWidget* window) {
        auto* dialog = static_cast<Dialog*>(window);
        Focus(dialog->SourceTree(), QStringLiteral("Заказы"));
        dialog->Action(Dialog::actAddToTarget)->trigger();
        // The permissions action works on the target's focused node, so the copy just added has to
        // be focused there first.
        Focus(dialog->TargetTree(), QStringLiteral("Заказы"));
        ASSERT_TRUE(dialog->Action(Dialog::actPerm)->isEnabled());
        // Registered before actPerm is triggered, since the trigger opens the second window over
        // the first and the lines after it run once that window has closed.
        WhenModal(
            [](QWidget* over) {
                auto* permissions = qobject_cast<TfrmTableNodePermissions*>(over);
                ASSERT_NE(permissions, nullptr);
                permissions->cbRight(urtDelete)->setChecked(false);
                QAbstractItemModel* columns = permissions->grColumns()->model();
                EXPECT_EQ(columns->index(1, 0).data().toString(), QString()); // DATE has no caption
                // Row 1 is the second column of CLIENT, DATE, SUM; model column 1 carries the
                // check mark that becomes AllowEdit.
                ASSERT_TRUE(columns->setData(columns->index(1, 1), Qt::Unchecked, Qt::CheckStateRole));
                permissions->ButtonsPanel()->Buttons()[0]->Control()->click();
            },
            window);
        dialog->Action(Dialog::actPerm)->trigger();
        PressOk(window);
    });
    ASSERT_TRUE(Execute());

    // The application now differs from the saved role in the table's caption and in a fourth
    // column. Both catalogs are read again so that the dialog meets the new table and the old
    // permissions.
    app.orders->SetText(QStringLiteral("Заказы клиентов"));
    AddColumn(app.orders, QStringLiteral("QTY"));
    source = ThroughFile(app.contents, appFile);
    role = ThroughFile(*role, roleFile);
    // Nothing is edited this time: opening and confirming is enough to merge the two.
    WhenModal([](QWidget* window) { PressOk(window); });
    ASSERT_TRUE(Execute());

    const std::unique_ptr<TQzContents> read = ThroughFile(*role, roleFile);
    // Looked up by the new caption, so the role must have taken it over from the application.
    TMDTableNode* orders = FindTable(*read, QStringLiteral("Заказы клиентов"));
    ASSERT_NE(orders, nullptr);
    // The caption and columns follow the application, the rights stay with the role: everything
    // except deletion.
    EXPECT_EQ(orders->UserRights(), AllUserRights & ~urtDelete);
    // The three original columns and QTY.
    ASSERT_EQ(orders->Columns()->Count(), 4);
    EXPECT_FALSE(orders->Columns()->ItemByName(QStringLiteral("DATE"))->AllowEdit());
    EXPECT_TRUE(orders->Columns()->ItemByName(QStringLiteral("SUM"))->AllowEdit());
}

TEST_F(PrepareContents, CancelLeavesTheRoleAlone) {
    // Starts from a full role, so that a cancel which failed to protect it would show.
    role->Assign(*source);
    const std::vector<TGUID> before = IDs(*role);
    WhenModal([&](QWidget* window) {
        auto* dialog = static_cast<Dialog*>(window);
        // Must exist before the trigger, because clearing asks for confirmation.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(QStringLiteral("Да"))});
        dialog->Action(Dialog::actClearTree)->trigger();
        // The dialog's target is already empty here while the role is not: edits go to the
        // dialog's own contents and reach the role only on OK.
        EXPECT_EQ(dialog->TargetContents().Count(), 0);
        dialog->ButtonsPanel()->Buttons()[1]->Control()->click();
    });
    EXPECT_FALSE(Execute());
    // The same GUIDs in the same order as before the dialog.
    EXPECT_EQ(IDs(*role), before);
}

TEST_F(PrepareContents, OpeningBringsTheRoleInStepWithTheApplication) {
    role->Assign(*source);
    TQzContentsRootNode* root = role->GetRootNode();
    // A folder that only the role has; it must outlive the merge.
    root->AddFolder(nullptr, QStringLiteral("Мои"), QString());
    // Set on the role's copy, before the application's table gains its new column.
    FindTable(*role, QStringLiteral("Заказы"))->SetUserRights(urtEdit);
    app.contents.DeleteNode(app.goods);
    AddColumn(app.orders, QStringLiteral("QTY"));
    // Both sides changed after they were last read, so both go through their files again.
    source = ThroughFile(app.contents, appFile);
    role = ThroughFile(*role, roleFile);

    Dialog dialog;
    // Fills the dialog without showing it, so no modal handler is needed.
    dialog.ReadData(*source, *role);
    TCustomQzContents& target = dialog.TargetContents();
    // Товары is gone from the application and so from the target, while the role's own folder
    // stays, after the application's.
    EXPECT_EQ(Children(target.GetRootNode()),
              QStringList({QStringLiteral("Склад"), QStringLiteral("Справочники"), QStringLiteral("Мои")}));
    EXPECT_EQ(FindNode(target, QStringLiteral("Товары")), nullptr);
    TMDTableNode* orders = FindTable(target, QStringLiteral("Заказы"));
    // The rights come from the role and the new column from the application, merged in one table.
    EXPECT_EQ(orders->UserRights(), urtEdit);
    EXPECT_NE(orders->Columns()->ItemByName(QStringLiteral("QTY")), nullptr);
}

TEST_F(PrepareContents, TheActionsFollowTheFocusedNodes) {
    Dialog dialog;
    dialog.ReadData(*source, *role);
    // One mark per action in the order of the list below. "01000010" has its second and seventh
    // marks set: adding a root folder and taking the full tree.
    auto enabled = [&dialog] {
        QString marks;
        for (const Dialog::TPrepareAction action :
             {Dialog::actAddFolder, Dialog::actAddRootFolder, Dialog::actRenameNode, Dialog::actDelNode,
              Dialog::actClearTree, Dialog::actPerm, Dialog::actAssignFullTree, Dialog::actAddToTarget})
            marks += dialog.Action(action)->isEnabled() ? u'1' : u'0';
        return marks;
    };
    EXPECT_EQ(enabled(), QStringLiteral("01000010")); // an empty target, nothing focused
    EXPECT_EQ(dialog.Action(Dialog::actAddFolder)->text(), QStringLiteral("Новая папка"));
    EXPECT_EQ(dialog.Action(Dialog::actAddFolder)->objectName(), QStringLiteral("Action_AddFolder"));
    EXPECT_EQ(dialog.Action(Dialog::actDelNode)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));

    dialog.Action(Dialog::actAssignFullTree)->trigger();
    // Taking the full tree keeps the GUIDs and the order of the source.
    EXPECT_EQ(IDs(dialog.TargetContents()), IDs(*source));
    // The fifth mark, clearing, comes on because the target is no longer empty; the actions on a
    // node still wait for focus.
    EXPECT_EQ(enabled(), QStringLiteral("01001010"));
    Focus(dialog.TargetTree(), QStringLiteral("Склад"));
    // A folder can take a subfolder, be renamed and be deleted, but has no permissions.
    EXPECT_EQ(enabled(), QStringLiteral("11111010"));
    Focus(dialog.TargetTree(), QStringLiteral("Заказы"));
    // A table is the reverse: no subfolder and no renaming, but permissions.
    EXPECT_EQ(enabled(), QStringLiteral("01011110"));
    Focus(dialog.SourceTree(), QStringLiteral("Города"));
    // The last mark depends on the source tree's focus; the others still follow Заказы, focused in
    // the target.
    EXPECT_EQ(enabled(), QStringLiteral("01011111"));

    // "Добавить" beside a focused document, into a focused folder, at the root without focus.
    dialog.Action(Dialog::actAddToTarget)->trigger();
    // Города goes to the end of the folder that holds Заказы, not directly after Заказы.
    EXPECT_EQ(Children(FindNode(dialog.TargetContents(), QStringLiteral("Склад"))),
              QStringList({QStringLiteral("Заказы"), QStringLiteral("Товары"), QStringLiteral("Города")}));
    Focus(dialog.SourceTree(), QStringLiteral("Справочники"));
    Focus(dialog.TargetTree(), QStringLiteral("Склад"));
    dialog.Action(Dialog::actAddToTarget)->trigger();
    TCustomQzContentNode* added =
        dialog.TargetContents().GetLastChild(FindNode(dialog.TargetContents(), QStringLiteral("Склад")));
    EXPECT_EQ(added->GetText(), QStringLiteral("Справочники"));
    // The folder came with its children, although Города was already elsewhere in the target.
    EXPECT_EQ(Children(added), QStringList({QStringLiteral("Клиенты"), QStringLiteral("Города")}));

    // "Очистить" asks first.
    {
        TQzDialogAnswerScope answers(
            {TQzDialogAnswer::Press(QStringLiteral("Нет")), TQzDialogAnswer::Press(QStringLiteral("Да"))});
        // The first answer, "Нет", keeps the contents; the second trigger gets "Да".
        dialog.Action(Dialog::actClearTree)->trigger();
        EXPECT_GT(dialog.TargetContents().Count(), 0);
        dialog.Action(Dialog::actClearTree)->trigger();
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].Text, RSClearContentsQuestion);
    }
    EXPECT_EQ(dialog.TargetContents().Count(), 0);
    // Clearing took the target's focus with it, but the source tree still has Справочники focused,
    // so adding remains possible.
    EXPECT_EQ(enabled(), QStringLiteral("01000011"));

    // A folder at the root, then one inside it, named "Новая папка".
    dialog.Action(Dialog::actAddRootFolder)->trigger();
    dialog.Action(Dialog::actAddFolder)->trigger();
    ASSERT_EQ(dialog.TargetContents().Count(), 2);
    // The second folder landed inside the first without a Focus call between them, so a new folder
    // must become the focused node.
    EXPECT_EQ(dialog.TargetContents().GetLast()->GetParent(), dialog.TargetContents().GetFirst());
}

// First checks permission for a table of drags without changing anything, then performs drops one
// after another. The later steps build on the target left by the earlier ones, so their order
// matters.
TEST_F(PrepareContents, DragsFollowTheirRules) {
    Dialog dialog;
    dialog.ReadData(*source, *role);
    dialog.Action(Dialog::actAssignFullTree)->trigger();
    TCustomQzContents& target = dialog.TargetContents();
    // A catalog file hung into the target: protected, as is everything inside it.
    auto* file =
        static_cast<TQzContentsFileNode*>(target.AddChild(nullptr, &TQzContentsFileNode::StaticClass()));
    file->SetText(QStringLiteral("Файл"));
    target.GetRootNode()->AddFolder(file, QStringLiteral("Внутри"), QString());
    // The file node was added straight to the contents, so the tree has to be told to catch up
    // before its nodes can be focused.
    dialog.TargetTree()->ResyncTree();

    // One drag: the tree it starts in, the caption dragged, the caption under the cursor, the
    // place relative to that node, and the expected verdict.
    struct Case {
        Dialog::TDragOrigin origin;
        const char* dragged; // nullptr: no focus
        const char* under;   // nullptr: nowhere
        TQzDropMode mode;
        bool allowed;
    };
    const Case cases[] = {
        {Dialog::doTargetTree, "Склад", "Справочники", dmOnNode, true},
        {Dialog::doTargetTree, "Склад", "Справочники", dmAbove, true},
        {Dialog::doTargetTree, "Склад", "Заказы", dmBelow, false},    // inside the dragged folder
        {Dialog::doTargetTree, "Склад", "Склад", dmOnNode, false},    // onto itself
        {Dialog::doTargetTree, "Товары", "Клиенты", dmOnNode, false}, // onto a document
        {Dialog::doTargetTree, "Товары", "Клиенты", dmBelow, true},
        {Dialog::doTargetTree, "Товары", "Файл", dmAbove, false},    // beside a catalog file
        {Dialog::doTargetTree, "Товары", "Файл", dmOnNode, false},   // protected
        {Dialog::doTargetTree, "Товары", "Внутри", dmOnNode, false}, // protected
        {Dialog::doTargetTree, "Файл", "Склад", dmOnNode, false},    // a catalog root
        {Dialog::doTargetTree, "Внутри", "Склад", dmOnNode, false},  // protected
        {Dialog::doTargetTree, "Товары", nullptr, dmNowhere, false},
        {Dialog::doTargetTree, nullptr, "Склад", dmOnNode, false},
        {Dialog::doSourceTree, "Товары", nullptr, dmNowhere, true},
        {Dialog::doSourceTree, "Склад", "Склад", dmOnNode, true}, // another tree's Склад
        {Dialog::doSourceTree, "Товары", "Заказы", dmAbove, true},
        {Dialog::doSourceTree, nullptr, nullptr, dmNowhere, false},
    };
    for (const Case& c : cases) {
        // Null captions are printed as "(null)" by the message, so the cases without a node can be
        // streamed too.
        SCOPED_TRACE(testing::Message() << c.dragged << " -> " << c.under << " mode " << c.mode);
        TQzVirtualTree* from = c.origin == Dialog::doSourceTree ? dialog.SourceTree() : dialog.TargetTree();
        if (c.dragged)
            Focus(from, QString::fromUtf8(c.dragged));
        else
            from->SetFocusedQzNode(nullptr);
        // Looked up in the target whatever the origin, since drops land there. That is why Склад
        // onto Склад is refused from the right tree but allowed from the left.
        TCustomQzNode* under = c.under ? FindNode(target, QString::fromUtf8(c.under)) : nullptr;
        EXPECT_EQ(dialog.CanDropOnTarget(c.origin, under, c.mode), c.allowed);
    }

    // From the left tree a drop keeps the GUIDs; with Ctrl the copy gets new ones and nothing else
    // changes.
    Focus(dialog.SourceTree(), QStringLiteral("Города"));
    // The last argument stands for Ctrl. Города is already in the target under Справочники, and
    // the second node with the same GUID is accepted.
    dialog.DropOnTarget(Dialog::doSourceTree, FindNode(target, QStringLiteral("Склад")), dmOnNode, false);
    EXPECT_EQ(target.GetLastChild(FindNode(target, QStringLiteral("Склад")))->ID(), app.cities->ID());
    std::vector<TGUID> before = IDs(target);
    dialog.DropOnTarget(Dialog::doSourceTree, nullptr, dmNowhere, true);
    TCustomQzContentNode* copy = target.GetLastChild(nullptr);
    EXPECT_EQ(copy->GetText(), QStringLiteral("Города"));
    EXPECT_NE(copy->ID(), app.cities->ID());
    std::vector<TGUID> after = IDs(target);
    // The copy is the last top node and has no children, so it is also last in the walk; without
    // it the list must match the one taken before.
    after.pop_back();
    EXPECT_EQ(after, before);

    // Several nodes dropped below one keep their order.
    Focus(dialog.SourceTree(), QStringLiteral("Товары"));
    // Adds Клиенты to the selection beside the focused Товары, so two nodes are dragged.
    dialog.SourceTree()->selectionModel()->select(
        dialog.SourceTree()->NodeByQzNode(FindNode(dialog.SourceContents(), QStringLiteral("Клиенты"))),
        QItemSelectionModel::Select);
    dialog.DropOnTarget(Dialog::doSourceTree, FindNode(target, QStringLiteral("Справочники")), dmBelow,
                        false);
    // Putting each node directly below Справочники in turn would give Клиенты before Товары. Only
    // the first four are compared, because Файл and the copied Города follow them.
    EXPECT_EQ(Children(target.GetRootNode()).mid(0, 4),
              QStringList({QStringLiteral("Склад"), QStringLiteral("Справочники"), QStringLiteral("Товары"),
                           QStringLiteral("Клиенты")}));

    // Inside the right tree a drop moves; with Ctrl the copy of a folder and of all it holds gets
    // new GUIDs; nowhere nothing happens, with Ctrl or without.
    TCustomQzContentNode* store = FindNode(target, QStringLiteral("Склад"));
    // Finds the Товары inside Склад, which comes before the one just dropped at the root.
    Focus(dialog.TargetTree(), QStringLiteral("Товары"));
    // Rearranges within one folder: Товары moves from second place to first, and Склад still has
    // three children.
    dialog.DropOnTarget(Dialog::doTargetTree, FindNode(target, QStringLiteral("Заказы")), dmAbove, false);
    EXPECT_EQ(Children(store),
              QStringList({QStringLiteral("Товары"), QStringLiteral("Заказы"), QStringLiteral("Города")}));
    EXPECT_EQ(CountNodes(target, app.goods->ID()), 2); // this one and the one at the root
    before = IDs(target);
    Focus(dialog.TargetTree(), QStringLiteral("Справочники"));
    dialog.DropOnTarget(Dialog::doTargetTree, nullptr, dmNowhere, true);
    // A drop nowhere makes a copy when it comes from the left tree, but not from the right one.
    EXPECT_EQ(IDs(target), before);
    Focus(dialog.TargetTree(), QStringLiteral("Склад"));
    dialog.DropOnTarget(Dialog::doTargetTree, FindNode(target, QStringLiteral("Справочники")), dmOnNode,
                        true);
    TCustomQzContentNode* storeCopy = target.GetLastChild(FindNode(target, QStringLiteral("Справочники")));
    EXPECT_EQ(Children(storeCopy), Children(store));
    // Starts at the copied folder and stops at the first node outside it. The originals are still
    // in the target, so a GUID carried over would be counted at least twice instead of once.
    for (TCustomQzNode* node = storeCopy; node; node = target.GetNext(node)) {
        if (node != storeCopy && !TCustomQzTree::HasAsParent(node, storeCopy)) break;
        EXPECT_EQ(CountNodes(target, static_cast<TCustomQzContentNode*>(node)->ID()), 1);
    }
    // Four more nodes: the copied Склад and its three children.
    EXPECT_EQ(IDs(target).size(), before.size() + 4);

    // A node of the right tree dropped onto the left one leaves the target.
    Focus(dialog.TargetTree(), QStringLiteral("Заказы"));
    ASSERT_TRUE(dialog.CanDropOnSource(Dialog::doTargetTree));
    EXPECT_FALSE(dialog.CanDropOnSource(Dialog::doSourceTree));
    dialog.DropOnSource();
    // Only the original is gone from Склад; its two neighbours keep their order.
    EXPECT_EQ(Children(store), QStringList({QStringLiteral("Товары"), QStringLiteral("Города")}));
}

TEST_F(PrepareContents, HiddenNodesShowInGreyInBothTrees) {
    // Hidden before the file is written, so the flag has to survive saving, reading and the copy
    // into the target.
    app.cities->SetVisible(false);
    source = ThroughFile(app.contents, appFile);
    Dialog dialog;
    dialog.ReadData(*source, *role);
    dialog.Action(Dialog::actAssignFullTree)->trigger();
    for (TQzVirtualTree* tree : {dialog.SourceTree(), dialog.TargetTree()}) {
        // Each tree shows its own catalog, so the node is looked up in the one behind the tree
        // being checked.
        const QModelIndex cities = tree->NodeByQzNode(
            FindNode(*static_cast<TCustomQzContents*>(tree->GetSourceTree()), QStringLiteral("Города")));
        ASSERT_TRUE(cities.isValid());
        EXPECT_EQ(cities.data(Qt::ForegroundRole).value<QColor>(), QColor(0x80, 0x80, 0x80));
        // A visible node supplies no colour at all, which leaves the choice to the view.
        EXPECT_FALSE(tree->NodeByQzNode(FindNode(*static_cast<TCustomQzContents*>(tree->GetSourceTree()),
                                                 QStringLiteral("Клиенты")))
                         .data(Qt::ForegroundRole)
                         .isValid());
    }
}
