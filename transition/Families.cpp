/*
 * Finds the start and step functions for a step code by using the code as an index into a constant
 * table. Codes that share a family are told apart later, by the code the transition carries.
 */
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

// The rows stand in the order of the codes, so that a tick finds its family by index.
constexpr bool InCodeOrder()
{
    // Comparing with StepCode(i) also requires the codes to count up from 0 without gaps.
    for (size_t i = 0; i < families.size(); ++i)
        if (families[i].first != StepCode(i))
            return false;
    return true;
}
static_assert(InCodeOrder(), "the families must be listed in the order of StepCode");
} // namespace

const Family& FamilyOf(StepCode code)
{
    const auto index = size_t(code);
    assert(index < families.size() && "a step code without a family");
    // With NDEBUG the assert is gone, and a code beyond the table then runs the curtains instead
    // of reading past the end.
    return index < families.size() ? *families[index].second : CurtainsFamily;
}
