#include "ProgramsPages.h"

#include <catalog/QzContents.h>
#include <catalog/QzContentsRoot.h>
#include <corelib/ConsoleSettings.h>
#include <corelib/IniFiles.h>
#include <modkit/QzRunner.h>

namespace {

const QString ReportExtensions = QStringLiteral(".xls;.rtf;.doc");

// The catalog file nodes at the top of the catalog, in order.
std::vector<const TQzContentsFileNode*> FileNodes(const TQzContents& programs) {
    std::vector<const TQzContentsFileNode*> nodes;
    const TQzContentsRootNode* root = programs.GetRootNode();
    if (!root) return nodes;
    for (int i = 0; i < root->Count(); ++i)
        if (const auto* node = dynamic_cast<const TQzContentsFileNode*>(root->GetItem(i)))
            nodes.push_back(node);
    return nodes;
}

void CopyEntries(const TQzFileList& from, TQzFileDir kind, const QString& extensions, TQzFileList& to) {
    QList<TQzFileListEntry> entries;
    from.GetStringsByFileDir(&entries, FileDirSet({kind}), extensions, true);
    for (const TQzFileListEntry& entry : entries)
        to.SetPacked(to.Add(entry.Name, kind), from.GetPacked(entry.Index));
}

} // namespace

QStringList AllowedContentsNames(const QStringList& offered, const QString& allowedKey) {
    QStringList allowed;
    for (const QString& part : allowedKey.split(u',', Qt::SkipEmptyParts))
        if (const QString name = part.trimmed(); !name.isEmpty()) allowed << name;
    if (allowed.isEmpty()) return offered;
    QStringList names;
    for (const QString& name : allowed)
        for (const QString& offer : offered)
            if (offer.compare(name, Qt::CaseInsensitive) == 0 && !names.contains(offer)) names << offer;
    return names;
}

QString AllowedContentsKey(const QString& serverName) {
    if (serverName.isEmpty()) return QString();
    TMemIniFile servers(DeskClientSettings().GetCommonFullPath(int(TDeskValue::AppServersIniFile)));
    return servers.ReadString(serverName, QStringLiteral("AllowedContents"), QString());
}

QString FavoritesFileName(const QString& serverName) {
    QString name = serverName;
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0)) c = u'_';
    QString folder = DeskClientSettings().GetUserAppDataPath();
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder + name + QStringLiteral(".fvr");
}

void FillApplicationFiles(const TQzContents& programs, TQzFileList& files) {
    files.Clear();
    const std::vector<const TQzContentsFileNode*> nodes = FileNodes(programs);
    for (const TRunnerEntry& runner : RunnersList()) {
        if (runner.extensions.isEmpty()) continue;
        for (const TQzContentsFileNode* node : nodes)
            CopyEntries(*node->FileList(), fdUnits, runner.extensions, files);
    }
    for (const TQzContentsFileNode* node : nodes)
        CopyEntries(*node->FileList(), fdReports, ReportExtensions, files);
}
