// The key file and the challenge that picks a key from it, through a real
// loopback connection: any file and any challenge give exactly one answer
// line holding the node name and the chosen key (or, without keys, none), the
// chosen index names a key, and the log tells which index but never the key.
//
// Input: the challenge line, LF, then the key file's bytes.
#include "orvoloop.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The keys as the file holds them: one per line, simplified.
QStringList keysOf(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    QTextStream in(&buffer);
    QStringList keys;
    QString line;
    while (in.readLineInto(&line))
        keys << line.simplified();
    return keys;
}

QByteArray onWire(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0))
            c = QLatin1Char(' ');
    }
    return text.toLatin1() + '\n';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ensureApp();
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const int lf = input.indexOf('\n');
    const QByteArray challenge = lf < 0 ? input : input.left(lf);
    const QByteArray file = lf < 0 ? QByteArray() : input.mid(lf + 1);
    FUZZ_CHECK(writeBytes(OrvoLoop::keyFilePath(), file));

    const QStringList keys = keysOf(file);
    QByteArray shown = challenge;
    if (shown.indexOf('\0') >= 0)
        shown.truncate(shown.indexOf('\0'));
    const int n = QString::fromUtf8(shown).trimmed().toInt();
    const QString path = QFileInfo(OrvoLoop::keyFilePath()).absoluteFilePath();

    OrvoLoop loop;
    loop.connect();
    loop.send(challenge + '\n');
    FUZZ_CHECK(waitUntil([&] { return loop.orvo->state() == 1; }));

    QStringList expectedLog { QStringLiteral("opening key file [%1]").arg(path) };
    if (keys.isEmpty()) {
        expectedLog << QStringLiteral("I have no key to exchange with Orvo.");
        FUZZ_CHECK(loop.logLines == expectedLog);
        // Nothing goes out; a round trip through the socket shows it.
        loop.send("not the confirmation\n");
        FUZZ_CHECK(waitUntil([&] { return loop.orvo->state() == 0; }));
        FUZZ_CHECK(loop.received().isEmpty());
        return 0;
    }
    const int index = ((n % keys.size()) + keys.size()) % keys.size();
    FUZZ_CHECK(index >= 0 && index < keys.size());
    expectedLog << QStringLiteral("sending key [pirsel][%1]").arg(index);
    const QByteArray answer = onWire(QStringLiteral("pirsel ") + keys.at(index));
    FUZZ_CHECK(waitUntil([&] { return loop.received().size() >= answer.size(); }));
    FUZZ_CHECK(loop.received() == answer);
    FUZZ_CHECK(loop.received().count('\n') == 1);
    FUZZ_CHECK(loop.logLines == expectedLog);
    return 0;
}
