#pragma once
// A number of bytes shared by every client of a server: what their unfinished blocks and
// request bodies may hold together, so that many clients announcing large bodies cannot make
// the server buffer more than this. Safe to use from any thread.

#include <QtGlobal>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class TRpcMemoryBudget {
public:
    explicit TRpcMemoryBudget(qint64 bytes) : m_limit(bytes) {}

    // Takes `bytes` from the budget; false (and nothing taken) when that would overdraw it.
    bool Reserve(qint64 bytes);
    void Release(qint64 bytes) noexcept { m_used.fetch_sub(bytes); }
    qint64 Limit() const noexcept { return m_limit; }
    qint64 Used() const noexcept { return m_used.load(); }

private:
    const qint64 m_limit;
    std::atomic<qint64> m_used{0};
};

// Bytes taken from a budget for as long as it lives (nothing when the budget is null).
class TRpcReservation {
public:
    TRpcReservation() = default;
    TRpcReservation(std::shared_ptr<TRpcMemoryBudget> budget, qint64 bytes) noexcept
        : m_budget(std::move(budget)), m_bytes(m_budget ? bytes : 0) {}
    TRpcReservation(TRpcReservation&& other) noexcept { *this = std::move(other); }
    TRpcReservation& operator=(TRpcReservation&& other) noexcept {
        if (this != &other) {
            Reset();
            m_budget = std::move(other.m_budget);
            m_bytes = std::exchange(other.m_bytes, 0);
        }
        return *this;
    }
    ~TRpcReservation() { Reset(); }

    // Takes `bytes` from `budget`; an empty reservation when the budget is null, nothing when
    // it would be overdrawn.
    static std::optional<TRpcReservation> Take(const std::shared_ptr<TRpcMemoryBudget>& budget, qint64 bytes);
    void Reset() noexcept {
        if (m_budget) m_budget->Release(m_bytes);
        m_budget.reset();
        m_bytes = 0;
    }

private:
    std::shared_ptr<TRpcMemoryBudget> m_budget;
    qint64 m_bytes = 0;
};
