#include "app/single_instance.h"
#include "tests/support/recording_instance_channel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <unistd.h>

using namespace rimbota;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    // The second start hands over: the first is asked to show itself.
    void secondStartHandsOver() {
        const QString name = "rimbota-test-" + QUuid::createUuid().toString(QUuid::Id128);
        SingleInstance first(name);
        QVERIFY(!first.HandOverOrListen());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        SingleInstance second(name);
        QVERIFY(second.HandOverOrListen());
        QVERIFY(shown.wait(5000));
        QCOMPARE(shown.count(), 1);
    }

    // What a crashed instance left behind is taken over.
    void staleNameIsTakenOver() {
        const QString name = "rimbota-test-" + QUuid::createUuid().toString(QUuid::Id128);
        const QString left = QDir::tempPath() + "/" + name;
        {
            QFile f(left);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        SingleInstance first(name);
        QVERIFY(!first.HandOverOrListen());
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        SingleInstance second(name);
        QVERIFY(second.HandOverOrListen());
        QVERIFY(shown.wait(5000));
    }

    // A start that finds another hands over and never takes the name; one
    // that can take no name runs on its own.
    void handOverAndRunningAlone() {
        std::vector<std::string> calls;
        auto answered = std::make_unique<test::RecordingInstanceChannel>(calls);
        answered->othersAnswer = true;
        QVERIFY(SingleInstance("n", nullptr, std::move(answered)).HandOverOrListen());
        QCOMPARE(calls, (std::vector<std::string>{"ask n"}));

        calls.clear();
        QVERIFY(
            !SingleInstance("n", nullptr, std::make_unique<test::RecordingInstanceChannel>(calls))
                 .HandOverOrListen());
        QCOMPARE(calls, (std::vector<std::string>{"ask n", "listen n"}));

        // The system's, with a name too long for a socket's address.
        SingleInstance longName(QString(200, 'x'));
        QVERIFY(!longName.HandOverOrListen());
    }

    void nameIsPerUserAndDisplay() {
        qputenv("DISPLAY", ":7");
        qunsetenv("WAYLAND_DISPLAY");
        const QString name = SingleInstance::NameForThisSession();
        QVERIFY(name.contains(QString::number(::getuid())));
        QVERIFY(name.endsWith(":7"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
