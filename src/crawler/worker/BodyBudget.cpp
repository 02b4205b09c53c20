#include "crawler/worker/BodyBudget.h"

BodyBudget::Hold::~Hold() {
    if (!m_budget) return;
    m_budget->m_held.fetch_sub(m_bytes, std::memory_order_relaxed);
    if (m_work) m_budget->m_working.fetch_sub(1, std::memory_order_relaxed);
}

bool BodyBudget::take(qint64 bytes) {
    // Checked against both kinds, changed in one: a held body may go meanwhile, which only makes room.
    qint64 arriving = m_arriving.load(std::memory_order_relaxed);
    do {
        if (arriving + held() + bytes > m_limit) return false;
    } while (!m_arriving.compare_exchange_weak(arriving, arriving + bytes, std::memory_order_relaxed));
    return true;
}

std::shared_ptr<const BodyBudget::Hold> BodyBudget::hold(qint64 bytes) {
    if (bytes <= 0) return {};
    m_held.fetch_add(bytes, std::memory_order_relaxed);
    m_arriving.fetch_sub(bytes, std::memory_order_relaxed);
    return std::make_shared<const Hold>(shared_from_this(), bytes);
}

std::shared_ptr<const BodyBudget::Hold> BodyBudget::admit(qint64 bytes) {
    qint64 held = m_held.load(std::memory_order_relaxed);
    do {
        if (held > 0 && arriving() + held + bytes > m_limit) return {};
    } while (!m_held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return std::make_shared<const Hold>(shared_from_this(), bytes);
}

std::shared_ptr<const BodyBudget::Hold> BodyBudget::admitWork(qint64 bytes) {
    // The place among the works is claimed first: of two pages asking at once while none works, only one
    // goes past the limit.
    const int others = m_working.fetch_add(1, std::memory_order_relaxed);
    qint64 held = m_held.load(std::memory_order_relaxed);
    do {
        if (others > 0 && arriving() + held + bytes > m_limit) {
            m_working.fetch_sub(1, std::memory_order_relaxed);
            return {};
        }
    } while (!m_held.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return std::make_shared<const Hold>(shared_from_this(), bytes, true);
}
