#include "app/answer_watcher.h"

#include <QSocketNotifier>
#include <algorithm>

namespace rimbota {

AnswerWatcher::AnswerWatcher(std::unique_ptr<AnswerReader> reader, int giveUpMilliseconds,
                             QObject* parent)
    : QObject(parent), m_reader(std::move(reader)) {
    m_giveUp.setSingleShot(true);
    connect(&m_giveUp, &QTimer::timeout, this, &AnswerWatcher::Stop);
    m_giveUp.start(giveUpMilliseconds);
    const int fd = m_reader->WatchableDescriptor();
    if (fd >= 0) {
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &AnswerWatcher::ReadWhatCame);
    } else {
        // Nothing to watch: whatever there is to read can be read at once.
        QTimer::singleShot(0, this, &AnswerWatcher::ReadWhatCame);
    }
}

AnswerWatcher::~AnswerWatcher() {
    delete m_notifier; // before the socket it watches is closed
    m_notifier = nullptr;
}

void AnswerWatcher::ReadWhatCame() {
    if (!m_reader)
        return;
    const bool done = m_reader->Read(std::chrono::milliseconds(0));
    const TvDecision now = m_reader->Decision();
    if (now != m_last) {
        m_last = now;
        // The TV asks its user: its decision is waited for as long as that.
        if (now == TvDecision::Waiting && !done)
            m_giveUp.start(std::max(m_giveUp.interval(), kQuestionMilliseconds));
        emit said(now);
    }
    if (done)
        Stop();
}

void AnswerWatcher::Stop() {
    if (!m_reader)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    m_giveUp.stop();
    m_reader.reset(); // closes the connection
    emit finished();
}

} // namespace rimbota
