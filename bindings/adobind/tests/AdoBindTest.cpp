// AdoBind loaded as programs load it (the package loader, a real dlopen): what it registers,
// scripts that open ADO datasets over a real SQLite file with bound parameters and read their
// rows, and scripts that fail cleanly once the package is unloaded.

#include <bindings/testing/PackageScripts.h>

#include <adobind/ADOProps.h>
#include <adokit/QzADODataSet.h>
#include <script/ScriptDesign.h>
#include <corelib/ConsoleSettings.h>
#include <sqldb/SqlConnection.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The library's file, as the loader and dlopen take it. The registry knows the package by another
// name, "AdoBind", so the checks of registration use that one.
const QString kPackage = QStringLiteral(ADOBIND_PACKAGE);

// Gives each test its own directory with a small database and a connections file, then loads the
// package. Tests that unload it themselves must leave m_handle either null or holding a new load,
// because TearDown unloads too.
class AdoBind : public TPackageScriptTest<> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const QString db = m_dir.filePath(QStringLiteral("orders.db"));
        {
            // The block closes this connection before the package's own connections open the same
            // file.
            TSqlConnection c(QStringLiteral("Provider=SQLite;Data Source=") + db);
            c.Open();
            // The tests count on these rows: quantities 1, 5 and 7 tell the parameter values
            // apart, the names mix Cyrillic and Latin, and the index gives GetIndexNames something
            // to find.
            c.Execute(
                QStringLiteral("create table Orders (ID integer primary key, Name varchar(40), Qty integer);"
                               "insert into Orders values (1, 'Альфа', 1), (2, 'Beta', 5), (3, 'Гамма', 7);"
                               "create index OrdersByName on Orders (Name);"));
        }
        QFile ini(m_dir.filePath(QStringLiteral("dbconnect.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // Main is a usable SQLite section, while Other has only a driver family. The script's
        // GetIniSectionList leaves Other out, and the inspector's editor lists both.
        ini.write(QStringLiteral("[Main]\nConnectionString=Provider=SQLite;Data Source=%1\nHint=Заказы\n"
                                 "ShortDateFormat=DD.MM.YYYY\n[Other]\nDriverFamily=dfBDE\n")
                      .arg(db)
                      .toUtf8());
        ini.close();
        // The setting lives outside the fixture, so its value is saved here and put back in
        // TearDown.
        m_storedIni = DeskClientSettings().Value(TDeskValue::DBConnectionsIniFile);
        DeskClientSettings().SetValue(TDeskValue::DBConnectionsIniFile, ini.fileName());

        LoadScriptPackage(kPackage);
    }
    // The package goes first, while its connections file is still the configured one. The
    // directory is removed later still, when the fixture's members are destroyed.
    void TearDown() override {
        UnloadScriptPackage();
        DeskClientSettings().SetValue(TDeskValue::DBConnectionsIniFile, m_storedIni);
    }

    QTemporaryDir m_dir;
    QString m_storedIni;
};

// The package registers what it is meant to offer, by the counts of each kind.
TEST_F(AdoBind, RegistersTheWholeADOLayer) {
    const TBindingTally& t = PackageTallyOf(m_handle, "AdoBindTally");
    // The order is that of registration, so moving an entry in the package's unit table changes
    // this list and the ones below.
    EXPECT_EQ(t.Units, QStringList({"QzADOConnection_imp", "QzADOProvider_imp", "QzADODataSet_imp"}));
    EXPECT_EQ(t.Classes, QStringList({"TCustomQzADOConnection", "TQzADOConnection", "TQzADOProvider",
                                      "TCustomQzADODataSet", "TQzADODataSet"}));
    EXPECT_EQ(t.Routines, QStringList({"CreateQzADOConnection", "CreateQzADOProvider", "CreateQzADODataSet",
                                       "ADOTypeToFieldType", "FieldTypeToADOType"}));
    // Nine methods of the connection and ten of the dataset. Properties are counted apart, and the
    // platform's data classes do not appear in this tally.
    EXPECT_EQ(t.Methods.size(), 19);
    EXPECT_EQ(t.Properties,
              QStringList({"TCustomQzADOConnection.Hint", "TCustomQzADOConnection.ShortDateFormat",
                           "TCustomQzADOConnection.IniSection", "TCustomQzADODataSet.IndexDefs"}));
    // Seven named texts from the connection unit, three packet types and two update modes from the
    // provider unit: enum values count as constants.
    EXPECT_EQ(t.Constants.size(), 12);
    EXPECT_EQ(t.EventTypes, QStringList({"TSQLScriptProgress", "TSQLScriptExecuteEvent"}));
    EXPECT_TRUE(t.Records.isEmpty());
    EXPECT_TRUE(t.Variables.isEmpty());
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(QStringLiteral("AdoBind")));

    // Loads are counted: a second one gives the same handle and registers nothing twice, and a
    // single unload then leaves the package registered.
    void* again = LoadPackage(kPackage);
    EXPECT_EQ(again, m_handle);
    EXPECT_EQ(PackageTallyOf(m_handle, "AdoBindTally").Methods.size(), 19);
    UnloadPackage(again);
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(QStringLiteral("AdoBind")));
}

// A dataset opened by a script reads the rows its bound parameter selects; a parameter value
// that looks like SQL stays a value.
TEST_F(AdoBind, ScriptReadsRowsThroughBoundParameters) {
    // C and D are script globals, so the dataset that Rows opens serves Members and Rerun as well.
    // The calls below have to keep this order.
    Script(QStringLiteral(
        "var C, D;\n"
        "function Rows; var S; begin\n"
        "  C := CreateQzADOConnection('Main');\n"
        "  D := CreateQzADODataSet('select ID, Name from Orders where Qty > :MinQty order by ID', C, nil, "
        "'Orders');\n"
        "  D.Parameters.ParamByName('MinQty').Value := 2;\n"
        "  D.Open; S := '';\n"
        "  while not D.Eof do begin S := S + D.FieldByName('Name').AsString + ';'; D.Next end;\n"
        "  Result := S + IntToStr(D.RecordCount) + '/' + C.Hint + '/' + C.ShortDateFormat + '/' + "
        "D.ClassName\n"
        "end;\n"
        "function Injected; var Q; begin\n"
        "  Q := CreateQzADODataSet('select Name from Orders where Name = :Name', C);\n"
        "  Q.Parameters.ParamByName('Name').Value := 'x'' or ''1''=''1'; Q.Open;\n"
        "  Result := Q.RecordCount\n"
        "end;\n"
        "function Members; begin\n"
        "  D.First; Result := D.LocateRecord('ID', 3) and D.IsValueExists('Name', 'BETA') and\n"
        "    not D.IsValueExists('Name', 'Альфа') and (D.GetChangeCount = 0) and not D.InEditMode and\n"
        "    not D.IsSysField(D.FieldByName('Name')) and (D.FieldByName('ID').AsInteger = 3)\n"
        "end;\n"
        "function Rerun; begin D.Close; D.Parameters.ParamByName('MinQty').Value := 0; D.Open;\n"
        "  Result := D.RecordCount end;\n"));
    // Quantities above 2 leave Beta with 5 and Гамма with 7, hence two names and a record count of
    // 2. The hint and the date format come from section Main.
    EXPECT_EQ(Call("Rows").ToString(), QStringLiteral("Beta;Гамма;2/Заказы/DD.MM.YYYY/TQzADODataSet"));
    // The doubled quotes make the value x' or '1'='1. Pasted into the query it would select all
    // three rows; bound as a parameter it is compared as a name, and no row has it.
    EXPECT_EQ(Call("Injected").ToInt(), 0);
    // BETA is found although the row holds Beta, so the comparison ignores case. Альфа is not,
    // because its quantity of 1 keeps it out of the opened rows. The last check shows that
    // LocateRecord left the dataset on the row with ID 3.
    EXPECT_TRUE(Call("Members").ToBool());
    // The parameter can be given a new value between Close and Open; with 0 all three rows pass.
    EXPECT_EQ(Call("Rerun").ToInt(), 3);
}

// Covers the connection's lists, its SQL scripts and the constants of the units. Lists creates the
// connection C, so it must be called before Run, Broken and Count.
TEST_F(AdoBind, ConnectionListsAndScripts) {
    Script(QStringLiteral(
        "var C;\n"
        "function Lists; var Sections, Tables; begin C := CreateQzADOConnection('Main');\n"
        "  C.GetIniSectionList(Sections); C.GetObjectList(Tables);\n"
        "  Result := Sections[0] + '/' + IntToStr(VarArrayHighBound(Sections, 1)) + '/' + Tables[0] + '/' +\n"
        "    C.GetDriverName + '/' + IntToStr(C.GetDriverFamily) + '/' + C.GetIniFileName end;\n"
        "function Run; begin\n"
        "  Result := C.ExecuteScript(['insert into Orders values (4, ''Дельта'', 2);',\n"
        "                             'update Orders set Qty = 9 where ID = 4;']) end;\n"
        "function Broken; begin C.ExecuteScript(['insert into Orders values (5, ''E'', 1);', 'insert into "
        "Nowhere "
        "values (1);']) end;\n"
        "function Count; var D; begin D := CreateQzADODataSet('select * from Orders', C); D.Open;\n"
        "  Result := D.RecordCount end;\n"
        "function Texts; begin Result := SDrvFamily + SConnectionString + SHint + SShortDateFormat +\n"
        "  SConnectionOptions + SConnectionTimeOut + SCommandTimeOut end;\n"
        "function Kinds; begin Result := (ptADTG = 0) and (ptXML = 1) and (ptMarshal = 2) and (umDefault = "
        "0)\n"
        "  and (umSQLScript = 1) end;\n"));
    // The 0 is the high bound of the section list, which means that Main is the only section in
    // it. The list variables are passed unset and come back as arrays.
    EXPECT_EQ(Call("Lists").ToString().toStdString(),
              QStringLiteral("Main/0/Orders/SQLite/%1/%2")
                  .arg(int(TDBDriverFamily::dfADO))
                  .arg(m_dir.filePath(QStringLiteral("dbconnect.ini")))
                  .toStdString());
    // Adds row 4 and then updates it, so the table has four rows from here on.
    EXPECT_TRUE(Call("Run").ToBool());
    EXPECT_FALSE(Error("Broken").isEmpty()); // the first failure rolls the script back
    // Three rows from SetUp and one from Run. Row 5 was inserted before the statement that failed,
    // so a count of 4 shows that it was taken back; ExecuteScript uses a transaction unless told
    // otherwise.
    EXPECT_EQ(Call("Count").ToInt(), 4);
    // The names and values differ in places: SDrvFamily is DriverFamily, and SConnectionOptions is
    // ConnectOption without the ending.
    EXPECT_EQ(Call("Texts").ToString(),
              QStringLiteral("DriverFamilyConnectionStringHintShortDateFormatConnectOption"
                             "ConnectionTimeOutCommandTimeOut"));
    // Enum values are numbered from 0 in the order they are listed at registration.
    EXPECT_TRUE(Call("Kinds").ToBool());
}

// Covers the type mapping, the argument errors, the index members and the creation of a provider.
TEST_F(AdoBind, TypesIndexesAndProviders) {
    Script(QStringLiteral(
        "var D;\n"
        "function Types; begin Result := IntToStr(ADOTypeToFieldType(3)) + '/' + "
        "IntToStr(ADOTypeToFieldType(131)) +\n"
        "  '/' + IntToStr(ADOTypeToFieldType(131, True)) + '/' + IntToStr(ADOTypeToFieldType(131, False)) + "
        "'/' +\n"
        "  IntToStr(FieldTypeToADOType(3)) end;\n"
        "function BadType; begin FieldTypeToADOType(200) end;\n"
        "function BadOwner; begin CreateQzADODataSet('', nil, 'owner') end;\n"
        "function Indexes; var Names, Defs; begin\n"
        "  D := CreateQzADODataSet('Orders', CreateQzADOConnection('Main')); D.CommandType := 2; D.Open;\n"
        "  D.GetIndexNames(Names); D.IndexDefs := [['ByQty', 'Qty', '', '', 0]]; Defs := D.IndexDefs;\n"
        "  Result := Names[0] + '/' + Defs[0][0] + ':' + Defs[0][1] end;\n"
        "function Provider; var P; begin P := CreateQzADOProvider('Orders', "
        "'{00000000-0000-0000-0000-000000000001}', "
        "D);\n"
        "  Result := P.ClassName end;\n"
        "function Made; var M; begin M := CreateQzADODataSet('', nil); M.CreateDataSet; Result := M.Active "
        "end;\n"));
    const QString bcd = QString::number(int(TFieldType::ftBCD));
    // ADO type 131 is asked for three times: with the BCD argument left out and with True it gives
    // ftBCD, which shows the default, and with False it gives ftFloat. The final 3 is the way back
    // from field type 3.
    EXPECT_EQ(Call("Types").ToString(), QStringLiteral("%1/%2/%2/%3/3")
                                            .arg(int(TFieldType::ftInteger))
                                            .arg(bcd)
                                            .arg(int(TFieldType::ftFloat)));
    // The number is refused by the range check of the binding, before any mapping is tried.
    EXPECT_EQ(Error("BadType"), QStringLiteral("Неверный тип поля: 200"));
    // The owner is not used, but a text in its place is still an error.
    EXPECT_FALSE(Error("BadOwner").isEmpty());
    // The first name is the index SetUp created in the database. The definition is the one the
    // script assigned, read back in the same array form.
    EXPECT_EQ(Call("Indexes").ToString(), QStringLiteral("OrdersByName/ByQty:Qty"));
    // Uses the dataset D that Indexes created, so it has to come after that call. No owner is
    // passed, so the package keeps the provider.
    EXPECT_EQ(Call("Provider").ToString(), QStringLiteral("TQzADOProvider"));
}

// After the package is unloaded, scripts that used it get the engine's errors and nothing
// reaches the unloaded code; the datasets and connections the scripts held are gone with it.
TEST_F(AdoBind, UnloadedPackageFailsCleanly) {
    // The script is loaded once, before the unload, and the same functions are called in all three
    // states: loaded, unloaded and loaded again.
    Script(QStringLiteral("var C, D;\n"
                          "function Hold; begin C := CreateQzADOConnection('Main'); D := "
                          "CreateQzADODataSet('select * from Orders', C);\n"
                          "  D.Open; Result := D.RecordCount end;\n"
                          "function UseDataSet; begin Result := D.RecordCount end;\n"
                          "function UseConnection; begin Result := C.Hint end;\n"
                          "function Make; begin Result := CreateQzADOConnection('Main') end;\n"
                          "function Constant; begin Result := ptMarshal end;\n"));
    EXPECT_EQ(Call("Hold").ToInt(), 3);
    UnloadPackage(m_handle);
    // Keeps TearDown from unloading a handle that is already gone if a check below ends the test
    // early.
    m_handle = nullptr;
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(QStringLiteral("AdoBind")));
    // RTLD_NOLOAD gives a handle only for a library still in memory, so null shows that the last
    // reference was dropped.
    EXPECT_EQ(::dlopen(ADOBIND_PACKAGE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is unloaded";

    // The script's variables outlive the objects they named. Using one gives an error that names
    // the member asked for, not a call into the unloaded library.
    EXPECT_EQ(Error("UseDataSet"), QStringLiteral("Объект уже уничтожен: RecordCount"));
    EXPECT_EQ(Error("UseConnection"), QStringLiteral("Объект уже уничтожен: Hint"));
    // Routines and constants fail in another way: their names are no longer known at all.
    EXPECT_EQ(Error("Make"), QStringLiteral("Неизвестный идентификатор: CreateQzADOConnection"));
    EXPECT_EQ(Error("Constant"), QStringLiteral("Неизвестный идентификатор: ptMarshal"));

    // The function compiled earlier works again, so names are looked up when a script runs. The
    // new handle is the one TearDown unloads.
    m_handle = LoadPackage(kPackage);
    EXPECT_EQ(Call("Constant").ToInt(), 2);
}

// Once a designer asks, the package's palette page and editors: the connection's section from
// the connections file, a dataset's command text as a list of tables or the SQL editor by its
// command type; unloading withdraws them.
TEST_F(AdoBind, DesignTimePaletteAndEditors) {
    EXPECT_EQ(FindDesignClass(QStringLiteral("TQzADODataSet")), nullptr); // nothing before a designer asks
    // Runs the registrations that packages put off until a designer is present, among them the
    // palette and editors from RegisterPrelude.
    ScriptRegistry().RunInstantRegistrations();
    QStringList desk;
    for (const TPalettePage& page : DesignPalette())
        if (page.page == QStringLiteral("designdesk")) desk = page.classes;
    EXPECT_EQ(desk, QStringList({"TQzADOConnection", "TQzADOProvider", "TQzADODataSet"}));

    // Created without an owner, so the test deletes both objects itself.
    const TDesignInstance connection = FindDesignClass(QStringLiteral("TQzADOConnection"))->create(nullptr);
    const TDesignInstance dataSet = FindDesignClass(QStringLiteral("TQzADODataSet"))->create(nullptr);
    ASSERT_NE(connection.object, nullptr);
    ASSERT_NE(dataSet.object, nullptr);
    {
        // The editors are activated on the two objects, so this block lets go of them before the
        // objects are deleted.
        const auto section = FindPropertyEditor(QStringLiteral("String"), QStringLiteral("TQzADOConnection"),
                                                QStringLiteral("IniSection"));
        ASSERT_NE(section, nullptr);
        section->Activate(*connection.object);
        EXPECT_EQ(section->GetValues(), QStringList({"Main", "Other"}));
        // The dataset needs a configured connection before its editor can list the tables of the
        // database.
        SetDesignProperty(*connection.object, QStringLiteral("IniSection"), Variant(QStringLiteral("Main")));
        SetDesignProperty(*dataSet.object, QStringLiteral("Connection"), Variant::FromObject(connection.object));

        // Sets the command type first and then finds and activates a new editor, because what the
        // editor offers depends on that type.
        const auto commandText = [&](int type) {
            SetDesignProperty(*dataSet.object, QStringLiteral("CommandType"), Variant(type));
            auto editor = FindPropertyEditor(QStringLiteral("WideString"), QStringLiteral("TQzADODataSet"),
                                             QStringLiteral("CommandText"));
            if (editor) editor->Activate(*dataSet.object);
            return editor;
        };
        // Type 2 offers a list of tables, types 1 and 4 open the SQL dialog, and type 3 gives an
        // empty list.
        const auto tables = commandText(2);
        ASSERT_NE(tables, nullptr);
        EXPECT_EQ(tables->Attributes(), unsigned(IScriptPropertyEditor::paValueList));
        EXPECT_EQ(tables->GetValues(), QStringList({"Orders"}));
        EXPECT_EQ(commandText(1)->Attributes(), unsigned(IScriptPropertyEditor::paDialog));
        EXPECT_EQ(commandText(4)->Attributes(), unsigned(IScriptPropertyEditor::paDialog));
        EXPECT_TRUE(commandText(3)->GetValues().isEmpty()); // no stored procedures in the SQL layer
    }
    // The name is returned without its quotes, the keywords may be in either case, and a query
    // without a from clause gives an empty text.
    EXPECT_EQ(SQLTableName(QStringLiteral("select A, B from \"Orders\" where A > 1")), QStringLiteral("Orders"));
    EXPECT_EQ(SQLTableName(QStringLiteral("SELECT * FROM ORDERS_1")), QStringLiteral("ORDERS_1"));
    EXPECT_TRUE(SQLTableName(QStringLiteral("select 1")).isEmpty());
    // The dataset refers to the connection, so it is deleted first.
    delete dataSet.object;
    delete connection.object;

    UnloadScriptPackage();
    EXPECT_EQ(FindDesignClass(QStringLiteral("TQzADODataSet")), nullptr);
    EXPECT_EQ(FindPropertyEditor(QStringLiteral("String"), QStringLiteral("TQzADOConnection"),
                                 QStringLiteral("IniSection")),
              nullptr);
    // Loads the package again so that TearDown finds it as SetUp left it.
    LoadScriptPackage(kPackage);
}

// The package named in an ini file's package list is loaded, registered and unloaded by it.
TEST_F(AdoBind, LoadedFromAPackageList) {
    // The fixture's own load has to be undone first. Otherwise the package would be registered
    // already, and would stay so after the list unloads it, and neither check would prove
    // anything.
    UnloadPackage(m_handle);
    m_handle = nullptr;
    TQzIniFile ini;
    // In the Packages section a package is a line with just its file.
    ini.SetStrings({QStringLiteral("[Packages]"), kPackage});
    ini.Initialize(false);
    ini.LoadPackages();
    ASSERT_EQ(ini.Packages().size(), 1);
    EXPECT_NE(ini.Packages()[0].Handle, nullptr);
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(QStringLiteral("AdoBind")));
    // This drops the only load left, so the package withdraws its registration.
    ini.UnLoadPackages();
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(QStringLiteral("AdoBind")));
}

} // namespace
