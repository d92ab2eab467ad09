#include "transition/EffectTable.h"

namespace {
using R = EffectParam::RoundUp;

constexpr EffectParam fixed(int value) { return {value, 0, R::None}; }
constexpr EffectParam random(int base, int range, R round = R::None) { return {base, range, round}; }

// Direction slots of the curtains: a fixed code or one of two codes at random.
constexpr std::array<EffectParam, 4> noDirections{};
constexpr std::array<EffectParam, 4> oneWay(int firstCode)
{
    return {random(firstCode, 2), fixed(0), fixed(0), fixed(0)};
}
constexpr std::array<EffectParam, 4> bothWays(int firstCode)
{
    return {fixed(firstCode), fixed(firstCode + 1), fixed(0), fixed(0)};
}
constexpr std::array<EffectParam, 4> blocks{random(1, 2), random(3, 2), random(1, 2), random(3, 2)};

constexpr EffectParam curtainInterval = random(40, 30);
constexpr EffectParam outwardAmount = random(3, 30);
constexpr EffectParam outwardInterval = random(10, 10);
constexpr EffectParam moveAmount = random(3, 20);
constexpr EffectParam moveInterval = random(10, 15);
constexpr EffectParam wipeAmount = random(10, 20);
constexpr EffectParam wipeInterval = random(8, 20);
constexpr EffectParam lines = random(25, 25);
constexpr EffectParam lineInterval = random(10, 20);
constexpr EffectParam bands = random(10, 15);
constexpr EffectParam bandInterval = random(10, 20);
constexpr EffectParam mediumGrid = random(12, 15, R::ToEven);
constexpr EffectParam smallGrid = random(31, 32, R::ToEven);
constexpr EffectParam randomBlockInterval = random(10, 40);
constexpr EffectParam frontGrid = random(70, 10, R::ToMultipleOf3);
constexpr EffectParam frontInterval = random(20, 20);

// clang-format off
constexpr std::array<EffectInfo, EffectCount> table{{
    { 1, "Curtain - Horizontal",                 1, random(3, 60),   random(20, 30),      {}, oneWay(1)},
    { 2, "Curtain - Vertical",                   1, random(3, 60),   curtainInterval,     {}, oneWay(3)},
    { 3, "Multiple Curtains - Horizontal ",      1, random(3, 60),   curtainInterval,     {}, bothWays(1)},
    { 4, "Multiple Curtains - Vertical",         1, random(3, 60),   curtainInterval,     {}, bothWays(3)},
    { 5, "Contracting Blocks - Small",           1, random(5, 10),   curtainInterval,     {}, blocks},
    { 6, "Contracting Blocks - Medium",          1, random(25, 20),  curtainInterval,     {}, blocks},
    { 7, "Contracting Blocks - Large",           1, random(190, 20), curtainInterval,     {}, blocks},
    { 8, "Outward Wipe - Horizontal",            8, outwardAmount,   outwardInterval,     fixed(1), noDirections},
    { 9, "Outward Wipe - Vertical",              8, outwardAmount,   outwardInterval,     fixed(2), noDirections},
    {10, "Outward Wipe - Cross",                 8, outwardAmount,   outwardInterval,     fixed(3), noDirections},
    {11, "Move In - Horizontal",                12, moveAmount,      moveInterval,        random(1, 2), noDirections},
    {12, "Move In - Vertical",                  12, moveAmount,      moveInterval,        random(3, 2), noDirections},
    {13, "Wipe - Horizontal",                   13, wipeAmount,      wipeInterval,        random(3, 2), noDirections},
    {14, "Wipe - Vertical",                     13, wipeAmount,      wipeInterval,        random(1, 2), noDirections},
    {15, "Wipe - Diagonal",                     13, wipeAmount,      wipeInterval,        random(5, 4), noDirections},
    {16, "Block Triangular Wipe",               13, wipeAmount,      wipeInterval,        random(9, 2), noDirections},
    // Rows in random order use the pace of the column dissolve.
    {17, "Dissolve - Horizontal Line",          17, lines,           lineInterval,        {}, noDirections},
    {18, "Dissolve - Vertical Line",            18, lines,           lineInterval,        {}, noDirections},
    {19, "Dissolve - Cross Lines",              19, lines,           lineInterval,        {}, noDirections},
    // Random block dissolves: variant is the number of cells per tick minus one.
    {20, "Random Block Dissolve - Large",       20, fixed(4),        random(100, 50),     fixed(1), noDirections},
    {21, "Random Block Dissolve - Medium",      20, mediumGrid,      randomBlockInterval, random(10, 10, R::ToOdd), noDirections},
    {22, "Random Block Dissolve - Small",       20, smallGrid,       randomBlockInterval, random(20, 25, R::ToOdd), noDirections},
    {23, "Interlace - Vertical Downward",       23, bands,           bandInterval,        {}, noDirections},
    {24, "Interlace - Vertical Upward",         24, bands,           bandInterval,        {}, noDirections},
    {25, "Interlace - Horizontal to the Right", 25, bands,           bandInterval,        {}, noDirections},
    {26, "Interlace - Horizontal to the Left",  26, bands,           bandInterval,        {}, noDirections},
    {27, "Block Dissolve - to the Right",       27, frontGrid,       frontInterval,       {}, noDirections},
    {28, "Block Dissolve - to the Left",        28, frontGrid,       frontInterval,       {}, noDirections},
    {29, "Block Dissolve - Downward",           29, frontGrid,       frontInterval,       {}, noDirections},
    {30, "Block Dissolve - Upward",             30, frontGrid,       frontInterval,       {}, noDirections},
}};
// clang-format on
} // namespace

int EffectParam::draw(RandomGenerator& rng) const
{
    int value = base + rng.Random(range);
    switch (round) {
    case RoundUp::None:
        break;
    case RoundUp::ToEven:
        value += value % 2;
        break;
    case RoundUp::ToOdd:
        value += 1 - value % 2;
        break;
    case RoundUp::ToMultipleOf3:
        value += (3 - value % 3) % 3;
        break;
    }
    return value;
}

EffectParams EffectInfo::draw(RandomGenerator& rng) const
{
    EffectParams p;
    p.amount = amount.draw(rng);
    p.interval = interval.draw(rng);
    p.variant = variant.draw(rng);
    for (size_t i = 0; i < directions.size(); ++i)
        p.directions[i] = directions[i].draw(rng);
    return p;
}

std::span<const EffectInfo, EffectCount> Effects() { return table; }

const EffectInfo* FindEffect(int number)
{
    if (number < 1 || number > EffectCount)
        return nullptr;
    return &table[size_t(number - 1)];
}
