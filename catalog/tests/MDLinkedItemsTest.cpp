// Columns, linked items and the navigator of forms-and-queries nodes: which properties their
// streams carry, round trips, lookups through the own catalog and the console, the collections'
// queries and copies.

#include "support/FakeConsole.h"
#include "support/MDSampleNodes.h"

#include <catalog/MDTrees.h>
#include <corelib/Filer.h>
#include <corelib/QzParams.h>

#include <gtest/gtest.h>

namespace {

// The names of the properties `item` writes, in order.
QStringList WrittenNames(const TObject& item) {
    // The list end has to be written by hand after the properties, because the loop below stops at
    // that mark.
    TWriter writer;
    writer.WriteProperties(item);
    writer.WriteListEnd();
    TReader reader(writer.Data());
    QStringList names;
    while (!reader.EndOfList()) {
        const QString name = reader.ReadStr();
        names << name;
        // Identifiers are read as 16 raw bytes, not with SkipValue. They are recognised by name
        // alone, so another property stored this way must be added to this condition, or the
        // reader loses its place in the stream.
        if (name == u"ID" || name.endsWith(u".ID") || name == u"LookupNodeID")
            reader.ReadBytes(16);
        else
            reader.SkipValue();
    }
    return names;
}

// Writes the source and reads it into dest. ReadProperties leaves the end mark, which ReadListEnd
// takes, and the final position check shows that no bytes were left unread.
template <class T> void RoundTrip(const T& source, T& dest) {
    TWriter writer;
    writer.WriteProperties(source);
    writer.WriteListEnd();
    TReader reader(writer.Data());
    reader.ReadProperties(dest);
    reader.ReadListEnd();
    EXPECT_EQ(reader.Position(), writer.Data().size());
}

// Gives the stored form as bytes, so two items can be compared over all their written properties
// at once. A value that is not written does not take part.
QByteArray PropertiesOf(const TObject& item) {
    TWriter writer;
    writer.WriteProperties(item);
    return writer.Data();
}

// Counts the changes the collection is told of.
class CountingColumns : public TMDColumns {
public:
    // Tests set this back to zero after their setup, so that only the changes under test are
    // counted.
    int changes = 0;

protected:
    // Counts the call and still passes it to the base class, so the collection behaves as it
    // normally would.
    void Update(TCollectionItem* item) override {
        ++changes;
        TMDColumns::Update(item);
    }
};

} // namespace

TEST(MDColumns, WhatAColumnWrites) {
    // The lambdas below capture this by reference, so they may only run while this test function
    // does.
    const TGUID target = NewGUID();
    struct Case {
        const char* name;
        std::function<void(TMDColumnItem&)> change;
        QStringList written; // besides ColumnType, EditControl and OrderType
    };
    // Each row changes a fresh column and names what is written on top of the three constant
    // properties. Image index 0 is written too, so 0 is not the value that stands for no image.
    const std::vector<Case> cases = {
        {"defaults", [](TMDColumnItem&) {}, {}},
        {"image index", [](TMDColumnItem& c) { c.SetImageIndex(3); }, {"ImageIndex"}},
        {"image index 0", [](TMDColumnItem& c) { c.SetImageIndex(0); }, {"ImageIndex"}},
        {"grid output off", [](TMDColumnItem& c) { c.SetBoolValue(cbGridOutput, false); }, {"GridOutput"}},
        {"allow edit off", [](TMDColumnItem& c) { c.SetBoolValue(cbAllowEdit, false); }, {"AllowEdit"}},
        {"dict validate on an input", [](TMDColumnItem& c) { c.SetBoolValue(cbDictValidate, true); }, {}},
        {"dict validate on a dictionary list",
         [](TMDColumnItem& c) {
             // The flag is set while the edit control is still the default input. It is kept there
             // and gets written once the control becomes a dictionary list.
             c.SetBoolValue(cbDictValidate, true);
             c.SetEditControl(ectDictList);
         },
         {"DictValidate"}},
        {"dict validate on a view column",
         [](TMDColumnItem& c) {
             // The same two settings as in the row above, but the view column type keeps
             // DictValidate out of the stream.
             c.SetBoolValue(cbDictValidate, true);
             c.SetEditControl(ectDictList);
             c.SetColumnType(ctView);
         },
         {}},
        {"image indexes of an input", [](TMDColumnItem& c) { c.SetImageIndexes(QStringLiteral("1,2")); }, {}},
        {"image indexes of a pick list",
         [](TMDColumnItem& c) {
             // An input column keeps the indexes without writing them, as the row above shows;
             // switching to a pick list is what brings them into the stream.
             c.SetImageIndexes(QStringLiteral("1,2"));
             c.SetEditControl(ectPickList);
         },
         {"ImageIndexes"}},
        {"custom editor without a target", [](TMDColumnItem& c) { c.CustomEditor()->SetCaption("x"); }, {}},
        {"custom editor",
         [&](TMDColumnItem& c) {
             // The target decides whether the editor is stored at all: the caption alone wrote
             // nothing in the row above, and with an ID both are written.
             c.CustomEditor()->SetID(target);
             c.CustomEditor()->SetCaption("x");
         },
         {"CustomEditor.Caption", "CustomEditor.ID"}},
        {"details", [&](TMDColumnItem& c) { c.Details()->SetID(target); }, {"Details.ID"}},
        {"details of a file name picker",
         [&](TMDColumnItem& c) {
             // The target is set just as in the row above, yet a file name picker does not write
             // its details.
             c.Details()->SetID(target);
             c.SetEditControl(ectGetFileName);
         },
         {}},
        {"page name",
         [](TMDColumnItem& c) { c.SetStrProp(csPageName, QStringLiteral("Адрес")); },
         {"PageName"}},
        {"lookup node", [&](TMDColumnItem& c) { c.SetLookupNodeID(target); }, {"LookupNodeID"}},
    };
    for (const Case& test : cases) {
        TMDColumnItem column;
        test.change(column);
        QStringList expected = test.written;
        // These three are written even by an untouched column. Both lists are sorted before
        // comparing, so the test does not fix the order of properties in the stream.
        for (const char* always : {"ColumnType", "EditControl", "OrderType"})
            expected << QString::fromLatin1(always);
        QStringList names = WrittenNames(column);
        names.sort();
        expected.sort();
        EXPECT_EQ(names, expected) << test.name;
    }
}

TEST(MDColumns, ColumnRoundTripAndDictValidateOutsideDictionaries) {
    TMDColumnItem column;
    FillColumn(column, NewGUID(), NewGUID());
    TMDColumnItem back;
    RoundTrip(column, back);
    // Equal bytes would also result if a property were missing on both sides, so the checks that
    // follow look at single values as well.
    EXPECT_EQ(PropertiesOf(back), PropertiesOf(column));
    EXPECT_EQ(back.GetStrProp(csSQLExpression), QStringLiteral("s10"));
    EXPECT_EQ(back.SummaryType(), stAvg);
    EXPECT_EQ(back.ImageIndex(), 4);
    EXPECT_TRUE(back.DictValidate());
    EXPECT_FALSE(back.GridOutput());
    EXPECT_EQ(back.LookupNodeID(), column.LookupNodeID());
    EXPECT_EQ(back.CustomEditor()->ID(), column.CustomEditor()->ID());
    EXPECT_EQ(back.CustomEditor()->BindMap()->Text(), QStringLiteral("p=NAME\r\n"));
    EXPECT_EQ(back.Details()->ViewStyle(), tvsFormOnly);

    // With a calendar control the flag is not written, so the column read back has the default
    // false.
    column.SetEditControl(ectCalendar);
    TMDColumnItem plain;
    RoundTrip(column, plain);
    EXPECT_FALSE(plain.DictValidate());
}

TEST(MDLinkedItems, LinkedItemStreams) {
    TMDLinkedItem item;
    FillLinkedItem(item, NewGUID());
    TMDLinkedItem back;
    RoundTrip(item, back);
    EXPECT_EQ(PropertiesOf(back), PropertiesOf(item));
    EXPECT_EQ(back.ID(), item.ID());
    EXPECT_EQ(back.BindMap()->Count(), 2);
    EXPECT_EQ(back.FormStyle(), mfsStayOnTop);
    EXPECT_EQ(back.EditMode(), emEnabled);
    EXPECT_EQ(back.Action(), 12);
    EXPECT_TRUE(back.ActionStop());
    EXPECT_EQ(back.PageLayout(), lplLeft);
    EXPECT_EQ(back.GroupName(), QStringLiteral("Склад"));
    // These three are other ways to read and set EditMode and PageLayout. Storing them too would
    // put the same state into the stream twice.
    const QStringList names = WrittenNames(item);
    for (const char* mirror : {"ReadOnly", "ShowOnForm", "TopLevelPage"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(mirror))) << mirror;

    // A fresh linked item writes nothing at all, unlike a column with its three constant
    // properties.
    TMDLinkedItem fresh;
    EXPECT_TRUE(WrittenNames(fresh).isEmpty());
    fresh.SetActionStop(true); // without an action it is not stored
    EXPECT_TRUE(WrittenNames(fresh).isEmpty());
    EXPECT_EQ(fresh.GetLinkNode(), nullptr);

    TLinkedProcItem proc;
    // Mode is written even when nothing was set, while the empty ID is left out.
    EXPECT_EQ(WrittenNames(proc), QStringList{QStringLiteral("Mode")});
}

TEST(MDLinkedItems, PageLayoutFlags) {
    TMDLinkedItem item;
    EXPECT_FALSE(item.ShowOnForm());
    item.SetShowOnForm(true);
    EXPECT_EQ(item.PageLayout(), lplBottom);
    // Hiding the item does not restore an earlier layout but sets lplExternal.
    item.SetShowOnForm(false);
    EXPECT_EQ(item.PageLayout(), lplExternal);
    item.SetTopLevelPage(true);
    EXPECT_EQ(item.PageLayout(), lplFormView);
    EXPECT_TRUE(item.TopLevelPage());
    item.SetShowOnForm(true); // a top-level page stays one
    EXPECT_EQ(item.PageLayout(), lplFormView);
    // Leaving the top level gives lplBottom and not lplExternal, so the item is still shown on the
    // form.
    item.SetTopLevelPage(false);
    EXPECT_EQ(item.PageLayout(), lplBottom);
    item.SetShowOnForm(true);
    EXPECT_EQ(item.PageLayout(), lplBottom);

    item.SetReadOnly(true);
    EXPECT_EQ(item.EditMode(), emDisabled);
    item.SetEditMode(emEnabled);
    EXPECT_FALSE(item.ReadOnly());
    // ReadOnly is already false here, but the call still replaces emEnabled with emDefault. Code
    // that needs editing explicitly enabled must set EditMode and not go through this setter.
    item.SetReadOnly(false);
    EXPECT_EQ(item.EditMode(), emDefault);
}

TEST(MDLinkedItems, TargetsInTheOwnCatalogThenTheConsole) {
    TQzContents contents;
    const MDSample s = FillMDSample(contents);
    TMDLinkedItem* link = s.table->LinkedItems()->Item(0);
    // No console exists yet, so this target can only come from the item's own catalog.
    EXPECT_EQ(link->GetLinkNode(), s.view);

    TQzContents other;
    auto* elsewhere =
        other.GetRootNode()->AddDocumentNode(nullptr, &TMDExtProcNode::StaticClass(), "где-то", "");
    auto* folder = other.GetRootNode()->AddFolder(nullptr, "папка", "");
    // The new target lies in another catalog. Without a console there is nowhere else to look, and
    // the result is null, not an exception.
    link->SetID(elsewhere->ID());
    EXPECT_EQ(link->GetLinkNode(), nullptr);
    {
        // The fake console is there for this block only. It answers lookups from its nodes map,
        // which holds plain pointers into the other catalog, so that catalog is declared outside
        // the block.
        ConsoleScope console;
        console.console->nodes.insert(elsewhere->ID(), elsewhere);
        console.console->nodes.insert(folder->ID(), folder);
        EXPECT_EQ(link->GetLinkNode(), elsewhere);
        link->SetID(folder->ID());
        EXPECT_EQ(link->GetLinkNode(), nullptr); // not a document

        TMDColumnItem* column = s.table->Columns()->Item(0);
        // This node was not put into the console, so the own catalog still answers while a console
        // is present.
        EXPECT_EQ(column->CustomEditor()->GetLinkNode(), s.extProc);
        column->CustomEditor()->SetID(elsewhere->ID());
        EXPECT_EQ(column->CustomEditor()->GetLinkNode(), elsewhere);
        EXPECT_EQ(column->GetLookupNode(), s.lookup);
        // The view was good enough as a linked item's target above, but a lookup node has to be a
        // table, even when the ID is found in the own catalog.
        column->SetLookupNodeID(s.view->ID());
        EXPECT_EQ(column->GetLookupNode(), nullptr); // not a table

        EXPECT_EQ(s.table->Navigator()->GetNode(), s.lookup);
        // The navigator follows the same path, first to a node of its own catalog and then, for an
        // ID unknown there, to the console.
        s.table->Navigator()->SetNodeID(elsewhere->ID());
        EXPECT_EQ(s.table->Navigator()->GetNode(), elsewhere);
    }
}

TEST(MDLinkedItems, ExecuteRunsTheTargetInTheConsole) {
    TMDLinkedItem item;
    item.SetID(NewGUID());
    TQzParams params;
    // The ID is set, but without a console there is nothing to run it, and the result is null.
    EXPECT_EQ(item.Execute(&params), nullptr);
    ConsoleScope console;
    auto module = std::make_shared<FakeModule>(console.log, QStringLiteral("module"));
    // Documents are keyed by the text form of the ID, unlike the nodes map, which takes the TGUID
    // itself.
    console.console->documents.insert(GUIDToString(item.ID()), module);
    EXPECT_EQ(item.Execute(&params), module);
    // The log proves that the call reached the console with the item's own ID, followed by an
    // empty one.
    EXPECT_EQ(console.log.last(),
              QStringLiteral("contents.run %1 %2 0 0").arg(GUIDToString(item.ID()), GUIDToString(GUID_NULL)));
}

TEST(MDLinkedItems, CollectionQueries) {
    TMDLinkedItems items;
    const TGUID a = NewGUID(), b = NewGUID();
    const QString groups[] = {"", "Склад", "Касса", "Склад"};
    for (const QString& group : groups) {
        auto* item = static_cast<TMDLinkedItem*>(items.Add());
        item->SetGroupName(group);
        // Items 1 to 3 share the ID b, so the search for it below must return the first of them.
        item->SetID(group.isEmpty() ? a : b);
    }
    QStringList names{"старое"};
    // The old content of the list is dropped, the empty group is left out, and the repeated one
    // appears once, in order of first use.
    items.GetGroupNames(names);
    EXPECT_EQ(names, (QStringList{"Склад", "Касса"}));
    EXPECT_EQ(items.FindItem(b), items.Item(1));
    EXPECT_EQ(items.FindItem(NewGUID()), nullptr);

    TMDColumns columns;
    struct Col {
        QString name, band, page, sql, constraint;
        bool hidden;
    };
    // colB is the telling row: it is hidden, has no band, and its page name differs from that of
    // colA only in case.
    const Col cols[] = {{"colA", "B1", "Адрес", "ADDR", "  ", false},
                        {"colB", "", "адрес", "CITY", "", true},
                        {"colC", "B2", "", "NAME", "", false},
                        {"colD", "B1", "Прочее", "CODE", "", false}};
    for (const Col& c : cols) {
        auto* column = static_cast<TMDColumnItem*>(columns.Add());
        column->SetName(c.name);
        column->SetStrProp(csBand, c.band);
        column->SetStrProp(csPageName, c.page);
        column->SetStrProp(csSQLExpression, c.sql);
        column->SetStrProp(csConstraint, c.constraint);
        column->SetHidden(c.hidden);
    }
    columns.GetBandNames(names);
    EXPECT_EQ(names, (QStringList{"B1", "B2"}));
    // Page names are kept apart by case here, and the page of the hidden colB is listed too.
    columns.GetPageNames(names);
    EXPECT_EQ(names, (QStringList{"Адрес", "адрес", "Прочее"}));
    // The null pointer put in beforehand must be gone afterwards, which shows that the list is
    // refilled and not extended.
    std::vector<TMDColumnItem*> list{nullptr};
    // This search ignores case, unlike the list of names above. Both colA and colB match, and colB
    // is left out because it is hidden.
    columns.GetColumnsByPageName(list, QStringLiteral("АДРЕС"));
    EXPECT_EQ(list, (std::vector<TMDColumnItem*>{columns.Item(0)}));
    columns.GetColumnsByPageName(list, QString()); // every visible column
    EXPECT_EQ(list, (std::vector<TMDColumnItem*>{columns.Item(0), columns.Item(2), columns.Item(3)}));
    EXPECT_FALSE(columns.GetHasConstraints()); // a blank constraint is none
    // The constraint goes to the hidden colB and counts all the same.
    columns.Item(1)->SetStrProp(csConstraint, QStringLiteral("CITY <> ''"));
    EXPECT_TRUE(columns.GetHasConstraints());
    EXPECT_EQ(columns.ItemByName(QStringLiteral("COLC")), columns.Item(2));
    // The field name is looked up in the SQL expression, again without regard to case: code finds
    // CODE of colD.
    EXPECT_EQ(columns.ItemByFieldName(QStringLiteral("code")), columns.Item(3));
    EXPECT_EQ(columns.ItemByName(QStringLiteral("none")), nullptr);
    TStringList columnNames;
    columns.GetColumnNames(columnNames);
    EXPECT_EQ(columnNames.ToStringList(), (QStringList{"colA", "colB", "colC", "colD"}));
    // Every name carries its column as the attached object, hidden ones included, so index 3 is
    // still colD.
    EXPECT_EQ(columnNames.GetObject(3), columns.Item(3));
}

TEST(MDColumns, ChangesAreToldOnlyWhenValuesDiffer) {
    CountingColumns columns;
    auto* column = static_cast<TMDColumnItem*>(columns.Add());
    // Whatever adding the column reported is discarded, so that the count covers the setters
    // alone.
    columns.changes = 0;
    // These six calls set the values a new column already has, and none of them may report a
    // change.
    column->SetEditControl(ectInput);
    column->SetColumnType(ctDataField);
    column->SetOrderType(otNone);
    column->SetSummaryType(stNone);
    column->SetBoolValue(cbGridOutput, true);
    column->SetStrProp(csBand, QString());
    EXPECT_EQ(columns.changes, 0);
    column->SetEditControl(ectMemo);
    column->SetColumnType(ctView);
    column->SetOrderType(otAsc);
    column->SetSummaryType(stSum);
    column->SetBoolValue(cbGridOutput, false);
    column->SetStrProp(csBand, QStringLiteral("B"));
    // Six setters with new values give exactly one report each, neither fewer nor more.
    EXPECT_EQ(columns.changes, 6);
}

TEST(MDColumns, CopiesOfItemsAndNavigator) {
    TMDColumns columns;
    FillColumn(*static_cast<TMDColumnItem*>(columns.Add()), NewGUID(), NewGUID());
    TMDColumns copy;
    copy.Assign(columns);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(PropertiesOf(*copy.Item(0)), PropertiesOf(*columns.Item(0)));
    EXPECT_EQ(copy.Item(0)->Details()->Column(), copy.Item(0)); // the copy owns its own editors
    // Emptying the source's bind map must leave the single line in the copy; a shared map would
    // show 0 here.
    columns.Item(0)->CustomEditor()->BindMap()->Clear();
    EXPECT_EQ(copy.Item(0)->CustomEditor()->BindMap()->Count(), 1);

    TMDLinkedItem item;
    FillLinkedItem(item, NewGUID());
    TMDLinkedItem itemCopy;
    itemCopy.Assign(item);
    EXPECT_EQ(PropertiesOf(itemCopy), PropertiesOf(item));
    TMDCustomEditor editor; // from a descendant: what an editor has
    editor.Assign(item);
    EXPECT_EQ(editor.ID(), item.ID());
    EXPECT_EQ(editor.ViewStyle(), tvsGridOnly);
    TLinkedProcItem proc;
    // The mode has to be copied along with the ID that the item has as an editor.
    proc.SetMode(imUnpost);
    proc.SetID(item.ID());
    TLinkedProcItem procCopy;
    procCopy.Assign(proc);
    EXPECT_EQ(procCopy.Mode(), imUnpost);
    EXPECT_EQ(procCopy.ID(), item.ID());

    TMDTableNavigator navigator;
    navigator.SetNodeID(NewGUID());
    navigator.BindMap()->Add(QStringLiteral("a=b"));
    navigator.SetText(QStringLiteral("текст"));
    TMDTableNavigator other;
    // Here the source pushes its values into the target, so the argument is what gets changed.
    navigator.AssignTo(other);
    EXPECT_EQ(other.NodeID(), navigator.NodeID());
    EXPECT_EQ(other.BindMap()->Text(), QStringLiteral("a=b\r\n"));
    EXPECT_EQ(other.Text(), QStringLiteral("текст"));
    other.Clear();
    EXPECT_EQ(other.NodeID(), GUID_NULL);
    EXPECT_EQ(other.BindMap()->Count(), 0);
    EXPECT_TRUE(other.Text().isEmpty());
    // After Clear the ID is empty, and asking for the node gives null.
    EXPECT_EQ(other.GetNode(), nullptr);
}
