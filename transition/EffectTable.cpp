/*
 * Describes the picture transitions as constant rows and draws the concrete values for one run
 * from a row. FindEffect picks a row by its number, EffectInfo::draw turns the row's amount,
 * interval, variant and four direction slots into an EffectParams, and a family's start function
 * receives that. The rows are built at compile time and never change; chance enters only through
 * the generator handed to draw.
 */
#include "transition/EffectTable.h"

namespace {
using R = EffectParam::RoundUp;

constexpr EffectParam fixed(int value) { return {value, 0, R::None}; }
// The range counts the possible values, so the highest is base + range - 1: random(40, 30) gives
// 40 to 69. Rounding comes after the draw and can go past that.
constexpr EffectParam random(int base, int range, R round = R::None)
{
    return {base, range, round};
}

// Direction slots of the curtains: a fixed direction, or one of a pair of opposite directions
// (Right or Left, Down or Up) at random.
using D = CurtainDirection;
constexpr EffectParam direction(D d) { return fixed(int(d)); }
// Adds 0 or 1 to the number of first, so it works only while the opposite direction comes directly
// after first in CurtainDirection.
constexpr EffectParam eitherOf(D first) { return random(int(first), 2); }
constexpr EffectParam unused = direction(D::None);

constexpr std::array<EffectParam, 4> noDirections{};
constexpr std::array<EffectParam, 4> oneWay(D first)
{
    return {eitherOf(first), unused, unused, unused};
}
// Both directions are certain here, so strips from neighbouring edges grow towards each other and
// meet about half way across the gap.
constexpr std::array<EffectParam, 4> bothWays(D first, D second)
{
    return {direction(first), direction(second), unused, unused};
}
// Each slot draws on its own, so the two horizontal slots may agree or differ, and so may the two
// vertical ones. Right, Down, Left, Down holds three distinct directions, and the curtain step
// draws the doubled Down once.
constexpr std::array<EffectParam, 4> blocks{eitherOf(D::Right), eitherOf(D::Down),
                                            eitherOf(D::Right), eitherOf(D::Down)};

constexpr EffectParam curtainInterval = random(40, 30);
constexpr EffectParam outwardAmount = random(3, 30);
constexpr EffectParam outwardInterval = random(10, 10);
constexpr EffectParam moveAmount = random(3, 20);
constexpr EffectParam moveInterval = random(10, 15);
constexpr EffectParam wipeAmount = random(10, 20);
constexpr EffectParam wipeInterval = random(8, 20);
// Numbers taken from the shuffled order per tick, 25 to 49. At 25 a screen side of 1080 lines
// needs 44 ticks, the last one partly filled.
constexpr EffectParam lines = random(25, 25);
constexpr EffectParam lineInterval = random(10, 20);
// Bands per tick, 10 to 24. With 1080 rows a downward pass has 180 bands, so at 10 per tick the
// three passes take 54 ticks.
constexpr EffectParam bands = random(10, 15);
constexpr EffectParam bandInterval = random(10, 20);
// Cells along each side of the grid, not pixels, so a larger number means smaller blocks.
constexpr EffectParam mediumGrid = random(12, 15, R::ToEven);
constexpr EffectParam smallGrid = random(31, 32, R::ToEven);
constexpr EffectParam randomBlockInterval = random(10, 40);
// Draws of 70 to 79 end as 72, 75, 78 or 81. A larger grid must still fit the cell indices of
// ShownFlagGrid, which stop at 128.
constexpr EffectParam frontGrid = random(70, 10, R::ToMultipleOf3);
constexpr EffectParam frontInterval = random(20, 20);

using S = StepCode;

// clang-format off
constexpr std::array<EffectInfo, kEffectCount> table{{
    { 1, "Curtain - Horizontal",                S::Curtains,            random(3, 60),   random(20, 30),      {},                       oneWay(D::Right)},
    { 2, "Curtain - Vertical",                  S::Curtains,            random(3, 60),   curtainInterval,     {},                       oneWay(D::Down)},
    { 3, "Multiple Curtains - Horizontal ",     S::Curtains,            random(3, 60),   curtainInterval,     {},                       bothWays(D::Right, D::Left)},
    { 4, "Multiple Curtains - Vertical",        S::Curtains,            random(3, 60),   curtainInterval,     {},                       bothWays(D::Down, D::Up)},
    { 5, "Contracting Blocks - Small",          S::Curtains,            random(5, 10),   curtainInterval,     {},                       blocks},
    { 6, "Contracting Blocks - Medium",         S::Curtains,            random(25, 20),  curtainInterval,     {},                       blocks},
    { 7, "Contracting Blocks - Large",          S::Curtains,            random(190, 20), curtainInterval,     {},                       blocks},
    { 8, "Outward Wipe - Horizontal",           S::OutwardWipe,         outwardAmount,   outwardInterval,     fixed(1),                 noDirections},
    { 9, "Outward Wipe - Vertical",             S::OutwardWipe,         outwardAmount,   outwardInterval,     fixed(2),                 noDirections},
    {10, "Outward Wipe - Cross",                S::OutwardWipe,         outwardAmount,   outwardInterval,     fixed(3),                 noDirections},
    {11, "Move In - Horizontal",                S::MoveIn,              moveAmount,      moveInterval,        random(1, 2),             noDirections},
    {12, "Move In - Vertical",                  S::MoveIn,              moveAmount,      moveInterval,        random(3, 2),             noDirections},
    {13, "Wipe - Horizontal",                   S::Wipe,                wipeAmount,      wipeInterval,        random(3, 2),             noDirections},
    {14, "Wipe - Vertical",                     S::Wipe,                wipeAmount,      wipeInterval,        random(1, 2),             noDirections},
    {15, "Wipe - Diagonal",                     S::Wipe,                wipeAmount,      wipeInterval,        random(5, 4),             noDirections},
    {16, "Block Triangular Wipe",               S::Wipe,                wipeAmount,      wipeInterval,        random(9, 2),             noDirections},
    // Rows in random order use the pace of the column dissolve.
    {17, "Dissolve - Horizontal Line",          S::RowDissolve,         lines,           lineInterval,        {},                       noDirections},
    {18, "Dissolve - Vertical Line",            S::ColumnDissolve,      lines,           lineInterval,        {},                       noDirections},
    {19, "Dissolve - Cross Lines",              S::CrossLineDissolve,   lines,           lineInterval,        {},                       noDirections},
    // Random block dissolves: variant is the number of cells per tick minus one.
    {20, "Random Block Dissolve - Large",       S::RandomBlockDissolve, fixed(4),        random(100, 50),     fixed(1),                 noDirections},
    {21, "Random Block Dissolve - Medium",      S::RandomBlockDissolve, mediumGrid,      randomBlockInterval, random(10, 10, R::ToOdd), noDirections},
    {22, "Random Block Dissolve - Small",       S::RandomBlockDissolve, smallGrid,       randomBlockInterval, random(20, 25, R::ToOdd), noDirections},
    {23, "Interlace - Vertical Downward",       S::InterlaceDown,       bands,           bandInterval,        {},                       noDirections},
    {24, "Interlace - Vertical Upward",         S::InterlaceUp,         bands,           bandInterval,        {},                       noDirections},
    {25, "Interlace - Horizontal to the Right", S::InterlaceRight,      bands,           bandInterval,        {},                       noDirections},
    {26, "Interlace - Horizontal to the Left",  S::InterlaceLeft,       bands,           bandInterval,        {},                       noDirections},
    {27, "Block Dissolve - to the Right",       S::BlockDissolveRight,  frontGrid,       frontInterval,       {},                       noDirections},
    {28, "Block Dissolve - to the Left",        S::BlockDissolveLeft,   frontGrid,       frontInterval,       {},                       noDirections},
    {29, "Block Dissolve - Downward",           S::BlockDissolveDown,   frontGrid,       frontInterval,       {},                       noDirections},
    {30, "Block Dissolve - Upward",             S::BlockDissolveUp,     frontGrid,       frontInterval,       {},                       noDirections},
}};
// clang-format on
} // namespace

int EffectParam::draw(RandomGenerator& rng) const
{
    int value = base + rng.Random(range);
    // The formulas below need a value of zero or more: in C++ the remainder of a negative number
    // is negative, so ToEven would move -1 down to -2.
    switch (round) {
    case RoundUp::None:
        break;
    case RoundUp::ToEven:
        value += value % 2;
        break;
    // 10 becomes 11 and 11 stays. For the random block dissolves, whose variant is one less than
    // the cells per tick, 11 means 12 cells.
    case RoundUp::ToOdd:
        value += 1 - value % 2;
        break;
    // The outer remainder keeps multiples where they are: 70 leaves 1 and gains 2, while 72 would
    // gain 3 without it.
    case RoundUp::ToMultipleOf3:
        value += (3 - value % 3) % 3;
        break;
    }
    return value;
}

// Each row makes seven draws in this order, fixed values included, so reordering them changes what
// a given generator state produces.
EffectParams EffectInfo::draw(RandomGenerator& rng) const
{
    EffectParams p;
    p.amount = amount.draw(rng);
    p.interval = interval.draw(rng);
    p.variant = variant.draw(rng);
    for (size_t i = 0; i < directions.size(); ++i)
        p.directions[i] = CurtainDirection(directions[i].draw(rng));
    return p;
}

// The table lives as long as the program, so the span and pointers to its rows stay valid.
std::span<const EffectInfo, kEffectCount> Effects() { return table; }

// Effect n is read from index n - 1 without a search, so the rows must run from 1 upwards without
// gaps: 19 gives table[18].
const EffectInfo* FindEffect(int number)
{
    // Tested before the conversion to size_t, in which 0 - 1 would wrap to a huge index.
    if (number < 1 || number > kEffectCount)
        return nullptr;
    return &table[size_t(number - 1)];
}
