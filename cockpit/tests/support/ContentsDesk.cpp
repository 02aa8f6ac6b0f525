#include "support/ContentsDesk.h"

#include <ConsoleActionsTable.h>

#include <modkit/QzRunner.h>

#include <QFile>

std::shared_ptr<IConsoleModule> RecordingRunner::Run(TCustomQzNode* node, TQzParams*, TQzRunModuleFormStyle,
                                                     TQzRunParamsMode) {
    auto* text = dynamic_cast<TQzTextNode*>(node);
    m_log << m_name + QStringLiteral(": ") + (text ? text->GetText() : QString());
    return nullptr;
}

CatalogProducer::CatalogProducer()
    : TCustomSingleGroupProducer(QStringLiteral("Приложения"), QStringLiteral("{APPS}"), QString(),
                                 QString()) {}

void CatalogProducer::InitPages(const std::shared_ptr<IContentsGroup>& group) {
    if (!group || group->GetID() != m_groupID) return;
    for (const auto& [catalog, caption] : catalogs)
        group->AddPage(std::make_shared<TCustomTreeContentsPage>(caption, catalog->GetRootNode()->GetID(),
                                                                 catalog, catalog->GetRootNode()),
                       true);
}

ContentsDesk::ContentsDesk()
    : savedHive(qgetenv("VORNA_USER_HIVE")), hadHive(qEnvironmentVariableIsSet("VORNA_USER_HIVE")),
      recorder(QStringLiteral("запись"), runs, QStringLiteral(".rec")) {
    qputenv("VORNA_USER_HIVE", QFile::encodeName(dir.filePath(QStringLiteral("user.hive"))));
    RegisterModuleRunner(&recorder, recorder.Extensions());
    contents =
        TContentsServices::Create(desk.history.get(), desk.bars, ExecuteConsoleActionOf, &pane, desk.actions);
    catalog.SetCaption(QStringLiteral("Склад"));
    producer = std::make_unique<CatalogProducer>();
    producer->catalogs.emplace_back(&catalog, QStringLiteral("Склад"));
}

ContentsDesk::~ContentsDesk() {
    producer.reset();
    contents->Clear();
    ContentsInterface.reset();
    contents.reset();
    UnRegisterModuleRunner(&recorder);
    if (hadHive)
        qputenv("VORNA_USER_HIVE", savedHive);
    else
        qunsetenv("VORNA_USER_HIVE");
}

TCustomQzDocumentNode* ContentsDesk::AddDocument(TCustomQzContentNode* parent, const QString& text,
                                                 const QString& module, bool multiInstance) {
    TCustomQzDocumentNode* node = catalog.GetRootNode()->AddModule(parent, text, QString(), drmMDIChild);
    node->SetModuleName(module);
    node->SetAllowMultiInstance(multiInstance);
    return node;
}

TCustomQzContentNode* ContentsDesk::AddFolder(TCustomQzContentNode* parent, const QString& text) {
    return catalog.GetRootNode()->AddFolder(parent, text, QString());
}

std::shared_ptr<IContentsPage> ContentsDesk::FirstPage() const {
    const auto group = contents->GroupCount() > 0 ? contents->GetGroup(0) : nullptr;
    return group && group->GetPageCount() > 0 ? group->GetPages(0) : nullptr;
}
