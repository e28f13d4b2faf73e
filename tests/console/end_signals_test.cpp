#include <gtest/gtest.h>
#include <poll.h>

#include <csignal>

#include "console/EndSignals.h"

namespace lumaret {
namespace {

bool readableNow(int fd) {
  pollfd watched{fd, POLLIN, 0};
  return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

// The wake pipe is made when a wait first asks for it. A signal that came
// before still wakes that wait at once, and the pipe stays readable for the
// waits after it.
TEST(EndSignals, ASignalBeforeTheFirstWaitWakesIt) {
  EXPECT_EQ(endSignalWakeFd(), -1);  // no handlers yet
  installEndSignalHandlers();
  ASSERT_EQ(std::raise(SIGUSR1), 0);
  EXPECT_EQ(pendingEndSignal(), SIGUSR1);
  const int fd = endSignalWakeFd();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(readableNow(fd));
  EXPECT_EQ(endSignalWakeFd(), fd);
  EXPECT_TRUE(readableNow(fd));
}

}  // namespace
}  // namespace lumaret
