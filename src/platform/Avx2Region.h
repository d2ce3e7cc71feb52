#pragma once
// A stretch of code built for AVX2, whatever the rest of its file is built
// for, and called only where the processor has it (__builtin_cpu_supports):
//
//     GYRELLE_AVX2_BEGIN
//     ... functions, their lambdas and small helpers ...
//     GYRELLE_AVX2_END
//
// GCC takes the target for everything up to the end; clang has no such
// pragma and takes it as an attribute on each function declared in between.
#if defined(__clang__)
#define GYRELLE_AVX2_BEGIN _Pragma("clang attribute push (__attribute__((target(\"avx2\"))), apply_to = function)")
#define GYRELLE_AVX2_END _Pragma("clang attribute pop")
#else
#define GYRELLE_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define GYRELLE_AVX2_END _Pragma("GCC pop_options")
#endif
