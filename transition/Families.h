#pragma once

#include "transition/EffectTable.h"
#include "transition/StepCode.h"
#include "transition/Transition.h"

// An effect family: a start that sets up the transition's working values once the picture is
// composed and the common values (size, amount, interval) are set, and a step that one tick
// runs. A step returns false, having drawn nothing, when it finds the transition finished.
// Several step codes may share a family; the transition carries the code it was started with.
struct Family {
    void (*start)(Transition&, const EffectParams&);
    bool (*step)(Transition&);
};

// The family of a step code.
const Family& FamilyOf(StepCode code);

// The families, one to a file. A new effect of an existing family is one row of the effect
// table (EffectTable.cpp). A new family is a file that defines its Family object, with its
// step codes added to StepCode and one row for each of them in the table of FamilyOf
// (Families.cpp); a family that needs working values of its own adds its part to EffectState.
extern const Family CurtainsFamily;             // Curtains.cpp
extern const Family OutwardWipesFamily;         // Wipes.cpp
extern const Family MoveInsFamily;              // Wipes.cpp
extern const Family WipesFamily;                // Wipes.cpp
extern const Family LineDissolvesFamily;        // LineDissolves.cpp
extern const Family InterlacesFamily;           // Interlaces.cpp
extern const Family RandomBlockDissolvesFamily; // BlockDissolves.cpp
extern const Family FrontBlockDissolvesFamily;  // BlockDissolves.cpp
