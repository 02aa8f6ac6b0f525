// The base forms: the ini-backed placement storage, the document form (section, window list,
// buttons bound to console actions, caption notices, the user's property scheme, focus), the application
// pane, and the settings provider over a page holder.

#include "support/FakeConsole.h"
#include "support/TestForms.h"

#include <clientkit/QzScheme.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <coreui/ImgList.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzPgHolder.h>
#include <modkit/QzSetupItems.h>
#include <modkit/fmAppBase.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The literals hold Cyrillic text, so they are decoded explicitly as UTF-8.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// The console's window list as the forms reach it.
class RecordingModules : public FakeModules {
public:
    QStringList log;
    int AddForm(QWidget* form) override {
        // Logs the object name, so a form needs one set before it is shown for the entries to tell
        // forms apart.
        log << u"add " + form->objectName();
        return 0;
    }
    void RemoveForm(QWidget* form) override { log << u"remove " + form->objectName(); }
};

// A console that knows one action by name and records the caption notices it gets.
class ActionsConsole : public FakeContents {
public:
    // The base gets the log by reference, so the caller's list has to outlive this console.
    explicit ActionsConsole(QStringList& log) : FakeContents(log) { refresh.setText(S("Обновить")); }
    QAction refresh;
    QStringList captions;
    QAction* FindActionByName(const QString& name) override {
        // Matches in any letter case. Other names give null, which leaves a button with its own
        // caption and behaviour.
        return name.compare(u"actRefresh", Qt::CaseInsensitive) == 0 ? &refresh : nullptr;
    }
    void UpdateWindowCaption(QWidget* form) override { captions << form->windowTitle(); }
};

// Installs the fake console and window list in the global interfaces around each test. The members
// are built before the constructor body runs, so console, modules and dir are ready there; log is
// declared ahead of console because console keeps a reference to it.
struct BaseForms : ::testing::Test {
    BaseForms() {
        ConsoleInterface = console;
        ContentsInterface = console;
        ConsoleModulesInterface = modules;
        m_oldLayout = DeskClientSettings().Value(TDeskValue::UserIniFile);
        DeskClientSettings().SetValue(TDeskValue::UserIniFile, Ini("layout/CockpitLayout.ini"));
    }
    ~BaseForms() override {
        // Closed forms wait for a deferred delete, which does not run by itself without an event
        // loop. They are freed here while the console and window list are still installed, as
        // their destruction may still reach for them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DeskClientSettings().SetValue(TDeskValue::UserIniFile, m_oldLayout);
        ConsoleInterface.reset();
        ContentsInterface.reset();
        ConsoleModulesInterface.reset();
    }
    QString Ini(const char* name) const { return dir.filePath(S(name)); }

    QStringList log;
    std::shared_ptr<ActionsConsole> console = std::make_shared<ActionsConsole>(log);
    std::shared_ptr<RecordingModules> modules = std::make_shared<RecordingModules>();
    FormsScope forms;
    QTemporaryDir dir;

private:
    QString m_oldLayout;
};

// The file holds a width of 700 beforehand. Loading would show up as a form 700 wide instead of
// 420, and saving would replace the 700 with 500.
TEST_F(BaseForms, StorageOffNeitherLoadsNorSaves) {
    {
        TMemIniFile ini(Ini("off.ini"));
        ini.WriteString(S("TfmStockForm"), S("<P>.Width"), S("700"));
        ini.UpdateFile();
    }
    auto* form = new TfmStockForm;
    form->PropsStorage().SetIniFileName(Ini("off.ini"));
    form->PropsStorage().SetActive(false);
    form->show();
    EXPECT_EQ(form->width(), 420);
    form->resize(500, 300);
    form->close();
    // Frees the form before the file is read, so a save made during destruction would be caught as
    // well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TMemIniFile(Ini("off.ini")).ReadString(S("TfmStockForm"), S("<P>.Width"), QString()), S("700"));
}

TEST_F(BaseForms, IniFileAndSectionOfTheForms) {
    TfmStockForm form;
    // Without a file name of its own the form uses the placement ini set up by FormsScope.
    const QString placement = DeskClientSettings().GetCommonFullPath(int(TDeskValue::PlacementIniFile));
    EXPECT_EQ(form.GetIniFileNamePath(), placement);
    EXPECT_EQ(form.GetSection(), S("TfmStockForm")); // a document form without module
    // A bare name is resolved against the placement folder, while the full path below is taken as
    // it is, with its backslashes turned into forward slashes.
    form.PropsStorage().SetIniFileName(S("Stock.ini"));
    EXPECT_EQ(form.GetIniFileNamePath(),
              DeskClientSettings().GetCommonFullPath(int(TDeskValue::FormPlacementDir)) + S("Stock.ini"));
    form.PropsStorage().SetIniFileName(S("C:\\Vorna\\Stock.ini"));
    EXPECT_EQ(form.GetIniFileNamePath(), S("C:/Vorna/Stock.ini"));
    form.PropsStorage().SetSection(S("Склад"));
    EXPECT_EQ(form.GetSection(), S("Склад"));

    // A form of the base family lives beside the program under the program's name.
    TfrmIniForm plain;
    // The default name is shared by the whole process, so the old one is kept and put back after
    // the check.
    const QString oldDefault = std::exchange(DefaultIniFileName(), S("Tool.ini"));
    EXPECT_EQ(plain.GetIniFileNamePath(), QCoreApplication::applicationDirPath() + S("/Tool.ini"));
    DefaultIniFileName() = oldDefault;
    EXPECT_EQ(plain.GetSection(), S("TfrmIniForm"));
    TPropsStorage copy;
    copy.SetActive(false);
    // The copy is switched off beforehand and is still off afterwards: Assign takes over the
    // section but does not turn the storage on.
    copy.Assign(form.PropsStorage());
    EXPECT_FALSE(copy.Active());
    EXPECT_EQ(copy.Section(), S("Склад"));
}

TEST_F(BaseForms, ListedPropertiesOfControlsAreKept) {
    // Besides the default properties the list names one real control property, one control that
    // does not exist and one unknown form property. The last two must be passed over without
    // stopping the rest from being saved or loaded.
    const QStringList props = TPropsStorage::DefaultStoredProps()
                              << S("edtNote.text") << S("edtMissing.text") << S("<P>.NoSuchProperty");
    {
        auto* form = new TfmStockForm;
        form->PropsStorage().SetStoredProps(props);
        form->show();
        form->note->setText(S("Проверено"));
        form->setGeometry(40, 50, 480, 320);
        form->close();
        // The first form is gone before the second is built, so the values checked below can come
        // only from the ini file.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    auto* form = new TfmStockForm;
    form->PropsStorage().SetStoredProps(props);
    form->show();
    EXPECT_EQ(form->note->text(), S("Проверено"));
    EXPECT_EQ(form->geometry(), QRect(40, 50, 480, 320));
    form->close();
}

TEST_F(BaseForms, DocumentFormLeavesTheWindowListUnlessModal) {
    auto* form = new TfmStockForm;
    form->show();
    QPointer<QWidget> guard(form);
    EXPECT_TRUE(form->close());
    // Showing the form directly makes no "add" entry; only closing it reports to the window list.
    EXPECT_EQ(modules->log, QStringList{S("remove StockForm")});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()); // freed when closed

    modules->log.clear();
    auto* modal = new TfmStockForm;
    // ShowModal blocks until the form closes, so the close is queued beforehand and runs inside
    // the modal event loop.
    QTimer::singleShot(0, modal, [modal] { modal->close(); });
    modal->ShowModal();
    EXPECT_TRUE(modules->log.isEmpty());
}

TEST_F(BaseForms, ButtonsCaptionedWithAnActionNameBecomeThatAction) {
    TfmStockForm form;
    auto* bound = new QPushButton(S("actRefresh"), &form);
    auto* own = new QPushButton(S("Прочее"), &form);
    // Binding happens in this call, so the buttons must already be children of the form with the
    // action name as their text.
    FormConstructed(&form);
    EXPECT_EQ(bound->text(), S("Обновить"));
    EXPECT_EQ(own->text(), S("Прочее"));
    int triggered = 0;
    QObject::connect(&console->refresh, &QAction::triggered, [&triggered] { ++triggered; });
    bound->click();
    own->click();
    // Both buttons were clicked, but only the bound one reaches the action, so the count is 1 and
    // not 2.
    EXPECT_EQ(triggered, 1);
    // The binding lasts beyond the first setup: disabling the action later disables the button
    // too.
    console->refresh.setEnabled(false);
    EXPECT_FALSE(bound->isEnabled());
}

TEST_F(BaseForms, CaptionChangesReachTheConsoleOnceListed) {
    TfmStockForm form;
    form.setWindowTitle(S("Остатки: январь"));
    // Caption notices are suppressed on a new form, so the January title is not reported. After
    // the switch below, only the February one is.
    EXPECT_TRUE(console->captions.isEmpty());
    form.SetSuppressCaptionUpdate(false);
    form.setWindowTitle(S("Остатки: февраль"));
    EXPECT_EQ(console->captions, QStringList{S("Остатки: февраль")});
}

TEST_F(BaseForms, UsersSchemeIsLaidOverTheFormEachTimeItIsShown) {
    TDeskClientSettings& settings = DeskClientSettings();
    const QString oldFolder = settings.Value(TDeskValue::SchemesDir);
    const QString oldFile = settings.Value(TDeskValue::SchemeFile);
    settings.SetValue(TDeskValue::SchemesDir, dir.path());
    settings.SetValue(TDeskValue::SchemeFile, S("Office.qzf"));
    {
        // The scheme is made from a separate line edit whose tool tip is stored as Hint. Showing
        // the form then has to put that text on its own note field.
        QLineEdit model;
        model.setToolTip(S("Примечание к остаткам"));
        TQzScheme scheme;
        const QStringList names{S("Hint")};
        ASSERT_EQ(scheme.AddFromStrings(&names, &model, QString(), nullptr), 0);
        scheme.SaveToFile(Ini("Office.qzf"));
    }
    TfmStockForm form;
    form.show();
    EXPECT_EQ(form.note->toolTip(), S("Примечание к остаткам"));
    form.hide();
    // Clearing the tool tip between the two shows proves that the scheme is applied again and not
    // merely left over from the first time.
    form.note->setToolTip(QString());
    form.show();
    EXPECT_EQ(form.note->toolTip(), S("Примечание к остаткам"));

    // A scheme that cannot be read is reported; the form is shown all the same.
    {
        QFile broken(Ini("Office.qzf"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a scheme");
    }
    // Supplies the Enter that dismisses the error message; the scope also records the request, so
    // its text can be checked below.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    TfmStockForm failing;
    failing.show();
    EXPECT_TRUE(failing.isVisible());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests().at(0).Text, S("Invalid scheme signature!"));
    settings.SetValue(TDeskValue::SchemesDir, oldFolder);
    settings.SetValue(TDeskValue::SchemeFile, oldFile);
}

TEST_F(BaseForms, FocusInsideTheFormRefreshesTheConsolesActions) {
    TfmStockForm form;
    form.show();
    form.activateWindow();
    form.note->setFocus();
    // Activation and focus changes may arrive as queued events, so they are processed before the
    // console is asked who last updated it.
    QApplication::processEvents();
    // The cast gives the address of the form's TObject base, the type the console keeps, so that
    // the same pointers are compared.
    EXPECT_EQ(console->lastUpdateSender, static_cast<TObject*>(&form));
}

// A pane that keeps one value.
class NotesPane : public TfmConsoleAppBase {
public:
    NotesPane() {
        setObjectName(S("NotesPane"));
        setWindowTitle(S("Заметки"));
    }
    QString value;

protected:
    void DoLoadSettings(const QString& section, TCustomIniFile& ini) override {
        // The fallback text tells a missing entry apart from a saved empty one.
        value = ini.ReadString(section, S("Value"), S("нет"));
    }
    void DoSaveSettings(const QString& section, TCustomIniFile& ini) override {
        ini.WriteString(section, S("Value"), value);
    }
};

TEST_F(BaseForms, PaneKeepsItsSettingsInTheUsersIniFile) {
    {
        auto* pane = new NotesPane;
        // Loads the settings once the object is complete: a base class constructor could not reach
        // the DoLoadSettings override of NotesPane. With no file yet, the value becomes the
        // fallback.
        FormConstructed(pane);
        EXPECT_EQ(pane->value, S("нет"));
        EXPECT_EQ(pane->Tag(), -1);
        EXPECT_TRUE(pane->windowFlags() & Qt::WindowStaysOnTopHint);
        pane->value = S("купить бумагу");
        // Freeing the pane is what saves it; nothing else is called before the ini file is read
        // back.
        TfrmIniForm::Free(pane);
    }
    EXPECT_EQ(TMemIniFile(Ini("layout/CockpitLayout.ini")).ReadString(S("NotesPane"), S("Value"), QString()),
              S("купить бумагу"));
    auto* pane = new NotesPane;
    FormConstructed(pane);
    EXPECT_EQ(pane->value, S("купить бумагу"));

    // The results follow whether the title changes: an empty suffix on the bare title gives false,
    // adding "Склад" gives true, and taking it off again gives true and restores the bare title.
    EXPECT_FALSE(pane->MakeCaption(QString()));
    EXPECT_TRUE(pane->MakeCaption(S("Склад")));
    EXPECT_EQ(pane->windowTitle(), S("Заметки : Склад"));
    EXPECT_TRUE(pane->MakeCaption(QString()));
    EXPECT_EQ(pane->windowTitle(), S("Заметки"));
    TfrmIniForm::Free(pane);
}

TEST_F(BaseForms, PaneAsMdiChildHidesWhenClosedAndJoinsWhenShown) {
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    // Here a real widget host over the MDI area replaces the current one. It is declared after the
    // area, so the former host is back before the area is destroyed.
    FormHostScope host(std::make_shared<TWidgetFormHost>(&area));
    QPointer<NotesPane> pane = new NotesPane;
    FormConstructed(pane);
    FormHost().SetFormStyle(pane, fsMDIChild);
    FormHost().ShowForm(pane);
    EXPECT_EQ(modules->log, QStringList{S("add NotesPane")});

    auto* subWindow = qobject_cast<QMdiSubWindow*>(pane->parentWidget());
    ASSERT_NE(subWindow, nullptr);
    subWindow->close();
    // Had closing scheduled a delete, it would run here and clear the guarded pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(pane.isNull()); // hidden, not freed
    EXPECT_FALSE(pane->isVisible());
    EXPECT_FALSE(subWindow->isVisible());
    // One close reports the removal twice, so a window list has to accept RemoveForm for a form it
    // has already dropped.
    EXPECT_EQ(modules->log, (QStringList{S("add NotesPane"), S("remove NotesPane"), S("remove NotesPane")}));

    // Showing the pane again brings back the same subwindow and lists the pane anew.
    FormHost().ShowForm(pane);
    EXPECT_TRUE(subWindow->isVisible());
    EXPECT_EQ(modules->log.last(), S("add NotesPane"));
    TfrmIniForm::Free(pane);
}

TEST(SetupItems, PagesComeFromThePageHolder) {
    // Builds a holder widget with two pages: a full one with header title and subtitle, and a
    // simple one with a caption only. The page holder is a child of the returned widget, which is
    // where the item can find it.
    auto holderClass = [] {
        auto* holder = new QWidget;
        auto* pages = new TQzPageHolder(holder);
        pages->SetHeaderImages(new TCustomImageList(holder, 32, 32));
        auto* general = new TQzSetupPage;
        general->SetCaption(S("Общие"));
        general->Header().Title().SetText(S("Общие параметры"));
        general->Header().Subtitle().SetText(S("Соединение и вход"));
        general->SetPageHolder(pages);
        auto* simple = new TQzSimplePage;
        simple->SetCaption(S("Вид"));
        simple->SetPageHolder(pages);
        return holder;
    };
    TConsoleSetupItem item(holderClass);
    item.Initialize();
    ASSERT_NE(item.GetPageHolder(), nullptr);
    ASSERT_EQ(item.GetPageCount(), 2);
    EXPECT_EQ(item.GetPageCaption(0), S("Общие"));
    EXPECT_EQ(item.GetPageTitle(0), S("Общие параметры"));
    EXPECT_EQ(item.GetPageSubTitle(0), S("Соединение и вход"));
    // The simple page was given no title, so its caption serves as the title.
    EXPECT_EQ(item.GetPageTitle(1), S("Вид"));
    ASSERT_NE(item.GetPageHolder()->HeaderImages(), nullptr);
    // The same image list object is expected, not a copy of it.
    EXPECT_EQ(item.LargeImages(), item.GetPageHolder()->HeaderImages());
    item.Finalize();

    // Without a page holder the pages are found as by the base item.
    TConsoleSetupItem plain([] {
        // This holder has just a bare child widget, which counts as one page with its window title
        // as the caption.
        auto* holder = new QWidget;
        (new QWidget(holder))->setWindowTitle(S("Прочее"));
        return holder;
    });
    plain.Initialize();
    EXPECT_EQ(plain.GetPageHolder(), nullptr);
    ASSERT_EQ(plain.GetPageCount(), 1);
    EXPECT_EQ(plain.GetPageCaption(0), S("Прочее"));
    plain.Finalize();
}

} // namespace
