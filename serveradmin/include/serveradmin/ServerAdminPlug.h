#pragma once
// Unit ServerAdminPlug: the page "Сервер Приложений" of the console's group "Утилиты", for an
// administrator's session and for a console not connected (to choose a server); a session of any
// other user has none. The console makes its pages anew after every connect, so the page's tree
// shows the connection of the moment it was made (ServerAdminTree.h).

#include "serveradmin/ServerAdminTree.h"

#include <catalogui/ContentsClasses.h>

inline const QString UtilsGroupCaption = QStringLiteral("Утилиты");
inline const QString UtilsGroupID = QStringLiteral("UtilsGroup");
inline const QString ServerAdminPageCaption = QStringLiteral("Сервер Приложений");
inline const QString ServerAdminPageHint = QStringLiteral("Конфигурация Сервера приложений");

class TServerAdminPage : public TCustomTreeContentsPage {
public:
    TServerAdminPage();
    ~TServerAdminPage() override;

    TQzIniFilesTree& Tree() const noexcept { return *m_tree; }

private:
    // Made before the base is given its catalog.
    explicit TServerAdminPage(std::unique_ptr<TQzIniFilesTree> tree);

    std::unique_ptr<TQzIniFilesTree> m_tree;
};

class TServerAdminProducer : public TCustomSingleGroupProducer {
public:
    TServerAdminProducer();

    // One page for the producer's own group, unless the console is connected as a user who is no
    // administrator.
    void InitPages(const std::shared_ptr<IContentsGroup>& group) override;
    // Page 0 of the own group when it is the administration page; nullptr otherwise.
    std::shared_ptr<TServerAdminPage> GetServerAdminPage() const;
};

// The producer of the process (nullptr outside the package's lifetime).
TServerAdminProducer* ServerAdminProducer();
void CreateServerAdminProducer();
void FreeServerAdminProducer();
