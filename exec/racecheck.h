#pragma once

class QThread;

// ThreadSanitizer cannot see the locks inside a Qt that was not built with it,
// so it takes every hand-over through Qt's event queue for a race. In a build
// with -fsanitize=thread these calls announce the hand-overs to it; in every
// other build they do nothing.
namespace racecheck {

// Once per process: an event delivered in a thread takes over what was handed
// over to that thread before the event was posted.
void watchEventDelivery();
// Call right before posting an event, or emitting a queued signal, to a
// receiver that lives in thread t.
void handOverTo(const QThread* t);
// A direct hand-over from one point to another, such as a thread's end to the
// code that waited for it.
void release(const void* token);
void acquire(const void* token);

} // namespace racecheck
