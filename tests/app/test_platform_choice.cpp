/*
 * Runs the function that picks a Qt platform plugin through a table of desktop environments. Each
 * row holds four strings that stand for environment values, an argument list and the expected
 * plugin name; the test method turns them into the C strings and the vector the function takes,
 * then compares its answer. Nothing is read from the real environment, so the rows give the same
 * result on any machine.
 */
#include "app/platform_choice.h"

#include <QTest>

class TestPlatformChoice : public QObject {
    Q_OBJECT
private slots:
    void choice_data() {
        QTest::addColumn<QString>("qpa");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        // Both a Wayland display and an X display are there, so xcb is expected. The "no XWayland"
        // row differs only in its empty X display, and expects no choice.
        QTest::newRow("wayland with XWayland") << ""
                                               << "wayland"
                                               << "wayland-0"
                                               << ":0" << QStringList{} << "xcb";
        QTest::newRow("wayland display only") << ""
                                              << ""
                                              << "wayland-0"
                                              << ":1" << QStringList{} << "xcb";
        QTest::newRow("user chose a platform") << "wayland"
                                               << "wayland"
                                               << "wayland-0"
                                               << ":0" << QStringList{} << "";
        QTest::newRow("-platform argument") << ""
                                            << "wayland"
                                            << "wayland-0"
                                            << ":0" << QStringList{"-platform", "wayland"} << "";
        QTest::newRow("no XWayland") << ""
                                     << "wayland"
                                     << "wayland-0"
                                     << "" << QStringList{} << "";
        QTest::newRow("X11 session") << ""
                                     << "x11"
                                     << ""
                                     << ":0" << QStringList{} << "";
    }
    void choice() {
        QFETCH(QString, qpa);
        QFETCH(QString, session);
        QFETCH(QString, wayland);
        QFETCH(QString, display);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        // Named locals, because constData() points into them: they must live until the call below
        // returns.
        const QByteArray q = qpa.toUtf8(), s = session.toUtf8(), w = wayland.toUtf8(),
                         d = display.toUtf8();
        std::vector<std::string> arguments;
        for (const QString& a : args)
            arguments.push_back(a.toStdString());
        // Only the first value becomes null when it is empty; the other three go in as empty
        // strings.
        const std::optional<std::string> got =
            rimbota::ChooseQtPlatform(q.isEmpty() ? nullptr : q.constData(), s.constData(),
                                      w.constData(), d.constData(), arguments);
        // No choice and an empty name both come out as "" here, so a row expecting "" accepts
        // either.
        QCOMPARE(QString::fromStdString(got.value_or("")), expected);
    }
};

// No GUI application is made, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "test_platform_choice.moc"
