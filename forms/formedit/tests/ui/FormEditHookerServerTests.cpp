// The hooker of the forms editor on a demo site: the administrator's connect loads the shop's
// tables, the dialect and the engine of the default connection; another connection is loaded only when its
// name differs; a list the server has not, or a damaged one, gives the blank list; and the
// connection picker of the editors holds the server's connection names only.

#include "FormEditSite.h"
#include "support/ModalDriver.h"

#include "formedit/MDRegAddDocItems.h"
#include "formedit/frmEditMDNodeUnit.h"
#include "formedit/frmMDBaseEdUnit.h"

#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataset/Fields.h>

#include <QBuffer>
#include <QRegularExpression>
#include <QComboBox>

namespace {

using FormEditHookerServer = FormEditSite;

QStringList Column(TDataSet& rows, const QString& field) {
    QStringList values;
    for (rows.First(); !rows.Eof(); rows.Next())
        values << rows.FieldByName(field)->AsString();
    return values;
}

TEST_F(FormEditHookerServer, TheAdministratorSeesTheShopsTablesAndTheDialect) {
    TQzClientDataSet* tables = GetDBTablesDataSet();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(tables->Active());
    const QStringList names = Column(*tables, QStringLiteral("NAME"));
    for (const char* table : {"categories", "goods", "customers", "orders", "receipts"})
        EXPECT_TRUE(names.contains(QLatin1String(table))) << table;
    ASSERT_TRUE(tables->Locate(QStringLiteral("NAME"), Variant(QStringLiteral("goods")), {}));
    auto* fields = dynamic_cast<TDataSetField*>(tables->FieldByName(QStringLiteral("adoDBFields")));
    ASSERT_NE(fields, nullptr);
    EXPECT_TRUE(Column(*fields->NestedDataSet(), QStringLiteral("NAME")).contains(QStringLiteral("PRICE")));
    EXPECT_EQ(GetDBSQLDialect(), 3);
    EXPECT_EQ(GetDBSQLEngine(), TSqlEngine::SQLite) << "the shop's connection string names SQLite";
    EXPECT_EQ(GetDBTablesXMLFileName(), QStringLiteral("DEMO.xml"));
}

TEST_F(FormEditHookerServer, AnotherConnectionIsLoadedOnlyWhenItsNameDiffers) {
    RefreshDBTablesDataSet(QStringLiteral("NOSUCH"));
    EXPECT_EQ(GetDBTablesXMLFileName(), QStringLiteral("NOSUCH.xml"));
    EXPECT_EQ(GetDBSQLDialect(), 0) << "no dialect named";
    EXPECT_EQ(GetDBSQLEngine(), TSqlEngine::SQLite) << "an engine the server does not name";
    ASSERT_TRUE(GetDBTablesDataSet()->Active()) << "the blank list";
    EXPECT_EQ(GetDBTablesDataSet()->RecordCount(), 0);

    // The same name again reloads nothing: a list put there since is not seen.
    session.site->Write(QStringLiteral("DB/NOSUCH.xml"), session.site->Read(QStringLiteral("DB/DEMO.xml")));
    RefreshDBTablesDataSet(QStringLiteral("NOSUCH"));
    EXPECT_EQ(GetDBTablesDataSet()->RecordCount(), 0);

    // The default connection comes from the server description.
    RefreshDBTablesDataSet(QString());
    EXPECT_EQ(GetDBTablesXMLFileName(), QStringLiteral("DEMO.xml"));
    EXPECT_EQ(GetDBSQLDialect(), 3);
    EXPECT_GT(GetDBTablesDataSet()->RecordCount(), 0);

    // A connection on PostgreSQL: its engine, by the name the server gives.
    session.site->Write(QStringLiteral("Bin/dbconnect.ini"),
                        session.site->Read(QStringLiteral("Bin/dbconnect.ini")) +
                            "\n[ARCHIVE]\nConnectionString=Provider=PostgreSQL;host=archive dbname=shop\n");
    RefreshDBTablesDataSet(QStringLiteral("ARCHIVE"));
    EXPECT_EQ(GetDBSQLEngine(), TSqlEngine::PostgreSQL);
}

TEST_F(FormEditHookerServer, ADamagedListGivesTheBlankListAndAMessage) {
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    RefreshDBTablesDataSet(QStringLiteral("BROKEN"));
    ASSERT_TRUE(GetDBTablesDataSet()->Active());
    EXPECT_EQ(GetDBTablesDataSet()->RecordCount(), 0);
    ASSERT_NE(GetDBTablesDataSet()->FindField(QStringLiteral("adoDBFields")), nullptr);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.contains(QStringLiteral("BROKEN.xml")));
}

TEST_F(FormEditHookerServer, TheConnectionPickerHoldsSectionNamesOnly) {
    TQzContents catalog;
    QStringList offered;
    WhenModal([&offered](QWidget* window) {
        if (auto* dialog = qobject_cast<TfrmEditMDNode*>(window))
            for (int i = 0; i < dialog->Editor()->edtDbConnection()->count(); ++i)
                offered << dialog->Editor()->edtDbConnection()->itemText(i);
        PressButton(window, QStringLiteral("Отмена"));
    });
    EXPECT_EQ(TfrmEditMDNode::Add(catalog.GetRootNode(), GetClassByMDDocType(mdtTable)), nullptr);
    EXPECT_EQ(offered, QStringList{QStringLiteral("DEMO")});

    // The connections file reaches only an administrator, and then with every secret blanked.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    int age = 0;
    bool fetched = false;
    try {
        fetched = session.session.GetStream(fdBin, QStringLiteral("dbconnect.ini"), &stream, age);
    } catch (const std::exception&) {
        fetched = false;
    }
    const QRegularExpression secretValue(QStringLiteral("(?m)^(?!\\s*;).*(password|pwd)[ \\t]*=[ \\t]*[^;'\\s]"),
                                         QRegularExpression::CaseInsensitiveOption);
    EXPECT_TRUE(fetched);
    EXPECT_FALSE(secretValue.match(QString::fromUtf8(stream.data())).hasMatch()) << stream.data().constData();
}

} // namespace
