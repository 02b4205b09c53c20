#include "crawler/worker/BodyBudget.h"

#include <algorithm>
#include <limits>
#include <vector>

qint64 BodyBudget::workRoom(qint64 bytes, bool toUtf8, bool relinkBeside) {
    if (bytes < kFreeWorkBytes) return 0;
    return std::max(cleanRoom(bytes, toUtf8), relinkBeside ? relinkRoom(bytes, true) : 0);
}

BodyBudget::BodyAsk BodyBudget::bodyAsk(qint64 bytes, qint64 rest, qint64 left, bool paused) const {
    constexpr qint64 kPausedAskBytes = 1024 * 1024;
    if (rest > 0 && rest >= bytes && rest <= m_limit / 2) return {bodyRoom(rest), true};
    if (!paused) return {bodyRoom(bytes), false};
    return {bodyRoom(qMax(qMax(bytes, kPausedAskBytes), qMin(left, m_limit / 4))), false};
}

bool BodyBudget::relinkCovered(qint64 bytes, bool toUtf8, bool relinkBeside, bool besideNow) {
    return bytes < kFreeWorkBytes || workRoom(bytes, toUtf8, relinkBeside) >= relinkRoom(bytes, besideNow);
}

BodyBudget::Hold::~Hold() {
    if (m_budget) m_budget->released(m_bytes, m_crawl, m_kind);
}

BodyBudget::Ticket::~Ticket() {
    if (std::shared_ptr<BodyBudget> budget = m_budget.lock()) budget->withdraw(this);
}

void BodyBudget::released(qint64 bytes, const void* crawl, Hold::Kind kind) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (kind == Hold::Kind::Overdraft) {
            m_overdrawn = false;
        } else {
            m_progress.fetch_add(bytes, std::memory_order_relaxed);
            m_held.fetch_sub(bytes);
            if (kind == Hold::Kind::Work) m_working.fetch_sub(1);
            if (kind == Hold::Kind::Relink) m_relinking.fetch_sub(1);
            const auto it = m_heldBy.find(crawl);
            if (it != m_heldBy.end() && (it->second -= bytes) <= 0) m_heldBy.erase(it);
        }
    }
    serve();
}

qint64 BodyBudget::heldBy(const void* crawl) const {
    const auto it = m_heldBy.find(crawl);
    return it == m_heldBy.end() ? qint64(0) : it->second;
}

bool BodyBudget::aheadOfWaiters(const void* crawl) const {
    const qint64 mine = heldBy(crawl);
    return std::all_of(m_queue.begin(), m_queue.end(),
                       [&](const Waiter& w) { return heldBy(w.crawl) > mine; });
}

bool BodyBudget::take(qint64 bytes, const void* crawl, bool ending) {
    // Room given back goes to those who wait for it first, unless this crawl would be served before them.
    if (m_waiting.load() > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!aheadOfWaiters(crawl)) return false;
    }
    // Counted before its bytes are, so that nobody is let past the limit in between.
    if (ending) m_ending.fetch_add(1);
    // Checked against both kinds, changed in one: a held body may go meanwhile, which only makes room.
    qint64 arriving = m_arriving.load();
    do {
        if (arriving + held() + bytes > m_limit) {
            if (ending) ended();
            return false;
        }
    } while (!m_arriving.compare_exchange_weak(arriving, arriving + bytes));
    return true;
}

void BodyBudget::ended() {
    // The body is held now, or gone: its room goes on with its page, or came back.
    if (m_ending.fetch_sub(1) == 1 && m_waiting.load() > 0) serve();
}

void BodyBudget::give(qint64 bytes) {
    if (bytes == 0) return;
    m_arriving.fetch_sub(bytes);
    if (m_waiting.load() > 0) serve();
}

BodyBudget::HoldPtr BodyBudget::hold(qint64 bytes, const void* crawl) {
    if (bytes <= 0) return {};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.fetch_add(bytes);
        m_arriving.fetch_sub(bytes);
        m_heldBy[crawl] += bytes;
    }
    return std::make_shared<const Hold>(shared_from_this(), bytes, crawl, Hold::Kind::Body);
}

std::shared_ptr<BodyBudget::Ticket> BodyBudget::ask(Step step, qint64 bytes, const void* crawl, Grant grant,
                                                    qint64 left, bool ending) {
    std::shared_ptr<Ticket> ticket(new Ticket(weak_from_this()));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(
            Waiter{step, std::max<qint64>(bytes, 0), crawl, std::move(grant), ticket.get(), left, ending});
        m_waiting.fetch_add(1);
    }
    serve();
    return ticket;
}

void BodyBudget::withdraw(Ticket* ticket) {
    Grant dropped; // whatever it holds goes outside the lock
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                                     [ticket](const Waiter& w) { return w.ticket == ticket; });
        if (it == m_queue.end()) return;
        dropped = std::move(it->grant);
        m_queue.erase(it);
        m_waiting.fetch_sub(1);
    }
    // A waiter that went may have kept others behind it.
    serve();
}

std::deque<BodyBudget::Waiter>::iterator BodyBudget::nextServed(bool& over) {
    over = false;
    if (m_queue.empty()) return m_queue.end();
    // The queue in the order it is served: the crawl holding the least room first, each crawl's waiters in
    // the order they came.
    std::vector<std::deque<Waiter>::iterator> order;
    order.reserve(m_queue.size());
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
        order.push_back(it);
    std::stable_sort(order.begin(), order.end(),
                     [&](const auto& a, const auto& b) { return heldBy(a->crawl) < heldBy(b->crawl); });
    // Paused bodies, in the places they take in that order: within a crawl, the least left to bring first.
    std::vector<size_t> bodies;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i]->step == Step::Arrive) bodies.push_back(i);
    if (bodies.size() > 1) {
        std::vector<std::deque<Waiter>::iterator> paused;
        for (const size_t i : bodies)
            paused.push_back(order[i]);
        const auto left = [](const Waiter& w) {
            return w.left >= 0 ? w.left : std::numeric_limits<qint64>::max();
        };
        std::stable_sort(paused.begin(), paused.end(), [&](const auto& a, const auto& b) {
            const qint64 heldA = heldBy(a->crawl), heldB = heldBy(b->crawl);
            return heldA != heldB ? heldA < heldB : left(*a) < left(*b);
        });
        for (size_t k = 0; k < bodies.size(); ++k)
            order[bodies[k]] = paused[k];
    }
    // The first in turn has room when it fits; nobody behind it passes it for want of room.
    const auto first = order.front();
    if (used() + first->bytes <= m_limit) return first;
    // Past the limit, so that the budget never locks everyone out: one page's work, one page's re-linking,
    // one body read back when nothing else is held, one paused body at a time when nothing is held that
    // could make room. A body of a page large enough for its work to take room waits besides while a body
    // arriving has room to end, and then make room: else its page's re-linking would go past the limit
    // with its body past it already. A smaller one costs the limit no more than its own bytes, and does
    // not wait for a body that arrives slowly.
    const bool ending = m_ending.load() > 0;
    for (const auto& it : order) {
        const bool may = [&] {
            switch (it->step) {
            case Step::Work:
                return m_working.load() == 0;
            case Step::Relink:
                return m_relinking.load() == 0;
            case Step::ReadBack:
                return m_held.load() == 0 && (!ending || it->bytes < kFreeWorkBytes);
            case Step::Arrive:
                return m_held.load() == 0 && !m_overdrawn &&
                       (!ending || (it->left >= 0 && it->left < kFreeWorkBytes));
            }
            return false;
        }();
        if (may) {
            over = true;
            return it;
        }
    }
    return m_queue.end();
}

void BodyBudget::serve() {
    if (m_waiting.load() == 0) return;
    std::vector<Served> served;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (;;) {
            bool over = false;
            const auto it = nextServed(over);
            if (it == m_queue.end()) break;
            Waiter waiter = std::move(*it);
            m_queue.erase(it);
            m_waiting.fetch_sub(1);
            HoldPtr hold;
            switch (waiter.step) {
            case Step::Work:
            case Step::Relink:
            case Step::ReadBack: {
                const Hold::Kind kind = waiter.step == Step::Work     ? Hold::Kind::Work
                                        : waiter.step == Step::Relink ? Hold::Kind::Relink
                                                                      : Hold::Kind::Body;
                if (kind == Hold::Kind::Work) m_working.fetch_add(1);
                if (kind == Hold::Kind::Relink) m_relinking.fetch_add(1);
                m_held.fetch_add(waiter.bytes);
                m_heldBy[waiter.crawl] += waiter.bytes;
                hold = std::make_shared<const Hold>(shared_from_this(), waiter.bytes, waiter.crawl, kind);
                break;
            }
            case Step::Arrive:
                m_arriving.fetch_add(waiter.bytes);
                if (waiter.ending) m_ending.fetch_add(1);
                if (over) {
                    m_overdrawn = true;
                    hold = std::make_shared<const Hold>(shared_from_this(), 0, waiter.crawl,
                                                        Hold::Kind::Overdraft);
                }
                break;
            }
            served.push_back(Served{std::move(waiter.grant), std::move(hold)});
        }
    }
    for (Served& s : served)
        s.grant(std::move(s.hold));
}
