// The rules of the tree browser over a dataset in memory: where new rows hang and what they
// inherit, sibling order and renumbering, level moves, multi-row delete, what is enabled, a parent
// cycle, and a move the store refuses (the tree stays as last saved).

#include "formkit/MDTreeController.h"

#include <dataset/ClientDataSet.h>
#include <dataset/Fields.h>

#include <gtest/gtest.h>

namespace {

QString Q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// One record to load into the dataset. The order of rows in a table is also the order in which
// they are appended.
struct TRow {
    int Id;
    int Parent; // 0: none
    int Sort;
    const char* Code;
};

// 1 A {2 A1, 3 A2, 4 A3}, 5 B {6 B1}
const std::vector<TRow> Shop = {{1, 0, 0, "A"},  {2, 1, 0, "A1"}, {3, 1, 1, "A2"},
                                {4, 1, 2, "A3"}, {5, 0, 1, "B"},  {6, 5, 0, "B1"}};

// Builds the dataset each case starts from. STATE is 0 in every row, so a highlight shows up as a
// changed value.
std::unique_ptr<TClientDataSet> MakeRows(const std::vector<TRow>& rows) {
    auto data = std::make_unique<TClientDataSet>();
    data->FieldDefs().Add(Q("ID"), TFieldType::ftInteger);
    data->FieldDefs().Add(Q("PARENTID"), TFieldType::ftInteger);
    data->FieldDefs().Add(Q("SORTNO"), TFieldType::ftInteger);
    data->FieldDefs().Add(Q("CODE"), TFieldType::ftString, 20);
    data->FieldDefs().Add(Q("STATE"), TFieldType::ftInteger);
    data->CreateDataSet();
    // Parent 0 is stored as Null and not as the number 0, so a root has no parent key at all.
    for (const TRow& r : rows)
        data->AppendRecord({Variant(r.Id), r.Parent ? Variant(r.Parent) : Variant::Null(), Variant(r.Sort),
                            Variant(Q(r.Code)), Variant(0)});
    // The appended rows would otherwise count as unsaved changes: HasPendingChanges would be true
    // from the start, and Revert would drop the rows themselves.
    data->MergeChangeLog();
    return data;
}

// The store of a dataset in memory: an apply merges the change log unless refused.
struct TMemoryStore : IMDTreeStore {
    // Keeps a reference, so the dataset must outlive the store.
    explicit TMemoryStore(TClientDataSet& data) : data(data) {}
    // Leaves edit mode first, so a row still being edited is posted to the change log and counted
    // too.
    bool HasPendingChanges() override {
        data.CheckBrowseMode();
        return data.ChangeCount() > 0;
    }
    // Returns the reason for a refusal, or an empty text on success. Refused calls are counted as
    // well, which is why a refused move still expects one apply. A refusal leaves the change log
    // as it was, and dropping the changes is up to Revert.
    QString Apply() override {
        ++applies;
        if (!refusal.isEmpty()) return refusal;
        data.MergeChangeLog();
        return QString();
    }
    // Drops everything since the last merge, not just the latest move. Earlier changes survive a
    // refused move only if they were applied before it.
    void Revert() override { data.CancelUpdates(); }
    TClientDataSet& data;
    QString refusal;
    int applies = 0;
};

// The tree as text: key:stored sort value, children in braces.
QString Dump(const TMDTreeController& tree, TDataSet& data, int parent = -1) {
    // Parent -1 stands for the top level. Each row with children recurses into them, so two roots
    // with one child each might read "1:0{2:0},5:1{6:0}".
    QStringList items;
    for (int row : tree.ChildrenOf(parent)) {
        QString item = tree.KeyOf(row);
        // Without a sort field the colon and the value are left out, giving "1{2,3}".
        if (!tree.Options().SortField.isEmpty())
            item += u':' + data.FieldValueAt(row, data.FieldByName(tree.Options().SortField)).ToString();
        if (tree.HasChildren(row)) item += u'{' + Dump(tree, data, row) + u'}';
        items << item;
    }
    return items.join(u',');
}

// Joins the names of the enabled actions in enum order, so an expected text must list them in that
// order too.
QString Enabled(const TMDTreeController& tree) {
    // Indexed by the numeric value of TMDTreeAction, so the names must keep the enum's order. An
    // action added without a name here would leave a null entry at the end.
    static const char* const names[MDTreeActionCount] = {"new",  "child", "decr",   "inc", "up",
                                                         "down", "green", "yellow", "red", "clean"};
    QStringList on;
    for (int a = 0; a < MDTreeActionCount; ++a)
        if (tree.IsEnabled(TMDTreeAction(a))) on << Q(names[a]);
    return on.join(u' ');
}

// Reads the current row. Null and empty values become the word "null", so that a missing parent is
// visible in the expected text.
QString Value(TDataSet& data, const char* field) {
    const Variant value = data.FieldByName(Q(field))->Value();
    return value.IsEmptyOrNull() ? Q("null") : value.ToString();
}

// The digits in the delete operations are the keys handed to DeleteRows, so these operations fit
// only rows that contain those keys.
enum TOp {
    opNone,
    opNewSibling,
    opNewChild,
    opUp,
    opDown,
    opDecr,
    opInc,
    opRed,
    opDelete34,
    opDeleteCurrent,
    opDelete1,
    opDelete1And2
};

// The cases fill this by position and leave trailing members at their defaults. A new member
// belongs at the end, or the later values of existing cases would shift onto the wrong members.
struct TCase {
    const char* Name;
    std::vector<TRow> Rows;
    int Current; // the key of the current row; 0: none
    TOp Op;
    // The tree afterwards (for new rows: "parent=…;CODE=…;SORTNO=…" of the new row).
    const char* Expected;
    // Counts refused applies too. Inserting and deleting expect 0, as neither is handed the store.
    int Applies = 0;
    const char* Refusal = ""; // the store refuses with this text
    bool Pending = false;     // a change waits before the move
    bool ReadOnly = false;
    bool NoSort = false;
    // Null skips the check, whereas an empty text demands that no action is enabled, as in the
    // read-only case.
    const char* EnabledAfter = nullptr;
};

// Example of a level down: key 3 goes under its previous sibling 2 as the first child with sort
// value 0, and key 4, left behind under 1, is renumbered from 2 to 1. With a change already
// pending the same move takes two applies, one for that change and one for the move.
const TCase Cases[] = {
    // New rows: where they hang and what they inherit (CODE), placed last among their siblings.
    {"sibling of a child", Shop, 3, opNewSibling, "parent=1;CODE=A;SORTNO=3"},
    {"child of a child", Shop, 3, opNewChild, "parent=3;CODE=A2;SORTNO=0"},
    {"sibling of a root", Shop, 1, opNewSibling, "parent=null;CODE=null;SORTNO=2"},
    {"child of a leaf root", {{9, 0, 0, "Z"}}, 9, opNewChild, "parent=9;CODE=Z;SORTNO=0"},
    {"first row of an empty dataset", {}, 0, opNewSibling, "parent=null;CODE=null;SORTNO=0"},
    // Sibling order: one apply, the siblings renumbered from 0.
    {"up", Shop, 3, opUp, "1:0{3:0,2:1,4:2},5:1{6:0}", 1},
    {"up from the first place", Shop, 2, opUp, "1:0{2:0,3:1,4:2},5:1{6:0}", 0},
    {"down", Shop, 3, opDown, "1:0{2:0,4:1,3:2},5:1{6:0}", 1},
    {"down from the last place", Shop, 4, opDown, "1:0{2:0,3:1,4:2},5:1{6:0}", 0},
    {"root down", Shop, 1, opDown, "5:0{6:0},1:1{2:0,3:1,4:2}", 1},
    // Level moves.
    {"a level up goes last among the parent's siblings", Shop, 3, opDecr, "1:0{2:0,4:1},5:1{6:0},3:2", 1},
    {"a level up from level 2",
     {{1, 0, 0, "A"}, {2, 1, 0, "A1"}, {3, 2, 0, "A11"}},
     3,
     opDecr,
     "1:0{2:0,3:1}",
     1},
    {"a root goes no level up", Shop, 5, opDecr, "1:0{2:0,3:1,4:2},5:1{6:0}", 0},
    {"a level down under the previous sibling", Shop, 3, opInc, "1:0{2:0{3:0},4:1},5:1{6:0}", 1},
    {"no level down without a previous sibling", Shop, 2, opInc, "1:0{2:0,3:1,4:2},5:1{6:0}", 0},
    {"a level down without a sort field", Shop, 5, opInc, "1{2,3,4,5{6}}", 1, "", false, false, true},
    // A refusal: the tree as last saved, the reason given; earlier changes saved on their own.
    {"a refused move", Shop, 3, opUp, "1:0{2:0,3:1,4:2},5:1{6:0}", 1, "Нет прав на изменение"},
    {"a refused save of earlier changes moves nothing", Shop, 3, opInc, "1:0{2:0,3:1,4:2},5:1{6:0}", 1,
     "Нет прав на изменение", true},
    {"earlier changes saved first", Shop, 3, opInc, "1:0{2:0{3:0},4:1},5:1{6:0}", 2, "", true},
    // Highlights and deleting.
    {"red", Shop, 3, opRed, "STATE=-1", 1},
    {"deleting two siblings shows their parent", Shop, 3, opDelete34, "1:0{2:0},5:1{6:0};current=1"},
    {"deleting the current row shows its next sibling", Shop, 3, opDeleteCurrent,
     "1:0{2:0,4:2},5:1{6:0};current=4"},
    // A row goes with its subtree, children before their parent (as a parent key referring to
    // its table needs); a row selected with its parent is deleted once.
    {"deleting a row deletes its subtree", Shop, 1, opDelete1, "5:1{6:0};current=5;deleted=2,3,4,1"},
    {"a row selected with its parent goes once", Shop, 2, opDelete1And2,
     "5:1{6:0};current=5;deleted=2,3,4,1"},
    // A parent cycle: broken where it closes, at the top, nothing hangs.
    {"cycle", {{7, 8, 0, "X"}, {8, 7, 1, "Y"}, {9, 0, 2, "Z"}}, 9, opNone, "8:1{7:0},9:2;cycle=8"},
    {"own parent", {{7, 7, 0, "X"}}, 7, opNone, "7:0;cycle=7"},
    // What is enabled.
    {"enabled on a child", Shop, 3, opNone, nullptr, 0, "", false, false, false,
     "new child decr inc up down green yellow red clean"},
    {"enabled on a root", Shop, 1, opNone, nullptr, 0, "", false, false, false,
     "new child inc up down green yellow red clean"},
    {"enabled without a sort field", Shop, 3, opNone, nullptr, 0, "", false, false, true,
     "new child decr inc green yellow red clean"},
    {"enabled on one row",
     {{9, 0, 0, "Z"}},
     9,
     opNone,
     nullptr,
     0,
     "",
     false,
     false,
     false,
     "new child green yellow red clean"},
    {"enabled on no rows", {}, 0, opNone, nullptr, 0, "", false, false, false, "new"},
    {"enabled read-only", Shop, 3, opNone, nullptr, 0, "", false, true, false, ""},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of TCase.
// Without it a failure would print the raw bytes of the case.
void PrintTo(const TCase& c, std::ostream* os) {
    *os << c.Name;
}

class MDTreeController : public ::testing::TestWithParam<TCase> {};

// Runs one row of Cases: builds the rows, places the cursor, performs the operation, then compares
// the result text, the number of applies, the refusal and the enabled actions.
TEST_P(MDTreeController, Case) {
    const TCase& c = GetParam();
    auto data = MakeRows(c.Rows);
    TMDTreeOptions options;
    options.SortField = c.NoSort ? QString() : Q("SORTNO");
    options.StateField = Q("STATE");
    // The dataset has no NOSUCHFIELD, so the new-row cases also prove that an inherited field
    // missing from the dataset does no harm.
    options.InheritedFields = {Q("CODE"), Q("NOSUCHFIELD")};
    options.ReadOnly = c.ReadOnly;
    TMDTreeController tree(*data, options);
    tree.SetFirstOpenDone(true);
    tree.Rebuild();
    // Key 0 belongs to the cases without rows, where there is nothing to locate.
    if (c.Current) ASSERT_TRUE(data->Locate(Q("ID"), Variant(c.Current)));
    TMemoryStore store(*data);
    // Posts an edit of row 6, which none of the moves touch, so the change log is not empty when
    // the move starts. The cursor then returns to the row to be moved.
    if (c.Pending) {
        ASSERT_TRUE(data->Locate(Q("ID"), Variant(6)));
        data->Edit();
        data->FieldByName(Q("CODE"))->SetAsString(Q("B1*"));
        data->Post();
        ASSERT_TRUE(data->Locate(Q("ID"), Variant(c.Current)));
    }
    store.refusal = Q(c.Refusal);

    QString result;
    // Stays default-constructed for operations that return no move result. The refusal check below
    // still runs for them and expects an empty text.
    TMDTreeMoveResult move;
    switch (c.Op) {
    case opNewSibling:
    case opNewChild:
        // The new row is current afterwards, so its values are read straight from the dataset.
        // From row 3, a sibling gets parent 1, that parent's code A and sort value 3 after 0, 1
        // and 2; a child gets parent 3, code A2 and sort value 0.
        tree.InsertRow(c.Op == opNewChild);
        result = Q("parent=%1;CODE=%2;SORTNO=%3")
                     .arg(Value(*data, "PARENTID"), Value(*data, "CODE"), Value(*data, "SORTNO"));
        break;
    case opUp:
        move = tree.MoveUp(store);
        break;
    case opDown:
        move = tree.MoveDown(store);
        break;
    case opDecr:
        move = tree.DecrLevel(store);
        break;
    case opInc:
        move = tree.IncLevel(store);
        break;
    case opRed:
        move = tree.ChangeState(store, TMDTreeController::StateOf(mtaRed));
        result = Q("STATE=") + Value(*data, "STATE");
        break;
    case opDelete34:
    case opDeleteCurrent:
    case opDelete1:
    case opDelete1And2: {
        // The last list names the child 2 before its parent 1, yet 2 must appear only once among
        // the deleted keys.
        const QStringList keys = c.Op == opDelete34        ? QStringList{Q("3"), Q("4")}
                                 : c.Op == opDeleteCurrent ? QStringList{Q("3")}
                                 : c.Op == opDelete1       ? QStringList{Q("1")}
                                                           : QStringList{Q("2"), Q("1")};
        QStringList deleted;
        // Records each key just before its row goes, which shows both the order of deletion and
        // any row deleted twice.
        data->BeforeDelete = [&deleted](TDataSet& rows) { deleted << Value(rows, "ID"); };
        const QString after = tree.DeleteRows(keys);
        // The handler refers to the local list, which ends with this block, so it must be removed
        // before the dataset can call it again.
        data->BeforeDelete = nullptr;
        result = Dump(tree, *data) + Q(";current=") + Value(*data, "ID");
        if (c.Op == opDelete1 || c.Op == opDelete1And2) result += Q(";deleted=") + deleted.join(u',');
        // DeleteRows returns the key of the row to show next, and the cursor must already stand on
        // it.
        EXPECT_EQ(after, Value(*data, "ID"));
        break;
    }
    case opNone:
        result = Dump(tree, *data);
        if (!tree.CycleRoots().isEmpty()) result += Q(";cycle=") + tree.CycleRoots().join(u',');
        break;
    }
    // The moves set no text of their own, so they are compared by the whole tree as it stands
    // afterwards.
    if (result.isEmpty()) result = Dump(tree, *data);
    if (c.Expected) EXPECT_EQ(result, Q(c.Expected));
    EXPECT_EQ(store.applies, c.Applies);
    EXPECT_EQ(move.Refusal, Q(c.Refusal));
    if (*c.Refusal) {
        EXPECT_FALSE(move.Moved);
        // When saving the earlier change is itself refused, the move never starts and that change
        // must stay pending. When only the move is refused, its changes must be gone from the log.
        if (c.Pending) {
            EXPECT_GT(data->ChangeCount(), 0) << "the earlier change is kept";
        } else {
            EXPECT_EQ(data->ChangeCount(), 0) << "the refused move's changes are dropped";
        }
        EXPECT_EQ(Value(*data, "ID"), QString::number(c.Current)) << "the moved row stays current";
    }
    if (c.EnabledAfter) EXPECT_EQ(Enabled(tree), Q(c.EnabledAfter));
}

INSTANTIATE_TEST_SUITE_P(Cases, MDTreeController, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             QString name = Q(info.param.Name);
                             // Test names may hold only ASCII letters, digits and underscores, so
                             // "a level up" becomes "a_level_up". Names must still differ after
                             // this replacement.
                             for (QChar& ch : name)
                                 if (!ch.isLetterOrNumber()) ch = u'_';
                             return name.toStdString();
                         });

// Checks that the enabled actions match the expectations of the fully built tree for a child and
// for a root, where only the level up is absent.
TEST(MDTreeControllerRules, WithSmartLoadingTheEnabledActionsNeedNoTree) {
    // Never rebuilt: what is enabled comes from the current record alone, as with the whole tree.
    auto data = MakeRows(Shop);
    TMDTreeOptions options;
    options.SortField = Q("SORTNO");
    options.StateField = Q("STATE");
    TMDTreeController tree(*data, options);
    tree.SetFirstOpenDone(true);
    tree.SetSmartLoad(true);
    ASSERT_TRUE(data->Locate(Q("ID"), Variant(3)));
    EXPECT_EQ(Enabled(tree), Q("new child decr inc up down green yellow red clean"));
    ASSERT_TRUE(data->Locate(Q("ID"), Variant(1)));
    EXPECT_EQ(Enabled(tree), Q("new child inc up down green yellow red clean"));
    // Rebuild was not called, so a row count above 0 would mean that asking for the enabled
    // actions had loaded the tree.
    EXPECT_EQ(tree.RowCount(), 0) << "the tree was not read";
}

TEST(MDTreeControllerRules, ColoursAndImages) {
    EXPECT_EQ(TMDTreeController::StateColor(-1), QColor(0xFF, 0xC6, 0xC6));
    EXPECT_EQ(TMDTreeController::StateColor(1), QColor(0xFF, 0xFF, 0xC6));
    EXPECT_EQ(TMDTreeController::StateColor(2), QColor(0xB3, 0xFF, 0xB3));
    // A state without a colour of its own gives an invalid QColor, which callers can tell apart
    // from a real colour.
    EXPECT_FALSE(TMDTreeController::StateColor(3).isValid());
    // standard paint, only folders, has children, expanded or focused
    EXPECT_EQ(TMDTreeController::ImageIndex(false, false, true, true), -1);
    // With standard paint, a row with children gets 1 when expanded or focused and 0 otherwise,
    // while a childless row gets 2. When only folders are shown, a childless row uses 0 and 1 as
    // well.
    EXPECT_EQ(TMDTreeController::ImageIndex(true, false, true, true), 1);
    EXPECT_EQ(TMDTreeController::ImageIndex(true, false, true, false), 0);
    EXPECT_EQ(TMDTreeController::ImageIndex(true, false, false, true), 2);
    EXPECT_EQ(TMDTreeController::ImageIndex(true, true, false, false), 0);
    EXPECT_EQ(TMDTreeController::ImageIndex(true, true, false, true), 1);
}

} // namespace
