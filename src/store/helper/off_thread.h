#pragma once

// CPU or file work that would hold the UI thread for more than a frame runs
// on a pool thread; the caller co_awaits the QFuture and resumes on its own
// thread. The work must not log, toast or touch the databases (SQL runs on
// the database thread, the log belongs to the UI thread).

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

template <class Work> QFuture<std::invoke_result_t<Work &>> offUiThread(Work work) {
  using T = std::invoke_result_t<Work &>;
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
    promise->addResult(work());
    promise->finish();
  });
  return future;
}
