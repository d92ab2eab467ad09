#pragma once

#include "transition/EffectTable.h"

#include <QString>
#include <cstdint>

class TransitionEngine;

// An effect family: a start that composes the picture and sets up EffectState, and a step
// that one tick runs. Several step codes may share a family; the start receives the code.
using FamilyStartFn = void (*)(TransitionEngine&, const QString& fileName, const EffectParams&,
                               std::uint8_t stepCode);
using FamilyStepFn = void (*)(TransitionEngine&);

struct Family {
    std::uint8_t stepCode;
    FamilyStartFn start;
    FamilyStepFn step;
};

// The family of a step code, or nullptr when the code names none (0 included).
const Family* FindFamily(std::uint8_t stepCode);

// Curtains and contracting blocks (step code 1).
void CurtainsStart(TransitionEngine&, const QString&, const EffectParams&, std::uint8_t);
void CurtainsStep(TransitionEngine&);

// Outward wipes (8), move-ins (12) and wipes (13).
void OutwardWipeStart(TransitionEngine&, const QString&, const EffectParams&, std::uint8_t);
void OutwardWipeStep(TransitionEngine&);
void MoveInStart(TransitionEngine&, const QString&, const EffectParams&, std::uint8_t);
void MoveInStep(TransitionEngine&);
void WipeStart(TransitionEngine&, const QString&, const EffectParams&, std::uint8_t);
void WipeStep(TransitionEngine&);

// Line dissolves (17, 18, 19) and interlaces (23 to 26).
void LineDissolveStart(TransitionEngine&, const QString&, const EffectParams&, std::uint8_t);
void LineDissolveStep(TransitionEngine&);
void InterlaceStart(TransitionEngine&, const QString&, const EffectParams&, std::uint8_t);
void InterlaceStep(TransitionEngine&);

// Block dissolves: random (20) and directional (27 to 30).
void RandomBlockStart(TransitionEngine&, const QString&, const EffectParams&, std::uint8_t);
void RandomBlockStep(TransitionEngine&);
void FrontBlockStart(TransitionEngine&, const QString&, const EffectParams&, std::uint8_t);
void FrontBlockStep(TransitionEngine&);
