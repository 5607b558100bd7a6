#pragma once

// One remote per user and display: a second start hands over to the first
// (which then shows itself) and ends.

#include "app/instance_channel.h"

#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;

namespace rimbota {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the same for every start of this user on this display. channel:
    // nullptr for this machine's.
    explicit SingleInstance(QString name, QObject* parent = nullptr,
                            std::unique_ptr<InstanceChannel> channel = nullptr);
    ~SingleInstance() override;

    // The name for this user and display.
    static QString NameForThisSession();

    // True when another instance answered and was asked to show itself:
    // this one should end. Otherwise this one listens from now on (taking
    // over the name from one that crashed).
    bool HandOverOrListen();

    // What was found in the name's place that is not this user's (so this
    // start runs without the guard); empty when nothing was.
    const QString& Problem() const { return m_problem; }

signals:
    // Another start asked this instance to show itself.
    void showRequested();

private:
    QString m_name;
    QString m_problem;
    std::unique_ptr<InstanceChannel> m_channel;
    std::unique_ptr<QSocketNotifier> m_requests;
};

} // namespace rimbota
