// Throughput and round-trip latency of orvo-relay on loopback. The relay runs as its own
// process with its flood limits switched off; the two nodes are plain blocking sockets in
// two threads, so that the figures are the relay's and not a client library's.
//   bench_relay [lines] [rounds]

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One node over a blocking socket; reads whole lines.
class Node
{
public:
    // A failed logIn() can leave a socket open, and this is where it gets closed too. The -1 test
    // covers a node that never got one.
    ~Node()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Connects, reads one line from the relay, answers with the name and key, and takes the log-in
    // as done only if the next line confirms that name. On failure the descriptor stays in m_fd
    // until the destructor runs.
    bool logIn(quint16 port, const std::string& name, const std::string& key)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return false;
        // Turns off Nagle's algorithm, so that a short line leaves at once instead of waiting for
        // earlier data to be acknowledged. Without it the round-trip figures could include that
        // wait.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string challenge;
        if (!readLine(challenge))
            return false;
        // The key file holds one key, so every challenge names it.
        if (!writeAll(name + ' ' + key + '\n'))
            return false;
        std::string reply;
        // rfind with position 0 can match only at the start, so this is a prefix test; whatever
        // follows "Ok:" is ignored.
        return readLine(reply) && reply.rfind("System>" + name + " Ok:", 0) == 0;
    }

    bool writeAll(const std::string& bytes)
    {
        // A stream socket may take only part of the data, so the loop resumes at the first byte
        // not yet written.
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                std::perror("bench_relay: write");
                return false;
            }
            done += size_t(n);
        }
        return true;
    }

    // Serves lines from m_buffer and reads the socket only when no complete line is left. With
    // "ab\ncd\n" buffered and m_start 0, the first call finds the line end at 2, returns "ab" and
    // sets m_start to 3. Text without a line end when the stream closes is not returned.
    bool readLine(std::string& line)
    {
        for (;;) {
            const size_t lf = m_buffer.find('\n', m_start);
            if (lf != std::string::npos) {
                line.assign(m_buffer, m_start, lf - m_start);
                m_start = lf + 1;
                return true;
            }
            if (!fill())
                return false;
        }
    }

    // Counts line ends until count of them have arrived.
    bool countLines(long count)
    {
        // Reads past m_buffer straight from the socket, so lines that readLine() has already
        // buffered are not counted. The last chunk may carry the total beyond count.
        long seen = 0;
        char chunk[65536];
        while (seen < count) {
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0) {
                std::perror("bench_relay: read");
                return false;
            }
            seen += long(std::count(chunk, chunk + n, '\n'));
            // Relaxed order is enough because the sender uses this number only to pace itself and
            // reads no other data on the strength of it. An old value merely makes it wait longer.
            received.store(seen, std::memory_order_relaxed);
        }
        return true;
    }

    std::atomic<long> received { 0 };

private:
    bool fill()
    {
        // Drops the lines already handed out, so the buffer holds only unread text; m_start must
        // go back to 0 with it.
        m_buffer.erase(0, m_start);
        m_start = 0;
        char chunk[65536];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, size_t(n));
        return true;
    }

    int m_fd = -1;
    std::string m_buffer;
    size_t m_start = 0;
};

struct Relay
{
    // Declared before process and therefore destroyed after it, so the key files outlast the
    // process object.
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;

    bool start(const QString& program)
    {
        for (const char* node : { "sender", "receiver" }) {
            QFile f(dir.filePath(QString::fromLatin1(node) + QStringLiteral(".key")));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            // These must match the keys that throughput() and latency() log in with, such as
            // "sender-bench-key".
            f.write(QByteArray(node) + "-bench-key\n");
        }
        // Port 0 lets the system pick a free port; the real one is read from the relay's own
        // output below.
        process.start(program,
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--keys"), dir.path(),
                QStringLiteral("--max-line-rate"), QStringLiteral("0"),
                QStringLiteral("--max-byte-rate"), QStringLiteral("0") });
        // waitForReadyRead() watches the current read channel, which is standard output by
        // default, while the port is announced on standard error.
        process.setReadChannel(QProcess::StandardError);
        QByteArray err;
        QElapsedTimer clock;
        clock.start();
        static const QRegularExpression listening(QStringLiteral("listening on [^ ]+:(\\d+)"));
        while (clock.elapsed() < 5000) {
            process.waitForReadyRead(100);
            err += process.readAllStandardError();
            const auto m = listening.match(QString::fromUtf8(err));
            if (m.hasMatch()) {
                port = quint16(m.captured(1).toUInt());
                return true;
            }
            // Tested after the output has been searched; it ends the wait at once when the process
            // is gone instead of using up the 5 seconds.
            if (process.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }

    ~Relay()
    {
        // Has to come before terminate(), after which a stopped process would no longer mean an
        // early end.
        if (process.state() == QProcess::NotRunning)
            std::fprintf(
                stderr, "bench_relay: the relay ended early (exit %d)\n", process.exitCode());
        process.terminate();
        process.waitForFinished(3000);
        // Only the relay's complaints: a dropped node spoils the figures.
        for (const QByteArray& line : process.readAllStandardError().split('\n')) {
            if (line.contains("disconnected:") || line.contains("dropped:"))
                std::fprintf(stderr, "%s\n", line.constData());
        }
    }
};

// Lines per second from one sender to one receiver; the sender keeps at most window lines
// in flight so that the relay's queue to the receiver stays small.
bool throughput(quint16 port, long lines, int payload)
{
    Node sender, receiver;
    if (!sender.logIn(port, "sender", "sender-bench-key")
        || !receiver.logIn(port, "receiver", "receiver-bench-key")) {
        std::fprintf(stderr, "bench_relay: log-in failed\n");
        return false;
    }
    // The head has 28 characters, so a payload of 64 gives 35 filler characters and the line end:
    // 64 bytes in all.
    const std::string head = "sender>receiver.remote Data ";
    const std::string line
        = head + std::string(size_t(std::max(1, payload - int(head.size()) - 1)), 'x') + '\n';
    // About 2 MB in flight, well below what the relay queues for one node.
    const long window = std::max<long>(200, long(2000000 / line.size()));
    // Sending 200 lines per write keeps the sender's own system calls from dominating the figures.
    const int batch = 200;
    std::string chunk;
    for (int i = 0; i < batch; ++i)
        chunk += line;

    bool ok = true;
    const auto begin = std::chrono::steady_clock::now();
    std::thread reading([&] { ok = receiver.countLines(lines) && ok; });
    long sent = 0;
    while (sent < lines) {
        while (sent - receiver.received.load(std::memory_order_relaxed) > window)
            std::this_thread::yield();
        // The last batch may be short: 500 lines go out as 200, 200 and 100.
        const long n = std::min<long>(batch, lines - sent);
        if (!sender.writeAll(n == batch ? chunk : chunk.substr(0, size_t(n) * line.size()))) {
            ok = false;
            break;
        }
        sent += n;
    }
    // The clock is read after the join, so the time runs until the receiver has counted its last
    // line, not just until the last write.
    reading.join();
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!ok) {
        std::fprintf(stderr, "bench_relay: the relay dropped a node\n");
        return false;
    }
    std::printf("throughput  %5zu-byte lines: %10.0f lines/s  %8.1f MB/s  (%ld lines in %.2f s)\n",
        line.size(), double(lines) / seconds, double(lines) * double(line.size()) / seconds / 1e6,
        lines, seconds);
    return true;
}

// Round trip A -> relay -> B -> relay -> A, one line in flight at a time.
void latency(quint16 port, int rounds)
{
    Node a, b;
    if (!a.logIn(port, "sender", "sender-bench-key")
        || !b.logIn(port, "receiver", "receiver-bench-key")) {
        std::fprintf(stderr, "bench_relay: log-in failed\n");
        return;
    }
    // Node b returns the text after the last space: "Ping 7" comes back as "@Ping 7". It needs its
    // own thread because a blocks in readLine() until the answer arrives.
    std::thread echo([&] {
        std::string line;
        for (int i = 0; i < rounds && b.readLine(line); ++i)
            b.writeAll("receiver>sender @Ping " + line.substr(line.rfind(' ') + 1) + '\n');
    });
    std::vector<double> micros;
    micros.reserve(size_t(rounds));
    std::string reply;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!a.writeAll("sender>receiver Ping " + std::to_string(i) + '\n') || !a.readLine(reply))
            break;
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    echo.join();
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (const double m : micros)
        sum += m;
    // The figures are picked by index from the sorted times: with 5000 rounds the median is
    // element 2500 and p99 element 4950.
    std::printf("round trip (two relay hops): median %.1f us  mean %.1f us  p99 %.1f us  "
                "max %.1f us  (%zu rounds)\n",
        micros[micros.size() / 2], sum / double(micros.size()),
        micros[std::min(micros.size() - 1, micros.size() * 99 / 100)], micros.back(),
        micros.size());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 500000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5000;

    Relay relay;
    if (!relay.start(QStringLiteral(TARVOQ_RELAY_BIN))) {
        std::fprintf(stderr, "bench_relay: cannot start %s\n", TARVOQ_RELAY_BIN);
        return 1;
    }
    // The long lines are 16 times the size, so an eighth of the count still moves twice the bytes:
    // by default 32 MB, then 64 MB.
    if (!throughput(relay.port, lines, 64) || !throughput(relay.port, lines / 8, 1024))
        return 1;
    latency(relay.port, rounds);
    return 0;
}
