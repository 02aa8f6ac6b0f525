// DataBind's design-time side: the names of created components, the business tree dialog (OK
// only for a node that fits the edited component; components created on a form under design and
// bound to the broker of their module), and the palette and editors registered only when a
// designer runs the deferred registrations, withdrawn with the package.

#include <bindings/testing/PackageScripts.h>

#include "support/DesignTesting.h"

#include <corelib/QzAppServerTree.h>
#include <databind/BusinessTreeDialog.h>
#include <databind/ComponentNames.h>
#include <dataclient/QzADOClient.h>
#include <dataclient/QzBusinessData.h>
#include <dataclient/QzClientAppServerProc.h>
#include <dataclient/QzClientDataSet.h>
#include <dataclient/QzDBClient.h>
#include <dataclient/QzProviders.h>
#include <designer/FormDesigner.h>
#include <script/ScriptDesign.h>

#include <QAction>
#include <QBuffer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

const QString kPackage = QStringLiteral(DATABIND_PACKAGE);

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Checks the three parts of a generated name: the prefix, the node's name turned into Latin
// identifier characters, and a number added only when the name is taken.
TEST(ComponentNames, TransliteratedAndNumberedWhileTaken) {
    QSet<QString> form;
    // Captures the set by reference, so the names inserted in the loop and the set assigned
    // further down are both seen by later calls.
    const auto taken = [&form](const QString& name) { return form.contains(name); };
    // The same node is named three times. The first free name carries no number, and the count
    // then starts at 2, not 1.
    for (const char* expected : {"cdsZakazy", "cdsZakazy2", "cdsZakazy3"}) {
        const QString name = CreateComponentName(QStringLiteral("cds"), Q("Заказы"), taken);
        EXPECT_EQ(name, QString::fromLatin1(expected));
        form.insert(name);
    }
    // Each Cyrillic letter gives exactly one Latin letter, so "счёт" becomes "scyt", and Ъ and Ь
    // both become X. A space turns into an underscore and "%" into X. With an empty prefix the
    // leading digit of "1С" becomes an underscore, since an identifier cannot start with a digit.
    const struct {
        const char* prefix;
        const char* node;
        const char* name;
    } cases[] = {
        {"ado", "Order Lines", "adoOrder_Lines"},
        {"spr", "Ёлка_2", "sprYlka_2"},
        {"cbr", "Цена%", "cbrCenaX"},
        {"", "1С", "_S"},
        {"bdt", "ЩЪЬЭЮЯ", "bdtSXXEUJ"},
        {"cds", "счёт", "cdsscyt"},
    };
    // An empty function stands for "nothing is taken", so these names come back without any
    // number.
    for (const auto& c : cases)
        EXPECT_EQ(CreateComponentName(Q(c.prefix), Q(c.node), {}), Q(c.name)) << c.node;
    // A number already at the end of the name is continued, not appended to: T9 and T10 are taken,
    // so the result is cdsT11 and not cdsT92.
    form = {QStringLiteral("cdsT9"), QStringLiteral("cdsT10")};
    EXPECT_EQ(CreateComponentName(QStringLiteral("cds"), QStringLiteral("T9"), taken),
              QStringLiteral("cdsT11"));
}

// Loads the package for each test but leaves its design-time side pending; a test that needs a
// form calls Design() itself.
class DataBindDesign : public TPackageScriptTest<> {
protected:
    void SetUp() override {
        // The test form's own package first: registering it runs the deferred registrations.
        RegisterDesignTestPackage();
        // Loaded second, so this package's own deferred registrations are still waiting when a
        // test starts. The check that nothing is registered yet depends on this order.
        LoadScriptPackage(kPackage);
    }
    void TearDown() override {
        // The form holds objects of the package's classes, so the designer goes while the package
        // is still loaded. In tests that never called Design() the pointer is null and the reset
        // does nothing.
        m_designer.reset();
        UnloadScriptPackage();
    }
    // The deferred registrations run before the form is made, because InsertObject finds component
    // classes by the names they register.
    void Design() {
        ScriptRegistry().RunInstantRegistrations();
        m_designer = std::make_unique<TFormDesigner>();
        m_designer->NewForm(QStringLiteral("TTestForm"));
    }
    std::unique_ptr<TFormDesigner> m_designer;
};

// The server's tree: module Shop with a data-packet provider, an ADO provider and a procedure,
// and a second module.
Variant ShopTree() {
    // The tree is built in memory and then saved to bytes, so the dialog reads it through the same
    // LoadTree call that takes a server's answer.
    TQzAppServerModuleTree tree;
    TQzAppServerModuleNode* shop = tree.AddModule(QStringLiteral("Shop"), Q("Магазин"), true);
    tree.AddModuleItem(shop, Q("Заказы"), Q("Заказы клиентов"), TGUID(), TQzAppServerTreeNodeType::ntProvider,
                       TQzAppServerProviderType::ptDataPacket);
    tree.AddModuleItem(shop, QStringLiteral("Notes"), QString(), TGUID(),
                       TQzAppServerTreeNodeType::ntProvider, TQzAppServerProviderType::ptRecordset);
    tree.AddModuleItem(shop, QStringLiteral("Recalc"), QString(), TGUID(),
                       TQzAppServerTreeNodeType::ntProcedure, TQzAppServerProviderType::ptUnknown);
    // Stock has no items; it is there to give the tree a second top-level node, hence the count of
    // 2 expected after loading.
    tree.AddModule(QStringLiteral("Stock"), QString(), false);
    QByteArray bytes;
    QBuffer stream(&bytes);
    stream.open(QIODevice::WriteOnly);
    tree.SaveToStream(stream);
    return Variant::FromBytes(bytes);
}

// Which nodes OK takes, for each kind of edited component.
TEST_F(DataBindDesign, BusinessTreeTakesOnlyANodeThatFitsTheComponent) {
    TQzClientDataSet cds;
    TQzADOClientDataSet ado;
    TProviderItem item;
    TQzClientAppServerProc proc;
    TQzConnectionBroker broker;
    // Each digit of the mask answers for one node in the order of the list below. "0110" means
    // that a provider item takes either kind of provider, while each of the two datasets takes
    // only its own kind.
    const struct {
        TObject* component;
        const char* property;
        const char* enabled; // the nodes OK takes, of Shop, Shop/Заказы, Shop/Notes, Shop/Recalc
    } cases[] = {
        {&cds, "ProviderName", "0100"}, {&ado, "ProviderName", "0010"},      {&item, "ProviderName", "0110"},
        {&proc, "ProcName", "0001"},    {&broker, "BusinessModule", "1000"},
    };
    const QStringList nodes = {QStringLiteral("Shop"), Q("Shop/Заказы"), QStringLiteral("Shop/Notes"),
                               QStringLiteral("Shop/Recalc")};
    for (const auto& c : cases) {
        // Every case gets a new dialog, since the fitting nodes depend on the component and
        // property given here. The null host means there is no form under design.
        TfrmBusinessTree dialog(*c.component, QString::fromLatin1(c.property), nullptr);
        EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 0); // no server: an empty tree, the dialog still opens
        EXPECT_FALSE(dialog.OKButton()->isEnabled());
        dialog.LoadTree(ShopTree());
        ASSERT_EQ(dialog.Tree()->topLevelItemCount(), 2);
        QString enabled;
        for (const QString& path : nodes) {
            dialog.SetCurrent(dialog.Node(path));
            enabled += dialog.OKButton()->isEnabled() ? u'1' : u'0';
        }
        EXPECT_EQ(enabled, QString::fromLatin1(c.enabled))
            << c.property << " " << c.component->ClassName().toStdString();
    }

    // Of a client dataset, type 2 stays refused; OK on the data-packet provider sets the name.
    TfrmBusinessTree dialog(cds, QStringLiteral("ProviderName"), nullptr);
    dialog.LoadTree(ShopTree());
    dialog.SetCurrent(dialog.Node(QStringLiteral("Shop/Notes")));
    // Qt ignores click() on a disabled button, so the dialog stays open and the provider name
    // stays empty. The same dialog can then be used for the accepted node.
    dialog.OKButton()->click();
    EXPECT_TRUE(cds.ProviderName().isEmpty());
    dialog.SetCurrent(dialog.Node(Q("Shop/Заказы")));
    dialog.OKButton()->click();
    EXPECT_EQ(cds.ProviderName(), Q("Заказы"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // An empty or null answer leaves the tree empty.
    dialog.LoadTree(Variant::Null());
    // The two modules loaded earlier are gone, which shows that loading replaces the tree's
    // contents instead of adding to them.
    EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 0);
}

// Listed in the order of registration, because the test compares the palette page with this array
// as an ordered list.
const char* const kPalette[] = {"TQzConnectionBroker", "TQzClientDataSet", "TQzClientAppServerProc",
                                "TQzADOClientDataSet", "TQzBusinessData",  "TQzProviderManager"};

// The 15 editors: property type, class, property.
const char* const kEditors[][3] = {
    {"String", "TQzClientDataSet", "ProviderName"},
    {"String", "TQzADOClientDataSet", "ProviderName"},
    {"String", "TProviderItem", "ProviderName"},
    {"String", "TQzClientAppServerProc", "ProcName"},
    {"String", "TQzConnectionBroker", "BusinessModule"},
    {"String", "TProviderItem", "BusinessModule"},
    {"String", "TWebProperties", "Proxy"},
    {"String", "TSocketProperties", "Host"},
    {"String", "TDCOMProperties", "ComputerName"},
    {"String", "TDCOMProperties", "ServerName"},
    {"String", "TQzConnectionBroker", "ConnectName"},
    {"String", "TQzConnectionBroker", "IniSection"},
    {"String", "TQzConnectionBroker", "DefIniSection"},
    {"TFileName", "TQzConnectionBroker", "IniFile"},
    {"String", "TQzClonedDataSetItem", "Name"},
};

// The same lookups run three times: before the deferred registrations, after them, and after
// unloading. An entry that appears too early or outlives the package fails the test.
TEST_F(DataBindDesign, RegisteredOnlyWhenTheDesignerAsksAndWithdrawnWithThePackage) {
    const auto editor = [](const char* const(&e)[3]) {
        return FindPropertyEditor(QString::fromLatin1(e[0]), QString::fromLatin1(e[1]),
                                  QString::fromLatin1(e[2]));
    };
    const auto nothingRegistered = [&] {
        for (const char* name : kPalette)
            EXPECT_EQ(FindDesignClass(QString::fromLatin1(name)), nullptr) << name;
        for (const auto& e : kEditors)
            EXPECT_EQ(editor(e), nullptr) << e[1] << "." << e[2];
    };
    nothingRegistered();

    ScriptRegistry().RunInstantRegistrations();
    QStringList palette, designDesk;
    for (const char* name : kPalette)
        palette << QString::fromLatin1(name);
    // Only the designdesk page is compared, and names starting with TTest are skipped because the
    // test form's package puts its own classes there.
    for (const TPalettePage& page : DesignPalette())
        if (page.page == QStringLiteral("designdesk"))
            for (const QString& name : page.classes)
                if (!name.startsWith(QStringLiteral("TTest"))) designDesk << name; // the test form's own
    EXPECT_EQ(designDesk, palette);
    for (const auto& e : kEditors)
        EXPECT_NE(editor(e), nullptr) << e[1] << "." << e[2];
    // The editors below are picked by position in kEditors: 10 is ConnectName, 7 is Host, 0 is the
    // dataset's ProviderName and 13 is IniFile. Inserting a row above them shifts these numbers.
    auto connectName = editor(kEditors[10]);
    ASSERT_NE(connectName, nullptr);
    EXPECT_EQ(connectName->GetValues(),
              QStringList({QStringLiteral("CT_CONSOLE"), QStringLiteral("CT_DESIGN")}));
    EXPECT_EQ(editor(kEditors[7])->Attributes(), 0u); // the host is typed
    EXPECT_TRUE(editor(kEditors[0])->Attributes() & IScriptPropertyEditor::paDialog);
    EXPECT_TRUE(editor(kEditors[13])->Attributes() & IScriptPropertyEditor::paDialog);
    // The inspector finds the editor through the component's class.
    TQzClientDataSet cds;
    // Here the property type is not written out but taken from the registered design class, so
    // this also checks that the declared type and the editor's key agree.
    EXPECT_NE(
        FindPropertyEditor(
            FindDesignClass(QStringLiteral("TQzClientDataSet"))->PropertyType(QStringLiteral("ProviderName")),
            DesignClassOf(cds), QStringLiteral("ProviderName")),
        nullptr);

    // An editor is the package's code: it goes before the package does.
    connectName.reset();
    UnloadScriptPackage();
    nothingRegistered();
}

// The steps build on each other: the broker made for Shop is what the later components are bound
// to, so creating it must stay first.
TEST_F(DataBindDesign, ComponentsCreatedFromTheTreeOnAFormUnderDesign) {
    Design();
    TFormDesigner& d = *m_designer;
    const QString cdsName = d.InsertObject(QStringLiteral("TQzClientDataSet"), QString(), QPoint());
    TObject* edited = d.ObjectOf(cdsName);
    ASSERT_NE(edited, nullptr);
    // Unlike the dialogs of the tree test, this one gets a design host, through which it can find
    // and create components on the form.
    TfrmBusinessTree dialog(*edited, QStringLiteral("ProviderName"), DesignHostOf(&d));
    dialog.LoadTree(ShopTree());
    // Attached after the first dataset was inserted, so that insertion is not counted and the
    // final check concerns only what follows.
    QSignalSpy changed(&d, &TFormDesigner::Changed);

    // A business component needs the module's broker on the form first.
    dialog.PopupFor(dialog.Node(QStringLiteral("Shop")));
    // PopupFor brings the actions into the state that fits the given node; they are read only
    // after it, and it is called again whenever the form has changed.
    EXPECT_TRUE(dialog.CreateAction()->isEnabled());
    EXPECT_TRUE(dialog.CreateBusinessAction()->isVisible());
    EXPECT_FALSE(dialog.CreateBusinessAction()->isEnabled());
    EXPECT_FALSE(dialog.SelectAction()->isEnabled()); // a module while a provider is chosen
    dialog.CreateComponent(dialog.Node(QStringLiteral("Shop")));
    auto* broker = dynamic_cast<TQzConnectionBroker*>(d.ObjectOf(QStringLiteral("cbrShop")));
    ASSERT_NE(broker, nullptr);
    EXPECT_EQ(broker->BusinessModule(), QStringLiteral("Shop"));

    // One node is created three times to show that the dialog checks names against the form
    // itself. Nothing here assigns the broker: each dataset is bound to cbrShop because its node
    // lies under Shop.
    for (const char* expected : {"cdsZakazy", "cdsZakazy2", "cdsZakazy3"}) {
        dialog.CreateComponent(dialog.Node(Q("Shop/Заказы")));
        auto* made = dynamic_cast<TQzClientDataSet*>(d.ObjectOf(QString::fromLatin1(expected)));
        ASSERT_NE(made, nullptr) << expected;
        EXPECT_EQ(made->ProviderName(), Q("Заказы"));
        EXPECT_EQ(made->RemoteServer(), broker);
    }
    // The kind of node decides the class and the prefix: the recordset provider gives a
    // TQzADOClientDataSet named with ado, and the procedure below gives a TQzClientAppServerProc
    // named with spr.
    dialog.CreateComponent(dialog.Node(QStringLiteral("Shop/Notes")));
    auto* ado = dynamic_cast<TQzADOClientDataSet*>(d.ObjectOf(QStringLiteral("adoNotes")));
    ASSERT_NE(ado, nullptr);
    EXPECT_EQ(ado->RemoteServer(), broker);
    dialog.CreateComponent(dialog.Node(QStringLiteral("Shop/Recalc")));
    auto* proc = dynamic_cast<TQzClientAppServerProc*>(d.ObjectOf(QStringLiteral("sprRecalc")));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->ProcName(), QStringLiteral("Recalc"));
    EXPECT_EQ(proc->ConnectionBroker(), broker);

    // With cbrShop on the form, the action that was disabled at the start is now available.
    dialog.PopupFor(dialog.Node(QStringLiteral("Shop")));
    EXPECT_TRUE(dialog.CreateBusinessAction()->isEnabled());
    dialog.CreateBusinessComponent(dialog.Node(QStringLiteral("Shop")));
    auto* data = dynamic_cast<TQzBusinessData*>(d.ObjectOf(QStringLiteral("bdtShop")));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ConnectionBroker(), broker);
    dialog.PopupFor(dialog.Node(QStringLiteral("Shop")));
    // Checked and disabled together mean that the module already has its business component, so a
    // second one cannot be made from the menu.
    EXPECT_TRUE(dialog.CreateBusinessAction()->isChecked());
    EXPECT_FALSE(dialog.CreateBusinessAction()->isEnabled());

    // "Выбрать" on a provider of the edited dataset's type binds it to the module's broker.
    dialog.PopupFor(dialog.Node(QStringLiteral("Shop/Notes")));
    // Notes is a recordset provider and the edited component is a TQzClientDataSet, so the node
    // cannot be selected for it.
    EXPECT_FALSE(dialog.SelectAction()->isEnabled());
    dialog.PopupFor(dialog.Node(Q("Shop/Заказы")));
    EXPECT_TRUE(dialog.SelectAction()->isEnabled());
    dialog.SelectNode(dialog.Node(Q("Shop/Заказы")));
    // The cast relies on the object having been inserted as a TQzClientDataSet above.
    EXPECT_EQ(static_cast<TQzClientDataSet*>(edited)->RemoteServer(), broker);
    EXPECT_GT(changed.count(), 0);

    // The form keeps what was made and bound.
    const QString text = WriteFormText(d.Form());
    // References to the broker are written by component name, so the saved text must hold cbrShop
    // both for the datasets' RemoteServer and for ConnectionBroker.
    EXPECT_TRUE(text.contains(QStringLiteral("object cdsZakazy3: TQzClientDataSet"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("RemoteServer = cbrShop"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ConnectionBroker = cbrShop"))) << text.toStdString();
}

} // namespace
