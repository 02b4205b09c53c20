#pragma once
// One Harvelon per settings folder. Two processes on one settings file would each save their own copy
// of the settings when they end, and the last one to quit would silently undo what the other stored.
// So the first process for a folder listens on a local socket named after that folder, in the user's
// runtime folder (nobody else can reach it there); a later launch for the same folder finds it, asks
// the running process to reopen, waits for its answer and ends.

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process serves the folder and hears later launches
        HandedOver, // another process serves the folder and has been asked to reopen
        Busy,       // another process serves the folder but does not answer (stopped, or hung): this one
                    // must not run beside it
        Alone,      // no socket could be made (no runtime folder): this process runs on its own
    };

    explicit SingleInstance(const QString& settingsFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands over to the folder's running process, or becomes it. A socket nobody listens on (left by a
    // process that was killed) is replaced; one whose process takes no one in or never answers is left
    // alone, and the answer is Busy.
    Role start();

    // How long a later launch waits for the running process to take it in and answer.
    void setPatience(int ms) { m_patienceMs = ms; }

    // The socket for a settings folder (the same folder under another spelling or through a link gives
    // the same socket), or "" without a runtime folder.
    static QString socketPath(const QString& settingsFolder);

    // Tells the user that the running Harvelon does not answer.
    static void tellBusy();

Q_SIGNALS:
    // A later launch for the same folder asked this process to reopen.
    void reopenRequested();

private:
    enum class HandOver { Answered, Busy, Nobody };
    HandOver handOver();
    void serve();

    QString m_path;
    QLocalServer* m_server = nullptr;
    int m_patienceMs = 10000;
};
