#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

// Waits in a test for a database future, running the event loop meanwhile.
template <class T> QCoro::Task<T> awaitTask(QFuture<T> future) { co_return co_await future; }
template <class T> T await(QFuture<T> future) { return QCoro::waitFor(awaitTask(std::move(future))); }
