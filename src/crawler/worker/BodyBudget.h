#pragma once
// The bytes of bodies held in memory by one engine's crawls, against one limit, and the one rule of how
// much room each step of a page takes.
//
// Three kinds count: bytes of bodies still arriving (taken piece by piece by their transfers), whole bodies
// handed over for their page's work, and the copies that work makes (both held until the page is saved).
//
// Room is given in one order. A step that finds none waits in the queue and is called when room is given
// back; nobody asks again on a timer. The queue is served by a share per crawl: the waiter of the crawl
// that holds the least room goes first, and within a crawl the first come; a crawl of many large pages
// thus never keeps another's pages waiting behind all of its own. Bodies still arriving keep that order
// too: while anyone waits who would be served before them, they take nothing more and go on into files
// (or, when none can be made, their transfers pause and wait in the queue like the rest), so that room
// given back goes to those who waited for it.
//
// Among the bodies of a crawl paused for room, the one with the least left to bring goes first (those of
// unknown length last, in the order they came): room given goes to a body it lets end, not a little to
// each of many that all stay paused half-arrived, holding the room between them.
//
// The limit never locks anyone out. A page's work is let in past it when no other page's work holds room,
// so that one page always runs, however large; a page's re-linking, when no other page's re-linking holds
// room (the asker holds its body, and maybe its work, and waits without giving them up). A body read back
// from its file, when no whole body is held. A paused transfer, when nothing is held and nothing else can
// make room: one body at a time (the overdraft), until it ends. A body whose length is known takes the
// room for all it still has to bring at once, or waits for it, so that bodies in memory end by themselves
// rather than each holding part of the budget while none can end; while one arrives, neither a read-back
// nor a paused body is let past the limit, unless it is smaller than a page whose work takes room. A
// page's body is thus past the limit when its re-linking goes past it only where bodies of unknown length
// filled the budget: memory stays within the limit plus one page's work or re-linking and one small body,
// and there one page more.
#include <QtGlobal>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class BodyBudget : public std::enable_shared_from_this<BodyBudget> {
public:
    // ---- The room each step takes ------------------------------------------------------------------------
    // The work on a page smaller than this makes its copies without asking: they are small beside any body
    // in the budget, and a small page never waits behind a large one.
    static constexpr qint64 kFreeWorkBytes = 1024 * 1024;
    // A body of bytes held in memory, arriving or whole.
    static qint64 bodyRoom(qint64 bytes) { return bytes; }
    // The room a body arriving into memory asks for when bytes of it come and find none set aside for
    // them. rest: what it still has to bring by its head's length, these bytes included (-1: no length);
    // left: the same for a paused body, its bytes set aside in a file included. A body of known length
    // takes the room for all it still has to bring at once (whole), up to half the budget, so that bodies
    // in memory end by themselves; else one that takes room as it comes takes these bytes. A paused one
    // (that found no room and waits) asks for more at once, so that its next pieces need not each wait
    // their turn and room given lets it end rather than pause again: 1 MB, or all it still has to bring
    // up to a quarter of the budget.
    struct BodyAsk {
        qint64 bytes = 0;
        bool whole = false; // all the body still has to bring
    };
    BodyAsk bodyAsk(qint64 bytes, qint64 rest, qint64 left, bool paused) const;
    // A body of bytes read back from its file.
    static qint64 readBackRoom(qint64 bytes) { return bodyRoom(bytes); }
    // The clean-up of a body handed over, beside the body: none where it cleans in place; a page brought
    // into UTF-8 from another encoding is read into a text of two bytes a character, and that text
    // written out again in UTF-8 (up to two bytes a byte of the body), before the body goes.
    static qint64 cleanRoom(qint64 bytes, bool toUtf8) { return toUtf8 ? 4 * bytes : 0; }
    // The re-linking of a cleaned page of bytes: its next form and the spare buffer its passes build into
    // (a quarter more than the page), or, beside the scans, both while the cleaned page is still read.
    static qint64 relinkRoom(qint64 bytes, bool beside) {
        return beside ? 2 * bytes + bytes / 2 : bytes + bytes / 4;
    }
    // A page's work on a body of bytes, taken once before it starts and held until the page is saved: the
    // clean-up's room, and for a page re-linked beside its scans (relinkBeside) the re-linking's too,
    // whose copies are then begun before anyone knows whether they are needed. A page re-linked after its
    // scans makes copies only where an address changes (most pages keep every one): their room is asked
    // for then, as a step of its own (Step::Relink), unless the page's own room covers it already
    // (relinkCovered, with whether the re-linking runs beside now): the clean-up's copies are gone before
    // the re-linking makes its own.
    static qint64 workRoom(qint64 bytes, bool toUtf8, bool relinkBeside);
    static bool relinkCovered(qint64 bytes, bool toUtf8, bool relinkBeside, bool besideNow);

    // ---- Holds -----------------------------------------------------------------------------------------
    // Room held for a crawl, from when it is given until the holder lets it go (on any thread).
    class Hold {
    public:
        enum class Kind { Body, Work, Relink, Overdraft };
        Hold(std::shared_ptr<BodyBudget> budget, qint64 bytes, const void* crawl, Kind kind)
            : m_budget(std::move(budget)), m_bytes(bytes), m_crawl(crawl), m_kind(kind) {}
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        qint64 bytes() const { return m_bytes; }

    private:
        std::shared_ptr<BodyBudget> m_budget;
        qint64 m_bytes = 0;
        const void* m_crawl = nullptr;
        Kind m_kind = Kind::Body;
    };
    using HoldPtr = std::shared_ptr<const Hold>;

    // What a waiter asks for.
    enum class Step {
        ReadBack, // a whole body read back from its file: held
        Work,     // a page's work: held
        Relink,   // the copies of a page's re-linking, asked for by a page that holds its body: held
        Arrive,   // more of a body arriving, its transfer paused: taken as arriving bytes
    };
    // Called once, on the thread that gives the room back (or, when there is room, on the asker's own
    // stack, inside ask()). For Arrive, the bytes are taken as arriving and the hold is null, or the
    // overdraft's when they went past the limit (kept until the body ends).
    using Grant = std::function<void(HoldPtr hold)>;
    // A place in the queue: let go before it is served, it is withdrawn (its grant is never called).
    class Ticket {
    public:
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        friend class BodyBudget;
        explicit Ticket(std::weak_ptr<BodyBudget> budget) : m_budget(std::move(budget)) {}
        std::weak_ptr<BodyBudget> m_budget;
    };

    explicit BodyBudget(qint64 limit) : m_limit(limit) {}

    // Bytes of a body arriving, for crawl. False: they would pass the limit, or others wait for room who
    // would be served first; nothing is taken. Ending: they are all the body still has to bring, so that
    // it ends without more room (it tells ended() once it has).
    bool take(qint64 bytes, const void* crawl = nullptr, bool ending = false);
    // Bytes taken whatever the limit: a body not yet routed, which its client bounds.
    void force(qint64 bytes) { m_arriving.fetch_add(bytes); }
    void give(qint64 bytes);
    // A whole body of bytes taken while it arrived, handed over: they are held from now on, for crawl.
    HoldPtr hold(qint64 bytes, const void* crawl);
    // Waits in the queue for bytes of room for step, for crawl. Served at once when it may be (grant then
    // runs inside this call); otherwise when room is given back. Keep the ticket while waiting. For Arrive,
    // left is what the body still has to bring, these bytes included (-1: not known), and ending as for
    // take().
    std::shared_ptr<Ticket> ask(Step step, qint64 bytes, const void* crawl, Grant grant, qint64 left = -1,
                                bool ending = false);
    // A body that took or was given all it had to bring (ending) has ended, or been given up.
    void ended();
    // Bodies arriving now with room for all they still have to bring.
    int ending() const { return m_ending.load(); }

    qint64 used() const { return arriving() + held(); }
    qint64 arriving() const { return m_arriving.load(); }
    qint64 held() const { return m_held.load(); }
    qint64 limit() const { return m_limit; }
    // Pages whose work holds room now, and pages whose re-linking does.
    int working() const { return m_working.load(); }
    int relinking() const { return m_relinking.load(); }
    // Waiters in the queue now.
    int waiting() const { return m_waiting.load(); }

    // ---- Signs of life -----------------------------------------------------------------------------------
    // What a body paused for room sees of the room moving: the bytes of bodies taken into memory as they
    // arrived while nobody waited, and of whole bodies, page's work and re-linkings let go once done with.
    // Room given back by a transfer given up is none, and so are bytes let in by the queue or past the
    // limit: they show only that room went round among waiters, while every body may be one that never
    // ends. It only grows.
    qint64 progress() const { return m_progress.load(std::memory_order_relaxed); }
    // Bytes of a body taken into memory as they arrived, from room free for the taking.
    void arrived(qint64 bytes) { m_progress.fetch_add(bytes, std::memory_order_relaxed); }

private:
    struct Waiter {
        Step step;
        qint64 bytes;
        const void* crawl;
        Grant grant;
        Ticket* ticket;
        qint64 left;
        bool ending;
    };
    struct Served {
        Grant grant;
        HoldPtr hold;
    };
    // Gives room to every waiter that may have it now, in the queue's order, and calls their grants
    // outside the lock.
    void serve();
    // Under the lock: the next waiter that may have room now (its place in m_queue; end: none), and
    // whether it goes past the limit.
    std::deque<Waiter>::iterator nextServed(bool& over);
    void withdraw(Ticket* ticket);
    // Under the lock: the room crawl holds, and whether it comes before every waiter in the queue.
    qint64 heldBy(const void* crawl) const;
    bool aheadOfWaiters(const void* crawl) const;
    void released(qint64 bytes, const void* crawl, Hold::Kind kind);

    const qint64 m_limit;
    std::atomic<qint64> m_arriving{0};
    std::atomic<qint64> m_held{0};
    std::atomic<int> m_working{0};
    std::atomic<int> m_relinking{0};
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_ending{0};
    std::atomic<qint64> m_progress{0};
    std::mutex m_mutex;
    // Under m_mutex: the waiters in the order they came, the room each crawl holds, and whether a paused
    // body holds the overdraft.
    std::deque<Waiter> m_queue;
    std::map<const void*, qint64> m_heldBy;
    bool m_overdrawn = false;
};
