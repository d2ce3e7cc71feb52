#pragma once
// The one place that handles signals: named temporary files of saves in
// progress are removed when the process is interrupted (SIGINT, SIGTERM), so
// Ctrl-C in the middle of a save leaves no hidden file behind.
#include <string>

namespace gyrelle {

// Puts a named temporary file under watch; the handlers are installed on
// first use (a signal the process ignores stays ignored). Returns a ticket
// for forgetTemporary, or -1 when none is free or the name is too long, and
// the file then goes unwatched.
int watchTemporary(const std::string& name);
void forgetTemporary(int ticket);

} // namespace gyrelle
