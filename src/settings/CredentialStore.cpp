#include "settings/CredentialStore.h"

#include <QByteArray>
#include <QFileInfo>
#include <QtGlobal>

#include <libsecret/secret.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

// ---- In memory -------------------------------------------------------------------------------------

CredentialStore::Status InMemoryCredentialStore::read(QString& password) {
    ++calls;
    if (!reachable) return Status::Unavailable;
    if (!item) return Status::NotFound;
    password = *item;
    return Status::Found;
}

bool InMemoryCredentialStore::store(const QString& password) {
    ++calls;
    if (!reachable) return false;
    item = password;
    return true;
}

bool InMemoryCredentialStore::remove() {
    ++calls;
    if (!reachable) return false;
    item.reset();
    return true;
}

// ---- Secret Service --------------------------------------------------------------------------------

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

// A session bus must be there before libsecret is asked: without one, the bus library may try to
// start a bus of its own, which is no business of a settings save.
bool sessionBusPresent() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}

// The outcome of one libsecret call made on a helper thread.
struct CallResult {
    bool ok = false;
    bool found = false;
    QByteArray value;
};

class SecretServiceStore : public CredentialStore {
public:
    Status read(QString& password) override {
        const auto r = call([](GCancellable* cancel, GError** error) {
            CallResult out;
            gchar* pw = secret_password_lookup_sync(proxySchema(), cancel, error, "item", kItem, nullptr);
            out.ok = !*error;
            if (pw) {
                out.found = true;
                out.value = QByteArray(pw);
                secret_password_free(pw);
            }
            return out;
        });
        if (!r) return Status::Unavailable;
        if (!r->found) return Status::NotFound;
        password = QString::fromUtf8(r->value);
        return Status::Found;
    }

    bool store(const QString& password) override {
        const QByteArray pw = password.toUtf8();
        const auto r = call([pw](GCancellable* cancel, GError** error) {
            CallResult out;
            out.ok = secret_password_store_sync(proxySchema(), SECRET_COLLECTION_DEFAULT,
                                                "Harvelon proxy password", pw.constData(), cancel, error,
                                                "item", kItem, nullptr);
            return out;
        });
        return r.has_value();
    }

    bool remove() override {
        const auto r = call([](GCancellable* cancel, GError** error) {
            CallResult out;
            secret_password_clear_sync(proxySchema(), cancel, error, "item", kItem, nullptr);
            out.ok = !*error; // FALSE without an error only means there was no item
            return out;
        });
        return r.has_value();
    }

private:
    using Fn = std::function<CallResult(GCancellable*, GError**)>;

    // Runs fn on a helper thread and waits a limited time: the sync calls block on the bus, and an
    // unlock prompt or a service that never answers must not freeze the application.
    std::optional<CallResult> call(const Fn& fn) {
        if (m_givenUp || !sessionBusPresent()) return std::nullopt;
        GCancellable* cancel = g_cancellable_new();
        g_object_ref(cancel); // one reference for the helper thread, one for this side
        auto task = std::make_shared<std::packaged_task<CallResult()>>([fn, cancel] {
            GError* error = nullptr;
            CallResult r = fn(cancel, &error);
            if (error) {
                r.ok = false;
                g_error_free(error);
            }
            g_object_unref(cancel);
            return r;
        });
        std::future<CallResult> done = task->get_future();
        std::thread([task] { (*task)(); }).detach();
        const bool answered = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!answered) {
            // A thread that ignores the cancel is left to finish on its own; it owns what it uses.
            g_cancellable_cancel(cancel);
            m_givenUp = true; // not again in this run: each save would wait the same time
        }
        g_object_unref(cancel);
        if (!answered) return std::nullopt;
        CallResult r = done.get();
        if (!r.ok) return std::nullopt;
        return r;
    }

    bool m_givenUp = false;
};

} // namespace

std::unique_ptr<CredentialStore> makeSystemCredentialStore() {
    return std::make_unique<SecretServiceStore>();
}
