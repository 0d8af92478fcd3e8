// Arguments of the benchmark programs beyond Google Benchmark's own, and the files they write
// for bench/run.sh.
#ifndef BENCH_BENCH_ARGUMENTS_H
#define BENCH_BENCH_ARGUMENTS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Takes --<name>=VALUE out of the arguments: VALUE, or empty.
inline std::string takeArgument(const std::string& name, int& argc, char** argv)
{
    const std::string flag = "--" + name + "=";
    std::string value;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.compare(0, flag.size(), flag) == 0) value = arg.substr(flag.size());
        else argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

// Writes bytes to path; whether every byte was written.
inline bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

#endif
