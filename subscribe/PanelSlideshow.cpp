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
    : rng_(rng), pictureFile_(std::move(pictureFile)), fatal_(std::move(fatal)),
      engine_(*this, screen_, nextScreen_, timer, rng, PanelOptions()),
      cycle_(engine_, {[](int current) { return current < PictureCount ? current + 1 : 1; },
                       [this](int number) { StartRandomEffect(pictureFile_(number)); },
                       [] { return PauseSeconds; }, [this] { fatal_(); }})
{}

void PanelSlideshow::Activate()
{
    engine_.ResumeAtNextTick();
    rng_.seedFromClock();
}

void PanelSlideshow::Tick() { engine_.onStepTick(); }

void PanelSlideshow::Halt() { engine_.Halt(); }

bool PanelSlideshow::InTransition() const
{
    return engine_.phase() == TransitionEngine::Phase::Transition;
}

void PanelSlideshow::AdvanceSlideshow() { cycle_.Advance(); }

void PanelSlideshow::StartRandomEffect(const QString& fileName)
{
    lastEffect_ = EffectNumbers[size_t(rng_.Random(int(EffectNumbers.size())))];
    engine_.StartEffect(lastEffect_, fileName);
}

void PanelSlideshow::PreparePicture(const QString& fileName)
{
    nextScreen_.fill(qRgb(0, 0, 0));
    // A larger picture is cut to the panel; the decoder leaves black around a smaller one.
    DecodeJpegInto(fileName, decodeBuffer_);
    nextScreen_.copyFrom(decodeBuffer_, decodeBuffer_.bounds());
}
