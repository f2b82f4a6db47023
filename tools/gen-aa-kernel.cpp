// Prints the first half of the 256-tap anti-aliasing kernel as C++ initialisers.
// Not part of the build; run it by hand:
//   c++ -std=c++20 -O2 -ffp-contract=off tools/gen-aa-kernel.cpp -o /tmp/gen-aa-kernel && /tmp/gen-aa-kernel
#include <cstdio>

#include "AaKernelDesign.h"

int main()
{
    aa::Shape s = aa::Solve(32, aa::kTargets32, aa::kStart32);
    std::vector<double> k = aa::Kernel(32, s);
    std::printf("// beta %.17g, halfWidth %.17g, tilt %.17g\n", s.beta, s.halfWidth, s.tilt);
    for (std::size_t i = 0; i < k.size() / 2; i += 4)
        std::printf("    %.17g, %.17g, %.17g, %.17g,\n", k[i], k[i + 1], k[i + 2], k[i + 3]);
    return 0;
}
