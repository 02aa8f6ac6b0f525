#pragma once
// The data grid and tree list over the demo site's shop on a running ServerHost, on the engine
// of the parameter (the SQLite and the PostgreSQL test programs each instantiate the suite): the
// goods edited in the grid, posted and read back from the server, a value the field refuses, a
// new record and a deleted one with its question, each editor kind a column of the goods can have,
// through a client dataset of the shop's module and an ADO client dataset of the forms-and-queries
// module alike; and the category tree.

#include "ctrlkit/QzDBGrid.h"
#include "ctrlkit/QzDBTreeList.h"

#include "support/ServerProcess.h"
#include "support/ServersFixture.h"
#include "support/SiteSession.h"

#include <TestDatabase.h>
#include <catalog/MDTrees.h>
#include <clientkit/QzFormEventHandler.h>
#include <corelib/ConsoleSettings.h>
#include <coreui/QzDialogAnswers.h>
#include <dataclient/CredentialsLogin.h>
#include <dataclient/LoginService.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataset/DataSource.h>
#include <widgets/DataEditorDelegate.h>
#include <widgets/DataEditors.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace gridserver {

inline const QString UserPassword = Q("продавец-1");

inline std::string EngineName(const ::testing::TestParamInfo<TSqlEngine>& info) {
    return info.param == TSqlEngine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

// The widgets' application of the test program.
inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "ctrlkit_grid_server_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
}

// A dataset of the goods and how its changes reach the server.
struct TGoodsSource {
    const char* Name;
    std::function<std::unique_ptr<TDataSet>()> Open;
    std::function<void(TDataSet&)> Apply;
    // The sellers' role edits the goods' document but neither adds nor removes goods there.
    bool SellerAddsAndRemoves = true;
};

struct GridOverServer : ::testing::TestWithParam<TSqlEngine>, TSiteSession {
    std::unique_ptr<TQzConnectionBroker> shop;
    std::unique_ptr<TQzConnectionBroker> forms;

    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        if (GetParam() == TSqlEngine::PostgreSQL) VORNA_OPEN_TEST_DATABASE(db, TSqlEngine::PostgreSQL);
        SetLoginService(std::make_shared<TCredentialsLogin>(Q("ivanova"), UserPassword));
        DeskClientSettings().SetValue(TDeskValue::AppDataDir, appData.path() + u'/');
        const QString connection = MakeSite(Q("admin-1"), UserPassword);
        // The forms-and-queries module keeps its own tables in the connection QzDB.
        QByteArray ini = site->Read(Q("Bin/dbconnect.ini"));
        ini += "\n[QzDB]\nConnectionString=" +
               (db ? connection : Q("Provider=SQLite;Data Source=") + site->Path(Q("DB/qzdb.db"))).toUtf8() +
               "\nDriverFamily=dfADO\n";
        site->Write(Q("Bin/dbconnect.ini"), ini);
        StartSite(Q("SHOP=libDemoShop.so"));
        ConnectSession();
        if (HasFatalFailure()) return;
        shop = std::make_unique<TQzConnectionBroker>();
        shop->SetBusinessModule(Q("SHOP"));
        forms = std::make_unique<TQzConnectionBroker>();
        forms->SetBusinessModule(Q("MDBROWSER"));
    }

    void TearDown() override {
        shop.reset();
        forms.reset();
        EndSession(HasFailure());
    }

    std::unique_ptr<TDataSet> ShopData(const char* provider) {
        auto ds = std::make_unique<TQzClientDataSet>();
        ds->SetRemoteServer(shop.get());
        ds->SetProviderName(Q(provider));
        ds->Open();
        return ds;
    }
    // A document of the demo catalog through the forms-and-queries module.
    std::unique_ptr<TDataSet> Document(const char* caption) {
        auto ds = std::make_unique<TQzADOClientDataSet>();
        ds->SetRemoteServer(forms.get());
        ds->SetProviderName(GetValidName(Q(caption)));
        ds->SysFields().SetIDFieldName(Q("ID"));
        ds->Open();
        return ds;
    }
    std::vector<TGoodsSource> GoodsSources() {
        return {{"client dataset of the shop's module", [this] { return ShopData("pvdGoods"); },
                 [](TDataSet& ds) { EXPECT_EQ(static_cast<TQzClientDataSet&>(ds).ApplyUpdates(0), 0); }},
                {"ADO client dataset of the document", [this] { return Document("Товары"); },
                 // It may have sent its rows as they were posted; what is left goes now.
                 [](TDataSet& ds) { static_cast<TQzADOClientDataSet&>(ds).ApplyUpdates(0); }, false}};
    }
};

// Types a text into the focused line of an editor as a keyboard does.
inline void TypeInto(QLineEdit* line, const QString& text) {
    line->selectAll();
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(line, &typed);
}

inline QString NameOf(TDataSet& ds, int id) {
    return ds.Locate(Q("ID"), Variant(id)) ? ds.FieldByName(Q("NAME"))->AsString() : QString();
}

TEST_P(GridOverServer, GoodsAreEditedInTheGridPostedAndReadBack) {
    for (const TGoodsSource& source : GoodsSources()) {
        SCOPED_TRACE(source.Name);
        std::unique_ptr<TDataSet> goods = source.Open();
        TDataSource dataSource(goods.get());
        TQzDBGrid grid;
        grid.SetDataSource(&dataSource);
        grid.CreateDefaultColumns();
        grid.resize(800, 300);
        grid.show();
        grid.setFocus();
        ASSERT_EQ(grid.Model()->rowCount(), 7);
        const int name = grid.ColumnOfField(Q("NAME"));
        const int price = grid.ColumnOfField(Q("PRICE"));
        const auto rowOf = [&](int id) {
            return goods->Locate(Q("ID"), Variant(id)) ? grid.Model()->RowOfRecord(goods->RecNo() - 1) : -1;
        };

        // A cell typed into; leaving the row posts it; the save sends it.
        grid.setCurrentIndex(grid.Model()->index(rowOf(4), name));
        QTest::keyClick(&grid, Qt::Key_Return);
        ASSERT_NE(grid.Delegate()->OpenEditor(), nullptr);
        auto* line = grid.Delegate()->OpenEditor()->findChild<QLineEdit*>();
        TypeInto(line, Q("Бумага офисная А4, 500 листов"));
        QTest::keyClick(line, Qt::Key_Return);
        grid.setCurrentIndex(grid.Model()->index(rowOf(1), name));
        EXPECT_EQ(goods->State(), TDataSetState::dsBrowse);
        {
            SCOPED_TRACE("edit");
            source.Apply(*goods);
        }
        EXPECT_EQ(NameOf(*source.Open(), 4), Q("Бумага офисная А4, 500 листов"));

        // A price the field refuses: the editor stays open with the field's words; Esc puts the
        // record back.
        grid.setCurrentIndex(grid.Model()->index(rowOf(5), price));
        QTest::keyClick(&grid, Qt::Key_Return);
        TDataEditor* editor = grid.Delegate()->OpenEditor();
        ASSERT_NE(editor, nullptr);
        line = editor->findChild<QLineEdit*>();
        line->selectAll();
        QTest::keyClicks(line, Q("-"));
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
            QTest::keyClick(line, Qt::Key_Return);
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].Text, Q("'-' не является числом"));
        }
        EXPECT_EQ(grid.Delegate()->OpenEditor(), editor);
        EXPECT_EQ(goods->State(), TDataSetState::dsEdit);
        QTest::keyClick(line, Qt::Key_Escape);
        EXPECT_EQ(goods->State(), TDataSetState::dsBrowse);
        EXPECT_DOUBLE_EQ(goods->FieldByName(Q("PRICE"))->AsFloat(), 65.0);

        if (!source.SellerAddsAndRemoves) continue;
        // A new record from the Insert key, posted when its row is left.
        grid.setCurrentIndex(grid.Model()->index(0, name));
        QTest::keyClick(&grid, Qt::Key_Insert);
        ASSERT_EQ(goods->State(), TDataSetState::dsInsert);
        const int fresh = grid.currentIndex().row();
        ASSERT_TRUE(grid.Model()->IsInsertingRow(fresh));
        const std::pair<const char*, const char*> values[] = {
            {"ID", "8"},    {"CATEGORY", "6"}, {"NAME", "Ручка гелевая"}, {"UNIT", "шт"}, {"PRICE", "45,5"},
            {"QTY", "100"}, {"W", "2"}};
        for (const auto& [field, value] : values)
            ASSERT_TRUE(
                grid.Model()->setData(grid.Model()->index(fresh, grid.ColumnOfField(Q(field))), Q(value)))
                << field;
        grid.setCurrentIndex(grid.Model()->index(fresh == 0 ? 1 : 0, name));
        EXPECT_EQ(goods->State(), TDataSetState::dsBrowse);
        {
            SCOPED_TRACE("insert");
            source.Apply(*goods);
        }
        EXPECT_EQ(NameOf(*source.Open(), 8), Q("Ручка гелевая"));

        // Ctrl+Delete asks first.
        grid.setCurrentIndex(grid.Model()->index(rowOf(8), name));
        {
            TQzDialogAnswerScope answers({TQzDialogAnswer::Press(Q("Да"))});
            QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
            ASSERT_EQ(answers.Requests().size(), 1u);
            EXPECT_EQ(answers.Requests()[0].Text, RSConfirmDataSetDelete);
        }
        {
            SCOPED_TRACE("delete");
            source.Apply(*goods);
        }
        auto back = source.Open();
        EXPECT_EQ(back->RecordCount(), 7);
        EXPECT_EQ(NameOf(*back, 8), QString());
    }
}

// Each editor kind a column of the goods can have, as a table: the column's kind, the editor
// class the grid opens, what the user does in it, and the value the server gives back.
struct TServerEditorCase {
    const char* Name;
    const char* Field;
    TDataColumnKind Kind;
    std::function<void(TQzDBGridColumn&)> Prepare;
    const char* EditorClass;
    std::function<void(TDataEditor*)> Act;
    Variant Expected;
};

TEST_P(GridOverServer, EachEditorKindOfTheGoodsWritesThroughTheServer) {
    const std::unique_ptr<TDataSet> shopCategories = ShopData("pvdCategories");
    const std::unique_ptr<TDataSet> documentCategories = Document("Категории товаров");
    const std::vector<TGoodsSource> sources = GoodsSources();
    // The list of the lookup column comes from the categories of the same kind of dataset; each
    // source edits goods of its own, so that every value it writes is a change.
    TDataSet* const categoriesOf[] = {shopCategories.get(), documentCategories.get()};
    const int goodsOf[] = {7, 3};
    for (std::size_t s = 0; s < sources.size(); ++s) {
        const TGoodsSource& source = sources[s];
        TDataSet* categories = categoriesOf[s];
        const int id = goodsOf[s];
        SCOPED_TRACE(source.Name);
        const auto typeInto = [](TDataEditor* editor, const QString& text) {
            auto* line = editor->findChild<QLineEdit*>();
            line->setFocus();
            TypeInto(line, text);
        };
        const std::vector<TServerEditorCase> cases = {
            {"text", "NAME", dckText, nullptr, "TDataTextEditor",
             [&](TDataEditor* e) {
                 // The line takes more than the field's 80 characters: a longer text is refused
                 // when it is written, never cut as it is typed.
                 EXPECT_GT(static_cast<TDataTextEditor*>(e)->LineEdit()->maxLength(), 80);
                 typeInto(e, Q("Калькулятор настольный"));
             },
             Variant(Q("Калькулятор настольный"))},
            {"pick list", "UNIT", dckPickList,
             [](TQzDBGridColumn& c) {
                 c.Values = {Q("шт"), Q("пачка"), Q("уп")};
                 c.Descriptions = {Q("штука"), Q("пачка"), Q("упаковка")};
             },
             "TDataPickListEditor",
             [](TDataEditor* e) {
                 QComboBox* combo = static_cast<TDataPickListEditor*>(e)->ComboBox();
                 const int pack = combo->findText(Q("упаковка"));
                 combo->setCurrentIndex(pack);
                 Q_EMIT combo->activated(pack);
             },
             Variant(Q("уп"))},
            {"lookup", "CATEGORY", dckLookup,
             [categories](TQzDBGridColumn& c) {
                 c.SetLookupDataSet(categories);
                 c.LookupKeyField = Q("ID");
                 c.LookupListField = Q("NAME");
             },
             "TDataLookupEditor",
             [](TDataEditor* e) {
                 QComboBox* combo = static_cast<TDataLookupEditor*>(e)->ComboBox();
                 const int books = combo->findText(Q("Тетради"));
                 combo->setCurrentIndex(books);
                 Q_EMIT combo->activated(books);
             },
             Variant(8)},
            {"currency", "PRICE", dckCurrency, nullptr, "TDataNumberEditor",
             [&](TDataEditor* e) { typeInto(e, Q("1250,5")); }, Variant(1250.5)},
            {"spin", "QTY", dckSpin,
             [](TQzDBGridColumn& c) {
                 c.MinValue = 0;
                 c.MaxValue = 1000;
             },
             "TDataSpinEditor", [](TDataEditor* e) { static_cast<TDataSpinEditor*>(e)->SpinBox()->setValue(500); },
             Variant(500)},
            {"number", "W", dckNumber, nullptr, "TDataNumberEditor", [&](TDataEditor* e) { typeInto(e, Q("4")); },
             Variant(4)},
        };

        std::unique_ptr<TDataSet> goods = source.Open();
        TDataSource dataSource(goods.get());
        TQzDBGrid grid;
        grid.SetDataSource(&dataSource);
        for (const TServerEditorCase& c : cases) {
            TQzDBGridColumn column;
            column.FieldName = Q(c.Field);
            column.Kind = c.Kind;
            if (c.Prepare) c.Prepare(column);
            grid.Columns().Add(column);
        }
        grid.resize(900, 300);
        grid.show();
        grid.setFocus();
        ASSERT_TRUE(goods->Locate(Q("ID"), Variant(id)));
        const int row = grid.Model()->RowOfRecord(goods->RecNo() - 1);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const TServerEditorCase& c = cases[i];
            SCOPED_TRACE(c.Name);
            grid.setCurrentIndex(grid.Model()->index(row, int(i)));
            grid.edit(grid.currentIndex());
            TDataEditor* editor = grid.Delegate()->OpenEditor();
            ASSERT_NE(editor, nullptr);
            EXPECT_STREQ(editor->metaObject()->className(), c.EditorClass);
            c.Act(editor);
            EXPECT_TRUE(editor->Modified());
            QTest::keyClick(editor->focusProxy() ? editor->focusProxy() : editor, Qt::Key_Enter);
            EXPECT_EQ(grid.Delegate()->OpenEditor(), nullptr) << "the edit ended";
        }
        // Enter at the last column posted the record.
        EXPECT_EQ(goods->State(), TDataSetState::dsBrowse);
        source.Apply(*goods);
        std::unique_ptr<TDataSet> back = source.Open();
        ASSERT_TRUE(back->Locate(Q("ID"), Variant(id)));
        for (const TServerEditorCase& c : cases) {
            SCOPED_TRACE(c.Name);
            const TField* field = back->FieldByName(Q(c.Field));
            if (c.Expected.VarType() == varDouble)
                EXPECT_DOUBLE_EQ(field->AsFloat(), c.Expected.ToDouble());
            else
                EXPECT_EQ(field->AsString(), c.Expected.ToString());
        }
    }
}

TEST_P(GridOverServer, TheTreeListShowsTheCategoryTree) {
    for (auto* categories : {ShopData("pvdCategories").release(), Document("Категории товаров").release()}) {
        std::unique_ptr<TDataSet> owned(categories);
        TDataSource source(categories);
        TQzDBTreeList tree;
        tree.SetKeyFieldName(Q("ID"));
        tree.SetDataSource(&source);
        TQzDBGridColumn column;
        column.FieldName = Q("NAME");
        tree.Columns().Add(column);
        TDataSetTreeModel* model = tree.Model();
        const auto names = [model](const QModelIndex& parent) {
            QStringList result;
            for (int r = 0; r < model->rowCount(parent); ++r)
                result << model->data(model->index(r, 0, parent)).toString();
            return result;
        };
        const auto child = [model](const QModelIndex& parent, const QString& text) {
            for (int r = 0; r < model->rowCount(parent); ++r)
                if (model->data(model->index(r, 0, parent)).toString() == text)
                    return model->index(r, 0, parent);
            return QModelIndex();
        };
        EXPECT_EQ(names(QModelIndex()), (QStringList{Q("Канцелярия"), Q("Бумага"), Q("Оргтехника")}));
        const QModelIndex office = child(QModelIndex(), Q("Канцелярия"));
        EXPECT_EQ(names(office),
                  (QStringList{Q("Письменные принадлежности"), Q("Настольные принадлежности")}));
        const QModelIndex writing = child(office, Q("Письменные принадлежности"));
        EXPECT_EQ(names(writing), (QStringList{Q("Ручки"), Q("Карандаши")}));
        EXPECT_EQ(names(child(writing, Q("Ручки"))), (QStringList{Q("Шариковые ручки"), Q("Гелевые ручки")}));
        EXPECT_EQ(names(child(QModelIndex(), Q("Бумага"))),
                  (QStringList{Q("Тетради"), Q("Бумага для принтеров"), Q("Бумага для заметок")}));
        EXPECT_EQ(names(child(QModelIndex(), Q("Оргтехника"))), QStringList{Q("Расходные материалы")});
    }
}

} // namespace gridserver
