/*
 * Runs the search program as a child process and emits found() for each line of its output that
 * holds a JSON object with an address.
 */
#include "app/tv_finder.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace rimbota {

TvFinder::TvFinder(QString program, QObject* parent)
    : QObject(parent), m_program(std::move(program)) {
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &TvFinder::ReadLines);
}

TvFinder::~TvFinder() {
    Stop();
}

void TvFinder::Start() {
    m_stopped = false;
    m_process.start(m_program, {"--json", "--timeout", kSearchTime});
}

void TvFinder::Stop() {
    // Set before the kill, so that output arriving while we wait is not reported.
    m_stopped = true;
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void TvFinder::ReadLines() {
    while (!m_stopped && m_process.canReadLine()) {
        // A malformed line gives an empty object, thus no address, and is skipped.
        const QJsonObject tv = QJsonDocument::fromJson(m_process.readLine()).object();
        const QString address = tv["address"].toString();
        if (!address.isEmpty())
            emit found(address, tv["name"].toString(), tv["protocol"].toString());
    }
}

} // namespace rimbota
