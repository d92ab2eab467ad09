/*
 * Turns timer ticks into transition steps and pauses, with phase_ deciding what a tick does.
 * StartTransition and StartPauseMilliseconds set the phase; onStepTick acts on it and calls the
 * host when a phase ends, and the host can start the next one inside that call. Halted is final:
 * the starts leave it in place.
 */
#include "transition/TransitionEngine.h"

#include "transition/Families.h"

#include <stdexcept>
#include <string>
#include <vector>

TransitionEngine::TransitionEngine(SlideshowHost& host, Bitmap& screen, const Bitmap& nextScreen,
                                   StepTimer& stepTimer, RandomGenerator& rng, Options options)
    : host_(host), stepTimer_(stepTimer), rng_(rng), transition_(screen, nextScreen, rng, options)
{}

void TransitionEngine::onStepTick()
{
    if (phase_ == Phase::Halted)
        return;
    stepTimer_.stop();
    if (phase_ == Phase::Pause) {
        // Set before the call, so that the phase the host starts inside it is kept.
        phase_ = Phase::Idle;
        host_.AdvanceSlideshow();
        // The host may have halted the engine; going on would start the timer again.
        if (phase_ == Phase::Halted)
            return;
    }
    if (phase_ == Phase::Transition && !FamilyOf(transition_.code).step(transition_)) {
        phase_ = Phase::Idle;
        host_.AdvanceSlideshow();
        if (phase_ == Phase::Halted)
            return;
    }
    stepTimer_.start();
}

void TransitionEngine::StartPauseMilliseconds(int milliseconds)
{
    if (phase_ == Phase::Halted)
        return;
    stepTimer_.stop();
    stepTimer_.setInterval(milliseconds);
    phase_ = Phase::Pause;
    stepTimer_.start();
}

int TransitionEngine::ChooseEffect(const QString& transEffects)
{
    std::vector<int> enabled;
    const int positions = std::min<int>(int(transEffects.size()), kEffectCount);
    for (int n = 1; n <= positions; ++n)
        if (transEffects[n - 1] != QLatin1Char('0'))
            enabled.push_back(n);
    if (enabled.empty())
        return 1 + rng_.Random(kEffectCount);
    // For "0101", enabled is {2, 4} and the draw is index 0 or 1.
    return enabled[size_t(rng_.Random(int(enabled.size())))];
}

void TransitionEngine::StartEffect(int number, const QString& fileName)
{
    const EffectInfo* effect = FindEffect(number);
    if (!effect)
        throw std::out_of_range("no transition effect " + std::to_string(number));
    StartTransition(effect->stepCode, effect->draw(rng_), fileName);
}

void TransitionEngine::StartTransition(StepCode code, const EffectParams& params,
                                       const QString& fileName)
{
    host_.PreparePicture(fileName);
    EffectState& s = transition_.state;
    // Needed before the family's start, which can work out its end position from the size.
    s.width = transition_.screen.width();
    s.height = transition_.screen.height();
    s.amount = params.amount;
    s.interval = params.interval;
    transition_.code = code;
    FamilyOf(code).start(transition_, params);
    stepTimer_.setInterval(params.interval);
    // A halt during PreparePicture must outlast this start.
    if (phase_ != Phase::Halted)
        phase_ = Phase::Transition;
}

void TransitionEngine::Halt()
{
    phase_ = Phase::Halted;
    stepTimer_.stop();
}
