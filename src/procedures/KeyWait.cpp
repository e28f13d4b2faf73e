#include "procedures/KeyWait.h"

#include <string>

namespace lumaret {

void keyWait(Session& session) {
  const std::string key = session.console.waitKey();
  if (Console::upperCase(key) == "Q") session.console.terminate();
}

}  // namespace lumaret
