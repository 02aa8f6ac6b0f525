// The node edit dialog on a demo site, as the catalog editor opens it: table, view and procedure
// nodes added and edited, Cancel changing nothing, and what the dialog refuses (an empty
// caption, a provider name another node publishes here or in another catalog of the server, a
// table the connection has not).

#include "FormEditSite.h"
#include "support/ModalDriver.h"

#include "formedit/MDRegAddDocItems.h"
#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDBaseEdUnit.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzBtnsPnl.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QToolButton>

namespace {

struct TTyped {
    QString caption;
    QString provider;
    QString table;
    QString icon;
};

TfrmEditMDNode* DialogOf(QWidget* window) {
    auto* dialog = qobject_cast<TfrmEditMDNode*>(window);
    if (!dialog) ADD_FAILURE() << "not the node edit dialog";
    return dialog;
}

void Type(TfrmEditMDNode* dialog, const TTyped& typed) {
    TfrmMDBaseEd* editor = dialog->Editor();
    editor->edtName()->setText(typed.caption);
    editor->edtProviderName()->setText(typed.provider);
    editor->edtDbTableName()->setCurrentText(typed.table);
    if (!typed.icon.isEmpty()) dialog->edIcon()->setCurrentText(typed.icon);
}

class FormEditNodeDialog : public FormEditSite {
protected:
    void SetUp() override {
        FormEditSite::SetUp();
        catalog = MakeDemoCatalog();
    }

    TCustomMDDocumentNode* AddThrough(TMDDocType type, const TTyped& typed, QString* title = nullptr) {
        WhenModal([typed, title](QWidget* window) {
            TfrmEditMDNode* dialog = DialogOf(window);
            if (!dialog) return;
            if (title) *title = window->windowTitle();
            EXPECT_EQ(dialog->Editor()->edtName()->text(), QStringLiteral("Новый модуль"));
            EXPECT_FALSE(dialog->ButtonsPanel()->Buttons().Items(2)->Enabled()) << "Применить while adding";
            Type(dialog, typed);
            PressButton(window, QStringLiteral("OK"));
        });
        return TfrmEditMDNode::Add(catalog->GetRootNode(), GetClassByMDDocType(type));
    }

    TCustomMDDocumentNode* Node(const TGUID& id) {
        return dynamic_cast<TCustomMDDocumentNode*>(catalog->GetRootNode()->GetNodeByID(id));
    }

    std::unique_ptr<TQzContents> catalog;
};

TEST_F(FormEditNodeDialog, ATableAViewAndAProcedureAreAddedAndEdited) {
    // Each dialog says what is added.
    QString tableTitle, viewTitle, procedureTitle;
    auto* table = dynamic_cast<TMDTableNode*>(AddThrough(
        mdtTable,
        {QStringLiteral("Склад"), QStringLiteral("pvdStore"), QStringLiteral("goods"), QStringLiteral("нет")},
        &tableTitle));
    EXPECT_EQ(tableTitle, QStringLiteral("Новая форма - Свойства"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetText(), QStringLiteral("Склад"));
    EXPECT_EQ(table->ProviderName(), QStringLiteral("pvdStore"));
    EXPECT_EQ(table->GetStrProp(tsDBTable), QStringLiteral("goods"));
    EXPECT_EQ(table->GetImageIndex(), -1) << "an icon text that is no number";
    EXPECT_EQ(catalog->GetRootNode()->GetNodeByID(table->ID()), table);

    auto* view = dynamic_cast<TMDViewNode*>(AddThrough(
        mdtView, {QStringLiteral("Остатки"), QStringLiteral("pvdRests"), QString(), QStringLiteral("2")},
        &viewTitle));
    EXPECT_EQ(viewTitle, QStringLiteral("Новый запрос - Свойства"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ProviderName(), QStringLiteral("pvdRests"));
    EXPECT_EQ(view->GetImageIndex(), 2);

    // A procedure publishes no provider: it needs no name.
    auto* procedure = dynamic_cast<TMDInsertNode*>(
        AddThrough(mdtInsert, {QStringLiteral("Пересчет"), {}, {}, {}}, &procedureTitle));
    EXPECT_EQ(procedureTitle, QStringLiteral("Новая процедура - Свойства"));
    ASSERT_NE(procedure, nullptr);
    EXPECT_EQ(procedure->GetText(), QStringLiteral("Пересчет"));

    const TGUID id = table->ID();
    WhenModal([](QWidget* window) {
        TfrmEditMDNode* dialog = DialogOf(window);
        if (!dialog) return;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Склад - Свойства"));
        EXPECT_EQ(dialog->Editor()->edtName()->text(), QStringLiteral("Склад"));
        dialog->Editor()->edtName()->setText(QStringLiteral("Склад магазина"));
        PressButton(window, QStringLiteral("Применить"));
        dialog->Editor()->edtName()->setText(QStringLiteral("Склад магазина (скрыт)"));
        dialog->chbHiddenDoc()->setChecked(true);
        PressButton(window, QStringLiteral("OK"));
    });
    ASSERT_TRUE(TfrmEditMDNode::Edit(table));
    EXPECT_EQ(table->GetText(), QStringLiteral("Склад магазина (скрыт)"));
    EXPECT_FALSE(table->Visible());
    EXPECT_EQ(table->ID(), id);
}

TEST_F(FormEditNodeDialog, CancelLeavesTheCatalogByteEqual) {
    const QByteArray before = CatalogBytes(*catalog);
    WhenModal([](QWidget* window) {
        TfrmEditMDNode* dialog = DialogOf(window);
        if (!dialog) return;
        Type(dialog, {QStringLiteral("Другое"), QStringLiteral("pvdOther"), QStringLiteral("orders"), QStringLiteral("3")});
        dialog->chbHiddenDoc()->setChecked(true);
        PressButton(window, QStringLiteral("Отмена"));
    });
    EXPECT_FALSE(TfrmEditMDNode::Edit(Node(DemoGoodsNode)));
    WhenModal([](QWidget* window) {
        if (TfrmEditMDNode* dialog = DialogOf(window))
            Type(dialog, {QStringLiteral("Новая"), QStringLiteral("pvdNew"), QStringLiteral("goods"), {}});
        PressButton(window, QStringLiteral("Отмена"));
    });
    EXPECT_EQ(TfrmEditMDNode::Add(catalog->GetRootNode(), GetClassByMDDocType(mdtTable)), nullptr);
    EXPECT_EQ(CatalogBytes(*catalog), before);
}

TEST_F(FormEditNodeDialog, BadInputIsRefusedInTheDialog) {
    const QString goods = dynamic_cast<TMDTableNode*>(Node(DemoGoodsNode))->ProviderName();
    const struct {
        const char* what;
        TTyped typed;
        bool emptyCatalog;
        QString message;
    } cases[] = {
        {"blank caption", {QStringLiteral("  "), QStringLiteral("pvdA"), QStringLiteral("goods"), {}}, false,
         QStringLiteral("Укажите заголовок для модуля.")},
        {"no provider name", {QStringLiteral("А"), QString(), QStringLiteral("goods"), {}}, false,
         QStringLiteral("Укажите имя провайдера.")},
        {"another node's name in another case", {QStringLiteral("А"), goods.toLower(), QStringLiteral("goods"), {}},
         false, QStringLiteral("Имя провайдера \"%1\" уже используется.").arg(goods)},
        {"a name of another catalog of the server", {QStringLiteral("А"), QStringLiteral("ostatkitovarov"),
                                                     QStringLiteral("goods"), {}},
         true, QStringLiteral("Имя провайдера \"OstatkiTovarov\" уже используется.")},
        {"no table", {QStringLiteral("А"), QStringLiteral("pvdA"), QString(), {}}, false,
         QStringLiteral("Укажите таблицу БД.")},
        {"a table the connection has not", {QStringLiteral("А"), QStringLiteral("pvdA"), QStringLiteral("nosuch"), {}},
         false, QStringLiteral("Таблица \"nosuch\" не найдена в базе данных \"DEMO\".")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TQzContents empty;
        TCustomQzContents& target = c.emptyCatalog ? static_cast<TCustomQzContents&>(empty) : *catalog;
        const QByteArray before = CatalogBytes(target);
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        bool stayedOpen = false;
        WhenModal([&c, &stayedOpen](QWidget* window) {
            if (TfrmEditMDNode* dialog = DialogOf(window)) Type(dialog, c.typed);
            PressButton(window, QStringLiteral("OK"));
            // The button ends the modal run through a queued call: delivered here, it asks the
            // editor now.
            QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
            stayedOpen = window->isVisible();
            PressButton(window, QStringLiteral("Отмена"));
        });
        EXPECT_EQ(TfrmEditMDNode::Add(target.GetRootNode(), GetClassByMDDocType(mdtTable)), nullptr);
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_TRUE(answers.Requests()[0].Text.startsWith(c.message)) << answers.Requests()[0].Text.toStdString();
        EXPECT_EQ(CatalogBytes(target), before);
    }
}

} // namespace
