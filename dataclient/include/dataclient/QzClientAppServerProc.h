#pragma once
// Unit QzDBClient: one named server procedure of the broker's business module, called with a
// parameter list. The broker is referred to, not owned; when it goes first the reference reads
// nullptr and the procedure answers false.

#include <corelib/QzParams.h>
#include <variant/Variant.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TQzConnectionBroker;

using TAppServerExecProcEvent =
    std::function<void(TObject* sender, const QString& procName, TParams& params, Variant& ownerData)>;

class TCustomQzClientAppServerProc : public TObject {
public:
    TCustomQzClientAppServerProc() = default;
    QString ClassName() const override { return QStringLiteral("TCustomQzClientAppServerProc"); }

    TQzConnectionBroker* ConnectionBroker() const;
    void SetConnectionBroker(TQzConnectionBroker* broker);
    const QString& ProcName() const noexcept { return m_procName; }
    void SetProcName(const QString& name) { m_procName = name; }
    TQzParams& Params() noexcept { return m_params; }
    void SetParams(const TParams& value) { m_params.Assign(value); }

    TAppServerExecProcEvent BeforeExecute;
    TAppServerExecProcEvent AfterExecute;

    // False without a connected broker; otherwise BeforeExecute, the server's answer to the
    // call (the parameters come back from it), AfterExecute.
    bool ExecProc();
    // The server's hint of ProcName (names compared ignoring case); empty offline or when absent.
    QString GetProcHint();
    // The broker's procedure names, when connected.
    void GetProcList(QStringList* list);

private:
    bool BrokerConnected() const;
    std::shared_ptr<TObjectGuard> m_broker;
    QString m_procName;
    TQzParams m_params{this};
};

class TQzClientAppServerProc : public TCustomQzClientAppServerProc {
public:
    QString ClassName() const override { return QStringLiteral("TQzClientAppServerProc"); }
};
