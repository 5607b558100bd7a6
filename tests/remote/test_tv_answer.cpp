/*
 * Checks how the bytes a television answers with become a decision. The table tests hand bytes to
 * DecodeTvAnswers and the resulting frames to Decide. The two later tests send a key with
 * CommandSender, take over the AnswerReader it leaves behind, read, and look at the decision: one
 * on a recording socket interface, whose list of calls can be compared, the other on a real
 * loopback connection. KeepAnswers has to be set before SendKey, because it settles whether the
 * connection is still open for TakeAnswer to hand over.
 */
#include "remote/answer_reader.h"
#include "remote/command_sender.h"
#include "remote/message_decoder.h"
#include "remote/messages.h"
#include "remote/tv_answer.h"
#include "testing/loopback_server.h"
#include "testing/recording_socket_api.h"

#include <QTemporaryDir>
#include <QTest>

using namespace rimbota;

// Lets a test table carry a TvDecision. The macro specialises a Qt template, so it stands outside
// any namespace.
Q_DECLARE_METATYPE(rimbota::TvDecision)

namespace {

QByteArray Bytes(const std::string& s) {
    return QByteArray::fromStdString(s);
}

// A frame as the TV's answers are shaped, with any type and identifier.
std::string Frame(char type, std::string_view id, std::string_view payload) {
    std::string out(1, type);
    for (std::string_view field : {id, payload}) {
        // The length goes before the field in two bytes, low byte first: 300 becomes 0x2C 0x01. A
        // field may have at most 65535 bytes, or its length would no longer match its data.
        out.push_back(static_cast<char>(field.size() & 0xFF));
        out.push_back(static_cast<char>(field.size() >> 8));
        out.append(field);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in turn. A slot ending in _data fills the table for the slot it
// is named after, which then runs once per row.
class TestTvAnswer : public QObject {
    Q_OBJECT
private slots:
    // A row gives the bytes received, the number of whole frames in them, the bytes those frames
    // take up, and the decision. A frame cut short counts in neither number, so its bytes stay out
    // of used.
    void decode_data() {
        using namespace std::string_view_literals;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("used");
        QTest::addColumn<TvDecision>("decision");
        const std::string allowed = BuildTvAnswer(tv_payload::kAllowed);
        const std::string denied = BuildTvAnswer(tv_payload::kDenied);
        const std::string waiting = BuildTvAnswer(tv_payload::kWaiting);
        const std::string timedOut = BuildTvAnswer(tv_payload::kTimedOut);
        QTest::newRow("nothing") << QByteArray() << 0 << 0 << TvDecision::None;
        QTest::newRow("allowed") << Bytes(allowed) << 1 << int(allowed.size())
                                 << TvDecision::Allowed;
        QTest::newRow("denied") << Bytes(denied) << 1 << int(denied.size()) << TvDecision::Denied;
        QTest::newRow("waiting") << Bytes(waiting) << 1 << int(waiting.size())
                                 << TvDecision::Waiting;
        // The sv suffix keeps the zero bytes, where a plain C string would end after the first
        // byte. The 17 here and below is a frame without its payload: 1 for the type, 2 for a
        // length, 12 for the identifier, 2 for the payload length.
        QTest::newRow("other asking payload") << Bytes(BuildTvAnswer("\x0A\x00\x01\x00\x00\x00"sv))
                                              << 1 << 17 + 6 << TvDecision::Waiting;
        QTest::newRow("timed out")
            << Bytes(timedOut) << 1 << int(timedOut.size()) << TvDecision::TimedOut;
        QTest::newRow("waiting, then allowed")
            << Bytes(waiting + allowed) << 2 << int(waiting.size() + allowed.size())
            << TvDecision::Allowed;
        QTest::newRow("allowed, then asking again counts as allowed")
            << Bytes(allowed + waiting) << 2 << int(allowed.size() + waiting.size())
            << TvDecision::Allowed;
        QTest::newRow("unknown payload")
            << Bytes(BuildTvAnswer("\x01\x02\x03"sv)) << 1 << 17 + 3 << TvDecision::Unknown;
        QTest::newRow("empty payload")
            << Bytes(BuildTvAnswer("")) << 1 << 17 << TvDecision::Unknown;
        // 1 + 2 + 1 + 2 bytes around a payload of 4 make 10. An unfamiliar type or identifier does
        // not stop the payload from deciding.
        QTest::newRow("another type and identifier")
            << Bytes(Frame('\x07', "x", tv_payload::kDenied)) << 1 << 10 << TvDecision::Denied;
        QTest::newRow("cut in the identifier")
            << Bytes(allowed.substr(0, 5)) << 0 << 0 << TvDecision::None;
        // The payload length starts after 15 bytes, so 16 bytes hold just the first half of it.
        QTest::newRow("cut in the payload length")
            << Bytes(allowed.substr(0, 16)) << 0 << 0 << TvDecision::None;
        QTest::newRow("cut in the payload, after a whole frame")
            << Bytes(waiting + allowed.substr(0, allowed.size() - 1)) << 1 << int(waiting.size())
            << TvDecision::Waiting;
        // The identifier claims 0xFFFF bytes and three came. The literal is split because a, b and
        // c are hex digits and would otherwise be read as part of the escape before them.
        QTest::newRow("length larger than what came") << QByteArray("\x02\xff\xff"
                                                                    "abc",
                                                                    6)
                                                      << 0 << 0 << TvDecision::None;
        std::string big(70000, 'p');
        QTest::newRow("oversized payload length field, full payload")
            << Bytes(Frame('\x02', "iapp.samsung", std::string_view(big).substr(0, 65535))) << 1
            << 65535 + 17 << TvDecision::Unknown;
    }
    void decode() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, frames);
        QFETCH(int, used);
        QFETCH(TvDecision, decision);
        const TvAnswers a = DecodeTvAnswers(bytes.toStdString());
        QCOMPARE(int(a.frames.size()), frames);
        QCOMPARE(int(a.used), used);
        QCOMPARE(Decide(a.frames), decision);
    }

    void hexPrefix_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short") << QByteArray("\x01\xab", 2) << "01ab";
        // The replacement turns 64 ones into 32 times "10", the hex form of the byte 0x10. 32
        // bytes are still shown whole; with 33 the text stops after 64 digits and ends in an
        // ellipsis.
        QTest::newRow("32 bytes") << QByteArray(32, '\x10') << QString(64, '1').replace("11", "10");
        QTest::newRow("more") << QByteArray(33, '\xff') << QString(64, 'f') + QChar(0x2026);
    }
    void hexPrefix() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(AnswerHexPrefix(bytes.toStdString())), shown);
    }

    // The reader over the socket seam: the answer arrives, is decoded, and
    // the socket is closed; the command's own calls are as before, with the
    // sending side ended where both directions were.
    void senderKeepsTheConnectionForTheAnswer() {
        test::RecordingSocketApi api;
        api.connectError = 0;
        // Two frames are queued, and the single Read below has to decode both. The denial that
        // follows must outweigh the waiting notice.
        api.answer = BuildTvAnswer(tv_payload::kWaiting) + BuildTvAnswer(tv_payload::kDenied);
        QTemporaryDir dir;
        const Settings settings(dir.filePath("Rimbota.ini").toStdString());
        WriteTvHost(settings, "127.0.0.1");
        TIdentity identity;
        TcpClient client(api);
        CommandSender sender(settings, identity, client);
        sender.KeepAnswers = true;
        // The recorder logs how many bytes were sent: the message plus 2 for the CR LF after it.
        const std::string sent =
            "send " + std::to_string(BuildKeyMessage("KEY_MUTE", identity).size() + 2);
        QVERIFY(sender.SendKey("KEY_MUTE"));
        std::unique_ptr<AnswerReader> answer = sender.TakeAnswer();
        QVERIFY(answer);
        // There is no close yet, since the connection now belongs to the reader. Ending just the
        // sending side tells the TV that the command is complete while its answer can still come
        // in.
        QCOMPARE(api.calls, (std::vector<std::string>{"open", "connect 127.0.0.1:55000", sent,
                                                      "shutdown send"}));
        QVERIFY(answer->Read(std::chrono::milliseconds(0)));
        QCOMPARE(answer->Decision(), TvDecision::Denied);
        QCOMPARE(int(answer->Frames().size()), 2);
        answer.reset();
        QCOMPARE(api.calls.back(), std::string("close"));

        // Without KeepAnswers nothing changes: both directions, then close.
        api.calls.clear();
        sender.KeepAnswers = false;
        QVERIFY(sender.SendKey("KEY_MUTE"));
        QVERIFY(!sender.TakeAnswer());
        QCOMPARE(api.calls, (std::vector<std::string>{"open", "connect 127.0.0.1:55000", sent,
                                                      "shutdown", "close"}));
    }

    // Over loopback: the TV receives exactly the message and CR LF, and
    // what it says comes back; a TV that says nothing ends the wait with
    // its close.
    void answerOverLoopback_data() {
        using B = test::LoopbackServer::Behaviour;
        QTest::addColumn<int>("behaviour");
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<TvDecision>("decision");
        QTest::addColumn<int>("kept"); // bytes the reader keeps
        const QByteArray allowed = Bytes(BuildTvAnswer(tv_payload::kAllowed));
        QTest::newRow("allowed") << int(B::Answer) << allowed << TvDecision::Allowed
                                 << int(allowed.size());
        QTest::newRow("nothing") << int(B::ReadToEnd) << QByteArray() << TvDecision::None << 0;
        // What the TV sent is not hidden when it makes no frame.
        QTest::newRow("garbage") << int(B::Answer) << QByteArray("\xde\xad\xbe\xef")
                                 << TvDecision::Unknown << 4;
        QTest::newRow("a frame cut off")
            << int(B::Answer) << allowed.left(7) << TvDecision::Unknown << 7;
        // A peer that never stops: read up to the limit, then let go, with
        // memory flat and no wait for a close that never comes.
        QTest::newRow("endless stream") << int(B::Flood) << QByteArray(65536, 'z')
                                        << TvDecision::Unknown << int(kMaxAnswerBytes);
        QTest::newRow("endless frames after waiting")
            << int(B::Flood) << Bytes(BuildTvAnswer(tv_payload::kWaiting)) << TvDecision::Waiting
            << int(kMaxAnswerBytes);
    }
    void answerOverLoopback() {
        QFETCH(int, behaviour);
        QFETCH(QByteArray, said);
        QFETCH(TvDecision, decision);
        QFETCH(int, kept);
        // Built first because its port has to be in the settings before the command is sent.
        test::LoopbackServer tv(static_cast<test::LoopbackServer::Behaviour>(behaviour),
                                said.toStdString());
        QTemporaryDir dir;
        const Settings settings(dir.filePath("Rimbota.ini").toStdString());
        WriteTvHost(settings, "127.0.0.1");
        WriteTvPort(settings, tv.PortText());
        TIdentity identity;
        TcpClient client;
        CommandSender sender(settings, identity, client);
        sender.KeepAnswers = true;
        QVERIFY(sender.SendKey("KEY_MUTE"));
        std::unique_ptr<AnswerReader> answer = sender.TakeAnswer();
        QVERIFY(answer);
        answer->ReadFor(std::chrono::milliseconds(5000));
        QVERIFY(answer->Done());
        QCOMPARE(answer->Decision(), decision);
        QCOMPARE(int(answer->Bytes().size()), kept);
        answer.reset(); // a flooding peer stops at the close
        const std::vector<std::string> got = tv.WaitForConnections(1);
        QCOMPARE(got.size(), std::size_t(1));
        if (behaviour != int(test::LoopbackServer::Behaviour::Flood)) // it reads nothing
            QCOMPARE(got[0], BuildKeyMessage("KEY_MUTE", identity) + "\r\n");
    }
};

// Starts a QCoreApplication, so the tests need no display. The moc file is included after the
// class because a Q_OBJECT class defined in a .cpp file has its generated code compiled along with
// it.
QTEST_GUILESS_MAIN(TestTvAnswer)
#include "test_tv_answer.moc"
