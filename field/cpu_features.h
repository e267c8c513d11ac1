#pragma once
// Which optional instructions the processor running the program has, for the fast paths of the
// accumulation and the presentation. Asked once; the answer never changes during a run.
//
// A routine marked WJ_AVX2 is compiled for AVX2 in a file that is otherwise built for any x86-64;
// it is called only once has_avx2() has said yes.

namespace wj {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#define WJ_AVX2 __attribute__((target("avx2")))

inline bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

#else

inline bool has_avx2() { return false; }

#endif

}  // namespace wj
