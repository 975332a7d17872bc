// Hot loops built three times where GCC can: for AVX-512, for AVX2 with FMA and for any
// x86-64, the build chosen when the library loads. ThreadSanitizer's runtime is not up yet
// when that choice is made, so sanitized builds keep the one portable build.
#pragma once

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && ! defined(__SANITIZE_THREAD__)
    #define VANTOR_WIDE_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
    #define VANTOR_WIDE_CLONES
#endif
