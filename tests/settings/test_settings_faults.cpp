#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace rimbota;

// The settings file under pressure: large files, a full disk.
class TestSettingsFaults : public QObject {
    Q_OBJECT
private slots:
    void hugeSettingsFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Rimbota.ini");
        QByteArray content;
        while (content.size() < 100 * 1024)
            content += "[Filler" + QByteArray::number(content.size()) +
                       "]\r\nkey=" + QByteArray(60, 'v') + "\r\n";
        content += "[Samsung_TV]\r\nRemoteHost=127.0.0.1\r\n";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        const Settings s(path.toStdString());
        QCOMPARE(s.ReadSetting("Samsung_TV", "RemoteHost", "?"), std::string("127.0.0.1"));
        s.WriteSetting("Samsung_TV", "RemotePort", "55000");
        QCOMPARE(s.ReadSetting("Samsung_TV", "RemotePort", "?"), std::string("55000"));
        QFile g(path);
        QVERIFY(g.open(QIODevice::ReadOnly));
        QVERIFY(g.readAll().startsWith(content));
    }

    // A full disk leaves the old file as it was and raises the write error.
    void fullDiskKeepsTheOldFile() {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        QTemporaryDir dir;
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dir.path()}) != 0)
            QSKIP("this machine does not let the test mount a tmpfs");
        const QString path = dir.filePath("Rimbota.ini");
        const Settings s(path.toStdString());
        s.WriteSetting("Samsung_TV", "RemoteHost", "127.0.0.1");
        QFile before(path);
        before.open(QIODevice::ReadOnly);
        const QByteArray old = before.readAll();
        before.close();
        QFile filler(dir.filePath("filler"));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        bool raised = false;
        try {
            s.WriteSetting("Samsung_TV", "Model", std::string(8000, 'm'));
        } catch (const SettingsWriteError& e) {
            raised = QString(e.what()) == "Unable to write to " + path;
        }
        QFile after(path);
        after.open(QIODevice::ReadOnly);
        const QByteArray now = after.readAll();
        after.close();
        QStringList left = QDir(dir.path()).entryList(QDir::Files);
        QProcess::execute("umount", {dir.path()});
        QVERIFY(raised);
        QCOMPARE(now, old);
        left.sort();
        QCOMPARE(left, (QStringList{"Rimbota.ini", "filler"})); // no temporary file left
    }
};

QTEST_GUILESS_MAIN(TestSettingsFaults)
#include "test_settings_faults.moc"
