// The record form of the demo's goods as planned and built with real widgets, and a linked item
// of a forms window run with the values of its bind map.

#include "formrun/DocFormView.h"
#include "formrun/FormRunUtils.h"

#include "support/FakeConsole.h"

#include <DemoCatalog.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzEnterTab.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>
#include <dataset/Fields.h>
#include <variant/Exceptions.h>
#include <widgets/DataEditors.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// The expected texts hold Cyrillic, so literals are decoded as UTF-8 explicitly.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A new fixture object is made for each test, and with it a new catalog, so columns changed or
// added in one test do not reach the next.
class DocFormView : public ::testing::Test {
protected:
    DocFormView() : catalog(MakeDemoCatalog()) {
        // Fatal assertions cannot be used in a constructor, so a failed lookup just leaves null
        // here.
        goods = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoGoodsNode));
    }

    // The names keep the order of the plan, so comparing them checks the order of the editors too.
    QStringList EditorNames(const TDocFormPagePlan& page) {
        QStringList names;
        for (const TDocFormFieldPlan& field : page.Fields) names << field.EditorName;
        return names;
    }

    // Owns the nodes; goods points into it and must not be used after it.
    std::unique_ptr<TQzContents> catalog;
    TMDTableNode* goods = nullptr;
};

// The plan is plain data and is checked first without widgets. The columns are then given pages
// and planned again, and at last a view is built from the same node to show that the widgets agree
// with the plan.
TEST_F(DocFormView, TheGoodsShowOneFormTabOrTheirPagesWithUniqueEditorNames) {
    ASSERT_NE(goods, nullptr);
    // No column has a page name yet, so all shown fields land on a single page.
    TDocFormPlan plan = PlanDocForm(*goods, tvsNormal, nullptr);
    ASSERT_EQ(plan.Pages.size(), 1u);
    EXPECT_EQ(plan.Pages[0].Name, Q("tshFormView"));
    EXPECT_EQ(plan.Pages[0].Caption, Q("Форма"));
    EXPECT_EQ(EditorNames(plan.Pages[0]), (QStringList{Q("Edit_CATEGORY"), Q("Edit_NAME"), Q("Edit_UNIT"),
                                                       Q("Edit_PRICE"), Q("Edit_QTY"), Q("Edit_PHOTO")}))
        << "the hidden key and weight are not shown; the photo, kept out of the grid, is";
    EXPECT_EQ(plan.Pages[0].Fields[0].Kind, dekButtonEdit);
    EXPECT_EQ(plan.Pages[0].Fields[2].Kind, dekImageCombo);
    EXPECT_EQ(plan.Pages[0].Fields[2].PickItems.size(), 4);
    EXPECT_EQ(plan.Pages[0].Fields[5].Kind, dekGraphic);
    EXPECT_TRUE(plan.Pages[0].Fields[5].Labelled);
    EXPECT_FALSE(plan.TabsHidden);
    // The form-only style hides the tabs while there is one page. Further down the same style with
    // two pages keeps them, as the user needs them to switch.
    EXPECT_TRUE(PlanDocForm(*goods, tvsFormOnly, nullptr).TabsHidden);
    EXPECT_TRUE(PlanDocForm(*goods, tvsGridOnly, nullptr).Pages.empty());

    // Pages, and a second column whose name gives the same identifier as the first's.
    auto* twin = static_cast<TMDColumnItem*>(goods->Columns()->Add());
    // The two names are different strings, so ItemByName(Q("NAME")) below still finds the first
    // column. Both would give Edit_NAME, and the later one gets a number: Edit_NAME1.
    twin->SetName(Q("NAMЕ")); // a Cyrillic Е: the same identifier
    twin->SetCaption(Q("Наименование для печати"));
    twin->SetStrProp(csConstraint, Q("NAME <> ''"));
    for (const char* name : {"CATEGORY", "NAME", "UNIT"})
        goods->Columns()->ItemByName(Q(name))->SetStrProp(csPageName, Q("Основное"));
    // PHOTO gets no page name, and the count of two below shows that it makes no page of its own.
    for (const char* name : {"PRICE", "QTY"}) goods->Columns()->ItemByName(Q(name))->SetStrProp(csPageName, Q("Склад"));
    twin->SetStrProp(csPageName, Q("Основное"));
    plan = PlanDocForm(*goods, tvsFormOnly, nullptr);
    ASSERT_EQ(plan.Pages.size(), 2u);
    EXPECT_EQ(plan.Pages[0].Name, Q("tshFields0"));
    EXPECT_EQ(plan.Pages[0].Caption, Q("Основное"));
    EXPECT_EQ(plan.Pages[1].Name, Q("tshFields1"));
    EXPECT_EQ(EditorNames(plan.Pages[0]),
              (QStringList{Q("Edit_CATEGORY"), Q("Edit_NAME"), Q("Edit_UNIT"), Q("Edit_NAME1")}));
    // Fields[3] is the twin; its label in the built form must be bold as well.
    EXPECT_TRUE(plan.Pages[0].Fields[3].Bold);
    EXPECT_FALSE(plan.TabsHidden);

    // Built: the tabs and every planned editor, labelled.
    TDocFormView view(*goods, nullptr);
    int height = 0;
    // The height comes back through the reference: it starts at 0 and must be positive after the
    // build.
    view.ReCreateFormControls(tvsNormal, height);
    ASSERT_NE(view.PgControl(), nullptr);
    EXPECT_EQ(view.PgControl()->objectName(), Q("Fields"));
    ASSERT_EQ(view.PgControl()->count(), 2);
    EXPECT_EQ(view.PgControl()->tabText(1), Q("Склад"));
    for (const char* name : {"Edit_CATEGORY", "Edit_NAME", "Edit_UNIT", "Edit_NAME1", "Edit_PRICE", "Edit_QTY"})
        EXPECT_NE(view.findChild<QWidget*>(Q(name)), nullptr) << name;
    auto* label = view.findChild<QLabel*>(Q("Label_NAME1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), Q("Наименование для печати:"));
    EXPECT_TRUE(label->font().bold());
    EXPECT_GT(height, 0);
    // No events are processed before the checks, so the old editors must have left the view's
    // children by the time the call returns.
    view.ReCreateFormControls(tvsGridOnly, height);
    EXPECT_EQ(view.PgControl(), nullptr);
    EXPECT_EQ(view.findChild<QWidget*>(Q("Edit_NAME")), nullptr);
}

// The user's typing in an editor: its text and the edit signal.
void Type(QWidget* editor, const QString& text) {
    // The cast is unchecked: the widget passed in must be a TDataTextEditor.
    auto* edit = static_cast<TDataTextEditor*>(editor)->LineEdit();
    edit->setText(text);
    // QLineEdit does not emit textEdited when the text is set from code, so the signal is sent by
    // hand.
    Q_EMIT edit->textEdited(text);
}

QString ShownText(QWidget* editor) {
    // Reads the widget and not the field, so a check sees what the user would see. The same
    // unchecked cast applies.
    return static_cast<TDataTextEditor*>(editor)->LineEdit()->text();
}

// A small picture as a PNG file's bytes.
QByteArray PngBytes(const QSize& size, QColor color) {
    // The format has no alpha and PNG is lossless, so a pixel read back equals the colour given.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// Enter as Tab of the owner: the memos of each build are on its exclusion list, the other
// editors are not, and the memos of an earlier build leave it with them.
TEST_F(DocFormView, MemosKeepTheirEnter) {
    ASSERT_NE(goods, nullptr);
    // Makes NAME the one memo among the goods' editors, so exactly one control is expected on the
    // list.
    goods->Columns()->ItemByName(Q("NAME"))->SetEditControl(ectMemo);
    // Declared before its children, which live on the stack: they are destroyed first and leave
    // the form. In the reverse order the form would delete objects it did not allocate.
    QWidget form;
    TQzEnterTab enterTab(&form);
    TDocFormView view(*goods, nullptr, &form);
    // Must precede the builds, since a build is what puts the memos on the list.
    view.SetEnterTab(&enterTab);
    // The second pass is the real check: if the first build's memo stayed on the list, the count
    // would be 2.
    for (int build = 0; build < 2; ++build) {
        int height = 0;
        view.ReCreateFormControls(tvsNormal, height);
        // No event loop runs here, so widgets waiting in deleteLater would stay alive unless their
        // deletion is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(enterTab.ControlCount(), 1) << build;
        EXPECT_EQ(enterTab.GetControl(0)->objectName(), Q("Edit_NAME"));
        EXPECT_EQ(enterTab.IndexOf(view.findChild<QWidget*>(Q("Edit_PRICE"))), -1);
    }
}

// One form goes through writing, posting, moving and a refusal in turn, and each step relies on
// the record state that the step before left.
TEST_F(DocFormView, EditsGoBackIntoTheRecordAndARefusedValueIsShownAndUndone) {
    TClientDataSet rows;
    // AppendRecord fills fields by position, so the values below follow the order of these
    // definitions: ID, QTY, CATEGORY, NAME, UNIT, PRICE, PHOTO.
    for (const char* name : {"ID", "QTY"}) rows.FieldDefs().Add(Q(name), TFieldType::ftInteger);
    for (const char* name : {"CATEGORY", "NAME", "UNIT"}) rows.FieldDefs().Add(Q(name), TFieldType::ftString, 40);
    rows.FieldDefs().Add(Q("PRICE"), TFieldType::ftFloat);
    rows.FieldDefs().Add(Q("PHOTO"), TFieldType::ftBlob);
    rows.CreateDataSet();
    rows.AppendRecord({Variant(1), Variant(5), Variant(1), Variant(Q("Ручка")), Variant(Q("шт")),
                       Variant(10.5), Variant::FromBytes(PngBytes(QSize(8, 4), Qt::red))});
    rows.AppendRecord({Variant(2), Variant(7), Variant(1), Variant(Q("Тетрадь")), Variant(Q("шт")),
                       Variant(3.0), Variant::Null()});
    // Appending leaves the cursor on the last record; the view is to be built on the pen.
    rows.First();
    // Stands in for a rule of the field: the exception thrown here is what CommitEdits has to turn
    // into a message.
    rows.FieldByName(Q("NAME"))->OnValidate = [](TField& field) {
        if (field.AsString().contains(u'!')) throw EDatabaseError(Q("Без восклицаний"));
    };
    // The order of declarations matters: the window goes first and takes the view with it, then
    // the source, then the rows they read.
    TDataSource source(&rows);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Made on the heap because the window, its parent, deletes it.
    auto* view = new TDocFormView(*goods, nullptr, &window, &source);
    layout->addWidget(view);
    int height = 0;
    view->ReCreateFormControls(tvsNormal, height);
    QWidget* name = view->findChild<QWidget*>(Q("Edit_NAME"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(ShownText(name), Q("Ручка"));
    // The photo shows itself, read by its class, and follows the record like the texts.
    auto* photo = view->findChild<TDataImageEditor*>(Q("Edit_PHOTO"));
    ASSERT_NE(photo, nullptr);
    ASSERT_FALSE(photo->InlinePicture().isNull());
    EXPECT_EQ(photo->InlinePicture().size(), QSize(8, 4));
    EXPECT_EQ(photo->InlinePicture().pixelColor(0, 0), QColor(Qt::red));

    // Typed, then written when asked: the record goes into edit with the new name.
    Type(name, Q("Ручка синяя"));
    // Committing moves the value into the field and the dataset from browsing to editing, but
    // posts nothing.
    EXPECT_TRUE(view->CommitEdits());
    EXPECT_EQ(rows.State(), TDataSetState::dsEdit);
    EXPECT_EQ(rows.FieldByName(Q("NAME"))->AsString(), Q("Ручка синяя"));
    // Typed and not written: the post takes it along.
    QWidget* qty = view->findChild<QWidget*>(Q("Edit_QTY"));
    ASSERT_NE(qty, nullptr);
    auto* spin = static_cast<TDataEditor*>(qty);
    spin->SetValue(Variant(9), Q("9"));
    spin->SetModified(true);
    // QTY goes from 5 to 9 with no CommitEdits between, and the name written earlier in the same
    // edit must survive the post.
    rows.Post();
    EXPECT_EQ(rows.FieldByName(Q("QTY"))->AsInteger(), 9);
    EXPECT_EQ(rows.FieldByName(Q("NAME"))->AsString(), Q("Ручка синяя"));

    // The view follows the record.
    rows.Next();
    EXPECT_EQ(ShownText(name), Q("Тетрадь"));
    EXPECT_TRUE(photo->InlinePicture().isNull()) << "the second goods have no photo";

    // A value the field refuses: the message, the field unchanged, the editor back on it.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
    // The scope above holds one answer, Enter, for the one message expected, and keeps its text
    // for the checks.
    Type(name, Q("Тетрадь!"));
    EXPECT_FALSE(view->CommitEdits());
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_TRUE(answers.Requests()[0].Text.contains(Q("Без восклицаний"))) << answers.Requests()[0].Text.toStdString();
    // Ends the edit, after which the field and the editor both show the stored name.
    rows.Cancel();
    EXPECT_EQ(rows.FieldByName(Q("NAME"))->AsString(), Q("Тетрадь"));
    EXPECT_EQ(ShownText(name), Q("Тетрадь"));

    // Side pages of linked items: made once, beside the view, named by their layout.
    QTabWidget* bottom = view->GetCheckPageControls(lplBottom);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->objectName(), Q("pgcBottom"));
    EXPECT_EQ(view->GetCheckPageControls(lplBottom), bottom);
    auto* panel = window.findChild<QFrame*>(Q("pnlBottom"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->maximumHeight(), 160);
    EXPECT_NE(window.findChild<QWidget*>(Q("splBottom")), nullptr);
    EXPECT_EQ(layout->indexOf(panel), layout->indexOf(view) + 2) << "under the view, the splitter between";
    QTabWidget* top = view->GetCheckPageControls(lplTop);
    ASSERT_NE(top, nullptr);
    // The top panel takes index 0, so the view and everything under it move down in the layout.
    EXPECT_EQ(layout->indexOf(window.findChild<QFrame*>(Q("pnlTop"))), 0);
    // The form view's own layout has no side panel, so even the call that creates pages gives
    // null.
    EXPECT_EQ(view->GetCheckPageControls(lplFormView), nullptr);
    // This call only looks: no left pages were asked for before, so none are found.
    EXPECT_EQ(view->GetPageControls(lplLeft), nullptr);
    EXPECT_EQ(cPgLayoutNames[0], Q("Fields"));
}

// A console that keeps what it was asked to run.
class RunRecorder : public FakeContents {
public:
    using FakeContents::FakeContents;
    // One entry for each run asked for, in order.
    std::vector<std::shared_ptr<TQzParams>> runs;

    std::shared_ptr<IConsoleModule> RunNodeByID(const TGUID&, const TGUID&, TQzParams* params,
                                                TQzRunModuleFormStyle, TQzRunParamsMode) override {
        // The parameters belong to the caller, while the test reads them after the call has
        // returned, so a copy is kept.
        auto copy = std::make_shared<TQzParams>();
        copy->Assign(*params);
        runs.push_back(copy);
        return nullptr;
    }
};

// The values go from the current row through the bind map into the target's parameters, and the
// recorder stands where the console would open the window.
TEST_F(DocFormView, ALinkedItemRunsWithTheBindMapsValuesAndTheFormsOwnParameters) {
    QStringList log;
    auto console = std::make_shared<RunRecorder>(log);
    // Both globals point to the same recorder, so the run arrives there whichever of them it goes
    // through.
    ConsoleInterface = console;
    ContentsInterface = console;

    auto* customers = dynamic_cast<TMDTableNode*>(catalog->GetRootNode()->GetNodeByID(DemoCustomersNode));
    ASSERT_NE(customers, nullptr);
    TMDLinkedItem* link = customers->LinkedItems()->Item(0);
    auto* target = link->GetLinkNode();
    ASSERT_NE(target, nullptr);
    // Declared before the run, because the target's own declarations decide which of the form's
    // parameters are passed. Compare _POSTID_ below.
    target->Params()->CreateParam(TFieldType::ftString, Q("OWNER"), TParamType::ptInput);

    TClientDataSet rows;
    rows.FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    rows.CreateDataSet();
    rows.AppendRecord({Variant(3)});
    QWidget form;
    // The row's ID, 3, must arrive as CUSTOMER.
    FormRunUtils::CallLinkedItem(&form, &rows, nullptr, *link, rows.FieldByName(Q("ID")));
    ASSERT_EQ(console->runs.size(), 1u);
    const TQzParams& params = *console->runs[0];
    EXPECT_EQ(params.ParamByName(Q("CUSTOMER"))->AsInteger(), 3);
    EXPECT_EQ(params.ParamByName(Q("_ForceModuleCaption_"))->AsString(), link->Caption());
    // The parameter carries the field object itself and not its value, so pointers are compared;
    // it is good only while the rows live.
    EXPECT_EQ(params.ParamByName(Q("_MDBrowserCurField_"))->Value().ToObject(), rows.FieldByName(Q("ID")));
    EXPECT_TRUE(params.ParamByName(Q("_MDBrowserCurField_"))->Options() & poHidden);
    EXPECT_NE(params.FindParam(Q("OWNER")), nullptr) << "declared by the target, so filled";
    EXPECT_EQ(params.FindParam(Q("_POSTID_")), nullptr) << "not declared: not added";

    // The globals outlive the test; left set, they would hold the recorder after the log it was
    // made with is gone.
    ConsoleInterface.reset();
    ContentsInterface.reset();
}

TEST(PostStatus, OnlyZeroAndOneAreStatuses) {
    EXPECT_EQ(IntToPostStatus(0), dpsNotPosted);
    EXPECT_EQ(IntToPostStatus(1), dpsPosted);
    // One value below the range, the first one above it, and the largest value of a byte.
    for (int wrong : {-1, 2, 255}) {
        try {
            IntToPostStatus(wrong);
            ADD_FAILURE() << wrong;
        } catch (const EConvertError& e) {
            // The message must name the number refused, so -1 ends it with "-1.".
            EXPECT_EQ(e.Message(), Q("Неправильный статус: %1.").arg(wrong));
        }
    }
}

} // namespace
