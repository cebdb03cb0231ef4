#pragma once

#include <QObject>

#include <functional>

// Runs a function once on the next turn of the event loop, however often it
// is asked for before then; nothing runs once the context object is gone.
class CoalescedCall {
public:
  CoalescedCall(QObject *context, std::function<void()> run) : m_context(context), m_run(std::move(run)) {}

  void schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
          m_scheduled = false;
          m_run();
        },
        Qt::QueuedConnection);
  }

private:
  QObject *m_context;
  std::function<void()> m_run;
  bool m_scheduled = false;
};
