#pragma once
// The failure kinds of the program. Checked accessors throw them; methods that own a failure tag catch
// the five logged kinds through guarded() and return normally. Each owner of an error log offers a
// guarded(tag, fn) of its own over the one here, so a step's failure goes to the log of whoever runs it.

#include <QString>
#include <exception>
#include <functional>

class HvFailure : public std::exception {
public:
    explicit HvFailure(QString detail = {}) : m_detail(std::move(detail)) {}
    // The kind's name as the error log writes it ("Nil Object Exception", ...).
    virtual QString kind() const = 0;
    // True for the five kinds that the failure handlers of the program catch and log.
    virtual bool isLoggedKind() const { return true; }
    const QString& detail() const { return m_detail; }
    const char* what() const noexcept override { return "Harvelon failure"; }

private:
    QString m_detail;
};

#define HV_FAILURE_KIND(Name, Text, Logged)                                                              \
    class Name : public HvFailure {                                                                      \
    public:                                                                                              \
        using HvFailure::HvFailure;                                                                      \
        QString kind() const override { return QStringLiteral(Text); }                                   \
        bool isLoggedKind() const override { return Logged; }                                            \
    };

HV_FAILURE_KIND(NilObjectException, "Nil Object Exception", true)
HV_FAILURE_KIND(OutOfBoundsException, "Out of Bounds Exception", true)
HV_FAILURE_KIND(TypeMismatchException, "Type Mismatch Exception", true)
HV_FAILURE_KIND(IllegalCastException, "Illegal cast Exception", true)
HV_FAILURE_KIND(StackOverflowException, "Stack overflow Exception", true)
HV_FAILURE_KIND(UnsupportedOperationException, "Unsupported Operation Exception", false)

#undef HV_FAILURE_KIND

// Where a caught failure is written: the error log of whoever runs the step (the application's settings
// own one, a crawl has its environment's). An empty log drops the entry.
using FailureLog = std::function<void(const QString& tag, const QString& kind)>;

// Runs fn; a failure of one of the five logged kinds is written to log under tag and the call returns
// normally (false). Any other exception goes on to the caller. Returns true when fn finished.
bool guarded(const FailureLog& log, const QString& tag, const std::function<void()>& fn);

// The failures guarded() has caught on the calling thread so far, and the kind of the last one, so that
// work made of several guarded steps can tell whether any of them failed.
struct GuardedFailures {
    quint64 count = 0;
    QString lastKind;
};
const GuardedFailures& guardedFailures();

// Throws NilObjectException when p is null, otherwise returns p.
template <typename T> T* checkedPtr(T* p) {
    if (!p) throw NilObjectException();
    return p;
}
