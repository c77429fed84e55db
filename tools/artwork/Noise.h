#pragma once
// Deterministic noise for the generated textures: the same coordinates give the same value on every
// run and every machine, so the artwork comes out byte for byte the same.
#include <cstdint>

namespace artwork {

// A value in 0 .. 1 for the lattice point (x, y) of layer seed.
double Lattice(int x, int y, uint32_t seed);
// Smoothly interpolated lattice values: 0 .. 1, one feature per unit.
double ValueNoise(double x, double y, uint32_t seed);
// Octaves of value noise, each of twice the frequency and half the weight: 0 .. 1.
double Fractal(double x, double y, int octaves, uint32_t seed);

} // namespace artwork
