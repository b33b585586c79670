// Writes the generated figure of 1007 frames (figure_model.h): write_figure_model OUT.md2. Used
// by the start-up measurement to give the viewer a real-shaped model of the largest size in
// use. Exit 0 when written, 1 when the file cannot be written, 2 on bad usage.
#include <cstdio>

#include "bench/gltf/figure_model.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_figure_model OUT.md2\n");
        return 2;
    }
    if (!WriteFigureModel(argv[1])) {
        std::fprintf(stderr, "write_figure_model: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
