// The benchmark images, made the same way on every run: a 2048 x 1365 RGB photograph-like
// picture (smooth gradients with sensor-like noise) and a screenshot-like one (flat areas,
// window frames, text), 8 bits per sample, rows back to back.
#ifndef TESTS_SUPPORT_ENCODERS_TEST_IMAGES_H
#define TESTS_SUPPORT_ENCODERS_TEST_IMAGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct TestImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samples = 3;
    std::vector<uint8_t> pixels;
    size_t rowBytes() const { return size_t{width} * samples; }
};

constexpr uint32_t BENCH_WIDTH = 2048;
constexpr uint32_t BENCH_HEIGHT = 1365;
constexpr uint32_t BENCH_ROWS_PER_STRIP = 11;

TestImage photoImage(uint32_t width = BENCH_WIDTH, uint32_t height = BENCH_HEIGHT);
TestImage screenshotImage(uint32_t width = BENCH_WIDTH, uint32_t height = BENCH_HEIGHT);

// Each sample replaced by its difference from the same sample of the pixel to its left, as a
// writer does for Predictor 2 (8-bit samples).
std::vector<uint8_t> applyHorizontalPredictor(const TestImage& image);

#endif
