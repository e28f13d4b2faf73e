#include "console/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <vector>

namespace lumaret {
namespace {

// Shared with the handler, which reads them with async-signal-safe calls only.
volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t held = 0;
// When the first ending signal or event arrived, on the monotonic clock.
volatile std::time_t firstArrival = 0;
// The pipe that wakes the waits, made when a wait first asks for it: a run
// that never waits on a descriptor (headless) does without. Lock-free, so the
// handler may read it.
std::atomic<int> wakeWrite{-1};
std::atomic<bool> handlersInstalled{false};
std::atomic<void (*)() noexcept> immediateEndAction{nullptr};
std::atomic<void (*)() noexcept> lastResortEnd{nullptr};

std::time_t monotonicSeconds() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

// Async-signal-safe: notes the first ending signal or event and wakes the
// waits that poll endSignalWakeFd(). False when one was noted before.
bool noteFirst(int signalNumber) noexcept {
  if (pendingSignal != 0) return false;
  firstArrival = monotonicSeconds();
  pendingSignal = signalNumber;
  // Against a wake pipe made at this moment: it sees the signal, or this the pipe.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (const int fd = wakeWrite.load(); fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
  }
  return true;
}

void onEndSignal(int signalNumber) {
  const int saved = errno;
  if (!noteFirst(signalNumber) && held == 0 &&
      monotonicSeconds() - firstArrival >= endSignalGraceSeconds) {
    // The program has not reached its end long after the first signal: it
    // hangs, and this one ends it now.
    if (auto action = immediateEndAction.load()) action();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);  // delivered when the handler returns
  }
  errno = saved;
}


std::vector<int> listEndingSignals() {
  std::vector<int> list = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGIO};
#ifdef SIGSTKFLT
  list.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  list.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
  for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
    list.push_back(signalNumber);
  }
#endif
  return list;
}

const std::vector<int> endingSignalList = listEndingSignals();

sigset_t endingSignalSet() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (const int signalNumber : endingSignalList) sigaddset(&set, signalNumber);
  return set;
}

// The read end of the wake pipe, -1 if it cannot be made. A signal noted
// before the pipe existed could not write to it: the byte is written here.
int openWakePipe() noexcept {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  wakeWrite.store(ends[1]);
  if (pendingSignal != 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(ends[1], &byte, 1);
  }
  return ends[0];
}

}  // namespace

std::span<const int> endingSignals() { return endingSignalList; }

void installEndSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  // The others wait while one is handled: signals that arrive together would
  // otherwise be handled last one first, and the program would end by the
  // second of them.
  action.sa_mask = endingSignalSet();
  action.sa_flags = 0;  // no SA_RESTART: a blocked call returns EINTR
  for (const int signalNumber : endingSignals()) ::sigaction(signalNumber, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  handlersInstalled.store(true);
}

int pendingEndSignal() noexcept { return pendingSignal; }

int endSignalWakeFd() noexcept {
  if (!handlersInstalled.load()) return -1;
  static const int wakeRead = openWakePipe();
  return wakeRead;
}

void setImmediateEndAction(void (*action)() noexcept) noexcept { immediateEndAction = action; }

void noteEndingEvent(int signalNumber) noexcept {
  const int saved = errno;
  noteFirst(signalNumber);
  errno = saved;
}

void setLastResortEnd(void (*action)() noexcept) noexcept { lastResortEnd = action; }

void endAtOnce(int signalNumber) noexcept {
  noteEndingEvent(signalNumber);
  holdEndSignals();
  if (auto action = lastResortEnd.exchange(nullptr)) action();
  endBySignal();
  ::_exit(128 + signalNumber);
}

void holdEndSignals() noexcept {
  const sigset_t set = endingSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  held = 1;
}

void endBySignal() noexcept {
  const int signalNumber = pendingSignal;
  if (signalNumber == 0) return;
  // The ending signals blocked since the first are dropped (an ignored
  // signal is discarded while pending), so that the first is the one seen.
  for (const int other : endingSignalList) {
    if (other != signalNumber) std::signal(other, SIG_IGN);
  }
  std::signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signalNumber);
  ::_exit(128 + signalNumber);  // a signal whose default action was changed by the system
}

}  // namespace lumaret
