/*
 * Runs the parameter-entry dialog as a user would and checks both the answers it returns and what
 * it leaves in an ini file. A test builds a TQzParams list with Add and hands it to a dialog
 * through SetParams. Where the form is meant to appear, RunDialog arms a callback that edits rows
 * and presses buttons while Execute blocks. The outcome is then read from the dialog's own Params
 * and, if Remember named a file and section beforehand, from disk through Stored. Dictionaries go
 * into a shared list, which the fixture empties after each test.
 */
#include "ctrlkit/DCEnterParamsDlg.h"
#include "ctrlkit/DictScriptUtils.h"

#include "support/InstallRootSettings.h"
#include "support/ModalDriver.h"

#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <coreui/ModalResults.h>
#include <variant/SysUtils.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// With no value given the parameter holds Null, which the tests use for "nothing entered yet". The
// parameter is returned so that a caller can chain SetDictID or SetDisplayName; callers do not
// delete it.
TQzParam* Add(TQzParams& params, TFieldType type, const QString& name, const Variant& value = Variant::Null(),
              TQzParamOptions options = 0) {
    // The cast is unchecked, so it relies on TQzParams creating TQzParam objects.
    auto* param = static_cast<TQzParam*>(params.CreateParam(type, name, TParamType::ptInput));
    param->SetValue(value);
    param->SetOptions(options);
    return param;
}

// Searches the inspector's rows by parameter name. The result is null when the parameter has no
// row, so a test that is unsure of the row asserts on it before using it.
TQzInspectorRow* RowOf(TQzEnterParamsDlgForm* form, const QString& name) {
    TQzParamsInspector* inspector = form->Inspector();
    for (int i = 0; i < inspector->GetParamRowCount(); ++i)
        if (TQzParamsInspector::ParamOf(inspector->GetParamRows(i))->Name() == name)
            return inspector->GetParamRows(i);
    return nullptr;
}

// Buttons are addressed by position: 0 confirms with mrOk, 1 cancels with mrCancel, and
// ClearButtonIndex resets the rows. The click is handled before Press returns, so its effect can
// be checked on the next line.
void Press(TQzEnterParamsDlgForm* form, int button) {
    form->ButtonsPanel()->Buttons()[button]->Control()->click();
}

// Runs the dialog; `user` acts in the shown form.
int RunDialog(TQzEnterParamsDlg& dialog, std::function<void(TQzEnterParamsDlgForm*)> user) {
    // The callback must be armed before Execute, which does not return until the form closes. For
    // the same reason `user` has to end by closing the form, or leave something scheduled that
    // will.
    WhenModal([user = std::move(user)](QWidget* window) {
        auto* form = qobject_cast<TQzEnterParamsDlgForm*>(window);
        ASSERT_NE(form, nullptr);
        user(form);
    });
    return dialog.Execute(nullptr);
}

class EnterParams : public InstallRootSettings {
protected:
    // The base class prepares the install root first, and only then is Path asked for a file name.
    void SetUp() override {
        InstallRootSettings::SetUp();
        m_ini = Path(QStringLiteral("params.ini"));
    }
    // The dictionary list outlives a test, so an entry such as KIND or CITY left in it would be
    // visible to the next one.
    void TearDown() override {
        DictionaryList()->Clear();
        InstallRootSettings::TearDown();
    }
    // Called before Execute in the tests that look at storage. Tests that leave it out run without
    // a named ini file.
    void Remember(TQzEnterParamsDlg& dialog) {
        dialog.SetIniFileName(m_ini);
        dialog.SetSectionName(QStringLiteral("Отчёт"));
    }
    QString Stored(const QString& key) {
        TMemIniFile ini(m_ini);
        return ini.ValueExists(QStringLiteral("Отчёт"), key)
                   ? ini.ReadString(QStringLiteral("Отчёт"), key, {})
                   : QStringLiteral("<none>");
    }

    QString m_ini;
};

} // namespace

// Two dialogs share one ini file: the first writes it, the second gets parameters without values
// and has to fill them from it. An entry is a comma-separated pair, so a value with a blank or
// comma must be quoted: 1,5 is stored as "1,5","1,5", where bare text would fall apart into four
// pieces.
TEST_F(EnterParams, ValuesWithBlanksCommasAndQuotesComeBackFromTheIniFile) {
    TQzParams params;
    Add(params, TFieldType::ftString, "Name", Variant(QStringLiteral("Иванов Пётр")));
    Add(params, TFieldType::ftString, "Share", Variant(QStringLiteral("1,5")));
    Add(params, TFieldType::ftString, "Quote", Variant(QStringLiteral("был")));
    Add(params, TFieldType::ftString, "Secret", Variant(QStringLiteral("тайна")), poNotStored);
    Add(params, TFieldType::ftString, "Inner", Variant(QStringLiteral("скрыт")), poHidden);
    {
        // The inner scope destroys the first dialog before the file is examined and before the
        // second one opens.
        TQzEnterParamsDlg dialog;
        Remember(dialog);
        dialog.SetParams(params);
        EXPECT_EQ(RunDialog(dialog,
                            [](TQzEnterParamsDlgForm* form) {
                                // Five parameters give four rows: Inner is hidden, while Secret is
                                // shown although it is not stored.
                                EXPECT_EQ(form->Inspector()->GetParamRowCount(), 4);
                                // Every parameter has a value to show: Enter confirms them.
                                EXPECT_EQ(form->ActiveControl(),
                                          form->ButtonsPanel()->Buttons()[0]->Control());
                                // One value with blanks, quotes and a comma together, so the round
                                // trip covers both the separator and the quote character.
                                RowOf(form, "Quote")->SetText(QStringLiteral("say \"hi\", friend"));
                                Press(form, 0);
                            }),
                  mrOk);
        EXPECT_EQ(dialog.Params().ParamByName("Quote")->AsString(), QStringLiteral("say \"hi\", friend"));
    }
    EXPECT_EQ(Stored("Param_Name"), QStringLiteral("\"Иванов Пётр\",\"Иванов Пётр\""));
    EXPECT_EQ(Stored("Param_Share"), QStringLiteral("\"1,5\",\"1,5\""));
    // A parameter not to be stored is never written; a hidden one has no row to write.
    EXPECT_EQ(Stored("Param_Secret"), QStringLiteral("<none>"));
    EXPECT_EQ(Stored("Param_Inner"), QStringLiteral("<none>"));

    // Nor is a value read back for it, even one an older program left in the file.
    {
        // The planted entry has the usual two-part form, so it would be readable if the dialog
        // looked at it. TMemIniFile keeps changes in memory until UpdateFile writes them out.
        TMemIniFile ini(m_ini);
        ini.WriteString(QStringLiteral("Отчёт"), QStringLiteral("Param_Secret"),
                        QStringLiteral("старое,старое"));
        ini.UpdateFile();
    }
    TQzParams fresh;
    // These are added without values, so the text found in their rows later can only come from the
    // file.
    for (const char* name : {"Name", "Share", "Quote"})
        Add(fresh, TFieldType::ftString, name);
    // The caller's value differs from the planted "старое", so the row shows which of the two was
    // used.
    Add(fresh, TFieldType::ftString, "Secret", Variant(QStringLiteral("тайна")), poNotStored);
    TQzEnterParamsDlg again;
    Remember(again);
    again.SetParams(fresh);
    EXPECT_EQ(RunDialog(again,
                        [](TQzEnterParamsDlgForm* form) {
                            EXPECT_EQ(RowOf(form, "Name")->Text(), QStringLiteral("Иванов Пётр"));
                            EXPECT_EQ(RowOf(form, "Share")->Text(), QStringLiteral("1,5"));
                            EXPECT_EQ(RowOf(form, "Quote")->Text(), QStringLiteral("say \"hi\", friend"));
                            EXPECT_EQ(RowOf(form, "Secret")->Text(), QStringLiteral("тайна"));
                            // Every stored value came back: Enter confirms them.
                            EXPECT_EQ(form->ActiveControl(), form->ButtonsPanel()->Buttons()[0]->Control());
                            Press(form, 1);
                        }),
              mrCancel);
    // Restoring happens when the dialog opens, so it is still reported after Cancel.
    EXPECT_TRUE(again.Restored());
}

// With no row to show, Execute answers mrOk at once and passes the caller's values through.
// Nothing is written either, although an ini file was named.
TEST_F(EnterParams, AllParametersHiddenAnswersOkWithoutShowingTheDialog) {
    TQzParams params;
    Add(params, TFieldType::ftInteger, "FirmID", Variant(7), poHidden);
    Add(params, TFieldType::ftString, "_Mode_", Variant(QStringLiteral("x")), poHidden);
    TQzEnterParamsDlg dialog;
    Remember(dialog);
    dialog.SetParams(params);
    // A dialog shown by mistake would wait for the user: this closes it and says so.
    QTimer watch;
    // The timer can fire only inside a running event loop, so it stays silent when Execute returns
    // directly. Closing the window lets Execute return, which turns a hang into a reported
    // failure.
    QObject::connect(&watch, &QTimer::timeout, [] {
        if (QWidget* shown = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "the dialog was shown";
            shown->close();
        }
    });
    watch.start(10);
    EXPECT_EQ(dialog.Execute(nullptr), mrOk);
    EXPECT_EQ(dialog.Params().ParamByName("FirmID")->AsInteger(), 7);
    EXPECT_FALSE(QFile::exists(m_ini));
}

// The counterpart of the hidden parameter in the first test: there Inner has no row and is not
// stored, here it has an invisible row and is.
TEST_F(EnterParams, ShownHiddenParametersGetInvisibleRowsAndAreStored) {
    TQzParams params;
    Add(params, TFieldType::ftString, "Name", Variant(QStringLiteral("Пётр")));
    Add(params, TFieldType::ftString, "Inner", Variant(QStringLiteral("скрыт")), poHidden);
    TQzEnterParamsDlg dialog;
    Remember(dialog);
    dialog.SetShowHiddenParams(true);
    dialog.SetParams(params);
    RunDialog(dialog, [](TQzEnterParamsDlgForm* form) {
        ASSERT_NE(RowOf(form, "Inner"), nullptr);
        EXPECT_FALSE(RowOf(form, "Inner")->Visible());
        Press(form, 0);
    });
    // No blank or comma in the value, so the pair is stored without quotes.
    EXPECT_EQ(Stored("Param_Inner"), QStringLiteral("скрыт,скрыт"));
}

// KeyValues and DisplayValues pair up by position: key 1 is "Опт" and key 2 is "Розница". The
// parameter and the file hold the key, and the text is looked up for display.
TEST_F(EnterParams, ADropDownDictionaryRowStoresItsKeyTwiceAndShowsItsText) {
    auto kinds = std::make_shared<TCustomDictionaryItem>(QStringLiteral("KIND"), QStringLiteral("Виды"));
    kinds->SetDictParams({"DictType=1", "KeyValues=1,2", "DisplayValues=Опт,Розница"});
    DictionaryList()->Add(kinds);
    TQzParams params;
    Add(params, TFieldType::ftString, "Kind", Variant(QStringLiteral("2")))
        ->SetDictID(QStringLiteral("KIND"));
    {
        TQzEnterParamsDlg dialog;
        Remember(dialog);
        dialog.SetParams(params);
        RunDialog(dialog, [](TQzEnterParamsDlgForm* form) {
            TQzInspectorRow* row = RowOf(form, "Kind");
            ASSERT_EQ(row->Kind(), TQzRowKind::rkImage);
            EXPECT_EQ(row->DisplayText(), QStringLiteral("Розница"));
            // SetText on such a row takes the key, not the text the user sees.
            row->SetText(QStringLiteral("1"));
            Press(form, 0);
        });
        EXPECT_EQ(dialog.Params().ParamByName("Kind")->AsString(), QStringLiteral("1"));
        EXPECT_EQ(dialog.GetDisplayValue(QStringLiteral("Kind")), QStringLiteral("Опт"));
    }
    EXPECT_EQ(Stored("Param_Kind"), QStringLiteral("1,1"));
    TQzEnterParamsDlg again;
    Remember(again);
    // The file holds only "1,1", so the text "Опт" shown here has to be found again through the
    // dictionary.
    again.SetParams(params);
    RunDialog(again, [](TQzEnterParamsDlgForm* form) {
        EXPECT_EQ(RowOf(form, "Kind")->Text(), QStringLiteral("1"));
        EXPECT_EQ(RowOf(form, "Kind")->DisplayText(), QStringLiteral("Опт"));
        Press(form, 1);
    });
}

// The script returns two things: Value is the text for the row and Data is the value for the
// parameter. Both parameters use the same dictionary, one to keep the picked value and the other
// to clear it.
TEST_F(EnterParams, ADictionaryScriptPicksAndClearsAValueInTheDialog) {
    const QString units = DeskClientSettings().GetCommonFullPath(int(TDeskValue::UnitsDir));
    // The dictionary names its script by bare file name, so the file is placed in the units
    // directory, which is created if it does not exist.
    QDir().mkpath(units);
    QFile script(QDir(units).filePath(QStringLiteral("cities.pas")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("function PickCity(DictID: string; var Value: string; var Data: Variant): Boolean;\n"
                 "begin\n  Value := 'Москва';\n  Data := 77;\n  Result := True;\nend;\n");
    // Closing flushes the buffered text; until then the script on disk could be incomplete.
    script.close();
    auto cities = std::make_shared<TScripterDictionaryItem>(QStringLiteral("CITY"), QStringLiteral("Города"));
    cities->SetDictParams({"ScriptFile=cities.pas", "ScriptMethod=PickCity"});
    DictionaryList()->Add(cities);
    TQzParams params;
    Add(params, TFieldType::ftInteger, "CityID")->SetDictID(QStringLiteral("CITY"));
    Add(params, TFieldType::ftInteger, "RegionID")->SetDictID(QStringLiteral("CITY"));

    TDCEnterParamsDlg dialog;
    dialog.SetParams(params);
    RunDialog(dialog, [](TQzEnterParamsDlgForm* form) {
        TQzInspectorRow* city = RowOf(form, "CityID");
        ASSERT_EQ(city->Kind(), TQzRowKind::rkButton);
        ASSERT_EQ(city->ButtonCount(), 2);
        EXPECT_FALSE(city->ButtonGlyph(1).isNull());
        TQzInspectorModel& model = form->Inspector()->Model();
        model.ButtonClick(city, TDCEnterParamsDlg::dbPick);
        EXPECT_EQ(city->Text(), QStringLiteral("Москва"));
        TQzInspectorRow* region = RowOf(form, "RegionID");
        // A value is picked first so that clearing has something to remove; both parameters start
        // without one.
        model.ButtonClick(region, TDCEnterParamsDlg::dbPick);
        model.ButtonClick(region, TDCEnterParamsDlg::dbClear);
        EXPECT_TRUE(region->Text().isEmpty());
        Press(form, 0);
    });
    // The row shows "Москва", yet the integer parameter receives 77.
    EXPECT_EQ(dialog.Params().ParamByName("CityID")->AsInteger(), 77);
    EXPECT_EQ(dialog.GetDisplayValue(QStringLiteral("CityID")), QStringLiteral("Москва"));
    // Clearing leaves Null, which is distinct from the number 0.
    EXPECT_TRUE(dialog.Params().ParamByName("RegionID")->IsNull());
}

// Clear means going back to what SetParams received, not emptying the rows: "Павел" becomes "Пётр"
// again. The form stays open afterwards, so the test still has to cancel it.
TEST_F(EnterParams, ClearGivesBackTheCallersValues) {
    TQzParams params;
    Add(params, TFieldType::ftString, "Name", Variant(QStringLiteral("Пётр")));
    TQzEnterParamsDlg dialog;
    dialog.SetParams(params);
    RunDialog(dialog, [](TQzEnterParamsDlgForm* form) {
        ASSERT_EQ(form->ButtonsPanel()->Buttons()[TQzEnterParamsDlg::ClearButtonIndex]->Caption(),
                  QStringLiteral("Очистить"));
        // Nothing remembered: the user starts in the rows.
        EXPECT_EQ(form->ActiveControl(), form->Inspector());
        RowOf(form, "Name")->SetText(QStringLiteral("Павел"));
        Press(form, TQzEnterParamsDlg::ClearButtonIndex);
        EXPECT_EQ(RowOf(form, "Name")->Text(), QStringLiteral("Пётр"));
        Press(form, 1);
    });
}

TEST_F(EnterParams, ParametersHoldingObjectsNeverReachTheDialog) {
    TQzParams params;
    TObject object;
    Add(params, TFieldType::ftUnknown, "Form", Variant::FromObject(&object));
    Add(params, TFieldType::ftString, "Name", Variant(QStringLiteral("Пётр")));
    TQzEnterParamsDlg dialog;
    // Set before SetParams on purpose: taking new parameters drops old display texts, and
    // GetDisplayValue then falls back to the parameter's own value, "Пётр".
    dialog.SetDisplayValue(QStringLiteral("Name"), QStringLiteral("старое"));
    dialog.SetParams(params);
    EXPECT_EQ(dialog.Params().Count(), 1);
    EXPECT_FALSE(dialog.IsDisplayValueExists(QStringLiteral("Name")));
    EXPECT_EQ(dialog.GetDisplayValue(QStringLiteral("Name")), QStringLiteral("Пётр"));
}

// "31.02.2026" in a period's date: the dialog says which parameter holds no date, in Russian, and
// stays open; the date put right is taken.
TEST_F(EnterParams, AnImpossibleDateIsRefusedAndTheDialogStaysOpen) {
    TQzParams params;
    Add(params, TFieldType::ftDate, "DFROM", Variant::FromDate(EncodeDate(2026, 1, 1)))
        ->SetDisplayName(QStringLiteral("С даты"));
    TQzEnterParamsDlg dialog;
    dialog.SetParams(params);
    QString told;
    bool stayedOpen = false;
    const int result = RunDialog(dialog, [&](TQzEnterParamsDlgForm* form) {
        RowOf(form, "DFROM")->SetText(QStringLiteral("31.02.2026"));
        // Armed before the press below, because that click does not return until the message box
        // it opens has been closed.
        WhenModal(
            [&, form](QWidget* box) {
                // The texts of all labels are joined, so the check does not depend on which label
                // carries the message.
                for (QLabel* label : box->findChildren<QLabel*>())
                    told += label->text();
                PressButton(box, QStringLiteral("OK"));
                // The delay lets the box close and the refused click finish before the form is
                // examined. With `form` as context the timer is dropped if the form is destroyed,
                // and stayedOpen then keeps its false.
                QTimer::singleShot(50, form, [&stayedOpen, form] {
                    stayedOpen = form->isVisible();
                    RowOf(form, "DFROM")->SetText(QStringLiteral("28.02.2026"));
                    Press(form, 0);
                });
            },
            form);
        Press(form, 0);
    });
    EXPECT_TRUE(told.contains(QStringLiteral("«31.02.2026» — неверная дата в параметре «С даты»")))
        << told.toStdString();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(dialog.Params().ParamByName(QStringLiteral("DFROM"))->AsDateTime(), EncodeDate(2026, 2, 28));
}
