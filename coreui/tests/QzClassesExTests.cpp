// User events bound to the console's event codes, and the pictures of the document types.

#include "coreui/QzClassesEx.h"
#include "coreui/QzImageList.h"

#include "support/FakeConsole.h"

#include <corelib/BitmapResources.h>
#include <corelib/Components.h>
#include <corelib/ConsoleIntf.h>

#include <gtest/gtest.h>

namespace {

// A form's listener of the console: hands user events to its collection.
class EventsForm : public TObject, public virtual IConsoleEvents {
public:
    TQzUserEvents events{nullptr};

    // `params` and `handled` are passed on by reference, so what an item changes travels back to
    // the sender of the event.
    void UserEventExecute(TObject* sender, quint32 event, Variant& params, bool& handled) override {
        events.NotifyUserEvents(sender, event, params, handled);
    }
    // Required by the interface; these tests have no use for it.
    void NotifyCustomizingForm(TObject*, bool) override {}
};

// Adds an item that logs "name:sender name:params" and then overwrites the parameters with
// "ответ", so the log shows what the item before it left behind. The handler keeps a reference to
// `log`, which must therefore outlive any event sent to the item.
TQzUserEventItem* AddItem(TQzUserEvents& events, const QString& name, QStringList& log, bool handles) {
    TQzUserEventItem* item = events.Add();
    item->SetName(name);
    item->OnExecute = [&log, handles, name](TQzUserEventItem* sender, TObject*, Variant& params,
                                            bool& handled) {
        log << name + QLatin1Char(':') + sender->Name() + QLatin1Char(':') + params.ToString();
        params = Variant(QStringLiteral("ответ"));
        handled = handles;
    };
    return item;
}

// Codes belong to names regardless of case. Items 0 and 2 share code 1, "Печать" gets 2 and the
// nameless item 0. The event runs item 0, which doesn't handle it, then item 2, which does, so
// item 3 of the same name is not reached.
TEST(UserEvents, EventsSentThroughTheConsoleReachTheBoundItemsUntilOneHandlesThem) {
    ConsoleScope scope;
    auto form = std::make_shared<EventsForm>();
    scope.console->AddHooker(form);
    QStringList log;
    AddItem(form->events, QStringLiteral("Пересчёт"), log, false);
    AddItem(form->events, QStringLiteral("Печать"), log, false);
    AddItem(form->events, QStringLiteral("пересчёт"), log, true);
    AddItem(form->events, QStringLiteral("ПЕРЕСЧЁТ"), log, true);
    AddItem(form->events, QString(), log, true);
    form->events.RegisterUserEvents();
    EXPECT_EQ(form->events.Items(0)->EventID(), 1u);
    EXPECT_EQ(form->events.Items(1)->EventID(), 2u);
    EXPECT_EQ(form->events.Items(2)->EventID(), 1u);
    EXPECT_EQ(form->events.Items(4)->EventID(), 0u);

    Variant params(QStringLiteral("вопрос"));
    EXPECT_TRUE(SendUserEventEx(nullptr, QStringLiteral("ПЕРЕСЧЁТ"), params));
    // The second entry ends in "ответ", not "вопрос": the items share one parameter and see each
    // other's changes.
    EXPECT_EQ(log, (QStringList{QStringLiteral("Пересчёт:Пересчёт:вопрос"),
                                QStringLiteral("пересчёт:пересчёт:ответ")}));
    EXPECT_EQ(params.ToString(), QStringLiteral("ответ"));

    // The code 0 is never sent for an item without a name.
    log.clear();
    bool handled = false;
    // Called directly, past the console, with the very code the nameless item has. It must still
    // not run, although its handler would report the event as handled.
    form->events.NotifyUserEvents(nullptr, 0, params, handled);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(handled);
    scope.console->RemoveHooker(form);
}

// There is no ConsoleScope here, so registering yields the code 0, and sending 1 finds no item to
// match.
TEST(UserEvents, OutsideTheConsoleNoItemGetsACodeOrRuns) {
    QStringList log;
    TQzUserEvents events(nullptr);
    AddItem(events, QStringLiteral("Пересчёт"), log, true);
    events.RegisterUserEvents();
    EXPECT_EQ(events.Items(0)->GetEventID(), 0u);
    Variant params;
    bool handled = false;
    events.NotifyUserEvents(nullptr, 1, params, handled);
    EXPECT_TRUE(log.isEmpty());
}

// The code is fetched when asked for, not when the item is added: "Второе" is registered after the
// item yet takes code 1, leaving 2 for "Первое". Renaming discards the fetched code, and the next
// request finds the existing 1.
TEST(UserEvents, ARenamedItemAsksForTheCodeOfItsNewName) {
    ConsoleScope scope;
    TQzUserEvents events(nullptr);
    QStringList log;
    TQzUserEventItem* item = AddItem(events, QStringLiteral("Первое"), log, true);
    RegisterUserEvent(QStringLiteral("Второе"));
    EXPECT_EQ(item->GetEventID(), 2u);
    item->SetName(QStringLiteral("Второе"));
    EXPECT_EQ(item->GetEventID(), 1u);
}

// The second collection is given another collection as its owner. That is no component, so Owner()
// answers null.
TEST(UserEvents, TheOwnerIsAComponentOrNothing) {
    TComponentPtr<TComponent> form(new TComponent);
    TQzUserEvents owned(form.get());
    EXPECT_EQ(owned.Owner(), form.get());
    TQzUserEvents orphan(&owned);
    EXPECT_EQ(orphan.Owner(), nullptr);
}

TEST(DocTypes, TheBuiltInTypesAreRegisteredOnceInTheirOrder) {
    const std::pair<const char*, const char*> expected[] = {
        {"dtDefault", "Qz_NORMALVIEW"},   {"dtFastReport", "Qz_REPORT"},
        {"dtDCube", "Qz_DCUBE"},          {"dtTeeChart", "Qz_PIECHART"},
        {"dtWebModule", "Qz_HTML"},       {"rkUnknown", "Qz_DBSOURCES"},
        {"rkXLReport", "Qz_EXCEL"},       {"rkOrgChart", "Qz_ORGCHART"},
        {"mdtTable", "Qz_FORM"},          {"mdtView", "Qz_SQLVIEW"},
        {"mdtInsert", "Qz_SQLPROCEDURE"}, {"mdtExternalView", "Qz_SQLEXTVIEW"},
    };
    const TConsoleDocTypes& types = ConsoleDocTypes();
    // Other types may stand before or after the built-in ones, so the twelve are checked relative
    // to the place of the first.
    const int first = types.IndexOf(QStringLiteral("dtDefault"));
    ASSERT_GE(first, 0);
    ASSERT_GE(types.Count(), first + 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(types.Name(first + i), QLatin1String(expected[i].first));
        EXPECT_EQ(types.Bitmap(first + i), FindBitmapResource(QLatin1String(expected[i].second))) << i;
    }
    // A second registration would show up as another "dtDefault" further on.
    for (int i = first + 1; i < types.Count(); ++i)
        EXPECT_NE(types.Name(i), QStringLiteral("dtDefault"));
}

// The result is an index in the image list, not a number of types. With plain folders it is 3. In
// `all` one picture is already there and five folder pictures follow at 1 to 5, so the types begin
// at 6.
TEST(DocTypes, FoldersComeFirstAndTheResultIsTheFirstDocumentType) {
    TCustomImageList images;
    const int docTypes = ConsoleDocTypes().Count();
    EXPECT_EQ(AddDocTypeImages(images, true, false), 3);
    EXPECT_EQ(images.Count(), 3 + docTypes);

    // Holds the expected pictures, added through AddBitmapToImageList so that they can be compared
    // with the stored form and not with the raw bitmap.
    TCustomImageList masked;
    AddBitmapToImageList(masked, FindBitmapResource(QStringLiteral("Qz_FOLDERUP")));
    AddBitmapToImageList(masked, FindBitmapResource(QStringLiteral("Qz_NETFOLDEROPENED")));
    AddBitmapToImageList(masked, ConsoleDocTypes().Bitmap(0));
    EXPECT_EQ(images.Image(2), masked.Image(0));

    TCustomImageList all;
    all.Add(QImage());
    EXPECT_EQ(AddDocTypeImages(all, true, true), 6);
    EXPECT_EQ(all.Image(5), masked.Image(1));
    EXPECT_EQ(all.Image(6), masked.Image(2));

    TCustomImageList none;
    EXPECT_EQ(AddDocTypeImages(none, false, false), 0);
    EXPECT_EQ(none.Count(), docTypes);
}

// A type's picture is found at `first` plus the type's index. Were the empty picture left out,
// "TAfterBlank" would land one place too early.
TEST(DocTypes, AnEmptyPictureKeepsItsPlaceSoLaterTypesKeepTheirs) {
    TConsoleDocTypes& types = ConsoleDocTypes();
    const int blank = types.Add(QStringLiteral("TBlankDoc"), QImage());
    const int after = types.Add(QStringLiteral("TAfterBlank"), FindBitmapResource(QStringLiteral("Qz_HELP")));
    TCustomImageList images;
    const int first = AddDocTypeImages(images, false, false);
    TCustomImageList help;
    AddBitmapToImageList(help, FindBitmapResource(QStringLiteral("Qz_HELP")));
    EXPECT_EQ(images.Image(first + after), help.Image(0));
    // The list is shared by the program, so both types are taken out again. The later one goes
    // first, since deleting `blank` would shift the index held in `after`.
    types.Delete(after);
    types.Delete(blank);
}

} // namespace
