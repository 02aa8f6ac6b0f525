// The data-source add-in: linking a detail client dataset to a master through its properties,
// keeping the link in a layout, and the field-link editor.

#include "viewrun/CDSFieldsLinkForm.h"
#include "viewrun/CDSSourceSetup.h"

#include <dataclient/QzClientDataSet.h>
#include <reports/BandReport.h>
#include <reports/ReportLayout.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

// Converts to UTF-8 std::string, so that a failed comparison prints as readable text.
std::string Text(const QString& text) {
    return text.toStdString();
}

// Customers (ID, NAME) and orders (ID, CUSTOMER, NUMBER), unlinked, in a named data owner.
struct Data {
    // Both datasets are declared before the owner, which is given just their addresses, so they
    // are destroyed after it.
    TQzClientDataSet customers;
    TQzClientDataSet orders;
    // This name is the prefix that the first test puts before dataset names, as in
    // "frmView.Orders".
    TfrDataOwner owner{QStringLiteral("frmView")};

    // Customer 1 has the orders numbered 100 and 102, customer 2 has 101. The numbers left in the
    // detail therefore tell which master record it follows, and three of them mean that there is
    // no link.
    Data() {
        customers.SetName(QStringLiteral("Customers"));
        customers.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        customers.FieldDefs().Add(QStringLiteral("NAME"), TFieldType::ftString, 20);
        customers.CreateDataSet();
        customers.AppendRecord({Variant(1), Variant(QStringLiteral("Альфа"))});
        customers.AppendRecord({Variant(2), Variant(QStringLiteral("Бета"))});
        orders.SetName(QStringLiteral("Orders"));
        orders.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        orders.FieldDefs().Add(QStringLiteral("CUSTOMER"), TFieldType::ftInteger);
        orders.FieldDefs().Add(QStringLiteral("NUMBER"), TFieldType::ftInteger);
        orders.CreateDataSet();
        orders.AppendRecord({Variant(10), Variant(1), Variant(100)});
        orders.AppendRecord({Variant(11), Variant(2), Variant(101)});
        orders.AppendRecord({Variant(12), Variant(1), Variant(102)});
        // Orders goes in before Customers, while the property choices are expected as
        // "Customers;Orders;", so that list does not follow the order of adding.
        owner.AddDataSet(&orders);
        owner.AddDataSet(&customers);
        // Puts the master on customer 1, so a link made right after this shows 100 and 102.
        customers.First();
    }
    // The NUMBER of each order the detail shows now.
    QList<int> Numbers() {
        // Walks the dataset from First to Eof, so the rows are the ones the current link lets
        // through. The walk moves the cursor of orders and leaves the master where it is.
        QList<int> numbers;
        for (orders.First(); !orders.Eof(); orders.Next())
            numbers << orders.FieldByName(QStringLiteral("NUMBER"))->AsInteger();
        return numbers;
    }
};

// The dialog page takes ownership of the control, so the reference is good just as long as the
// report keeps it. The layout test later finds the control by the name Source1.
TfrCDSSourceSetup& AddSource(TfrReport& report) {
    TfrPage& dialog = report.AddPage(TfrPageType::ptDialog, QStringLiteral("Диалог"));
    auto& control = dialog.AddControl(std::make_unique<TfrCDSSourceSetup>());
    control.Name = QStringLiteral("Source1");
    return control;
}

} // namespace

TEST(CDSSourceSetup, PropertiesLinkTheDetailToTheMaster) {
    Data data;
    TfrReport report;
    TfrCDSSourceSetup& source = AddSource(report);
    // The control is already on its page here, and the next check shows that the report hands the
    // owner on to it. The tests that set the owner before adding the control also call
    // SetDataOwner on the control itself.
    report.SetDataOwner(&data.owner);
    EXPECT_EQ(source.DataOwner(), &data.owner);
    EXPECT_EQ(source.BaseName(), QStringLiteral("Source"));

    std::vector<TfrPropertyDef> properties;
    source.DefineProperties(properties);
    QStringList names;
    for (const auto& p : properties)
        names << p.Name;
    // The control's own four properties come after the others, so they are counted from the end:
    // size - 4 is MasterDataSet and size - 2 is MasterFields, however many precede them.
    EXPECT_EQ(names.mid(names.size() - 4),
              (QStringList{"MasterDataSet", "DataSet", "MasterFields", "IndexFieldNames"}));
    EXPECT_EQ(properties[properties.size() - 4].Choices, QStringLiteral("Customers;Orders;"));
    EXPECT_EQ(properties[properties.size() - 2].Kind, TfrPropertyKind::pkEditor);

    // The name is given with the owner's prefix and reads back below as plain "Orders".
    source.SetPropValue(QStringLiteral("DataSet"), Variant(QStringLiteral("frmView.Orders")));
    // Index 0 is the master fields text and index 1 the index field names. MasterFields is an
    // editor property, so the test sets its text through the wrapper.
    source.Wrapper().SetStrProp(0, QStringLiteral("ID"));
    source.SetPropValue(QStringLiteral("IndexFieldNames"), Variant(QStringLiteral("CUSTOMER")));
    source.SetPropValue(QStringLiteral("MasterDataSet"), Variant(QStringLiteral("frmView.Customers")));
    // Property names are found whatever their case, here "dataset" and "MASTERDATASET". A name
    // that belongs to no property gives a null Variant.
    EXPECT_EQ(Text(source.GetPropValue(QStringLiteral("dataset")).ToString()), "Orders");
    EXPECT_EQ(Text(source.GetPropValue(QStringLiteral("MASTERDATASET")).ToString()), "Customers");
    EXPECT_EQ(Text(source.GetPropValue(QStringLiteral("IndexFieldNames")).ToString()), "CUSTOMER");
    EXPECT_EQ(Text(source.GetPropValue(QStringLiteral("Name")).ToString()), "Source1");
    EXPECT_TRUE(source.GetPropValue(QStringLiteral("Nothing")).IsNull());
    EXPECT_EQ(data.Numbers(), (QList<int>{100, 102}));
    // Moving the master is enough: ID goes from 1 to 2 and the detail shows order 101 without any
    // call on the control.
    data.customers.Next();
    EXPECT_EQ(data.Numbers(), (QList<int>{101}));

    // A master that follows the detail is refused; a name nobody has clears the master.
    source.SetPropValue(QStringLiteral("MasterDataSet"), Variant(QStringLiteral("Orders")));
    // Orders is the detail itself, so it would be following itself. The refusal does not keep the
    // earlier master either: all three orders are visible again.
    EXPECT_EQ(source.Wrapper().MasterDataSet(), nullptr);
    EXPECT_EQ(data.Numbers().size(), 3);
    source.SetPropValue(QStringLiteral("MasterDataSet"), Variant(QStringLiteral("Customers")));
    // Customers still stands on record 2, which has a single order.
    EXPECT_EQ(data.Numbers().size(), 1);
    source.SetPropValue(QStringLiteral("MasterDataSet"), Variant(QStringLiteral("Nobody")));
    EXPECT_EQ(data.Numbers().size(), 3);
    // A detail that is replaced follows nobody any more.
    source.SetPropValue(QStringLiteral("MasterDataSet"), Variant(QStringLiteral("Customers")));
    source.SetPropValue(QStringLiteral("DataSet"), Variant(QStringLiteral("Customers")));
    // Checked on the dataset and not through the control, since orders no longer belongs to the
    // control by now.
    EXPECT_EQ(data.orders.MasterSource(), nullptr);
}

TEST(CDSSourceSetup, TheLinkRoundTripsThroughTheLayout) {
    RegisterCDSSourceSetup();
    // A destructor does the unregistering because a failed ASSERT_TRUE returns from the test
    // early. Being declared before the data and the reports, it also runs after they are
    // destroyed.
    struct Unregister {
        ~Unregister() { UnregisterCDSSourceSetup(); }
    } unregister;
    Data data;
    TfrReport report;
    report.SetDataOwner(&data.owner);
    TfrCDSSourceSetup& source = AddSource(report);
    source.SetDataOwner(&data.owner);
    source.SetPropValue(QStringLiteral("DataSet"), Variant(QStringLiteral("Orders")));
    source.Wrapper().SetStrProp(0, QStringLiteral("ID"));
    source.Wrapper().SetStrProp(1, QStringLiteral("CUSTOMER"));
    source.SetPropValue(QStringLiteral("MasterDataSet"), Variant(QStringLiteral("Customers")));
    // These bytes are the reference for both later reports, which have to save exactly the same
    // ones.
    const QByteArray saved = report.SaveToBytes();

    // Read into another report over the same datasets: the old link goes with the old report.
    TfrReport other;
    other.SetDataOwner(&data.owner);
    // Clearing the first report has to undo its link. The three rows seen next prove that the link
    // found after loading was made by the loaded control and is not a leftover.
    report.Clear();
    EXPECT_EQ(data.Numbers().size(), 3);
    other.LoadFromBytes(saved);
    auto* loaded = dynamic_cast<TfrCDSSourceSetup*>(other.FindObject(QStringLiteral("Source1")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Variables().value(QStringLiteral("DataSet")), QStringLiteral("Orders"));
    EXPECT_EQ(loaded->Variables().value(QStringLiteral("MasterDataSet")), QStringLiteral("Customers"));
    // The variables above show just the names kept by the control; these checks and the row
    // numbers show that loading also applied the link to the datasets.
    EXPECT_EQ(data.orders.MasterFields(), QStringLiteral("ID"));
    EXPECT_EQ(data.orders.IndexFieldNames(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(data.Numbers(), (QList<int>{100, 102}));
    EXPECT_EQ(other.SaveToBytes(), saved);

    // Without the datasets the names are kept and written back.
    TfrReport blind;
    // This report has no data owner, so the names cannot be resolved to datasets and have to
    // survive as text.
    blind.LoadFromBytes(saved);
    EXPECT_EQ(blind.SaveToBytes(), saved);
    EXPECT_EQ(Text(blind.FindObject(QStringLiteral("Source1"))
                       ->GetPropValue(QStringLiteral("MasterDataSet"))
                       .ToString()),
              "Customers");
}

TEST(CDSSourceSetup, FieldLinkEditorPairsDetailAndMasterFields) {
    Data data;
    // Two master fields stand against one index field, and "Missing" is not a field of Customers,
    // so the editor starts from an uneven link.
    data.orders.SetMasterFields(QStringLiteral("ID;Missing"));
    data.orders.SetIndexFieldNames(QStringLiteral("CUSTOMER"));
    {
        // The master comes first in the arguments, while the title and the pairs read detail
        // first.
        TfrCDSFieldsLinkForm editor(&data.customers, &data.orders);
        editor.show();
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("Orders -> Customers"));
        auto texts = [](QListWidget* list) {
            QStringList out;
            for (int i = 0; i < list->count(); ++i)
                out << list->item(i)->text();
            return out;
        };
        // The one pair the two texts make; more master fields than index fields make no more.
        EXPECT_EQ(texts(editor.JoinList()), QStringList{QStringLiteral("CUSTOMER -> ID")});
        // A field used in a pair leaves its list: CUSTOMER is gone from the detail list and ID
        // from the master list.
        EXPECT_EQ(texts(editor.DetailList()), (QStringList{"ID", "NUMBER"}));
        EXPECT_EQ(texts(editor.MasterList()), QStringList{"NAME"});
        // Adding needs a current row in both lists; the detail row alone is not enough.
        EXPECT_FALSE(editor.AddButton()->isEnabled());
        editor.DetailList()->setCurrentRow(1);
        EXPECT_FALSE(editor.AddButton()->isEnabled());
        editor.MasterList()->setCurrentRow(0);
        EXPECT_TRUE(editor.AddButton()->isEnabled());
        editor.AddButton()->click();
        // Each chosen field goes to the end of its own text and pairs are made by position. NUMBER
        // becomes the second index field and so meets "Missing", the second master field, while
        // NAME is third and has no partner.
        EXPECT_EQ(editor.MasterFields(), QStringLiteral("ID;Missing;NAME"));
        EXPECT_EQ(editor.IndexFieldNames(), QStringLiteral("CUSTOMER;NUMBER"));
        EXPECT_EQ(texts(editor.JoinList()), (QStringList{"CUSTOMER -> ID", "NUMBER -> Missing"}));
        editor.ClearButton()->click();
        EXPECT_TRUE(editor.JoinList()->count() == 0);
        // Clearing returns the paired fields to the lists, so all three fields of Orders can be
        // chosen again.
        EXPECT_EQ(editor.DetailList()->count(), 3);
        editor.reject();
    }
    EXPECT_EQ(data.orders.MasterFields(), QStringLiteral("ID;Missing")); // cancelled: left alone

    // Through the control's editor, accepted.
    data.orders.SetMasterFields(QString());
    data.orders.SetIndexFieldNames(QString());
    TfrReport report;
    report.SetDataOwner(&data.owner);
    TfrCDSSourceSetup& source = AddSource(report);
    source.SetDataOwner(&data.owner);
    source.SetPropValue(QStringLiteral("DataSet"), Variant(QStringLiteral("Orders")));
    int modified = 0;
    // The callback holds a reference to the local counter, so it is taken off again before the
    // test ends.
    frSetDesignerModified([&] { ++modified; });
    source.JoinEditor(); // no master: nothing happens
    EXPECT_EQ(modified, 0);
    source.SetPropValue(QStringLiteral("MasterDataSet"), Variant(QStringLiteral("Customers")));
    // JoinEditor does not return until the form is closed, so the clicks are queued beforehand and
    // run from the form's own event loop.
    QTimer::singleShot(0, [] {
        auto* editor = dynamic_cast<TfrCDSFieldsLinkForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(editor);
        editor->DetailList()->setCurrentRow(1); // CUSTOMER
        editor->MasterList()->setCurrentRow(0); // ID
        editor->AddButton()->click();
        editor->accept();
    });
    source.JoinEditor();
    frSetDesignerModified(nullptr);
    // One accepted edit reports one modification; the earlier call without a master reported none.
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(data.orders.MasterFields(), QStringLiteral("ID"));
    EXPECT_EQ(data.orders.IndexFieldNames(), QStringLiteral("CUSTOMER"));
    // The accepted text has to reach the control's variables as well as the dataset.
    EXPECT_EQ(source.Variables().value(QStringLiteral("IndexFieldNames")), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(data.Numbers(), (QList<int>{100, 102}));
}

TEST(CDSSourceSetup, OtherDatasetClassesTakeNoLink) {
    // Declared before the data, so it outlives the owner that gets its address.
    TClientDataSet plain;
    plain.SetName(QStringLiteral("Plain"));
    plain.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
    plain.CreateDataSet();
    Data data;
    data.owner.AddDataSet(&plain);
    TfrCDSWrapper wrapper;
    wrapper.SetDetailDataSet(&plain);
    // The detail is a TClientDataSet and not a TQzClientDataSet, so the wrapper drops the text,
    // and reading it back gives an empty string.
    wrapper.SetStrProp(1, QStringLiteral("ID"));
    EXPECT_TRUE(plain.IndexFieldNames().isEmpty());
    EXPECT_TRUE(wrapper.GetStrProp(1).isEmpty());
    // The master is of the class that can be linked; the class of the detail alone is enough to
    // prevent the link.
    wrapper.SetMasterDataSet(&data.customers);
    EXPECT_EQ(plain.MasterSource(), nullptr);
    // The cut is made at the first dot, so "frm.a.b" keeps "a.b", and a name without a dot comes
    // back whole.
    EXPECT_EQ(TfrCDSSourceSetup::RemoveOwnerStr(QStringLiteral("frm.a.b")), QStringLiteral("a.b"));
    EXPECT_EQ(TfrCDSSourceSetup::RemoveOwnerStr(QStringLiteral("Orders")), QStringLiteral("Orders"));
    const QImage button = CDSSourceSetupPaletteButton();
    EXPECT_EQ(button.size(), QSize(16, 16));
    EXPECT_EQ(CDSSourceSetupPicture().size(), QSize(24, 24));
}
