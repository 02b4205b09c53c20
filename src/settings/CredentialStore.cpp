#include "settings/CredentialStore.h"

#include <QByteArray>
#include <QFileInfo>
#include <QPointer>
#include <QtGlobal>

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>

#include <dlfcn.h>

// ---- Requests --------------------------------------------------------------------------------------------

void CredentialStore::read(QObject* context, ReadDone done) {
    ask(Op::Read, {}, context, [done = std::move(done)](const Outcome& o) { done(o.status, o.password); });
}

void CredentialStore::store(const QString& password, QObject* context, WriteDone done) {
    ask(Op::Store, password, context,
        [done = std::move(done)](const Outcome& o) { done(o.status == Status::Found); });
}

void CredentialStore::remove(QObject* context, WriteDone done) {
    ask(Op::Remove, {}, context,
        [done = std::move(done)](const Outcome& o) { done(o.status == Status::Found); });
}

void CredentialStore::ask(Op op, const QString& password, QObject* context,
                          std::function<void(const Outcome&)> done) {
    ++m_pending;
    const bool bound = context != nullptr;
    perform(op, password,
            [this, bound, guard = QPointer<QObject>(context), done = std::move(done)](const Outcome& o) {
                --m_pending;
                // Whoever asked may have gone meanwhile (a closed window, a replaced application object).
                if (bound && !guard) return;
                done(o);
            });
}

// ---- In memory -------------------------------------------------------------------------------------------

void InMemoryCredentialStore::perform(Op op, const QString& password, Answer answer) {
    ++calls;
    QMetaObject::invokeMethod(
        this,
        [this, op, password, answer = std::move(answer)] {
            Outcome out;
            if (reachable) {
                out.status = Status::Found;
                switch (op) {
                case Op::Read:
                    if (item)
                        out.password = *item;
                    else
                        out.status = Status::NotFound;
                    break;
                case Op::Store:
                    item = password;
                    break;
                case Op::Remove:
                    item.reset();
                    break;
                }
            }
            answer(out);
        },
        Qt::QueuedConnection);
}

// ---- Secret Service --------------------------------------------------------------------------------------

namespace {

const SecretSchema* proxySchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.quorvix.Harvelon.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "item";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

constexpr const char* kItem = "ProxyPassword";

// The keyring library and the bus stack under it are opened on the first request, not at launch: most
// launches never touch the keyring. Without the library the store answers as it does without a session
// bus.
struct SecretLibrary {
    decltype(&::secret_password_lookup_sync) lookup = nullptr;
    decltype(&::secret_password_store_sync) store = nullptr;
    decltype(&::secret_password_clear_sync) clear = nullptr;
    decltype(&::secret_password_free) freePassword = nullptr;
    decltype(&::g_error_free) freeError = nullptr;
    decltype(&::g_cancellable_new) newCancellable = nullptr;
    decltype(&::g_cancellable_cancel) cancel = nullptr;
    decltype(&::g_object_unref) unref = nullptr;
};

const SecretLibrary* secretLibrary() {
    static const SecretLibrary* const library = []() -> const SecretLibrary* {
        void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return nullptr;
        static SecretLibrary l;
        bool complete = true;
        auto resolve = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
            complete = complete && slot;
        };
        resolve(l.lookup, "secret_password_lookup_sync");
        resolve(l.store, "secret_password_store_sync");
        resolve(l.clear, "secret_password_clear_sync");
        resolve(l.freePassword, "secret_password_free");
        resolve(l.freeError, "g_error_free");
        resolve(l.newCancellable, "g_cancellable_new");
        resolve(l.cancel, "g_cancellable_cancel");
        resolve(l.unref, "g_object_unref");
        return complete ? &l : nullptr;
    }();
    return library;
}

// How long the end of the store waits for writes already asked for (the save at quit) before it cancels
// them: a service that never answers must not keep the process from ending.
constexpr auto kClosingGrace = std::chrono::seconds(3);

// How long a hold keeps the first request from the keyring at most: a launch whose window never shows
// must not leave the password unread.
constexpr auto kLongestHold = std::chrono::seconds(2);

struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::chrono::steady_clock::time_point until;
};

Hold& hold() {
    static Hold h;
    return h;
}

void waitWhileHeld() {
    Hold& h = hold();
    std::unique_lock lock(h.mutex);
    h.released.wait_until(lock, h.until, [&h] { return !h.held; });
}

// A session bus must be there before libsecret is asked: without one, the bus library may try to
// start a bus of its own, which is no business of a settings save.
bool sessionBusPresent() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}

// libsecret's blocking calls run on the store's own thread, one request at a time (each runs a main
// context of its own there, so the window thread's event loop is never involved). Answers go back as
// queued calls on the store, which lives on the window thread.
class SecretServiceStore : public CredentialStore {
public:
    SecretServiceStore() : m_thread([this] { run(); }) {}

    ~SecretServiceStore() override {
        releaseSystemCredentialStores();
        std::unique_lock lock(m_mutex);
        // Nobody waits for a read any more, but the last save's password should still reach the store.
        std::erase_if(m_jobs, [](const Job& j) { return j.op == Op::Read; });
        m_idle.wait_for(lock, kClosingGrace, [this] { return m_jobs.empty() && !m_current; });
        m_stop = true;
        m_jobs.clear();
        if (m_current) m_library->cancel(m_current);
        lock.unlock();
        m_wake.notify_all();
        m_thread.join();
    }

protected:
    void perform(Op op, const QString& password, Answer answer) override {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(Job{op, password.toUtf8(), std::move(answer)});
        }
        m_wake.notify_one();
    }

private:
    struct Job {
        Op op;
        QByteArray password;
        Answer answer;
    };

    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop) return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            const bool bus = sessionBusPresent();
            if (bus) waitWhileHeld();
            const SecretLibrary* library = bus ? secretLibrary() : nullptr;
            lock.lock();
            m_library = library;
            GCancellable* cancel = library ? library->newCancellable() : nullptr;
            m_current = cancel;
            lock.unlock();
            const Outcome outcome = library ? carryOut(*library, job, cancel) : Outcome{};
            job.password.fill('\0'); // no copy of the secret outlives its request
            lock.lock();
            m_current = nullptr;
            if (cancel) library->unref(cancel);
            if (!m_stop)
                QMetaObject::invokeMethod(
                    this, [answer = std::move(job.answer), outcome] { answer(outcome); },
                    Qt::QueuedConnection);
            m_idle.notify_all();
        }
    }

    static Outcome carryOut(const SecretLibrary& secret, const Job& job, GCancellable* cancel) {
        Outcome out;
        GError* error = nullptr;
        switch (job.op) {
        case Op::Read: {
            gchar* pw = secret.lookup(proxySchema(), cancel, &error, "item", kItem, nullptr);
            if (pw) {
                out.status = Status::Found;
                out.password = QString::fromUtf8(pw);
                secret.freePassword(pw);
            } else {
                out.status = Status::NotFound;
            }
            break;
        }
        case Op::Store:
            if (secret.store(proxySchema(), SECRET_COLLECTION_DEFAULT, "Harvelon proxy password",
                             job.password.constData(), cancel, &error, "item", kItem, nullptr))
                out.status = Status::Found;
            break;
        case Op::Remove:
            // FALSE without an error only means there was no item.
            secret.clear(proxySchema(), cancel, &error, "item", kItem, nullptr);
            out.status = Status::Found;
            break;
        }
        if (error) {
            out = Outcome{};
            secret.freeError(error);
        }
        return out;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // a request came, or the store goes
    std::condition_variable m_idle; // a request was carried out
    std::deque<Job> m_jobs;
    GCancellable* m_current = nullptr;        // the call in progress; the store's end cancels it
    const SecretLibrary* m_library = nullptr; // set with the first request that reaches the keyring
    bool m_stop = false;
    std::thread m_thread; // last: it starts once everything above exists
};

} // namespace

void holdSystemCredentialStores() {
    Hold& h = hold();
    const std::lock_guard lock(h.mutex);
    h.held = true;
    h.until = std::chrono::steady_clock::now() + kLongestHold;
}

void releaseSystemCredentialStores() {
    Hold& h = hold();
    {
        const std::lock_guard lock(h.mutex);
        h.held = false;
    }
    h.released.notify_all();
}

std::unique_ptr<CredentialStore> makeSystemCredentialStore() {
    return std::make_unique<SecretServiceStore>();
}
