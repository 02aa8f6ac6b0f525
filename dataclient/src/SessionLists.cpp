/*
 * Holds the process-wide session lists, made on first use, and gathers the failures of steps that
 * must all run: Run catches what a step throws, Add takes ready texts, and Raise reports the lot
 * at the end.
 */
#include "SessionLists.h"

#include "dataclient/DBClientErrors.h"

#include <rpc/Dispatch.h>

std::vector<std::pair<QString, int>>::iterator TSessionLists::FindModule(const QString& name) {
    return std::find_if(modules.begin(), modules.end(), [&name](const std::pair<QString, int>& entry) {
        return entry.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

TSessionLists& SessionLists() {
    static TSessionLists lists;
    return lists;
}

QString FailureText(const std::exception& e) {
    return ExcepInfoFromException(e).description;
}

void TSequenceFailures::Run(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& e) {
        if (m_texts.isEmpty()) m_first = std::current_exception();
        m_texts << FailureText(e);
    }
}

void TSequenceFailures::Add(const QString& text) {
    m_texts << text;
}

void TSequenceFailures::Add(const QStringList& texts) {
    m_texts << texts;
}

void TSequenceFailures::Raise() const {
    if (m_texts.isEmpty()) return;
    // A single failure from Run keeps its exception type; a single text from Add has no exception
    // and goes out as EDBClientError.
    if (m_texts.size() == 1 && m_first) std::rethrow_exception(m_first);
    throw EDBClientError(m_texts.join(u'\n'));
}
