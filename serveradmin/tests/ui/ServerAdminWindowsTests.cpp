// The administration windows offscreen without a server: what they refuse and what they leave
// alone, and the package hooking itself into the console and out again.

#include "serveradmin/DataDictionary.h"
#include "serveradmin/ServerAdminPackage.h"
#include "serveradmin/ServerAdminPlug.h"
#include "serveradmin/ServerAdminTree.h"
#include "serveradmin/fmXMLTables.h"
#include "serveradmin/frmFramesUnit.h"

#include <clientkit/QzFormEventHandler.h>
#include <coreui/QzDialogAnswers.h>
#include <corelib/ConsoleActions.h>
#include <dataclient/QzClientDataSet.h>
#include <dataset/Fields.h>
#include <modkit/FormClasses.h>
#include <modkit/QzRunner.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The expected texts are UTF-8 literals, many of them Cyrillic, so they are converted explicitly
// before being compared with a QString.
QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(ServerAdminWindows, AFramesWindowOfAnotherNodeStaysEmpty) {
    TQzIniFilesTree tree;
    TfrmFrames window;
    // A lock list node is not one this window builds a frame for, so Frame() stays null, yet the
    // window still takes its tree from the node.
    window.Initialize(tree.AddModule(cmtLockList));
    EXPECT_EQ(window.Frame(), nullptr);
    EXPECT_EQ(window.Tree(), &tree);
    // No console action reaches the console's own handling, and saving does nothing.
    for (TConsoleAction action : {actSaveData, actNewRecord, actDelRecord, actRefresh}) {
        // Starts as true, so a false after the call can only have been set by the window's
        // handler.
        bool allowDefault = true;
        Variant params;
        window.EventHandler()->OnBeforeActionExecute(*window.EventHandler(), action, params, allowDefault);
        EXPECT_FALSE(allowDefault) << action;
    }
    // With no frame there is nothing to save, which counts as success: a false here would read as
    // a failed save.
    EXPECT_TRUE(window.DoSaveData());
    EXPECT_FALSE(window.Unsaved());
}

TEST(ServerAdminWindows, TheDictionaryWindowOffline) {
    TfrmXMLTables window;
    TDataSet* fields = window.cdsFields();
    ASSERT_NE(fields, nullptr);
    // No table yet: no field.
    try {
        fields->Append();
        ADD_FAILURE() << "a field without a table";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), Q("Сначала создайте таблицу"));
    }
    // Drops whatever the refused Append left behind, so the later Append on the same dataset
    // starts afresh.
    fields->Cancel();
    // Saving needs the server.
    try {
        window.SaveXML();
        ADD_FAILURE() << "saved offline";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), SNeedsConnection);
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(Q("model.xml"));
    {
        // The inner scope destroys the QFile, which flushes and closes it before the import opens
        // the same path.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // One entity with two attributes. The entity's Name becomes the table's NAME, while the
        // key picks below come from each attribute's Physical_Name, not its Name.
        out.write(R"(<ERX:ERwin4><ERX:Model><ERX:Entity_Groups><ERX:Entity Name="Заказ">
<ERX:Attribute_Groups>
<ERX:Attribute><ERX:AttributeProps><ERX:Name>Номер</ERX:Name><ERX:Physical_Name>NUM</ERX:Physical_Name></ERX:AttributeProps></ERX:Attribute>
<ERX:Attribute><ERX:AttributeProps><ERX:Name>Дата</ERX:Name><ERX:Physical_Name>DATE_</ERX:Physical_Name></ERX:AttributeProps></ERX:Attribute>
</ERX:Attribute_Groups></ERX:Entity></ERX:Entity_Groups></ERX:Model></ERX:ERwin4>)");
    }
    window.ImportFromFile(file);
    TQzClientDataSet& tables = *window.cdsTables();
    ASSERT_EQ(tables.RecordCount(), 1);
    EXPECT_EQ(tables.FieldByName(Q("NAME"))->AsString(), Q("Заказ"));
    // The key field is picked from the table's fields.
    QStringList picks;
    for (int i = 0; i < window.KeyField()->count(); ++i)
        picks << window.KeyField()->itemText(i);
    // The order matters too: the picks follow the order of the attributes in the model.
    EXPECT_EQ(picks, (QStringList{Q("NUM"), Q("DATE_")}));
    window.KeyField()->setCurrentText(Q("NUM"));
    EXPECT_EQ(tables.FieldByName(Q("KEYFIELD"))->AsString(), Q("NUM"));
    // The table was imported and then given a key, but both touch the same record, so one change
    // is counted.
    EXPECT_EQ(tables.ChangeCount(), 1);
    // A typed key is one of the table's fields, in the dictionary's spelling; another is refused
    // with its reason and the key stays.
    {
        // Scripts a single Enter for the refusal dialog and records each request, so the test
        // never waits for a user.
        TQzDialogAnswerScope answers({TQzDialogAnswer::Enter()});
        window.KeyField()->setCurrentText(Q("NOSUCH"));
        // Setting the text from code does not emit editingFinished, so the signal is raised by
        // hand, as if the user had finished typing.
        Q_EMIT window.KeyField()->lineEdit()->editingFinished();
        ASSERT_EQ(answers.Requests().size(), 1u);
        EXPECT_EQ(answers.Requests()[0].Text, Q("Поля «NOSUCH» нет в таблице «Заказ». Выберите ключевое поле из ее полей."));
        EXPECT_EQ(tables.FieldByName(Q("KEYFIELD"))->AsString(), Q("NUM"));
        EXPECT_EQ(window.KeyField()->currentText(), Q("NUM"));
        // Differs from DATE_ only in case, so it is accepted and stored in the dictionary's
        // spelling.
        window.KeyField()->setCurrentText(Q("date_"));
        Q_EMIT window.KeyField()->lineEdit()->editingFinished();
        EXPECT_EQ(tables.FieldByName(Q("KEYFIELD"))->AsString(), Q("DATE_"));
        // Still the one request from NOSUCH: accepting date_ asked nothing.
        EXPECT_EQ(answers.Requests().size(), 1u);
    }
    // A new field of the table takes its table's name.
    window.cdsFields()->Append();
    window.cdsFields()->FieldByName(Q("NAME"))->SetAsString(Q("SUM"));
    window.cdsFields()->Post();
    // The test never sets this field; the value comes from the current row of the tables dataset.
    EXPECT_EQ(window.cdsFields()->FieldByName(Q("DBTABLES_NAME"))->AsString(), Q("Заказ"));
}

TEST(ServerAdminWindows, ThePackageHooksInAndOut) {
    // Both lists are global to the process and may already hold entries, so the checks compare
    // against the sizes taken here rather than fixed numbers.
    const int types = ConsoleDocTypes().Count();
    const std::size_t runners = RunnersList().size();
    RegisterServerAdminPackage();
    EXPECT_EQ(ConsoleDocTypes().Count(), types + 2);
    // Indexes start at zero, so the old count is the index of the first type added: with 5 types
    // before, the new ones are 5 and 6.
    EXPECT_EQ(ConsoleDocTypes().Name(types), CfgModuleNodeClassName);
    EXPECT_EQ(RunnersList().size(), runners + 1);
    EXPECT_NE(ServerAdminProducer(), nullptr);
    EXPECT_TRUE(GetFormClass(Q("TfrmXMLTables")));
    EXPECT_TRUE(GetFormClass(Q("TfrmLockList")));
    TQzIniFilesTree tree;
    TQzCfgModuleNode* node = tree.AddModule(cmtDataDict);
    // The node finds its type through the registered list, so this holds only while the package is
    // hooked in.
    EXPECT_EQ(node->GetDocTypeIndex(), types);
    TQzRunnerSupportOptions options;
    EXPECT_NE(GetConsoleModuleRunner(node, nullptr, options), nullptr);
    // Everything registered has to go again, or other tests in the same process would see the
    // leftover types, runner and form classes.
    UnRegisterServerAdminPackage();
    EXPECT_EQ(ConsoleDocTypes().Count(), types);
    EXPECT_EQ(RunnersList().size(), runners);
    EXPECT_EQ(ServerAdminProducer(), nullptr);
    EXPECT_FALSE(GetFormClass(Q("TfrmXMLTables")));
}

} // namespace
