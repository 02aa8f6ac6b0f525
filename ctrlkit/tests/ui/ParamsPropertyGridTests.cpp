/*
 * Checks the inspector that shows a parameter list as rows, and the conversion of edit masks to
 * Qt's input masks. SetParams builds the rows: the data type picks the kind of row, a group name
 * puts it under a category, and event handlers may change the kind or leave the parameter out.
 * Edits go into the rows through the model and reach the parameters with SaveChanges, so values
 * are read from inspector.Params() after that call.
 */
#include "ctrlkit/QzParamsPropertyGrid.h"

#include <gtest/gtest.h>

namespace {

// Creates an input parameter, with a null value unless one is given, and returns it so that the
// caller can go on to set its group, options or display texts.
TQzParam* Add(TQzParams& params, TFieldType type, const QString& name,
              const Variant& value = Variant::Null()) {
    auto* param = static_cast<TQzParam*>(params.CreateParam(type, name, TParamType::ptInput));
    param->SetValue(value);
    return param;
}

} // namespace

TEST(ParamsInspector, RowKindFollowsTheDataType) {
    const std::pair<TFieldType, TQzRowKind> cases[] = {
        {TFieldType::ftSmallint, TQzRowKind::rkSpin},     {TFieldType::ftLargeint, TQzRowKind::rkSpin},
        {TFieldType::ftBoolean, TQzRowKind::rkCheck},     {TFieldType::ftBCD, TQzRowKind::rkCalc},
        {TFieldType::ftCurrency, TQzRowKind::rkCurrency}, {TFieldType::ftDateTime, TQzRowKind::rkDate},
        {TFieldType::ftTime, TQzRowKind::rkTime},         {TFieldType::ftFmtMemo, TQzRowKind::rkMemo},
        {TFieldType::ftGraphic, TQzRowKind::rkGraphic},   {TFieldType::ftGuid, TQzRowKind::rkText},
    };
    TQzParams params;
    for (const auto& [type, kind] : cases)
        Add(params, type, FieldTypeName(type));
    TQzParamsInspector inspector;
    inspector.SetParams(params);
    // Has to stop the test on a mismatch, since the loop uses the row number as an index into
    // cases.
    ASSERT_EQ(inspector.GetParamRowCount(), int(std::size(cases)));
    for (int i = 0; i < inspector.GetParamRowCount(); ++i) {
        const TQzInspectorRow* row = inspector.GetParamRows(i);
        EXPECT_EQ(row->Kind(), cases[i].second) << row->Caption().toStdString();
        EXPECT_EQ(TQzParamsInspector::ParamOf(row), inspector.Params().Items(i));
    }
}

TEST(ParamsInspector, ParametersOfOneGroupShareACategoryRow) {
    TQzParams params;
    Add(params, TFieldType::ftString, "From")->SetGroupName(QStringLiteral("Период"));
    Add(params, TFieldType::ftString, "Firm");
    // Differs from the first group name in case only and is not next to it in the list. Both rows
    // must still share one category, which keeps the first spelling as its caption.
    Add(params, TFieldType::ftString, "Till")->SetGroupName(QStringLiteral("период"));
    TQzParam* hidden = Add(params, TFieldType::ftString, "Secret");
    hidden->SetOptions(poHidden);
    TQzParamsInspector inspector;
    inspector.SetParams(params);

    TQzInspectorModel& model = inspector.Model();
    ASSERT_EQ(model.Count(), 3); // the category, Firm, Secret
    const TQzInspectorRow* category = model.Row(0);
    EXPECT_TRUE(category->IsCategory());
    EXPECT_EQ(category->Caption(), QStringLiteral("Период"));
    ASSERT_EQ(category->ChildCount(), 2);
    EXPECT_EQ(category->Child(1)->Caption(), QStringLiteral("Till"));
    EXPECT_EQ(model.rowCount(model.IndexOf(category)), 2);
    EXPECT_FALSE(TQzParamsInspector::IsParamRow(category));
    // A hidden parameter still gets its row and is counted in the model; it is the row's
    // visibility that is off, and the view hides it accordingly.
    EXPECT_FALSE(model.Row(2)->Visible());
    EXPECT_TRUE(inspector.isRowHidden(2, QModelIndex()));
}

TEST(ParamsInspector, RowsShowDisplayValuesAndSaveTheirText) {
    TQzParams params;
    TQzParam* firm = Add(params, TFieldType::ftInteger, "FirmID", Variant(12));
    firm->SetDisplayValue(QStringLiteral("ООО Ромашка"));
    firm->SetDisplayName(QStringLiteral("Фирма"));
    Add(params, TFieldType::ftBoolean, "Closed", Variant(true));
    Add(params, TFieldType::ftString, "Note", Variant(QStringLiteral("был")));
    TQzParamsInspector inspector;
    inspector.SetParams(params);

    TQzInspectorRow* firmRow = inspector.GetParamRows(0);
    EXPECT_EQ(firmRow->Caption(), QStringLiteral("Фирма"));
    EXPECT_EQ(firmRow->Text(), QStringLiteral("ООО Ромашка"));
    TQzInspectorRow* closed = inspector.GetParamRows(1);
    EXPECT_TRUE(closed->Checked());
    TQzInspectorModel& model = inspector.Model();
    // The edits go through the model as a user's would: the box with the check role, the text
    // below with the default edit role.
    model.setData(model.IndexOf(closed, TQzInspectorModel::colValue), Qt::Unchecked, Qt::CheckStateRole);
    model.setData(model.IndexOf(inspector.GetParamRows(2), TQzInspectorModel::colValue),
                  QStringLiteral("стал"));

    inspector.SaveChanges();
    // The unticked box must come back as a real Boolean and not as the text stored in the row.
    EXPECT_EQ(inspector.Params().ParamByName("Closed")->Value().VarType(), varBoolean);
    EXPECT_FALSE(inspector.Params().ParamByName("Closed")->AsBoolean());
    EXPECT_EQ(inspector.Params().ParamByName("Note")->AsString(), QStringLiteral("стал"));
}

TEST(ParamsInspector, TheRowClassEventMayLeaveAParameterOut) {
    TQzParams params;
    Add(params, TFieldType::ftString, "Shown");
    Add(params, TFieldType::ftString, "Left");
    TQzParamsInspector inspector;
    QStringList created;
    // The kind is passed by reference, and rkNone means no row. Both handlers are set before
    // SetParams because the rows are created there; the second one is called just for rows that
    // were made.
    inspector.OnGetItemRowClass = [](TQzParamsInspector&, TQzParam& param, TQzRowKind& kind) {
        if (param.Name() == QStringLiteral("Left")) kind = TQzRowKind::rkNone;
    };
    inspector.OnItemRowCreated = [&created](TQzParamsInspector&, TQzParam& param, TQzInspectorRow&) {
        created << param.Name();
    };
    inspector.SetParams(params);
    EXPECT_EQ(inspector.GetParamRowCount(), 1);
    EXPECT_EQ(created, QStringList{"Shown"});
}

TEST(ParamsInspector, EditMasksBecomeQtInputMasks) {
    // Qt reads 9 as a required digit and 0 as an optional one, the reverse of the source masks, so
    // "99/99/0000" becomes "00/00/9999". The leading "!" and the middle field are dropped, and the
    // last field is the blank character. H and h are plain text in the source but have a meaning
    // in Qt, so they gain a backslash.
    const std::pair<const char*, const char*> cases[] = {
        {"!99/99/0000;1;_", "00/00/9999;_"},
        {"LLL-aa", "AAA-nn"},
        {">CCcc;0;*", ">XXxx;*"},
        {"\\D9", "\\D0"},
        {"(000) Hh", "(999) \\H\\h;_"},
        {"", ""},
    };
    for (const auto& [platform, qt] : cases) {
        QString expected = QString::fromLatin1(qt);
        // A mask that names no blank character gets the underscore, so "LLL-aa" ends up as
        // "AAA-nn;_"; an empty mask stays empty.
        if (!expected.isEmpty() && !expected.contains(u';')) expected += QStringLiteral(";_");
        EXPECT_EQ(EditMaskToInputMask(QString::fromLatin1(platform)), expected) << platform;
    }
}
