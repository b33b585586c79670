// The start of the benchmark programs that draw off screen (see gl_bench.h).
#include "bench/support/gl_bench.h"

#include <unistd.h>

#include <cstdio>

#include <benchmark/benchmark.h>

#include "app/view.h"

int StartGLBenchmark(const char* program, int* argc, char** argv, int width, int height,
                     OffscreenGL* gl) {
    benchmark::Initialize(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(*argc, argv)) return 0;
    const char* reason = "";
    if (!CreateOffscreenGL(width, height, gl, &reason)) {
        std::fprintf(stderr, "%s: no OpenGL context: %s\n", program, reason);
        return 0;
    }
    ResizeView(width, height);
    return 1;
}

int EnterFolder(const char* program, const char* folder) {
    if (chdir(folder) == 0) return 1;
    std::fprintf(stderr, "%s: cannot enter %s\n", program, folder);
    return 0;
}
