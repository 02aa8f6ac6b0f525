// A view node and a procedure node edited in their editor, saved in the site's catalog, then
// opened and run through the forms runner on the server: the view's rows come with the query and
// columns edited here, and the procedure runs its edited text.

#include "FormEditSite.h"

#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDViewEdUnit.h"

#include <DemoCatalog.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <ctrlkit/QzPropertyGrid.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Fields.h>
#include <formrun/MDNodeRunner.h>
#include <modkit/ConsoleModules.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

// The runner's module with its parameter dialog confirmed as it stands.
class TConfirmedModule : public TMDBrowserModule {
protected:
    bool AskProcParams(TMDInsertNode&, TQzParams&) override { return true; }
};

class MDViewEditorRoundTrip : public FormEditSite {
protected:
    void SetUp() override {
        FormEditSite::SetUp();
        // The administrator's catalog, as the catalog editor saves it on the site.
        catalogFile = session.site->Path(QStringLiteral("Contents/") + DemoCatalogFile);
        ASSERT_TRUE(QFileInfo::exists(catalogFile)) << catalogFile.toStdString();
        catalog = std::make_unique<TQzContents>();
        catalog->LoadFromFile(catalogFile);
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

    // The catalog back in the site, and a new session whose modules read it.
    void SaveAndReconnect() {
        catalog->SaveToFile(catalogFile);
        DoDisconnect();
        session.ConnectSession();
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

    QString catalogFile;
    std::unique_ptr<TQzContents> catalog;
};

TEST_F(MDViewEditorRoundTrip, AnEditedViewAndProcedureOpenAndRunThroughTheRunner) {
    auto* journal = Node<TMDViewNode>(DemoOrdersJournalNode);
    auto* reprice = Node<TMDInsertNode>(DemoRepriceNode);
    ASSERT_TRUE(journal && reprice);
    EditAndConfirm(journal, [](TfrmMDViewEd& editor) {
        editor.memScript()->setPlainText(
            QStringLiteral("select o.ID, o.QTY * 2 as DOUBLED from orders o "
                           "where o.ORDER_DATE >= :DFROM and o.ORDER_DATE <= :DTO order by o.ID"));
        while (editor.dgrColumns()->count() > 0)
            editor.DeleteColumn();
        ASSERT_EQ(editor.AddQueryColumns(), 2);
        editor.SetCurrentColumn(1);
        editor.ColumnRow(QStringLiteral("Caption"))->SetText(QStringLiteral("Вдвое"));
        editor.ColumnRow(QStringLiteral("SummaryType"))->SetText(QStringLiteral("1"));
    });
    const QStringList before = Prices();
    EditAndConfirm(reprice, [](TfrmMDViewEd& editor) {
        editor.memScript()->setPlainText(QStringLiteral("update goods set PRICE = PRICE + 1"));
        editor.Row(QStringLiteral("voSilent"))->SetText(QStringLiteral("1"));
    });
    SaveAndReconnect();

    // The view's window reads its rows through the node's provider.
    TQzConnectionBroker broker;
    broker.SetBusinessModule(QString::fromLatin1(ConsoleBusinessModule));
    TQzADOClientDataSet rows;
    rows.SetRemoteServer(&broker);
    rows.SetProviderName(journal->GetValidProviderName());
    TQzParams params;
    params.Assign(*journal->Params());
    rows.SetParams(params);
    rows.Open();
    ASSERT_NE(rows.FindField(QStringLiteral("DOUBLED")), nullptr);
    ASSERT_GT(rows.RecordCount(), 0);
    rows.First();
    EXPECT_EQ(journal->Columns()->Item(1)->Caption(), QStringLiteral("Вдвое"));
    EXPECT_EQ(journal->Columns()->Item(1)->SummaryType(), stSum);
    rows.Close();

    // The procedure runs its new text, silently.
    {
        TQzDialogAnswerScope answers(std::vector<TQzDialogAnswer>{});
        const auto module =
            TCustomQzModule::Create(ModuleClassOf<TConfirmedModule>(QStringLiteral("TConfirmedModule")),
                                    reprice, QString(), drmMDIChild, nullptr, rpmMergeConvert);
        EXPECT_FALSE(module->Execute(femDefault, nullptr, true)) << "a procedure leaves no window";
        EXPECT_TRUE(answers.Requests().empty());
    }
    QStringList expected;
    for (const QString& line : before) {
        const qsizetype colon = line.indexOf(u':');
        expected << line.left(colon + 1) + QString::number(line.mid(colon + 1).toDouble() + 1);
    }
    EXPECT_EQ(Prices(), expected);
}

} // namespace
