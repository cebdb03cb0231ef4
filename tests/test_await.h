#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

// Waits in a test for a database future, running the event loop meanwhile.
template <class T> QCoro::Task<T> awaitTask(QFuture<T> future) { co_return co_await future; }
template <class T> T await(QFuture<T> future) { return QCoro::waitFor(awaitTask(std::move(future))); }

#include <QObject>

#include <coroutine>

// Awaits the next emission of a signal through a plain connection. QCoro's
// signal awaiter binds a reference to a private signal's tag argument
// (QTimer::timeout and the like), which is undefined behaviour on Qt 6.4.
template <class Sender, class Signal> auto nextEmission(Sender *sender, Signal signal) {
  struct Awaiter {
    Sender *sender;
    Signal signal;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
      QObject::connect(sender, signal, sender, [waiting]() { waiting.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
  };
  return Awaiter{sender, signal};
}
