#pragma once

// A TV played by another process for one test: rimbota-tvsim on a free
// port of 127.0.0.1, or another program that prints one JSON object a line.
// Killed when the test ends.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace rimbota::test {

// A program a test starts ends with the test, however the test ends (a
// failed check, or the suite's time-out killing it): nothing is left
// listening behind it.
inline void EndsWithTest(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

class TvProcess {
public:
    TvProcess() = default;
    TvProcess(const TvProcess&) = delete;
    TvProcess& operator=(const TvProcess&) = delete;
    virtual ~TvProcess() {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString Port() const { return m_port; }

    // What the TV printed so far, waiting at most waitMs for n lines.
    QList<QJsonObject> Lines(int n, int waitMs = 5000) {
        while (m_lines.size() < n) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(waitMs))
                break;
            ReadWhatCame();
        }
        return m_lines;
    }
    // The next n lines that no earlier call here took, waiting at most
    // waitMs for each next bit of output.
    QList<QJsonObject> NextLines(int n, int waitMs = 5000) {
        const QList<QJsonObject> all = Lines(m_taken + n, waitMs);
        const QList<QJsonObject> out = all.mid(m_taken);
        m_taken = int(all.size());
        return out;
    }
    QProcess& Process() { return m_process; }
    // What it printed so far, without waiting.
    QList<QJsonObject> LinesNow() {
        ReadWhatCame();
        return m_lines;
    }

protected:
    void ReadWhatCame() {
        while (m_process.canReadLine())
            m_lines.append(QJsonDocument::fromJson(m_process.readLine()).object());
    }

    QProcess m_process;
    QString m_port;

private:
    QList<QJsonObject> m_lines;
    int m_taken = 0;
};

// rimbota-tvsim (program) with args, on a port of its choosing; its first
// line on standard error says which. Port() is empty when it did not start.
class SimTv : public TvProcess {
public:
    SimTv(const QString& program, const QStringList& args) {
        EndsWithTest(m_process);
        m_process.start(program, QStringList{"--port", "0"} + args);
        m_process.waitForStarted();
        QByteArray err;
        m_process.setReadChannel(QProcess::StandardError);
        while (!err.contains('\n') && m_process.waitForReadyRead(5000))
            err += m_process.readAllStandardError();
        m_process.setReadChannel(QProcess::StandardOutput);
        const qsizetype at = err.indexOf("127.0.0.1:");
        m_port = at < 0 ? QString() : QString(err.mid(at + 10)).section(' ', 0, 0).trimmed();
        m_banner = QString::fromUtf8(err);
    }
    // The rest of what it said on standard error so far (its other ports).
    QString Banner() {
        m_process.setReadChannel(QProcess::StandardError);
        while (m_process.waitForReadyRead(200))
            m_banner += QString::fromUtf8(m_process.readAllStandardError());
        m_process.setReadChannel(QProcess::StandardOutput);
        return m_banner;
    }

private:
    QString m_banner;
};

// A TV of 2016 and later played by a WebSocket server nobody here wrote
// (python3-websockets, tests/cli/ws_tv.py at script), in folder: over TLS
// where tls, with one self-signed certificate made for the whole test
// program; decide its mode. Port() is empty when it did not start.
class WsTv : public TvProcess {
public:
    WsTv(const QString& script, const QString& folder, bool tls, const QString& decide,
         const QStringList& extra = {}) {
        const QString portFile = folder + "/port";
        QFile::remove(portFile);
        QStringList args = QStringList{script, portFile, "--decide", decide} + extra;
        if (tls)
            args << "--tls" << Certificate() << Certificate().replace("cert.pem", "key.pem");
        EndsWithTest(m_process);
        m_process.start("/usr/bin/python3", args);
        m_process.waitForStarted();
        for (int i = 0; i < 100 && !QFileInfo::exists(portFile); ++i)
            QThread::msleep(50);
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly))
            m_port = QString::fromUtf8(f.readAll()).trimmed();
    }

    // The TVs' certificate (cert.pem, and key.pem beside it), made at the
    // first call: a self-signed one, as a TV's.
    static QString Certificate() {
        static QTemporaryDir folder;
        const QString cert = folder.filePath("cert.pem");
        if (!QFileInfo::exists(cert)) {
            QProcess openssl;
            openssl.setStandardErrorFile(QProcess::nullDevice());
            openssl.start("openssl",
                          {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=tv",
                           "-days", "2", "-keyout", folder.filePath("key.pem"), "-out", cert});
            openssl.waitForFinished(30000);
        }
        return cert;
    }

    // Whether such a TV can be played here: Debian's python3-websockets
    // and openssl.
    static bool Available() {
        return QFileInfo::exists("/usr/bin/python3") &&
               QProcess::execute("/usr/bin/python3", {"-c", "import websockets"}) == 0 &&
               !QStandardPaths::findExecutable("openssl").isEmpty();
    }
};

} // namespace rimbota::test
