// Writes one generated benchmark model: write_generated_model OUT.md2 FRAMES VERTICES TRIANGLES.
// Used by the start-up measurement to give the viewer a tris.md2 of a chosen size. Exit 0 when
// written, 1 when the file cannot be written, 2 on bad usage.
#include <cstdio>
#include <cstdlib>

#include "bench/support/generated_model.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: write_generated_model OUT.md2 FRAMES VERTICES TRIANGLES\n");
        return 2;
    }
    const ModelSize size{"generated", std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])};
    if (size.frameTotal < 1 || size.vertexCount < 3 || size.vertexCount > 32767 ||
        size.triangleCount < 1) {
        std::fprintf(stderr, "write_generated_model: sizes out of range\n");
        return 2;
    }
    if (!WriteGeneratedModel(size, argv[1])) {
        std::fprintf(stderr, "write_generated_model: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
