// Table-node dictionaries: which definitions become dictionaries and which node each one picks
// from, the definition errors, and picking from the real ServerHost on a demo site: the picker
// stands on the current value, its quick filter finds texts with quotes and percent signs, and
// OK gives the key and the display text while cancelling changes nothing.

#include "support/FakeConsole.h"
#include "support/ModalDriver.h"
#include "support/TestForms.h"

#include "dataclient/CredentialsLogin.h"
#include "dataclient/LoginService.h"
#include "dataclient/QzDBClient.h"
#include "support/SiteSession.h"

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalogui/ContentsClasses.h>
#include <clientkit/ClientUtils.h>
#include <corelib/IniFiles.h>
#include <coreui/ModalResults.h>
#include <coreui/QzDialogAnswers.h>
#include <ctrlkit/QzDBGrid.h>
#include <modkit/DictClasses.h>
#include <modkit/frmDBGridBaseFormUnit.h>
#include <sqldb/SqlConnection.h>

#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// A catalog (under the site key) as the console hangs it under a file node of its page's catalog.
std::shared_ptr<TContentsFileNodePage> PageOf(TCustomQzContents& catalog, TQzContents& owner) {
    // The page is read from the saved stream, not from the catalog object. Its nodes are therefore
    // copies, and changing the catalog afterwards does not reach them.
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    catalog.SaveToStream(stream);
    // Saving leaves the position at the end of the buffer, where reading would find nothing.
    stream.seek(0);
    return std::make_shared<TContentsFileNodePage>(&owner, GUID_NULL, stream, false, ctDefault);
}

TMDTableNode* FindTable(TCustomQzContents& catalog, const QString& caption) {
    // Walks the whole tree, folders included, and gives the first table node whose caption is
    // exactly equal, or null when there is none.
    for (TCustomQzContentNode* node = catalog.GetFirst(); node; node = catalog.GetNext(node))
        if (auto* table = dynamic_cast<TMDTableNode*>(node); table && table->GetText() == caption)
            return table;
    return nullptr;
}

std::shared_ptr<TMDDictionaryItem> Item(const char* dictID) {
    // Null both for an unknown ID and for a dictionary of another class. The lookup ignores case,
    // as the test below finds CUST by "cust".
    return std::dynamic_pointer_cast<TMDDictionaryItem>(DictionaryList()->FindDictionary(S(dictID)));
}

// Takes the lines as the text of an ini file. The dictionaries go into the shared list, so a
// second call adds to what the first one left there.
void Process(TMDDictionaries& provider, const QStringList& lines) {
    TMemIniFile ini;
    ini.SetStrings(lines);
    provider.ProcessIni(ini, DictionaryList());
}

struct MDDictionaries : ::testing::Test {
    ~MDDictionaries() override {
        // The list is shared by the whole process; dictionaries left in it would be found by the
        // next test and would win over its own definitions.
        DictionaryList()->Clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    FormsScope forms;
};

} // namespace

TEST_F(MDDictionaries, DefinitionsNamingATableProviderBindToTheDictionaryNodesOfThePages) {
    TQzContents catalog;
    catalog.SetID(TGUID::Parse("{5D0C2A11-1B6E-4E0B-9C57-1F2A3B4C5D60}"));
    TQzContentsRootNode* root = catalog.GetRootNode();
    auto* folder = root->AddFolder(nullptr, S("Справочники"), QString());
    auto* customers = static_cast<TMDTableNode*>(
        root->AddDocumentNode(folder, &TMDTableNode::StaticClass(), S("Покупатели"), QString()));
    customers->SetProviderName(S("Pokupateli"));
    customers->SetUseOptions(useAsDictionary);
    auto* goods = static_cast<TMDTableNode*>(
        root->AddDocumentNode(nullptr, &TMDTableNode::StaticClass(), S("Товары"), QString()));
    goods->SetProviderName(S("Tovary")); // not marked for dictionaries
    TQzContents owner;
    const auto page = PageOf(catalog, owner);

    TMDDictionaries provider;
    // Collects the table nodes of the page that are marked for dictionaries. Of the two tables
    // only the one inside the folder is, so the search must also go below the root.
    provider.PageAdded(page);
    ASSERT_EQ(provider.Candidates().size(), 1u);
    EXPECT_EQ(provider.FindCandidate(S("POKUPATELI"))->GetText(), S("Покупатели"));
    EXPECT_EQ(provider.FindCandidate(S("Tovary")), nullptr);

    // CUST finds its node although the case of the provider name differs. GOODS names a provider
    // that is no candidate. SCRIPT has no MDProviderName, and LOST has no section at all.
    Process(provider, {S("[Dictionaries]"), S("CUST=Покупатели"), S("GOODS=Товары"), S("SCRIPT=Скрипт"),
                       S("LOST=Без раздела"), S("[CUST]"), S("MDProviderName=pokupateli"), S("KeyField=ID"),
                       S("DisplayField=NAME"), S("[GOODS]"), S("MDProviderName=Tovary"), S("KeyField=ID"),
                       S("[SCRIPT]"), S("DictType=1"), S("KeyValues=1,2")});
    // A second catalog defining CUST again: the first definition stays.
    Process(provider, {S("[Dictionaries]"), S("CUST=Другие покупатели"), S("[CUST]"),
                       S("MDProviderName=Tovary"), S("KeyField=ID")});
    // CUST and GOODS: a definition whose node is not found still becomes a dictionary, only
    // without a table node.
    ASSERT_EQ(DictionaryList()->GetCount(), 2);
    const auto cust = Item("cust");
    ASSERT_TRUE(cust);
    EXPECT_EQ(cust->GetCaption(), S("Покупатели"));
    EXPECT_EQ(cust->TableNode()->GetText(), S("Покупатели"));
    EXPECT_EQ(cust->GetDisplayField(), S("NAME"));
    EXPECT_EQ(Item("GOODS")->TableNode(), nullptr);
    EXPECT_FALSE(Item("SCRIPT")) << "a definition without MDProviderName is left to other providers";
    EXPECT_FALSE(Item("LOST"));

    // Forgets the collected nodes, so pages have to be added again before further definitions can
    // be bound.
    provider.InitGroups();
    EXPECT_TRUE(provider.Candidates().empty());
}

TEST_F(MDDictionaries, AMissingKeyFieldOrNodeIsShownAndPicksNothing) {
    TQzContents catalog;
    auto* node = static_cast<TMDTableNode*>(catalog.GetRootNode()->AddDocumentNode(
        nullptr, &TMDTableNode::StaticClass(), S("Покупатели"), QString()));
    // Each of the two items lacks exactly one thing: this one has a node but no key field, the
    // other a key field but no node.
    TMDDictionaryItem noKey(S("NOKEY"), S("Без ключа"));
    noKey.SetDictParams({S("MDProviderName=Pokupateli")});
    noKey.SetTableNode(node);
    TMDDictionaryItem unbound(S("UNBOUND"), S("Несвязанный"));
    unbound.SetDictParams({S("MDProviderName=Nikto"), S("KeyField=ID")});

    // One answer for each expected message, in the order they come, so that no box waits for a
    // user.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter()});
    // Text and value are passed in and out. They start out filled so that a failed pick can be
    // seen to leave both alone.
    QString text = S("прежний");
    Variant value(7);
    EXPECT_FALSE(noKey.Execute(text, value));
    EXPECT_FALSE(unbound.Execute(text, value));
    ASSERT_EQ(answers.Requests().size(), 2u);
    // The message names the dictionary by its caption, not by its ID.
    EXPECT_EQ(answers.Requests()[0].Text, S("Не указано ключевое поле Без ключа."));
    EXPECT_EQ(answers.Requests()[1].Text, S("Не найден модуль справочника."));
    EXPECT_EQ(text, S("прежний"));
    EXPECT_EQ(value.ToInt(), 7);
}

namespace {

const QString UserName = S("ivanova");
const QString UserPassword = S("продавец-1");

// The demo site with customers whose names hold a quote and a percent sign, its user logged in,
// and the shop's catalog as a page of the catalog pane with "Покупатели" marked as a dictionary.
class DemoDictionaries : public MDDictionaries {
protected:
    void SetUp() override {
        const QString database = session.MakeSite(S("admin-1"), UserPassword);
        {
            // The block closes this connection before the site is started on the same database.
            TSqlConnection connection(database);
            connection.Open();
            // The doubled quote is how SQL writes a single one within a string. Rows 4 and 5
            // differ only around the quote, and row 7 begins with "500", which a percent wildcard
            // would confuse with the "50%" of row 6.
            connection.Execute(S("insert into customers (ID, NAME, CITY) values "
                                 "(4, 'O''Brien и партнёры', 'Дублин'), (5, 'OBrien', 'Корк'), "
                                 "(6, 'Скидка 50% — ИП Орлов', 'Тверь'), (7, '500 мелочей', 'Тверь')"));
        }
        session.StartSite(S("SHOP=libDemoShop.so"));
        // The login must be in place before the session connects, since it supplies the user name
        // and password.
        SetLoginService(std::make_shared<TCredentialsLogin>(UserName, UserPassword));
        session.ConnectSession();
        // A fatal failure inside a called function ends only that function, so it is checked here
        // before the session is used.
        if (HasFatalFailure()) return;

        QStringList names;
        session.session.GetContentsList(&names, ctDefault, false);
        ASSERT_FALSE(names.isEmpty());
        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        const TGUID id = session.session.GetContents(names.front(), &stream, ctDefault, false);
        ASSERT_NE(id, GUID_NULL);
        stream.seek(0);
        // Hung under the pane, so the search for the table through the pane reaches the nodes of
        // this page.
        page = std::make_shared<TContentsFileNodePage>(&pane, id, stream, false, ctDefault);
        customers = FindTable(pane, S("Покупатели"));
        ASSERT_NE(customers, nullptr);
        // Added to the options already set, and before the page is announced: the provider
        // collects only nodes that carry this mark.
        customers->SetUseOptions(customers->UseOptions() | useAsDictionary);
        // The grid shows the node's columns (the site's catalog has no definitions of its own).
        for (const char* name : {"ID", "NAME", "CITY", "PHONE"})
            static_cast<TMDColumnItem*>(customers->Columns()->Add())->SetName(S(name));
        provider.PageAdded(page);
        Process(provider,
                {S("[Dictionaries]"), S("CUST=Покупатели"), S("[CUST]"),
                 S("MDProviderName=") + customers->ProviderName(), S("KeyField=ID"), S("DisplayField=NAME")});
        item = Item("CUST");
        // Compares the node itself: the dictionary must be bound to the node in the pane that was
        // given the columns above.
        ASSERT_TRUE(item && item->TableNode() == customers);
    }
    void TearDown() override {
        // The page is let go while the session is still open. The customers pointer must not be
        // used from here on.
        page.reset();
        session.EndSession(HasFailure());
    }

    TSiteSession session;
    TQzContents pane;
    std::shared_ptr<TContentsFileNodePage> page;
    TMDTableNode* customers = nullptr;
    TMDDictionaries provider;
    std::shared_ptr<TMDDictionaryItem> item;
};

// Call this before Execute, which does not return while the picker is open. The function passed in
// has to set a modal result, or the picker stays open.
void WhenPicker(std::function<void(TfrmDBGridBaseForm*, TDataSet&)> user) {
    WhenModal([user = std::move(user)](QWidget* window) {
        auto* form = qobject_cast<TfrmDBGridBaseForm*>(window);
        ASSERT_NE(form, nullptr);
        ASSERT_NE(form->DataSet(), nullptr);
        user(form, *form->DataSet());
    });
}

// Reads by index, so the current record, which becomes the picked one, stays where it is.
QStringList Names(TDataSet& ds) {
    QStringList names;
    for (int i = 0; i < ds.RecordCount(); ++i)
        names << ds.FieldValueAt(i, ds.FieldByName(S("NAME"))).ToString();
    return names;
}

} // namespace

TEST_F(DemoDictionaries, ThePickerFindsQuotesAndPercentSignsAndGivesKeyAndText) {
    QString text = S("АО «Уральские просторы»");
    Variant value(3);
    WhenPicker([](TfrmDBGridBaseForm* form, TDataSet& ds) {
        EXPECT_EQ(form->windowTitle(), S("Покупатели"));
        // Picking must not change the customers, and either way of being read-only will do.
        EXPECT_TRUE(ds.ReadOnly() || IsDataSetReadOnly(&ds));
        EXPECT_EQ(ds.FieldByName(S("ID"))->AsInteger(), 3) << "the picker stands on the current value";
        ASSERT_GE(form->edtFields()->findData(S("NAME")), 0);
        // Found by field name, since the position in the box depends on which columns are visible
        // text fields.
        form->edtFields()->setCurrentIndex(form->edtFields()->findData(S("NAME")));
        form->edtFilter()->setText(S("O'Brien"));
        EXPECT_EQ(Names(ds), QStringList({S("O'Brien и партнёры")}));
        form->edtFilter()->setText(S("50%"));
        EXPECT_EQ(Names(ds), QStringList({S("Скидка 50% — ИП Орлов")}));
        // Only one row passes the filter. The cursor is put on it, because OK takes the key and
        // the text from the current record, here ID 6.
        ds.First();
        form->SetModalResult(mrOk);
    });
    ASSERT_TRUE(item->Execute(text, value));
    EXPECT_EQ(value.ToInt(), 6);
    EXPECT_EQ(text, S("Скидка 50% — ИП Орлов"));

    // The second picker starts from the result of the first, so it must open on ID 6; cancelling
    // then leaves both variables as they were.
    WhenPicker([](TfrmDBGridBaseForm* form, TDataSet& ds) {
        EXPECT_EQ(ds.FieldByName(S("ID"))->AsInteger(), 6);
        form->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(item->Execute(text, value));
    EXPECT_EQ(value.ToInt(), 6);
    EXPECT_EQ(text, S("Скидка 50% — ИП Орлов"));
}

TEST_F(DemoDictionaries, AValueNotInTheListLeavesThePickerOnTheFirstRecord) {
    QString text;
    // No customer has this ID, so the search for the current value finds nothing.
    Variant value(999);
    WhenPicker([](TfrmDBGridBaseForm* form, TDataSet& ds) {
        // Record numbers start at 1, so this is the first row; OK then picks it like any other,
        // which gives ID 1 and its name.
        EXPECT_EQ(ds.RecNo(), 1);
        form->SetModalResult(mrOk);
    });
    ASSERT_TRUE(item->Execute(text, value));
    EXPECT_EQ(value.ToInt(), 1);
    EXPECT_EQ(text, S("ООО «Северный ветер»"));
}
