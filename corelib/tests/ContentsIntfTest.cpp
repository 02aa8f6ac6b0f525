/*
 * Tests the functions and iterators that reach the console through the global ContentsInterface,
 * and the shared list of items for adding documents. ConsoleScope puts a fake console in place and
 * gives access to its log, so a test first registers modules or groups and then compares results
 * and log entries. Tests that begin without a console rely on none being left installed by an
 * earlier one.
 */
#include "support/FakeConsole.h"

#include <corelib/BitmapResources.h>
#include <corelib/ContentsIntf.h>

#include <gtest/gtest.h>

namespace {

const QString DocumentID = QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662DA}");

// The scope is opened halfway, so the first calls run without a console and the rest fail on the
// identifier alone.
TEST(RunDocument, NilForABadIdentifierOrWithoutConsole) {
    ASSERT_FALSE(ContentsInterface);
    EXPECT_EQ(RunDocument(DocumentID, nullptr), nullptr);
    EXPECT_NO_THROW(RunConsoleModule(QStringLiteral("report.frf"), {}, drmModal, nullptr));

    ConsoleScope scope;
    // The bad identifiers are an empty one, one without braces, one with a last group of 10 digits
    // instead of 12, and plain text.
    for (const QString& bad :
         {QString(), QStringLiteral("6B29FC40-CA47-1067-B31D-00DD010662DA"),
          QStringLiteral("{6B29FC40-CA47-1067-B31D-00DD010662}"), QStringLiteral("Отчёт")}) {
        EXPECT_EQ(RunDocument(bad, nullptr), nullptr) << bad.toStdString();
    }
    // An empty log proves that bad identifiers are turned away before the console is asked.
    EXPECT_TRUE(scope.log.isEmpty());
}

TEST(RunDocument, RunsTheNodeThroughTheConsoleAndAnswersTheModuleObject) {
    ConsoleScope scope;
    auto module = std::make_shared<FakeModule>(scope.log, QStringLiteral("doc"));
    scope.console->documents.insert(DocumentID, module);

    // The identifier is passed in lower case but found and logged in upper case, so it is parsed
    // and written anew rather than handed on as text.
    EXPECT_EQ(RunDocument(DocumentID.toLower(), nullptr), module.get());
    // A well-formed identifier with no registered document also gives null.
    EXPECT_EQ(RunDocument(QStringLiteral("{00000000-0000-0000-0000-000000000001}"), nullptr), nullptr);
    const QString noCatalog = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
    // The two-argument arg fills %1 and %2 in one pass; the later calls fill the lowest marker
    // left.
    EXPECT_EQ(scope.log.first(), QStringLiteral("contents.run %1 %2 %3 %4")
                                     .arg(DocumentID, noCatalog)
                                     .arg(int(mfsDefault))
                                     .arg(int(rpmAssignValues)));
}

TEST(RunConsoleModule, ForwardsAndLetsTheConsoleErrorThrough) {
    ConsoleScope scope;
    scope.console->runners.insert(QStringLiteral("report.frf"),
                                  std::make_shared<FakeModule>(scope.log, "report"));
    RunConsoleModule(QStringLiteral("report.frf"), QStringLiteral("Отчёт"), drmModal, nullptr);
    EXPECT_EQ(scope.log, QStringList({"contents.module report.frf 1"}));
    // The message is compared by hand because EXPECT_THROW checks only the type. It quotes the
    // caption, as the module name is empty here.
    try {
        RunConsoleModule(QString(), QStringLiteral("Сводка"), drmNormal, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral(
                      "Ошибка запуска \"Сводка\"! Не зарегистрирован модуль запуска для данного модуля!"));
    }
}

TEST(ContentsIterators, WalkGroupsAndTheirPagesInOrder) {
    EXPECT_FALSE(TContentsGroupIterator().HasNextItem());
    EXPECT_FALSE(TContentsPageIterator().HasNextItem());

    ConsoleScope scope;
    auto documents = std::make_shared<FakeGroup>(QStringLiteral("Документы"));
    auto reports = std::make_shared<FakeGroup>(QStringLiteral("Отчёты"));
    documents->AddPage(std::make_shared<FakePage>(QStringLiteral("Склад")), false);
    documents->AddPage(std::make_shared<FakePage>(QStringLiteral("Касса")), false);
    ContentsInterface->AddGroup(documents);
    ContentsInterface->AddGroup(reports);

    QStringList groups;
    // The loop has no increment, since the iterator moves on within its own calls.
    for (TContentsGroupIterator it; it.HasNextItem();)
        groups << it.Item()->GetCaption();
    EXPECT_EQ(groups, QStringList({"Документы", "Отчёты"}));

    TContentsPageIterator pages;
    QStringList captions;
    while (pages.HasNextItem())
        captions << pages.Item()->GetCaption();
    EXPECT_EQ(captions, QStringList({"Склад", "Касса"}));
    EXPECT_FALSE(pages.HasNextItem());
    // Initialize rewinds a finished iterator so that it can be used again.
    pages.Initialize();
    EXPECT_TRUE(pages.HasNextItem());
}

// A minimal item whose overrides do nothing and answer false; the tests look only at its hint, its
// glyph and its place in the list.
class AddDocItem : public TCustomAddDocMenuItem {
public:
    using TCustomAddDocMenuItem::TCustomAddDocMenuItem;
    bool AddDocument(TCustomQzNode*, TCustomQzNode*&) override { return false; }
    bool EditNode(TCustomQzNode*) override { return false; }
    bool CanEditNode(TCustomQzNode*) override { return false; }
};

TEST(AddDocMenuItems, AnItemIsListedOnce) {
    const auto& items = AddDocMenuItems();
    // The list is shared and may already hold items, so counts are compared with this starting
    // value and both items are removed at the end.
    const int before = items->GetCount();
    auto scenario =
        std::make_shared<AddDocItem>(QStringLiteral("Сценарий"), QStringLiteral("Новый сценарий"));
    auto view = std::make_shared<AddDocItem>(QStringLiteral("Представление"), QString());
    const int index = items->Add(scenario);
    EXPECT_EQ(items->Add(view), index + 1);
    // Adding an item again returns its existing index and leaves the count unchanged.
    EXPECT_EQ(items->Add(scenario), index);
    EXPECT_EQ(items->GetCount(), before + 2);
    EXPECT_EQ(items->GetItem(index)->GetHint(), QStringLiteral("Новый сценарий"));
    EXPECT_EQ(items->Remove(scenario), index);
    EXPECT_EQ(items->Remove(scenario), -1);
    items->Remove(view);
    EXPECT_EQ(items->GetCount(), before);
}

TEST(AddDocMenuItems, GlyphComesFromTheModulesPictures) {
    // Only the address is used, as the module argument.
    int module = 0;
    EXPECT_TRUE(AddDocItem(QStringLiteral("Папка"), &module, QString(), QString()).GetGlyph().isNull());
    EXPECT_EQ(
        AddDocItem(QStringLiteral("Папка"), &module, QStringLiteral("Qz_NEWFOLDER"), QString()).GetGlyph(),
        FindBitmapResource(QStringLiteral("Qz_NEWFOLDER")));
    // A new QImage has uninitialized pixels, so it is filled before being compared.
    QImage glyph(3, 3, QImage::Format_ARGB32);
    glyph.fill(Qt::red);
    EXPECT_EQ(AddDocItem(QStringLiteral("Форма"), QString(), glyph).GetGlyph(), glyph);
    // An empty picture name means no glyph, but an unknown name throws as soon as the item is
    // constructed.
    EXPECT_THROW(AddDocItem(QStringLiteral("Форма"), &module, QStringLiteral("TQzNoSuchPicture"), QString()),
                 EResNotFound);
}

} // namespace
