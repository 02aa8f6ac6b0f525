// The band-report designer driven through its own commands and the mouse: a report designed,
// saved into bytes, reopened equal and printed; drill-down tags; saves that fail; the inspector,
// the dictionary and the expression editor.

#include "support/ReportFixture.h"

#include "reports/ReportDesigner.h"
#include "reports/ReportExpressionEditor.h"
#include "reports/ReportPreview.h"

#include "DesignCanvas.h"
#include "DesignDictionary.h"
#include "DesignPropertyPane.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// A control of dialog pages as packages add them.
class TestControl : public TfrNonVisualControl {
public:
    // The same name is used to register the control and is part of the name of its button in the
    // designer.
    QString ClassName() const override { return QStringLiteral("TfrTestControl"); }
    std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TestControl>(*this); }
};

// Opens a designer on a new, empty design for each test. Errors are collected, saved bytes are
// kept and counted, and a question that a test did not expect fails it. The data is declared
// before the designer, so the data owner it points to is destroyed after it.
class BandDesigner : public ::testing::Test {
protected:
    OrdersData data;
    TfrDesigner designer;
    QStringList errors;
    QByteArray saved;
    int saves = 0;

    void SetUp() override {
        designer.SetDataOwner(&data.owner);
        // Empty bytes stand for a new report, which has one page without bands.
        designer.Open(QByteArray());
        designer.OnError = [this](const QString& message) { errors << message; };
        designer.OnQuestion = [](const QString& text) -> QMessageBox::StandardButton {
            // Cancel is returned as well, so the designer does not go on to save or close.
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return QMessageBox::Cancel;
        };
        designer.OnSave = [this](const QByteArray& layout) {
            saved = layout;
            ++saves;
        };
        designer.resize(1800, 1200); // the whole sheet in view: the mouse lands where it aims
        designer.show();
        // Mouse events need a window that is really on the screen, with its canvas laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
    }

    TfrDesignCanvas& Canvas() { return *designer.Canvas(); }
    TfrDesignPropertyPane& Inspector() { return *designer.Inspector(); }

    // Runs a command as its button or menu item would. Triggering a disabled action does nothing
    // in Qt, so that is checked first. A failed assertion leaves this helper and not the calling
    // test.
    void Trigger(const char* name) {
        QAction* action = designer.Action(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isEnabled()) << name;
        action->trigger();
    }

    // Works with whatever tool is active: it draws an object with an object tool and moves, sizes
    // or reorders with the selection tool. Points are pixels of the canvas, mostly taken from
    // PointAt.
    void Drag(const QPoint& from, const QPoint& to) {
        QTest::mousePress(&Canvas(), Qt::LeftButton, {}, from);
        QTest::mouseMove(&Canvas(), to);
        QTest::mouseRelease(&Canvas(), Qt::LeftButton, {}, to);
    }

    // Goes through the inspector as typed text, so the value is parsed and checked as a user's
    // would be. A refusal is reported with the inspector's own message.
    void Set(const char* property, const QString& value) {
        EXPECT_TRUE(Inspector().SetValue(QString::fromLatin1(property), value))
            << property << ": " << Inspector().ErrorText().toStdString();
    }

    // A new band of the kind after the selected one, its height dragged with the mouse.
    void AddBand(const char* action, double height) {
        // The command selects the new band, which is why the index is read after it.
        Trigger(action);
        const int band = designer.Selection().Band;
        // The drag has to start on the band's lower edge, and that is wherever its default height
        // put it. Points are in millimetres from the band's upper left corner.
        const double old = designer.SelectedBand()->Height;
        Drag(Canvas().PointAt(band, {100, old}), Canvas().PointAt(band, {100, height}));
        EXPECT_DOUBLE_EQ(designer.SelectedBand()->Height, height);
    }

    // A memo dragged out over `bounds` (mm) on the selected band, with its text typed in.
    TfrView& AddMemo(const QRectF& bounds, const QString& text) {
        // Read while the band is still the selection's main part; the drag selects the memo.
        const int band = designer.Selection().Band;
        Trigger("actMemoTool");
        Drag(Canvas().PointAt(band, bounds.topLeft()), Canvas().PointAt(band, bounds.bottomRight()));
        TfrView* memo = designer.SelectedObject();
        EXPECT_NE(memo, nullptr);
        // The memo tool serves for one object. Were it still active, the next drag would draw
        // another memo instead of moving this one.
        EXPECT_EQ(designer.Tool(), TfrDesignTool::dtSelect);
        Set("Text", text);
        return *memo;
    }

    // Names in the order the bands stand on the first page, which is what dragging a band changes.
    QStringList BandNames(const TfrReport& report) {
        QStringList names;
        for (int b = 0; b < report.Page(0).BandCount(); ++b)
            names << report.Page(0).Band(b).Name;
        return names;
    }
};

TEST_F(BandDesigner, MasterDetailWithGroupDesignedSavedReopenedAndPrinted) {
    // With no band yet the page is selected, and the report's title is one of its rows. The title
    // is what [ReportTitle] prints later.
    Set("ReportTitle", QStringLiteral("Заказы клиентов"));
    // The texts, heights and bands follow BuildOrdersReport, so ExpectedOrdersBody describes what
    // this design prints as well.
    AddBand("actBandPageHeader", 6);
    AddMemo({0, 0, 190, 6}, QStringLiteral("[ReportTitle]"));
    // The page footer lands second; it is dragged to the bottom below.
    AddBand("actBandPageFooter", 6);
    AddMemo({0, 0, 190, 6}, QStringLiteral("Лист [Page] из [TotalPages]"));
    AddBand("actBandGroupHeader", 6);
    Set("Condition", QStringLiteral("Customers_Source.REGION"));
    Set("NewPage", QStringLiteral("True"));
    AddMemo({0, 0, 190, 6}, QStringLiteral("Регион [Customers_Source.REGION]"));
    AddBand("actBandMasterData", 6);
    Set("DataSet", QStringLiteral("Customers_Source"));
    AddMemo({0, 0, 190, 6}, QStringLiteral("Клиент [Customers_Source.\"NAME\"]"));
    AddBand("actBandDetailData", 6);
    Set("DataSet", QStringLiteral("Orders"));
    AddMemo({10, 0, 40, 6}, QStringLiteral("Заказ [Orders.NUMBER]"));
    // Placed off its column, then moved there with the mouse.
    TfrView& amount = AddMemo({60, 0, 60, 6}, QStringLiteral("[Orders['AMOUNT']]"));
    Set("HAlign", QStringLiteral("Right"));
    Set("DisplayFormat", QStringLiteral("0.00"));
    // The band's index is needed twice below, for both ends of the drag.
    const int detail = designer.Selection().Band;
    // Grabs the memo inside, at 80 mm, and moves it 60 mm to the right: its left edge goes from 60
    // to 120 and its size stays.
    Drag(Canvas().PointAt(detail, {80, 3}), Canvas().PointAt(detail, {140, 3}));
    EXPECT_EQ(amount.Bounds, QRectF(120, 0, 60, 6));
    AddBand("actBandGroupFooter", 6);
    AddMemo({0, 0, 190, 6},
            QStringLiteral("Итого по региону [Customers_Source.REGION]: [SUM(Orders.AMOUNT, DetailData1)]"));
    Set("DisplayFormat", QStringLiteral("0.00"));
    AddBand("actBandReportSummary", 6);
    AddMemo({0, 0, 190, 6}, QStringLiteral("Всего заказов: [COUNT(DetailData1)] на сумму "
                                           "[FormatFloat('0.00', SUM(Orders.AMOUNT, DetailData1))]"));
    // New bands are named after their kind with a number, and the aggregates typed above count on
    // the name DetailData1.
    EXPECT_EQ(BandNames(designer.Report()),
              (QStringList{"PageHeader1", "PageFooter1", "GroupHeader1", "MasterData1", "DetailData1",
                           "GroupFooter1", "ReportSummary1"}));
    // The page footer's caption strip dragged onto the last band: it goes to the bottom.
    const QPoint footer = Canvas().BandRect(1).topLeft() + QPoint(20, -8);
    Drag(footer, Canvas().BandRect(6).center());
    EXPECT_EQ(BandNames(designer.Report()),
              (QStringList{"PageHeader1", "GroupHeader1", "MasterData1", "DetailData1", "GroupFooter1",
                           "ReportSummary1", "PageFooter1"}));
    // The selection follows the band from place 1 to place 6.
    EXPECT_EQ(designer.Selection().Band, 6);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    ASSERT_TRUE(designer.Modified());
    Trigger("actSave");
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(designer.Modified());
    ASSERT_FALSE(saved.isEmpty());
    // The host receives exactly the bytes that Layout gives for the design.
    EXPECT_EQ(saved, designer.Layout());

    TfrDesigner reopened;
    // No data owner is set here: a layout can be opened and read back to equal bytes without its
    // data.
    reopened.Open(saved);
    EXPECT_FALSE(reopened.Modified());
    EXPECT_EQ(reopened.Layout(), saved);
    EXPECT_EQ(BandNames(reopened.Report()), BandNames(designer.Report()));

    TfrReport report;
    // From here on a plain report works from the saved bytes, so what is printed owes nothing to
    // the state of the designer.
    report.LoadFromBytes(saved);
    report.SetDataOwner(&data.owner);
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_TRUE(report.Errors().empty()) << report.ErrorTexts().join(QLatin1Char('\n')).toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("designed.pdf"));
    report.ExportToPdf(file);
    const std::vector<QStringList> sheets = PdfSheets(file);
    // Север fits on one sheet. Юг starts a new one and has 51 orders; at 6 mm each they take 306
    // mm, more than the 297 mm height of A4, so it runs on to a third.
    ASSERT_EQ(sheets.size(), 3u);
    QStringList body;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The first and last lines are taken off below, and a sheet should have something between
        // them.
        ASSERT_GE(sheets[i].size(), 3);
        EXPECT_EQ(sheets[i].front(), QStringLiteral("Заказы клиентов"));
        EXPECT_EQ(sheets[i].back(), QStringLiteral("Лист %1 из 3").arg(i + 1));
        // Drops the page header and footer. The rest of the sheets joined together is the body,
        // wherever the page breaks fell.
        body += sheets[i].mid(1, sheets[i].size() - 2);
    }
    EXPECT_EQ(body, ExpectedOrdersBody(data));

    // OK saves once more and closes.
    Trigger("actOK");
    // OK calls OnSave although nothing has changed since the save above.
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(designer.result(), QDialog::Accepted);
    EXPECT_FALSE(designer.isVisible());
}

// Every step of the layout undoes and redoes: a band added, a memo dragged out, a drag that moves
// it, a property set; a new step drops what could be redone. The preview builds the design as it
// stands from the caller's data and leaves the design as it was.
TEST_F(BandDesigner, StepsUndoAndRedoAndThePreviewShowsTheData) {
    // Opening a design is no step that could be undone.
    EXPECT_FALSE(designer.Action(QStringLiteral("actUndo"))->isEnabled());
    AddBand("actBandMasterData", 6);
    Set("DataSet", QStringLiteral("Customers_Source"));
    TfrView& memo = AddMemo({0, 0, 60, 6}, QStringLiteral("Клиент [Customers_Source.\"NAME\"]"));
    // Undo and redo may rebuild the objects, so the memo is looked up by this copy of its name
    // afterwards.
    const QString name = memo.Name;
    // Layouts taken before and after the drag are what undo and redo must bring back byte for
    // byte.
    const QByteArray placed = designer.Layout();
    // Moves the memo by 60 mm, from the point 30 to the point 90.
    Drag(Canvas().PointAt(0, {30, 3}), Canvas().PointAt(0, {90, 3}));
    EXPECT_EQ(designer.SelectedObject()->Bounds, QRectF(60, 0, 60, 6));
    const QByteArray moved = designer.Layout();

    Trigger("actUndo"); // the drag, at once
    EXPECT_EQ(designer.Layout(), placed);
    EXPECT_EQ(designer.Report().FindObject(name)->Bounds, QRectF(0, 0, 60, 6));
    Trigger("actUndo"); // the text
    // The memo is still there, with its text empty: drawing it and typing its text are two steps.
    EXPECT_EQ(designer.Report().FindObject(name)->GetPropValue(QStringLiteral("Text")).ToString(), QString());
    Trigger("actRedo");
    Trigger("actRedo");
    EXPECT_EQ(designer.Layout(), moved);
    EXPECT_FALSE(designer.Action(QStringLiteral("actRedo"))->isEnabled());
    while (designer.CanUndo())
        Trigger("actUndo");
    // Undone to the end, the design is the empty page it started from.
    EXPECT_EQ(designer.Report().Page(0).BandCount(), 0);
    while (designer.CanRedo())
        Trigger("actRedo");
    EXPECT_EQ(designer.Layout(), moved);

    // The preview: the customers' names on its sheet, and the design untouched.
    data.customers.First();
    const QString customer = data.customers.FieldByName(QStringLiteral("NAME"))->AsString();
    int sheets = 0;
    QStringList lines;
    // The preview is a modal window, and Trigger does not return until it closes. The timer is
    // therefore set beforehand and fires inside the window's own event loop.
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Просмотр отчета"));
        auto* preview = window->findChild<TfrPreview*>();
        ASSERT_NE(preview, nullptr);
        sheets = preview->PageCount();
        // Reads the prepared pages and not the picture on the screen, so fonts and zoom do not
        // matter.
        for (const auto& sheet : preview->Report()->PreparedPages().Pages())
            for (const TfrPreparedObject& object : sheet.Objects)
                lines += object.Lines;
        // Ends the modal loop, which lets the command and the test go on.
        window->reject();
    });
    Trigger("actPreview");
    // Zero would mean that the timer's function did not get as far as the preview.
    EXPECT_GE(sheets, 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Клиент ") + customer))
        << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(designer.Layout(), moved);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    // Makes something to redo, so that the new band has something to drop.
    Trigger("actUndo");
    EXPECT_TRUE(designer.CanRedo());
    AddBand("actBandPageHeader", 6);
    EXPECT_FALSE(designer.CanRedo());
}

TEST_F(BandDesigner, DrillDownButtonWritesTheTagTheCallbackGives) {
    const QString tag =
        QStringLiteral("@DD?DD_NodeID='{8F4C2A61-0D5B-4C1E-9A77-3E2B1C0D9F10}'&Firm='[Customers.NAME]'");
    AddBand("actBandMasterData", 6);
    Set("DataSet", QStringLiteral("Customers"));
    TfrView& memo = AddMemo({0, 0, 60, 6}, QStringLiteral("[Customers.NAME]"));
    // Without a host's editor the button says so and changes nothing.
    Trigger("actDrillDown");
    // Exactly one message, and the tag below is still empty.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(memo.Tag.isEmpty());

    QStringList seen;
    bool confirm = false;
    // The callback gets the tag by reference to edit, and its result tells whether to keep the
    // edit.
    designer.OnDrillDown = [&](QString& text) {
        seen << text;
        if (confirm) text = tag;
        return confirm;
    };
    // Clears the modified state first; otherwise it could not show that the cancelled edit left
    // the design alone.
    Trigger("actSave");
    Trigger("actDrillDown"); // cancelled
    EXPECT_TRUE(memo.Tag.isEmpty());
    EXPECT_FALSE(designer.Modified());
    confirm = true;
    Trigger("actDrillDown");
    EXPECT_EQ(memo.Tag, tag);
    EXPECT_TRUE(designer.Modified());
    // The inspector shows the new tag without the memo being selected again.
    EXPECT_EQ(Inspector().Value(QStringLiteral("Tag")), tag);
    // The inspector's button on the Tag row runs the same editor, with the tag as it stands.
    EXPECT_TRUE(Inspector().RunEditor(QStringLiteral("Tag")));
    // Three calls: the cancelled one and the confirmed one both started from an empty tag, the
    // third from the tag just set. The press made before a callback existed is not among them.
    EXPECT_EQ(seen, (QStringList{QString(), QString(), tag}));

    Trigger("actSave");
    TfrReport report;
    report.LoadFromBytes(saved);
    ASSERT_NE(report.FindObject(memo.Name), nullptr);
    EXPECT_EQ(report.FindObject(memo.Name)->Tag, tag);
    // Printed, the tag carries the row's values: what the preview's click hands on.
    report.SetDataOwner(&data.owner);
    ASSERT_TRUE(report.PrepareReport());
    // The memo is printed once for each customer. The first one is taken, which belongs to Альфа;
    // the pointer leads into the report's prepared pages.
    const TfrPreparedObject* printed = nullptr;
    for (const TfrPreparedObject& object : report.PreparedPages().Page(0).Objects)
        if (object.Name == memo.Name && !printed) printed = &object;
    ASSERT_NE(printed, nullptr);
    // The expression in brackets has become the customer's name, while the braces and the rest of
    // the tag are unchanged.
    EXPECT_EQ(printed->Tag,
              QStringLiteral("@DD?DD_NodeID='{8F4C2A61-0D5B-4C1E-9A77-3E2B1C0D9F10}'&Firm='Альфа'"));
}

TEST_F(BandDesigner, FailedSaveKeepsTheDesignAndItsModifiedState) {
    AddBand("actBandReportTitle", 8);
    AddMemo({0, 0, 100, 8}, QStringLiteral("Отчет"));
    // Compared after each failed attempt, to show that saving does not alter the design.
    const QByteArray design = designer.Layout();
    // The exception comes from the host's callback. The designer catches it and passes its text to
    // OnError after "Отчет не сохранен: ".
    designer.OnSave = [](const QByteArray&) { throw EReportError(QStringLiteral("Сервер недоступен")); };

    Trigger("actSave");
    EXPECT_EQ(errors, QStringList{QStringLiteral("Отчет не сохранен: Сервер недоступен")});
    EXPECT_TRUE(designer.Modified());
    EXPECT_EQ(designer.Layout(), design);
    // OK does not close on a failed save.
    Trigger("actOK");
    EXPECT_TRUE(designer.isVisible());
    EXPECT_TRUE(designer.Modified());
    // Closing asks; Yes with a failing save stays, Cancel stays.
    QStringList questions;
    // The question's callback holds this by reference, so each attempt below can get another
    // answer.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    designer.OnQuestion = [&](const QString& text) {
        questions << text;
        return answer;
    };
    // The answer is Yes, so the designer tries to save, fails, and has to stay open with the
    // changes.
    Trigger("actCancel");
    EXPECT_TRUE(designer.isVisible());
    answer = QMessageBox::Cancel;
    // Closing the window itself asks the same question as the Cancel command.
    designer.close();
    EXPECT_TRUE(designer.isVisible());
    // One question for each attempt to close, and none from saving or OK.
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(questions.front(), QStringLiteral("Сохранить изменения в отчете?"));
    EXPECT_EQ(designer.Layout(), design);

    // Once the store works again, saving clears the state.
    designer.OnSave = [this](const QByteArray& layout) { saved = layout; };
    answer = QMessageBox::Yes;
    Trigger("actCancel");
    EXPECT_FALSE(designer.isVisible());
    EXPECT_FALSE(designer.Modified());
    // What reaches the store in the end is the design from before the first failed attempt.
    EXPECT_EQ(saved, design);
}

TEST_F(BandDesigner, DamagedLayoutIsRefusedAndTheDesignKept) {
    AddBand("actBandReportTitle", 8);
    const QByteArray design = designer.Layout();
    QByteArray damaged = design;
    // Cuts off the end, so the bytes begin as a proper layout and break off later. The second case
    // below is no layout from its first byte.
    damaged.chop(3);
    // Open throws to its caller and does not go through OnError, which is for commands the user
    // runs.
    EXPECT_THROW(designer.Open(damaged), ELayoutError);
    EXPECT_THROW(designer.Open(QByteArray("not a layout")), ELayoutError);
    // A refused layout must not leave half of itself in the designer, nor clear the modified state
    // of the work that is kept.
    EXPECT_EQ(designer.Layout(), design);
    EXPECT_TRUE(designer.Modified());
}

TEST_F(BandDesigner, UnchangedDesignClosesWithoutAsking) {
    // No question may come up here: the fixture's callback fails the test if one does.
    Trigger("actCancel");
    EXPECT_FALSE(designer.isVisible());
    EXPECT_EQ(designer.result(), QDialog::Rejected);
    // Leaving an unchanged design stores nothing.
    EXPECT_EQ(saves, 0);
}

TEST_F(BandDesigner, InspectorRefusesValuesALayoutCannotHold) {
    AddBand("actBandMasterData", 10);
    AddMemo({0, 0, 40, 6}, QStringLiteral("Первый"));
    // Drawn in the same place as the first. The active memo tool draws a new object there and does
    // not pick up the one below, and the new one is selected.
    AddMemo({0, 0, 40, 6}, QStringLiteral("Второй")); // Memo2
    // Covers a size below zero, a position far off the sheet, a font without size, an unknown
    // choice, texts that are no number, colour or yes/no, a name already used by the first memo,
    // and an empty name.
    const struct {
        const char* property;
        const char* value;
    } refused[] = {
        {"Width", "-5"},       {"Left", "20000"},        {"FontSize", "0"},          {"HAlign", "Diagonal"},
        {"FrameWidth", "abc"}, {"FillColor", "не цвет"}, {"WordWrap", "может быть"}, {"Name", "Memo1"},
        {"Name", ""}};
    for (const auto& entry : refused) {
        const QString before = Inspector().Value(QString::fromLatin1(entry.property));
        EXPECT_FALSE(
            Inspector().SetValue(QString::fromLatin1(entry.property), QString::fromUtf8(entry.value)))
            << entry.property << " = " << entry.value;
        EXPECT_FALSE(Inspector().ErrorText().isEmpty());
        // The old value is still shown, so a refusal changes nothing and leaves a reason to read.
        EXPECT_EQ(Inspector().Value(QString::fromLatin1(entry.property)), before) << entry.property;
    }
    // What is accepted goes into the layout and reads back.
    Set("FontBold", QStringLiteral("True"));
    // A decimal comma is accepted: this is 12.5.
    Set("FontSize", QStringLiteral("12,5"));
    Set("FrameBottom", QStringLiteral("True"));
    // Eight digits begin with the opacity: FF, then FFFF00, an opaque yellow.
    Set("FillColor", QStringLiteral("#FFFFFF00"));
    // Choices are accepted in another case than the inspector writes them.
    Set("VAlign", QStringLiteral("center"));
    Set("Name", QStringLiteral("Total"));
    TfrReport copy;
    copy.LoadFromBytes(designer.Layout());
    // Found by its new name in a report loaded from the bytes, so the values went through the
    // layout and not just into the object on the canvas.
    const auto* memo = dynamic_cast<const TfrMemoView*>(copy.FindObject(QStringLiteral("Total")));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->Font.Bold);
    EXPECT_DOUBLE_EQ(memo->Font.Size, 12.5);
    EXPECT_EQ(memo->Frame.Lines, frBottom);
    EXPECT_EQ(memo->FillColor, QColor(255, 255, 0));
    EXPECT_EQ(memo->VAlign, TfrVAlign::vaCenter);
    EXPECT_EQ(memo->Text, QStringLiteral("Второй"));
    // A band's height and a page's margins keep to what sheets allow.
    Trigger("actDelete"); // the memo; its band stays selected
    Trigger("actDelete"); // the band with the other memo
    // The first memo went with its band. The page is selected now, which gives the margin rows
    // used below.
    EXPECT_EQ(designer.Report().Page(0).BandCount(), 0);
    EXPECT_FALSE(Inspector().SetValue(QStringLiteral("LeftMargin"), QStringLiteral("150")));
    EXPECT_TRUE(Inspector().SetValue(QStringLiteral("LeftMargin"), QStringLiteral("15")));
    EXPECT_DOUBLE_EQ(designer.Report().Page(0).Margins.left(), 15);
}

TEST_F(BandDesigner, InspectorShowsTheRowsOfWhatIsSelected) {
    const auto names = [](std::initializer_list<const char*> list) {
        QStringList result;
        for (const char* name : list)
            result << QString::fromLatin1(name);
        return result;
    };
    // Nothing has been added, so the page is selected. Its rows end with two settings of the whole
    // report, the title and the number of copies.
    EXPECT_EQ(Inspector().PropertyNames(), names({"Name", "Width", "Height", "LeftMargin", "TopMargin",
                                                  "RightMargin", "BottomMargin", "ReportTitle", "Copies"}));
    AddBand("actBandPageHeader", 6);
    EXPECT_EQ(Inspector().PropertyNames(), names({"Name", "Height", "Stretched", "NewPage"}));
    AddBand("actBandMasterData", 6);
    // The data band gains DataSet and the group header below gains Condition. A row that does not
    // apply to a kind of band is left out and not greyed.
    EXPECT_EQ(Inspector().PropertyNames(), names({"Name", "Height", "DataSet", "Stretched", "NewPage"}));
    AddBand("actBandGroupHeader", 6);
    EXPECT_EQ(Inspector().PropertyNames(), names({"Name", "Height", "Condition", "Stretched", "NewPage"}));

    // A group's condition is edited in the expression editor; a cancelled edit changes nothing.
    QString offered;
    bool accept = false;
    // Changes the text whether or not it accepts, so a cancelled edit shows that the designer
    // works on a copy.
    designer.OnEditExpression = [&](QString& expression) {
        offered = expression;
        expression = QStringLiteral("  Customers_Source.REGION ");
        return accept;
    };
    Set("Condition", QStringLiteral("Orders.NUMBER"));
    // True even though the edit is cancelled: the result does not tell whether the value changed.
    EXPECT_TRUE(Inspector().RunEditor(QStringLiteral("Condition")));
    EXPECT_EQ(offered, QStringLiteral("Orders.NUMBER"));
    EXPECT_EQ(designer.SelectedBand()->Condition, QStringLiteral("Orders.NUMBER"));
    accept = true;
    EXPECT_TRUE(Inspector().RunEditor(QStringLiteral("Condition")));
    // The blanks around the expression were removed.
    EXPECT_EQ(designer.SelectedBand()->Condition, QStringLiteral("Customers_Source.REGION"));
    // Rows are found by name in either case; "stretched" below relies on it too.
    EXPECT_EQ(Inspector().Value(QStringLiteral("condition")), QStringLiteral("Customers_Source.REGION"));
    // Choice rows offer their choices; a refused value names the row.
    Set("stretched", QStringLiteral("True"));
    EXPECT_TRUE(designer.SelectedBand()->Stretched);
    EXPECT_FALSE(Inspector().SetValue(QStringLiteral("Height"), QStringLiteral("-1")));
    EXPECT_TRUE(Inspector().ErrorText().startsWith(QStringLiteral("Высота (Height):")))
        << Inspector().ErrorText().toStdString();
    // The rows read in Russian, with the names expressions know them by.
    const auto* table = Inspector().findChild<QTableWidget*>(QStringLiteral("tblProperties"));
    ASSERT_NE(table, nullptr);
    QStringList shown;
    for (int row = 0; row < table->rowCount(); ++row)
        shown << table->item(row, 0)->text();
    EXPECT_EQ(shown,
              QStringList({QStringLiteral("Имя (Name)"), QStringLiteral("Высота (Height)"),
                           QStringLiteral("Условие (Condition)"), QStringLiteral("Растягивается (Stretched)"),
                           QStringLiteral("С новой страницы (NewPage)")}));
}

// Every row the inspector shows for a page, a band and each kind of object has its Russian caption.
TEST_F(BandDesigner, EveryInspectorRowHasARussianCaption) {
    const auto* table = Inspector().findChild<QTableWidget*>(QStringLiteral("tblProperties"));
    ASSERT_NE(table, nullptr);
    // Collects the captions without a bracket. A translated row reads "Имя (Name)", so a bare name
    // has no caption of its own.
    QStringList bare;
    // Reads the rows as they are at the moment, so it has to be called again after each change of
    // selection.
    const auto look = [&] {
        for (int row = 0; row < table->rowCount(); ++row)
            if (!table->item(row, 0)->text().contains(QLatin1Char('('))) bare << table->item(row, 0)->text();
    };
    look();
    AddBand("actBandMasterData", 30);
    look();
    const int band = designer.Selection().Band;
    // One object of each kind is drawn over the same area of the 30 mm band. An active tool draws
    // a new object even where another already lies.
    for (const char* tool : {"actMemoTool", "actLineTool", "actPictureTool"}) {
        Trigger(tool);
        Drag(Canvas().PointAt(band, {10, 5}), Canvas().PointAt(band, {60, 20}));
        ASSERT_NE(designer.SelectedObject(), nullptr) << tool;
        look();
    }
    EXPECT_TRUE(bare.isEmpty()) << bare.join(QStringLiteral(", ")).toStdString();
}

TEST_F(BandDesigner, LinesAndPicturesArePlacedWithTheirTools) {
    AddBand("actBandReportTitle", 30);
    const int band = designer.Selection().Band;
    Trigger("actLineTool");
    // A drag mostly across gives a horizontal line.
    Drag(Canvas().PointAt(band, {10, 5}), Canvas().PointAt(band, {90, 7}));
    auto* line = dynamic_cast<TfrLineView*>(designer.SelectedObject());
    ASSERT_NE(line, nullptr);
    // The drag went 80 mm across and 2 mm down; the line keeps the start point's height of 5 and
    // gets no height of its own.
    EXPECT_EQ(line->Bounds, QRectF(10, 5, 80, 0));
    EXPECT_EQ(line->Name, QStringLiteral("Line1"));
    Set("LineWidth", QStringLiteral("0.5"));
    Trigger("actPictureTool");
    // A click places the class's default size.
    QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, Canvas().PointAt(band, {100, 0}));
    auto* picture = dynamic_cast<TfrPictureView*>(designer.SelectedObject());
    ASSERT_NE(picture, nullptr);
    // The upper left corner lands on the point clicked, and the size is 30 by 30 mm.
    EXPECT_EQ(picture->Bounds, QRectF(100, 0, 30, 30));
    // The picture comes from a file the host's question names.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    // Answers the file question in place of a dialog, which would stop the test.
    designer.OnAskOpenFileName = [&](const QString&, const QString&) { return png; };
    EXPECT_TRUE(Inspector().RunEditor(QStringLiteral("Picture")));
    // The inspector shows the picture's size in pixels instead of its bytes.
    EXPECT_EQ(Inspector().Value(QStringLiteral("Picture")), QStringLiteral("(8 x 4)"));
    // A file that is no picture is refused.
    const QString text = dir.filePath(QStringLiteral("note.png"));
    // The name ends in .png but the content is text, so it is the content that decides.
    QFile note(text);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("not a picture");
    note.close();
    designer.OnAskOpenFileName = [&](const QString&, const QString&) { return text; };
    EXPECT_TRUE(Inspector().RunEditor(QStringLiteral("Picture")));
    // The refusal is reported once, and the picture loaded before stays.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(Inspector().Value(QStringLiteral("Picture")), QStringLiteral("(8 x 4)"));
    // The resize square at the lower right corner sizes the picture.
    Drag(Canvas().PointAt(band, {130, 30}), Canvas().PointAt(band, {140, 25}));
    EXPECT_EQ(picture->Bounds, QRectF(100, 0, 40, 25));
    // Arrows move it by a millimetre, Shift and an arrow size it.
    QTest::keyClick(&Canvas(), Qt::Key_Right);
    QTest::keyClick(&Canvas(), Qt::Key_Down);
    QTest::keyClick(&Canvas(), Qt::Key_Left, Qt::ShiftModifier);
    // Right and Down moved it from 100, 0 to 101, 1, and Shift with Left took one millimetre off
    // the width of 40.
    EXPECT_EQ(picture->Bounds, QRectF(101, 1, 39, 25));

    TfrReport copy;
    copy.LoadFromBytes(designer.Layout());
    const auto* copied = dynamic_cast<const TfrPictureView*>(copy.FindObject(QStringLiteral("Picture1")));
    ASSERT_NE(copied, nullptr);
    // The picture's bytes travel inside the layout and still decode, so the file it came from is
    // not needed.
    EXPECT_FALSE(QImage::fromData(copied->Picture).isNull());
    EXPECT_DOUBLE_EQ(dynamic_cast<const TfrLineView*>(copy.FindObject(QStringLiteral("Line1")))->Width, 0.5);
}

TEST_F(BandDesigner, ExpressionsComeFromTheDataTheDictionaryAndTheFunctions) {
    // The leading blank makes this entry a category. Variables set after it belong to it, and the
    // dictionary shows its name without the blank.
    designer.Report().Variables().Set(QStringLiteral(" Параметры представления"), Variant::Null());
    designer.Report().Variables().Set(QStringLiteral("Period"), Variant(QStringLiteral("'Май'")));
    // The variables were put straight into the report; opening its own layout makes the designer
    // read them as part of the design.
    designer.Open(designer.Layout());
    // Parameters the host adds after opening show when the window opens.
    designer.hide();
    // Set while the window is hidden, and not followed by Open, so showing the window has to
    // refresh the dictionary.
    designer.Report().Variables().Set(QStringLiteral("Firm"), Variant(QStringLiteral("'Альфа'")));
    designer.show();
    // The dictionary lists the view's parameters and the caller's data.
    TfrDesignDictionary& dictionary = *designer.Dictionary();
    ASSERT_NE(dictionary.Find(QStringLiteral("Firm")), nullptr);
    // Parameters supplied by the host are no change of the design by the user.
    EXPECT_FALSE(designer.Modified());
    ASSERT_NE(dictionary.Find(QStringLiteral("Параметры представления")), nullptr);
    ASSERT_NE(dictionary.Find(QStringLiteral("Period")), nullptr);
    ASSERT_NE(dictionary.Find(QStringLiteral("Orders.AMOUNT")), nullptr);
    ASSERT_NE(dictionary.Find(QStringLiteral("Customers_Source.REGION")), nullptr);

    // Works on the same data owner and variables as the designer, but stands alone here without
    // being shown as a window.
    TfrExpressionEditor editor(designer.DataOwner(), &designer.Report().Variables());
    // Finds an item by the text of its first column and sends the tree's double-click signal, so
    // no mouse position is needed. The first match in the tree is used.
    auto insert = [&](const QString& text) {
        QTreeWidgetItem* found = nullptr;
        for (QTreeWidgetItemIterator it(editor.Items()); *it && !found; ++it)
            if ((*it)->text(0) == text) found = *it;
        ASSERT_NE(found, nullptr) << text.toStdString();
        Q_EMIT editor.Items()->itemDoubleClicked(found, 0);
    };
    // The item shows the whole signature, but what it inserts ends at the opening bracket. The
    // field follows, and the closing bracket is added by hand below.
    insert(QStringLiteral("SUM(<Выражение> [, <Полоса>])"));
    insert(QStringLiteral("AMOUNT"));
    editor.Insert(QStringLiteral(") + "));
    insert(QStringLiteral("Period"));
    EXPECT_EQ(editor.Expression(), QStringLiteral("SUM(Orders.AMOUNT) + Period"));
    // A field name with blanks or quotes is put in double quotes and its own quotes are doubled,
    // the form that expressions are written in.
    EXPECT_EQ(frFieldReference(QStringLiteral("Orders"), QStringLiteral("Сумма \"нетто\"")),
              QStringLiteral("Orders.\"Сумма \"\"нетто\"\"\""));

    // The designer's command puts the edited expression, in brackets, into the memo's text.
    AddBand("actBandMasterData", 6);
    TfrView& memo = AddMemo({0, 0, 60, 6}, QStringLiteral("Итого: "));
    // Replaces the dialog, so the command continues at once with this expression.
    designer.OnEditExpression = [](QString& expression) {
        expression = QStringLiteral("Orders.AMOUNT * 2");
        return true;
    };
    Trigger("actInsertExpression");
    EXPECT_EQ(dynamic_cast<TfrMemoView&>(memo).Text, QStringLiteral("Итого: [Orders.AMOUNT * 2]"));
    // A double click on a dictionary item adds its reference too.
    dictionary.UseItem(dictionary.Find(QStringLiteral("Period")));
    EXPECT_EQ(dynamic_cast<TfrMemoView&>(memo).Text, QStringLiteral("Итого: [Orders.AMOUNT * 2][Period]"));

    // Variables are added, valued and deleted from the pane.
    dictionary.Tree()->setCurrentItem(dictionary.Find(QStringLiteral("Period")));
    dictionary.AddVariable();
    QTreeWidgetItem* added = dictionary.Find(QStringLiteral("Variable1"));
    ASSERT_NE(added, nullptr);
    // Column 1 is the value and column 0 the name. Editing the item's cells changes the report's
    // variables, as typing in the tree would.
    added->setText(1, QStringLiteral("Orders.AMOUNT"));
    added->setText(0, QStringLiteral("Amount"));
    const TfrVariables& variables = designer.Report().Variables();
    // Amount stands between Period and Firm, so the place chosen in the tree is also the order in
    // the report.
    EXPECT_EQ(variables.VariablesOf(QStringLiteral("Параметры представления")),
              (QStringList{QStringLiteral("Period"), QStringLiteral("Amount"), QStringLiteral("Firm")}));
    // The value is kept as the text of an expression and not worked out here.
    EXPECT_EQ(variables.Get(QStringLiteral("Amount")).ToString(), QStringLiteral("Orders.AMOUNT"));
    dictionary.Tree()->setCurrentItem(dictionary.Find(QStringLiteral("Amount")));
    dictionary.DeleteVariable();
    EXPECT_FALSE(variables.Contains(QStringLiteral("Amount")));
}

TEST_F(BandDesigner, SaveAsWritesALayoutFileOnlyWhenTheViewAlreadyHoldsOne) {
    AddBand("actBandReportTitle", 8);
    AddMemo({0, 0, 100, 8}, QStringLiteral("Отчет"));
    QStringList asked;
    QTemporaryDir dir;
    // Records each question and answers with another extension than the designer asked for, to see
    // which one the file gets.
    designer.OnAskFileName = [&](const QString& caption, const QString& filter) {
        asked << caption + QLatin1Char('|') + filter;
        return dir.filePath(QStringLiteral("copy.txt"));
    };
    // A new view (nothing stored yet): save-as stores into the view.
    Trigger("actSaveAs");
    // SaveAsToFile has not been set yet, so the command goes through OnSave without asking for a
    // file.
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(designer.Modified());

    // A change after the save, so that the modified state can be watched during the next save.
    Set("Text", QStringLiteral("Отчет за май"));
    designer.SaveAsToFile = true;
    Trigger("actSaveAs");
    EXPECT_EQ(asked, QStringList{QStringLiteral("Сохранить отчет|Отчет (*.frf)")});
    // Still the one save from before: writing the file does not call OnSave.
    EXPECT_EQ(saves, 1);
    // The view's own layout is still unsaved.
    EXPECT_TRUE(designer.Modified());
    TfrReport copy;
    // The answer was "copy.txt"; the designer replaced the extension with its own.
    copy.LoadFromFile(dir.filePath(QStringLiteral("copy.frf")));
    // The file holds the same layout that OnSave would have been given.
    EXPECT_EQ(copy.SaveToBytes(), designer.Layout());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("copy.txt"))));
}

TEST_F(BandDesigner, DialogPagesHoldTheControlsPackagesRegistered) {
    QImage button(16, 16, QImage::Format_ARGB32);
    button.fill(Qt::green);
    // The designer is already open at this point, so the control's button must be made later than
    // the window. The factory given here creates the control both when it is placed and when a
    // layout with it is loaded.
    frRegisterControl(
        QStringLiteral("TfrTestControl"), [] { return std::make_unique<TestControl>(); }, button,
        QStringLiteral("Тестовый элемент"));
    // The registration outlasts the test, and a failed assertion returns early. The destructor
    // removes it on every way out.
    struct Unregister {
        ~Unregister() { frUnRegisterObject(QStringLiteral("TfrTestControl")); }
    } unregister;
    Trigger("actAddDialogPage");
    EXPECT_EQ(designer.Selection().Page, 1);
    EXPECT_EQ(designer.Report().Page(1).Type, TfrPageType::ptDialog);
    // Bands belong to report pages, so their commands are off while a dialog page is shown.
    EXPECT_FALSE(designer.Action(QStringLiteral("actBandMasterData"))->isEnabled());
    // The button's object name is "actControl" followed by the class name that was registered.
    auto* tool = designer.findChild<QAction*>(QStringLiteral("actControlTfrTestControl"));
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->text(), QStringLiteral("Тестовый элемент"));
    tool->trigger();
    EXPECT_EQ(designer.Tool(), TfrDesignTool::dtControl);
    // Band -1 means the page itself: a dialog page has no bands, and the point counts from the
    // page's corner.
    QTest::mouseClick(&Canvas(), Qt::LeftButton, {}, Canvas().PointAt(-1, {20, 10}));
    TfrView* control = designer.SelectedObject();
    ASSERT_NE(control, nullptr);
    // The name is the class name without "Tfr", with a number.
    EXPECT_EQ(control->Name, QStringLiteral("TestControl1"));
    EXPECT_EQ(control->Bounds.topLeft(), QPointF(20, 10));
    // A control that is placed receives the data owner of the designer, so it can reach the
    // caller's data.
    EXPECT_EQ(dynamic_cast<TestControl*>(control)->DataOwner(), &data.owner);
    // Dragged elsewhere; the inspector shows where.
    Drag(Canvas().PointAt(-1, {22, 12}), Canvas().PointAt(-1, {42, 32}));
    EXPECT_EQ(Inspector().Value(QStringLiteral("Left")), QStringLiteral("40"));
    EXPECT_EQ(Inspector().Value(QStringLiteral("Top")), QStringLiteral("30"));
    // Drill-down tags are for objects on report pages, so the command is off with a control
    // selected.
    EXPECT_FALSE(designer.Action(QStringLiteral("actDrillDown"))->isEnabled());

    TfrDesigner reopened;
    // The control's class has to be registered while the layout is read, which is why the guard
    // above lasts to the end of the test.
    reopened.Open(designer.Layout());
    ASSERT_EQ(reopened.Report().PageCount(), 2);
    ASSERT_EQ(reopened.Report().Page(1).Controls().size(), 1u);
    EXPECT_EQ(reopened.Report().Page(1).Controls()[0]->Bounds.topLeft(), QPointF(40, 30));
    // With the control selected this deletes the control alone; the page stays until its own
    // command removes it.
    Trigger("actDelete");
    EXPECT_TRUE(designer.Report().Page(1).Controls().empty());
    Trigger("actDeletePage");
    EXPECT_EQ(designer.Report().PageCount(), 1);
}

} // namespace
