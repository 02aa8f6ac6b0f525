/*
 * Fills favourites so that they can later find the catalog node or module they stand for.
 * LinkFavorite copies a node's definition and FillFavoriteFromModule stores a module with its
 * parameters; when the favourite is a TQzFavNode, both also record a pair of IDs, node and
 * contents root. ModuleNameForFile shortens a file's path where the runner's default folder
 * already implies it.
 */
#include "FavoritesLinks.h"

#include <catalog/QzContentNodes.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleIntf.h>
#include <modkit/QzRunner.h>

#include <QDir>
#include <QFileInfo>

namespace {

// A type that was never registered leaves the name empty (the favourite shows no picture).
QString DocTypeName(int index) {
    return index >= 0 && index < ConsoleDocTypes().Count() ? ConsoleDocTypes().Name(index) : QString();
}

void PointAt(TQzFavNode& favourite, const TCustomQzDocumentNode& node) {
    const TQzContentsRootNode* root = node.GetContentsRootNode();
    favourite.SetContentsID(root ? root->ID() : TGUID{});
    favourite.SetNodeID(node.ID());
    favourite.SetDocTypeName(DocTypeName(node.GetDocTypeIndex()));
}

// Gives both paths one spelling before they are compared: on Windows "C:\Mod\" and "C:/Mod" both
// become "C:/Mod".
QString FolderOf(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

TFavoritesDialogs& FavoritesDialogs() {
    static TFavoritesDialogs dialogs;
    return dialogs;
}

void LinkFavorite(TCustomQzDocumentNode& favourite, const TCustomQzDocumentNode& node) {
    // Saved first because Assign may overwrite both with the node's own.
    const QString text = favourite.GetText();
    const TGUID id = favourite.ID();
    favourite.Assign(node);
    favourite.SetText(text);
    favourite.SetID(id);
    auto* link = dynamic_cast<TQzFavNode*>(&favourite);
    // For a source that is itself a favourite, PointAt would store that favourite's ID instead of
    // the catalog node's.
    if (link && !dynamic_cast<const TQzFavNode*>(&node)) PointAt(*link, node);
}

void FillFavoriteFromModule(TCustomQzDocumentNode& favourite, const QString& moduleName,
                            const TParams& params, TCustomQzNode* runNode) {
    favourite.SetModuleName(moduleName);
    favourite.SetParams(params);
    auto* link = dynamic_cast<TQzFavNode*>(&favourite);
    auto* node = dynamic_cast<TCustomQzContentNode*>(runNode);
    // The module name and parameters are already set, so a favourite without a catalog node still
    // keeps them.
    if (!link || !node) return;
    const TQzContentsRootNode* root = node->GetContentsRootNode();
    link->SetContentsID(root ? root->ID() : TGUID{});
    link->SetNodeID(node->ID());
    const std::shared_ptr<ContentsIntf::IContents> contents = ContentsInterface;
    // Looks up the IDs just stored; without contents or a matching document, the type name stays
    // unchanged.
    TCustomQzNode* found = contents ? contents->FindNode(link->GetNodeID(), link->GetContentsID()) : nullptr;
    if (const auto* document = dynamic_cast<const TCustomQzDocumentNode*>(found))
        link->SetDocTypeName(DocTypeName(document->GetDocTypeIndex()));
}

QString ModuleNameForFile(const QString& file) {
    TQzRunnerSupportOptions options;
    const std::shared_ptr<IConsoleModuleRunner> runner =
        GetConsoleModuleRunner(file, drmMDIChild, nullptr, options);
    if (!runner) return file;
    const QFileInfo info(file);
    if (FolderOf(info.path()).compare(FolderOf(runner->GetDefaultPath()), Qt::CaseInsensitive) != 0)
        return file;
    return info.fileName();
}
