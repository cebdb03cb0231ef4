#pragma once

#include <QUrl>

#include <QCoroTask>

class WindowAccess;

namespace Util {

// Opens the URI in the desktop's handler; a refusal is logged and toasted.
QCoro::Task<> launchURIInSystem(QUrl uri);

// Applies the window title and the remembered geometry once, then sets
// bootDone. The window access must outlive the call (it never suspends).
QCoro::Task<> bootScreen(WindowAccess *window);

} // namespace Util
