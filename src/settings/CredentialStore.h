#pragma once
// The one secret the settings keep, the proxy password, lives in the system's credential store and
// never in the settings file. Callers see only whether the store answered.

#include <QString>

#include <memory>
#include <optional>

class CredentialStore {
public:
    enum class Status { Found, NotFound, Unavailable };

    virtual ~CredentialStore() = default;
    // Reads the proxy password into password when Found; leaves it alone otherwise.
    virtual Status read(QString& password) = 0;
    // Stores or replaces the proxy password; false when the store could not be reached.
    virtual bool store(const QString& password) = 0;
    // Removes the proxy password (no item is fine); false when the store could not be reached.
    virtual bool remove() = 0;
};

// Holds the password in memory only. Tests use it to stand in for the system's store, and it can be
// told to behave as an unreachable store.
class InMemoryCredentialStore : public CredentialStore {
public:
    Status read(QString& password) override;
    bool store(const QString& password) override;
    bool remove() override;

    std::optional<QString> item; // what the store holds
    bool reachable = true;
    int calls = 0; // every read, store and remove, reached or not
};

// The system's store (Secret Service over the session bus). Each call is limited in time, and a store
// that cannot be reached is given up for the rest of the run so that saves stay quick.
std::unique_ptr<CredentialStore> makeSystemCredentialStore();
