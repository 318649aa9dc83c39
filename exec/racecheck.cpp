/*
 * Tells ThreadSanitizer of hand-overs between threads that it cannot see: handOverTo releases on
 * the receiver's QThread pointer, and the callback acquires on the same pointer when an event is
 * delivered in that thread. Without the sanitizer the four functions are empty.
 */
#include "racecheck.h"

#include <QThread>
#include <QtGlobal>

#if defined(__SANITIZE_THREAD__)
#define TARVOQ_RACECHECK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVOQ_RACECHECK 1
#endif
#endif

#ifdef TARVOQ_RACECHECK

extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);

namespace {

bool eventDelivered(void** /*receiverEventResult*/)
{
    __tsan_acquire(QThread::currentThread());
    // False lets Qt go on and deliver the event.
    return false;
}

} // namespace

namespace racecheck {

void watchEventDelivery()
{
    // The static makes later calls skip the registration.
    static const bool registered
        = QInternal::registerCallback(QInternal::EventNotifyCallback, eventDelivered);
    Q_UNUSED(registered)
}

void handOverTo(const QThread* t)
{
    __tsan_release(const_cast<QThread*>(t));
}

void release(const void* token)
{
    __tsan_release(const_cast<void*>(token));
}

void acquire(const void* token)
{
    __tsan_acquire(const_cast<void*>(token));
}

} // namespace racecheck

#else

namespace racecheck {

void watchEventDelivery() { }
void handOverTo(const QThread*) { }
void release(const void*) { }
void acquire(const void*) { }

} // namespace racecheck

#endif
