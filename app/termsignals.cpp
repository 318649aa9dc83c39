/*
 * Carries termination signals from the signal handler into the Qt event loop: the handler writes
 * the signal number as one byte to a socket pair, and a notifier on the other end reads it and
 * calls the given function.
 */
#include "termsignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// -1 means not set up yet; handleTerminationSignals uses it to work once, so a later call's
// handler is ignored.
int signalPipe[2] = { -1, -1 };

void onTerminationSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    // Only an async-signal-safe write here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void handleTerminationSignals(QObject* context, std::function<void(int)> handler)
{
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    // The notifier exists before the handlers are installed, so an early signal finds its reader.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(
        notifier, &QSocketNotifier::activated, context, [handler = std::move(handler)] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
            handler(byte);
        });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
