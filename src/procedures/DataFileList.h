#pragma once

#include "procedures/Session.h"

namespace lumaret {

// The ".dat" files of the data directory between two separator lines, the
// colour left at slot 1: the file list and the name prompts of load and save.
// With no file there, error 53, or for the save (which may write the first
// one) the directory line and the free space alone.
void listDataFiles(Session& session, EmptyListing empty = EmptyListing::error);

}  // namespace lumaret
