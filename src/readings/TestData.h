#pragma once

#include "procedures/SharedProcedures.h"

namespace lumaret {

// Entry "(2)" of the main menu: a whole new test, geometry and readings.
void enterTestData(Session& session);

// Entry "(2)" of the evaluation menu: new readings for the geometry in force.
void enterMeasurements(Session& session);

// Entries "(1)" and "(3)" of the main menu: the ".dat" file.
void loadTestData(Session& session);
void saveTestData(Session& session);

}  // namespace lumaret
