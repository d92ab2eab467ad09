#include "transition/Families.h"

#include <array>
#include <cassert>
#include <utility>

namespace {
using S = StepCode;

constexpr std::array<std::pair<StepCode, const Family*>, 16> families{{
    {S::Curtains, &CurtainsFamily},
    {S::OutwardWipe, &OutwardWipesFamily},
    {S::MoveIn, &MoveInsFamily},
    {S::Wipe, &WipesFamily},
    {S::RowDissolve, &LineDissolvesFamily},
    {S::ColumnDissolve, &LineDissolvesFamily},
    {S::CrossLineDissolve, &LineDissolvesFamily},
    {S::RandomBlockDissolve, &RandomBlockDissolvesFamily},
    {S::InterlaceDown, &InterlacesFamily},
    {S::InterlaceUp, &InterlacesFamily},
    {S::InterlaceRight, &InterlacesFamily},
    {S::InterlaceLeft, &InterlacesFamily},
    {S::BlockDissolveRight, &FrontBlockDissolvesFamily},
    {S::BlockDissolveLeft, &FrontBlockDissolvesFamily},
    {S::BlockDissolveDown, &FrontBlockDissolvesFamily},
    {S::BlockDissolveUp, &FrontBlockDissolvesFamily},
}};
} // namespace

const Family& FamilyOf(StepCode code)
{
    for (const auto& [c, family] : families)
        if (c == code)
            return *family;
    assert(false && "a step code without a family");
    return CurtainsFamily;
}
