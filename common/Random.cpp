/*
 * Reseeds the engine from the clock's tick count, restarting its sequence.
 */
#include "common/Random.h"

#include <chrono>

void RandomGenerator::seedFromClock()
{
    seed(std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}
