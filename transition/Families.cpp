#include "transition/Families.h"

#include <array>

namespace {
// A family whose start is nullptr is not built yet; its effects are never drawn.
constexpr std::array<Family, 4> families{{
    {1, CurtainsStart, CurtainsStep},
    {8, nullptr, nullptr},
    {12, nullptr, nullptr},
    {13, nullptr, nullptr},
}};
} // namespace

const Family* FindFamily(std::uint8_t stepCode)
{
    for (const Family& f : families)
        if (f.stepCode == stepCode && f.start)
            return &f;
    return nullptr;
}
