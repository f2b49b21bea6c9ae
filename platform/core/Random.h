// The one random source of the process: values 0..32767 like the C
// library's rand(), from a seedable generator so that tests can reseed it
// and get the same sequence again.
#pragma once

// Next value, 0..32767.
int SxRandom();

// Restarts the sequence from `seed` (the process starts as if seeded with 1).
void SxSeedRandom(unsigned seed);
