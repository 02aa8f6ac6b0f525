#pragma once
// THTMLDoc: a static, browsable description of a catalog written into one folder: an index page,
// a list page for each documented kind, a page for every node of those kinds (with a page for
// each field of a table form and for each step of a scenario), the style sheet and the pictures
// the pages use (NodesHolder.h for the kinds, file names and links).
//
//   out/Index.html                       index page of the catalog
//   out/VORNAHTMLDoc.css                 the style sheet
//   out/Images/GOINDEX.gif ... YES.gif   the navigation and yes/no pictures
//   out/Images/ActionType{i}.bmp         picture i of the scenario step kinds (when registered)
//   out/Images/NodeType{i}.bmp           picture i of the catalog's node pictures
//   out/{word}s/                         a folder per kind, made also for an empty kind
//   out/{word}s/Index.html               list page of a documented kind with nodes
//   out/Tables/Table{n}/Index.html, Field{k}.html   a table form and its fields
//   out/Views/View{n}/Index.html
//   out/Macross/Macros{n}/Index.html, Action{k}.html a scenario and its steps
//   out/Procs/Proc{n}.html, out/Modules/Module{n}.html, out/Reports/Report{n}.html
//
// Pages are HTML in code page Windows-1251 made from the template of the resources; every text
// of the catalog is written as text (HtmlText.h). The generator only reads the catalog. Every
// path is the output folder followed by fixed words and numbers: nothing is written outside the
// folder. A file that cannot be written ends the run with EWriteError, and what the run made is
// removed again.

#include "NodesHolder.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QImage;
class TCustomQzActionNode;
class TCustomQzContents;
class TCustomQzContentNode;
class TCustomQzDocumentNode;
class TMDColumnItem;
class TMDTableNode;
class TQzExecActionsNode;

inline const QString HTMLDocIndexFile = QStringLiteral("Index.html");
inline const QString HTMLDocStyleSheet = QStringLiteral("VORNAHTMLDoc.css");

class THTMLDoc {
public:
    // `folder`: the output folder (an empty name raises EWriteError: it would be the current
    // folder of the process).
    THTMLDoc(TCustomQzContents& catalog, const QString& folder);
    ~THTMLDoc();
    THTMLDoc(const THTMLDoc&) = delete;
    THTMLDoc& operator=(const THTMLDoc&) = delete;

    // Told before each of the six steps (1 to 6) with its text.
    std::function<void(int step, const QString& text)> OnProgress;
    // The picture of a scenario step's kind among the step kind pictures; -1: none (no registry
    // of step kinds, or a kind it does not know).
    std::function<int(const TCustomQzActionNode& step)> ActionImageIndex;
    // What the user calls the kind of module a module name runs ("Выбор из дерева"); empty when
    // it has no name. Unset: no kind is named, and a console window's class is never shown.
    std::function<QString(const QString& moduleName)> ModuleKindName;

    // The whole run: the folders, style sheet and pictures, every page, then the index page. A
    // run that fails undoes what it wrote (the files and folders it made) and raises the reason:
    // EWriteError with one message naming the folder when a file or folder could not be written.
    void Execute();

    const TNodesHolder& Holder() const noexcept { return *m_holder; }
    // The output folder with a trailing "/".
    const QString& Folder() const noexcept { return m_folder; }
    QString IndexFile() const { return m_folder + HTMLDocIndexFile; }

private:
    void Run();
    void Prepare();
    // Writing, each noting what it made for Undo; a failure raises EWriteError.
    void MakeFolder(const QString& path);
    void WriteFile(const QString& path, const QByteArray& bytes);
    void WriteImage(const QImage& image, const QString& path);
    void WritePage(const QString& relative, const QString& page);
    // Removes the files and folders the run made.
    void Undo();
    // The output folder as a message names it.
    QString FolderName() const;
    // A module's name as the pages show it: its kind and its file, never a window's class.
    QString ModuleText(const QString& moduleName) const;
    QString ProcessTemplate(const QString& level, const QString& title, const QString& head1,
                            const QString& head2, const QString& prev, const QString& index,
                            const QString& next) const;
    QString KindTemplate(TNodeType type) const;
    QString NodeTemplate(const TCustomQzContentNode* node) const;
    QString GetNodePath(const TCustomQzContentNode* node, bool dropTrailing) const;
    QString GetNodeImgFile(const TCustomQzDocumentNode* node) const;
    QString YesNoImage(bool flag, int depth) const;
    QString FormatBoolRow(const QString& name, bool flag, int depth) const;
    QString ProcessBoolean(const QString& text, bool flag, int depth) const;
    QString ProcessBoolean2(bool flag, int depth) const;
    QString ProcessScript(const QString& caption, const QString& text, int language) const;
    QString GetDictText(const QString& id) const;
    // A link to the page of `target` from a page two folders down; its caption when the target
    // gets no page of its own.
    QString NodeReference(const TCustomQzContentNode* target) const;
    QString NotFound(bool parenthesized) const;

    // The list pages of the kinds, each writing the pages of its nodes.
    void ProcessKind(TNodeType type);
    QString KindRow(TNodeType type, TCustomQzContentNode* node, const QString& link) const;
    void ProcessNode(TCustomQzContentNode* node);

    // Node pages and their sections.
    void ProcessTableNode(TMDTableNode* node);
    void ProcessViewNode(TCustomQzContentNode* node);
    void ProcessProcNode(TCustomQzContentNode* node);
    void ProcessModuleNode(TCustomQzContentNode* node);
    void ProcessMacrosNode(TQzExecActionsNode* node);
    void ProcessReportNode(TCustomQzContentNode* node);
    QString ProcessParams(const TCustomQzContentNode* node, int depth) const;
    QString ProcessColumns(TCustomQzContentNode* node);
    QString QueryFieldsSection(const TMDTableNode* table) const;
    QString ProcessTableColumn(TMDTableNode* table, TMDColumnItem* column, int index);
    QString ProcessLinkedItems(const TCustomQzContentNode* node) const;
    QString ProcessLinkedProcs(const TMDTableNode* node) const;
    QString ProcessActionNode(TQzExecActionsNode* scenario, TCustomQzActionNode* step);
    QString ActionStepSection(const TCustomQzActionNode* step) const;

    TCustomQzContents& m_catalog;
    QString m_folder;
    std::unique_ptr<TNodesHolder> m_holder;
    QString m_template;
    QStringList m_dictionaries;
    int m_imageOffset = 3;
    // The folders made so far, relative to the output folder.
    QSet<QString> m_madeFolders;
    // What this run made, in order, for Undo.
    QStringList m_createdFiles;
    QStringList m_createdFolders;
};
