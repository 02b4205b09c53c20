#pragma once
// One Harvelon per settings folder. Two processes on one settings file would each save their own copy
// of the settings when they end, and the last one to quit would silently undo what the other stored.
// So the first process for a folder listens on a local socket named after that folder, in the user's
// runtime folder (nobody else can reach it there); a later launch for the same folder finds it, asks
// the running process to reopen and ends.

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process serves the folder and hears later launches
        HandedOver, // another process serves the folder and has been asked to reopen
        Alone,      // no socket could be made (no runtime folder): this process runs on its own
    };

    explicit SingleInstance(const QString& settingsFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands over to the folder's running process, or becomes it. A socket left behind by a process
    // that was killed answers nobody; it is replaced.
    Role start();

    // The socket for a settings folder (the same folder under another spelling or through a link gives
    // the same socket), or "" without a runtime folder.
    static QString socketPath(const QString& settingsFolder);

Q_SIGNALS:
    // A later launch for the same folder asked this process to reopen.
    void reopenRequested();

private:
    void serve();

    QString m_path;
    QLocalServer* m_server = nullptr;
};
