// The exchange loader on a demo site of the test's own (the real ServerHost on SQLite): the
// administrator opens the demo's node, whose exchange file and rules come from the server's
// public folder, and the script becomes a receipts journal and its three lines in the database;
// the demo seller may not open the node, and when she generates the script through a loader of
// her own the server refuses to run it.

#include "formkit/S1ETL.h"

#include "FormKitSite.h"
#include "support/WindowLayoutCheck.h"
#include "ui/SiteRows.h"

#include <DemoCatalog.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <modkit/ConsoleModules.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct ExchangeLoaderServer : ::testing::Test, FormKitSite {
    QTemporaryDir publicDir;
    QString savedPublic = DeskClientSettings().Value(TDeskValue::PublicDir);

    void SetUp() override {
        StartSite(TSqlEngine::SQLite);
        if (HasFatalFailure()) return;
        // The client's own public folder starts empty: the files come from the server's.
        DeskClientSettings().SetValue(TDeskValue::PublicDir, publicDir.path());
        catalog = MakeDemoCatalog();
    }

    void TearDown() override {
        DeskClientSettings().SetValue(TDeskValue::PublicDir, savedPublic);
        session.EndSession(HasFailure());
    }

    // The run parameters of the demo's loader node.
    void DemoParams(TQzParams& params) {
        auto* node =
            dynamic_cast<TCustomQzDocumentNode*>(catalog->GetRootNode()->GetNodeByID(DemoExchangeLoaderNode));
        if (node)
            params.Assign(*node->Params());
        else
            ADD_FAILURE() << "no loader node in the demo catalog";
    }

    QStringList Rows(const QString& select) { return SiteRows(database, select); }
};

TEST_F(ExchangeLoaderServer, TheAdministratorLoadsTheDemoFileAsAReceiptsJournal) {
    LogIn(Q("admin"), AdminPassword);
    ASSERT_FALSE(HasFatalFailure());
    TQzParams params;
    DemoParams(params);
    TS1ETL form;
    form.Setup(params);
    EXPECT_FALSE(form.edDataFile()->isEnabled());
    EXPECT_FALSE(form.cbDatabase()->isEnabled());
    EXPECT_EQ(form.cbDatabase()->currentText(), Q("DEMO"));
    EXPECT_FALSE(form.mmRules()->isReadOnly());
    EXPECT_TRUE(form.mmRules()->toPlainText().contains(Q("[ALIASES]")));
    {
        TQzDialogAnswerScope answers([](const TQzDialogRequest&) { return TQzDialogAnswer::Enter(); });
        ASSERT_TRUE(form.Generate());
        for (const TQzDialogRequest& request : answers.Requests())
            ADD_FAILURE() << "shown while generating: " << request.Text.toStdString();
    }
    ASSERT_EQ(form.Statements().size(), 4);
    const QString key = form.Statements()[0].mid(form.Statements()[0].indexOf(Q("values ('")) + 9, 38);
    ASSERT_EQ(key.size(), 38);
    for (const QString& statement : form.Statements())
        EXPECT_TRUE(statement.contains(key)) << statement.toStdString();

    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да")), TQzDialogAnswer::Enter()});
        EXPECT_TRUE(form.Run());
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_EQ(answers.Requests()[0].Text, RSS1RunAsk);
        EXPECT_EQ(answers.Requests()[1].Text, RSS1RunDone);
    }
    EXPECT_EQ(
        Rows(Q("select DOCNO, DOCNAME, POSTSTATUS, MDTABLES_ID from MDDOCS where ID = '%1'").arg(key)),
        QStringList{Q("ПТ-0042|Поставка ООО 'Перо' по счету № 17|0|") + GUIDToString(DemoReceiptsNode)});
    EXPECT_EQ(Rows(Q("select GOODS, QTY from receipts where POSTID = '%1' order by ID").arg(key)),
              (QStringList{Q("4|25"), Q("5|10"), Q("1|100")}));
    EXPECT_EQ(CheckWindowLayout(&form), QStringList());
}

TEST_F(ExchangeLoaderServer, TheSellerIsRefusedTheNodeAndTheServerRefusesHerScript) {
    LogIn(Q("ivanova"), SellerPassword);
    ASSERT_FALSE(HasFatalFailure());
    TQzParams params;
    DemoParams(params);
    {
        TS1ETL refused;
        EXPECT_THROW(refused.Setup(params), EQzModuleError);
    }
    params.Delete(params.IndexOf(params.FindParam(Q("_AdminOnly_"))));
    TS1ETL form;
    form.Setup(params);
    EXPECT_TRUE(form.mmRules()->isReadOnly());
    EXPECT_TRUE(form.mmScript()->isReadOnly());
    ASSERT_TRUE(form.Generate());
    ASSERT_EQ(form.Statements().size(), 4);
    const int journals = Rows(Q("select ID from MDDOCS")).size();
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да")), TQzDialogAnswer::Enter()});
        EXPECT_FALSE(form.Run());
        ASSERT_EQ(answers.Requests().size(), 2u);
        EXPECT_TRUE(answers.Requests()[1].Text.startsWith(Q("Ошибка выполнения.")))
            << answers.Requests()[1].Text.toStdString();
        EXPECT_TRUE(answers.Requests()[1].Text.contains(Q("только Администратору")))
            << answers.Requests()[1].Text.toStdString();
    }
    EXPECT_EQ(Rows(Q("select ID from MDDOCS")).size(), journals);
    // Without a database the script is not sent at all.
    form.cbDatabase()->setEnabled(true);
    form.cbDatabase()->setCurrentText(QString());
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    EXPECT_FALSE(form.Run());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Text, RSS1NoDatabase);
}

} // namespace
