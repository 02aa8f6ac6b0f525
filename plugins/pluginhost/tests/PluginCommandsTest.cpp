// A plug-in outside the console: nothing registered, nothing bound, and the collections' bounds.

#include <corelib/Persistent.h>
#include <pluginhost/ContentsFormPlugin.h>

#include <gtest/gtest.h>

namespace {

TEST(PluginCommands, OutsideTheConsoleNothingIsRegisteredOrBound) {
    ASSERT_EQ(ConsoleInterface, nullptr);
    ASSERT_EQ(ContentsInterface, nullptr);
    auto plugin = CreateConsolePlugin<TQzContentsFormPlugin>();
    TQzPluginCommand* own = plugin->Commands().Add();
    own->Name = QStringLiteral("actOwn");
    TQzPluginCommand* props = plugin->Commands().Add();
    props->Name = QStringLiteral("ActNodeProps");

    // Named after a catalog action, a page plug-in's command knows it from the pane's own table.
    EXPECT_EQ(props->CatalogActionCode(), 10);
    EXPECT_EQ(own->CatalogActionCode(), -1);
    EXPECT_EQ(own->ActionKind(), cakNone);
    EXPECT_EQ(own->ActionID(), -1);
    EXPECT_EQ(plugin->Commands().CommandByActionID(10), nullptr);
    EXPECT_EQ(plugin->GetCommandNames(QStringLiteral("actown")), own);
    EXPECT_EQ(plugin->Pages().GetActivePageItem(), nullptr);
    EXPECT_THROW(plugin->Commands().GetItem(2), EListError);
    EXPECT_THROW(plugin->Pages().GetItem(0), EListError);

    // A plain plug-in's commands never stand for catalog actions.
    TQzPluginCommands plain;
    TQzPluginCommand* addFolder = plain.Add();
    addFolder->Name = QStringLiteral("actAddFolder");
    EXPECT_EQ(addFolder->CatalogActionCode(), -1);
}

} // namespace
