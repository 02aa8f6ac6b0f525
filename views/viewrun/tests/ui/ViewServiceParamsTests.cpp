// The service parameters a view window takes out of its run parameters, and the drill-down tags
// of band-report objects.

#include "viewrun/ViewRunParams.h"

#include <gtest/gtest.h>

namespace {

// Exercises the path from a caller's parameters to a view window: service parameters are taken out
// of a list, what remains decides whether a dialog is needed, and a drill-down tag is turned into
// a target with parameters of its own. Taking changes the list it is given and returns the values
// found, so the dialog question makes sense only afterwards. A drill-down feeds the same step from
// the other side, as it writes a caption and display values that the target's window then takes.
// Lists are built with Add, which makes visible text parameters unless told otherwise.
TQzParam* Add(TQzParams& params, const QString& name, const Variant& value, TQzParamOptions options = 0,
              TFieldType type = TFieldType::ftString) {
    TQzParam* p = params.CreateParamEx(type, name, QString(), QString(), options, TParamType::ptInput);
    p->SetValue(value);
    return p;
}

// Keeps the order of the list, so a comparison also shows that taking or adding a parameter did
// not reorder the rest.
QStringList Names(const TQzParams& params) {
    QStringList names;
    for (int i = 0; i < params.Count(); ++i)
        names << params.Items(i)->Name();
    return names;
}

// Written with braces and capitals, the form GUIDToString returns, because the tests compare the
// text both ways.
const QString cGuid = QStringLiteral("{A3C52E10-7F4B-4D2A-9B61-5E0C8D7F1AE0}");

TEST(ViewServiceParams, EachServiceParameterByItsRule) {
    struct Case {
        const char* name;
        QString param;
        Variant value;
        // Whether the parameter is gone from the list afterwards. An unusable value can still be
        // removed: report type 2 is, while force print stays unless it is 1.
        bool removed;
        std::function<void(const TViewServiceParams&)> check;
    };
    // Timer values are minutes turned into milliseconds: 5 gives 5 * 60000 = 300000. The upper
    // bound is 35791 minutes, the most whole minutes whose milliseconds fit a 32-bit int
    // (2147460000 of 2147483647).
    const Case cases[] = {
        {"timer minutes", "_RefreshTimer_", Variant(5), true,
         [](const TViewServiceParams& s) { EXPECT_EQ(s.RefreshIntervalMs, 300000); }},
        {"timer off at zero", "_RefreshTimer_", Variant(0), true,
         [](const TViewServiceParams& s) { EXPECT_EQ(s.RefreshIntervalMs, 0); }},
        {"timer off when negative", "_RefreshTimer_", Variant(-3), true,
         [](const TViewServiceParams& s) { EXPECT_EQ(s.RefreshIntervalMs, 0); }},
        {"timer as text", "_RefreshTimer_", Variant(QStringLiteral("2")), true,
         [](const TViewServiceParams& s) { EXPECT_EQ(s.RefreshIntervalMs, 120000); }},
        {"timer kept within a timer's range", "_RefreshTimer_", Variant(qint64(1) << 40), true,
         [](const TViewServiceParams& s) { EXPECT_EQ(s.RefreshIntervalMs, 35791 * 60000); }},
        {"report type 1", "_ReportType_", Variant(1), true,
         [](const TViewServiceParams& s) { EXPECT_EQ(s.ReportType, 1); }},
        {"a removed report type 2", "_ReportType_", Variant(2), true,
         [](const TViewServiceParams& s) { EXPECT_FALSE(s.ReportType); }},
        {"copies", "_DefaultCopies_", Variant(3), true,
         [](const TViewServiceParams& s) { EXPECT_EQ(s.DefaultCopies, 3); }},
        {"no copies keeps the report's", "_DefaultCopies_", Variant(0), true,
         [](const TViewServiceParams& s) { EXPECT_FALSE(s.DefaultCopies); }},
        {"force print 1", "_ForcePrint_", Variant(1), true,
         [](const TViewServiceParams& s) { EXPECT_TRUE(s.ForcePrint); }},
        {"force print 2 stays a parameter", "_ForcePrint_", Variant(2), false,
         [](const TViewServiceParams& s) { EXPECT_FALSE(s.ForcePrint); }},
        {"force print text stays a parameter", "_ForcePrint_", Variant(QStringLiteral("да")), false,
         [](const TViewServiceParams& s) { EXPECT_FALSE(s.ForcePrint); }},
        {"caption from drill-down", "DD_RepCaption", Variant(QStringLiteral("Заказы: O'Brien")), true,
         [](const TViewServiceParams& s) { EXPECT_EQ(s.Caption, QStringLiteral("Заказы: O'Brien")); }},
        {"post module", "_PostModule_", Variant(cGuid), true,
         [](const TViewServiceParams& s) {
             EXPECT_TRUE(s.PostModuleSet);
             EXPECT_EQ(GUIDToString(s.PostModule), cGuid);
         }},
        {"post module that is no GUID", "_PostModule_", Variant(QStringLiteral("нет")), true,
         [](const TViewServiceParams& s) {
             // Text that is no GUID still counts as set and leaves the null GUID, so the flag is
             // what tells a bad value from an absent parameter.
             EXPECT_TRUE(s.PostModuleSet);
             EXPECT_EQ(s.PostModule, TGUID());
         }},
        {"display values", "SkipParamsDialog", Variant(QStringLiteral("Client=Иванов\r\nYear=2026\n")), true,
         [](const TViewServiceParams& s) {
             // Both kinds of line end separate the entries, and the one at the end adds no empty
             // entry.
             EXPECT_EQ(s.DisplayValues, (QStringList{QStringLiteral("Client=Иванов"), QStringLiteral("Year=2026")}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TQzParams params;
        // An ordinary parameter placed before the service one; it has to survive each case.
        Add(params, QStringLiteral("Client"), Variant(QStringLiteral("Иванов")));
        Add(params, c.param, c.value);
        const TViewServiceParams service = TakeViewServiceParams(params);
        EXPECT_EQ(Names(params), c.removed ? QStringList{"Client"} : (QStringList{"Client", c.param}));
        c.check(service);
    }

    // The same name with an integer type is left in the list and yields no display values.
    TQzParams numeric;
    Add(numeric, QStringLiteral("SkipParamsDialog"), Variant(7), 0, TFieldType::ftInteger);
    EXPECT_TRUE(TakeViewServiceParams(numeric).DisplayValues.isEmpty());
    EXPECT_EQ(Names(numeric), QStringList{"SkipParamsDialog"}) << "only a text parameter is taken";
}

TEST(ViewServiceParams, ServiceParametersAloneOpenNoDialog) {
    TQzParams params;
    Add(params, QStringLiteral("_RefreshTimer_"), Variant(1));
    Add(params, QStringLiteral("_ForcePrint_"), Variant(1));
    Add(params, QStringLiteral("DD_RepCaption"), Variant(QStringLiteral("Итоги")));
    // A hidden parameter is not a service one and stays in the list, yet it does not call for the
    // dialog.
    Add(params, QStringLiteral("Secret"), Variant(1), poHidden);
    // Called for its effect on the list; the values returned do not matter here.
    TakeViewServiceParams(params);
    EXPECT_FALSE(ViewParamsDialogNeeded(params));
    // One visible parameter is enough to need the dialog.
    Add(params, QStringLiteral("Year"), Variant(2026));
    EXPECT_TRUE(ViewParamsDialogNeeded(params));
}

TEST(DrillDownTags, TargetAndParametersOfATag) {
    // The source view's parameters with the texts its user saw. Region is not named in the tag and
    // so must not reach the target.
    TQzParams dialog;
    Add(dialog, QStringLiteral("Client"), Variant(1))->SetDisplayValue(QStringLiteral("Иванов"));
    Add(dialog, QStringLiteral("Year"), Variant(2026))->SetDisplayValue(QStringLiteral("2026 г."));
    Add(dialog, QStringLiteral("Region"), Variant(5))->SetDisplayValue(QStringLiteral("Север"));

    // The prefix is in lower case on purpose, and the doubled apostrophe in O''Brien stands for a
    // single one in the value.
    const QString tag = QStringLiteral("@dd?DD_NodeID='%1'&Client='O''Brien'&Year=2026&DD_ContentsID='%1'"
                                       "&DD_RepCaption='Заказы клиента'")
                            .arg(cGuid);
    const std::optional<TDrillDownTarget> target = PrepareDrillDown(tag, dialog);
    ASSERT_TRUE(target);
    EXPECT_EQ(GUIDToString(target->NodeID), cGuid);
    const TQzParams& params = *target->Params;
    // The node and contents identifiers are used up by the parsing, the caption stays a parameter,
    // and SkipParamsDialog is added last.
    EXPECT_EQ(Names(params), (QStringList{"Client", "Year", "DD_RepCaption", "SkipParamsDialog"}));
    EXPECT_EQ(params.ParamByName("Client")->AsString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(params.ParamByName("DD_RepCaption")->AsString(), QStringLiteral("Заказы клиента"));
    // Display texts come from the source's parameters and not from the tag: Client is O'Brien by
    // value but shows "Иванов". Each line is name=text with a line feed.
    EXPECT_EQ(params.ParamByName("SkipParamsDialog")->AsString(), QStringLiteral("Client=Иванов\nYear=2026 г.\n"));
    // All are hidden, so the target's window opens without asking for them again.
    for (int i = 0; i < params.Count(); ++i)
        EXPECT_TRUE(params.Items(i)->Options() & poHidden) << params.Items(i)->Name().toStdString();

    // What the target's window then takes: its caption and the source's display values.
    TQzParams received;
    // Works on a copy, because taking removes parameters from the list.
    received.Assign(params);
    const TViewServiceParams service = TakeViewServiceParams(received);
    EXPECT_EQ(service.Caption, QStringLiteral("Заказы клиента"));
    EXPECT_EQ(service.DisplayValues, (QStringList{QStringLiteral("Client=Иванов"), QStringLiteral("Year=2026 г.")}));
    EXPECT_FALSE(ViewParamsDialogNeeded(received));
}

TEST(DrillDownTags, WhatOpensNothing) {
    // Each tag fails at a different step: the prefix, the question mark after it, the pairs, the
    // quoting, or the node identifier, which has to be present, readable and not null.
    const std::pair<const char*, QString> cases[] = {
        {"no drill-down", QStringLiteral("Заказы")},
        {"another fourth character", QStringLiteral("@DD!DD_NodeID='%1'").arg(cGuid)},
        {"malformed pair", QStringLiteral("@DD?DD_NodeID='%1'&Client").arg(cGuid)},
        {"unclosed quote", QStringLiteral("@DD?DD_NodeID='%1").arg(cGuid)},
        {"no GUID", QStringLiteral("@DD?DD_NodeID='заказы'")},
        {"null GUID", QStringLiteral("@DD?DD_NodeID='{00000000-0000-0000-0000-000000000000}'")},
        {"no node", QStringLiteral("@DD?Client=1")},
    };
    TQzParams dialog;
    for (const auto& [name, tag] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(PrepareDrillDown(tag, dialog));
    }
    // The tag test looks at the first three characters without regard to case, so "@dd!" passes
    // here although PrepareDrillDown refuses a fourth character other than a question mark.
    EXPECT_TRUE(IsDrillDownTag(QStringLiteral("@dd!")));
    EXPECT_FALSE(IsDrillDownTag(QStringLiteral("@D")));

    TQzParams untouched;
    // Refused on its prefix, the text adds nothing to the list.
    EXPECT_FALSE(ParseDrillDownParams(QStringLiteral("@DX?a=1"), untouched));
    EXPECT_EQ(untouched.Count(), 0);
    TQzParams typed;
    // A parameter that already exists under another case and type is found and made a GUID one.
    // Both identifiers are there after parsing even though the tag names neither.
    Add(typed, QStringLiteral("dd_nodeid"), Variant(cGuid), 0, TFieldType::ftInteger);
    EXPECT_TRUE(ParseDrillDownParams(QStringLiteral("@DD?a=1"), typed));
    EXPECT_EQ(typed.ParamByName("DD_NodeID")->DataType(), TFieldType::ftGuid);
    EXPECT_EQ(typed.ParamByName("DD_ContentsID")->DataType(), TFieldType::ftGuid);
    EXPECT_EQ(typed.ParamByName("a")->AsString(), QStringLiteral("1"));
}

} // namespace
