#include "gui/shell/QelAlertPlacement.h"
#include "gui/shell/QelWindowPlace.h"

namespace QelAlertPlacement
{
namespace
{
// Places one alert, and follows its component's window while that is still
// to be shown or to stay put.
class Follower : public juce::ReferenceCountedObject, private juce::Timer
{
public:
    Follower (juce::AlertWindow& a, juce::Component& t) : alert (&a), target (&t) {}
    ~Follower() override { stopTimer(); }

    // Centres the alert over its component; true while that component's
    // window is still to be shown or to stay put.
    bool place()
    {
        if (alert == nullptr || target == nullptr || target->getBounds().isEmpty())
            return false;

        const auto where = windowPlace.ask (*target);
        auto& desktop = juce::Desktop::getInstance();
        const auto* display = where.has_value() ? desktop.getDisplays().getDisplayForRect (where->screenBounds) : nullptr;

        if (display == nullptr)
            return false;

        // As the framework's centreAroundComponent: the alert's scale is that
        // of the component it belongs to.
        const auto scale = static_cast<const juce::Component&> (*alert).getDesktopScaleFactor() / desktop.getGlobalScaleFactor();
        const auto centre = where->screenBounds.getCentre() / scale;
        const auto w = alert->getWidth(), h = alert->getHeight();
        const auto bounds = juce::Rectangle<int> (centre.x - w / 2, centre.y - h / 2, w, h)
                                .constrainedWithin ((display->userArea / scale).reduced (12, 12));

        const auto moved = bounds != alert->getBounds();

        if (moved)
            alert->setBounds (bounds);

        if (! where->shown)
        {
            waitedForShowing = true;
            settledAsks = 0;
            return true;
        }

        // The host's window, shown after the alert, may have come over it.
        if (waitedForShowing && (moved || ! raised) && alert->isVisible())
        {
            windowPlace.raise (*alert);
            raised = true;
        }

        settledAsks = where->screenBounds == lastBounds ? settledAsks + 1 : 0;
        lastBounds = where->screenBounds;
        return waitedForShowing && settledAsks < asksToSettle;
    }

    void follow() { startTimer (askIntervalMs); }

private:
    static constexpr int askIntervalMs = 100, mostAsks = 100, asksToSettle = 3;

    void timerCallback() override
    {
        if (++asks >= mostAsks || ! place())
            stopTimer();
    }

    juce::Component::SafePointer<juce::AlertWindow> alert;
    juce::Component::SafePointer<juce::Component> target;
    QelWindowPlace windowPlace;
    juce::Rectangle<int> lastBounds;
    int asks = 0, settledAsks = 0;
    bool waitedForShowing = false, raised = false;
};
} // namespace

void start (juce::AlertWindow& alert, juce::Component* associatedComponent)
{
    auto* target = associatedComponent != nullptr ? associatedComponent : juce::TopLevelWindow::getActiveTopLevelWindow();

    if (target == nullptr || alert.getParentComponent() != nullptr)
        return;

    const juce::ReferenceCountedObjectPtr<Follower> follower (new Follower (alert, *target));

    if (follower->place())
    {
        alert.getProperties().set ("qelAlertPlacement", juce::var (follower.get()));
        follower->follow();
    }
}
} // namespace QelAlertPlacement
