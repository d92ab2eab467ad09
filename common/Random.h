#pragma once

#include <cstdint>
#include <random>

// The program's one random generator. Random(n) is a uniform integer 0..n-1, and
// Random(n) for n <= 0 is 0. Seedable, so that tests can replay a run.
class RandomGenerator {
public:
    explicit RandomGenerator(std::uint64_t seed = 1) : engine_(seed) {}

    void seed(std::uint64_t value) { engine_.seed(value); }
    void seedFromClock();

    int Random(int n)
    {
        if (n <= 1)
            return 0;
        return std::uniform_int_distribution<int>(0, n - 1)(engine_);
    }

private:
    std::mt19937_64 engine_;
};
