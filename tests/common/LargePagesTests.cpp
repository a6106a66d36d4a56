#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/LargePages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

unsigned char Pattern(std::size_t i, unsigned salt)
{
    return static_cast<unsigned char>((i * 131 + salt) & 0xFF);
}

// The hint must never change what a buffer holds nor stop it being written, wherever the
// range starts and however long it is.
TEST(PreferLargePages, KeepsContentsAndWritabilityForAnyRange)
{
    std::vector<unsigned char> buffer(12 * kMiB);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = Pattern(i, 7);
    struct TRange {
        std::size_t Offset;
        std::size_t Size;
    };
    const TRange ranges[] = {
        {0, 0},
        {0, 1},
        {1, 4095},
        {4096, 2 * kMiB - 1},
        {1, 2 * kMiB},
        {3, 2 * kMiB + 1},
        {2 * kMiB - 1, 6 * kMiB},
        {0, 12 * kMiB},
        {5, 12 * kMiB - 5},
    };
    for (const TRange& range : ranges)
        PreferLargePages(buffer.data() + range.Offset, range.Size);
    PreferLargePages(nullptr, 8 * kMiB);

    for (std::size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], Pattern(i, 7)) << "byte " << i;
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = Pattern(i, 11);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], Pattern(i, 11)) << "byte " << i;
}

#if defined(__linux__)
// The flags of the mapping that holds an address, as /proc/self/smaps lists them.
std::string MappingFlags(std::uintptr_t address)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &begin, &end) == 2 && line.find(' ') > line.find('-')) {
            inside = address >= begin && address < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

TEST(PreferLargePages, MarksTheWholeBlocksInsideTheRange)
{
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string mode;
    if (!std::getline(setting, mode) || mode.find("[never]") != std::string::npos)
        GTEST_SKIP() << "no transparent large pages here";

    // A mapping of its own, so nothing earlier in the process can have marked it; the range
    // handed over starts off the block boundary as a heap buffer would.
    const std::size_t size = 9 * kMiB;
    void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* data = static_cast<unsigned char*>(mapping) + 16;
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t block = (first + 2 * kMiB - 1) & ~(2 * kMiB - 1);
    ASSERT_FALSE(MappingFlags(block).empty()) << "the buffer is not in /proc/self/smaps";
    ASSERT_EQ(MappingFlags(block).find(" hg"), std::string::npos) << "marked before the hint";

    PreferLargePages(data, size - 16);
    EXPECT_NE(MappingFlags(block).find(" hg"), std::string::npos) << MappingFlags(block);
    EXPECT_NE(MappingFlags(block + 4 * kMiB + 5).find(" hg"), std::string::npos)
        << MappingFlags(block + 4 * kMiB + 5);
    // The partial block in front stays as it was.
    if (block - first >= 4096) {
        EXPECT_EQ(MappingFlags(first).find(" hg"), std::string::npos) << MappingFlags(first);
    }
    data[0] = 1;
    data[size - 17] = 2;
    EXPECT_EQ(data[0] + data[size - 17], 3);
    ::munmap(mapping, size);
}
#endif

} // namespace
