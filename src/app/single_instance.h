#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace rw {

// One console per PC: a lock file stands for the named mutex, and a local
// socket named after the window caption stands for finding the running
// window by its caption and handing it the activation message.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Folder for the lock and the socket: the user's own runtime folder
    // ($XDG_RUNTIME_DIR, else one Qt makes with mode 0700); empty when there
    // is none, and then nothing is locked.
    static QString runtimeDir();
    static QString serverNameFor(const QString &caption);

    // Takes the lock; false when another instance holds it (or there is no
    // runtime folder of the user's own).
    bool acquire();
    void release();
    // Starts answering activation requests addressed to this caption.
    bool listen(const QString &caption);
    // Asks the instance whose window has this caption to come to the front.
    // False when no such window answers.
    static bool activateRunning(const QString &caption);

Q_SIGNALS:
    void activationRequested();

private:
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace rw
