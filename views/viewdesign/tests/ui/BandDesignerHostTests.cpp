// The band report's kind editor without a server: where the layout goes, what the designer is
// given, and that a save the server cannot take keeps the design.

#include "viewdesign/frmQzFastReport.h"

#include <viewrun/UserRepClasses.h>

#include "support/ModalDriver.h"

#include <catalog/QzReportTree.h>
#include <corelib/QzParams.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzFileDialogs.h>
#include <reports/ReportDesigner.h>
#include <reports/ReportVariables.h>
#include <variant/Exceptions.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8 explicitly, so the Cyrillic texts compare equal whatever 8-bit
// encoding the platform uses.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Fires a designer action by name. A disabled QAction ignores trigger() silently, hence the check
// that it is enabled. A failed ASSERT here returns from this helper only; the calling test goes
// on.
void Trigger(TfrDesigner& designer, const char* name) {
    QAction* action = designer.Action(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    ASSERT_TRUE(action->isEnabled()) << name;
    action->trigger();
}

// The save prompt answered with one file name; the filters asked are kept.
class TSaveAsPrompt : public TQzFileDialogService {
public:
    explicit TSaveAsPrompt(QString fileName) : m_fileName(std::move(fileName)) {}
    // The prompt is changed in place: the filter is read from it and the chosen name is written
    // back. Returning true stands for the user accepting.
    bool PromptSave(TQzFilePrompt& prompt, QWidget*) override {
        Filters << prompt.Filter;
        prompt.FileName = m_fileName;
        return true;
    }
    QStringList Filters;

private:
    QString m_fileName;
};

// Each test gets a fresh node and wrapper. The node supplies the title and parameters, the wrapper
// receives the layout kept in the view, and boxes records the messages shown. A test prepares the
// node or wrapper first, makes an editor, arms WhenModal and then calls DesignReport, whose result
// tells whether the designer was closed with OK.
class BandDesignerHostOffline : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterViewWrapperClasses(); }
    static void TearDownTestSuite() { UnregisterViewWrapperClasses(); }

    // REGION gives the designer a variable to show; its string value comes back there as a quoted
    // literal.
    void SetUp() override {
        node.SetText(U("Продажи за период"));
        node.SetReportKind(rkFastReport);
        node.Params()
            ->CreateParamEx(TFieldType::ftString, U("REGION"), U("Регион"), QString(), TQzParamOptions(),
                            TParamType::ptInput)
            ->SetValue(Variant(U("Север")));
    }
    // Adds the hidden parameter that moves the layout from the view to the server. Its presence
    // matters here, not its text: one test passes a path, another passes 1. Call it before
    // Editor(), as the tests do.
    void UseServerLayout(const QString& value) {
        node.Params()
            ->CreateParamEx(TFieldType::ftString, U("_FRFUse_"), QString(), QString(), poHidden,
                            TParamType::ptInput)
            ->SetValue(Variant(value));
    }
    // The editor; without a server its provider manager says so once.
    std::unique_ptr<TfrmQzFastReport> Editor() {
        auto editor = std::make_unique<TfrmQzFastReport>(nullptr, wrapper, node);
        // Cleared after construction, so the provider manager's message is dropped and the tests
        // count boxes from zero.
        boxes.clear();
        return editor;
    }

    TQzReportNode node;
    TQzFastReportWrapper wrapper;
    QStringList boxes;
    // The caption pressed in boxes with more than one button; a box with a single button is
    // answered with Enter.
    QString answer = U("Нет");
    // Declared last because the lambda uses boxes and answer through this: the scope is built
    // after them and destroyed before them.
    TQzDialogAnswerScope answers{[this](const TQzDialogRequest& request) {
        boxes << request.Text;
        return request.Buttons.size() > 1 ? TQzDialogAnswer::Press(answer) : TQzDialogAnswer::Enter();
    }};
};

TEST_F(BandDesignerHostOffline, TheServerFileIsNamedAfterTheViewsIdentityOnly) {
    {
        // Without the hidden parameter there is no server file name, and the label says the layout
        // is in the view. The block ends this editor before the parameter is added.
        const auto editor = Editor();
        EXPECT_TRUE(editor->LayoutName().isEmpty());
        EXPECT_EQ(editor->pnlClientArea()->findChild<QLabel*>(U("lblLayoutPlace"))->text(),
                  U("Макет отчета хранится в представлении."));
    }
    // Whatever the parameter holds, the name is the node's GUID.
    UseServerLayout(U("../../Bin/dbconnect.ini"));
    const auto editor = Editor();
    EXPECT_EQ(editor->LayoutName(), GUIDToString(node.ID()) + U(".frf"));
    EXPECT_EQ(editor->pnlClientArea()->findChild<QLabel*>(U("lblLayoutPlace"))->text(),
              U("Макет отчета хранится на сервере: ") + GUIDToString(node.ID()) + U(".frf"));
    // A wrapper of another report kind is refused in the constructor. The temporary pointer lives
    // until the end of the full expression, so the chart wrapper still exists while the
    // constructor runs.
    EXPECT_THROW(TfrmQzFastReport(nullptr, *std::make_unique<TQzChartWrapper>(), node), EInvalidCast);
}

TEST_F(BandDesignerHostOffline, SaveAsStoresIntoANewViewAndWritesAFileOnceTheViewHoldsALayout) {
    const auto editor = Editor();
    bool designed = false;
    // Armed before DesignReport, since that call does not return until the designer closes.
    WhenModal([&](QWidget* window) {
        auto* designer = qobject_cast<TfrDesigner*>(window);
        ASSERT_NE(designer, nullptr);
        EXPECT_EQ(designer->Report().Title, U("Продажи за период"));
        EXPECT_TRUE(designer->Report().Variables().Contains(U("REGION")));
        const TfrVariables& variables = designer->Report().Variables();
        // The variable holds an expression, so the string Север arrives with its apostrophes.
        EXPECT_EQ(variables.Value(variables.IndexOf(U("REGION"))).ToString(), U("'Север'"));
        // Nothing stored yet: "Сохранить как..." stores into the view.
        EXPECT_FALSE(designer->SaveAsToFile);
        Trigger(*designer, "actBandReportTitle");
        Trigger(*designer, "actSaveAs");
        // Saving into the view clears the modified flag, and the bytes are in the wrapper before
        // OK is pressed. That is why closing asks nothing and boxes stays empty.
        EXPECT_FALSE(designer->Modified());
        EXPECT_EQ(wrapper.Data(), designer->Layout());
        // Set after the checks: a failed ASSERT leaves only the lambda, and this flag shows that
        // the body got this far.
        designed = true;
        Trigger(*designer, "actOK");
    });
    EXPECT_TRUE(editor->DesignReport());
    EXPECT_TRUE(designed);
    EXPECT_EQ(boxes, QStringList());

    // Opened again: the view's layout, and now "Сохранить как..." writes a layout file through
    // the file prompt; the view keeps its layout and the design stays unsaved.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name given ends in .txt, yet the file looked for below is копия.frf: the designer puts
    // its own extension in place of the one typed.
    auto prompts = std::make_shared<TSaveAsPrompt>(dir.filePath(U("копия.txt")));
    SetQzFileDialogs(prompts);
    // A copy of the stored bytes, taken to show that the second session leaves the view's layout
    // alone.
    const QByteArray kept = wrapper.Data();
    WhenModal([&](QWidget* window) {
        auto* designer = qobject_cast<TfrDesigner*>(window);
        ASSERT_NE(designer, nullptr);
        EXPECT_EQ(designer->Layout(), kept);
        EXPECT_TRUE(designer->SaveAsToFile);
        Trigger(*designer, "actBandPageHeader");
        Trigger(*designer, "actSaveAs");
        // The new page header went to the file only, not to the view, so the design still counts
        // as modified.
        EXPECT_TRUE(designer->Modified());
        QFile file(dir.filePath(U("копия.frf")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), designer->Layout());
        EXPECT_EQ(wrapper.Data(), kept);
        Trigger(*designer, "actCancel"); // "Сохранить изменения в отчете?" -> "Нет"
    });
    EXPECT_FALSE(editor->DesignReport());
    // Takes the prompt service out again for later tests. No ASSERT stands between installing and
    // this line except inside the lambda, so a failed check cannot skip it.
    SetQzFileDialogs(nullptr);
    // One entry means that the prompt was shown once, with the .frf filter.
    EXPECT_EQ(prompts->Filters, QStringList{U("Отчет (*.frf)|*.frf")});
    EXPECT_EQ(boxes, QStringList{U("Сохранить изменения в отчете?")});
    EXPECT_EQ(wrapper.Data(), kept);
}

TEST_F(BandDesignerHostOffline, WithoutTheServerASaveFailsAndTheDesignStaysModified) {
    UseServerLayout(U("1"));
    const auto editor = Editor();
    WhenModal([&](QWidget* window) {
        auto* designer = qobject_cast<TfrDesigner*>(window);
        ASSERT_NE(designer, nullptr);
        Trigger(*designer, "actBandReportTitle");
        // Taken after the band is added and before the save, to compare with the design once the
        // save has failed.
        const QByteArray design = designer->Layout();
        Trigger(*designer, "actSave");
        // Checked while the designer is still open, because cancelling adds a second box.
        EXPECT_EQ(boxes, QStringList{U("Отчет не сохранен: Нет соединения с сервером приложений")});
        EXPECT_TRUE(designer->Modified());
        EXPECT_EQ(designer->Layout(), design);
        // Closing asks; "Нет" leaves the design unsaved.
        Trigger(*designer, "actCancel");
        EXPECT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes.value(1), U("Сохранить изменения в отчете?"));
    });
    EXPECT_FALSE(editor->DesignReport());
    // A failed server save does not fall back to storing the layout in the view.
    EXPECT_TRUE(wrapper.Data().isEmpty());
}

TEST_F(BandDesignerHostOffline, ADamagedLayoutIsReportedAndKeptUntilSavedOver) {
    // The length is passed because the data holds a zero byte, at which a plain C string would
    // end. It counts 4 letters, 2 escaped bytes and the 7 letters of garbage, 13 in all; the
    // escape stops before g, which is no hex digit.
    const QByteArray damaged("VRBL\x01\x00garbage", 13);
    wrapper.SetData(damaged);
    const auto editor = Editor();
    WhenModal([&](QWidget* window) {
        auto* designer = qobject_cast<TfrDesigner*>(window);
        ASSERT_NE(designer, nullptr);
        // A new report named after the view.
        EXPECT_EQ(designer->Report().Title, U("Продажи за период"));
        EXPECT_EQ(designer->Report().Page(0).BandCount(), 0);
        // The substitute report is not a change by the user, so cancelling asks nothing and the
        // damaged bytes are not overwritten.
        EXPECT_FALSE(designer->Modified());
        Trigger(*designer, "actCancel");
    });
    EXPECT_FALSE(editor->DesignReport());
    // The box comes from DesignReport, as Editor() has already cleared the earlier ones.
    // Cancelling added no second one.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(U("Макет отчета не прочитан: "))) << boxes[0].toStdString();
    EXPECT_EQ(wrapper.Data(), damaged);
}

} // namespace
