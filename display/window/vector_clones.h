#pragma once
// Marks a hot loop to be built twice, for AVX2 and for any x86-64; the one the machine runs is
// picked when the program loads.
#if defined(__x86_64__) && defined(__GNUC__)
#define WJ_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WJ_VECTOR_CLONES
#endif
