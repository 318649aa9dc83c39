// The relay beside Redis PUBLISH/SUBSCRIBE on the same machine, measured by the same
// client code (blocking sockets, one thread per reading end) so that the difference is
// the servers':
//  - throughput: one sender, one receiver, 64-byte lines, at most about 2 MB in flight;
//  - round trip at a fixed rate (default 1,000 lines/s for 5 s): A sends on schedule,
//    B answers each line at once, A notes when each answer is back. Two server hops each
//    way round, as A -> relay -> B -> relay -> A; with Redis, A publishes on one channel
//    B subscribes to, and B publishes the answer on a channel A subscribes to.
//
//   bench_pubsub [--redis-port N] [--rate LINES_PER_S] [--seconds S] [--lines N]
// Without --redis-port only the relay is measured.

#include "tests/common/testsupport.h"

#include <QCoreApplication>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One blocking TCP connection to 127.0.0.1 that reads whole lines (CR LF or LF).
class Link
{
public:
    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool connectTo(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return false;
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return false;
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A lost answer ends the reading thread instead of hanging the benchmark.
        timeval timeout { 10, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        return true;
    }

    bool writeAll(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    bool readLine(std::string& line)
    {
        for (;;) {
            const size_t lf = m_buffer.find('\n', m_start);
            if (lf != std::string::npos) {
                size_t end = lf;
                if (end > m_start && m_buffer[end - 1] == '\r')
                    --end;
                line.assign(m_buffer, m_start, end - m_start);
                m_start = lf + 1;
                return true;
            }
            m_buffer.erase(0, m_start);
            m_start = 0;
            char chunk[65536];
            const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, size_t(n));
        }
    }

    // Reads until count line ends have arrived (nothing buffered by readLine is left).
    bool countLines(long count, std::atomic<long>& seen)
    {
        long n = long(std::count(m_buffer.begin() + long(m_start), m_buffer.end(), '\n'));
        m_buffer.clear();
        m_start = 0;
        char chunk[65536];
        while (n < count) {
            seen.store(n, std::memory_order_relaxed);
            const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
            if (got <= 0)
                return false;
            n += long(std::count(chunk, chunk + got, '\n'));
        }
        seen.store(n, std::memory_order_relaxed);
        return true;
    }

private:
    int m_fd = -1;
    std::string m_buffer;
    size_t m_start = 0;
};

// How one server carries a message from a sender to a receiver.
struct Server
{
    const char* name = "";
    // Opens the link that sends to `to`, and the one that receives from `from`.
    std::function<bool(Link& out, Link& in, int side)> open;
    // The bytes that send text to the other side.
    std::function<std::string(int side, const std::string& text)> message;
    // Reads one message and gives its text (empty for a line that is no message);
    // false when the link broke.
    std::function<bool(Link& in, std::string& text)> receive;
    // Lines per message as the receiver sees them.
    long linesPerMessage = 1;
};

// ---- the relay: A is "pirsel", B is "Dormik"; one link sends and receives

const char* const relayNodes[2] = { "pirsel", "Dormik" };

bool relayLogIn(Link& link, quint16 port, const std::string& name)
{
    std::string line;
    if (!link.connectTo(port) || !link.readLine(line)
        || !link.writeAll(name + ' ' + name + "-bench-key\n") || !link.readLine(line))
        return false;
    return line.rfind("System>" + name + " Ok:", 0) == 0;
}

Server relayServer(quint16 port)
{
    Server s;
    s.name = "relay";
    s.open = [port](Link& out, Link& in, int side) {
        // The relay knows one link per node: sending and receiving share it.
        (void)in;
        return relayLogIn(out, port, relayNodes[side]);
    };
    s.message = [](int side, const std::string& text) {
        return std::string(relayNodes[side]) + '>' + relayNodes[1 - side] + ' ' + text + '\n';
    };
    s.receive = [](Link& in, std::string& text) {
        std::string line;
        if (!in.readLine(line))
            return false;
        const size_t blank = line.find(' ');
        text = blank == std::string::npos || line.find('>') > blank ? std::string()
                                                                    : line.substr(blank + 1);
        return true;
    };
    return s;
}

// ---- Redis: side s publishes on channel "to<other>" and subscribes to "to<s>"

std::string resp(const std::vector<std::string>& words)
{
    std::string bytes = '*' + std::to_string(words.size()) + "\r\n";
    for (const std::string& w : words)
        bytes += '$' + std::to_string(w.size()) + "\r\n" + w + "\r\n";
    return bytes;
}

bool redisOpen(quint16 port, Link& out, Link& in, int side)
{
    if (!out.connectTo(port) || !in.connectTo(port))
        return false;
    // The publisher reads nothing: Redis sends it no replies.
    if (!out.writeAll(resp({ "CLIENT", "REPLY", "OFF" })))
        return false;
    if (!in.writeAll(resp({ "SUBSCRIBE", "to" + std::to_string(side) })))
        return false;
    // *3 $9 subscribe $3 toN :1
    std::string line;
    for (int i = 0; i < 6; ++i) {
        if (!in.readLine(line))
            return false;
        if (i == 2 && line != "subscribe")
            return false;
    }
    return true;
}

Server redisServer(quint16 port)
{
    Server s;
    s.name = "Redis PUBLISH/SUBSCRIBE";
    s.open = [port](Link& out, Link& in, int side) { return redisOpen(port, out, in, side); };
    s.message = [](int side, const std::string& text) {
        return resp({ "PUBLISH", "to" + std::to_string(1 - side), text });
    };
    s.receive = [](Link& in, std::string& text) {
        // *3 $7 message $3 toN $len text
        std::string line;
        text.clear();
        if (!in.readLine(line))
            return false;
        if (line != "*3")
            return true;
        bool isMessage = true;
        for (int i = 0; i < 5; ++i) {
            if (!in.readLine(line))
                return false;
            if (i == 1)
                isMessage = line == "message";
        }
        if (!in.readLine(line))
            return false;
        if (isMessage)
            text = line;
        return true;
    };
    s.linesPerMessage = 7;
    return s;
}

// ---- the measurements

bool throughput(const Server& server, long count)
{
    Link aOut, aIn, bOut, bIn;
    if (!server.open(aOut, aIn, 0) || !server.open(bOut, bIn, 1)) {
        std::fprintf(stderr, "bench_pubsub: %s: cannot connect\n", server.name);
        return false;
    }
    // The relay's receiving link is its sending link.
    Link& receiving = server.linesPerMessage == 1 ? bOut : bIn;
    // 64 bytes on the relay with its address and line end.
    const std::string text(size_t(64 - 1 - int(std::strlen("pirsel>Dormik "))), 'x');
    const std::string message = server.message(0, text);
    const long window = std::max<long>(200, long(2000000 / message.size()));
    const int batch = 200;
    std::string chunk;
    for (int i = 0; i < batch; ++i)
        chunk += message;

    std::atomic<long> seenLines { 0 };
    bool received = false;
    const auto begin = Clock::now();
    std::thread reading(
        [&] { received = receiving.countLines(count * server.linesPerMessage, seenLines); });
    long sent = 0;
    bool ok = true;
    while (ok && sent < count) {
        while (sent - seenLines.load(std::memory_order_relaxed) / server.linesPerMessage > window)
            std::this_thread::yield();
        const long n = std::min<long>(batch, count - sent);
        ok = aOut.writeAll(n == batch ? chunk : chunk.substr(0, size_t(n) * message.size()));
        sent += n;
    }
    reading.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!ok || !received) {
        std::fprintf(stderr, "bench_pubsub: %s: throughput run broke off\n", server.name);
        return false;
    }
    std::printf("  %-26s throughput %10.0f messages/s   (%ld messages, %zu bytes of text each, "
                "in %.2f s)\n",
        server.name, double(count) / seconds, count, text.size(), seconds);
    return true;
}

bool roundTrip(const Server& server, int rate, int count)
{
    Link aOut, aIn, bOut, bIn;
    if (!server.open(aOut, aIn, 0) || !server.open(bOut, bIn, 1)) {
        std::fprintf(stderr, "bench_pubsub: %s: cannot connect\n", server.name);
        return false;
    }
    Link& aReceiving = server.linesPerMessage == 1 ? aOut : aIn;
    Link& bReceiving = server.linesPerMessage == 1 ? bOut : bIn;

    std::vector<Clock::time_point> sentAt { size_t(count) };
    std::vector<Clock::time_point> backAt { size_t(count) };
    std::vector<char> back(size_t(count), 0);
    std::atomic<bool> started { false };

    std::thread answering([&] {
        std::string text;
        for (int i = 0; i < count;) {
            if (!server.receive(bReceiving, text))
                return;
            if (text.rfind("Ping ", 0) != 0)
                continue;
            bOut.writeAll(server.message(1, "@Ping " + text.substr(5)));
            ++i;
        }
    });
    std::thread collecting([&] {
        std::string text;
        for (int i = 0; i < count;) {
            if (!server.receive(aReceiving, text))
                return;
            if (text.rfind("@Ping ", 0) != 0)
                continue;
            const auto now = Clock::now();
            const long seq = std::atol(text.c_str() + 6);
            if (seq >= 0 && seq < count && started.load()) {
                backAt[size_t(seq)] = now;
                back[size_t(seq)] = 1;
            }
            ++i;
        }
    });
    const auto period = std::chrono::nanoseconds(1000000000LL / rate);
    const auto t0 = Clock::now() + std::chrono::milliseconds(20);
    started = true;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_until(t0 + i * period);
        // The time of the send itself: a late wake-up on a busy machine is not the server's.
        sentAt[size_t(i)] = Clock::now();
        if (!aOut.writeAll(server.message(0, "Ping " + std::to_string(i))))
            break;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    answering.join();
    collecting.join();

    std::vector<double> micros;
    for (int i = 0; i < count; ++i) {
        if (back[size_t(i)])
            micros.push_back(
                std::chrono::duration<double, std::micro>(backAt[size_t(i)] - sentAt[size_t(i)])
                    .count());
    }
    if (micros.empty()) {
        std::fprintf(stderr, "bench_pubsub: %s: no answer came back\n", server.name);
        return false;
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&micros](double p) {
        return micros[std::min(micros.size() - 1, size_t(double(micros.size()) * p))];
    };
    std::printf("  %-26s round trip  p50 %7.1f us   p99 %7.1f us   max %8.1f us   (%zu of %d "
                "back, %.0f lines/s sent)\n",
        server.name, at(0.50), at(0.99), micros.back(), micros.size(), count,
        double(count) / elapsed);
    return micros.size() == size_t(count);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int redisPort = 0;
    int rate = 1000;
    double seconds = 5;
    long lines = 300000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--redis-port")
            redisPort = std::atoi(argv[i + 1]);
        else if (option == "--rate")
            rate = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--seconds")
            seconds = std::max(0.1, std::atof(argv[i + 1]));
        else if (option == "--lines")
            lines = std::max(1L, std::atol(argv[i + 1]));
    }

    testsupport::SimFixture fx;
    for (const char* node : relayNodes)
        fx.setKeys(QString::fromLatin1(node), { QString::fromLatin1(node) + "-bench-key" });
    // The flood limits protect a beamline from a runaway node; here they would be the figure.
    if (!fx.startRelay({ QStringLiteral("--max-line-rate"), QStringLiteral("0"),
            QStringLiteral("--max-byte-rate"), QStringLiteral("0") })) {
        std::fprintf(stderr, "bench_pubsub: cannot start the relay\n");
        return 1;
    }
    std::vector<Server> servers { relayServer(fx.port()) };
    if (redisPort > 0)
        servers.push_back(redisServer(quint16(redisPort)));
    else
        std::printf("(no --redis-port: the relay alone)\n");

    const int count = int(rate * seconds);
    bool ok = true;
    std::printf("one sender to one receiver over loopback, %ld messages:\n", lines);
    for (const Server& s : servers)
        ok = throughput(s, lines) && ok;
    std::printf(
        "round trip A -> server -> B -> server -> A at %d lines/s for %.1f s:\n", rate, seconds);
    for (const Server& s : servers)
        ok = roundTrip(s, rate, count) && ok;
    return ok ? 0 : 1;
}
