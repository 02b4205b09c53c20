#pragma once
// A server program of the system run for a test: on a free 127.0.0.1 port, its configuration, logs and
// temporary files in a folder of its own, stopped when the object goes. NginxServer and ProxyServer
// each say how their program is found, configured and started.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class LocalDaemon {
public:
    // name: the program's name, also in the folder's name.
    explicit LocalDaemon(QString name);
    ~LocalDaemon();
    LocalDaemon(const LocalDaemon&) = delete;
    LocalDaemon& operator=(const LocalDaemon&) = delete;

    // The program on the search path, or else in one of dirs; empty when not installed.
    static QString find(const QString& name, const QStringList& dirs);

    // Makes a configuration for a free port (configure writes it into folder() and answers the program's
    // arguments, or nothing with error() set) and starts the program; answers once the port takes
    // connections. Another process may take the port between the probe and the program's bind: a few
    // attempts cover that. On failure error() is set, from failureText when the program ran but never
    // answered.
    bool start(const QString& binary, const std::function<std::optional<QStringList>(quint16 port)>& configure,
               const std::function<QString()>& failureText);
    void stop();

    // Writes text into a file of the folder; false with error() set when it cannot.
    bool writeFile(const QString& name, const QString& text);

    QString folder() const { return m_dir.path(); }
    bool isValid() const { return m_dir.isValid(); }
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    void setError(const QString& error) { m_error = error; }
    // What the program wrote to its output so far.
    QString output() const;

private:
    QString m_name;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};
