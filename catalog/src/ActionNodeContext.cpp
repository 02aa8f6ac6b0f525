/*
 * Forwards script calls to the executor it holds; the run by name hands its value back through
 * `result`, since its own return value is false in every case.
 */
#include "catalog/ActionNodeContext.h"

void TActionNodeContext::AddObjectToScript(TObject* object, const QString& name, bool flag) {
    m_executor->AddObjectToScript(object, name, flag);
}

bool TActionNodeContext::ExecuteScript(const std::shared_ptr<IScriptHolder>& holder, const QString& name,
                                       Variant& result) {
    result = m_executor->ExecuteScript(holder, name);
    return false;
}

void TActionNodeContext::ExecuteScript(const std::shared_ptr<IScriptContainer>& container) {
    m_executor->ExecuteScript(container);
}
