// The session's other services: units run beside the sessions, the tree and parameters of the
// open business modules, catalogs, messages between users and the client's error reports.

#include "QzQuarvoServer2.h"

#include "RDMSharedObject.h"
#include "RefusalLog.h"
#include "ReportThrottle.h"
#include "SessionLock.h"
#include "SessionValues.h"

#include <corelib/ConsoleIntf.h>
#include <corelib/GuidForms.h>
#include <corelib/QzAppServerTree.h>
#include <corelib/QzParams.h>
#include <corelib/StringLists.h>
#include <srvcore/QzAppServerModuleObject.h>
#include <srvcore/QzProvider.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QFileInfo>

namespace {

const QString SNotLoaded = QStringLiteral("не загружен");

// Error reports of all sessions, counted per user.
TReportThrottle& ErrorReportThrottle() {
    static TReportThrottle throttle;
    return throttle;
}

qint64 MonotonicMs() {
    return QDeadlineTimer::current().deadline();
}

} // namespace

// Units --------------------------------------------------------------------------------------------

// A unit runs with the server's rights, so only the administrator starts one; what it may name
// is checked where it is run (QzProcess.h).
void TQzQuarvoServer2::RunUnit(const QString& unitName, const Variant& params, bool allowMultiInstance,
                               int priority, int cycleSleep) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    CheckAdmin(true);
    TParams list;
    if (!params.IsEmptyOrNull()) UnpackProviderParams(params, list);
    if (cycleSleep > 0)
        m_shared->RunCycleProcess(unitName, &list, m_userInfo, cycleSleep, priority, allowMultiInstance);
    else
        m_shared->RunProcess(unitName, &list, m_userInfo, priority, allowMultiInstance);
}

// Business modules ---------------------------------------------------------------------------------

Variant TQzQuarvoServer2::GetBusinessTree() {
    if (!LoggedCheck()) return Variant();
    TSessionLock lock(*this);
    TQzAppServerModuleTree tree;
    QStringList open;
    for (const auto& [name, module] : m_modules) {
        module->AddToTree(tree);
        open << name;
    }
    QStringList aliases;
    m_shared->GetBusinessModuleAliases(&m_userInfo, aliases);
    for (const QString& alias : aliases)
        if (!open.contains(alias, Qt::CaseInsensitive)) tree.AddModule(alias, SNotLoaded, false);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    tree.SaveToStream(stream);
    return Variant::FromBytes(stream.data());
}

Variant TQzQuarvoServer2::GetBusinessObjectParams(int objectType, const QString& objectName) {
    if (!LoggedCheck()) return Variant();
    TSessionLock lock(*this);
    if (objectType != int(TxBusinessObjectType::btProvider)) return Variant();
    auto* provider = dynamic_cast<TQzProvider*>(FindProvider(objectName));
    return provider && provider->Params() ? PackageParams(*provider->Params()) : Variant();
}

// Catalogs -----------------------------------------------------------------------------------------

void TQzQuarvoServer2::GetContents(const QString& fileName, Variant& contents, int contentsType,
                                   bool designMode, bool disableAllowed) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    try {
        m_shared->GetContents(TQzContentsType(contentsType), &m_userInfo, fileName, contents, designMode,
                              disableAllowed);
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer GetContents: ") + ExcepInfoFromException(e).description);
    }
}

void TQzQuarvoServer2::GetContentsList(Variant& contentsList, int contentsType, bool disableAllowed) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    try {
        TStringList list;
        if (contentsType == ctDefault) m_shared->GetAllowedContentList(m_userInfo, &list, disableAllowed);
        contentsList = StringArray(list.ToStringList());
    } catch (const std::exception& e) {
        WriteServerLog(QStringLiteral("dmServer GetContentsList: ") + ExcepInfoFromException(e).description);
    }
}

int TQzQuarvoServer2::IsSVRAvailable(const QString& svrName, int contentsType) {
    if (!LoggedCheck()) return 0;
    TSessionLock lock(*this);
    return m_shared->IsSVRAvailable(svrName, TQzContentsType(contentsType));
}

// The names of the locked objects; only the session user's with `currentUser`. The whole table
// is read with GetLockData.
void TQzQuarvoServer2::GetLockedList(Variant& lockedList, bool currentUser) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    lockedList = StringArray(m_shared->LockedNames(currentUser ? m_userInfo.UserID : TGUID()));
}

// Messages -----------------------------------------------------------------------------------------

void TQzQuarvoServer2::SendData(const QString& subject, const QString& recipient, int flags,
                                const Variant& ownerData) {
    // A message that is not queued is reported to its sender, never taken as sent.
    if (!LoggedCheck()) RaiseFailure(m_lastError);
    TSessionLock lock(*this);
    try {
        m_shared->SendData(m_userInfo.UserID, subject, ownerData, flags, recipient);
    } catch (const std::exception& e) {
        const QString text = ExcepInfoFromException(e).description;
        ServerRefusalLog().Write(GUIDToString(m_userInfo.UserID), QStringLiteral("SendData"),
                                 QStringLiteral("dmServer SendData: %1: %2").arg(m_userInfo.UserName, text));
        RaiseFailure(text);
    }
}

int TQzQuarvoServer2::ReceiveData(QString& subject, QString& sender, double& time, int& flags,
                                  Variant& ownerData, bool canRemove) {
    if (!LoggedCheck()) return 0;
    TSessionLock lock(*this);
    return m_shared->ReceiveData(m_userInfo.UserID, canRemove, subject, sender, time, flags, ownerData);
}

// Topics of exchange are not kept by this server.
void TQzQuarvoServer2::GetSubjects(Variant&) {}

bool TQzQuarvoServer2::CreateSubject(const QString&) {
    return false;
}

bool TQzQuarvoServer2::DeleteSubject(const QString&) {
    return false;
}

// Error reports ------------------------------------------------------------------------------------

// The report goes by mail on a thread of its own; the client does not wait for it. A client
// that reports more often than the throttle lets through is told nothing, the log says so.
void TQzQuarvoServer2::SendError(const QString& unitFile, const QString& description, int charNo, int lineNo,
                                 const Variant& memoryStatus) {
    if (!LoggedCheck()) return;
    TSessionLock lock(*this);
    if (!ErrorReportThrottle().Allow(GUIDToString(m_userInfo.UserID), MonotonicMs())) {
        ServerRefusalLog().Write(GUIDToString(m_userInfo.UserID), QStringLiteral("SendError"),
                                 QStringLiteral("dmServer SendError: отчет пользователя \"%1\" не отправлен: "
                                                "слишком много отчетов подряд")
                                     .arg(m_userInfo.UserName));
        return;
    }
    QStringList scriptFiles;
    for (const auto& entry : m_modules) {
        const TQzAppServerModuleObject& module = *entry.second;
        if (!module.GetIsScript()) continue;
        scriptFiles << module.FileName();
        const QFileInfo info(module.FileName());
        const QString form = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".dfm");
        if (QFileInfo(form).isFile()) scriptFiles << form;
    }
    QStringList clientInfo;
    for (int i = 0; i < m_clientInfo.Count(); ++i) {
        TParam* param = m_clientInfo.Items(i);
        try {
            clientInfo << param->Name() + u'=' + param->Value().ToString();
        } catch (const std::exception&) {
            continue; // a value that cannot be made text is left out of the report
        }
    }
    m_shared->SendErrorReport(unitFile, description, charNo, lineNo, memoryStatus, scriptFiles, clientInfo);
}
