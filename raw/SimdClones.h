#pragma once

// Function multiversioning for the per-pixel loops, private to the kernels
// of raw/. A function marked with one of these is compiled once for each
// instruction set named, and the loader picks the clone at run time, so the
// program runs on any x86-64 and uses the widest vectors it has (a 16-bit
// window loop: AVX-512 on x86-64-v4, else AVX2, else SSE2). Clones need the
// ELF loader's ifunc, so Windows programs get the plain x86-64 loops, and
// clang clones no templates.
//
//   DRV_WIDE_VECTORS           AVX-512 (x86-64-v4), AVX2 and plain x86-64
//   DRV_WIDE_VECTOR_TEMPLATES  the same, for a template (GCC only)
//   DRV_AVX2_CLONES            AVX2 and plain x86-64 (GCC only)
#if defined(__x86_64__) && defined(__has_attribute) && !defined(_WIN32)
#if __has_attribute(target_clones)
#define DRV_WIDE_VECTORS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#if !defined(__clang__)
#define DRV_WIDE_VECTOR_TEMPLATES DRV_WIDE_VECTORS
#define DRV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#endif

#ifndef DRV_WIDE_VECTORS
#define DRV_WIDE_VECTORS
#endif
#ifndef DRV_WIDE_VECTOR_TEMPLATES
#define DRV_WIDE_VECTOR_TEMPLATES
#endif
#ifndef DRV_AVX2_CLONES
#define DRV_AVX2_CLONES
#endif

// For bodies written once and built twice, plain and inside a function
// marked target("avx2"): inlined into each, they take that function's
// instruction set, where a call would run the plain build.
#if defined(__GNUC__)
#define DRV_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define DRV_ALWAYS_INLINE inline
#endif
