// The view wizard's doors without a server: what the user is told, and the add-document item.

#include "viewdesign/AddDbReportWizard.h"
#include "viewdesign/PanorelAddDocMenuItem.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <catalog/QzReportTree.h>
#include <corelib/QzIniFiles.h>
#include <coreui/QzDialogAnswers.h>
#include <variant/Exceptions.h>
#include <viewrun/RepNodeModuleRunner.h>

#include <gtest/gtest.h>

// Runs the wizard on an empty catalog, with a handler answering its dialogs, and checks that the
// refusal shows in the result while the node reference and the catalog stay empty.
TEST(ViewWizard, WithoutTheApplicationServerTheUserIsWarnedAndNothingChanges) {
    QStringList boxes;
    // The handler writes into boxes by reference, so boxes is declared first and outlives the
    // scope.
    TQzDialogAnswerScope answers([&boxes](const TQzDialogRequest& request) {
        boxes << request.Text;
        return TQzDialogAnswer::Enter();
    });
    TQzContents contents;
    TQzReportNode* node = nullptr;
    EXPECT_FALSE(TfrmAddDbReportWizard::Execute(contents.GetRootNode(), node));
    EXPECT_EQ(node, nullptr);
    // Comparing whole lists also fails on a second box or on none.
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Эта операция требует подключения к серверу приложений.")});
    EXPECT_EQ(contents.GetFirst(), nullptr);
}

TEST(ViewWizard, TheAddDocumentItemEditsViewsOnlyAndNeedsAContentParent) {
    TPanorelAddDocMenuItem item{QImage()};
    EXPECT_EQ(item.GetCaption(), QStringLiteral("Представление"));
    EXPECT_TRUE(item.GetHint().isEmpty());
    TQzContents contents;
    TQzContentsRootNode* root = contents.GetRootNode();
    TCustomQzDocumentNode* view =
        root->AddDocumentNode(nullptr, &TQzReportNode::StaticClass(), QStringLiteral("Вид"), QString());
    // A module is a document node too, so its refusal below shows that being a document is not
    // enough.
    TCustomQzDocumentNode* module =
        root->AddModule(nullptr, QStringLiteral("Модуль"), QString(), drmMDIChild);
    EXPECT_TRUE(item.CanEditNode(view));
    EXPECT_FALSE(item.CanEditNode(module));
    EXPECT_FALSE(item.CanEditNode(root));
    TCustomQzNode* created = nullptr;
    // A null parent ends in an exception, not in a false result.
    EXPECT_THROW(item.AddDocument(nullptr, created), EInvalidCast);
    EXPECT_FALSE(item.EditNode(module));
}

TEST(ViewWizard, ThePackageInstallsBothDoorsAndTakesThemAway) {
    // Reads the registered items afresh on each call, so one lambda serves before and after
    // unloading.
    const auto itemCaptions = [] {
        QStringList captions;
        for (int i = 0; i < AddDocMenuItems()->GetCount(); ++i)
            captions << AddDocMenuItems()->GetItem(i)->GetCaption();
        return captions;
    };
    void* handle = LoadPackage(QStringLiteral(VIEWDESIGN_PACKAGE));
    // A failed load ends the test here, since the later lines need the handle.
    ASSERT_TRUE(handle);
    EXPECT_EQ(GetPackageDescription(handle), QStringLiteral("Редактор представлений"));
    EXPECT_TRUE(itemCaptions().contains(QStringLiteral("Представление")));
    EXPECT_NE(PanorelPropsDialog, nullptr);
    EXPECT_NE(ViewRunner(), nullptr);
    // Unloading must undo what loading installed: the menu item, the properties dialog and the
    // runner.
    UnloadPackage(handle);
    EXPECT_FALSE(itemCaptions().contains(QStringLiteral("Представление")));
    EXPECT_EQ(PanorelPropsDialog, nullptr);
    EXPECT_EQ(ViewRunner(), nullptr);
}
