#pragma once
// The bytes of bodies held in memory by one engine's crawls, against one limit. Two kinds count: bytes of
// bodies still arriving (taken piece by piece by their transfers) and whole bodies handed over for their
// page's work (held until that work lets them go). A transfer whose next piece does not fit goes on into
// a file instead, so the limit never fails a page: only the page's own limit does. A body read back from
// such a file waits for room, but never behind bodies still arriving alone: when no whole body is held it
// is let in, so no crawl can keep another's pages waiting. The work on a page (the copies it makes of its
// body) takes its room from the same limit before it starts: when it fits, or when no other page's work
// holds room, so that one page's work always runs, however large.
#include <QtGlobal>

#include <atomic>
#include <memory>

class BodyBudget : public std::enable_shared_from_this<BodyBudget> {
public:
    // Bytes of a whole body, held from when it is handed over until the work on it lets it go.
    class Hold {
    public:
        Hold(std::shared_ptr<BodyBudget> budget, qint64 bytes, bool work = false)
            : m_budget(std::move(budget)), m_bytes(bytes), m_work(work) {}
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        qint64 bytes() const { return m_bytes; }

    private:
        std::shared_ptr<BodyBudget> m_budget;
        qint64 m_bytes = 0;
        bool m_work = false;
    };

    explicit BodyBudget(qint64 limit) : m_limit(limit) {}

    // Bytes of a body arriving. False: they would pass the limit; nothing is taken.
    bool take(qint64 bytes);
    // Bytes taken whatever the limit: a body not yet routed, which its client bounds.
    void force(qint64 bytes) { m_arriving.fetch_add(bytes, std::memory_order_relaxed); }
    void give(qint64 bytes) { m_arriving.fetch_sub(bytes, std::memory_order_relaxed); }
    // A whole body of bytes taken while it arrived, handed over: they are held from now on.
    std::shared_ptr<const Hold> hold(qint64 bytes);
    // A whole body read back from its file: held when it fits, or when no other whole body is held
    // (null: not now).
    std::shared_ptr<const Hold> admit(qint64 bytes);
    // Room for a page's work: held when it fits, or when no other page's work holds room (null: not now).
    std::shared_ptr<const Hold> admitWork(qint64 bytes);

    qint64 used() const { return arriving() + held(); }
    qint64 arriving() const { return m_arriving.load(std::memory_order_relaxed); }
    qint64 held() const { return m_held.load(std::memory_order_relaxed); }
    qint64 limit() const { return m_limit; }
    // Pages whose work holds room now.
    int working() const { return m_working.load(std::memory_order_relaxed); }

private:
    const qint64 m_limit;
    std::atomic<qint64> m_arriving{0};
    std::atomic<qint64> m_held{0};
    std::atomic<int> m_working{0};
};
