// A view node and a procedure node edited in their editor and saved as the catalog editor saves a
// catalog (locked, read from the server with the server's key, written back to the server's
// catalogs), then opened and run through the forms runner in the same session: the view's window
// reads the rows of the query edited here under the columns edited here, the procedure runs its
// edited text. A new view over the orders is added, given its columns and opened at once.
//
// The site lets its users choose no profile, so the administrator's session is served the server's
// catalogs themselves (on a site of profiles each role runs the catalog cut for it, which the
// profiles window prepares). The session already holds the forms runner's business module from
// before the save, as a console with a window open does: what it publishes must follow the saved
// catalog.

#include "FormEditSite.h"

#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDViewEdUnit.h"

#include <DemoCatalog.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/GuidForms.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzPropertyGrid.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Fields.h>
#include <formrun/MDNodeRunner.h>
#include <formrun/frmMDViewPreview.h>
#include <modkit/ConsoleModules.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <QBuffer>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// The runner's module with its parameter dialog confirmed as it stands.
class TConfirmedModule : public TMDBrowserModule {
protected:
    bool AskProcParams(TMDInsertNode&, TQzParams&) override { return true; }
};

// The view's window with its parameter dialog confirmed as it stands.
class TConfirmedView : public TfrmMDViewPreview {
protected:
    bool AskParams(TQzParams&) override { return true; }
};

class MDViewEditorRoundTrip : public FormEditSite {
protected:
    void SetUp() override {
        withoutProfiles = true;
        FormEditSite::SetUp();
        if (HasFatalFailure()) return;
        // The runner's module of the session, made before anything is edited and kept.
        runner.SetBusinessModule(QString::fromLatin1(ConsoleBusinessModule));
        QString message;
        ASSERT_TRUE(GetBrokerEntry()->LockObject(DemoCatalogFile.toUpper(), QzDBClient::lsLock, message))
            << message.toStdString();
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        key = GetBrokerEntry()->GetContents(DemoCatalogFile, &stream, ctDefault, true);
        ASSERT_FALSE(IsNullGUID(key)) << "the server gave no catalog to design";
        catalog = std::make_unique<TQzContents>(key);
        stream.seek(0);
        catalog->LoadFromStream(stream);
    }

    void TearDown() override {
        QString message;
        try {
            GetBrokerEntry()->LockObject(DemoCatalogFile.toUpper(), QzDBClient::lsUnlock, message);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "unlock: " << e.what();
        }
        runner.SetBusinessModule(QString());
        FormEditSite::TearDown();
    }

    template <class TNode> TNode* Node(const TGUID& id) {
        return dynamic_cast<TNode*>(catalog->GetRootNode()->GetNodeByID(id));
    }

    // The dialog on a node as Edit opens it, confirmed with OK.
    template <class TNode, class TEdit> void EditAndConfirm(TNode* node, TEdit edit) {
        TfrmEditMDNode dialog(catalog.get(), node, std::make_unique<TNode>());
        dialog.Prepare();
        auto* editor = qobject_cast<TfrmMDViewEd*>(dialog.Editor());
        ASSERT_NE(editor, nullptr);
        edit(*editor);
        ASSERT_TRUE(editor->CloseQuery());
        dialog.WriteData();
    }

    // "Сохранить" of the catalog editor: the catalog written to the server under its name.
    void Save() {
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        catalog->SaveToStream(stream);
        stream.seek(0);
        ASSERT_TRUE(GetBrokerEntry()->PutStream(fdContents, DemoCatalogFile, &stream));
    }

    // The view's window on the node, its rows read; nullptr (and a failure) when it did not open.
    std::unique_ptr<TConfirmedView> OpenView(TMDViewNode& node) {
        auto form = std::make_unique<TConfirmedView>();
        TMDNodeFormSetup setup;
        setup.Caption = node.GetText();
        form->SetupNodeForm(node, *node.Params(), setup);
        TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
        const bool opened = form->OpenView();
        for (const TQzDialogRequest& request : answers.Requests())
            ADD_FAILURE() << request.Text.toStdString();
        if (!opened) return nullptr;
        return form;
    }

    QStringList Prices() {
        TSqlConnection db(QStringLiteral("Provider=SQLite;Data Source=") +
                          session.site->Path(QStringLiteral("DB/demo.db")));
        db.Open();
        TSqlStatement prices(db, QStringLiteral("select ID, PRICE from goods order by ID"));
        prices.Open();
        QStringList lines;
        while (prices.Next())
            lines << prices.Value(0).ToString() + u':' + QString::number(prices.Value(1).ToDouble());
        return lines;
    }

    TQzConnectionBroker runner;
    TGUID key;
    std::unique_ptr<TQzContents> catalog;
};

// The caption of the grid column over `field`; empty when the grid has none.
QString GridCaption(TfrmMDViewPreview& form, const QString& field) {
    const int column = form.Grid()->ColumnOfField(field);
    return column < 0 ? QString() : form.Grid()->Column(column).Caption;
}

TEST_F(MDViewEditorRoundTrip, AnEditedViewAndProcedureOpenAndRunThroughTheRunner) {
    auto* journal = Node<TMDViewNode>(DemoOrdersJournalNode);
    auto* reprice = Node<TMDInsertNode>(DemoRepriceNode);
    ASSERT_TRUE(journal && reprice);
    {
        // The journal as it was, read through the session's module.
        const auto before = OpenView(*journal);
        ASSERT_NE(before, nullptr);
        EXPECT_NE(before->DataSet().FindField(QStringLiteral("CUSTOMER")), nullptr);
    }

    EditAndConfirm(journal, [](TfrmMDViewEd& editor) {
        editor.memScript()->setPlainText(
            QStringLiteral("select o.ID, o.QTY * 2 as DOUBLED from orders o\n"
                           "where o.ORDER_DATE >= :DFROM and o.ORDER_DATE <= :DTO order by o.ID"));
        while (editor.dgrColumns()->count() > 0)
            editor.DeleteColumn();
        ASSERT_EQ(editor.AddQueryColumns(), 2);
        editor.SetCurrentColumn(1);
        editor.ColumnRow(QStringLiteral("Caption"))->SetText(QStringLiteral("Вдвое"));
        editor.ColumnRow(QStringLiteral("SummaryType"))->SetText(QStringLiteral("1"));
    });
    const QStringList pricesBefore = Prices();
    EditAndConfirm(reprice, [](TfrmMDViewEd& editor) {
        editor.memScript()->setPlainText(QStringLiteral("update goods set PRICE = PRICE + :PERCENT"));
        editor.Row(QStringLiteral("voSilent"))->SetText(QStringLiteral("1"));
    });
    Save();

    // The view's window reads the edited query and shows the edited columns.
    const auto view = OpenView(*journal);
    ASSERT_NE(view, nullptr);
    TQzADOClientDataSet& rows = view->DataSet();
    EXPECT_EQ(rows.FindField(QStringLiteral("CUSTOMER")), nullptr);
    ASSERT_NE(rows.FindField(QStringLiteral("DOUBLED")), nullptr);
    EXPECT_EQ(rows.RecordCount(), 5);
    rows.First();
    const int firstQty = rows.FieldByName(QStringLiteral("DOUBLED"))->AsInteger();
    EXPECT_GT(firstQty, 0);
    EXPECT_EQ(firstQty % 2, 0);
    EXPECT_EQ(GridCaption(*view, QStringLiteral("DOUBLED")), QStringLiteral("Вдвое"));
    EXPECT_EQ(view->Grid()->Column(view->Grid()->ColumnOfField(QStringLiteral("DOUBLED"))).FooterKind,
              dskSum);

    // The procedure runs its new text, silently (no question, no report).
    {
        TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
        const auto module =
            TCustomQzModule::Create(ModuleClassOf<TConfirmedModule>(QStringLiteral("TConfirmedModule")),
                                    reprice, QString(), drmMDIChild, nullptr, rpmMergeConvert);
        EXPECT_FALSE(module->Execute(femDefault, nullptr, true)) << "a procedure leaves no window";
        for (const TQzDialogRequest& request : answers.Requests())
            ADD_FAILURE() << request.Text.toStdString();
    }
    QStringList expected;
    for (const QString& line : pricesBefore) {
        const qsizetype colon = line.indexOf(u':');
        expected << line.left(colon + 1) + QString::number(line.mid(colon + 1).toDouble() + 10);
    }
    EXPECT_EQ(Prices(), expected);

    // What was saved is what the editor reads again.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    ASSERT_EQ(GetBrokerEntry()->GetContents(DemoCatalogFile, &stream, ctDefault, true), key);
    TQzContents saved(key);
    stream.seek(0);
    saved.LoadFromStream(stream);
    auto* savedJournal = dynamic_cast<TMDViewNode*>(saved.GetRootNode()->GetNodeByID(DemoOrdersJournalNode));
    ASSERT_NE(savedJournal, nullptr);
    ASSERT_EQ(savedJournal->Columns()->Count(), 2);
    EXPECT_EQ(savedJournal->Columns()->Item(1)->Caption(), QStringLiteral("Вдвое"));
}

// The view over the orders a user adds under `parent` with the node edit dialog: its query typed,
// its columns as the server describes the query, the quantity captioned and summed.
TMDViewNode* AddOrdersView(TCustomQzNode* parent, const QString& caption, const QString& provider) {
    WhenModal([caption, provider](QWidget* window) {
        auto* dialog = qobject_cast<TfrmEditMDNode*>(window);
        ASSERT_NE(dialog, nullptr);
        auto* editor = qobject_cast<TfrmMDViewEd*>(dialog->Editor());
        ASSERT_NE(editor, nullptr);
        editor->edtName()->setText(caption);
        editor->edtDbConnection()->setEditText(QStringLiteral("DEMO"));
        editor->edtProviderName()->setText(provider);
        editor->memScript()->setPlainText(
            QStringLiteral("select ID, CUSTOMER, QTY\nfrom orders\norder by QTY desc"));
        EXPECT_EQ(editor->AddQueryColumns(), 3);
        editor->SetCurrentColumn(2);
        editor->ColumnRow(QStringLiteral("Caption"))->SetText(QStringLiteral("Количество"));
        editor->ColumnRow(QStringLiteral("SummaryType"))->SetText(QStringLiteral("1"));
        PressButton(window, QStringLiteral("OK"));
    });
    return dynamic_cast<TMDViewNode*>(TfrmEditMDNode::Add(parent, GetClassByMDDocType(mdtView)));
}

// The orders as that view shows them: by quantity, the largest first, under its captions.
void ExpectOrdersByQuantity(TfrmMDViewPreview& view) {
    TQzADOClientDataSet& rows = view.DataSet();
    EXPECT_EQ(rows.RecordCount(), 5);
    ASSERT_NE(rows.FindField(QStringLiteral("QTY")), nullptr);
    rows.First();
    int previous = rows.FieldByName(QStringLiteral("QTY"))->AsInteger();
    for (rows.Next(); !rows.Eof(); rows.Next()) {
        EXPECT_LE(rows.FieldByName(QStringLiteral("QTY"))->AsInteger(), previous) << "the query's order";
        previous = rows.FieldByName(QStringLiteral("QTY"))->AsInteger();
    }
    EXPECT_EQ(GridCaption(view, QStringLiteral("QTY")), QStringLiteral("Количество"));
    EXPECT_EQ(view.Grid()->Column(view.Grid()->ColumnOfField(QStringLiteral("QTY"))).FooterKind, dskSum);
}

TEST_F(MDViewEditorRoundTrip, ANewViewOverOrdersOpensAtOnceWithItsColumns) {
    auto* sales = catalog->GetRootNode()->GetNodeByID(DemoOrdersJournalNode)->GetParent();
    ASSERT_NE(sales, nullptr);
    TMDViewNode* added =
        AddOrdersView(sales, QStringLiteral("Заказы по количеству"), QStringLiteral("ZakazyPoKolichestvu"));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->CommandText(),
              QStringLiteral("select ID, CUSTOMER, QTY\nfrom orders\norder by QTY desc"));
    ASSERT_EQ(added->Columns()->Count(), 3);
    Save();

    const auto view = OpenView(*added);
    ASSERT_NE(view, nullptr);
    ExpectOrdersByQuantity(*view);
}

// A catalog saved under a new name ("Новое приложение", then "Сохранить") is served at once too.
TEST_F(MDViewEditorRoundTrip, ANewCatalogsViewOpensAtOnce) {
    const QString file = QStringLiteral("Extra.svr");
    QString message;
    ASSERT_TRUE(GetBrokerEntry()->LockObject(file.toUpper(), QzDBClient::lsLock, message))
        << message.toStdString();
    TQzContents extra(key);
    extra.SetCaption(QStringLiteral("Отчеты продавца"));
    TMDViewNode* added =
        AddOrdersView(extra.GetRootNode(), QStringLiteral("Крупные заказы"), QStringLiteral("KrupnyeZakazy"));
    ASSERT_NE(added, nullptr);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    extra.SaveToStream(stream);
    ASSERT_TRUE(GetBrokerEntry()->PutStream(fdContents, file, &stream));

    const auto view = OpenView(*added);
    ASSERT_NE(view, nullptr);
    ExpectOrdersByQuantity(*view);
    GetBrokerEntry()->LockObject(file.toUpper(), QzDBClient::lsUnlock, message);
}

} // namespace
