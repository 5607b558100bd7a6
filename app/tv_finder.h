#pragma once

// The search for TVs behind the first run's address box: rimbota-discover
// runs meanwhile, and each TV it finds is told as soon as its JSON line is
// in. The search ends when the finder is stopped or destroyed.

#include <QObject>
#include <QProcess>
#include <QString>

namespace rimbota {

class TvFinder : public QObject {
    Q_OBJECT
public:
    // program: rimbota-discover, or a stand-in that prints its JSON lines.
    explicit TvFinder(QString program, QObject* parent = nullptr);
    ~TvFinder() override;

    void Start();
    // Ends the search; nothing more is told.
    void Stop();

    // How long one search lasts.
    static constexpr const char* kSearchTime = "3000ms";

signals:
    // A TV answered at address: its name and protocol ("legacy", "ws",
    // "wss"; empty where the finder does not tell).
    void found(const QString& address, const QString& name, const QString& protocol);

private:
    void ReadLines();

    QString m_program;
    QProcess m_process;
    bool m_stopped = false;
};

} // namespace rimbota
