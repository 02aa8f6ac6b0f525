#pragma once
// What a scenario step is handed when it runs: the way to the script engine of the run. The
// scenario runner makes one TActionNodeContext around its script executor for each run.

#include <corelib/ExecScriptIntf.h>

#include <variant/Guid.h>
#include <variant/TObject.h>
#include <variant/Variant.h>

#include <QString>
#include <memory>

class IActionNodeContext : public virtual IInterface {
public:
    static constexpr TGUID IID = TGUID::Parse("{80DBDCEE-2463-436A-91E8-C8A668B09E11}");

    // Makes `object` known to the scripts of the run under `name`.
    virtual void AddObjectToScript(TObject* object, const QString& name, bool flag) = 0;
    // Runs the holder's script `name`; `result` takes the value the routine answers. The answer
    // itself is not defined.
    virtual bool ExecuteScript(const std::shared_ptr<IScriptHolder>& holder, const QString& name,
                               Variant& result) = 0;
    // Runs the container's routine with its parameters.
    virtual void ExecuteScript(const std::shared_ptr<IScriptContainer>& container) = 0;
};

class TActionNodeContext : public TObject, public virtual IActionNodeContext {
public:
    explicit TActionNodeContext(std::shared_ptr<IScriptExecutor> executor)
        : m_executor(std::move(executor)) {}

    const std::shared_ptr<IScriptExecutor>& Executor() const noexcept { return m_executor; }

    // Forwarded to the executor. ExecuteScript with a holder answers false: the context leaves
    // the answer undefined and callers read `result` only.
    void AddObjectToScript(TObject* object, const QString& name, bool flag) override;
    bool ExecuteScript(const std::shared_ptr<IScriptHolder>& holder, const QString& name,
                       Variant& result) override;
    void ExecuteScript(const std::shared_ptr<IScriptContainer>& container) override;

private:
    std::shared_ptr<IScriptExecutor> m_executor;
};
