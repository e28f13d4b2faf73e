#pragma once

namespace lumaret {

// The program computes lengths in mm; these turn them into the units the
// screens, the printout and the exports show.
inline constexpr double micrometresPerMillimetre = 1000;
inline constexpr double nanometresPerMillimetre = 1e6;

// The test wavelength, 560 nm: the green light the Foucault test is judged in.
// The wavefront figures and the error in wavelengths are in this unit.
inline constexpr double testWavelengthNanometres = 560;
// The same in mm as the evaluation holds it: 0.56 µm rounded to single
// precision (0.5600000023841858 µm), then divided by 1000. The figures 1 / F of
// the reports and the .dat files are computed with this value, not with 0.56
// exactly.
inline constexpr double testWavelength = double(0.56f) / micrometresPerMillimetre;

}  // namespace lumaret
