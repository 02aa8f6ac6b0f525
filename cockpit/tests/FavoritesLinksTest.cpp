// What a favourite holds: a link to a catalog node (its definition, where it points and its type's
// name), a module run by name with its parameters, and the module name kept for a file.

#include <FavoritesLinks.h>

#include <catalog/QzContentNodes.h>
#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleIntf.h>
#include <corelib/QzParams.h>
#include <modkit/QzRunner.h>
#include <support/ModKitFakes.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Decodes explicitly as UTF-8, so the Cyrillic literals depend on the compiler emitting them in
// that encoding.
QString S(const char* text) {
    return QString::fromUtf8(text);
}

TEST(FavoritesLinks, AFavouriteOfANodeKeepsItsOwnNameAndPointsToTheNode) {
    // Shop and favourites are separate trees with their own roots, so a link storing the wrong
    // contents ID would be noticed.
    TQzContents shop;
    TCustomQzDocumentNode* sale =
        shop.GetRootNode()->AddModule(nullptr, S("Продажи"), S("по дням"), drmModal);
    sale->SetModuleName(S("sale.pas"));
    sale->SetHelpReference(S("shop.chm,sale"));
    TQzContents favourites;
    // The cast, and the one to TQzFavNode below, rely on the class handed to AddDocumentNode
    // deciding which type of node is created.
    auto* link = static_cast<TCustomQzDocumentNode*>(favourites.GetRootNode()->AddDocumentNode(
        nullptr, &TQzFavNode::StaticClass(), S("Мои продажи"), QString()));
    // Taken before linking, so that an ID overwritten by LinkFavorite would show.
    const TGUID own = link->ID();
    LinkFavorite(*link, *sale);
    EXPECT_EQ(link->GetText(), S("Мои продажи"));
    EXPECT_EQ(link->ID(), own);
    EXPECT_EQ(link->GetModuleName(), S("sale.pas"));
    EXPECT_EQ(link->GetHelpReference(), S("shop.chm,sale"));
    EXPECT_EQ(link->GetRunMode(), drmModal);
    auto* fav = static_cast<TQzFavNode*>(link);
    // A link finds its target by two IDs: the node's own and that of the root of the tree holding
    // it.
    EXPECT_EQ(fav->GetNodeID(), sale->ID());
    EXPECT_EQ(fav->GetContentsID(), shop.GetRootNode()->ID());

    // A favourite of a favourite points where the first one points.
    auto* second = static_cast<TQzFavNode*>(favourites.GetRootNode()->AddDocumentNode(
        nullptr, &TQzFavNode::StaticClass(), S("Копия"), QString()));
    // The source is itself a favourite, yet the IDs expected are those of sale: a chain of links
    // collapses to one step.
    LinkFavorite(*second, *fav);
    EXPECT_EQ(second->GetNodeID(), sale->ID());
    EXPECT_EQ(second->GetContentsID(), shop.GetRootNode()->ID());
    EXPECT_EQ(second->GetText(), S("Копия"));
}

TEST(FavoritesLinks, AFavouriteOfAModuleRunsItWithItsParameters) {
    TQzContents shop;
    TCustomQzDocumentNode* sale =
        shop.GetRootNode()->AddModule(nullptr, S("Продажи"), QString(), drmMDIChild);
    TQzContents favourites;
    TParams params;
    params.CreateParam(TFieldType::ftString, S("Склад"), TParamType::ptInput)->SetAsString(S("Главный"));
    auto* link = static_cast<TQzFavNode*>(favourites.GetRootNode()->AddDocumentNode(
        nullptr, &TQzFavNode::StaticClass(), S("Продажи"), QString()));
    // No module name was set on sale here, so "sale.pas" can come only from the argument, while
    // both IDs come from sale.
    FillFavoriteFromModule(*link, S("sale.pas"), params, sale);
    EXPECT_EQ(link->GetModuleName(), S("sale.pas"));
    // ASSERT stops the test here, because the next line reads item 0 and needs it to exist.
    ASSERT_EQ(link->Params()->Count(), 1);
    EXPECT_EQ(link->Params()->Items(0)->Value().ToString(), S("Главный"));
    EXPECT_EQ(link->GetNodeID(), sale->ID());
    EXPECT_EQ(link->GetContentsID(), shop.GetRootNode()->ID());

    // A module favourite names what to run and points nowhere.
    auto* module = favourites.GetRootNode()->AddModule(nullptr, S("Заметки"), QString(), drmMDIChild);
    FillFavoriteFromModule(*module, S("/opt/notes.pas"), TParams(), nullptr);
    EXPECT_EQ(module->GetModuleName(), S("/opt/notes.pas"));
}

TEST(FavoritesLinks, AFileFromTheRunnersFolderIsKeptByItsBareName) {
    // No file is ever created in this folder, so the results must follow from the paths alone.
    QTemporaryDir units;
    TestRunner scripts(S(".pas"));
    scripts.defaultPath = units.path() + u'/';
    // The registry outlives this test and the runner is a local, hence the unregistering at the
    // end; the checks between are EXPECTs, so a failed one still reaches it.
    RegisterModuleRunner(&scripts, scripts.Extensions());
    const QString inFolder = units.filePath(S("sale.pas"));
    EXPECT_EQ(ModuleNameForFile(inFolder), S("sale.pas"));
    scripts.defaultPath = units.path().toUpper() + u'/'; // folders compare ignoring case
    EXPECT_EQ(ModuleNameForFile(inFolder), S("sale.pas"));
    // Same file name but outside the runner's folder: the full path is kept, as the bare name
    // would lose where the file is.
    EXPECT_EQ(ModuleNameForFile(S("/elsewhere/sale.pas")), S("/elsewhere/sale.pas"));
    // The folder matches here, so only the extension without a registered runner keeps the path
    // whole.
    EXPECT_EQ(ModuleNameForFile(units.filePath(S("notes.txt"))), units.filePath(S("notes.txt")))
        << "no runner for it";
    UnRegisterModuleRunner(&scripts);
}

} // namespace
