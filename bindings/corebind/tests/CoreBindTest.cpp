// CoreBind loaded as programs load it (the package loader, a real dlopen): what it registers,
// scripts that use its routines and classes, message boxes answered on the offscreen platform,
// and scripts that fail cleanly once the package is unloaded.

#include <bindings/testing/PackageScripts.h>

#include <coreui/ModalResults.h>
#include <coreui/QzDialogAnswers.h>
#include <coreui/QzDialogs.h>

#include <variant/SysUtils.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <script/ScriptDesign.h>

namespace {

// The build supplies the path as a macro. The unload test uses the same macro to ask the system
// loader about the library.
const QString kPackage = QStringLiteral(COREBIND_PACKAGE);

// Every test gets a freshly loaded package and TearDown unloads it. A test that unloads the
// package itself must therefore load it again before it ends.
class CoreBind : public TPackageScriptTest<> {
protected:
    void SetUp() override { LoadScriptPackage(kPackage); }
    void TearDown() override { UnloadScriptPackage(); }
};

// The package registers what it is meant to offer, by the counts of each kind.
TEST_F(CoreBind, RegistersTheWholeBaseLibrary) {
    const TBindingTally& t = PackageTallyOf(m_handle, "CoreBindTally");
    EXPECT_EQ(t.Classes.size(), 40);
    EXPECT_EQ(t.Routines.size(), 131);
    EXPECT_EQ(t.Methods.size(), 85);
    EXPECT_EQ(t.Properties.size(), 72);
    EXPECT_EQ(t.Constants.size(), 214);
    EXPECT_EQ(t.EventTypes.size(), 7);
    // The order is that of registration: systems_imp gives the first two and Strings_imp the
    // third. TVarRec is missing because it is registered without a creator.
    EXPECT_EQ(t.RecordCreators, QStringList({"TActiveThreadRecord", "TSex", "TConvertParams"}));
    // Counts records with and without a creator: TVarRec, TActiveThreadRecord, TSex,
    // TConvertParams and the GUID record.
    EXPECT_EQ(t.Records.size(), 5);
    EXPECT_EQ(t.Variables, QStringList({"ConsoleModulesHookers", "ConsoleSetupItems", "ConsoleDocTypes"}));
    // removeDuplicates returns how many entries it dropped, so 0 means that no routine name was
    // registered twice. It changes the list, hence the copy of the const tally.
    EXPECT_EQ(QStringList(t.Routines).removeDuplicates(), 0);
    EXPECT_EQ(t.Units.first(), QStringLiteral("systems_imp"));
    EXPECT_TRUE(t.Units.contains(QStringLiteral("Strings_imp")));
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(QStringLiteral("CoreBind")));
}

// The palette comes only when a designer asks, and goes with the package; its controls are made
// on the object that holds them.
TEST_F(CoreBind, PaletteOfTheDesigner) {
    // Reads the palette anew at each call, so the same lambda serves before registration, after it
    // and after the unload. A page that does not exist looks the same as an empty one.
    const auto desk = [] {
        for (const TPalettePage& page : DesignPalette())
            if (page.page == QStringLiteral("designdesk")) return page.classes;
        return QStringList();
    };
    // Loading alone must add nothing to the page; the next line plays the part of a designer that
    // asks for it.
    EXPECT_TRUE(desk().isEmpty());
    ScriptRegistry().RunInstantRegistrations();
    // List equality includes the order, so this also fixes the sequence in which the classes
    // appear.
    EXPECT_EQ(desk(), QStringList({"TQzPanel", "TQzModalDialog", "TReconcileErrorHandler", "TQzImageList",
                                   "TQzMenuButton", "TQzButtonsPanel", "TQzVParams", "TQzProgressForm",
                                   "TQzLinkLabel", "TQzBrowseFolderDialog"}));
    {
        // The holder lives in an inner block so that it and the panel it owns are destroyed before
        // the package is unloaded below. Otherwise the panel's destructor would be called after
        // its code had gone.
        QWidget holder;
        const auto panel = FindDesignClass(QStringLiteral("TQzPanel"));
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->container);
        const TDesignInstance made = panel->create(&holder);
        ASSERT_NE(made.object, nullptr);
        EXPECT_EQ(made.widget->parent(), &holder);
        EXPECT_EQ(DesignClassOf(*made.object), QStringLiteral("TQzPanel"));
        // The value goes in and comes back by property name, which tests the design registry and
        // not just the C++ class.
        SetDesignProperty(*made.object, QStringLiteral("BevelMargin"), Variant(3));
        EXPECT_EQ(GetDesignProperty(*made.object, QStringLiteral("BevelMargin")).ToInt(), 3);
        const TDesignInstance params = FindDesignClass(QStringLiteral("TQzVParams"))->create(&holder);
        // TQzVParams has no widget, only an object, and the test deletes that object itself while
        // the package is still loaded.
        EXPECT_EQ(params.widget, nullptr);
        delete params.object;
    }
    UnloadScriptPackage();
    EXPECT_TRUE(desk().isEmpty());
    // Restores the loaded state, so that TearDown finds a package to unload.
    LoadScriptPackage(kPackage);
}

// A second load registers nothing more; the package stays until its last load is undone.
TEST_F(CoreBind, LoadedTwiceRegistersOnce) {
    // The system loader returns the same handle for a library already in memory and counts the
    // loads, so this one needs its own UnloadPackage.
    void* again = LoadPackage(kPackage);
    EXPECT_EQ(again, m_handle);
    EXPECT_EQ(PackageTallyOf(m_handle, "CoreBindTally").Routines.size(), 131);
    // Undoes the second load only; the first, made by SetUp, still holds the package, as the next
    // check shows.
    UnloadPackage(again);
    EXPECT_TRUE(ScriptRegistry().IsPackageRegistered(QStringLiteral("CoreBind")));
}

// Each script function opens one box, and the answers are used up in the order in which the boxes
// appear. The calls below must therefore keep the order of the answer list.
TEST_F(CoreBind, MessageBoxesAreAnsweredThroughTheDialogService) {
    Script(QStringLiteral(
        "function Confirm; begin Result := ConfirmMsg('Удалить запись?') end;\n"
        "function OkCancel; begin Result := OkCancelMsg('Продолжить?') end;\n"
        "function ThreeWay; begin Result := YesNoCancelMsg('Сохранить?', btNo) end;\n"
        "function Formatted; begin ErrorMsgFmt('Ошибка %d в %s', [5, 'строке']); Result := 1 end;\n"
        "function Info; begin InfoMsg('Готово'); Result := 1 end;\n"
        "function Dialog; begin\n"
        "  Result := TQzModalDialog.ExecuteEx(nil, [btYes, btNo], btYes, diQuestion, 'Вопрос', 'Дальше?', 0) "
        "end;\n"));
    // Must be in place before the first call, because the boxes open inside the script functions.
    // Six answers stand ready for six boxes: Enter takes the default button, Press names one by
    // its caption.
    TQzDialogAnswerScope answers({TQzDialogAnswer::Enter(), TQzDialogAnswer::Enter(),
                                  TQzDialogAnswer::Press(QStringLiteral("Отмена")), TQzDialogAnswer::Enter(),
                                  TQzDialogAnswer::Enter(), TQzDialogAnswer::Press(QStringLiteral("Нет"))});
    EXPECT_TRUE(Call("Confirm").ToBool());  // Да is the default button of a confirmation
    EXPECT_TRUE(Call("OkCancel").ToBool()); // OK is the default of an OK/Отмена box
    // The default here is btNo, yet the answer presses Отмена, so mrCancel proves that the pressed
    // button is returned and not the default one.
    EXPECT_EQ(Call("ThreeWay").ToInt(), mrCancel);
    // Only the requests matter for these two boxes; their texts and captions are checked further
    // down.
    Call("Formatted");
    Call("Info");
    EXPECT_EQ(Call("Dialog").ToInt(), mrNo);

    const auto& r = answers.Requests();
    // An ASSERT, since the lines below index six entries and would read past the end if a box had
    // not been opened.
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].Caption, RSConfirm);
    EXPECT_EQ(r[0].Buttons.at(r[0].DefaultButton()).Caption, QStringLiteral("Да"));
    EXPECT_EQ(r[1].Buttons.at(r[1].DefaultButton()).Caption, QStringLiteral("OK"));
    // The default recorded for the third box is the btNo the script asked for, whatever button the
    // answer pressed.
    EXPECT_EQ(r[2].Buttons.at(r[2].DefaultButton()).Caption, QStringLiteral("Нет"));
    EXPECT_EQ(r[3].Caption, RSError);
    EXPECT_EQ(r[3].Text, QStringLiteral("Ошибка 5 в строке"));
    EXPECT_EQ(r[4].Caption, RSInformation);
    // ExecuteEx shows the caption it was given, while the message routines above take theirs from
    // the kind of message.
    EXPECT_EQ(r[5].Caption, QStringLiteral("Вопрос"));
}

// One script function covers several routines and joins their results into one text, so a failure
// shows at once which part is wrong.
TEST_F(CoreBind, StringUtilities) {
    Script(QStringLiteral(
        "function Padded; begin Result := PadCh('ab', '*', 4) + '|' + LeftPad('x', 3) + '|' + "
        "TrimCh('--a--', '-') end;\n"
        "function Words; begin Result := IntToStr(WordCount('раз, два,  три', [' ', ','])) + ExtractWord(2, "
        "'a;b;c', [';'])\n"
        "  + LastWord('один два', [' ']) end;\n"
        "function Quoted; begin Result := QuotedStr('д''Артаньян') + UnquotedStr('\"x\"', '\"') end;\n"
        "function Idents; begin\n"
        "  Result := IsValidIdentEx('_x1') and not IsValidIdentEx('Имя') and IsValidIdentEx('Имя', "
        "RUSSIAN_IDENT_CHARSET)\n"
        "    and ('q' in LATIN_IDENT_CHARSET) end;\n"
        "function Declined; begin Result := Decline(5, 'рубль|рубля|рублей', True) + ',' + Decline(22, "
        "'рубль|рубля|рублей', False) end;\n"
        "function Listed; var S, Items, First, Last; begin S := 'a,b,c';\n"
        "  StrListDelete(S, ',', 1); StrListEnum(S, ',', Items); StrListItemPos('ab,cd', ',', 1, First, "
        "Last);\n"
        "  Result := S + ':' + Items[1] + ':' + IntToStr(First) + '-' + IntToStr(Last) end;\n"
        "function Hex; var Buf; begin Result := HexToInt('FF') + HexToBuffer('0A0B', Buf, 4) end;\n"
        "function Split; var Lines; begin SplitString('один два три', 8, [' '], Lines); Result := Lines[1] "
        "end;\n"
        "function Formats; var R, D; begin R := TConvertParams.Create; BeginCustomConvert(R);\n"
        "  D := R.DecimalSeparator; EndCustomConvert(R); Result := D end;\n"));
    // PadCh fills on the right up to width 4, LeftPad puts two spaces before 'x' to reach 3, and
    // TrimCh strips the dashes from both ends.
    EXPECT_EQ(Call("Padded").ToString(), QStringLiteral("ab**|  x|a"));
    // Three parts without a separator: the count 3, then 'b' as the second word, then 'два' as the
    // last one.
    EXPECT_EQ(Call("Words").ToString(), QStringLiteral("3bдва"));
    EXPECT_EQ(Call("Quoted").ToString(), QStringLiteral("'д''Артаньян'x"));
    EXPECT_TRUE(Call("Idents").ToBool());
    // The flag decides whether the number is written: True gives '5 рублей', False leaves only the
    // form that fits 22, 'рубля'.
    EXPECT_EQ(Call("Declined").ToString(), QStringLiteral("5 рублей,рубля"));
    // Deleting item 1 leaves 'a,c', whose Items[1] is 'c'; then come the positions 4 and 5 of 'cd'
    // within 'ab,cd'.
    EXPECT_EQ(Call("Listed").ToString(), QStringLiteral("a,c:c:4-5"));
    // 255 from 'FF' plus the 2 bytes stored from '0A0B', although the buffer was asked to be 4
    // bytes long.
    EXPECT_EQ(Call("Hex").ToInt(), 257);
    EXPECT_EQ(Call("Split").ToString(), QStringLiteral("три"));
    // The separator read from the record between begin and end must equal the one in force after
    // the end, so the record was really filled and the setting is not left changed.
    EXPECT_EQ(Call("Formats").ToString(), QString(FormatSettings().DecimalSeparator));
}

// G is a script global that Forms fills; the other functions use it, so Forms has to be called
// first.
TEST_F(CoreBind, GuidForms) {
    Script(QStringLiteral(
        "var G;\n"
        "function Forms; var S, S22; begin G := CreateGUID; S := GUIDToStringEx(G); S22 := GUIDToStringEx(G, "
        "22);\n"
        "  Result := IntToStr(Length(S)) + '/' + IntToStr(Length(S22)) + '/' +\n"
        "    IntToStr(CompareGUID(SixStringToGUID(S22), G)) + '/' + IntToStr(CompareGUID(StringToGUIDEx(S), "
        "G)) end;\n"
        "function NoWrapper; begin Result := (not IsNullGUID(5)) and (CompareGUID(5, G) = 0) and not "
        "IsNullGUID(G)\n"
        "  and IsNullGUID(StringToGUIDEx('')) end;\n"
        // A record handed back is a copy: changing it leaves the GUID it came from as it was.
        "function Copied; var C; begin C := StringToGUIDEx(GUIDToStringEx(G)); C.D1 := C.D1 + 1;\n"
        "  Result := IntToStr(CompareGUID(C, G)) + GUIDToStringEx(VarToGUID(VarFromGUID(GUIDToStringEx(G))), "
        "32) end;\n"
        "function Braced; begin Result := GUIDToStringEx(G) end;\n"));
    // The lengths of the two text forms, then two comparisons that give 0 because each form leads
    // back to an equal GUID.
    EXPECT_EQ(Call("Forms").ToString(), QStringLiteral("38/22/0/0"));
    // The number 5 stands for a value that is no GUID: it is not null, and it compares as 0 with
    // anything.
    EXPECT_TRUE(Call("NoWrapper").ToBool());
    QString braced = Call("Braced").ToString();
    // The leading 1 says that the copy, with D1 raised by one, is now the greater. For the rest,
    // mid(1, 36) drops the braces and remove takes out the hyphens, which leaves the 32 digits
    // that length 32 must give.
    EXPECT_EQ(Call("Copied").ToString(), QStringLiteral("1") + braced.mid(1, 36).remove(u'-'));
}

// All the functions share the global P that Values creates, so the calls depend on their order.
TEST_F(CoreBind, Parameters) {
    Script(QStringLiteral(
        "var P;\n"
        "function Values; begin P := TQzParams.Create; P.CreateParamEx(1, 'Name', 'Имя', 'Общие');\n"
        "  P.CreateParamEx(3, 'Hidden', '', '', [poHidden], 2);\n"
        "  P.ParamValues['name'] := 'Иван'; P.SetParamValue('HIDDEN', 7);\n"
        "  Result := P.ParamValues['NAME'] + '/' + IntToStr(P.ParamValues['hidden']) + '/' + P[0].ClassName "
        "+ '/'\n"
        "    + P.ParamByName('Name').Owner.ClassName end;\n"
        "function Wire; var V; begin V := PackageParams(P); Result := IntToStr(VarArrayHighBound(V, 1)) +\n"
        "  '/' + V[0][0] + '/' + IntToStr(VarType(PackageParams(P, [4 {ptResult}]))) end;\n"
        "function Url; var Base; begin ParseURLParams('page?a=1&b=''x y''', P, Base);\n"
        "  Result := Base + '|' + P.ParamValues['b'] + '|' + P.ParamValues['a'] end;\n"
        "function Missing; begin P.ParamByName('нет') end;\n"
        "function Groups; var G; begin P.GetGroups(G); Result := G[0] + ',' + G[1] end;\n"));
    // Parameters are found whatever the case of the name: 'Name' is written as 'name' and read as
    // 'NAME'.
    EXPECT_EQ(Call("Values").ToString(), QStringLiteral("Иван/7/TQzParam/TQzParams"));
    // The upper bound 1 means two packed entries, so the parameter marked poHidden is included.
    EXPECT_EQ(Call("Wire").ToString(), QStringLiteral("1/Name/1")); // no result parameter: Null
    // The doubled apostrophes are script quoting, so the address really contains b='x y'; the
    // parser removes those quotes and returns the part before the question mark as the base.
    EXPECT_EQ(Call("Url").ToString(), QStringLiteral("page|x y|1"));
    Variant result;
    // RunRoutine returns the error text, empty on success. Only the fact of an error is checked
    // here, not its wording.
    EXPECT_NE(RunRoutine(m_scripter, QStringLiteral("Missing"), result), QString());
    // Called after the address was parsed into the same P, and the group of the first parameter is
    // still there; parameters without a group come under an empty name.
    EXPECT_EQ(Call("Groups").ToString(), QStringLiteral("Общие,"));
}

// D stays in a script global between two calls so that its properties can be read first and the
// dialog freed afterwards, while the package is still loaded.
TEST_F(CoreBind, ConsoleActionsAndButtons) {
    Script(QStringLiteral(
        "function Sets; begin Result := (actHome = 60) and (actLoadData = 0) and (5 in ConsoleDataActions) "
        "and\n"
        "  not (5 in ConsoleWindowActions) and (255 in ConsoleAllActions) and (62 in ConsoleNavActions) and\n"
        "  (cLastInternalConsoleAction = 62) and (GetMenuItemName('actOpen') = 'Menu_Open') end;\n"
        "function Buttons; var B; begin B := TQzButtonItems.Create(nil); B.CreateButtons([btYes, btNo, "
        "btCancel], btNo);\n"
        "  Result := IntToStr(B.VisibleCount) + B[1].ClassName; B.Free end;\n"
        "var D;\n"
        "function Dialog; begin D := TQzModalDialog.CreateEx(nil, [btOk, btCancel], btOk, diInformation, "
        "'Заголовок', 'Текст', 0);\n"
        "  Result := D.Caption + '/' + D.Text + '/' + IntToStr(D.Buttons.VisibleCount) + '/' + "
        "IntToStr(D.DlgImage) + '/' + D.ClassName end;\n"
        "function FreeDialog; begin D.Free; Result := 1 end;\n"));
    EXPECT_TRUE(Call("Sets").ToBool());
    EXPECT_EQ(Call("Buttons").ToString(), QStringLiteral("3TQzButtonItem"));
    // Two visible buttons, and 1 as the ordinal of diInformation; the last part shows that the
    // script sees the class by its registered name.
    EXPECT_EQ(Call("Dialog").ToString(), QStringLiteral("Заголовок/Текст/2/1/TQzModalDialog"));
    Call("FreeDialog");
}

// A script makes a link label on its own and sets the address it shows.
TEST_F(CoreBind, LinkLabel) {
    // The label is made without an owner, so the script frees it itself in a second call.
    Script(QStringLiteral("var L;\n"
                          "function Make; begin L := TQzLinkLabel.Create; L.Caption := 'www.vorna.example'; "
                          "Result := L.Caption "
                          "+ '/' + L.ClassName end;\n"
                          "function FreeLabel; begin L.Free; Result := 1 end;\n"));
    EXPECT_EQ(Call("Make").ToString(), QStringLiteral("www.vorna.example/TQzLinkLabel"));
    Call("FreeLabel");
}

// After the package is unloaded, scripts that used it get the engine's errors and nothing
// reaches the unloaded code; what the scripts still held is gone with it.
TEST_F(CoreBind, UnloadedPackageFailsCleanly) {
    // Each function touches one kind of thing a package can offer: an object's property, a
    // record's field, a routine, a constant and a class. All are compiled while the package is
    // loaded and run again after it is gone.
    Script(QStringLiteral(
        "var P, D, G;\n"
        "function Hold; begin P := TQzParams.Create; P.CreateParamEx(1, 'A', '', ''); G := CreateGUID;\n"
        "  D := TQzModalDialog.CreateEx(nil, [btOk], btOk, diNone, 'x', 'y', 0); Result := "
        "P.ParamValues['A'] end;\n"
        "function UseParams; begin Result := P.ParamValues['A'] end;\n"
        "function UseDialog; begin Result := D.Caption end;\n"
        "function UseGuid; begin Result := G.D1 end;\n"
        "function Message; begin ErrorMsg('x') end;\n"
        "function Constant; begin Result := actHome end;\n"
        "function Make; begin Result := TQzParams.Create end;\n"
        "function Form; begin Result := D.DoCreateDialog(nil).ClassName end;\n"));
    // Must run before the unload, since it creates the objects and the record that the later
    // functions try to use.
    Call("Hold");
    // A form the script had built and nobody owns outlives the package.
    EXPECT_EQ(Call("Form").ToString(), QStringLiteral("TQzDialog"));
    UnloadPackage(m_handle);
    // The handle is dead after the unload; it stays null until the package is loaded again at the
    // end.
    m_handle = nullptr;
    EXPECT_FALSE(ScriptRegistry().IsPackageRegistered(QStringLiteral("CoreBind")));
    // RTLD_NOLOAD returns a handle only for a library still in memory, so null proves that the
    // code itself is gone, not just its registrations.
    EXPECT_EQ(::dlopen(COREBIND_PACKAGE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is unloaded";

    Variant result;
    // Objects the script still holds are reported as destroyed, and the message names the member
    // that was asked for.
    EXPECT_EQ(RunRoutine(m_scripter, QStringLiteral("UseParams"), result),
              QStringLiteral("Объект уже уничтожен: ParamValues"));
    EXPECT_EQ(RunRoutine(m_scripter, QStringLiteral("UseDialog"), result),
              QStringLiteral("Объект уже уничтожен: Caption"));
    // A record has its own message: its data came from the package, so even reading a field is
    // refused.
    EXPECT_EQ(RunRoutine(m_scripter, QStringLiteral("UseGuid"), result),
              QStringLiteral("Запись TGUID больше недоступна: пакет, который её дал, выгружен"));
    // Names are looked up again at run time, so a routine, a constant and a class all end in the
    // same unknown-identifier error.
    EXPECT_EQ(RunRoutine(m_scripter, QStringLiteral("Message"), result),
              QStringLiteral("Неизвестный идентификатор: ErrorMsg"));
    EXPECT_EQ(RunRoutine(m_scripter, QStringLiteral("Constant"), result),
              QStringLiteral("Неизвестный идентификатор: actHome"));
    EXPECT_EQ(RunRoutine(m_scripter, QStringLiteral("Make"), result),
              QStringLiteral("Неизвестный идентификатор: TQzParams"));

    // The form goes after the package: nothing of the package hears of it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TQzBaseDialog*>(w)) delete w;

    // Loaded again, everything is back.
    m_handle = LoadPackage(kPackage);
    // The same compiled script works again without being reloaded: an empty error text means
    // success, and the constant has its value once more.
    EXPECT_EQ(RunRoutine(m_scripter, QStringLiteral("Constant"), result), QString());
    EXPECT_EQ(result.ToInt(), 60);
}

} // namespace
