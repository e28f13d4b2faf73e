#include "console/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <vector>

namespace lumaret {
namespace {

// Shared with the handler, which reads them with async-signal-safe calls only.
volatile std::sig_atomic_t pendingSignal = 0;
int wakeRead = -1;
int wakeWrite = -1;
std::atomic<void (*)() noexcept> immediateEndAction{nullptr};

void onEndSignal(int signalNumber) {
  const int saved = errno;
  if (pendingSignal != 0) {
    if (auto action = immediateEndAction.load()) action();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);  // delivered when the handler returns
    errno = saved;
    return;
  }
  pendingSignal = signalNumber;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &byte, 1);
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

}  // namespace

std::span<const int> endingSignals() { return endingSignalList; }

void installEndSignalHandlers() {
  if (wakeRead < 0) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead = ends[0];
      wakeWrite = ends[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked call returns EINTR
  for (const int signalNumber : endingSignals()) ::sigaction(signalNumber, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int pendingEndSignal() noexcept { return pendingSignal; }

int endSignalWakeFd() noexcept { return wakeRead; }

void setImmediateEndAction(void (*action)() noexcept) noexcept { immediateEndAction = action; }

void endBySignal() noexcept {
  const int signalNumber = pendingSignal;
  if (signalNumber == 0) return;
  std::signal(signalNumber, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signalNumber);
  ::_exit(128 + signalNumber);  // a signal whose default action was changed by the system
}

}  // namespace lumaret
