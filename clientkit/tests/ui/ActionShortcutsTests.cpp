// The user's shortcuts of an action list: saved to and read back from the ini file (an empty
// value removes a shortcut, "Не найдено" and a missing key keep it, keys by name or by position),
// and the editor: actions under their categories, found by caption in any case, two actions on
// one shortcut shown as a conflict and resolved, changes reaching the actions only on OK.

#include "clientkit/QzActionShortcuts.h"
#include "clientkit/fmActionShortcuts.h"
#include "clientkit/fmChangeShortCut.h"

#include "support/ClientSite.h"

#include <corelib/IniFiles.h>

#include <QCheckBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// A window with actions in two categories and one without: Save (Ctrl+S) and Print (Ctrl+P) in
// "Файл", Find (Ctrl+F) in "Правка", About without a category or shortcut.
struct ActionWindow : ::testing::Test {
    // Members are initialised in this order, and Add uses both window and list, so those two must
    // stay above the actions. The actions' own order gives their positions in the list, 0 for Save
    // to 3 for About, and the expected shortcut lists below follow it.
    QTemporaryDir dir;
    QWidget window;
    TActionList* list = new TActionList(&window);
    TCustomAction* save = Add("actSave", "Сохранить", "Файл", QKeySequence(QStringLiteral("Ctrl+S")));
    TCustomAction* print = Add("actPrint", "Печать", "Файл", QKeySequence(QStringLiteral("Ctrl+P")));
    TCustomAction* find = Add("actFind", "Найти", "Правка", QKeySequence(QStringLiteral("Ctrl+F")));
    TCustomAction* about = Add("actAbout", "О программе", "", QKeySequence());

    TCustomAction* Add(const char* name, const char* caption, const char* category,
                       const QKeySequence& keys) {
        auto* action = new TCustomAction(&window);
        action->setObjectName(QString::fromLatin1(name));
        action->setText(U(caption));
        action->SetCategory(U(category));
        action->setShortcut(keys);
        action->SetActionList(list);
        return action;
    }
    QString IniFile() const { return dir.filePath(QStringLiteral("layout.ini")); }
    // Gives one text per action in list order, with an empty text for an action without a
    // shortcut.
    QStringList Shortcuts() const {
        QStringList texts;
        for (int i = 0; i < list->ActionCount(); ++i)
            texts << ShortCutToText(list->Actions(i)->shortcut());
        return texts;
    }
};

TEST_F(ActionWindow, ShortcutsSavedAndLoadedBackThroughTheIniFile) {
    window.setObjectName(QStringLiteral("frmMain"));
    TQzActionShortcuts shortcuts(&window);
    shortcuts.setObjectName(QStringLiteral("ActionShortcuts"));
    shortcuts.SetActionList(list);
    shortcuts.SetIniFilename(IniFile());
    // The default section joins the owner's class name and the component's object name; the
    // window's own name "frmMain" plays no part.
    EXPECT_EQ(shortcuts.GetIniSection(), QStringLiteral("QWidget.ActionShortcuts"));
    shortcuts.SetIniSection(QStringLiteral("Keys"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    shortcuts.Save();
    {
        TMemIniFile ini(IniFile());
        EXPECT_EQ(ini.ReadString(QStringLiteral("Keys"), QStringLiteral("actSave"), {}),
                  QStringLiteral("Ctrl+Shift+S"));
        // About has no shortcut and still gets a key. That empty value is what clears the F2 given
        // to it below; a missing key would leave F2 in place.
        EXPECT_TRUE(ini.ValueExists(QStringLiteral("Keys"), QStringLiteral("actAbout")));
    }
    for (int i = 0; i < list->ActionCount(); ++i)
        list->Actions(i)->setShortcut(QKeySequence(QStringLiteral("F2")));
    shortcuts.Load();
    EXPECT_EQ(Shortcuts(), (QStringList{"Ctrl+Shift+S", "Ctrl+P", "Ctrl+F", ""}));

    // An empty value removes, "Не найдено" and a missing key keep, nonsense names no key.
    TMemIniFile ini(IniFile());
    // Each action now meets a different case: Save has an empty value, Print the "not found" text,
    // Find no key and About a text that can't be parsed. Save and About end without a shortcut,
    // while Print and Find keep theirs.
    ini.EraseSection(QStringLiteral("Keys"));
    ini.WriteString(QStringLiteral("Keys"), QStringLiteral("actSave"), QString());
    ini.WriteString(QStringLiteral("Keys"), QStringLiteral("actPrint"), ShortCutNotFoundText);
    ini.WriteString(QStringLiteral("Keys"), QStringLiteral("actAbout"), QStringLiteral("NoSuchKey+Q"));
    // The changes are held in memory until this call, and Load reads the file itself.
    ini.UpdateFile();
    // About needs a shortcut here, or the unreadable value would have nothing to clear.
    about->setShortcut(QKeySequence(QStringLiteral("F1")));
    shortcuts.Load();
    EXPECT_EQ(Shortcuts(), (QStringList{"", "Ctrl+P", "Ctrl+F", ""}));

    // Without a list or a file nothing is read or written.
    shortcuts.SetIniFilename(QString());
    shortcuts.Save();
    // The component must notice that its list is gone. The fixture's pointer is reset as well, so
    // that nothing uses the deleted list.
    delete list;
    list = nullptr;
    EXPECT_EQ(shortcuts.ActionList(), nullptr);
    shortcuts.SaveToFile(IniFile());
}

TEST_F(ActionWindow, KeysByPositionFollowTheOrderOfTheList) {
    TQzActionShortcuts shortcuts;
    // Without an owner the section is the object name alone, which is why the values are read from
    // "Keys".
    shortcuts.setObjectName(QStringLiteral("Keys"));
    shortcuts.SetActionList(list);
    shortcuts.SetSaveActionNames(false);
    shortcuts.SaveToFile(IniFile());
    TMemIniFile ini(IniFile());
    // Positions count from 0, so Item1 belongs to the second action, Print.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Keys"), QStringLiteral("Item1"), {}), QStringLiteral("Ctrl+P"));
    // Print moves to the end: the shortcut stored for position 1 goes to Find.
    print->SetActionList(nullptr);
    // An action that joins again goes to the end, which makes the order Save, Find, About, Print.
    // The stored values Ctrl+S, Ctrl+P, Ctrl+F and empty are then dealt out in that order: Find
    // gets Ctrl+P, About gets Ctrl+F and Print gets none.
    print->SetActionList(list);
    shortcuts.LoadFromFile(IniFile());
    EXPECT_EQ(Shortcuts(), (QStringList{"Ctrl+S", "Ctrl+P", "Ctrl+F", ""}));
    EXPECT_EQ(find->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(print->shortcut(), QKeySequence());
}

// The rows of a view: "text|shortcut" per row, children indented by two spaces.
QStringList Rows(QTreeView* view, const QModelIndex& parent = {}, const QString& indent = {}) {
    QStringList rows;
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        // Column 0 carries the children and column 1 the shortcut, so both cells are fetched under
        // the same parent. The recursion puts the children of a row directly after it.
        const QModelIndex index = model->index(row, 0, parent);
        rows << indent + index.data().toString() + QLatin1Char('|') +
                    model->index(row, 1, parent).data().toString();
        rows << Rows(view, index, indent + QStringLiteral("  "));
    }
    return rows;
}

bool IsTeal(QTreeView* view, const QString& caption) {
    // Takes the first exact match at any depth, so captions should be unique in the tree. A
    // caption that isn't found gives false, just as one in another colour does.
    const QModelIndexList found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole, caption,
                                                       1, Qt::MatchRecursive | Qt::MatchExactly);
    return !found.isEmpty() &&
           found.front().data(Qt::ForegroundRole).value<QColor>() == ConflictShortCutColor;
}

TEST_F(ActionWindow, TreeGroupsByCategorySortedAndFindsAnActionByCaptionInAnyCase) {
    TfrmActionShortcuts editor;
    editor.SetActionList(list);
    editor.MakeTreeView();
    // The view shows shortcuts in the platform's own notation, so the expected text is made the
    // same way instead of being spelled out.
    const QString ctrlS = QKeySequence(QStringLiteral("Ctrl+S")).toString(QKeySequence::NativeText);
    // The empty category sorts first, and actions are sorted within their category: Print comes
    // before Save although it was added later.
    EXPECT_EQ(Rows(editor.trvActions()),
              (QStringList{
                  U("|"), U("  О программе|"), U("Правка|"),
                  U("  Найти|") + QKeySequence(QStringLiteral("Ctrl+F")).toString(QKeySequence::NativeText),
                  U("Файл|"),
                  U("  Печать|") + QKeySequence(QStringLiteral("Ctrl+P")).toString(QKeySequence::NativeText),
                  U("  Сохранить|") + ctrlS}));
    EXPECT_TRUE(editor.trvActions()->model()->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(editor.trvActions()->currentIndex().data().toString(), QString());

    // Unsorted, the categories follow the list, and Save, the first action, belongs to "Файл".
    editor.SetSorted(false);
    EXPECT_EQ(editor.trvActions()->model()->index(0, 0).data().toString(), U("Файл"));

    // Typing in the tree finds the action whatever the case of the letters typed.
    editor.trvActions()->keyboardSearch(U("сОХР"));
    EXPECT_EQ(editor.trvActions()->currentIndex().data().toString(), U("Сохранить"));
    // The tree holds nodes for categories as well as actions; the cast succeeds only for an action
    // node, and only that one leads to an action.
    auto* node =
        dynamic_cast<ActionShortcuts::TQzActionNode*>(editor.NodeOf(editor.trvActions()->currentIndex()));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Action(), save);
}

TEST_F(ActionWindow, TwoActionsOnOneShortcutShownAsAConflictAndResolved) {
    // Print takes over Save's shortcut before the editor gets the list, so the conflict is there
    // from the moment the tree is built.
    print->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    TfrmActionShortcuts editor;
    editor.SetActionList(list);
    int changes = 0;
    editor.OnShortCutChanged = [&](QObject* sender) {
        EXPECT_EQ(sender, &editor);
        ++changes;
    };
    editor.MakeTreeView();
    EXPECT_TRUE(editor.IsConflictShortcut(QKeySequence(QStringLiteral("Ctrl+S"))));
    EXPECT_FALSE(editor.IsConflictShortcut(QKeySequence(QStringLiteral("Ctrl+F"))));
    // An empty shortcut isn't a conflict, so actions without one are not marked as clashing with
    // each other.
    EXPECT_FALSE(editor.IsConflictShortcut(QKeySequence()));
    EXPECT_TRUE(IsTeal(editor.trvActions(), U("Сохранить")));
    EXPECT_TRUE(IsTeal(editor.trvActions(), U("Печать")));
    EXPECT_FALSE(IsTeal(editor.trvActions(), U("Найти")));

    editor.trvActions()->keyboardSearch(U("сохр"));
    editor.chbConflicts()->setChecked(true);
    EXPECT_FALSE(editor.trvConflicts()->isHidden());
    // One row for the shared shortcut and one for each of the two actions. The checks below drop
    // that first row and look for each caption exactly once.
    EXPECT_EQ(Rows(editor.trvConflicts()).size(), 3);
    EXPECT_EQ(Rows(editor.trvConflicts()).mid(1).join(QLatin1Char(',')).count(U("Сохранить")), 1);
    EXPECT_EQ(Rows(editor.trvConflicts()).mid(1).join(QLatin1Char(',')).count(U("Печать")), 1);
    // Choosing a row of the conflicts tree focuses the same action in the actions tree.
    editor.trvConflicts()->setCurrentIndex(
        editor.trvConflicts()->model()->index(0, 0, editor.trvConflicts()->model()->index(0, 0)));
    EXPECT_EQ(editor.trvActions()->currentIndex().data().toString(), U("Печать"));

    // Print gets Ctrl+Shift+P: no conflict is left.
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TfrmChangeShortCut*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->OldHotkey()->text(), QStringLiteral("Ctrl+S"));
        dialog->NewHotKey()->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Shift+P")));
        dialog->accept();
    });
    // The dialog is modal and this call returns only after it closes, so the handler that fills it
    // in has to be set up beforehand. The row edited is Print, made current through the conflicts
    // tree.
    editor.EditShortCut();
    EXPECT_EQ(changes, 1);
    // With Print moved away, Save is alone on Ctrl+S and loses its mark too, though it wasn't
    // edited.
    EXPECT_FALSE(IsTeal(editor.trvActions(), U("Сохранить")));
    EXPECT_TRUE(Rows(editor.trvConflicts()).isEmpty());
    EXPECT_EQ(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+S"))) << "the action waits for the apply";
    // Until this call the new shortcut exists only in the editor, and conflicts are worked out
    // from the editor's values, not from the actions.
    editor.UpdateActionList();
    EXPECT_EQ(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));

    // A cancelled change and a category keep everything.
    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    editor.EditShortCut();
    // The first top-level row is a category. No handler is set up for the call that follows,
    // because no dialog is expected, and the count of changes stays at 1.
    editor.trvActions()->setCurrentIndex(editor.trvActions()->model()->index(0, 0));
    editor.EditShortCut();
    EXPECT_EQ(changes, 1);
}

TEST_F(ActionWindow, EditorChangesActionsOnlyWhenConfirmed) {
    // A null list is refused without opening the editor, so no handler is needed.
    EXPECT_FALSE(TfrmActionShortcuts::Execute(nullptr, true));
    // The cancelled round has to come first: it expects Find to keep Ctrl+F, and the confirmed
    // round takes that shortcut away for good.
    for (const bool confirm : {false, true}) {
        WhenModal([confirm](QWidget* w) {
            auto* editor = qobject_cast<TfrmActionShortcuts*>(w);
            ASSERT_NE(editor, nullptr);
            editor->trvActions()->keyboardSearch(U("найти"));
            // The second dialog opens from within the first, so its handler is set up inside the
            // outer one, before EditShortCut starts it.
            WhenModal(
                [](QWidget* change) {
                    auto* dialog = qobject_cast<TfrmChangeShortCut*>(change);
                    ASSERT_NE(dialog, nullptr);
                    dialog->NewHotKey()->clear();
                    dialog->accept();
                },
                w);
            editor->EditShortCut();
            confirm ? editor->accept() : editor->reject();
        });
        EXPECT_EQ(TfrmActionShortcuts::Execute(list, true), confirm);
        // Both rounds clear the shortcut in the editor; only the accepted one carries that over to
        // the action.
        EXPECT_EQ(find->shortcut().isEmpty(), confirm);
    }
}

TEST(ChangeShortCut, ShowsNoneForAnEmptyShortcut) {
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<TfrmChangeShortCut*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), U("Сочетание клавиш"));
        EXPECT_EQ(dialog->OldHotkey()->text(), NoShortCutText);
        EXPECT_FALSE(dialog->OldHotkey()->isEnabled());
        // The text holds two key strokes, Alt+F4 followed by Ctrl+Q, and the field must keep the
        // first alone.
        dialog->NewHotKey()->setKeySequence(QKeySequence(QStringLiteral("Alt+F4, Ctrl+Q")));
        EXPECT_EQ(dialog->NewHotKey()->keySequence(), QKeySequence(QStringLiteral("Alt+F4")));
        dialog->accept();
    });
    // The same string is both input and result: empty, it makes the dialog show the "none" text,
    // and after OK it holds the new shortcut.
    QString text;
    EXPECT_TRUE(TfrmChangeShortCut::Execute(text));
    EXPECT_EQ(text, QStringLiteral("Alt+F4"));
}

} // namespace
