#pragma once

// Waits for what the TV says after a command, from the event loop: the window
// never blocks on it. Gives up after a while, or, once the TV said it is
// asking its user, when the TV's question would have timed out; destroying
// the watcher ends the wait at once (the next command does that).

#include "remote/answer_reader.h"

#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

namespace rimbota {

class AnswerWatcher : public QObject {
    Q_OBJECT
public:
    // How long a TV asks its user, and a little more.
    static constexpr int kQuestionMilliseconds = 35000;

    AnswerWatcher(std::unique_ptr<AnswerReader> reader, int giveUpMilliseconds,
                  QObject* parent = nullptr);
    ~AnswerWatcher() override;

    bool Waiting() const { return m_reader != nullptr; }

signals:
    // The TV's answer came to decision (each time it changes).
    void said(rimbota::TvDecision decision);
    // The wait is over: the TV finished, went quiet for too long, or failed.
    void finished();

private:
    void ReadWhatCame();
    void Stop();

    std::unique_ptr<AnswerReader> m_reader;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_giveUp;
    TvDecision m_last = TvDecision::None;
};

} // namespace rimbota
