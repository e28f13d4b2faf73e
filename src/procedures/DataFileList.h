#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The ".dat" files of the data directory between two separator lines, the
// colour left at slot 1: the file list and the name prompts of load and save.
void listDataFiles(Session& session);

}  // namespace lumaret
