#include "transition/TransitionEngine.h"

#include "transition/EffectTable.h"
#include "transition/Families.h"

#include <vector>

TransitionEngine::TransitionEngine(SlideshowHost& host, Bitmap& image1, Bitmap& copypic,
                                   StepTimer& timer1, RandomGenerator& rng, Options options)
    : host_(host), image1_(image1), copypic_(copypic), timer1_(timer1), rng_(rng),
      options_(options)
{
}

void TransitionEngine::Timer1Timer()
{
    if (halted_)
        return;
    timer1_.stop();
    if (PauseActive) {
        PauseActive = false;
        host_.AdvanceSlideshow();
        if (halted_)
            return;
    }
    if (TransitionRunning) {
        if (const Family* family = FindFamily(StepCode))
            family->step(*this);
        else
            TransitionRunning = false;
        if (!TransitionRunning) {
            host_.AdvanceSlideshow();
            if (halted_)
                return;
        }
    }
    timer1_.start();
}

void TransitionEngine::StartPause(int seconds)
{
    StepCode = 0;
    timer1_.stop();
    timer1_.setInterval(seconds * 1000);
    PauseActive = true;
    if (!halted_)
        timer1_.start();
}

bool TransitionEngine::IsAvailable(int number)
{
    const EffectInfo* effect = FindEffect(number);
    return effect && FindFamily(effect->stepCode);
}

int TransitionEngine::ChooseEffect(const QString& transEffects)
{
    std::vector<int> enabled;
    const int positions = std::min<int>(int(transEffects.size()), EffectCount);
    for (int n = 1; n <= positions; ++n)
        if (transEffects[n - 1] != QLatin1Char('0') && IsAvailable(n))
            enabled.push_back(n);
    if (enabled.empty())
        for (int n = 1; n <= EffectCount; ++n)
            if (IsAvailable(n))
                enabled.push_back(n);
    if (enabled.empty())
        return 0;
    return enabled[size_t(rng_.Random(int(enabled.size())))];
}

void TransitionEngine::StartEffect(int number, const QString& fileName)
{
    const EffectInfo* effect = FindEffect(number);
    const Family* family = effect ? FindFamily(effect->stepCode) : nullptr;
    if (!family)
        return;
    family->start(*this, fileName, effect->draw(rng_), effect->stepCode);
}

void TransitionEngine::PrepareTransition(const QString& fileName, const EffectParams& params)
{
    host_.PreparePicture(fileName);
    State.Width = image1_.width();
    State.Height = image1_.height();
    State.Amount = params.amount;
    State.Interval = params.interval;
}

void TransitionEngine::BeginTransition(std::uint8_t stepCode, int interval)
{
    timer1_.setInterval(interval);
    StepCode = stepCode;
    TransitionRunning = true;
}

bool TransitionEngine::TransitionOver(bool endTest)
{
    TransitionRunning = !endTest;
    if (endTest)
        StepCode = 0;
    return endTest;
}

void TransitionEngine::Halt()
{
    halted_ = true;
    timer1_.stop();
}
