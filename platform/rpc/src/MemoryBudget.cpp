/*
 * Counts reserved bytes against a limit without a lock.
 */
#include "rpc/MemoryBudget.h"

bool TRpcMemoryBudget::Reserve(qint64 bytes) {
    qint64 used = m_used.load();
    // A failed exchange reloads `used`, so the limit is tested again on the fresh value.
    do {
        if (used + bytes > m_limit) return false;
    } while (!m_used.compare_exchange_weak(used, used + bytes));
    return true;
}

std::optional<TRpcReservation> TRpcReservation::Take(const std::shared_ptr<TRpcMemoryBudget>& budget,
                                                     qint64 bytes) {
    // Without a budget every reservation succeeds.
    if (budget && !budget->Reserve(bytes)) return std::nullopt;
    return TRpcReservation(budget, bytes);
}
