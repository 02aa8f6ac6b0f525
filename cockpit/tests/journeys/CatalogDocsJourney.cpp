// The administrator documents the shop's catalog: in the catalog editor, "HTML..." asks for a
// folder (the picker starts in the user's documents and takes a typed path), writes the pages
// there, and the pages read back in Russian: the headings, the parameters' types, a form's fields
// taken from its query, the modules by their kind. A folder that cannot take the pages is said so
// in one message and left as it was.

#include "support/JourneyConsole.h"

#include <corelib/CodePages.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace journey;
using namespace Qt::StringLiterals;

namespace {

QString Page(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return Cp1251ToStr(file.readAll());
}

// The text a reader sees on a page: markup and listings gone, blanks squeezed.
QString Seen(QString html) {
    static const QRegularExpression listing(u"<pre>.*?</pre>"_s,
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    html.remove(listing).replace(tag, u" "_s).replace(u"&nbsp;"_s, u" "_s);
    return html.simplified();
}

// The text of the section headed `heading` of a page, up to the next heading.
QString Section(const QString& html, const QString& heading) {
    const QString start = QStringLiteral("<p class=\"Header1\">%1</p>").arg(heading);
    const qsizetype at = html.indexOf(start);
    if (at < 0) return QString();
    const qsizetype end = html.indexOf(u"<p class=\"Header1\">"_s, at + start.size());
    return Seen(html.mid(at + start.size(), end < 0 ? -1 : end - at - start.size()));
}

// The page of the node captioned `caption` among the pages written into `folder`.
QString PageOf(const QString& folder, const QString& caption) {
    for (QDirIterator it(folder, {u"*.html"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString html = Page(it.next());
        if (html.contains(QStringLiteral(" - %1</title>").arg(caption))) return html;
    }
    return QString();
}

class CatalogDocsJourney : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure()) std::cerr << "ServerHost:\n" << site.Output().toStdString();
    }

    // Presses "HTML..." of the pane, answers the folder picker by typing `folder` into its path
    // line, and the box that follows by pressing `button`; the folder the picker started in.
    QString AskForPages(QWidget* pane, const QString& folder, const QString& button, QString& told) {
        QString started;
        WhenModal([&](QWidget* picker) {
            EXPECT_EQ(TitleOf(picker), u"Обзор папок"_s);
            started = FieldText(FindField(picker, u"Папка"_s));
            TypeInto(picker, u"Папка"_s, folder);
            WhenModal([&](QWidget* box) {
                told = BoxText(box);
                Press(box, button);
            });
            Press(picker, u"OK"_s);
        });
        Trigger(pane, u"HTML..."_s);
        WaitUntil([&] { return !told.isEmpty(); });
        return started;
    }

    TJourneySite site;
};

TEST_F(CatalogDocsJourney, TheShopsCatalogIsDocumentedInRussian) {
    QTemporaryDir documents;
    const QString folder = QDir(documents.path()).filePath(u"Справка магазина"_s);
    ASSERT_TRUE(QDir().mkpath(folder));

    TJourneyConsole admin(site, u"admin"_s);
    QWidget* pane = admin.OpenInCatalogEditor(u"SHOP.SVR"_s);
    QAbstractItemView* tree = VisibleViews(pane).last();
    Click(tree, FindItem(tree, {u"Справочники"_s}));

    // The pages, and the question whether to open them in the browser: not now.
    QString asked;
    const QString started = AskForPages(pane, folder, u"Нет"_s, asked);
    EXPECT_EQ(asked, u"Открыть документацию в браузере?"_s);
    const QString home = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(started, QFileInfo(home).isDir() ? QFileInfo(home).fileName() : QDir::home().dirName());

    const QString index = Seen(Page(QDir(folder).filePath(u"Index.html"_s)));
    EXPECT_TRUE(index.contains(u"Формы ("_s)) << index.toStdString();
    EXPECT_TRUE(index.contains(u"Модули ("_s)) << index.toStdString();
    const QString journal = PageOf(folder, u"Журнал заказов"_s);
    EXPECT_TRUE(Section(journal, u"Параметры"_s).contains(u"DFROM Дата Ввод"_s))
        << Section(journal, u"Параметры"_s).toStdString();
    EXPECT_TRUE(Section(journal, u"Поля"_s).contains(u"Поле данных"_s))
        << Section(journal, u"Поля"_s).toStdString();
    EXPECT_EQ(Section(PageOf(folder, u"Разделы товаров"_s), u"Поля"_s),
              u"Форма показывает все поля своего запроса: Имя ID TNAME"_s);
    // The modules by the names the console's windows and runners give them.
    EXPECT_EQ(Section(PageOf(folder, u"Выбор категории"_s), u"Модуль"_s), u"Выбор из дерева"_s);
    EXPECT_EQ(Section(PageOf(folder, u"Прайс-лист в Excel"_s), u"Модуль"_s), u"Экспорт данных в Excel"_s);
    EXPECT_FALSE(Page(QDir(folder).filePath(u"Modules/Index.html"_s)).contains(u".class"_s));

    // A folder where the pictures' folder cannot be made: one message, and nothing written.
    const QString blocked = QDir(documents.path()).filePath(u"Занято"_s);
    ASSERT_TRUE(QDir().mkpath(blocked));
    QFile blocker(QDir(blocked).filePath(u"Images"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString refused;
    AskForPages(pane, blocked, u"OK"_s, refused);
    EXPECT_EQ(refused,
              u"Не удается записать HTML-документацию в папку «Занято». Проверьте, что папка доступна "
              u"для записи и на диске есть место."_s);
    EXPECT_EQ(QDir(blocked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"Images"_s});
}

} // namespace
