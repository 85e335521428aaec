#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace rw {

namespace {
const char kActivate[] = "256\n";
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::runtimeDir()
{
    // Per user ($XDG_RUNTIME_DIR, else a private /tmp/runtime-<user> that Qt
    // creates with mode 0700): another user's console neither blocks this
    // one nor receives its activation requests. Never the shared temp folder.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::serverNameFor(const QString &caption)
{
    const QByteArray h =
        QCryptographicHash::hash(caption.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return runtimeDir() + QStringLiteral("/ringwatch-TFrmMain-") + QString::fromLatin1(h);
}

bool SingleInstance::acquire()
{
    if (runtimeDir().isEmpty())
        return false;
    m_lock = std::make_unique<QLockFile>(runtimeDir() + QStringLiteral("/Rize_diruz.lock"));
    m_lock->setStaleLockTime(0); // only a dead owner makes the lock stale
    if (m_lock->tryLock(0))
        return true;
    m_lock.reset();
    return false;
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock) {
        m_lock->unlock();
        m_lock.reset();
    }
}

bool SingleInstance::listen(const QString &caption)
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = serverNameFor(caption);
    QLocalServer::removeServer(name); // a socket left behind by a crashed run; we hold the lock
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                const QByteArray msg = s->readAll();
                if (msg.startsWith("256"))
                    Q_EMIT activationRequested();
                s->disconnectFromServer();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

bool SingleInstance::activateRunning(const QString &caption)
{
    QLocalSocket s;
    s.connectToServer(serverNameFor(caption));
    if (!s.waitForConnected(1000))
        return false;
    s.write(kActivate);
    const bool ok = s.waitForBytesWritten(1000);
    s.waitForDisconnected(500);
    return ok;
}

} // namespace rw
