#pragma once

#include "common/ProductFacts.h"
#include "common/Random.h"
#include "transition/StepCode.h"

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
    int amount = 0;   // the effect's size parameter
    int interval = 0; // milliseconds between ticks
    int variant = 0;  // which way within the family: shape, direction or cells per tick
    std::array<CurtainDirection, 4> directions{}; // the curtains' strips at each edge
};

// One row of the table of the effects. The number is the effect's position in the settings'
// TransEffects string and in the setup dialog's list; stepCode names its family's step.
struct EffectInfo {
    int number;
    const char* name;
    StepCode stepCode;
    EffectParam amount;
    EffectParam interval;
    EffectParam variant;
    std::array<EffectParam, 4> directions;

    EffectParams draw(RandomGenerator& rng) const;
};

// All the effects in the order of the setup dialog's list.
std::span<const EffectInfo, kEffectCount> Effects();

// The row of effect number (1..kEffectCount), or nullptr for any other number.
const EffectInfo* FindEffect(int number);
