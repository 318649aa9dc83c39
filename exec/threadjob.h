#pragma once

#include "exec/racecheck.h"

#include <QFuture>
#include <QFutureInterface>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

// Runs job on a thread of its own and gives its result through the future,
// as QtConcurrent::run would. A thread of its own, not one of the pool: the
// start of a thread is a hand-over ThreadSanitizer sees, a pool's queue is
// not. The end is told to it with token: who reads the result calls
// racecheck::acquire(token) first. The job's copies of what it was given go
// with the thread, on the thread that started it.
template <typename Job>
QFuture<std::invoke_result_t<Job>> runOnThreadOfItsOwn(const void* token, Job job)
{
    using Result = std::invoke_result_t<Job>;
    QFutureInterface<Result> promise;
    promise.reportStarted();
    const QFuture<Result> future = promise.future();
    QThread* thread = QThread::create([promise, token, job = std::move(job)]() mutable {
        const Result result = job();
        promise.reportResult(result);
        racecheck::release(token);
        // What the job used goes with the thread object, deleted by the
        // thread that started it.
        racecheck::release(QThread::currentThread());
        promise.reportFinished();
    });
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        thread->wait();
        racecheck::acquire(thread);
        delete thread;
    });
    thread->start();
    return future;
}
