// OMBRA_VECTOR_CLONES before a hot loop's function builds it twice and lets
// the program choose when it loads: with AVX2 where the processor has it,
// which doubles the width of the vectorised loops, and for the baseline
// processor. Both give the same results: the operations are the same IEEE
// operations, and neither fuses a multiply with an add.
#pragma once

#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define OMBRA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef OMBRA_VECTOR_CLONES
#define OMBRA_VECTOR_CLONES
#endif
