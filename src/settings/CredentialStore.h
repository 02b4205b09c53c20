#pragma once
// The one secret the settings keep, the proxy password, lives in the system's credential store and
// never in the settings file. Callers see only whether the store answered.
//
// Asking the store can take a long time (a bus to reach, a locked keyring, the unlock prompt waiting
// for the user), so no request is answered inside its call: every answer comes later, through the event
// loop of the thread that owns the store (the window thread), in the order the requests were made.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CredentialStore : public QObject {
    Q_OBJECT
public:
    enum class Status { Found, NotFound, Unavailable };
    // The password is set only when the status is Found.
    using ReadDone = std::function<void(Status status, const QString& password)>;
    // reached: the store did what was asked (removing an item that is not there counts as done).
    using WriteDone = std::function<void(bool reached)>;

    ~CredentialStore() override = default;

    // Each request answers done once, unless context (when given) is gone by then.
    void read(QObject* context, ReadDone done);
    // Stores or replaces the proxy password.
    void store(const QString& password, QObject* context, WriteDone done);
    // Removes the proxy password.
    void remove(QObject* context, WriteDone done);

    // Requests asked and not answered yet.
    int pending() const { return m_pending; }

protected:
    enum class Op { Read, Store, Remove };
    struct Outcome {
        Status status = Status::Unavailable; // a write that was done answers Found
        QString password;
    };
    using Answer = std::function<void(const Outcome&)>;
    // Carries out one request and calls answer once, later, on the store's own thread (never from inside
    // this call).
    virtual void perform(Op op, const QString& password, Answer answer) = 0;

private:
    void ask(Op op, const QString& password, QObject* context, std::function<void(const Outcome&)> done);

    int m_pending = 0;
};

// Holds the password in memory only. Tests use it to stand in for the system's store, and it can be
// told to behave as an unreachable store. It answers through the event loop as the system's store does,
// and a request takes effect when it is answered.
class InMemoryCredentialStore : public CredentialStore {
    Q_OBJECT
public:
    std::optional<QString> item; // what the store holds
    bool reachable = true;
    int calls = 0; // every read, store and remove, reached or not

protected:
    void perform(Op op, const QString& password, Answer answer) override;
};

// The system's store (Secret Service over the session bus). Requests run one after another on a thread
// the store owns; the store finishes the writes already asked for (for a few seconds at most) and joins
// that thread when it goes.
std::unique_ptr<CredentialStore> makeSystemCredentialStore();

// Start-up asks for the proxy password before the first window shows, and opening the keyring library
// then would compete with the window for the dynamic loader. While held, the system's stores take
// requests but open the library for none of them, for a few seconds at most; releasing (also at a
// store's end) lets them go on. Nothing is held unless someone asks.
void holdSystemCredentialStores();
void releaseSystemCredentialStores();
