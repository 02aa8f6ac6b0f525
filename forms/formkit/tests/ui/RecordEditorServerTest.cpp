// The record editor and the small pickers on a demo site of the test's own (the real ServerHost on
// SQLite, the administrator logged in): upload names as a table, hostile ones refused by the
// client and by the server; the goods' card saves its row and uploads its file, and a failed
// upload saves nothing and says so; the users picker and the text editor write into the caller's
// field.

#include "formkit/MDRecordEditor.h"
#include "formkit/qzTextEdit.h"
#include "formkit/svrUsers.h"

#include "FormKitSite.h"
#include "support/WindowLayoutCheck.h"

#include <DemoCatalog.h>
#include <catalog/ContentsImageList.h>
#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <clientkit/QzScheme.h>
#include <corelib/Filer.h>
#include <coreui/ImgList.h>
#include <coreui/QzBtnsPnl.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzDBGrid.h>
#include <ctrlkit/QzDBIns.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzADOClient.h>
#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>
#include <formrun/MDGridColumns.h>
#include <formrun/MDScriptHandler.h>
#include <formrun/frmMDBrowser.h>
#include <modkit/FormClasses.h>
#include <modkit/QzHandlerModules.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// Gives each test a running site, an administrator's session and the demo catalog, so that forms
// are opened from catalog nodes and talk to a real server. SetUp builds these in order: site,
// login, form classes, catalog. TearDown takes them down with the forms first and the session
// last. Tests open a node through Open, work on the window it returns, then compare the window's
// dataset with Stored or with files under the site's folder, which tells a pending change from a
// saved one.
struct RecordEditorUploadServer : ::testing::Test, FormKitSite {
    // The users picker, run by a column's custom editor, opens as the console opens it, while the
    // caller waits.
    std::shared_ptr<WaitingContents> contents = std::make_shared<WaitingContents>(log, DemoSvrUsersNode);

    void SetUp() override {
        StartSite(TSqlEngine::SQLite);
        // A failed ASSERT inside StartSite leaves only that function, so SetUp has to look for it
        // here, and again after LogIn, before going on with a site that isn't there.
        if (HasFatalFailure()) return;
        LogIn(Q("admin"), AdminPassword);
        if (HasFatalFailure()) return;
        RegisterFormClass(FormClassOf<TfrmMDRecordEditor>(MDRecordEditorClassName));
        RegisterFormClass(FormClassOf<svrUsers::TfrmSvrUsers>(SvrUsersClassName));
        UseDemoCatalog(contents);
    }

    void TearDown() override {
        // Windows go before the catalog interface and the class registrations they were opened
        // through. The session ends last and is told whether the test failed.
        CloseForms();
        ContentsInterface.reset();
        UnRegisterFormClass(MDRecordEditorClassName);
        UnRegisterFormClass(SvrUsersClassName);
        session.EndSession(HasFailure());
    }

    // The module node run as the console runs a ".class" module, with the caller's parameters.
    QWidget* Open(TCustomQzDocumentNode& node, const TQzParams& params) { return RunModule(node, &params); }

    // Reads through a database connection of its own, so it sees what is really stored and not
    // what a form's dataset holds. Gives the first column of the first row. With no rows the
    // result is an empty string, which compares equal to an empty stored value.
    QString Stored(const QString& select) {
        TSqlConnection db(database);
        db.Open();
        TSqlStatement rows(db, select);
        rows.Open();
        return rows.Next() ? rows.Value(0).ToString() : QString();
    }
};

TEST_F(RecordEditorUploadServer, UploadNamesAsATableHostileOnesRefusedOnBothSides) {
    // The stored name is PDOCS, then TagDir if there is one, then ID with the extension of Local.
    // So "ORDERS", "57" and "C:\a\report.pdf" make PDOCS\ORDERS\57.pdf, while "readme", having no
    // extension, leaves a bare 57. The refused rows spoil one part at a time: the folder, the ID,
    // or the extension with a tab in it.
    const struct {
        const char* TagDir;
        const char* ID;
        const char* Local;
        const char* Name; // empty: refused
    } cases[] = {
        {"", "57", "/home/u/a/report.pdf", "PDOCS\\57.pdf"},
        {"ORDERS", "57", "C:\\a\\report.pdf", "PDOCS\\ORDERS\\57.pdf"},
        {"ORDERS", "57", "/home/u/readme", "PDOCS\\ORDERS\\57"},
        {"../Bin", "57", "/tmp/x.pdf", ""},
        {"a/b", "57", "/tmp/x.pdf", ""},
        {"a\\b", "57", "/tmp/x.pdf", ""},
        {"/etc", "57", "/tmp/x.pdf", ""},
        {"..", "57", "/tmp/x.pdf", ""},
        {"OR\nDERS", "57", "/tmp/x.pdf", ""},
        {"", "../57", "/tmp/x.pdf", ""},
        {"", "", "/tmp/x.pdf", ""},
        {"", "..", "/tmp/noext", ""},
        {"", "57", "/tmp/x.p\tdf", ""},
    };
    for (const auto& c : cases) {
        const TRecordUploadName name = RecordUploadName(Q(c.TagDir), Q(c.ID), Q(c.Local));
        EXPECT_EQ(name.Name, Q(c.Name)) << c.TagDir << " " << c.ID << " " << c.Local;
        // A refusal text must be there exactly when no name is expected, which catches both a
        // refusal without a reason and a good name that comes with one.
        EXPECT_EQ(name.Refusal.isEmpty(), *c.Name != 0) << c.TagDir << " " << c.ID;
    }

    // The server confines what it is sent to its public folder on its own.
    TIntrConnectionBroker& broker = *GetBrokerEntry();
    // The bytes are kept before the uploads, so that the comparison after the loop notices a
    // change to this file even if the server reported a refusal.
    const QByteArray connections = session.site->Read(Q("Bin/dbconnect.ini"));
    // Names go straight to the broker, past RecordUploadName. Seen from the Public folder, the
    // first one enters PDOCS, climbs two levels to the site's folder and would land on
    // Bin/dbconnect.ini. The others climb at once, start from the root, or use forward slashes.
    for (const char* hostile : {"PDOCS\\..\\..\\Bin\\dbconnect.ini", "..\\Bin\\evil.ini", "/tmp/evil.txt",
                                "PDOCS/../../Bin/evil.ini"}) {
        QBuffer bytes;
        bytes.setData("evil");
        bytes.open(QIODevice::ReadOnly);
        bool taken = false;
        try {
            // The server may refuse by returning false or by throwing. After a throw the flag
            // keeps its initial false, so one check below serves both ways, and the message must
            // be the one about the file name.
            taken = broker.PutStream(fdPublic, Q(hostile), &bytes);
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(Q("Недопустимое имя файла"))) << e.Message().toStdString();
        }
        EXPECT_FALSE(taken) << hostile;
    }
    EXPECT_EQ(session.site->Read(Q("Bin/dbconnect.ini")), connections);
    EXPECT_FALSE(QFileInfo::exists(session.site->Path(Q("Bin/evil.ini"))));
    EXPECT_FALSE(QFileInfo::exists(Q("/tmp/evil.txt")));
    QBuffer good;
    good.setData("good");
    good.open(QIODevice::ReadOnly);
    // An accepted upload shows that the refusals above don't come from a broker that takes
    // nothing. The local name gives only its ".txt", so the Cyrillic letters don't reach the
    // server's disk, and the backslashes of the name become folders under Public.
    const TRecordUploadName name = RecordUploadName(DemoGoodsCardFolder, Q("7"), Q("/tmp/паспорт.txt"));
    EXPECT_TRUE(broker.PutStream(fdPublic, name.Name, &good));
    EXPECT_EQ(session.site->Read(Q("Public/PDOCS/GOODS/7.txt")), QByteArray("good"));
}

// One form tries to save twice, the first time with the target blocked and the second with it
// free. The edit is typed only once, so the second save also proves that the failed one kept it.
TEST_F(RecordEditorUploadServer, TheCardSavesItsRowAndUploadsItsFileAFailedUploadSavesNothing) {
    const QString local = QDir(session.appData.path()).filePath(Q("паспорт.txt"));
    {
        // The inner block closes the file, which puts its bytes on disk before the form reads
        // them.
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("паспорт товара");
    }
    TQzParams params;
    params.CreateParamEx(TFieldType::ftInteger, Q("ID"), QString(), QString(), 0, TParamType::ptInput)
        ->SetAsInteger(1);
    // The local path travels as a hidden parameter next to the record's ID, and the form opened
    // with it is expected to be in post mode.
    params
        .CreateParamEx(TFieldType::ftString, Q("_PostFile_"), QString(), QString(), poHidden,
                       TParamType::ptInput)
        ->SetAsString(local);
    auto* form = qobject_cast<TfrmMDRecordEditor*>(Open(Node(DemoGoodsCardNode), params));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->PostMode());
    ASSERT_EQ(form->cdsMDBrowser().RecordCount(), 1);
    const QString before = Stored(Q("select NAME from goods where ID = 1"));
    TQzInspectorRow* name = form->RowOfField(Q("NAME"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Text(), before);
    EXPECT_EQ(name->Kind(), TQzRowKind::rkButton);
    EXPECT_TRUE(form->RowOfField(Q("ID"))->ReadOnly());
    EXPECT_EQ(form->RowOfField(Q("SRCFILE"))->Kind(), TQzRowKind::rkButton);
    // The inspector row passes its text to the dataset at once, before any save. The quotes in the
    // value must also come back unharmed from the database at the end.
    name->SetText(Q("Ручка 'Новая'"));
    EXPECT_EQ(form->cdsMDBrowser().FieldByName(Q("NAME"))->AsString(), Q("Ручка 'Новая'"));

    // A folder where the file should go: the server cannot write it.
    const QString target = session.site->Path(Q("Public/PDOCS/GOODS/1.txt"));
    ASSERT_TRUE(QDir().mkpath(target));
    {
        // The scope answers the message box with Enter and records what it asked. One request
        // means that the user is told once.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_FALSE(form->SaveRecord());
        ASSERT_EQ(answers.Requests().size(), 1u);
        // The second argument is the reason, which the test doesn't fix, so it is left empty and
        // only the beginning is compared. This works as long as the reason stands at the end of
        // the message.
        EXPECT_TRUE(
            answers.Requests()[0].Text.startsWith(RSRecordUploadFailed.arg(Q("паспорт.txt"), QString())))
            << answers.Requests()[0].Text.toStdString();
    }
    // Both halves matter: the table still has the old name, and the dataset still counts the
    // change, so nothing was saved and nothing typed was lost.
    EXPECT_EQ(Stored(Q("select NAME from goods where ID = 1")), before);
    EXPECT_GT(form->cdsMDBrowser().GetChangeCount(), 0) << "the row waits, unsaved";

    ASSERT_TRUE(QDir(target).removeRecursively());
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        EXPECT_TRUE(form->SaveRecord());
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, form->PostMessage());
    }
    EXPECT_EQ(session.site->Read(Q("Public/PDOCS/GOODS/1.txt")), Q("паспорт товара").toUtf8());
    EXPECT_EQ(Stored(Q("select NAME from goods where ID = 1")), Q("Ручка 'Новая'"));
    // No changes left means the dataset treats the row as saved, so another save would not send it
    // again.
    EXPECT_EQ(form->cdsMDBrowser().GetChangeCount(), 0);
    EXPECT_EQ(CheckWindowLayout(form), QStringList());
}

// The card is asked for ID 999 together with AppendMode, and must come up in insert state with an
// empty name. The caption passed by the caller replaces the window's own.
TEST_F(RecordEditorUploadServer, AppendModeOpensAnEmptyCardOnANewRowWithoutApply) {
    TQzParams params;
    params.CreateParamEx(TFieldType::ftInteger, Q("ID"), QString(), QString(), 0, TParamType::ptInput)
        ->SetAsInteger(999);
    params
        .CreateParamEx(TFieldType::ftString, Q("AppendMode"), QString(), QString(), poHidden,
                       TParamType::ptInput)
        ->SetAsString(Q("1"));
    params
        .CreateParamEx(TFieldType::ftString, Q("_ForceModuleCaption_"), QString(), QString(), poHidden,
                       TParamType::ptInput)
        ->SetAsString(Q("Новый товар"));
    auto* form = qobject_cast<TfrmMDRecordEditor*>(Open(Node(DemoGoodsCardNode), params));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), Q("Новый товар"));
    EXPECT_EQ(form->cdsMDBrowser().State(), TDataSetState::dsInsert);
    // Buttons are found by position, so a change in the panel's order has to be followed here.
    EXPECT_FALSE(form->ButtonsPanel()->Buttons().Items(2)->Enabled());
    EXPECT_TRUE(form->ButtonsPanel()->Buttons().Items(0)->Enabled());
    EXPECT_TRUE(form->RowOfField(Q("NAME"))->Text().isEmpty());
}

TEST_F(RecordEditorUploadServer, PickListRowsShowTheCatalogsPicturesAndMemoRowsAreTaller) {
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    TContentsImageList& pictures = *catalog->GetRootNode()->GetImages();
    // The index comes from Add, so the test doesn't depend on how many pictures the catalog
    // already has.
    const int redAt = pictures.Add(red);
    auto& card = dynamic_cast<TMDTableNode&>(Node(DemoGoodsCardTableNode));
    TMDColumnItem& unit = *card.Columns()->ItemByName(Q("UNIT"));
    // The columns are changed before Open, since the form builds its rows from them. Each pick
    // list line is description=value, and the image indexes match the lines by position: the first
    // gets the red picture, while -1 and the non-number "x" give none but still keep their places.
    unit.SetEditControl(ectPickList);
    unit.SetStrProp(csPickList, Q("Штуки=шт\nКилограммы=кг\nЛитры=л"));
    unit.SetImageIndexes(QString::number(redAt) + Q(",-1,x"));
    card.Columns()->ItemByName(Q("NAME"))->SetEditControl(ectMemo);
    TQzParams params;
    params.CreateParamEx(TFieldType::ftInteger, Q("ID"), QString(), QString(), 0, TParamType::ptInput)
        ->SetAsInteger(1); // its unit is "шт"
    auto* form = qobject_cast<TfrmMDRecordEditor*>(Open(Node(DemoGoodsCardNode), params));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->PickImages().Image(redAt), red);
    EXPECT_EQ(form->ImageList().Width(), 11);
    TQzInspectorRow* row = form->RowOfField(Q("UNIT"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Kind(), TQzRowKind::rkImage);
    EXPECT_EQ(row->DisplayText(), Q("Штуки")) << "the inspector shows the description";
    EXPECT_EQ(row->ValueImage(), red);
    ASSERT_EQ(row->Images().size(), 3u);
    EXPECT_TRUE(row->Images()[1].isNull() && row->Images()[2].isNull());
    // SetText takes the stored value, not the description. "кг" belongs to the second line, whose
    // index is -1, so the picture disappears.
    row->SetText(Q("кг"));
    EXPECT_EQ(form->cdsMDBrowser().FieldByName(Q("UNIT"))->AsString(), Q("кг"));
    EXPECT_TRUE(row->ValueImage().isNull());
    EXPECT_EQ(form->RowOfField(Q("NAME"))->Kind(), TQzRowKind::rkMemo);
    EXPECT_EQ(form->RowOfField(Q("NAME"))->Height(), 51);
    // PRICE keeps the control the catalog gives it, which shows that the extra height belongs to
    // the memo row alone.
    EXPECT_EQ(form->RowOfField(Q("PRICE"))->Height(), 0);
    EXPECT_EQ(CheckWindowLayout(form), QStringList());
}

TEST_F(RecordEditorUploadServer, TheUsersPickerAndTheTextEditorWriteIntoTheCallersField) {
    TClientDataSet caller;
    caller.FieldDefs().Add(Q("OWNER"), TFieldType::ftString, 40);
    caller.FieldDefs().Add(Q("NOTE"), TFieldType::ftString, 120);
    caller.CreateDataSet();
    caller.AppendRecord({Variant(Q("admin")), Variant(Q("первая строка"))});
    // The parameter carries the field object and not its text, so whatever a form writes lands in
    // the caller's dataset. The dataset is declared before the forms and therefore outlives them.
    const auto fieldParams = [&caller](TQzParams& params, const char* field) {
        params
            .CreateParamEx(TFieldType::ftUnknown, MDBrowserCurFieldName, QString(), QString(), poHidden,
                           TParamType::ptInput)
            ->SetValue(Variant::FromObject(caller.FieldByName(Q(field))));
    };

    TQzParams userParams;
    fieldParams(userParams, "OWNER");
    svrUsers::TfrmSvrUsers users;
    users.Setup(userParams);
    // The user's property scheme reaches the grid when the window shows.
    auto* scheme = users.findChild<TQzScheme*>(SCHEME_COMPONENT_NAME, Qt::FindDirectChildrenOnly);
    ASSERT_NE(scheme, nullptr);
    // Names and strings are preceded by their length: 4 for "Hint", 5 for "Users". A hex escape
    // swallows any hex digits after it, so a name such as "Caption" would need its literal split
    // after the length. The closing zero is added separately because a literal's own terminator
    // isn't copied.
    QByteArray hint = QByteArray("TPF0\x04Hint") + char(vaString) + "\x05Users" + '\0';
    QBuffer entry(&hint);
    entry.open(QIODevice::ReadOnly);
    ASSERT_GE(scheme->AddFromStream(&entry, users.grUsers(), QString(), nullptr), 0);
    // Still empty after the entry was added, so the hint seen below can only come from showing the
    // window.
    EXPECT_TRUE(users.grUsers()->toolTip().isEmpty());
    users.show();
    EXPECT_EQ(users.grUsers()->toolTip(), Q("Users"));
    // Names are gathered in row order, so an index in this list is also a row of the grid.
    QStringList names;
    for (int r = 0; r < users.grUsers()->rowCount(); ++r)
        names << users.grUsers()->item(r, 0)->text();
    EXPECT_TRUE(names.contains(Q("ivanova")) && names.contains(Q("admin"))) << names.join(u' ').toStdString();
    users.grUsers()->setCurrentCell(int(names.indexOf(Q("ivanova"))), 0);
    EXPECT_TRUE(users.Pick());
    EXPECT_EQ(caller.FieldByName(Q("OWNER"))->AsString(), Q("ivanova"));
    // The picker only fills the field; posting the row is left to the caller.
    caller.Post();
    EXPECT_EQ(CheckWindowLayout(&users), QStringList());

    // The text editor: "MemoFieldName" naming no field leaves the passed one; a read-only
    // dataset shows its text and keeps it.
    TQzParams textParams;
    fieldParams(textParams, "NOTE");
    textParams
        .CreateParamEx(TFieldType::ftString, Q("MemoFieldName"), QString(), QString(), 0, TParamType::ptInput)
        ->SetAsString(Q("НЕТ_ТАКОГО"));
    TfrmTextEdit text;
    text.Setup(textParams);
    EXPECT_EQ(text.Field(), caller.FieldByName(Q("NOTE")));
    EXPECT_EQ(text.edText()->toPlainText(), Q("первая строка"));
    text.edText()->setPlainText(Q("первая строка\nвторая строка"));
    EXPECT_TRUE(text.WriteText());
    EXPECT_EQ(caller.FieldByName(Q("NOTE"))->AsString(), Q("первая строка\nвторая строка"));
    // The edit is posted before the dataset becomes read-only, so the second editor starts from a
    // settled row and the last check compares with this text.
    caller.Post();
    EXPECT_EQ(CheckWindowLayout(&text), QStringList());
    caller.SetReadOnly(true);
    TfrmTextEdit readOnly;
    readOnly.Setup(textParams);
    readOnly.edText()->setPlainText(Q("другое"));
    EXPECT_FALSE(readOnly.WriteText());
    EXPECT_EQ(caller.FieldByName(Q("NOTE"))->AsString(), Q("первая строка\nвторая строка"));
}

// The receipts' owner column runs the users picker on its field; the sellers' catalog does not
// offer it.
TEST_F(RecordEditorUploadServer, TheReceiptsOwnerIsPickedFromTheServersUsers) {
    auto& receipts = dynamic_cast<TMDTableNode&>(Node(DemoReceiptsNode));
    TMDColumnItem* owner = receipts.Columns()->ItemByName(Q("OWNER"));
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->EditControl(), ectCustomEditor);
    EXPECT_EQ(owner->CustomEditor()->ID(), DemoSvrUsersNode);
    EXPECT_TRUE(owner->AllowEdit());
    TClientDataSet rows;
    rows.FieldDefs().Add(Q("OWNER"), TFieldType::ftString, 40);
    rows.CreateDataSet();
    rows.AppendRecord({Variant(Q("admin"))});

    svrUsers::TfrmSvrUsers* picker = nullptr;
    // Runs in place of the console when the column's editor asks for its node, and keeps the
    // window it opens so that the test can work in it. It returns nothing, as ASSERT requires.
    contents->run = [this, &picker](TCustomQzNode& node, TQzParams* params) {
        ASSERT_NE(params, nullptr);
        picker =
            qobject_cast<svrUsers::TfrmSvrUsers*>(Open(dynamic_cast<TCustomQzDocumentNode&>(node), *params));
    };
    TfrmMDBrowser form;
    form.SetupNodeForm(receipts, *receipts.Params(), TMDNodeFormSetup());
    // The column is tied to this dataset first; the sender then plays the grid's button for the
    // same dataset, field and column.
    form.AddColumnEditorItem(&rows, owner);
    TMDGridColumnSender button(nullptr, &rows, Q("OWNER"), owner, false);
    form.DoCustomEditor(&button, 0);
    ASSERT_NE(picker, nullptr) << log.join(u'\n').toStdString();
    // The very same field object must arrive, not one with an equal name, or the pick would miss
    // the caller's row.
    EXPECT_EQ(picker->Field(), rows.FieldByName(Q("OWNER")));
    QStringList names;
    for (int r = 0; r < picker->grUsers()->rowCount(); ++r)
        names << picker->grUsers()->item(r, 0)->text();
    ASSERT_TRUE(names.contains(Q("ivanova"))) << names.join(u' ').toStdString();
    picker->grUsers()->setCurrentCell(int(names.indexOf(Q("ivanova"))), 0);
    EXPECT_TRUE(picker->Pick());
    EXPECT_EQ(rows.FieldByName(Q("OWNER"))->AsString(), Q("ivanova"));
    EXPECT_EQ(rows.State(), TDataSetState::dsEdit) << "nothing is posted by the picker";

    // A second catalog is built and restricted, leaving the one in use alone. The same column that
    // allowed editing above must refuse it here.
    const std::unique_ptr<TQzContents> sellers = MakeDemoCatalog();
    RestrictDemoCatalogForSellers(*sellers);
    auto* sold = dynamic_cast<TMDTableNode*>(sellers->GetRootNode()->GetNodeByID(DemoReceiptsNode));
    ASSERT_NE(sold, nullptr);
    EXPECT_FALSE(sold->Columns()->ItemByName(Q("OWNER"))->AllowEdit());
}

} // namespace
