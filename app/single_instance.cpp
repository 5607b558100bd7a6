#include "app/single_instance.h"

#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace rimbota {

SingleInstance::SingleInstance(QString name, QObject* parent,
                               std::unique_ptr<InstanceChannel> channel)
    : QObject(parent), m_name(std::move(name)),
      m_channel(channel ? std::move(channel) : CreateSystemInstanceChannel()) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::NameForThisSession() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    display.replace('/', '_');
    return QString("rimbota-%1-%2").arg(::getuid()).arg(display.isEmpty() ? "none" : display);
}

bool SingleInstance::HandOverOrListen() {
    const std::string name = m_name.toStdString();
    std::string why;
    switch (m_channel->AskToShow(name, why)) {
    case InstanceAnswer::Shown:
        return true;
    case InstanceAnswer::NotOurs:
        // Someone else's socket could stop every start, or watch them: it
        // is not used, and this start runs on its own.
        m_problem = QString::fromStdString(why);
        std::fprintf(stderr, "rimbota: %s; starting without the single-instance guard\n",
                     why.c_str());
        return false;
    case InstanceAnswer::NoneThere:
        break;
    }
    // Without the name this start runs on its own, as if it were the first.
    const int fd = m_channel->Listen(name);
    if (fd >= 0) {
        m_requests = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(m_requests.get(), &QSocketNotifier::activated, this, [this] {
            if (m_channel->TakeRequests())
                emit showRequested();
        });
    }
    return false;
}

} // namespace rimbota
