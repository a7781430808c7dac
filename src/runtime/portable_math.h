#pragma once
// Trigonometry and lengths computed with IEEE-754 basic arithmetic only (+, -, *, /, sqrt), in a
// fixed order, never through the platform's maths library. The C libraries of the desktop and
// the browser round sin, cos and hypot differently in the last bit, and a run recorded on one
// build must replay exactly on another; with these, every build computes the same motion bit
// for bit. Results are within two units in the last place.
namespace gx::pmath {

// Sine and cosine of an angle in degrees. Multiples of 90 degrees give exact 0, 1 and -1 (never
// -0), so axis-aligned motion stays exact.
void sincos_deg(double deg, double& s, double& c);
double sin_deg(double deg);

// sqrt(x * x + y * y) without overflow or underflow on the way.
double hypot(double x, double y);

}  // namespace gx::pmath
