// Replays every kept input of every fuzz target, the seeds and the inputs that once failed,
// through the same bodies the fuzzers run.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "bodies.h"

namespace {

struct Target {
    const char* name;
    void (*body)(std::span<const std::uint8_t>);
};

const Target kTargets[] = {
    {"packet_parse", duduvavi::fuzz::packet_parse},
    {"block_parse", duduvavi::fuzz::block_parse},
    {"read_response", duduvavi::fuzz::read_response},
    {"identify_all", duduvavi::fuzz::identify_all},
    {"set_answer_walk", duduvavi::fuzz::set_answer_walk},
    {"get_answer", duduvavi::fuzz::get_answer},
    {"read_identification", duduvavi::fuzz::read_identification},
    {"read_topology", duduvavi::fuzz::read_topology},
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs every file of the target's folder through its body; how many there were.
std::size_t replay(const Target& target, const char* folder) {
    auto directory = std::filesystem::path(QLR_FUZZ_DIR) / folder / target.name;
    if (!std::filesystem::exists(directory)) {
        return 0;
    }
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        // A broken promise aborts; this line then names the input.
        std::cerr << "replaying " << entry.path().string() << std::endl;
        target.body(read_file(entry.path()));
        ++count;
    }
    return count;
}

class CorpusReplay : public testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryKeptInputPassesTheBody) {
    EXPECT_GT(replay(GetParam(), "corpus"), 0u) << "no seed corpus for " << GetParam().name;
    replay(GetParam(), "regressions");
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, testing::ValuesIn(kTargets),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
