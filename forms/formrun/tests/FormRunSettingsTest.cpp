// The node's settings file: where it lies, grid layouts, colour rules, parameter values and
// sizes written by one form and read back equal by the next, a damaged section that falls back
// to its defaults alone, and the stored form of colour rules.

#include "formrun/FormRunUtils.h"
#include "formrun/GridColorsStream.h"
#include "formrun/MDSettings.h"

#include "NodeSettingsFixture.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/StringLists.h>
#include <ctrlkit/GridColors.h>
#include <ctrlkit/QzEnterParams.h>
#include <dataclient/QzADOClient.h>
#include <dataset/Fields.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Decodes the literal as UTF-8, so the Cyrillic names and rule texts below depend on this source
// being saved and compiled as UTF-8.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

// The fixture, every TForm and the direct calls to GetMDBrowserFileName use this one id, which is
// what makes them meet in the same settings file.
const TGUID OrdersNode = TGUID::Parse("{5D1C9B2E-3F4A-4B5C-8D6E-7F8091A2B3C4}");

// A grid as the model sees it: its layout is the widths of its columns.
class TFakeGrid : public TMDItemGrid {
public:
    explicit TFakeGrid(QString name) : m_name(std::move(name)) {}
    QString KeyFieldName() const override { return m_key; }
    void SetKeyFieldName(const QString& name) override { m_key = name; }
    void SetEditing(bool) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void CloseEditor() override {}
    std::vector<TBookmark> SelectedRows() const override { return {}; }
    void ClearSelection() override {}
    TDataSet* DataSet() const override { return nullptr; }
    QString Name() const override { return m_name; }
    // Writes one section per column: for a section "dgrOrders" the width of QTY goes to
    // "dgrOrders\Column\QTY" under the key Width.
    void SaveLayout(TCustomIniFile& file, const QString& section) override {
        for (const auto& [field, width] : Widths)
            file.WriteInteger(section + QStringLiteral("\\Column\\") + field, QStringLiteral("Width"), width);
    }
    // Reads only the columns already in Widths and passes the current width as the default, so a
    // column without a stored width keeps the one it has.
    void LoadLayout(TCustomIniFile& file, const QString& section) override {
        for (auto& [field, width] : Widths)
            width = file.ReadInteger(section + QStringLiteral("\\Column\\") + field, QStringLiteral("Width"),
                                     width);
    }
    // Falls back to the starting width of 64. A fit made after the stored layout was read would
    // wipe out the 120 that the tests look for.
    void FitColumnWidths() override {
        for (auto& [field, width] : Widths)
            width = 64;
    }
    bool FilterActive() const override { return false; }
    Variant FocusedValue(const QString&) const override { return Variant(); }
    bool FooterVisible() const override { return false; }
    void SetFooterVisible(bool) override {}
    void SetLoadAllRecords(bool) override {}
    // Only records the request, so that a test can compare the hidden columns with what it expects
    // of the node.
    void HideColumn(const QString& field) override { Hidden << field; }
    // Keeps the address without owning the rules; the test compares it with the item's own list.
    void SetColors(TGridColors* rules) override { Colors = rules; }

    // Both columns start at 64. The tests widen QTY alone, so NOTE shows that a column nobody
    // changed comes back unchanged.
    std::map<QString, int> Widths{{QStringLiteral("QTY"), 64}, {QStringLiteral("NOTE"), 64}};
    QStringList Hidden;
    TGridColors* Colors = nullptr;

private:
    QString m_name;
    QString m_key;
};

// Fills just the name, condition, colour and the option that turns the colour on; the other fields
// keep the defaults of TRecordSetStyle.
TRecordSetStyle Rule(const char* name, const char* condition, TColor color) {
    TRecordSetStyle rule;
    rule.Name = S(name);
    rule.FilterStr = S(condition);
    rule.Color = color;
    rule.Options = rsoUseColor;
    return rule;
}

class FormRunSettings : public TNodeSettingsFixture {
protected:
    FormRunSettings() : TNodeSettingsFixture(S("Заказы"), OrdersNode) {}

    // A form over rows of its own with one grid: what it reads when the rows open.
    struct TForm {
        // Declared before items, which is handed its address: members are destroyed in reverse
        // order, so the rows outlive the items.
        TQzADOClientDataSet rows;
        TMDBrowserItems items;
        TFakeGrid grid{QStringLiteral("dgrOrders")};
        // Set from items.Add in the constructor and not deleted here.
        TMDBrowserItem* item = nullptr;

        // Builds the form in the order the reading depends on: node, grid and events are attached
        // first, and the rows open last. When the constructor returns, the stored layout and rules
        // are already in the grid and the item.
        explicit TForm(TMDTableNode& node) {
            // Set before anything is read, because the settings file is found by the node's id.
            items.RunNodeID = OrdersNode;
            rows.SetAppServerMode(false);
            rows.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
            rows.FieldDefs().Add(QStringLiteral("QTY"), TFieldType::ftInteger);
            item = items.Add(&rows, nullptr, nullptr, node.GetText());
            item->SetNode(&node);
            item->SetGrid(&grid);
            // Must come before CreateDataSet, since the settings are read in answer to the rows
            // opening; bound later, the item would miss it and the grid would stay at its starting
            // widths.
            item->BindDataSetEvents();
            rows.CreateDataSet();
        }
    };

};

TEST_F(FormRunSettings, OneFilePerNodeAndUserInTheProfileFolder) {
    const QString file = GetMDBrowserFileName(OrdersNode);
    EXPECT_EQ(file, m_home.path() + QStringLiteral("/VORNA/Profile/MDBROWSER/") + GUIDToString(OrdersNode) +
                        QStringLiteral(".ini"));
    // Looks at the parent folder rather than the ini itself, so asking for the name is enough to
    // create the folder while the file may still be absent.
    EXPECT_TRUE(QFileInfo(QFileInfo(file).path()).isDir()) << "the folder is made";
}

TEST_F(FormRunSettings, WhatOneFormWritesTheNextReadsBackEqual) {
    // Carries the names and types of the parameters. The values set here are cleared from the copy
    // further down, so what is read there can come only from the file.
    TQzParams params;
    params.CreateParam(TFieldType::ftString, QStringLiteral("CITY"), TParamType::ptInput)
        ->SetValue(Variant(S("Вологда")));
    params.CreateParam(TFieldType::ftInteger, QStringLiteral("LIMIT"), TParamType::ptInput)
        ->SetValue(Variant(25));
    {
        TForm form(*m_node);
        // Opening the rows has given the grid the item's own list and not a copy, so rules added
        // to the item below are the ones the grid points to.
        EXPECT_EQ(form.grid.Colors, &form.item->GridColors());
        EXPECT_EQ(form.grid.Hidden, QStringList{QStringLiteral("W")});
        form.grid.Widths[QStringLiteral("QTY")] = 120;
        form.item->GridColors().Add(Rule("Мало", "QTY < 10", clRed));
        form.item->GridColors().Add(Rule("Много", "QTY >= 100", TColor(0x008000)));
        // The other writers of the file: the parameter dialog (its keys as it writes them when
        // the user confirms) and the form's sizes; the items' save after them keeps them.
        TMDSettingsFile file(form.items.GetIniFileName());
        // A parameter is stored as a list of two strings joined by CommaText; here both hold the
        // same text, as they do for LIMIT.
        file.Ini().WriteString(mdsettings::Params, QStringLiteral("Param_CITY"),
                               CommaText({S("Вологда"), S("Вологда")}));
        file.Ini().WriteString(mdsettings::Params, QStringLiteral("Param_LIMIT"),
                               CommaText({QStringLiteral("25"), QStringLiteral("25")}));
        file.Ini().WriteInteger(mdsettings::Settings, mdsettings::PageSizeKey(QStringLiteral("Bottom")), 180);
        file.Ini().WriteInteger(mdsettings::Settings, mdsettings::OverViewSize, 95);
        // Comes before SaveSettings on purpose: the save then meets a file that already holds the
        // parameters and sizes, and must add the layout and rules without dropping them.
        file.Update();
        form.items.SaveSettings();
    }
    // A new form with a new grid, made after the first is destroyed, so a width of 120 can only
    // have come through the file.
    TForm next(*m_node);
    EXPECT_EQ(next.grid.Widths[QStringLiteral("QTY")], 120);
    EXPECT_EQ(next.grid.Widths[QStringLiteral("NOTE")], 64);
    // An assertion and not an expectation, because Rule(0) and Rule(1) below need both rules to
    // exist. Their order is checked as well.
    ASSERT_EQ(next.item->GridColors().Count(), 2);
    EXPECT_EQ(next.item->GridColors().Rule(1).Name, S("Много"));
    EXPECT_EQ(next.item->GridColors().Rule(1).FilterStr, QStringLiteral("QTY >= 100"));
    EXPECT_EQ(next.item->GridColors().Rule(0).Color, clRed);
    // Never shown; it serves only to read the parameters back from its section.
    TQzEnterParamsDlg dialog;
    dialog.SetIniFileName(next.items.GetIniFileName());
    dialog.SetSectionName(mdsettings::Params);
    TQzParams read;
    read.Assign(params);
    // Keeps the definitions and drops the values; without it the checks below would pass even if
    // nothing were loaded.
    read.ClearValues();
    dialog.LoadFromIniFile(&read);
    EXPECT_EQ(read.FindParam(QStringLiteral("CITY"))->AsString(), S("Вологда"));
    EXPECT_EQ(read.FindParam(QStringLiteral("LIMIT"))->AsInteger(), 25);
    TMDSettingsFile file(next.items.GetIniFileName());
    // The default of 0 differs from the stored 180, so a lost key fails the check; the same holds
    // for the 95 below.
    EXPECT_EQ(
        file.Ini().ReadInteger(mdsettings::Settings, mdsettings::PageSizeKey(QStringLiteral("Bottom")), 0),
        180);
    EXPECT_EQ(file.Ini().ReadInteger(mdsettings::Settings, mdsettings::OverViewSize, 0), 95);
}

TEST_F(FormRunSettings, ADamagedColourSectionFallsBackAlone) {
    {
        TForm form(*m_node);
        form.grid.Widths[QStringLiteral("QTY")] = 120;
        form.item->GridColors().Add(Rule("Мало", "QTY < 10", clRed));
        form.items.SaveSettings();
    }
    // The rules lie in a section of their own, named after the grid plus a suffix, which is why
    // damage there can leave the widths alone.
    const QString section = QStringLiteral("dgrOrders") + mdsettings::ColorsSuffix;
    TMDSettingsFile file(GetMDBrowserFileName(OrdersNode));
    const QString good = file.Ini().ReadString(section, mdsettings::RecordsInfo, QString());
    // Each text is cut from the good one and not from the previous damage: the last character
    // missing, the last two replaced by letters that are no hexadecimal digits, only the first 20
    // characters, and a text far too short.
    for (const QString& damaged :
         QStringList{good.left(good.size() - 1), good.left(good.size() - 2) + QStringLiteral("ZZ"),
                     good.left(20), QStringLiteral("51 5A")}) {
        file.Ini().WriteString(section, mdsettings::RecordsInfo, damaged);
        file.Update();
        // Opening must not throw on the damaged text. The form is new in each pass, so a count of
        // 0 means the rules were not loaded, not that old ones were cleared.
        TForm next(*m_node);
        EXPECT_EQ(next.item->GridColors().Count(), 0) << damaged.toStdString();
        EXPECT_EQ(next.grid.Widths[QStringLiteral("QTY")], 120) << "the layout is read all the same";
    }
}

TEST_F(FormRunSettings, RulesTheDesignerGaveCountOverTheUsers) {
    TGridColors designed;
    designed.Add(Rule("Из редактора", "QTY = 0", TColor(0x808080)));
    // Has to precede the first form, because the node's rules are taken up when the rows open.
    m_node->SetGridColors(SaveGridColorRules(designed));
    {
        TForm form(*m_node);
        form.item->GridColors().Clear();
        form.item->GridColors().Add(Rule("Свое", "QTY > 1", clRed));
        form.items.SaveSettings();
    }
    TForm next(*m_node);
    // One rule, not two: the designer's rules replace the user's saved ones instead of being
    // merged with them.
    ASSERT_EQ(next.item->GridColors().Count(), 1);
    EXPECT_EQ(next.item->GridColors().Rule(0).Name, S("Из редактора"));
}

// The stored form of colour rules: read back equal; every damage refused, the rules untouched.
TEST(FormRunSettingsStream, ColourRulesRoundTripAndDamageIsRefused) {
    TGridColors rules;
    TRecordSetStyle full = Rule("Полное", "NAME like 'А%'", TColor(0x00FFFF));
    full.Active = false;
    full.ReadOnly = true;
    full.FontColor = clBlue;
    full.FontStyles = rfsBold | rfsItalic;
    full.DataField = QStringLiteral("NAME, QTY");
    full.Options = rsoUseColor | rsoUseFontColor | rsoUseBold;
    rules.Add(full);
    // Empty name and condition: texts of zero length must survive the round trip, and the rule
    // must still be counted.
    rules.Add(Rule("", "", clWhite));
    const QByteArray bytes = SaveGridColorRules(rules);
    TGridColors read;
    LoadGridColorRules(bytes, read);
    ASSERT_EQ(read.Count(), 2);
    const TRecordSetStyle& back = read.Rule(0);
    // This comparison and the next cover together the nine fields set on full, so a field left out
    // of the stored form shows up here.
    EXPECT_EQ(std::tie(back.Name, back.FilterStr, back.DataField, back.Active, back.ReadOnly),
              std::tie(full.Name, full.FilterStr, full.DataField, full.Active, full.ReadOnly));
    EXPECT_EQ(std::tie(back.Color, back.FontColor, back.FontStyles, back.Options),
              std::tie(full.Color, full.FontColor, full.FontStyles, full.Options));
    EXPECT_EQ(SettingsStreamBytes(SettingsStreamText(bytes)), bytes);

    QByteArray longText = bytes;
    longText[24] = char(0xFF); // the first text's length, far beyond the bytes there are
    // The damages are a missing last byte, one byte too many, a wrong opening mark, the overlong
    // length, and other values in the two bytes after the mark. The explicit 6 is needed because
    // that literal holds a zero byte: without it the array would end after five bytes.
    for (const QByteArray& damaged : QByteArrayList{bytes.left(bytes.size() - 1), bytes + QByteArray(1, 0),
                                                    QByteArray("QZGX") + bytes.mid(4), longText,
                                                    QByteArray("QZGC\x02\x00", 6) + bytes.mid(6)}) {
        EXPECT_THROW(LoadGridColorRules(damaged, read), EReadError);
        // The list still holds the two rules of the good load, so a refused stream neither empties
        // nor partly fills its target.
        EXPECT_EQ(read.Count(), 2);
    }
    // Three digits do not make whole bytes; in the next line the length is even but G is no
    // hexadecimal digit.
    EXPECT_THROW(SettingsStreamBytes(QStringLiteral("ABC")), EReadError);
    EXPECT_THROW(SettingsStreamBytes(QStringLiteral("G0")), EReadError);
}

} // namespace
