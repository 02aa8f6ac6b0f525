/*
 * Runs a named server procedure through a connection broker and reads the names and hints of the
 * procedures on offer. Each public call checks the connection first; without one, ExecProc returns
 * false, the hint is empty and the caller's list is left as it was.
 */
#include "dataclient/QzClientAppServerProc.h"

#include "dataclient/QzDBClient.h"

TQzConnectionBroker* TCustomQzClientAppServerProc::ConnectionBroker() const {
    return m_broker ? dynamic_cast<TQzConnectionBroker*>(m_broker->object.load()) : nullptr;
}

void TCustomQzClientAppServerProc::SetConnectionBroker(TQzConnectionBroker* broker) {
    m_broker = broker ? broker->Guard() : nullptr;
}

bool TCustomQzClientAppServerProc::BrokerConnected() const {
    TQzConnectionBroker* broker = ConnectionBroker();
    return broker && broker->GetConnected();
}

bool TCustomQzClientAppServerProc::ExecProc() {
    if (!BrokerConnected()) return false;
    // One ownerData value travels from BeforeExecute through the call to AfterExecute, which runs
    // even when the call returns false.
    Variant ownerData;
    if (BeforeExecute) BeforeExecute(this, m_procName, m_params, ownerData);
    const bool result = ConnectionBroker()->ExecAppServerProc(m_procName, &m_params, ownerData);
    if (AfterExecute) AfterExecute(this, m_procName, m_params, ownerData);
    return result;
}

QString TCustomQzClientAppServerProc::GetProcHint() {
    if (!BrokerConnected()) return QString();
    QStringList names, hints;
    ConnectionBroker()->GetProcHints(&names, &hints);
    // The two lists are matched by position, so the shorter one sets the limit.
    for (int i = 0; i < names.size() && i < hints.size(); ++i)
        if (names[i].compare(m_procName, Qt::CaseInsensitive) == 0) return hints[i];
    return QString();
}

void TCustomQzClientAppServerProc::GetProcList(QStringList* list) {
    if (list && BrokerConnected()) ConnectionBroker()->GetProcHints(list, nullptr);
}
