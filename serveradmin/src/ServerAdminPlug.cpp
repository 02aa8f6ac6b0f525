#include "serveradmin/ServerAdminPlug.h"

#include <catalogui/fraTreeViewPageUnit.h>
#include <corelib/GuidForms.h>
#include <dataclient/QzDBClient.h>

namespace {

std::unique_ptr<TServerAdminProducer>& Producer() {
    static std::unique_ptr<TServerAdminProducer> producer;
    return producer;
}

} // namespace

TServerAdminPage::TServerAdminPage() : TServerAdminPage(std::make_unique<TQzIniFilesTree>()) {}

TServerAdminPage::TServerAdminPage(std::unique_ptr<TQzIniFilesTree> tree)
    : TCustomTreeContentsPage(ServerAdminPageCaption, GUIDToString(CSServerAdminTreeGUID), tree.get(),
                              tree->GetRootNode(), QStringLiteral("BMP_SERVERADMIN_LARGE"),
                              QStringLiteral("BMP_SERVERADMIN_SMALL")),
      m_tree(std::move(tree)) {
    TQzContentsRootNode* root = m_tree->GetRootNode();
    root->SetText(ServerAdminPageCaption);
    root->SetHint(ServerAdminPageHint);
    m_tree->RefreshRemoteServers(IsAdminConnected());
}

TServerAdminPage::~TServerAdminPage() {
    // The tree frame lets go of the tree before it goes.
    ReleaseDisplayControl();
}

TServerAdminProducer::TServerAdminProducer()
    : TCustomSingleGroupProducer(UtilsGroupCaption, UtilsGroupID, QString(), QString()) {}

void TServerAdminProducer::InitPages(const std::shared_ptr<IContentsGroup>& group) {
    if (!group || group != m_group) return;
    // The server's configuration is its administrators' (the server says who is one): a session
    // of anybody else has no such page. Offline the page offers the servers to connect to.
    if (IsGlobalAppServerConnected() && !IsAdminConnected()) return;
    group->AddPage(std::make_shared<TServerAdminPage>(), true);
}

std::shared_ptr<TServerAdminPage> TServerAdminProducer::GetServerAdminPage() const {
    if (!m_group || m_group->GetPageCount() == 0) return nullptr;
    return std::dynamic_pointer_cast<TServerAdminPage>(m_group->GetPages(0));
}

TServerAdminProducer* ServerAdminProducer() {
    return Producer().get();
}

void CreateServerAdminProducer() {
    if (!Producer()) Producer() = std::make_unique<TServerAdminProducer>();
}

void FreeServerAdminProducer() {
    Producer().reset();
}
