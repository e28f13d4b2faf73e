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
// that signal (endBySignal). Further ending signals within
// endSignalGraceSeconds of the first are noted and change nothing: a dropped
// connection sends two or three (the shell's SIGHUP, the kernel's SIGHUP and
// SIGCONT), and the recovery must not be cut short by them. One later than
// that (the program has not reached its end) runs the immediate end action
// and ends at once. Interrupted system calls are not restarted.
void installEndSignalHandlers();

// How long after the first ending signal a further one waits for the
// program's own end instead of ending it at once.
inline constexpr int endSignalGraceSeconds = 5;

// An ending event that is not a signal (the terminal or the display lost):
// noted as if `signalNumber` had arrived, unless an ending signal came first.
// Async-signal-safe.
void noteEndingEvent(int signalNumber) noexcept;

// What the program does when it must end from inside a library that does not
// give control back (Xlib's fatal I/O error, the X server gone): keep unsaved
// input, close files and printer, end. Set by the shell; null: nothing.
void setLastResortEnd(void (*action)() noexcept) noexcept;

// Ends the program at once as by `signalNumber` (noted as an ending event):
// the last-resort action, then the end by the first ending signal or event.
[[noreturn]] void endAtOnce(int signalNumber) noexcept;

// The program has taken up the ending signal and is writing the recovery and
// closing its files: every ending signal is blocked from now on, so that none
// cuts that short; endBySignal then ends by the first.
void holdEndSignals() noexcept;

// The ending signal that has arrived, 0 while none has. Async-signal-safe.
int pendingEndSignal() noexcept;

// Readable from the moment an ending signal arrives (never drained), for a
// device or a wait that polls; -1 before installEndSignalHandlers. The pipe
// behind it is made at the first call after that.
int endSignalWakeFd() noexcept;

// What a second ending signal does before the process ends: it must be
// async-signal-safe (the terminal's restore). Null: nothing.
void setImmediateEndAction(void (*action)() noexcept) noexcept;

// Ends the process by the pending ending signal with its default action, so
// that the parent sees how the program ended; ending signals that arrived
// after it are dropped. Returns when none is pending.
void endBySignal() noexcept;

}  // namespace lumaret
