#include "subscribe/PanelSlideshow.h"

#include "common/JpegDecoder.h"

#include <exception>

namespace {
// The panel is far higher than wide: the curtains count their cells from the height, so
// that the horizontal strips cover every row of the panel.
TransitionEngine::Options PanelOptions()
{
    TransitionEngine::Options options;
    options.curtainLimitFromHeight = true;
    return options;
}
} // namespace

PanelSlideshow::PanelSlideshow(StepTimer& timer, RandomGenerator& rng,
                               std::function<QString(int)> pictureFile, std::function<void()> fatal)
    : engine(*this, screen, nextScreen, timer, rng, PanelOptions()), rng_(rng),
      pictureFile_(std::move(pictureFile)), fatal_(std::move(fatal))
{}

void PanelSlideshow::Activate()
{
    engine.ResumeAtNextTick();
    rng_.seedFromClock();
}

void PanelSlideshow::Tick() { engine.onStepTick(); }

void PanelSlideshow::Halt() { engine.Halt(); }

bool PanelSlideshow::InTransition() const
{
    return engine.phase() == TransitionEngine::Phase::Transition;
}

void PanelSlideshow::AdvanceSlideshow()
{
    if (engine.phase() == TransitionEngine::Phase::Transition ||
        engine.phase() == TransitionEngine::Phase::Pause)
        return;
    phase = phase == Phase::Transition ? Phase::Pause : Phase::Transition;
    if (phase == Phase::Transition) {
        if (PictureNumber > PictureCount - 1)
            PictureNumber = 0;
        ++PictureNumber;
        try {
            StartRandomEffect(pictureFile_(PictureNumber));
        } catch (const std::exception&) {
            engine.Halt();
            fatal_();
        }
    } else {
        engine.StartPause(PauseSeconds);
    }
}

void PanelSlideshow::StartRandomEffect(const QString& fileName)
{
    lastEffect_ = EffectNumbers[size_t(rng_.Random(int(EffectNumbers.size())))];
    engine.StartEffect(lastEffect_, fileName);
}

void PanelSlideshow::PreparePicture(const QString& fileName)
{
    nextScreen.fill(qRgb(0, 0, 0));
    // A larger picture is cut to the panel; the decoder leaves black around a smaller one.
    DecodeJpegInto(fileName, decodeBuffer);
    nextScreen.copyFrom(decodeBuffer, decodeBuffer.bounds());
}
