/*
 * Calls the handler once and turns what it throws into a message for the box; only a handler that
 * ran to its end gives true.
 */
#include "app/HandlerGuard.h"

#include "app/ErrorBox.h"
#include "platform/Exceptions.h"

#include <new>

namespace gyrelle::app {

bool RunGuarded(QWidget* boxParent, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const gyrelle::Exception& e) {
        ShowErrorBox(boxParent, e.message());
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so this clause must stay above the general one.
        ShowErrorBox(boxParent, gyrelle::EOutOfMemory().message());
    } catch (const std::exception& e) {
        ShowErrorBox(boxParent, e.what());
    }
    return false;
}

} // namespace gyrelle::app
