// The progress line: the share done of the whole run's rows, the time left at the rate so far,
// the line cut to the terminal's width; and the display that gathers what the workers tell it.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "host/render/progress.h"

namespace {

ProgressState::Rows rowsOf(uint64_t done, uint64_t length) { return {done, length, true}; }

// 4 images of 1,000 rows (the work counts 1 more for finishing each): one done, image 3 half
// done.
ProgressState oneAndAHalfOfFour()
{
    ProgressState state;
    state.images = 4;
    state.imagesDone = 1;
    state.work = 4004;
    state.workDone = 1001;
    state.rendering[3] = rowsOf(500, 1000);
    return state;
}

struct LineCase {
    const char* name;
    ProgressState state;
    double elapsed;
    size_t columns;
    const char* line;
};

ProgressState eightBigImagesJustStarted()
{
    ProgressState state;
    state.images = 8;
    state.work = 8 * 5001;
    for (int image = 0; image < 8; ++image) state.rendering[image] = rowsOf(100, 5000);
    return state;
}

ProgressState lastRowToGo()
{
    ProgressState state;
    state.images = 1;
    state.work = 1001;
    state.rendering[0] = rowsOf(1000, 1000);
    return state;
}

ProgressState manySmallImages()
{
    ProgressState state;
    state.images = 100;
    return state;
}

const LineCase lineCases[] = {
    // 1,501 of 4,004 in 6 s: 2,503 more take 10 s. The bar gives way to the details.
    {"WholeRun", oneAndAHalfOfFour(), 6, 100,
     "[########................] 37% 1 of 4 images, image 3: row 500 of 1000, 10 s left"},
    {"Narrower", oneAndAHalfOfFour(), 6, 80,
     "[########..............] 37% 1 of 4 images, image 3: row 500 of 1000, 10 s left"},
    // The rows of the big image go first, the bar no narrower than 8.
    {"FortyColumns", oneAndAHalfOfFour(), 6, 40, "[##......] 37% 1 of 4 images, 10 s left"},
    {"TwentyColumns", oneAndAHalfOfFour(), 6, 20, "37%, 10 s left"},
    {"TenColumns", oneAndAHalfOfFour(), 6, 10, "37%"},
    // A terminal that does not tell its width has 80 columns.
    {"UnknownWidth", oneAndAHalfOfFour(), 6, 0,
     "[########..............] 37% 1 of 4 images, image 3: row 500 of 1000, 10 s left"},
    // Eight big images at once, each 100 rows in: 1.99 % of the run (shares are rounded down),
    // not 100 %.
    {"EightAtOnce", eightBigImagesJustStarted(), 1, 80,
     "[.......................] 1% 0 of 8 images, image 0: row 100 of 5000, 49 s left"},
    {"BelowAHundredUntilTheEnd", lastRowToGo(), 10, 80,
     "[#######################.] 99% image 0: row 1000 of 1000, 0 s left"},
    // Images without rows count one each; no time left before anything is done.
    {"NothingDoneYet", manySmallImages(), 5, 80, "[........................] 0% 0 of 100 images"},
};

class ProgressLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProgressLineTest, Says)
{
    const LineCase& c = GetParam();
    const std::string line = progressLine(c.state, c.elapsed, c.columns);
    EXPECT_EQ(line, c.line);
    EXPECT_LT(line.size(), c.columns != 0 ? c.columns : DEFAULT_COLUMNS);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressLineTest, ::testing::ValuesIn(lineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                             return info.param.name;
                         });

// What the display wrote: each line drawn, as the carriage returns part them.
std::vector<std::string> drawnLines(std::FILE* file, std::string& all)
{
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) all.append(buffer, n);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t cr = all.find('\r'); cr != std::string::npos; cr = all.find('\r', start)) {
        lines.push_back(all.substr(start, cr - start));
        start = cr + 1;
    }
    lines.push_back(all.substr(start));
    return lines;
}

// Two workers tell of three images (image 1 with no rows, image 2 not in the run, image 3
// rendered twice, as a palette picture lacking rows is): what is drawn fits 40 columns, and its
// share never goes back and stays below 100 % until the line is erased.
TEST(ProgressTest, TheShareOfTheRunFitsAndNeverGoesBack)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        Progress progress(
            file, [] { return size_t{40}; }, std::chrono::milliseconds(0));
        progress.plan({100, 0, std::nullopt, 300});
        progress.rows(0, 50, 100, true);
        progress.rows(3, 100, 300, true);
        progress.rows(0, 100, 100, true);
        progress.imageDone(0);
        progress.rows(3, 200, 300, true);
        progress.rows(3, 50, 300, true);  // the second rendering starts again
        progress.imageDone(1);
        progress.rows(3, 300, 300, true);
        progress.imageDone(3);
    }
    std::string all;
    const std::vector<std::string> lines = drawnLines(file, all);
    std::fclose(file);
    const std::regex share(R"(^(\[[#.]*\] )?(\d+)%.*)");
    std::vector<int> shares;
    for (const std::string& line : lines) {
        EXPECT_LT(line.size(), 40u) << line;
        std::smatch m;
        if (std::regex_match(line, m, share)) shares.push_back(std::stoi(m[2]));
        else EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << line;
    }
    // Of 403: 50, 150, 200, 201 (image 0 done), 301, 301, 302 (image 1 done), 402; 403 (image 3
    // done) is not drawn, as no big image renders then.
    EXPECT_EQ(shares, (std::vector<int>{12, 37, 49, 49, 74, 74, 74, 99}));
    // Erased at the end: spaces over the last line, the cursor back at its start.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "");
    const std::string& last = lines[lines.size() - 3];
    const std::string& erased = lines[lines.size() - 2];
    EXPECT_EQ(erased.find_first_not_of(' '), std::string::npos);
    EXPECT_GE(erased.size(), last.find_last_not_of(' ') + 1);
}

}  // namespace
