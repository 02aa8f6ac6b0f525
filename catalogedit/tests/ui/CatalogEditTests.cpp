// The catalog editor against the real ServerHost of a demo site: a catalog opened under the
// server's lock, what another console is told meanwhile, the locks of new catalogs and copies,
// saves the server refuses, and who may write a catalog at all.

#include "CatalogEditSite.h"

#include "support/EventLoopWait.h"
#include "support/ModalDriver.h"
#include "support/WindowLayoutCheck.h"

#include <Cockpit.h>
#include <ContentsPane.h>

#include <catalog/QzContents.h>
#include <catalogui/ContentsClasses.h>
#include <catalogui/QzVirtualTree.h>
#include <catalogui/fraTreeViewPageUnit.h>
#include <catalogui/frmContentsProps.h>
#include <catalogui/frmEditModule.h>
#include <corelib/ContentsIntf.h>
#include <coreui/QzBtnsPnl.h>
#include <dataclient/QzDBClient.h>
#include <widgets/BarManager.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString ChangedQuestion = U("Содержание приложения '%1' было изменено.\n Сохранить изменения?");
const QString CatalogReadOnlyAdvice =
    U("Приложение открыто здесь только для чтения: изменения можно сохранить под "
      "другим именем командой «Сохранить как...».");
const QString CatalogReadOnlyText =
    U("Только для чтения. %1 Изменения можно сохранить командой «Сохранить как...».");
const QString CatalogLostChangedQuestion =
    U("Приложение %1 открыто здесь только для чтения, а его содержание было "
      "изменено.\nСохранить изменения под другим именем?");

// Answers the file-name dialog of a new name with `typed`.
void NameTheCatalog(const QString& typed) {
    WhenModal([typed](QWidget* window) {
        auto* edit = window->findChild<QLineEdit*>(U("edFileName"));
        ASSERT_NE(edit, nullptr);
        edit->setText(typed);
        PressButton(window, U("OK"));
    });
}

// The node captioned `caption` of the tree's catalog; nullptr when none.
TCustomQzNode* NodeCaptioned(TQzVirtualTree* tree, const QString& caption) {
    auto* catalog = dynamic_cast<TCustomQzContents*>(tree->GetSourceTree());
    for (TCustomQzContentNode* node = catalog ? catalog->GetFirst() : nullptr; node; node = catalog->GetNext(node))
        if (node->GetText() == caption) return node;
    return nullptr;
}

class CatalogEditLocksServer : public CatalogEditSite {};
class CatalogEditSaveServer : public CatalogEditSite {};
class CatalogWriteRights : public CatalogEditSite {};

TEST_F(CatalogEditLocksServer, TheSecondOpeningIsRefusedUntilTheFirstCloses) {
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    ShowEditorPage();
    EXPECT_TRUE(PageEmpty());
    TOtherConsole other(site, port, U("admin"), AdminPassword);

    // This console opens the shop's catalog from the catalogs the server lets it edit.
    Open(ShopFile);
    EXPECT_EQ(offered, (QStringList{ShopFile, SampleFile}));
    EXPECT_FALSE(PageEmpty());
    EXPECT_TRUE(CatalogCaptions().contains(U("Товары")));
    EXPECT_EQ(other.LockedNames(), QStringList{ShopFile});

    // The other console is refused and told why, in the words this console left with its lock.
    QString message = LockMessageOf(ShopFile);
    EXPECT_FALSE(other.Lock(ShopFile, message));
    EXPECT_EQ(message, LockMessageOf(ShopFile));

    // Closed here, the catalog is free again.
    ASSERT_TRUE(Run(U("actCloseContent")));
    EXPECT_TRUE(PageEmpty());
    EXPECT_EQ(other.LockedNames(), QStringList());

    // Now the other console has it. It is the administrator's own other session: asked whether
    // to take the catalog over, "Нет" leaves it there, and this console is refused with the
    // lock's message and loads nothing.
    message = LockMessageOf(ShopFile);
    ASSERT_TRUE(other.Lock(ShopFile, message));
    Answer({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
    Open(ShopFile);
    EXPECT_EQ(BoxTexts(), (QStringList{TakeOverQuestionOf(ShopFile), LockMessageOf(ShopFile)}));
    EXPECT_TRUE(PageEmpty());
    EXPECT_FALSE(Command(U("actContentsSave"))->isEnabled());
    EXPECT_EQ(other.LockedNames(), QStringList{ShopFile});

    // "Да" takes it over: the catalog opens here.
    Answer({TQzDialogAnswer::Press(U("Да"))});
    Open(ShopFile);
    EXPECT_EQ(BoxTexts().size(), 3);
    EXPECT_FALSE(PageEmpty());
    EXPECT_EQ(other.LockedNames(), QStringList{ShopFile});
    ASSERT_TRUE(Run(U("actCloseContent")));
    EXPECT_EQ(other.LockedNames(), QStringList());
}

TEST_F(CatalogEditLocksServer, ALockGoesWithItsSessionAndAnotherUsersIsNotTakenOver) {
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    ShowEditorPage();
    TOtherConsole watcher(site, port, U("admin"), AdminPassword);

    // A seller's lock is not the administrator's to take over: refused at once.
    {
        TOtherConsole seller(site, port, U("ivanova"), UserPassword);
        QString message = LockMessageOf(ShopFile);
        ASSERT_TRUE(seller.Lock(ShopFile, message));
        Answer({TQzDialogAnswer::Enter()});
        Open(ShopFile);
        EXPECT_EQ(BoxTexts(), QStringList{LockMessageOf(ShopFile)});
        EXPECT_TRUE(PageEmpty());
    }
    // That console is gone (its connection closed): its lock went with its session, and the
    // catalog opens here without a question.
    ASSERT_TRUE(WaitFor([&] { return watcher.LockedNames().isEmpty(); }));
    Open(ShopFile);
    EXPECT_EQ(BoxTexts().size(), 1);
    EXPECT_FALSE(PageEmpty());
    EXPECT_EQ(watcher.LockedNames(), QStringList{ShopFile});

    // Logged out, this console leaves nothing locked.
    console->Disconnect();
    EXPECT_EQ(watcher.LockedNames(), QStringList());
}

TEST_F(CatalogEditLocksServer, ALoadThatDeliversNothingLeavesNoLock) {
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    ShowEditorPage();
    // The server listed the catalog; its file is empty by the time it is opened.
    ASSERT_TRUE(QFile(site.Path(U("Contents/Shop.svr"))).resize(0));
    Open(ShopFile);
    EXPECT_TRUE(PageEmpty());
    EXPECT_EQ(BoxTexts(), QStringList());
    TOtherConsole other(site, port, U("admin"), AdminPassword);
    EXPECT_EQ(other.LockedNames(), QStringList());
}

TEST_F(CatalogEditLocksServer, ANewCatalogReleasesTheOldLockAndLocksItsFirstSave) {
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    ShowEditorPage();
    TOtherConsole other(site, port, U("ivanova"), UserPassword);
    Open(ShopFile);

    // A new catalog in place of the shop's: the shop's catalog is free for others.
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmContentsProps*>(window);
        ASSERT_NE(dialog, nullptr);
        dialog->edCaption()->setText(U("Склад"));
        dialog->ButtonsPanel()->ButtonControl(0)->click();
    });
    ASSERT_TRUE(Run(U("actNewContents")));
    EXPECT_FALSE(PageEmpty());
    EXPECT_EQ(CatalogCaptions(), QStringList());
    EXPECT_EQ(other.LockedNames(), QStringList());

    // Its first save asks for a name; the other console is about to write that name, so nothing
    // is written and the catalog keeps its changes.
    QString message = LockMessageOf(U("Sklad.svr"));
    ASSERT_TRUE(other.Lock(U("SKLAD.SVR"), message));
    Answer({TQzDialogAnswer::Enter()});
    NameTheCatalog(U("Sklad"));
    ASSERT_TRUE(Run(U("actContentsSave")));
    EXPECT_EQ(BoxTexts(), QStringList{LockMessageOf(U("Sklad.svr"))});
    EXPECT_FALSE(QFileInfo::exists(site.Path(U("Contents/Sklad.svr"))));

    // Free again, the name is locked for this console and the catalog written; the server offers
    // it for editing at once.
    other.Unlock(U("SKLAD.SVR"));
    NameTheCatalog(U("Sklad"));
    ASSERT_TRUE(Run(U("actContentsSave")));
    ASSERT_TRUE(QFileInfo::exists(site.Path(U("Contents/Sklad.svr"))));
    TQzContents saved;
    saved.LoadFromFile(site.Path(U("Contents/Sklad.svr")));
    EXPECT_EQ(saved.GetCaption(), U("Склад"));
    EXPECT_EQ(other.LockedNames(), QStringList{U("SKLAD.SVR")});
    EXPECT_TRUE(
        TOtherConsole(site, port, U("admin"), AdminPassword).EditableCatalogs().contains(U("SKLAD.SVR")));

    // Saved, it closes without a question and lets its name go.
    ASSERT_TRUE(Run(U("actCloseContent")));
    EXPECT_EQ(BoxTexts().size(), 1);
    EXPECT_EQ(other.LockedNames(), QStringList());
}

TEST_F(CatalogEditSaveServer, ARefusedSaveKeepsTheEditsAndTheModifiedMark) {
    // The shop's catalog file is a link to a file outside the catalogs folder: the server reads
    // the catalog through it and refuses to write through it.
    const QString outside = site.Path(U("Shared/Shop.svr"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(outside).path()));
    ASSERT_TRUE(QFile::rename(site.Path(U("Contents/Shop.svr")), outside));
    ASSERT_TRUE(QFile::link(outside, site.Path(U("Contents/Shop.svr"))));
    const QByteArray original = site.Read(U("Shared/Shop.svr"));
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    ShowEditorPage();
    Open(ShopFile);

    // A node renamed on the page.
    TCustomQzNode* goods = NodeCaptioned(Tree(), U("Товары"));
    ASSERT_NE(goods, nullptr);
    Tree()->FocusByQzNode(goods);
    ASSERT_TRUE(Run(U("actNodeRename")));
    ASSERT_TRUE(Tree()->Model().setData(Tree()->currentIndex(), U("Каталог товаров")));

    // The server refuses the save: the user is told why, and nothing changes on either side.
    Answer({TQzDialogAnswer::Enter()});
    ASSERT_TRUE(Run(U("actContentsSave")));
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_TRUE(BoxTexts().at(0).startsWith(U("Ошибка сохранения.\n"))) << BoxTexts().at(0).toStdString();
    EXPECT_TRUE(BoxTexts().at(0).contains(U("Недопустимое имя файла"))) << BoxTexts().at(0).toStdString();
    EXPECT_EQ(site.Read(U("Shared/Shop.svr")), original);
    EXPECT_TRUE(CatalogCaptions().contains(U("Каталог товаров")));

    // Still modified: closing asks first, and "Отмена" keeps the catalog open.
    Answer({TQzDialogAnswer::Press(U("Отмена"))});
    ASSERT_TRUE(Run(U("actCloseContent")));
    EXPECT_EQ(BoxTexts().last(), ChangedQuestion.arg(U("Магазин")));
    EXPECT_FALSE(PageEmpty());

    // Logging out asks once; the save fails again, so the catalog stays open with its edits; its
    // lock ended with the session, and the next connect takes it again, the edits still there
    // to be saved.
    Answer({TQzDialogAnswer::Press(U("Да")), TQzDialogAnswer::Enter()});
    console->Disconnect();
    ASSERT_EQ(BoxTexts().size(), 4);
    EXPECT_EQ(BoxTexts().at(2), ChangedQuestion.arg(U("Магазин")));
    EXPECT_TRUE(BoxTexts().at(3).startsWith(U("Ошибка сохранения.")));
    EXPECT_TRUE(CatalogCaptions().contains(U("Каталог товаров")));
    TOtherConsole other(site, port, U("admin"), AdminPassword);
    EXPECT_EQ(other.LockedNames(), QStringList());
    console->ConnectToServer(U("Демо"));
    ASSERT_TRUE(console->IsConnected());
    ShowEditorPage();
    EXPECT_FALSE(PageEmpty());
    EXPECT_TRUE(CatalogCaptions().contains(U("Каталог товаров")));
    EXPECT_EQ(BoxTexts().size(), 4);
    EXPECT_EQ(other.LockedNames(), QStringList{ShopFile});
}

// The catalog is taken over by the administrator's other console, or its lock released from the
// lock list: the save here is refused with who holds it now, nothing is written, the catalog is
// read-only here; the other console saves what it saw; "Сохранить как..." keeps these edits.
TEST_F(CatalogEditSaveServer, ACatalogWhoseLockWasLostIsReadOnlyAndSavedOnlyAsACopy) {
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    ShowEditorPage();
    const QByteArray original = site.Read(U("Contents/Shop.svr"));
    for (const bool takenOver : {true, false}) {
        SCOPED_TRACE(takenOver ? "taken over" : "released");
        TOtherConsole other(site, port, U("admin"), AdminPassword);
        Open(ShopFile);
        if (takenOver) {
            // What the other console's editor does on "Да" to its question.
            other.Unlock(ShopFile);
            QString message = LockMessageOf(ShopFile);
            ASSERT_TRUE(other.Lock(ShopFile, message));
        } else {
            ASSERT_TRUE(other.ReleaseFromLockList(ShopFile));
        }
        TCustomQzNode* goods = NodeCaptioned(Tree(), U("Товары"));
        ASSERT_NE(goods, nullptr);
        Tree()->FocusByQzNode(goods);
        ASSERT_TRUE(Run(U("actNodeRename")));
        ASSERT_TRUE(Tree()->Model().setData(Tree()->currentIndex(), U("Каталог товаров")));

        const int before = int(BoxTexts().size());
        Answer({TQzDialogAnswer::Enter()});
        ASSERT_TRUE(Run(U("actContentsSave")));
        ASSERT_EQ(BoxTexts().size(), before + 1);
        const QString holder =
            takenOver
                ? U("Приложение SHOP.SVR открыто для редактирования в другом сеансе пользователя admin: "
                    "сохранение отклонено.")
                : U("Приложение SHOP.SVR не открыто для редактирования в этом сеансе (блокировка снята или "
                    "не "
                    "была взята): сохранение отклонено.");
        EXPECT_EQ(BoxTexts().last(), holder + u'\n' + CatalogReadOnlyAdvice);
        EXPECT_EQ(site.Read(U("Contents/Shop.svr")), original);
        // Read-only here, marked so; only a copy can be saved.
        auto* mark = Frame()->findChild<QLabel*>(U("lblReadOnly"));
        ASSERT_NE(mark, nullptr);
        EXPECT_FALSE(mark->isHidden());
        EXPECT_EQ(mark->text(), CatalogReadOnlyText.arg(holder));
        EXPECT_FALSE(Command(U("actContentsSave"))->isEnabled());
        EXPECT_FALSE(Command(U("actContentsProps"))->isEnabled());
        EXPECT_TRUE(Command(U("actCntSaveAs"))->isEnabled());

        // The other console saves what it saw: its write is the one the server keeps.
        if (takenOver) EXPECT_TRUE(other.PutCatalog(ShopFile, original));

        // Closing asks to keep the edits as a copy; "Да" names it, and the copy holds them.
        const QString copy = takenOver ? U("Перехват") : U("Снятие");
        Answer({TQzDialogAnswer::Press(U("Да"))});
        NameTheCatalog(copy);
        ASSERT_TRUE(Run(U("actCloseContent")));
        EXPECT_EQ(BoxTexts().last(), CatalogLostChangedQuestion.arg(ShopFile));
        EXPECT_TRUE(PageEmpty());
        EXPECT_EQ(site.Read(U("Contents/Shop.svr")), original);
        ASSERT_TRUE(QFileInfo::exists(site.Path(U("Contents/") + copy + U(".svr"))));
        // The other console's lock is left as it is.
        EXPECT_EQ(other.LockedNames(), takenOver ? QStringList{ShopFile} : QStringList());
        Open(copy.toUpper() + U(".SVR"));
        EXPECT_TRUE(CatalogCaptions().contains(U("Каталог товаров")));
        ASSERT_TRUE(Run(U("actCloseContent")));
    }
}

TEST_F(CatalogEditSaveServer, SaveAsOntoANameLockedElsewhereWritesNothing) {
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    ShowEditorPage();
    TOtherConsole other(site, port, U("ivanova"), UserPassword);
    Open(ShopFile);
    // The dialog that asks for the name fits the screen; cancelled, it writes nothing.
    EXPECT_EQ(CheckModalWindowLayout([this] { ASSERT_TRUE(Run(U("actCntSaveAs"))); }), QStringList());

    QString message = LockMessageOf(U("Copy.svr"));
    ASSERT_TRUE(other.Lock(U("COPY.SVR"), message));
    Answer({TQzDialogAnswer::Enter()});
    NameTheCatalog(U("Copy"));
    ASSERT_TRUE(Run(U("actCntSaveAs")));
    EXPECT_EQ(BoxTexts(), QStringList{LockMessageOf(U("Copy.svr"))});
    EXPECT_FALSE(QFileInfo::exists(site.Path(U("Contents/Copy.svr"))));
    EXPECT_EQ(other.LockedNames(), (QStringList{ShopFile, U("COPY.SVR")}));

    // Once the name is free the copy is written under its own lock, and the shop's catalog is
    // let go: the editor now edits the copy.
    other.Unlock(U("COPY.SVR"));
    NameTheCatalog(U("Copy"));
    ASSERT_TRUE(Run(U("actCntSaveAs")));
    ASSERT_TRUE(QFileInfo::exists(site.Path(U("Contents/Copy.svr"))));
    EXPECT_EQ(other.LockedNames(), QStringList{U("COPY.SVR")});
    EXPECT_EQ(BoxTexts().size(), 1);
}

TEST_F(CatalogEditSaveServer, TheNameDialogKeepsBlanksAndStaysOpenOnANameTheServerHas) {
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    ShowEditorPage();
    Open(ShopFile);
    Answer({TQzDialogAnswer::Enter()});
    bool shown = false;
    WhenModal([&shown](QWidget* window) {
        shown = true;
        auto* edit = window->findChild<QLineEdit*>(U("edFileName"));
        auto* buttons = window->findChild<TQzButtonsPanel*>();
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(buttons, nullptr);
        EXPECT_FALSE(buttons->ButtonControl(0)->isEnabled());
        edit->setText(U("   "));
        EXPECT_FALSE(buttons->ButtonControl(0)->isEnabled());
        // The shop's own name, in another case: the server has it, the dialog stays.
        edit->setText(U("shop.txt"));
        ASSERT_TRUE(buttons->ButtonControl(0)->isEnabled());
        PressButton(window, U("OK"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(window->isVisible());
        edit->setText(U(" Копия "));
        PressButton(window, U("OK"));
    });
    ASSERT_TRUE(Run(U("actCntSaveAs")));
    ASSERT_TRUE(shown);
    EXPECT_EQ(BoxTexts(), QStringList{U("Файл shop.svr уже существует на Сервере.\nВведите новое имя файла.")});
    // Blanks typed around the name are the user's: only the extension changed.
    EXPECT_TRUE(QFileInfo::exists(site.Path(U("Contents/ Копия .svr"))));
}

TEST_F(CatalogWriteRights, OnlyAnAdministratorWritesACatalogAndOnlyUnderAPlainName) {
    StartServer();
    const QByteArray shop = site.Read(U("Contents/Shop.svr"));
    {
        // The seller writing the catalog directly, each way the server offers, is refused.
        TOtherConsole seller(site, port, U("ivanova"), UserPassword);
        EXPECT_EQ(seller.EditableCatalogs(), QStringList());
        const std::vector<std::pair<QString, std::vector<TDispArg>>> writes = {
            {U("PutFile"),
             {TDispArg(Variant(int(fdContents))), TDispArg(Variant(U("Shop.svr"))),
              TDispArg::ByRef(Variant::FromBytes(QByteArray("QFTC")))}},
            {U("DelFile"), {TDispArg(Variant(int(fdContents))), TDispArg(Variant(U("Shop.svr")))}},
            {U("SetSecurityData"), {TDispArg(Variant(6)), TDispArg(Variant(0)), TDispArg(Variant())}},
        };
        for (auto [method, args] : writes) {
            try {
                seller.Call(method, args);
                ADD_FAILURE() << method.toStdString() << " was not refused";
            } catch (const std::exception& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(U("разрешена только Администратору")))
                    << method.toStdString() << ": " << e.what();
            }
        }
    }
    EXPECT_EQ(site.Read(U("Contents/Shop.svr")), shop);

    // The administrator, too, writes a catalog only as one plain name of the catalogs folder.
    {
        TOtherConsole admin(site, port, U("admin"), AdminPassword);
        for (const QString& name : {U("../Shop.svr"), U("Shared/Shop.svr"), U("/tmp/Shop.svr"), U("a\nb.svr"),
                                    U("   ")}) {
            try {
                admin.PutCatalog(name, shop);
                ADD_FAILURE() << name.toStdString() << " was written";
            } catch (const std::exception& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(U("Недопустимое имя файла"))) << e.what();
            }
        }
        // Only under the catalog's lock, which this session must hold.
        try {
            admin.PutCatalog(U("SHOP.SVR"), shop);
            ADD_FAILURE() << "written without the catalog's lock";
        } catch (const EOleException& e) {
            EXPECT_EQ(e.ErrorCode(), E_LOCK_VIOLATION) << e.what();
        }
        QString message = LockMessageOf(ShopFile);
        ASSERT_TRUE(admin.Lock(ShopFile, message));
        // Names are matched ignoring case: the shop's own file is written, not a second one.
        EXPECT_TRUE(admin.PutCatalog(U("Shop.svr"), shop));
        EXPECT_FALSE(QFileInfo::exists(site.Path(U("Contents/SHOP.SVR"))));
    }

    // The seller's console has no catalog editor.
    StartConsole(U("ivanova"), UserPassword);
    EXPECT_EQ(EditorPage(), nullptr);
    EXPECT_EQ(ContentsInterface->GroupByID(U("UtilsGroup")), nullptr);
    ConsoleInterface->UpdateActionsState(nullptr);
    EXPECT_FALSE(Command(U("actContentsOpen"))->isEnabled());
}

} // namespace

namespace {

class CatalogEditPage : public CatalogEditSite {};

QStringList ActionTexts(const TBar* bar) {
    QStringList texts;
    for (int i = 0; i < bar->ItemLinks().Count(); ++i)
        if (auto* button = qobject_cast<TBarButton*>(bar->ItemLinks().Items(i)->Item()); button && button->Action())
            texts << button->Action()->text();
    return texts;
}

TEST_F(CatalogEditPage, ADoubleClickOnTheEmptyPageOpensAndAChangedCatalogAsksBeforeAnother) {
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    ShowEditorPage();
    ASSERT_TRUE(PageEmpty());
    auto* empty = Frame()->findChild<QLabel*>(U("lblEmpty"));
    ASSERT_NE(empty, nullptr);
    bool chooserShown = false;
    WhenModal([&chooserShown](QWidget* window) {
        chooserShown = true;
        auto* list = window->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        list->setCurrentRow(0);
        PressButton(window, U("OK"));
    });
    QTest::mouseDClick(empty, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(chooserShown);
    ASSERT_FALSE(PageEmpty());
    ASSERT_TRUE(CatalogCaptions().contains(U("Товары")));

    // Changed, the catalog is not given up for another without asking; "Отмена" keeps it.
    Tree()->FocusByQzNode(NodeCaptioned(Tree(), U("Товары")));
    ASSERT_TRUE(Run(U("actContentsCloneNode")));
    Answer({TQzDialogAnswer::Press(U("Отмена"))});
    ASSERT_TRUE(Run(U("actContentsOpen")));
    EXPECT_EQ(BoxTexts(), QStringList{ChangedQuestion.arg(U("Магазин"))});
    EXPECT_FALSE(PageEmpty());
    EXPECT_TRUE(CatalogCaptions().contains(U("Товары (копия)")));
    TOtherConsole other(site, port, U("admin"), AdminPassword);
    EXPECT_EQ(other.LockedNames(), QStringList{ShopFile});
}

TEST_F(CatalogEditPage, TheEditorsBarsItsAddDocumentMenuAndTheLogout) {
    StartServer();
    StartConsole(U("admin"), AdminPassword);
    TfrmContents* pane = console->ContentsPane();
    TBarManager* bars = pane->Bars();

    // The catalog pane has the editor's bar with its commands.
    const TBar* bar = nullptr;
    for (int i = 0; i < bars->BarCount(); ++i)
        if (bars->Bars(i)->Name() == U("CatalogEditID")) bar = bars->Bars(i);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Caption(), U("Редактор содержания"));
    EXPECT_EQ(ActionTexts(bar),
              (QStringList{U("Новое приложение..."), U("Открыть приложение..."), U("Свойства приложения..."),
                           U("Файлы..."), U("Источники..."), U("Копировать"), U("Импорт..."), U("Сохранить"),
                           U("Создать дистрибутив..."), U("HTML..."), U("Закрыть"), U("Выбрать модуль"), U("Дубликаты модулей"),
                           U("Найти модуль"), U("Найти провайдера"), U("Где используется"), U("Сохранить как..."),
                           U("Найти объект БД")}));

    // While the page shows, the add-document menu stands where the pane's add-file button stood.
    TBarButton* addFile = nullptr;
    for (int i = 0; i < bars->ItemCount(); ++i)
        if (auto* button = qobject_cast<TBarButton*>(bars->Items(i));
            button && button->Action() == pane->Action(U("Action_AddFile")))
            addFile = button;
    ASSERT_NE(addFile, nullptr);
    const size_t places = addFile->Links().size();
    ASSERT_GT(places, 0u);
    ShowEditorPage();
    auto* addDocument = bars->ItemByNameAs<TBarSubItem>(U("SubItem_CatalogEditAddDoc"));
    ASSERT_NE(addDocument, nullptr);
    EXPECT_EQ(addDocument->Caption(), U("Добавить"));
    EXPECT_TRUE(addFile->Links().empty());
    EXPECT_EQ(addDocument->Links().size(), places);
    ASSERT_EQ(addDocument->ItemLinks().Count(), 1);
    auto* moduleItem = qobject_cast<TBarButton*>(addDocument->ItemLinks().Items(0)->Item());
    ASSERT_NE(moduleItem, nullptr);
    EXPECT_EQ(moduleItem->Caption(), U("Модуль"));

    // "Модуль" adds a module into the focused folder.
    Open(ShopFile);
    const QByteArray shop = site.Read(U("Contents/Shop.svr"));
    TCustomQzNode* books = NodeCaptioned(Tree(), U("Справочники"));
    ASSERT_NE(books, nullptr);
    Tree()->FocusByQzNode(books);
    ConsoleInterface->UpdateActionsState(nullptr);
    ASSERT_TRUE(addDocument->Enabled());
    WhenModal([](QWidget* window) {
        auto* dialog = qobject_cast<TfrmEditModule*>(window);
        ASSERT_NE(dialog, nullptr);
        dialog->edCaption()->setText(U("Прайс-лист"));
        dialog->cbModule()->setCurrentText(U("Price.pas"));
        dialog->ButtonsPanel()->ButtonControl(0)->click();
    });
    moduleItem->Click();
    TCustomQzNode* price = NodeCaptioned(Tree(), U("Прайс-лист"));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->GetParent(), books);
    EXPECT_EQ(Tree()->GetFocusedQzNode(), price);

    // Running a node on the page opens its editor, not the document.
    QString edited;
    WhenModal([&edited](QWidget* window) {
        auto* dialog = qobject_cast<TfrmEditModule*>(window);
        ASSERT_NE(dialog, nullptr);
        edited = dialog->edCaption()->text();
        dialog->ButtonsPanel()->ButtonControl(1)->click();
    });
    Tree()->RunItem(Tree()->NodeByQzNode(price));
    EXPECT_EQ(edited, U("Прайс-лист"));

    // Another page takes the add-file button back.
    std::shared_ptr<IContentsPage> other;
    for (int g = 0; g < ContentsInterface->GroupCount() && !other; ++g)
        for (int p = 0; p < ContentsInterface->GetGroup(g)->GetPageCount() && !other; ++p)
            if (ContentsInterface->GetGroup(g)->GetPages(p)->GetID() != U("CatalogEditID"))
                other = ContentsInterface->GetGroup(g)->GetPages(p);
    ASSERT_NE(other, nullptr);
    ContentsInterface->SetActivePage(other);
    EXPECT_EQ(addFile->Links().size(), places);
    EXPECT_TRUE(addDocument->Links().empty());

    // Logging out with the change unsaved asks once; "Нет" closes the catalog unsaved and lets
    // its lock go.
    Answer({TQzDialogAnswer::Press(U("Нет"))});
    console->Disconnect();
    EXPECT_EQ(BoxTexts(), QStringList{ChangedQuestion.arg(U("Магазин"))});
    EXPECT_TRUE(PageEmpty());
    EXPECT_EQ(site.Read(U("Contents/Shop.svr")), shop);
    TOtherConsole admin(site, port, U("admin"), AdminPassword);
    EXPECT_EQ(admin.LockedNames(), QStringList());
}

} // namespace
