// The view editor reads its query's columns through the server on a demo site: an administrator
// gets the columns (no rows read, nothing changed), a query the database cannot describe comes
// back with the database's text and the memo keeps it, and the seller is refused.

#include "FormEditSite.h"

#include "formedit/QueryColumns.h"
#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDViewEdUnit.h"

#include <DemoCatalog.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentsRoot.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzDBClient.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <QPlainTextEdit>

namespace {

// The names stand in the order the query returns them, since the test compares the joined text and
// not a set.
const QString JournalColumns = QStringLiteral("ID ORDER_DATE CUSTOMER GOODS QTY TOTAL");

// Each test gets its own fixture object and so its own demo catalog, which lets a test clear or
// change the journal's columns without touching the next one. The catalog is owned here; journal
// only points to a node looked up in it and must not be used once the catalog is gone.
class MDViewEditorServer : public FormEditSite {
protected:
    void SetUp() override {
        FormEditSite::SetUp();
        catalog = MakeDemoCatalog();
        // The cast gives null for a missing node and for one of another type; the fatal assertion
        // below then keeps the test body from running.
        journal = dynamic_cast<TMDViewNode*>(catalog->GetRootNode()->GetNodeByID(DemoOrdersJournalNode));
        ASSERT_NE(journal, nullptr);
    }

    // Counts in the site's database file over a connection of its own, so the number doesn't
    // depend on the column reader under test.
    qint64 OrderCount() {
        TSqlConnection db(QStringLiteral("Provider=SQLite;Data Source=") +
                          session.site->Path(QStringLiteral("DB/demo.db")));
        db.Open();
        TSqlStatement count(db, QStringLiteral("select count(*) from orders"));
        count.Open();
        count.Next();
        return count.Value(0).ToInt64();
    }

    // The order matters: the old session ends first, and the seller's login is set before
    // ConnectSession. The test stays the seller afterwards, so steps that need the administrator
    // come before this call.
    void ReconnectAsSeller() {
        DoDisconnect();
        SetLoginService(
            std::make_shared<TCredentialsLogin>(QStringLiteral("ivanova"), QStringLiteral("продавец-1")));
        session.ConnectSession();
    }

    std::unique_ptr<TQzContents> catalog;
    TMDViewNode* journal = nullptr;
};

TEST_F(MDViewEditorServer, QueryColumnsAreReadForTheAdministratorOnly) {
    const qint64 orders = OrderCount();
    const struct {
        const char* what;
        QString sql;
        bool read;
        QString expected; // the names joined by blanks, or the start of the error
    } cases[] = {
        {"the journal's query with its parameters", journal->CommandText(), true, JournalColumns},
        {"a closing semicolon", QStringLiteral("select ID, QTY from orders;\n"), true,
         QStringLiteral("ID QTY")},
        {"a closing comment", QStringLiteral("select ID from orders -- the lines"), true,
         QStringLiteral("ID")},
        {"a column the table lacks", QStringLiteral("select NOSUCH from orders"), false, QStringLiteral("")},
        {"two statements", QStringLiteral("select ID from orders; delete from orders"), false,
         QStringLiteral("Текст запроса должен состоять из одного оператора")},
        {"a change instead of a query", QStringLiteral("delete from orders"), false, QStringLiteral("")},
        {"no text", QStringLiteral("  "), false, QStringLiteral("Не задан текст запроса")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that no case can pass on names or an error left by the one
        // before.
        QStringList names;
        QString error;
        EXPECT_EQ(ReadQueryColumnNames(c.sql, QStringLiteral("DEMO"), names, error), c.read)
            << error.toStdString();
        if (c.read)
            EXPECT_EQ(names.join(u' '), c.expected);
        else
            EXPECT_TRUE(!error.isEmpty() && error.startsWith(c.expected)) << error.toStdString();
    }
    // Two of the texts contain a delete of all orders; had either run, this count would be below
    // the one taken before the loop.
    EXPECT_EQ(OrderCount(), orders) << "nothing the text asked for ran";

    ReconnectAsSeller();
    QStringList names;
    QString error;
    // The same text succeeded as the first case above, so the refusal comes from the user and not
    // from the query.
    EXPECT_FALSE(ReadQueryColumnNames(journal->CommandText(), QStringLiteral("DEMO"), names, error));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(error, QStringLiteral("Эта операция разрешена только Администратору"));
}

TEST_F(MDViewEditorServer, TheColumnsPageAddsTheQueryColumnsTheViewLacks) {
    journal->Columns()->Clear();
    auto* kept = static_cast<TCustomMDColumnItem*>(journal->Columns()->Add());
    // Lower case on purpose: the query returns QTY, so this column counts as present only if names
    // are matched ignoring case.
    kept->SetName(QStringLiteral("qty"));
    kept->SetCaption(QStringLiteral("Количество"));
    auto dialog = std::make_unique<TfrmEditMDNode>(catalog.get(), journal, std::make_unique<TMDViewNode>());
    dialog->Prepare();
    auto* editor = qobject_cast<TfrmMDViewEd*>(dialog->Editor());
    ASSERT_NE(editor, nullptr);
    // The query has six columns and one is there already, so 6 - 1 = 5 are added.
    EXPECT_EQ(editor->AddQueryColumns(), 5);
    auto* columns = static_cast<TMDViewNode*>(dialog->EditNode())->Columns();
    QStringList names;
    for (int i = 0; i < columns->Count(); ++i)
        names << columns->Item(i)->Name();
    // The kept column stays first and the new ones follow in query order, with QTY skipped between
    // GOODS and TOTAL.
    EXPECT_EQ(names.join(u' '), QStringLiteral("qty ID ORDER_DATE CUSTOMER GOODS TOTAL"));
    EXPECT_EQ(columns->Item(0)->Caption(), QStringLiteral("Количество")) << "a column there is kept as it is";
    EXPECT_EQ(editor->AddQueryColumns(), 0) << "nothing twice";

    // Bad text: the server's words in the message, the memo keeps the text, no column comes.
    const QString bad = QStringLiteral("select NOSUCH from orders");
    editor->memScript()->setPlainText(bad);
    // Must be in place before the failing call, which shows a message that needs an answer.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    QString error;
    EXPECT_EQ(editor->AddQueryColumns(&error), -1);
    // Fatal, because the next line indexes the first request.
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.contains(error)) << answers.Requests()[0].Text.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("NOSUCH"), Qt::CaseInsensitive)) << error.toStdString();
    EXPECT_EQ(editor->memScript()->toPlainText(), bad);
    // Still 1 kept + 5 added, so the failed call neither added nor removed a column.
    EXPECT_EQ(columns->Count(), 6);
}

} // namespace
