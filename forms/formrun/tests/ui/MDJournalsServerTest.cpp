// The journals of the browser form on a demo site of the test's own (the real ServerHost, the
// shop's seller logged in), driven through the form's own commands as the user runs them: the
// receipts go into a journal named with apostrophes, posting it raises the goods' quantities and
// derives a journal of goods movements (a node keyed by MOVE_ID), unposting takes both back, and
// the derived journal is not unposted from its own node. What the server refuses changes nothing:
// a seller posting by hand where she has no right, an owner sent as "admin" or "%", a failing
// second posting procedure.

#include "MDBrowserSite.h"
#include "SiteRows.h"

#include "formrun/MDJournalDialogs.h"

#include <clientkit/QzFormEventHandler.h>
#include <ctrlkit/QzDBGrid.h>
#include <sqldb/SqlConnection.h>
#include <sqldb/SqlStatement.h>
#include <testing/WindowLayoutCheck.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <deque>
#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const QString NullJournal = Q("{00000000-0000-0000-0000-000000000000}");
const QString PaperReceipt = Q("{5B0E1F2A-3C4D-4E5F-8A6B-7C8D9E0F1A01}");    // 50 of goods 4
const QString NotebookReceipt = Q("{5B0E1F2A-3C4D-4E5F-8A6B-7C8D9E0F1A02}"); // 20 of goods 5
const QString DocNo = Q("О'Брайен №1");
const QString DocName = Q("Приход 'срочный'");

using TDialogStep = std::function<bool(QDialog&)>;

struct MDJournalsServer : ::testing::TestWithParam<TSqlEngine>, MDBrowserSite {
    std::deque<TDialogStep> steps; // the user's answers to the journal dialogs, in turn
    QStringList dialogs;           // the object names of the dialogs shown

    void SetUp() override { StartSite(GetParam(), Q("ivanova")); }
    void TearDown() override {
        if (catalog) StopSite(HasFailure());
    }

    TfrmMDBrowser* Open(const TGUID& id) {
        TfrmMDBrowser* form = MDBrowserSite::Open(id);
        if (form)
            form->Journals().JournalDialogRunner = [this](QDialog& dialog) {
                dialogs << dialog.objectName();
                if (steps.empty()) {
                    ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
                    return false;
                }
                TDialogStep step = std::move(steps.front());
                steps.pop_front();
                return step(dialog);
            };
        return form;
    }

    // The site's database as the server holds it.
    QStringList Rows(const QString& select) { return SiteRows(database, select); }
    void Execute(const QString& sql) {
        TSqlConnection db(database);
        db.Open();
        db.Execute(sql);
    }
    int GoodsQty(int id) { return Rows(Q("select QTY from goods where ID = %1").arg(id)).value(0).toInt(); }

    // "Добавить в Журнал..." (or the post action on new rows) answered with a new journal.
    static TDialogStep NewJournal(const QString& docNo, const QString& docName) {
        return [docNo, docName](QDialog& dialog) {
            auto* post = qobject_cast<TfrmPost*>(&dialog);
            if (!post) return false;
            post->edDocNo()->setText(docNo);
            post->edDocName()->setText(docName);
            return true;
        };
    }
    static TDialogStep Choose() {
        return [](QDialog&) { return true; };
    }
    // The journal list chosen from, its column "Учет" read first (each journal's status, as the
    // list shows it, into `statuses`).
    static TDialogStep ChooseReading(QStringList& statuses) {
        return [&statuses](QDialog& dialog) {
            auto* list = qobject_cast<TfrmMDDocs*>(&dialog);
            if (!list) return false;
            const QAbstractItemModel* model = list->Grid()->model();
            statuses.clear();
            if (model->headerData(0, Qt::Horizontal).toString() != Q("Учет")) return false;
            for (int row = 0; row < model->rowCount(); ++row)
                statuses << model->index(row, 0).data().toString();
            return true;
        };
    }
    QString StatusLine(TfrmMDBrowser& form) const { return form.DoGetHandler()->StatusText(); }

    static void Run(TfrmMDBrowser& form, TMDJournalCommand command) {
        QAction* action = form.Actions().JournalAction(command);
        ASSERT_TRUE(action->isVisible()) << "journal command " << command << " hidden";
        action->trigger();
    }
};

TEST_P(MDJournalsServer, PostingDerivesTheMovementsJournalAndUnpostingTakesEverythingBack) {
    TfrmMDBrowser* form = Open(DemoReceiptsNode);
    ASSERT_NE(form, nullptr);
    form->show();
    ASSERT_NE(form->Journals().JournalPanel(), nullptr);
    EXPECT_TRUE(form->Journals().JournalPanel()->isVisible());
    EXPECT_EQ(form->Journals().JournalPanel()->edDocName()->text(), RSJournalNewRows);
    TQzADOClientDataSet& receipts = form->cdsMDBrowser();
    EXPECT_EQ(receipts.RecordCount(), 2);
    EXPECT_EQ(form->Journals().cdsMDDocs().RecordCount(), 0);
    const int paper = GoodsQty(4);
    const int notebooks = GoodsQty(5);

    // Both new rows into a new journal whose number and note hold apostrophes.
    steps.push_back(NewJournal(DocNo, DocName));
    Run(*form, jcAddToJournal);
    EXPECT_EQ(dialogs, QStringList{Q("frmPost")});
    EXPECT_EQ(receipts.RecordCount(), 0) << "the form shows the new rows again";
    ASSERT_EQ(form->Journals().cdsMDDocs().RecordCount(), 1);
    const QString journal = form->Journals().cdsMDDocs().FieldByName(Q("ID"))->AsString();
    EXPECT_EQ(Rows(Q("select DOCNO, DOCNAME, POSTSTATUS, OWNER from MDDOCS")),
              QStringList{DocNo + u'|' + DocName + Q("|0|ivanova")});
    EXPECT_EQ(Rows(Q("select POSTID from receipts")), (QStringList{journal, journal}));

    // "Открыть Журнал..." and the console's post action; the list words each journal's status.
    QStringList statuses;
    steps.push_back(ChooseReading(statuses));
    Run(*form, jcOpenJournal);
    EXPECT_EQ(statuses, QStringList{RSJournalNotPosted});
    EXPECT_EQ(StatusLine(*form), QString());
    EXPECT_EQ(form->Journals().GetPostIDStr(), journal);
    EXPECT_EQ(receipts.RecordCount(), 2);
    EXPECT_EQ(form->Journals().JournalPanel()->edDocNo()->text(), DocNo);
    EXPECT_EQ(form->Journals().JournalPanel()->edDocNo()->toolTip(),
              RSJournalHint.arg(DocName, form->Journals().cdsMDDocs().FieldByName(Q("POSTDATE"))->AsString(),
                                RSJournalNotPosted));
    form->DoGetHandler()->DoActionExecute(actPostData);
    EXPECT_EQ(GoodsQty(4), paper + 50);
    EXPECT_EQ(GoodsQty(5), notebooks + 20);
    // The window's status line says what was posted.
    EXPECT_EQ(StatusLine(*form), Q("Журнал «") + DocNo + Q("» учтен."));
    EXPECT_EQ(form->Journals().GetPostStatus(), dpsPosted);
    EXPECT_TRUE(receipts.ReadOnly()) << "a posted journal shows its rows read-only";
    EXPECT_EQ(form->Actions().JournalAction(jcPost)->text(), Q("Отменить учет"));
    EXPECT_EQ(form->Journals().DocStatus(), RSJournalPosted);
    const QStringList derived =
        Rows(Q("select ID, DOCNO, POSTSTATUS, MDTABLES_ID from MDDOCS where PARENT_ID = '%1'").arg(journal));
    ASSERT_EQ(derived.size(), 1);
    const QString moves = derived[0].section(u'|', 0, 0);
    EXPECT_EQ(derived[0].section(u'|', 1), DocNo + Q("|1|") + GUIDToString(DemoGoodsMovesNode));
    EXPECT_EQ(Rows(Q("select MOVE_ID, GOODS, QTY, POSTID from goods_moves order by GOODS")),
              (QStringList{PaperReceipt + Q("|4|50|") + moves, NotebookReceipt + Q("|5|20|") + moves}));

    // The movements open in their own window, keyed by MOVE_ID; the derived journal is not
    // unposted there.
    TfrmMDBrowser* movements = Open(DemoGoodsMovesNode);
    ASSERT_NE(movements, nullptr);
    ASSERT_EQ(movements->Journals().cdsMDDocs().RecordCount(), 1);
    steps.push_back(ChooseReading(statuses));
    Run(*movements, jcOpenJournal);
    EXPECT_EQ(statuses, QStringList{RSJournalPosted});
    EXPECT_EQ(movements->cdsMDBrowser().RecordCount(), 2);
    EXPECT_FALSE(movements->Actions().JournalAction(jcPost)->isVisible())
        << "the sellers do not post movements";
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        movements->Journals().DoPostCurrentDoc();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSJournalUnpostDenied);
    }
    {
        TQzConnectionBroker broker;
        broker.SetBusinessModule(MDBrowserBusinessModule);
        TParams call;
        call.CreateParam(TFieldType::ftString, Q("ID"), TParamType::ptInput)->SetAsString(moves);
        call.CreateParam(TFieldType::ftInteger, Q("POST"), TParamType::ptInput)->SetAsInteger(0);
        Variant result;
        EXPECT_FALSE(broker.ExecAppServerProc(MDPostJournalProcName, &call, result));
        EXPECT_EQ(result.ToString(), RSJournalUnpostDenied);
    }
    EXPECT_EQ(Rows(Q("select count(*) from goods_moves")), QStringList{Q("2")});

    // Unposting the receipts' journal, once the user said yes, takes the quantities, the movements
    // and their journal away; a no leaves it posted.
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Нет"))});
        form->DoGetHandler()->DoActionExecute(actPostData);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text,
                  QString(RSJournalUnpostAsk.arg(Q("«") + DocNo + Q("»"))).replace(u'\r', u'\n'));
    }
    EXPECT_EQ(GoodsQty(4), paper + 50);
    EXPECT_EQ(form->Journals().GetPostStatus(), dpsPosted);
    EXPECT_EQ(StatusLine(*form), QString()) << "nothing was done";
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        form->DoGetHandler()->DoActionExecute(actPostData);
    }
    EXPECT_EQ(StatusLine(*form), Q("Учет журнала «") + DocNo + Q("» отменен."));
    EXPECT_EQ(GoodsQty(4), paper);
    EXPECT_EQ(GoodsQty(5), notebooks);
    EXPECT_EQ(form->Journals().GetPostStatus(), dpsNotPosted);
    EXPECT_FALSE(receipts.ReadOnly());
    EXPECT_EQ(Rows(Q("select count(*) from goods_moves")), QStringList{Q("0")});
    EXPECT_EQ(Rows(Q("select ID from MDDOCS")), QStringList{journal});

    // "Отменить Журнал": the rows return to new rows and the journal goes.
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        Run(*form, jcCloseJournal);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSJournalCancelAsk);
    }
    EXPECT_FALSE(form->Journals().JournalOpen());
    EXPECT_EQ(receipts.RecordCount(), 2);
    EXPECT_EQ(Rows(Q("select count(*) from MDDOCS")), QStringList{Q("0")});
    EXPECT_EQ(Rows(Q("select POSTID from receipts")), (QStringList{NullJournal, NullJournal}));
}

// The rows the user sees are the rows that move: under a filter only those shown, and rows of
// others never, whatever owner the client names.
TEST_P(MDJournalsServer, AddingToAJournalMovesOnlyTheRowsShownToTheSession) {
    // A new row of the other seller, which ivanova never sees.
    const QString others = Q("{5B0E1F2A-3C4D-4E5F-8A6B-7C8D9E0F1A03}");
    Execute(Q("insert into receipts (ID, GOODS, QTY, OWNER, POSTID) values ('%1', 1, 5, 'smirnov', '%2')")
                .arg(others, NullJournal));
    TfrmMDBrowser* form = Open(DemoReceiptsNode);
    ASSERT_NE(form, nullptr);
    TQzADOClientDataSet& receipts = form->cdsMDBrowser();
    ASSERT_EQ(receipts.RecordCount(), 2);
    TMDBrowserItem* master = form->Items().GetItem(0);
    master->SetFilter(Q("GOODS = 4"));
    master->SetFiltered(true);
    ASSERT_EQ(receipts.RecordCount(), 1);

    steps.push_back(NewJournal(Q("П-2"), QString()));
    Run(*form, jcAddToJournal);
    const QString journal = Rows(Q("select ID from MDDOCS")).value(0);
    ASSERT_FALSE(journal.isEmpty());
    EXPECT_EQ(Rows(Q("select ID, POSTID from receipts order by ID")),
              (QStringList{PaperReceipt + u'|' + journal, NotebookReceipt + u'|' + NullJournal,
                           others + u'|' + NullJournal}));

    // Called by hand: the other seller's key with "admin" or "%" as owner moves nothing.
    TQzConnectionBroker broker;
    broker.SetBusinessModule(MDBrowserBusinessModule);
    for (const QString& owner : {Q("admin"), Q("%")}) {
        TParams call;
        const auto text = [&call](const char* name, const QString& value) {
            call.CreateParam(TFieldType::ftString, Q(name), TParamType::ptInput)->SetAsString(value);
        };
        text("NODE", GUIDToString(DemoReceiptsNode));
        text("ID", journal);
        text("OLDID", NullJournal);
        text("KEYS", others);
        text("OWNER", owner);
        Variant result;
        const bool done = broker.ExecAppServerProc(MDAddToJournalProcName, &call, result);
        if (owner == u"%") EXPECT_FALSE(done);
        EXPECT_EQ(Rows(Q("select OWNER, POSTID from receipts where ID = '%1'").arg(others)),
                  QStringList{Q("smirnov|") + NullJournal})
            << owner.toStdString();
    }

    // The rest of the new rows go into the journal picked from the list.
    master->SetFiltered(false);
    ASSERT_EQ(receipts.RecordCount(), 1);
    steps.push_back([](QDialog& dialog) {
        auto* post = qobject_cast<TfrmPost*>(&dialog);
        if (!post) return false;
        post->DocNoButton()->click();
        return !post->edID()->text().isEmpty() && post->edDocNo()->isReadOnly();
    });
    steps.push_back(Choose()); // the journal list of the pick button
    Run(*form, jcAddToJournal);
    EXPECT_EQ(dialogs.mid(1), (QStringList{Q("frmPost"), Q("frmMDDocs")}));
    EXPECT_EQ(Rows(Q("select POSTID from receipts where ID = '%1'").arg(NotebookReceipt)),
              QStringList{journal});
    EXPECT_EQ(Rows(Q("select count(*) from MDDOCS")), QStringList{Q("1")});
}

TEST_P(MDJournalsServer, RefusedCommandsLeaveNothingBehind) {
    // The second posting procedure fails (a movement of that key is there already): the journal
    // made by the post action on new rows, its rows and the first procedure's quantities go too.
    Execute(
        Q("insert into goods_moves (MOVE_ID, GOODS, QTY, OWNER, POSTID) values ('%1', 4, 1, 'ivanova', '%2')")
            .arg(PaperReceipt, NullJournal));
    TfrmMDBrowser* form = Open(DemoReceiptsNode);
    ASSERT_NE(form, nullptr);
    const int paper = GoodsQty(4);
    steps.push_back([](QDialog& dialog) {
        auto* post = qobject_cast<TfrmPost*>(&dialog);
        if (!post || !post->cbPost()->isChecked() || post->cbPost()->isEnabled()) return false;
        post->edDocNo()->setText(Q("П-3"));
        return true;
    });
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        form->DoGetHandler()->DoActionExecute(actPostData);
        EXPECT_EQ(answers.Requests().size(), 1u) << "the server's reason is shown";
    }
    EXPECT_EQ(GoodsQty(4), paper);
    EXPECT_EQ(Rows(Q("select count(*) from MDDOCS")), QStringList{Q("0")});
    EXPECT_EQ(Rows(Q("select POSTID from receipts")), (QStringList{NullJournal, NullJournal}));
    EXPECT_EQ(form->cdsMDBrowser().RecordCount(), 2);

    // The sellers do not post movements by hand: the window hides it and the server refuses it.
    TfrmMDBrowser* movements = Open(DemoGoodsMovesNode);
    ASSERT_NE(movements, nullptr);
    EXPECT_FALSE(movements->Actions().JournalAction(jcPost)->isVisible());
    TQzConnectionBroker broker;
    broker.SetBusinessModule(MDBrowserBusinessModule);
    TParams call;
    call.CreateParam(TFieldType::ftString, Q("NODE"), TParamType::ptInput)
        ->SetAsString(GUIDToString(DemoGoodsMovesNode));
    call.CreateParam(TFieldType::ftString, Q("KEYS"), TParamType::ptInput)->SetAsString(PaperReceipt);
    call.CreateParam(TFieldType::ftString, Q("OLDID"), TParamType::ptInput)->SetAsString(NullJournal);
    call.CreateParam(TFieldType::ftInteger, Q("POST"), TParamType::ptInput)->SetAsInteger(1);
    Variant result;
    EXPECT_FALSE(broker.ExecAppServerProc(MDAddToJournalProcName, &call, result));
    EXPECT_EQ(result.ToString(), RSJournalPostDenied);
    EXPECT_EQ(Rows(Q("select count(*) from MDDOCS")), QStringList{Q("0")});
    EXPECT_EQ(Rows(Q("select POSTID from goods_moves")), QStringList{NullJournal});
}

// "Назначить владельца" on the movements, keyed by MOVE_ID: the rows shown and the journal go to
// the user picked, and the seller's window shows new rows.
TEST_P(MDJournalsServer, AnOwnerIsAssignedByTheNodesOwnKeyField) {
    Execute(Q("insert into goods_moves (MOVE_ID, GOODS, QTY, OWNER, POSTID) values ('M-1', 4, 3, 'ivanova', "
              "'%1')")
                .arg(NullJournal));
    Execute(Q("insert into goods_moves (MOVE_ID, GOODS, QTY, OWNER, POSTID) values ('M-2', 5, 4, 'ivanova', "
              "'%1')")
                .arg(NullJournal));
    // The window tells a new owner (its script decides how): "_NotifyUser_" and action 8.
    auto* node = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoGoodsMovesNode));
    ASSERT_NE(node, nullptr);
    for (const char* name : {"_PostNotify_", "_NotifyUser_"})
        node->Params()->CreateParamEx(TFieldType::ftString, Q(name), QString(), QString(), poHidden,
                                      TParamType::ptInput);
    TfrmMDBrowser* movements = Open(DemoGoodsMovesNode);
    ASSERT_NE(movements, nullptr);
    ASSERT_EQ(movements->cdsMDBrowser().RecordCount(), 2);
    EXPECT_TRUE(movements->PostNotify);
    int notified = 0;
    auto afterAction = std::move(movements->DoGetHandler()->OnAfterActionExecute);
    movements->DoGetHandler()->OnAfterActionExecute = [&](TQzFormEventHandler& handler, TConsoleAction action,
                                                          Variant& params) {
        if (action == actSendAsAttachment) ++notified;
        if (afterAction) afterAction(handler, action, params);
    };
    steps.push_back(NewJournal(Q("Д-1"), QString()));
    Run(*movements, jcAddToJournal);
    const QString journal = Rows(Q("select ID from MDDOCS")).value(0);
    EXPECT_EQ(Rows(Q("select POSTID from goods_moves order by MOVE_ID")), (QStringList{journal, journal}));
    steps.push_back(Choose());
    Run(*movements, jcOpenJournal);
    ASSERT_EQ(movements->cdsMDBrowser().RecordCount(), 2);

    steps.push_back([movements](QDialog& dialog) {
        return qobject_cast<TfrmSvrUsers*>(&dialog) &&
               movements->Journals().OwnerUsers().Locate(Q("name"), Variant(Q("smirnov")), loCaseInsensitive);
    });
    Run(*movements, jcSetOwner);
    EXPECT_EQ(Rows(Q("select MOVE_ID, OWNER, POSTID from goods_moves order by MOVE_ID")),
              (QStringList{Q("M-1|smirnov|") + journal, Q("M-2|smirnov|") + journal}));
    EXPECT_EQ(Rows(Q("select OWNER from MDDOCS")), QStringList{Q("smirnov")});
    EXPECT_FALSE(movements->Journals().JournalOpen()) << "the journal went to the other seller";
    EXPECT_EQ(movements->Journals().cdsMDDocs().RecordCount(), 0);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(movements->cdsMDBrowser().Params().FindParam(Q("_NotifyUser_"))->AsString(), Q("smirnov"));
    movements->DoGetHandler()->OnAfterActionExecute = std::move(afterAction);
}

// "Учесть все Журналы", "Обновить все учтенные Журналы", "Отменить учет всех Журналов", then a
// journal's properties and its deletion.
TEST_P(MDJournalsServer, CommandsOverEveryJournalThenPropertiesAndDeletion) {
    TfrmMDBrowser* form = Open(DemoReceiptsNode);
    ASSERT_NE(form, nullptr);
    TQzADOClientDataSet& receipts = form->cdsMDBrowser();
    const int paper = GoodsQty(4);
    const int notebooks = GoodsQty(5);
    TMDBrowserItem* master = form->Items().GetItem(0);
    master->SetFilter(Q("GOODS = 4"));
    master->SetFiltered(true);
    steps.push_back(NewJournal(Q("А-1"), QString()));
    Run(*form, jcAddToJournal);
    master->SetFiltered(false);
    steps.push_back(NewJournal(Q("Б-2"), QString()));
    Run(*form, jcAddToJournal);
    ASSERT_EQ(form->Journals().cdsMDDocs().RecordCount(), 2);
    const auto derived = [this] {
        return Rows(Q("select ID from MDDOCS where PARENT_ID is not null order by ID"));
    };

    Run(*form, jcPostAll);
    EXPECT_EQ(StatusLine(*form), Q("Учтено журналов: 2."));
    EXPECT_EQ(GoodsQty(4), paper + 50);
    EXPECT_EQ(GoodsQty(5), notebooks + 20);
    EXPECT_EQ(Rows(Q("select POSTSTATUS from MDDOCS where PARENT_ID is null")),
              (QStringList{Q("1"), Q("1")}));
    EXPECT_FALSE(form->Journals().JournalOpen());
    EXPECT_FALSE(receipts.ReadOnly()) << "the form stays on new rows, editable";
    const QStringList firstMoves = derived();
    ASSERT_EQ(firstMoves.size(), 2);

    Run(*form, jcRepostAll);
    EXPECT_EQ(StatusLine(*form), Q("Обновлено учтенных журналов: 2."));
    EXPECT_EQ(GoodsQty(4), paper + 50);
    EXPECT_EQ(GoodsQty(5), notebooks + 20);
    const QStringList secondMoves = derived();
    EXPECT_EQ(secondMoves.size(), 2);
    EXPECT_NE(secondMoves, firstMoves) << "posting again derives the movements' journals anew";
    EXPECT_EQ(Rows(Q("select count(*) from goods_moves")), QStringList{Q("2")});

    Run(*form, jcUnpostAll);
    EXPECT_EQ(StatusLine(*form), Q("Отменен учет журналов: 2."));
    EXPECT_EQ(GoodsQty(4), paper);
    EXPECT_EQ(GoodsQty(5), notebooks);
    EXPECT_TRUE(derived().isEmpty());
    EXPECT_EQ(Rows(Q("select count(*) from goods_moves")), QStringList{Q("0")});

    // The journal "А-1" renamed in its properties, then deleted with its row. The list of the
    // journals opens with every caption whole.
    QStringList cut;
    steps.push_back([form, &cut](QDialog& list) {
        cut = journey::CheckWindowLayout(&list);
        // The dates of posting show whole, with their time.
        if (auto* grid = list.findChild<QTableView*>(QStringLiteral("Grid")))
            for (int column = 0; column < grid->model()->columnCount(); ++column) {
                if (grid->model()->headerData(column, Qt::Horizontal).toString() != Q("Дата учета")) continue;
                for (int row = 0; row < grid->model()->rowCount(); ++row) {
                    const QModelIndex date = grid->model()->index(row, column);
                    if (grid->sizeHintForIndex(date).width() > grid->columnWidth(column))
                        cut << Q("дата учета обрезана: ") + date.data().toString();
                }
            }
        list.hide();
        return form->Journals().cdsMDDocs().Locate(Q("DOCNO"), Variant(Q("А-1")), 0);
    });
    Run(*form, jcOpenJournal);
    EXPECT_EQ(cut.join(u'\n').toStdString(), "");
    ASSERT_EQ(receipts.RecordCount(), 1);
    steps.push_back([](QDialog& dialog) {
        auto* props = qobject_cast<TfrmDocProps*>(&dialog);
        if (!props || props->edStatus()->text() != RSJournalNotPosted) return false;
        props->edDocNo()->setText(Q("А-1 'бис'"));
        return true;
    });
    Run(*form, jcJournalProps);
    EXPECT_EQ(Rows(Q("select DOCNO from MDDOCS order by DOCNO")), (QStringList{Q("А-1 'бис'"), Q("Б-2")}));
    EXPECT_EQ(form->Journals().JournalPanel()->edDocNo()->text(), Q("А-1 'бис'"));
    {
        TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
        Run(*form, jcDeleteJournal);
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, RSJournalDeleteAsk);
    }
    EXPECT_FALSE(form->Journals().JournalOpen());
    EXPECT_EQ(Rows(Q("select ID from receipts")), QStringList{NotebookReceipt});
    EXPECT_EQ(Rows(Q("select DOCNO from MDDOCS")), QStringList{Q("Б-2")});
}

INSTANTIATE_TEST_SUITE_P(SQLite, MDJournalsServer, ::testing::Values(TSqlEngine::SQLite));
INSTANTIATE_TEST_SUITE_P(PostgreSQL, MDJournalsServer, ::testing::Values(TSqlEngine::PostgreSQL));

} // namespace
