#include "StyleIcons.h"

namespace qelicons
{
namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;

juce::Path strokeOutline (const juce::Path& centreLine, float width)
{
    juce::Path outline;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
        .createStrokedPath (outline, centreLine);
    return outline;
}

// Padlock body with a keyhole; the keyhole is a hole under the even-odd rule.
void addPadlockBody (juce::Path& p)
{
    p.addRoundedRectangle (96.0f, 232.0f, 320.0f, 256.0f, 40.0f);
    p.addEllipse (226.0f, 306.0f, 60.0f, 60.0f);
    p.addRectangle (244.0f, 350.0f, 24.0f, 64.0f);
}

juce::Path buildClosedPadlock()
{
    juce::Path shackle;
    shackle.startNewSubPath (168.0f, 232.0f);
    shackle.lineTo (168.0f, 152.0f);
    shackle.addCentredArc (256.0f, 152.0f, 88.0f, 88.0f, 0.0f, -halfPi, halfPi);
    shackle.lineTo (344.0f, 232.0f);

    auto p = strokeOutline (shackle, 48.0f);
    addPadlockBody (p);
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path buildOpenPadlock()
{
    juce::Path shackle;
    shackle.startNewSubPath (344.0f, 232.0f);
    shackle.lineTo (344.0f, 112.0f);
    shackle.addCentredArc (256.0f, 112.0f, 88.0f, 88.0f, 0.0f, halfPi, -halfPi);
    shackle.lineTo (168.0f, 150.0f);

    auto p = strokeOutline (shackle, 48.0f);
    addPadlockBody (p);
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path buildColourPicker()
{
    // An eyedropper leaning to the lower left: bulb, collar, glass tube, tip.
    juce::Path p;
    p.addRoundedRectangle (332.0f, 40.0f, 150.0f, 96.0f, 48.0f);           // bulb
    p.addRoundedRectangle (300.0f, 128.0f, 214.0f, 44.0f, 16.0f);          // collar
    p.addRectangle (362.0f, 172.0f, 90.0f, 230.0f);                        // tube
    p.addTriangle (362.0f, 402.0f, 452.0f, 402.0f, 407.0f, 480.0f);        // tip
    p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f, 256.0f, 256.0f)
                          .translated (-150.0f, 0.0f));
    p.addEllipse (24.0f, 424.0f, 64.0f, 64.0f);                            // the drop it picked
    return p;
}

juce::Path buildPowerSymbol()
{
    juce::Path ring;
    const auto a = juce::MathConstants<float>::pi / 5.0f;
    ring.addCentredArc (256.0f, 280.0f, 200.0f, 200.0f, 0.0f, a, juce::MathConstants<float>::twoPi - a, true);

    auto p = strokeOutline (ring, 56.0f);
    p.addRoundedRectangle (228.0f, 24.0f, 56.0f, 240.0f, 28.0f);
    return p;
}

juce::Path buildInfoIcon()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 512.0f, 512.0f);
    p.addEllipse (269.0f - 43.0f, 133.0f - 43.0f, 86.0f, 86.0f);

    // the slanted stem with its hook at the foot
    p.startNewSubPath (212.0f, 197.0f);
    p.lineTo (307.0f, 197.0f);
    p.lineTo (262.0f, 366.0f);
    p.quadraticTo (256.0f, 392.0f, 292.0f, 380.0f);
    p.lineTo (284.0f, 412.0f);
    p.quadraticTo (188.0f, 446.0f, 198.0f, 372.0f);
    p.lineTo (232.0f, 232.0f);
    p.lineTo (204.0f, 232.0f);
    p.closeSubPath();

    p.setUsingNonZeroWinding (false);
    return p;
}
} // namespace

// The icons are built once: stroking their outlines on the design grid costs
// more than filling them, and every lock and power button draws one.
juce::Path closedPadlock()
{
    static const juce::Path icon = buildClosedPadlock();
    return icon;
}

juce::Path openPadlock()
{
    static const juce::Path icon = buildOpenPadlock();
    return icon;
}

juce::Path colourPicker()
{
    static const juce::Path icon = buildColourPicker();
    return icon;
}

juce::Path powerSymbol()
{
    static const juce::Path icon = buildPowerSymbol();
    return icon;
}

juce::Path infoIcon()
{
    static const juce::Path icon = buildInfoIcon();
    return icon;
}
}
