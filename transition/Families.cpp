#include "transition/Families.h"

#include <array>

namespace {
// A family whose start is nullptr is not built yet; its effects are never drawn.
constexpr std::array<Family, 16> families{{
    {1, CurtainsStart, CurtainsStep},
    {8, OutwardWipeStart, OutwardWipeStep},  // outward wipe
    {12, MoveInStart, MoveInStep},  // move in
    {13, WipeStart, WipeStep},  // wipe
    {17, LineDissolveStart, LineDissolveStep},  // row dissolve
    {18, LineDissolveStart, LineDissolveStep},  // column dissolve
    {19, LineDissolveStart, LineDissolveStep},  // cross-line dissolve
    {20, RandomBlockStart, RandomBlockStep},  // random block dissolve
    {23, InterlaceStart, InterlaceStep},  // interlace down
    {24, InterlaceStart, InterlaceStep},  // interlace up
    {25, InterlaceStart, InterlaceStep},  // interlace to the right
    {26, InterlaceStart, InterlaceStep},  // interlace to the left
    {27, FrontBlockStart, FrontBlockStep},  // block dissolve to the right
    {28, FrontBlockStart, FrontBlockStep},  // block dissolve to the left
    {29, FrontBlockStart, FrontBlockStep},  // block dissolve downward
    {30, FrontBlockStart, FrontBlockStep},  // block dissolve upward
}};
} // namespace

const Family* FindFamily(std::uint8_t stepCode)
{
    for (const Family& f : families)
        if (f.stepCode == stepCode && f.start)
            return &f;
    return nullptr;
}
