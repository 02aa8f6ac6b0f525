// The administrator at the designers of the console. In the form designer ("Дизайнер форм" →
// "Новая форма") the system's own components from the palette land where he clicks (or in the
// rectangle he drags), are dragged with the mouse and sized by their handles, each step taken back
// with Ctrl+Z and brought again with Ctrl+Y; the inspector reads where each one stands. In the
// band-report designer of the customers' orders report (the view's "Свойства...", "Настройка
// отчета...") a page added is taken back and brought again, and "Просмотр" shows the report built
// from the view's data: saved from the preview as PDF, it names every customer with the totals the
// server's orders give. Then the task of a new administrator: a label, an edit and a button from
// "Стандартные", the button's click written through "События" to show the edit's text, the form
// saved in the units folder as the catalog's script form, and run from the catalog by ivanova.

#include "support/JourneyConsole.h"
#include "support/JourneyTexts.h"
#include "support/SiteJourney.h"

#include <DemoCatalog.h>
#include <designer/FormDesigner.h>
#include <designer/PropertySheet.h>
#include <testing/ItemViews.h>
#include <testing/ModalWindows.h>
#include <testing/UserScreen.h>
#include <testing/UserSteps.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>
#include <map>

using namespace journey;

namespace {

// The text of a PDF file, as its reader shows it.
QString PdfText(const QString& file) {
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        Fail(QStringLiteral("pdftotext не прочел %1: %2")
                 .arg(file, QString::fromUtf8(reader.readAllStandardError())));
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// The form designer of the console's active designed form.
TFormDesigner* DesignerIn(QWidget* console) {
    TFormDesigner* designer = nullptr;
    WaitUntil([&] {
        for (TFormDesigner* found : console->findChildren<TFormDesigner*>())
            if (found->isVisible()) designer = found;
        return designer != nullptr;
    });
    if (!designer) Fail(S("Дизайнер формы не открылся"), console);
    return designer;
}

// The glass over the designed form that takes the user's clicks.
QWidget* GlassOf(TFormDesigner* designer) {
    for (QObject* child : designer->Surface()->children())
        if (auto* w = qobject_cast<QWidget*>(child);
            w && w->isVisible() && w != designer->WidgetOf(designer->Form().name))
            return w;
    Fail(S("У дизайнера нет поверхности формы"), designer);
    return nullptr;
}

// What the inspector reads for the property captioned `caption` ("Слева (Left)").
QString InspectorValue(TFormDesigner* designer, const QString& caption) {
    Settle();
    for (QTreeWidgetItemIterator it(designer->Inspector()->Properties()); *it; ++it)
        if ((*it)->text(0) == caption) return (*it)->text(1);
    Fail(S("В инспекторе нет свойства «%1»").arg(caption), designer);
    return {};
}

QPoint Place(TFormDesigner* designer) {
    return {InspectorValue(designer, S("Слева (Left)")).toInt(),
            InspectorValue(designer, S("Сверху (Top)")).toInt()};
}

QSize Size(TFormDesigner* designer) {
    return {InspectorValue(designer, S("Ширина (Width)")).toInt(),
            InspectorValue(designer, S("Высота (Height)")).toInt()};
}

void Drag(QWidget* glass, QPoint from, QPoint to) {
    QTest::mousePress(glass, Qt::LeftButton, {}, from);
    QTest::mouseMove(glass, from + (to - from) / 2);
    QTest::mouseMove(glass, to);
    QTest::mouseRelease(glass, Qt::LeftButton, {}, to);
    Settle();
}

using DesignersJourney = TSiteJourney;

TEST_P(DesignersJourney, ComponentsLandWhereClickedAndMoveWithTheMouse) {
    TJourneyConsole admin(*site, S("admin"));
    Trigger(admin.Window(), S("Дизайнер форм/Новая форма"));
    TFormDesigner* designer = DesignerIn(admin.Window());
    QWidget* glass = GlassOf(designer);

    // The menu button, the component the mouse could not move before: placed where clicked, on
    // the grid.
    Trigger(admin.Window(), S("Компоненты/TQzMenuButton"));
    QTest::mouseClick(glass, Qt::LeftButton, {}, QPoint(61, 45));
    Settle();
    ASSERT_EQ(designer->Selection(), QStringList{S("QzMenuButton1")});
    EXPECT_EQ(Place(designer), QPoint(64, 48));
    const QSize size = Size(designer);
    EXPECT_GE(size.width(), 24);
    EXPECT_GE(size.height(), 16);

    // Dragged with the mouse by its middle: it follows the grid.
    const QRect button = designer->WidgetOf(S("QzMenuButton1"))->geometry();
    Drag(glass, button.center(), button.center() + QPoint(33, 17));
    EXPECT_EQ(Place(designer), QPoint(96, 64));
    // Sized by its lower right handle.
    const QRect moved = designer->WidgetOf(S("QzMenuButton1"))->geometry();
    Drag(glass, moved.bottomRight(), moved.bottomRight() + QPoint(40, 16));
    // Its corner lands on the grid.
    const QSize grown = Size(designer);
    EXPECT_NEAR(grown.width(), size.width() + 40, 8);
    EXPECT_NEAR(grown.height(), size.height() + 16, 8);
    EXPECT_EQ((96 + grown.width()) % designer->GridSize(), 0) << grown.width();
    EXPECT_EQ((64 + grown.height()) % designer->GridSize(), 0) << grown.height();

    // The link label with its caption: seen at its place, not a dot.
    Trigger(admin.Window(), S("Компоненты/TQzLinkLabel"));
    Drag(glass, QPoint(16, 120), QPoint(180, 144));
    ASSERT_EQ(designer->Selection(), QStringList{S("QzLinkLabel1")});
    EXPECT_EQ(Place(designer), QPoint(16, 120));
    EXPECT_EQ(Size(designer), QSize(168, 24));
    ASSERT_TRUE(designer->Inspector()->SetPropertyText(S("Caption"), S("vorna.example")));
    EXPECT_EQ(designer->WidgetOf(S("QzLinkLabel1"))->size(), QSize(168, 24));

    // Ctrl+Z takes the steps back one by one: the caption, the label, the size, the drag.
    glass->setFocus();
    for (int step = 0; step < 3; ++step)
        PressKeys(glass, QKeySequence(Qt::CTRL | Qt::Key_Z));
    Settle();
    EXPECT_EQ(designer->ObjectOf(S("QzLinkLabel1")), nullptr);
    designer->Select({S("QzMenuButton1")});
    EXPECT_EQ(Size(designer), size);
    PressKeys(glass, QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Place(designer), QPoint(64, 48));
    // And Ctrl+Y brings the drag again.
    PressKeys(glass, QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(Place(designer), QPoint(96, 64));

    // Closed without saving, as the user answers.
    QWidget* window = designer->window() == admin.Window() ? designer->parentWidget() : designer->window();
    AnswerIfAsked(S("Нет"), [&] { admin.Close(window); });
}

// The event captioned "... (OnClick)" on the inspector's page "События", double clicked.
void DoubleClickEvent(TFormDesigner* designer, const QString& event) {
    QTreeWidget* events = designer->Inspector()->Events();
    OpenTab(designer->Inspector(), S("События"));
    for (QTreeWidgetItemIterator it(events); *it; ++it)
        if ((*it)->text(0).endsWith(u'(' + event + u')')) {
            events->scrollToItem(*it);
            const QRect cell = events->visualItemRect(*it);
            // Chosen first, then double clicked.
            QTest::mouseClick(events->viewport(), Qt::LeftButton, {}, cell.center());
            Settle();
            QTest::mouseDClick(events->viewport(), Qt::LeftButton, {}, cell.center());
            Settle();
            return;
        }
    Fail(S("На странице «События» нет события %1").arg(event), designer);
}

TEST_P(DesignersJourney, FormWithStandardControlsDesignedSavedAndRunFromTheCatalog) {
    {
        TJourneyConsole admin(*site, S("admin"));
        Trigger(admin.Window(), S("Дизайнер форм/Новая форма"));
        TFormDesigner* designer = DesignerIn(admin.Window());
        QWidget* glass = GlassOf(designer);

        // The three controls of the page "Стандартные", each where clicked, on the grid.
        Trigger(admin.Window(), S("Стандартные/TLabel"));
        QTest::mouseClick(glass, Qt::LeftButton, {}, QPoint(17, 21));
        Settle();
        ASSERT_EQ(designer->Selection(), QStringList{S("Label1")});
        EXPECT_EQ(Place(designer), QPoint(16, 24));
        Trigger(admin.Window(), S("Стандартные/TEdit"));
        QTest::mouseClick(glass, Qt::LeftButton, {}, QPoint(97, 19));
        Settle();
        ASSERT_EQ(designer->Selection(), QStringList{S("Edit1")});
        EXPECT_EQ(Place(designer), QPoint(96, 16));
        Trigger(admin.Window(), S("Стандартные/TButton"));
        QTest::mouseClick(glass, Qt::LeftButton, {}, QPoint(97, 51));
        Settle();
        ASSERT_EQ(designer->Selection(), QStringList{S("Button1")});
        EXPECT_EQ(Place(designer), QPoint(96, 48));

        // The button dragged lower, the edit made wider by its handle.
        const QRect button = designer->WidgetOf(S("Button1"))->geometry();
        Drag(glass, button.center(), button.center() + QPoint(1, 17));
        EXPECT_EQ(Place(designer), QPoint(96, 64));
        const QRect edit = designer->WidgetOf(S("Edit1"))->geometry();
        designer->Select({});
        QTest::mouseClick(glass, Qt::LeftButton, {}, edit.center());
        Settle();
        ASSERT_EQ(designer->Selection(), QStringList{S("Edit1")});
        const QSize editSize = Size(designer);
        Drag(glass, edit.bottomRight(), edit.bottomRight() + QPoint(64, 0));
        EXPECT_NEAR(Size(designer).width(), editSize.width() + 64, 8);
        EXPECT_EQ(Size(designer).height(), editSize.height());

        // The button's click: made on "События" by a double click, written in the unit.
        QTest::mouseClick(glass, Qt::LeftButton, {}, designer->WidgetOf(S("Button1"))->geometry().center());
        Settle();
        ASSERT_EQ(designer->Selection(), QStringList{S("Button1")});
        OpenTab(designer->Inspector(), S("Свойства"));
        EXPECT_EQ(InspectorValue(designer, S("Заголовок (Caption)")), S("Button1"));
        ASSERT_TRUE(designer->Inspector()->SetPropertyText(S("Caption"), S("Показать")))
            << designer->Inspector()->ErrorText().toStdString();
        DoubleClickEvent(designer, S("OnClick"));
        QPlainTextEdit* code = designer->SourceEditor();
        ASSERT_TRUE(code->isVisible()) << designer->Inspector()->ErrorText().toStdString();
        ASSERT_TRUE(designer->Source().contains(S("procedure Button1Click(Sender);")))
            << designer->Source().toStdString();
        // Typed where the editor put the cursor: the handler's body.
        QTest::keyClicks(code, S("  ShowMessage(Edit1.Text);"));
        QTest::keyClick(code, Qt::Key_Return);
        EXPECT_TRUE(designer->Source().contains(S("begin\n  ShowMessage(Edit1.Text);\nend;")))
            << designer->Source().toStdString();

        // Saved in the units folder as the unit of the catalog's script form, which it replaces.
        InModal(
            [&](QWidget* dialog) {
                auto* files = qobject_cast<QFileDialog*>(dialog);
                ASSERT_NE(files, nullptr);
                const QString unit = files->directory().filePath(DemoScriptFormFile);
                WhenModal([](QWidget* replace) {
                    EXPECT_EQ(BoxText(replace),
                              S("Модуль %1 уже есть. Заменить его?").arg(DemoScriptFormFile));
                    Press(replace, S("Да"));
                });
                AnswerFileDialog(dialog, unit);
            },
            [&] { Trigger(admin.Window(), S("Дизайнер форм/Сохранить как...")); });
        Settle();
    }

    // ivanova runs it from the catalog, types her name and presses the button.
    TJourneyConsole seller(*site, S("ivanova"));
    QWidget* form = seller.Open(S("Магазин/Формы сценариев/") + DemoScriptFormCaption);
    QLineEdit* edit = nullptr;
    WaitUntil([&] { return (edit = form->findChild<QLineEdit*>(S("Edit1"))) != nullptr; });
    ASSERT_NE(edit, nullptr);
    TypeText(edit, S("Иванова"));
    const QString told = AnswerBox(S("OK"), [&] { Press(form, S("Показать")); });
    EXPECT_EQ(told, S("Иванова"));
    seller.Close(form);
}

TEST_P(DesignersJourney, TheBandDesignerUndoesRedoesAndPreviewsTheViewsData) {
    // The totals the server's orders give at today's prices, by customer.
    std::map<QString, double> totals;
    const QString goodsProvider = TJourneySite::ProviderOf(S("Товары"));
    for (const QString& order :
         site->Rows(TJourneySite::ProviderOf(S("Заказы")), {S("CUSTOMER"), S("GOODS"), S("QTY")})) {
        const QStringList cells = order.split(u'|');
        const QString customer =
            site->Value(TJourneySite::ProviderOf(S("Покупатели")), S("ID"), cells[0], S("NAME"));
        totals[customer] +=
            cells[2].toInt() * Number(site->Value(goodsProvider, S("ID"), cells[1], S("PRICE")));
    }
    ASSERT_FALSE(totals.empty());

    TJourneyConsole admin(*site, S("admin"));
    QWidget* pane = admin.OpenInCatalogEditor(S("SHOP.SVR"));
    QAbstractItemView* catalog = VisibleViews(pane).last();
    QTemporaryDir folder;
    const QString pdf = folder.filePath(S("Просмотр.pdf"));
    InModal(
        [&](QWidget* wizard) {
            // "Далее >>" up to the page with the report's design.
            const auto designButton = [&] {
                const TQuietProbe probe;
                try {
                    return FindButton(wizard, S("Настройка отчета...")) != nullptr;
                } catch (const TStepFailed&) {
                    return false;
                }
            };
            for (int page = 0; page < 10 && !designButton(); ++page)
                Press(wizard, S("Далее >>"));
            InModal(
                [&](QWidget* designer) {
                    EXPECT_EQ(TitleOf(designer), S("Дизайнер отчета"));
                    EXPECT_FALSE(IsEnabled(designer, S("Отменить")));
                    const auto pages = [&] {
                        QStringList captions;
                        for (QTabBar* tabs : designer->findChildren<QTabBar*>())
                            if (tabs->isVisible())
                                for (int i = 0; i < tabs->count(); ++i)
                                    captions << Plain(tabs->tabText(i));
                        return captions;
                    };
                    const QStringList before = pages();
                    Trigger(designer, S("Добавить страницу"));
                    EXPECT_EQ(pages(), before + QStringList{S("Page1")});
                    Trigger(designer, S("Отменить"));
                    EXPECT_EQ(pages(), before);
                    Trigger(designer, S("Повторить"));
                    EXPECT_EQ(pages(), before + QStringList{S("Page1")});
                    Trigger(designer, S("Отменить"));
                    EXPECT_EQ(pages(), before);

                    // The preview: the report as designed, from the view's data, saved as PDF.
                    InModal(
                        [&](QWidget* preview) {
                            EXPECT_EQ(TitleOf(preview), S("Просмотр отчета"));
                            InModal([&](QWidget* dialog) { AnswerFileDialog(dialog, pdf, S("pdf")); },
                                    [&] { Trigger(preview, S("Сохранить...")); });
                            Press(preview, S("Закрыть"));
                        },
                        [&] { Trigger(designer, S("Просмотр")); });
                    AnswerIfAsked(S("Нет"), [&] { Press(designer, S("Отмена")); });
                },
                [&] { Press(wizard, S("Настройка отчета...")); });
            Press(wizard, S("Отмена"));
        },
        [&] {
            ChooseInItemMenu(catalog, FindItem(catalog, {S("Отчеты"), S("Заказы по покупателям")}),
                             S("Свойства..."));
        });

    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(S("Заказы по покупателям"))) << text.toStdString();
    double all = 0;
    for (const auto& [customer, total] : totals) {
        EXPECT_TRUE(text.contains(customer)) << customer.toStdString() << '\n' << text.toStdString();
        EXPECT_TRUE(text.contains(S("Итого: ") + QString::number(total, 'f', 0))) << total << '\n'
                                                                                  << text.toStdString();
        all += total;
    }
    EXPECT_TRUE(text.contains(S("Всего: ") + QString::number(all, 'f', 0))) << all << '\n'
                                                                            << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, DesignersJourney, ::testing::Values(TSqlEngine::SQLite), ShopEngineName);

} // namespace
