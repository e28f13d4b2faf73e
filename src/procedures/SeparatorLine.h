#pragma once

#include <string_view>

#include "procedures/Session.h"

namespace lumaret {

// The separator of the screens and the printed report: 76 "*".
inline constexpr std::string_view separatorText =
    "****************************************************************************";
static_assert(separatorText.size() == 76);

// The separator's fixed colour, not a slot (green).
inline constexpr int separatorColour = 2;

// The separator in its colour with a line end, then colour slot 5 again.
void separatorLine(Session& session);

}  // namespace lumaret
