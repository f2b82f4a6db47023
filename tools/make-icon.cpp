// Writes the game's icon as a PNG, for the icon theme's sizes.
//   make-icon SIZE OUT.png    writes a SIZE x SIZE RGBA image
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "GameIcon.h"

int main(int argc, char** argv)
{
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "usage: make-icon SIZE OUT.png  (SIZE 8...1024)\n");
        return 2;
    }
    const std::vector<unsigned char> rgba = GameIcon::Draw(size);
    if (lodepng_encode32_file(argv[2], rgba.data(), static_cast<unsigned>(size),
                              static_cast<unsigned>(size)) != 0) {
        std::fprintf(stderr, "make-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
