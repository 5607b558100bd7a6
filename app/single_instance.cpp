#include "app/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace rimbota {
namespace {

constexpr QByteArrayView kShow = "show\n";

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::NameForThisSession() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    display.replace('/', '_');
    return QString("rimbota-%1-%2").arg(::getuid()).arg(display.isEmpty() ? "none" : display);
}

bool SingleInstance::HandOverOrListen() {
    {
        QLocalSocket other;
        other.connectToServer(m_name);
        if (other.waitForConnected(500)) {
            other.write(kShow.data(), kShow.size());
            other.waitForBytesWritten(1000);
            other.disconnectFromServer();
            return true;
        }
    }
    // Nobody answers: what is left of the name belongs to a crashed one.
    QLocalServer::removeServer(m_name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains("show"))
                    emit showRequested();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    m_server->listen(m_name);
    return false;
}

} // namespace rimbota
