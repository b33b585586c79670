// Working on a model's frames in consecutive blocks, one block a thread, the first on the
// calling thread. Used where each frame's work stands alone (its result kept by frame number);
// what runs from frame to frame is merged by the caller after, in block order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// Frames times vertices worth a thread of its own: below it, starting a thread costs more than
// it saves.
constexpr size_t kVertexFramesPerThread = size_t(1) << 16;
// Vertices all threads hold at once: each holds one frame's arrays (about 40 bytes a vertex),
// so a model of very many vertices takes fewer threads, together holding at most about 160 MB.
constexpr size_t kVerticesAcrossThreads = size_t(1) << 22;

// The blocks for `frames` frames of `vertices` vertices: `threads` when above 0 (at most one a
// frame); for 0, one a processor for a model large enough, one for a small model, fewer for a
// model of very many vertices.
inline size_t FrameBlockCount(int threads, size_t frames, size_t vertices) {
    size_t blocks = size_t(threads);
    if (threads <= 0) {
        blocks = std::max<size_t>(1, std::thread::hardware_concurrency());
        blocks = std::min(blocks, frames * vertices / kVertexFramesPerThread);
        blocks = std::min(blocks, kVerticesAcrossThreads / std::max<size_t>(vertices, 1));
    }
    return std::max<size_t>(1, std::min(blocks, frames));
}

// work(block, begin, end) for each of `blocks` consecutive blocks of [0, frames).
template <typename Work>
void ForEachFrameBlock(size_t frames, size_t blocks, const Work& work) {
    std::vector<std::thread> threads;
    for (size_t b = 1; b < blocks; ++b)
        threads.emplace_back([&work, b, frames, blocks] {
            work(b, frames * b / blocks, frames * (b + 1) / blocks);
        });
    work(size_t(0), size_t(0), frames / blocks);
    for (std::thread& t : threads) t.join();
}
