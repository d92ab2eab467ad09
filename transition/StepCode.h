#pragma once

#include <cstdint>

// Which step a running transition takes at every tick. Each code belongs to one effect family
// (Families.cpp); a family with several codes reads from the code which way it runs.
enum class StepCode : std::uint8_t {
    Curtains, // curtains and contracting blocks
    OutwardWipe,
    MoveIn,
    Wipe,
    RowDissolve, // the line dissolves: rows, columns, or both crossing
    ColumnDissolve,
    CrossLineDissolve,
    RandomBlockDissolve, // block dissolves, cells anywhere on the grid
    InterlaceDown,       // the interlaces: rows forward and backward, columns likewise
    InterlaceUp,
    InterlaceRight,
    InterlaceLeft,
    BlockDissolveRight, // block dissolves behind a moving front
    BlockDissolveLeft,
    BlockDissolveDown,
    BlockDissolveUp,
};

// The direction a curtain's strip grows in from its edge. Each pair of opposite directions is
// numbered consecutively, so that an effect can draw "Right or Left" as Right + Random(2).
enum class CurtainDirection : std::uint8_t {
    None = 0, // the slot is not used
    Right = 1,
    Left = 2,
    Down = 3,
    Up = 4,
};
