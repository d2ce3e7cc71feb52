#pragma once
// Every event handler runs through RunGuarded: an exception that leaves it is
// shown in the error box and the program carries on. Qt's event loop must
// never see an exception, so nothing is allowed past this point.
#include <functional>

class QWidget;

namespace gyrelle::app {

// Runs handler; a failure is shown in an error box over boxParent (the window,
// or a dialog that is still open). Returns false when the handler failed.
bool RunGuarded(QWidget* boxParent, const std::function<void()>& handler);

} // namespace gyrelle::app
