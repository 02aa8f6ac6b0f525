#pragma once
// The console's own navigation group "Приложения" and what fills it:
//
//   applications   one page per catalog the server lets the user open, in the server's order or,
//                  when the server description's key "AllowedContents" (servers file) names some,
//                  in the key's order and only those the server offers; their files feed the
//                  application file list the catalog services keep up to date
//   favourites     "Избранное": a catalog file of the user's own links (to catalog nodes, or to
//                  files and addresses run directly), one file per server description, "<server
//                  description>.fvr" in the user's own folder, so that links made on one server
//                  never show on another
//
// Main thread only.

#include <catalog/QzContents.h>
#include <catalog/QzFileList.h>
#include <catalogui/AllowedContents.h>
#include <catalogui/ContentsClasses.h>

#include <QString>
#include <QStringList>
#include <memory>

// The favourites file of a server description: "<name>.fvr" in the folder of the user's layout
// file (common path 2). Characters
// a file name cannot hold ("/", "\\", NUL) become "_" so the file stays in that folder.
QString FavoritesFileName(const QString& serverName);

// Fills `files` anew from the catalog file nodes at the top of `programs`: for every registered
// runner with extensions, each node's unit files of those extensions; then each node's report
// files (".xls", ".rtf", ".doc"). Each entry keeps its flags and folder kind.
void FillApplicationFiles(const TQzContents& programs, TQzFileList& files);

// The key of the catalog that holds the applications' pages.
inline constexpr TGUID cProgramsTreeContentsID = TGUID::Parse("{E50901DE-F9EE-40E9-96C7-02537784FAD3}");
inline const QString ProgramsGroupCaption = QStringLiteral("Приложения");
inline const QString ProgramsGroupID = QStringLiteral("ProgramsGroup");
inline const QString FavoritesPageCaption = QStringLiteral("Избранное");
inline const QString FavoritesPageID = QStringLiteral("{CF4F8436-F334-46C3-8965-A8A21F61F152}");

// One page per allowed catalog, each a catalog file node of the producer's own catalog.
class TProgramsProducer : public TCustomSingleGroupProducer {
public:
    TProgramsProducer();

    // For its own group: the catalog emptied, the allowed catalogs fetched from the server (one
    // that fails is skipped), a page for each, then the application file list.
    void InitPages(const std::shared_ptr<IContentsGroup>& group) override;
    // A change of the catalog's own root is handled here: nothing is written back.
    void SaveChanges(TCustomQzNode* node, bool& handled) override;

    TQzContents& Catalog() noexcept { return m_catalog; }

private:
    TQzContents m_catalog;
};

// "Избранное": the favourites file of the session's server description.
class TFavoritiesContentsPage : public TContentsFilePage {
public:
    TFavoritiesContentsPage();

    // The file loaded (or made), then both catalog icons cleared.
    void CheckFile() override;
    // After the tree page's own handling, while this page is active: actAddFile adds a module
    // favourite for a file the user names (in the focused folder, or beside a focused module),
    // actNodeProps edits the focused module favourite's title and file.
    void ActionExecute(TConsoleAction action, Variant& params, bool& handled) override;

    // The focused node while the frame shows this page; nullptr otherwise.
    TCustomQzNode* FocusedNode();
    // Saves the page and, when it is the active page, shows and focuses `node`.
    void ShowAdded(TCustomQzNode* node);

private:
    void AddFile();
    void EditModuleProps(TCustomQzDocumentNode* node);
};

class TFavoritiesPageProducer : public TCustomSingleGroupProducer {
public:
    TFavoritiesPageProducer();

    // For its own group and only while connected: the page over the description's file.
    void InitPages(const std::shared_ptr<IContentsGroup>& group) override;

    // The favourites page of the group "Приложения"; nullptr while there is none.
    std::shared_ptr<TFavoritiesContentsPage> Page() const;

    // Console action 51 without a node: the active window of the history becomes a favourite (a
    // link to its catalog node when it was run from one, else the module by name), with the
    // title and parameters the module gives; nothing without an active window or a page.
    void AddActiveWindow();
    // Console action 51 with a document node: a link to it.
    void AddNode(TCustomQzDocumentNode* node);
};
