#include "ConsoleHelp.h"

#include <catalog/QzContentNodes.h>
#include <corelib/FileNames.h>
#include <modkit/fmFormBase.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

THtmlHelpViewer& Viewer() {
    static THtmlHelpViewer viewer;
    return viewer;
}

QString TopicPage(const QString& topic) {
    const QString extension = QFileInfo(topic).suffix().toLower();
    if (extension == QStringLiteral("htm") || extension == QStringLiteral("html")) return topic;
    return topic + QStringLiteral(".htm");
}

} // namespace

std::optional<THtmlHelpRequest> NodeHelpRequest(TCustomQzNode* node, const QString& helpFolder,
                                                const QString& consoleHelpFile) {
    const auto* document = dynamic_cast<TCustomQzDocumentNode*>(node);
    if (!document || document->GetHelpReference().isEmpty()) return std::nullopt;
    THtmlHelpRequest request;
    const QString nodeFile = document->GetHelpFile();
    request.file = nodeFile.isEmpty() ? consoleHelpFile : ConfinedFilePath(helpFolder, nodeFile);
    if (request.file.isEmpty()) return std::nullopt;
    if (const int context = document->GetHelpContext(); context != 0) {
        request.command = kHelpContext;
        request.context = context;
        return request;
    }
    const QString topic = document->GetTopicID().trimmed();
    if (topic.isEmpty()) return std::nullopt;
    request.command = kDisplayTopic;
    request.topic = request.file + QStringLiteral("::/") + TopicPage(topic);
    return request;
}

std::optional<THtmlHelpRequest> ModuleFormHelpRequest(QWidget* form, const QString& helpFolder,
                                                      const QString& consoleHelpFile) {
    const auto* moduleForm = qobject_cast<TfmConsoleFormBase*>(form);
    if (!moduleForm || !moduleForm->HelpFile().isEmpty() || !moduleForm->Module()) return std::nullopt;
    return NodeHelpRequest(moduleForm->Module()->GetRunNode(), helpFolder, consoleHelpFile);
}

void ShowHtmlHelp(const THtmlHelpRequest& request) {
    if (Viewer()) {
        Viewer()(request);
        return;
    }
    QUrl url = QUrl::fromLocalFile(request.file);
    if (request.command == kDisplayTopic) url.setFragment(request.topic.section(QStringLiteral("::/"), 1));
    QDesktopServices::openUrl(url);
}

void SetHtmlHelpViewer(THtmlHelpViewer viewer) {
    Viewer() = std::move(viewer);
}
