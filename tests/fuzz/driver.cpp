// Runs a fuzz target without libFuzzer: each seed file named on the command
// line, then a bounded number of random mutations of the seeds (flipped bits,
// changed bytes, cut and repeated runs). Same entry point as libFuzzer, so a
// clang build can link the targets with -fsanitize=fuzzer instead.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> Mutate(std::vector<uint8_t> input, std::mt19937& rng)
{
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < edits; ++i) {
        size_t size = input.size();
        switch (rng() % 5) {
        case 0:
            if (size)
                input[rng() % size] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            if (size)
                input[rng() % size] = static_cast<uint8_t>(rng());
            break;
        case 2:
            if (size)
                input.resize(rng() % size);
            break;
        case 3: {
            if (!size)
                break;
            size_t from = rng() % size;
            size_t len = 1 + rng() % std::min<size_t>(64, size - from);
            std::vector<uint8_t> run(input.begin() + from, input.begin() + from + len);
            input.insert(input.begin() + rng() % (size + 1), run.begin(), run.end());
            break;
        }
        default:
            input.insert(input.begin() + (size ? rng() % (size + 1) : 0), static_cast<uint8_t>(rng()));
            break;
        }
    }
    return input;
}

} // namespace

int main(int argc, char** argv)
{
    // FUZZ_RUNS bounds the number of mutated inputs; FUZZ_SEED makes a run repeatable.
    long runs = std::getenv("FUZZ_RUNS") ? std::atol(std::getenv("FUZZ_RUNS")) : 20000;
    unsigned seed = std::getenv("FUZZ_SEED") ? static_cast<unsigned>(std::atol(std::getenv("FUZZ_SEED"))) : 1;
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (seeds.empty())
        seeds.emplace_back();
    for (const auto& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());
    std::mt19937 rng(seed);
    for (long i = 0; i < runs; ++i) {
        auto input = Mutate(seeds[rng() % seeds.size()], rng);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}
