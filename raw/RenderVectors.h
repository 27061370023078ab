#pragma once

// The vector kernels of DentalRAWReader's 8-bit renders. A render runs the
// widest kernel the processor has, but never one wider than the limit set
// here; every kernel gives the same bytes. The limit exists so that each
// kernel can be proven on a machine that has them all; the program never
// sets it.
enum class RenderVectors { kNone, kAvx2, kAvx512 };

// Sets the widest kernel the renders may use (kAvx512, the default, leaves
// the processor's choice alone). Not thread-safe, like the reader itself.
void LimitRenderVectors(RenderVectors widest);
