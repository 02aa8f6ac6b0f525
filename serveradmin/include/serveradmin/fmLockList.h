#pragma once
// Unit fmLockList: "Список блокировок", the object locks the application server holds. The
// administrator releases a lock with the console's delete action, whoever holds it (the server
// logs who released what); a user who does not administer the server lets go only of his own
// locks, and a lock of another user stays and is listed again. The list is reloaded after every
// release, whatever the server answered, and on the console's refresh.

#include "serveradmin/ConnectWatch.h"

#include <modkit/fmFormBase.h>

#include <memory>

class TDataSource;
class TQzClientDataSet;
class TQzDBGrid;
class TQzFormEventHandler;

class TfrmLockList : public TfmConsoleFormBase {
    Q_OBJECT
public:
    explicit TfrmLockList(const std::shared_ptr<IConsoleModule>& module = nullptr);
    ~TfrmLockList() override;

    // The server's lock table (GetLockData), with no pending changes.
    void AssignData();
    // Asks "Снять блокировку %s?" for the current row and releases it on Yes; reloads either way.
    void ReleaseCurrentLock();

    TQzClientDataSet* cdsLockList() const noexcept { return m_locks.get(); }
    TQzDBGrid* grLockList() const noexcept { return m_grid; }
    TQzFormEventHandler* EventHandler() const noexcept { return m_eventHandler; }

private:
    // No column narrower than the texts it shows (up to a bound).
    void WidenColumnsToTexts();

    std::unique_ptr<TQzClientDataSet> m_locks;
    std::unique_ptr<TDataSource> m_source;
    TQzDBGrid* m_grid;
    TQzFormEventHandler* m_eventHandler;
    std::unique_ptr<TConnectWatch> m_connectWatch;
};
