#pragma once

#include <span>

namespace lumaret {

// The signals that end the program the ordinary way: every signal whose
// default action ends the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM, SIGXCPU, the real-time signals …), apart from the faults of
// the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
// SIGSYS) and SIGKILL and SIGSTOP, which cannot be caught.
std::span<const int> endingSignals();

// Installs the handler for every ending signal, and ignores SIGPIPE and
// SIGXFSZ, so that a write to a printer command that has gone or past the
// file-size limit fails with an error the program reports. The first ending
// signal is noted and wakes whoever polls endSignalWakeFd(); the program
// leaves at its next key wait as after Q, puts the terminal back and ends by
// that signal (endBySignal). A second one before then runs the immediate end
// action and ends at once. Interrupted system calls are not restarted.
void installEndSignalHandlers();

// The ending signal that has arrived, 0 while none has. Async-signal-safe.
int pendingEndSignal() noexcept;

// Readable from the moment an ending signal arrives (never drained), for a
// device or a wait that polls; -1 before installEndSignalHandlers.
int endSignalWakeFd() noexcept;

// What a second ending signal does before the process ends: it must be
// async-signal-safe (the terminal's restore). Null: nothing.
void setImmediateEndAction(void (*action)() noexcept) noexcept;

// Ends the process by the pending ending signal with its default action, so
// that the parent sees how the program ended; returns when none is pending.
void endBySignal() noexcept;

}  // namespace lumaret
