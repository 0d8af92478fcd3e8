/*
 * Draws test pictures by formula into 8-bit RGB buffers. Each picture starts its own noise
 * generator from one fixed seed and takes the draws in loop order, so reordering a loop or adding
 * a draw changes the bytes that follow. The predictor step works on a finished picture and returns
 * a new buffer, leaving the picture as it was.
 */
#include "test_images.h"

#include <cmath>

namespace {

// A small fixed pseudo-random sequence (xorshift), the same on every platform.
struct Noise {
    // Must not be zero: xorshift would then give zero for ever.
    uint32_t state = 0x9E3779B9u;
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Roughly normal, in -3..3 sample steps: the sum of a few uniform draws.
    int sensor()
    {
        const uint32_t r = next();
        // Bit fields of 0 to 3, 0 to 3 and 0 to 1 are added and 3 is taken off, so the result runs
        // from -3 to 4.
        return static_cast<int>((r & 3) + ((r >> 2) & 3) + ((r >> 4) & 1)) - 3;
    }
};

// Converting a double outside the byte range is undefined, so the limits are applied first. A
// fraction is cut off: 254.9 gives 254.
uint8_t clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

void fill(TestImage& im, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const uint8_t rgb[3])
{
    for (uint32_t y = y0; y < y1 && y < im.height; ++y)
        for (uint32_t x = x0; x < x1 && x < im.width; ++x)
            for (uint32_t s = 0; s < 3; ++s) im.pixels[(size_t{y} * im.width + x) * 3 + s] = rgb[s];
}

}  // namespace

TestImage photoImage(uint32_t width, uint32_t height)
{
    TestImage im{width, height, 3, {}};
    im.pixels.resize(im.rowBytes() * height);
    Noise noise;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            // Sky above, ground below, a soft bright disc: gradients of several slopes.
            const double sky = 1.0 - v;
            const double dx = u - 0.62, dy = v - 0.35;
            const double sun = std::exp(-(dx * dx + dy * dy) * 18.0);
            const double hill = 0.5 + 0.12 * std::sin(u * 7.0) + 0.05 * std::sin(u * 23.0);
            const bool ground = v > hill;
            // Sums may pass 255: at the disc's centre red is 90 + 52 + 150 = 292, which clamp
            // brings down to 255.
            const double base[3] = {
                ground ? 70 + 60 * u + 30 * v : 90 + 80 * sky + 150 * sun,
                ground ? 90 + 50 * std::sin(u * 3.0 + v) : 130 + 70 * sky + 110 * sun,
                ground ? 40 + 30 * v : 180 + 60 * sky + 40 * sun,
            };
            uint8_t* p = &im.pixels[(size_t{y} * width + x) * 3];
            for (int s = 0; s < 3; ++s) p[s] = clamp(base[s] + noise.sensor());
        }
    }
    return im;
}

TestImage screenshotImage(uint32_t width, uint32_t height)
{
    TestImage im{width, height, 3, {}};
    im.pixels.resize(im.rowBytes() * height);
    const uint8_t desktop[3] = {58, 110, 165}, frame[3] = {200, 200, 204}, title[3] = {30, 60, 120},
                  page[3] = {255, 255, 255}, ink[3] = {20, 20, 20}, bar[3] = {232, 232, 232};
    fill(im, 0, 0, width, height, desktop);
    Noise noise;
    // Windows, each a frame, a title bar and a page of text lines.
    const uint32_t windows[4][4] = {
        {40, 30, 1100, 900}, {700, 200, 1980, 1250}, {150, 950, 900, 1340}, {1300, 60, 2000, 500}};
    for (const auto& w : windows) {
        // The corners are given for a 2048 x 1365 picture and scaled in whole pixels: 1100 becomes
        // 550 at width 1024.
        const uint32_t x0 = w[0] * width / 2048, y0 = w[1] * height / 1365;
        const uint32_t x1 = w[2] * width / 2048, y1 = w[3] * height / 1365;
        fill(im, x0, y0, x1, y1, frame);
        fill(im, x0 + 4, y0 + 4, x1 - 4, y0 + 28, title);
        fill(im, x0 + 4, y0 + 30, x1 - 4, y0 + 52, bar);
        fill(im, x0 + 6, y0 + 56, x1 - 6, y1 - 6, page);
        // Text: lines of glyph-like marks 2 pixels wide, 7 to 11 high, in words.
        for (uint32_t ly = y0 + 64; ly + 14 < y1 - 6; ly += 18) {
            uint32_t x = x0 + 14;
            while (x + 12 < x1 - 12) {
                const uint32_t word = 3 + noise.next() % 8;
                for (uint32_t c = 0; c < word && x + 8 < x1 - 12; ++c, x += 8) {
                    // One draw shapes the whole mark: its remainder by 5 sets the height, and bits
                    // 4 to 6 each switch on one more stroke.
                    const uint32_t shape = noise.next();
                    const uint32_t h = 7 + shape % 5;
                    fill(im, x, ly + 11 - h, x + 2, ly + 11, ink);
                    if (shape & 0x10) fill(im, x + 2, ly + 4, x + 5, ly + 6, ink);
                    if (shape & 0x20) fill(im, x + 4, ly + 11 - h, x + 6, ly + 11, ink);
                    if (shape & 0x40) fill(im, x + 2, ly + 9, x + 5, ly + 11, ink);
                }
                x += 8;
            }
        }
    }
    return im;
}

std::vector<uint8_t> applyHorizontalPredictor(const TestImage& image)
{
    // Starting from a copy carries each row's first pixel through unchanged.
    std::vector<uint8_t> out(image.pixels);
    const size_t row = image.rowBytes();
    // Differences wrap modulo 256, so 10 after 20 is stored as 246. They are taken from
    // image.pixels, not from out, so a replaced sample never enters another difference.
    for (uint32_t y = 0; y < image.height; ++y)
        for (size_t i = row; i-- > image.samples;)
            out[y * row + i] = static_cast<uint8_t>(image.pixels[y * row + i] -
                                                    image.pixels[y * row + i - image.samples]);
    return out;
}
