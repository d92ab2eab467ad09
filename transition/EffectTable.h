#pragma once

#include "common/Random.h"

#include <array>
#include <cstdint>
#include <span>

// A random parameter of an effect: base + Random(range), then rounded up as the effect asks.
struct EffectParam {
    enum class RoundUp : std::uint8_t { None, ToEven, ToOdd, ToMultipleOf3 };

    int base = 0;
    int range = 0;
    RoundUp round = RoundUp::None;

    int draw(RandomGenerator& rng) const;
};

// The values one start of an effect drew.
struct EffectParams {
    int amount = 0;
    int interval = 0;
    int variant = 0;
    std::array<int, 4> directions{};
};

// One row of the table of the thirty effects. The number is the effect's position in the
// settings' TransEffects string and in the setup dialog's list; stepCode names the family.
struct EffectInfo {
    int number;
    const char* name;
    std::uint8_t stepCode;
    EffectParam amount;
    EffectParam interval;
    EffectParam variant;
    std::array<EffectParam, 4> directions;

    EffectParams draw(RandomGenerator& rng) const;
};

inline constexpr int EffectCount = 30;

// All thirty effects in the order of the setup dialog's list.
std::span<const EffectInfo, EffectCount> Effects();

// The row of effect number (1..30), or nullptr for any other number.
const EffectInfo* FindEffect(int number);
