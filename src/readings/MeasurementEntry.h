#pragma once

#include "procedures/Session.h"

namespace lumaret {

// Entry "(2)" of the evaluation menu: new readings for the geometry in force.
void enterMeasurements(Session& session);

// The readings phase of a test: unit, number of diameters, measurements per
// zone and every single reading for the zones in force, averaged per zone into
// meanReading (in mm, doubled for a moving light source); then the record is
// valid and evaluated with a freshly balanced c1. Runs the no-data guard first,
// so without valid data nothing is asked. It has no cancel.
void readingsPhase(Session& session);

// True for a finite whole number: the count questions refuse fractions.
bool isWholeNumber(double value);

}  // namespace lumaret
