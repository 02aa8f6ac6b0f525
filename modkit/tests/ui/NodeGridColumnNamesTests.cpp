// Key columns of a table node's grid shown by the names their lookup gives: which definitions
// show names (a dictionary list or custom editor column with a lookup node, key and result
// field), in normal and lookup mode, while every other column shows what it stores.

#include <catalog/MDColumns.h>
#include <catalog/MDTrees.h>
#include <ctrlkit/QzDBGrid.h>
#include <dataset/ClientDataSet.h>
#include <dataset/DataSource.h>
#include <modkit/NodeGridColumns.h>
#include <variant/Guid.h>

#include <gtest/gtest.h>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

const TGUID Book = TGUID::Parse("{6A0F6C3E-1B2D-4C5E-9F70-8A9B0C1D2E3F}");

// One column definition and the expected outcome. The three unnamed cases each lack a single
// condition (the lookup node, the result field or a fitting editor), so a failure points at the
// condition that is no longer checked.
struct TKeyColumnCase {
    const char* name;
    TEditControlType control;
    bool lookupNode;
    const char* resultField;
    bool named;
};

TEST(NodeGridColumnNames, KeyColumnsWithALookupShowTheNamesTheContextGives) {
    const TKeyColumnCase cases[] = {
        {"dictionary list", ectDictList, true, "NAME", true},
        {"custom editor with a lookup", ectCustomEditor, true, "NAME", true},
        {"dictionary list without a lookup node", ectDictList, false, "NAME", false},
        {"dictionary list without a result field", ectDictList, true, "", false},
        {"plain input with a lookup node", ectInput, true, "NAME", false},
    };
    TMDTableNode node;
    TClientDataSet rows;
    for (const TKeyColumnCase& c : cases) {
        auto* column = static_cast<TMDColumnItem*>(node.Columns()->Add());
        // The count is taken after the column was added, giving K1 to K5. The dataset field below
        // gets the same name, which ties the grid column to its data.
        column->SetName(QStringLiteral("K%1").arg(node.Columns()->Count()));
        column->SetEditControl(c.control);
        if (c.lookupNode) column->SetLookupNodeID(Book);
        column->SetStrProp(csLookupKeyField, S("ID"));
        column->SetStrProp(csLookupResultField, S(c.resultField));
        rows.FieldDefs().Add(column->Name(), TFieldType::ftInteger);
    }
    rows.CreateDataSet();
    rows.Append();
    // Each column stores the same key, so a difference in what the grid shows comes from its
    // definition alone.
    for (int i = 0; i < rows.FieldCount(); ++i)
        rows.Fields(i)->SetAsInteger(7);
    rows.Post();
    TDataSource source(&rows);

    for (const bool lookupMode : {false, true}) {
        SCOPED_TRACE(lookupMode ? "lookup mode" : "normal mode");
        QStringList asked;
        TNodeGridColumnsContext context;
        context.LookupMode = lookupMode;
        // Answers with two pairs, and the stored 7 is the second one: a grid that took the first
        // name regardless of the key would show "Ручки" instead of "Карандаши".
        context.LookupNames = [&asked](const TMDColumnItem& column, QStringList& keys, QStringList& names) {
            asked << column.Name();
            keys = {S("6"), S("7")};
            names = {S("Ручки"), S("Карандаши")};
        };
        TQzDBGrid grid;
        grid.SetDataSource(&source);
        BuildNodeGridColumns(node, &rows, grid, context);
        QStringList named;
        for (int i = 0; i < grid.ColumnCount(); ++i) {
            // Grid columns stand in the order of the definitions, so the index finds the matching
            // case.
            SCOPED_TRACE(cases[i].name);
            const QString shown = grid.Model()->data(grid.Model()->index(0, i)).toString();
            EXPECT_EQ(shown, cases[i].named ? S("Карандаши") : S("7"));
            if (cases[i].named) named << grid.Column(i).FieldName;
        }
        // Comparing the lists also fixes the order and allows just one request per column.
        EXPECT_EQ(asked, named) << "only the columns that show names ask for them";
        EXPECT_EQ(rows.FieldByName(S("K1"))->AsInteger(), 7) << "the key stays what is stored";
    }
}

} // namespace
