// The client's receive path, bytes in and lines out, through a real loopback
// connection: every complete line is handled once, in order, whatever reads
// it arrives in; a partial line waits for its end; the log-in follows its
// three states; the key never reaches the log; and a logged-in client still
// sends afterwards.
//
// Input: one flag byte, then the bytes the server sends. Flag bit 0: log in
// first (the bytes then reach a logged-in client); bits 1-3: the bytes go out
// in that many pieces plus one, each read by the client before the next.
#include "orvoloop.h"

#include <QByteArray>
#include <QList>

namespace {

const QByteArray keyFile = "k3y-alpha-secret\nk3y-bravo-secret\n";

struct Expected
{
    QStringList verbose; // vlog lines, in order
    int state = 0;
    bool dropped = false; // the client ends the connection after a refused log-in
};

// What the client must make of the lines that end within bytes.
Expected expectedFor(const QByteArray& bytes, bool loggedIn)
{
    Expected e;
    e.state = loggedIn ? 2 : 0;
    int start = 0;
    for (int lf = bytes.indexOf('\n'); lf >= 0 && !e.dropped; lf = bytes.indexOf('\n', start)) {
        QByteArray raw = bytes.mid(start, lf - start + 1);
        start = lf + 1;
        const int nul = raw.indexOf('\0');
        if (nul >= 0)
            raw.truncate(nul);
        const QString line = QString::fromUtf8(raw);
        e.verbose << QStringLiteral("msg from orvo[%1]").arg(line.simplified());
        if (e.state == 0) {
            e.state = 1;
        } else if (e.state == 1) {
            if (line.startsWith(QStringLiteral("System>pirsel Ok:")))
                e.state = 2;
            else
                e.dropped = true;
        }
    }
    return e;
}

int partialLength(const QByteArray& bytes)
{
    return bytes.size() - (bytes.lastIndexOf('\n') + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ensureApp();
    static const bool keysWritten = writeBytes(OrvoLoop::keyFilePath(), keyFile);
    FUZZ_CHECK(keysWritten);

    const bool logInFirst = data[0] & 1;
    const int pieces = ((data[0] >> 1) & 7) + 1;
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), int(size - 1));

    OrvoLoop loop;
    loop.connect();
    if (logInFirst) {
        loop.logIn();
        loop.verboseLines.clear();
    }
    QTcpSocket* client = loop.clientSocket();

    Expected e;
    int sent = 0;
    for (int p = 1; p <= pieces; ++p) {
        const int end = int(qint64(payload.size()) * p / pieces);
        if (end == sent)
            continue;
        loop.send(payload.mid(sent, end - sent));
        sent = end;
        const QByteArray sofar = payload.left(sent);
        e = expectedFor(sofar, logInFirst);
        const bool settled = waitUntil([&] {
            loop.received();
            if (loop.verboseLines.size() < e.verbose.size())
                return false;
            if (e.dropped)
                return client->state() != QAbstractSocket::ConnectedState;
            return client->bytesAvailable() == partialLength(sofar);
        });
        if (!settled) {
            std::fprintf(stderr, "client did not settle: %d of %d lines, %lld bytes waiting\n",
                int(loop.verboseLines.size()), int(e.verbose.size()),
                static_cast<long long>(client->bytesAvailable()));
        }
        FUZZ_CHECK(settled);
        FUZZ_CHECK(loop.verboseLines == e.verbose);
        if (e.dropped)
            break;
    }

    if (e.dropped)
        FUZZ_CHECK(waitUntil([&] { return loop.orvo->state() == 0; }));
    else
        FUZZ_CHECK(loop.orvo->state() == e.state);
    for (const QString& line : qAsConst(loop.logLines)) {
        FUZZ_CHECK(!line.contains(QLatin1String("k3y-alpha")));
        FUZZ_CHECK(!line.contains(QLatin1String("k3y-bravo")));
    }
    if (e.state == 2 && !e.dropped) {
        // Still responsive: a command goes out as one line.
        loop.orvo->sendCmd(QString(), QStringLiteral("System"), QStringLiteral("listnodes"));
        FUZZ_CHECK(
            waitUntil([&] { return loop.received().endsWith("pirsel>System listnodes\n"); }));
    }
    return 0;
}
