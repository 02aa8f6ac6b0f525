/*
 * Pins down how the button collection of a dialog behaves: the values each standard type brings,
 * the limit on the count, which item holds a mark, and how indexes map when items are hidden. Each
 * test builds its own TQzButtonItems, so none depends on another.
 */
#include "coreui/ModalResults.h"
#include "coreui/QzBtnsPnl.h"

#include <variant/Exceptions.h>

#include <gtest/gtest.h>

namespace {

TEST(ButtonItems, StandardButtonsCarryTheirCaptionResultAndFlags) {
    struct Case {
        TQzButtonType type;
        const char* caption;
        int modalResult;
        bool isDefault;
        bool isCancel;
    };
    const Case cases[] = {
        {btNone, "(пусто)", mrNone, false, false},
        {btYes, "Да", mrYes, true, false},
        {btNo, "Нет", mrNo, false, true},
        {btOk, "OK", mrOk, true, false},
        {btCancel, "Отмена", mrCancel, false, true},
        {btApply, "Применить", mrNone, false, false},
        {btAbort, "Прервать", mrAbort, false, false},
        {btRetry, "Повторить", mrRetry, false, false},
        {btIgnore, "Игнорировать", 5, false, false},
        {btClose, "Закрыть", 11, true, false},
        {btContinue, "Продолжить", 12, false, false},
        {btHelp, "Справка", mrNone, false, false},
    };
    for (const Case& c : cases) {
        TQzButtonItems items;
        const TQzButtonItem* item = items.Add(c.type);
        // Names the row in a failure message, since the checks share the same lines for the whole
        // table.
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(item->Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(item->ModalResult(), c.modalResult);
        EXPECT_EQ(item->Default(), c.isDefault);
        EXPECT_EQ(item->Cancel(), c.isCancel);
    }
    EXPECT_EQ(cQzBtnCaptions[btOk], QStringLiteral("OK")); // Latin letters
}

TEST(ButtonItems, TheTwentyFirstButtonIsRefused) {
    TQzButtonItems items;
    for (int i = 0; i < 20; ++i)
        items.Add();
    try {
        items.Add(btOk);
        // FAIL returns from the test without throwing, so the handler below sees only what Add
        // throws.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Too many buttons ( >= 20)"));
    }
    // The refused button must not have been counted.
    EXPECT_EQ(items.Count(), 20);
}

TEST(ButtonItems, CreateButtonsMakesOnlyTheNamedButtonDefault) {
    TQzButtonItems items;
    // btYes is a default button when added alone, but here the named btNo takes that mark from it.
    // btCancel keeps its cancel mark.
    items.CreateButtons({btYes, btNo, btCancel}, btNo);
    ASSERT_EQ(items.Count(), 3);
    EXPECT_FALSE(items[0]->Default());
    EXPECT_TRUE(items[1]->Default());
    EXPECT_TRUE(items[2]->Cancel());

    items.CreateButtons({btYes, btNo}, btOk); // names none of them
    EXPECT_FALSE(items[0]->Default());
    EXPECT_FALSE(items[1]->Default());

    // Item 0 being the default here also shows that each call replaces the earlier buttons: the
    // btYes left from the call above was not one.
    items.CreateButtons({btCancel}, btNone); // a single button always is
    EXPECT_TRUE(items[0]->Default());
}

TEST(ButtonItems, DefaultCancelAndHelpAreHeldByOneItemAtATime) {
    TQzButtonItems items;
    TQzButtonItem* a = items.Add();
    TQzButtonItem* b = items.Add();
    a->SetDefault(true);
    a->SetCancel(true);
    a->SetHelpButton(true);
    // Setting a mark on b has to take it away from a, without a being cleared by hand.
    b->SetDefault(true);
    b->SetCancel(true);
    b->SetHelpButton(true);
    EXPECT_FALSE(a->Default());
    EXPECT_FALSE(a->Cancel());
    EXPECT_FALSE(a->HelpButton());
    EXPECT_TRUE(b->Default() && b->Cancel() && b->HelpButton());
}

TEST(ButtonItems, VisibleIndexesSkipHiddenItems) {
    TQzButtonItems items;
    items.CreateButtons({btYes, btNo, btCancel, btHelp}, btYes);
    // With item 1 hidden, the visible positions 0, 1, 2 stand for the absolute indexes 0, 2, 3. A
    // hidden item or an index out of range maps to -1, or to a null pointer where an item is asked
    // for.
    items[1]->SetVisible(false);
    EXPECT_EQ(items.VisibleCount(), 3);
    EXPECT_EQ(items.GetAbsoluteIndex(1), 2);
    EXPECT_EQ(items.GetAbsoluteIndex(3), -1);
    EXPECT_EQ(items.GetVisibleIndex(1), -1);
    EXPECT_EQ(items.GetVisibleIndex(3), 2);
    EXPECT_EQ(items.GetVisibleIndex(9), -1);
    EXPECT_EQ(items.VisibleItems(2), items[3]);
    EXPECT_EQ(items.VisibleItems(3), nullptr);

    TQzButtonItems other;
    other.Add(btRetry);
    // Visible position 1 is absolute index 2, so the copied caption has to turn up there.
    items.SetVisibleItems(1, *other[0]);
    EXPECT_EQ(items[2]->Caption(), QStringLiteral("Повторить"));
}

TEST(ButtonItems, AssignCopiesEverythingButTheHelpMark) {
    TQzButtonItems source;
    source.SetAutoWidth(true);
    TQzButtonItem* s = source.Add();
    // Nearly every property gets a value other than its default, so one that Assign leaves out
    // shows up below.
    s->SetCaption(QStringLiteral("Меню"));
    s->SetKind(bkDropDown);
    s->SetLeftAlignment(true);
    s->SetVisible(false);
    s->SetEnabled(false);
    s->SetModalResult(mrRetry);
    s->SetTag(42);
    s->SetWidth(90);
    s->SetCancel(true);
    s->SetHelpButton(true);

    TQzButtonItems copy;
    copy.Assign(source);
    // An assertion, because the next line takes item 0 and must not run on an empty collection.
    ASSERT_EQ(copy.Count(), 1);
    const TQzButtonItem* c = copy[0];
    EXPECT_TRUE(copy.AutoWidth());
    EXPECT_EQ(c->Caption(), QStringLiteral("Меню"));
    EXPECT_EQ(c->Kind(), bkDropDown);
    EXPECT_TRUE(c->LeftAlignment());
    EXPECT_FALSE(c->Visible());
    EXPECT_FALSE(c->Enabled());
    EXPECT_EQ(c->ModalResult(), mrRetry);
    EXPECT_EQ(c->Tag(), 42);
    EXPECT_EQ(c->Width(), 90);
    EXPECT_TRUE(c->Cancel());
    EXPECT_FALSE(c->HelpButton());

    // The items are reset in place, so c still points to the same one. The tag is not among the
    // restored properties and stays 42.
    copy.RestoreDefaults();
    EXPECT_EQ(c->Kind(), bkNormal);
    EXPECT_TRUE(c->Visible() && c->Enabled());
    EXPECT_EQ(c->ModalResult(), mrNone);
    EXPECT_EQ(c->Width(), 0);
    EXPECT_EQ(c->Tag(), 42);
}

TEST(ButtonItems, AdditionsRemovalsAndKindChangesAskForNewControls) {
    TQzButtonItems items;
    items.Add();
    EXPECT_TRUE(items.KindsChanged());
    // The flag stays set until it is cleared, so each step clears it first; otherwise an earlier
    // change would hide a missing one. A new caption does not raise it, but a new kind or a
    // removal does.
    items.ClearKindsChanged();
    items[0]->SetCaption(QStringLiteral("x"));
    EXPECT_FALSE(items.KindsChanged());
    items[0]->SetKind(bkDropDown);
    EXPECT_TRUE(items.KindsChanged());
    items.ClearKindsChanged();
    items.Delete(0);
    EXPECT_TRUE(items.KindsChanged());
}

} // namespace
