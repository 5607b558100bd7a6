/*
 * Pins the Base64 codec and the message builders to exact bytes, then checks the decoder against
 * the builders. A frame is one leading byte, a two-byte length with an application name, and a
 * two-byte length with a payload, lengths low byte first. With the example identity the
 * authentication frame takes 52 bytes and the confirmation frame 26, so the last frame starts at
 * offset 78, and several tests slice messages by these numbers. Decoding is treated as the inverse
 * of building: what is built must read back, and damaged bytes must be refused or rebuild to
 * themselves.
 */
#include "remote/base64.h"
#include "remote/message_decoder.h"
#include "remote/messages.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QTest>

using namespace rimbota;

namespace {

// Builds a string that may hold zero bytes, at which a plain literal turned into std::string would
// end. The values are ints with a cast, because braces would refuse 0xC8 as a char where char is
// signed.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The fixed offsets below depend on these lengths: 7, 2 and 2 bytes become 12, 4 and 4 Base64
// characters. Changing a value's length moves the 52-byte boundary.
TIdentity ExampleIdentity() {
    return {"1.2.3.4", "ab", "PC"};
}

// Copies up to the first NUL, so it suits plain text such as the application names; data with zero
// bytes goes through Bytes.
std::string Lit(const char* text) {
    return text;
}

} // namespace

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void base64_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // The next three rows cover the remainders of a division by 3: one byte left over gives
        // two padding signs, two give one, none gives none.
        QTest::newRow("one byte") << QByteArray("M") << QByteArray("TQ==");
        QTest::newRow("two bytes") << QByteArray("Ma") << QByteArray("TWE=");
        QTest::newRow("three bytes") << QByteArray("Man") << QByteArray("TWFu");
        // The sextets are 32, 15, 63 and 62, which reach the last two letters of the alphabet, /
        // and +. Bytes from 0x80 up would also expose sign extension.
        QTest::newRow("high bytes") << QByteArray("\x80\xff\xfe", 3) << QByteArray("gP/+");
        QTest::newRow("address") << QByteArray("1.2.3.4") << QByteArray("MS4yLjMuNA==");
    }
    void base64() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const std::string encoded = Base64Encode(input.toStdString());
        QCOMPARE(QByteArray::fromStdString(encoded), expected);
        // The decoder returns an optional, so the empty row must give an empty string and not
        // "nothing".
        QCOMPARE(Base64Decode(encoded), std::optional<std::string>(input.toStdString()));
    }

    // Against Qt's encoder over random inputs of every length up to 300.
    void base64MatchesIndependentEncoder() {
        // The fixed seed makes a failing input come back on the next run.
        QRandomGenerator rng(20261220);
        for (int length = 0; length <= 300; ++length) {
            QByteArray data(length, '\0');
            for (char& c : data)
                c = static_cast<char>(rng.bounded(256));
            const std::string encoded = Base64Encode(data.toStdString());
            QCOMPARE(QByteArray::fromStdString(encoded), data.toBase64());
            QCOMPARE(Base64Decode(encoded), std::optional<std::string>(data.toStdString()));
        }
    }

    void base64DecodeRejectsNonCanonical_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("length not a multiple of 4") << QByteArray("TWF");
        // The minus sign belongs to the URL-safe alphabet, not to the standard one used here.
        QTest::newRow("foreign character") << QByteArray("TW-u");
        QTest::newRow("padding in the middle") << QByteArray("TQ==TWFu");
        // R is 17, binary 010001: its top two bits complete the M and the low four, 0001, are left
        // over. A lenient decoder would read both TR== and TQ== as "M", and decoding followed by
        // encoding would no longer give the same text.
        QTest::newRow("stray bits before ==") << QByteArray("TR==");
        // The same with one padding sign: F is 5, binary 000101, and its last two bits are not
        // zero as they are in TWE=.
        QTest::newRow("stray bits before =") << QByteArray("TWF=");
        QTest::newRow("padding then data") << QByteArray("TQ=u");
    }
    void base64DecodeRejectsNonCanonical() {
        QFETCH(QByteArray, text);
        QVERIFY(!Base64Decode(text.toStdString()));
    }

    void workedExampleByteForByte() {
        // The payload length 0x1C is 28: two bytes 64 00, then three items with a two-byte length
        // before each, 14 + 6 + 6. The frame is 1 + 2 + 19 + 2 + 28 = 52 bytes.
        const std::string auth = Bytes({0x00, 0x13, 0x00}) + Lit("Yelvox.iapp.samsung") +
                                 Bytes({0x1C, 0x00, 0x64, 0x00, 0x0C, 0x00}) +
                                 "MS4yLjMuNA==" + Bytes({0x04, 0x00}) +
                                 "YWI=" + Bytes({0x04, 0x00}) + "UEM=";
        const std::string confirm = Bytes({0x00, 0x13, 0x00}) + Lit("Yelvox.iapp.samsung") +
                                    Bytes({0x02, 0x00, 0xC8, 0x00});
        // This frame names a longer application, 27 bytes (0x1B) instead of 19. Its payload is
        // three zero bytes, a two-byte length and 12 Base64 characters, 17 or 0x11 in all.
        const std::string key = Bytes({0x00, 0x1B, 0x00}) + Lit("Yelvox.UED5500.iapp.samsung") +
                                Bytes({0x11, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00}) + "S0VZX01VVEU=";
        QCOMPARE(auth.size(), std::size_t(52));
        QCOMPARE(confirm.size(), std::size_t(26));
        QCOMPARE(key.size(), std::size_t(49));
        const std::string message = BuildKeyMessage("KEY_MUTE", ExampleIdentity());
        QCOMPARE(message.size(), std::size_t(127));
        QCOMPARE(message, auth + confirm + key);

        // A text frame starts with 01 and uses the 19-byte name again. Its payload is 01 00, a
        // two-byte length and the Base64 text: 2 + 2 + 4 = 8.
        const std::string text = Bytes({0x01, 0x13, 0x00}) + Lit("Yelvox.iapp.samsung") +
                                 Bytes({0x08, 0x00, 0x01, 0x00, 0x04, 0x00}) + "SGk=";
        QCOMPARE(text.size(), std::size_t(32));
        QCOMPARE(BuildTextMessage("Hi", ExampleIdentity()), auth + confirm + text);
    }

    // The tail of a message: its last frame's payload length and payload.
    void lastFrame_data() {
        QTest::addColumn<bool>("isText");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("expectedTail"); // payload length field + payload head
        // Reads as payload length 5, three zero bytes and item length 0: an empty value still
        // sends its complete frame.
        QTest::newRow("empty key")
            << false << QByteArray() << QByteArray::fromHex("05000000000000");
        QTest::newRow("empty text") << true << QByteArray() << QByteArray::fromHex("040001000000");
        // 187 bytes: 252 Base64 characters; the 256-byte payload needs the high byte.
        QTest::newRow("187-byte text")
            << true << QByteArray(187, 'x') << QByteArray::fromHex("00010100fc00");
        // 190 bytes: 256 characters in full, payload 260.
        QTest::newRow("190-byte text")
            << true << QByteArray(190, 'x') << QByteArray::fromHex("040101000001");
    }
    void lastFrame() {
        QFETCH(bool, isText);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, expectedTail);
        const TIdentity id = ExampleIdentity();
        const std::string v = value.toStdString();
        const std::string message = isText ? BuildTextMessage(v, id) : BuildKeyMessage(v, id);
        // Skips the first two frames, then the leading byte, the name length and the name. The
        // tail therefore starts at the payload length, at offset 100 for a text and 108 for a key.
        const std::size_t preamble = 52 + 26;
        const std::size_t idLength = isText ? 19 : 27;
        const std::string tail = message.substr(preamble + 3 + idLength);
        QCOMPARE(QByteArray::fromStdString(tail.substr(0, std::size_t(expectedTail.size()))),
                 expectedTail);
        const std::string encoded = Base64Encode(v);
        QVERIFY(tail.size() >= encoded.size());
        QCOMPARE(tail.substr(tail.size() - encoded.size()), encoded); // sent in full
        // The 2 is the payload length field; 4 or 5 bytes stand before the Base64 in a text or key
        // payload. An empty key gives 78 + 3 + 27 + 2 + 5 = 115 bytes.
        QCOMPARE(message.size(), preamble + 3 + idLength + 2 + (isText ? 4u : 5u) + encoded.size());
    }

    void emptyIdentityValueGivesEmptyItem() {
        const std::string message = BuildKeyMessage("KEY_MUTE", {"1.2.3.4", "", "PC"});
        // The empty value keeps its place as the length 00 00 with nothing behind it. Were it left
        // out, the display name would move into the second position.
        const std::string expectedPayload = Bytes({0x64, 0x00, 0x0C, 0x00}) +
                                            "MS4yLjMuNA==" + Bytes({0x00, 0x00, 0x04, 0x00}) +
                                            "UEM=";
        // The payload length sits at 1 + 2 + 19 = 22 and the payload at 24. It shrinks from 28 to
        // 24 (0x18), as the four characters of the middle item are gone.
        QCOMPARE(message.substr(22, 2), Bytes({0x18, 0x00}));
        QCOMPARE(message.substr(24, expectedPayload.size()), expectedPayload);
    }

    void identityChangesOnlyTheAuthenticationFrame() {
        const std::string a = BuildKeyMessage("KEY_MUTE", ExampleIdentity());
        const std::string b = BuildKeyMessage("KEY_MUTE", {"10.0.0.77", "AA-BB", "Somebody else"});
        // The longer identity makes the first frame of b longer, so the two messages are lined up
        // from the end: the last 127 - 52 = 75 bytes must agree.
        QCOMPARE(a.substr(52), b.substr(b.size() - (a.size() - 52)));
        QVERIFY(a.substr(0, 52) != b.substr(0, 52));
    }

    void fieldTooLongIsRefused_data() {
        QTest::addColumn<bool>("isText");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<int>("idLength");
        QTest::addColumn<bool>("refused");
        // 49,146 text bytes: 65,528 Base64 characters, payload 65,532: the largest that fits.
        QTest::newRow("largest text") << true << 49146 << 2 << false;
        // 49,149 bytes become 65,532 characters. With the 4 bytes before them the payload is
        // 65,536, one more than a two-byte length can hold.
        QTest::newRow("text payload too long") << true << 49149 << 2 << true;
        // 49,152 bytes become 65,536 characters, so here the item's own length field overflows,
        // before the payload's is considered.
        QTest::newRow("identity item too long") << false << 3 << 49152 << true;
    }
    void fieldTooLongIsRefused() {
        QFETCH(bool, isText);
        QFETCH(int, textLength);
        QFETCH(int, idLength);
        QFETCH(bool, refused);
        const TIdentity id{"1.2.3.4", std::string(std::size_t(idLength), 'i'), "PC"};
        const std::string value(std::size_t(textLength), 't');
        // Wrapped in a lambda so that the build runs inside the macro that expects the exception.
        auto build = [&] {
            return isText ? BuildTextMessage(value, id) : BuildKeyMessage(value, id);
        };
        if (refused) {
            QVERIFY_THROWS_EXCEPTION(MessageTooLong, build());
        } else {
            // Reading the largest message back shows that its length fields did not wrap. This
            // branch compares the text field, so a row that is not refused has to be a text row.
            const DecodeResult r = DecodeMessage(build());
            QVERIFY2(r.message, r.error.c_str());
            QCOMPARE(r.message->text, std::optional<std::string>(value));
        }
    }

    void decoderReadsBackWhatIsBuilt_data() {
        QTest::addColumn<bool>("isText");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("pcId");
        QTest::newRow("key") << false << QByteArray("KEY_POWEROFF")
                             << QByteArray("00-1A-2B-3C-4D-5E");
        QTest::newRow("empty key, empty id") << false << QByteArray() << QByteArray();
        // The length 6 is given because the value holds a NUL, which must survive the round trip.
        QTest::newRow("text with high bytes")
            << true << QByteArray("caf\xe9\x00!", 6) << QByteArray("x");
        QTest::newRow("long text") << true << QByteArray(400, 'z') << QByteArray("x");
    }
    void decoderReadsBackWhatIsBuilt() {
        QFETCH(bool, isText);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, pcId);
        // The double blank in the display name must come back as it is.
        const TIdentity id{"10.1.2.3", pcId.toStdString(), "LIVINGROOM  Tv Remote"};
        const std::string v = value.toStdString();
        const std::string message = isText ? BuildTextMessage(v, id) : BuildKeyMessage(v, id);
        // With true as second argument the decoder expects CR LF behind the message; without it,
        // extra bytes are an error, as the last two checks of the next test show.
        const DecodeResult r = DecodeMessage(message + "\r\n", true);
        QVERIFY2(r.message, r.error.c_str());
        QCOMPARE(r.message->identity.PcAddress, id.PcAddress);
        QCOMPARE(r.message->identity.PcId, id.PcId);
        QCOMPARE(r.message->identity.DisplayName, id.DisplayName);
        QCOMPARE(isText ? r.message->text : r.message->key, std::optional<std::string>(v));
        // The field of the other kind must be unset, not just empty. The empty key row relies on
        // this difference.
        QCOMPARE(isText ? r.message->key : r.message->text, std::optional<std::string>());
    }

    // Every prefix and every one-byte change of a message: rejected with a
    // reason or decoded to something that builds the same bytes again. The
    // one prefix that decodes is the authentication frame alone: a pairing
    // request.
    void decoderRejectsDamagedMessages() {
        const std::string good = BuildKeyMessage("KEY_MUTE", ExampleIdentity());
        const std::string pairing = BuildPairingMessage(ExampleIdentity());
        // Makes sure the pairing request really is a prefix of the key message; the exception for
        // one cut below rests on it.
        QVERIFY(good.compare(0, pairing.size(), pairing) == 0);
        // Runs from the empty string to one byte short of the message. The cut at 78, behind two
        // complete frames, must be refused too.
        for (std::size_t cut = 0; cut < good.size(); ++cut) {
            const DecodeResult r = DecodeMessage(std::string_view(good).substr(0, cut));
            if (cut == pairing.size()) {
                QVERIFY2(r.message && r.message->PairingRequest(), r.error.c_str());
                QCOMPARE(r.message->identity.PcId, ExampleIdentity().PcId);
                continue;
            }
            QVERIFY2(!r.message && !r.error.empty(), qPrintable(QString::number(cut)));
        }
        for (std::size_t at = 0; at < good.size(); ++at) {
            // Flips the lowest and the highest bit of each byte. The low bit can turn one Base64
            // letter into another, the high bit takes a character out of ASCII.
            for (int flip : {0x01, 0x80}) {
                std::string bad = good;
                bad[at] = static_cast<char>(bad[at] ^ flip);
                const DecodeResult r = DecodeMessage(bad);
                if (r.message) {
                    const DecodedMessage& m = *r.message;
                    // A changed message may still be valid: S in the key item becomes R, and the
                    // key then reads GEY_MUTE. Building from what was decoded must give the
                    // changed bytes again, which holds only if the decoder ignores nothing, stray
                    // Base64 bits included.
                    QCOMPARE(m.key    ? BuildKeyMessage(*m.key, m.identity)
                             : m.text ? BuildTextMessage(*m.text, m.identity)
                                      : BuildPairingMessage(m.identity),
                             bad);
                } else {
                    QVERIFY(!r.error.empty());
                }
            }
        }
        QVERIFY(!DecodeMessage(good + "x").message);
        QVERIFY(!DecodeMessage(good, true).message); // no CR LF behind it
    }
};

QTEST_GUILESS_MAIN(TestMessages)
#include "test_messages.moc"
