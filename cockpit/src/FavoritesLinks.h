#pragma once
// What a favourite holds. A favourite of a catalog node (TQzFavNode) keeps the node's
// definition and points to it by the node's ID and its catalog root's ID, with the name of its
// document type for the picture; a favourite of a file or an address (TQzModuleNode) names what
// to run. The dialogs that let the user name and place a favourite are the console's favourites
// dialogs; the pages reach them through FavoritesDialogs, which stays empty (no command then)
// until the console's main window installs them.

#include <QString>
#include <functional>

class TClassInfo;
class TCustomQzContents;
class TCustomQzDocumentNode;
class TCustomQzNode;
class TParams;

struct TFavoritesDialogs {
    // The document properties dialog: true on OK, with `title` and `file` as the user left them.
    std::function<bool(const QString& caption, QString& title, QString& file, const QString& filter)>
        documentProps;
    // The add-to-favourites dialog: the node of `nodeClass` titled `title` that the user placed in
    // `catalog` (starting at `focused`), nullptr when cancelled.
    std::function<TCustomQzDocumentNode*(const QString& title, TCustomQzContents& catalog,
                                         const TClassInfo& nodeClass, TCustomQzNode* focused)>
        addToFavorites;
};
TFavoritesDialogs& FavoritesDialogs();

// `favourite` becomes a copy of `node` that keeps its own text and ID; unless `node` is a
// favourite itself, it points to `node` and names its document type.
void LinkFavorite(TCustomQzDocumentNode& favourite, const TCustomQzDocumentNode& node);
// `favourite` runs the module `moduleName` with `params`; a favourite node also points to the
// catalog node `runNode` the module was run from (and names its type when it is a document).
void FillFavoriteFromModule(TCustomQzDocumentNode& favourite, const QString& moduleName,
                            const TParams& params, TCustomQzNode* runNode);
// The module name a file favourite stores: the bare file name when a runner supports the file
// and the file lies in that runner's default folder (compared ignoring case), else the file.
QString ModuleNameForFile(const QString& file);
