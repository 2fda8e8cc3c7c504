#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where an alert of the plug-in stands: centred over the plug-in's window.
//
// The framework centres an alert that is not yet shown over its component
// from where it believes that component's window is, which for an editor
// embedded in a host's window may be stale or the screen's corner (see
// QelWindowPlace). The laid-out alert is centred again over where the window
// system has the component, as the framework does it, kept on that display.
// A host may show its window only after the alert opened (a notice told as
// the editor opens): the alert then follows it until it is shown and stays
// put, asking a few times a second, for some seconds at most, and is raised
// above the host's window. Held by the alert, and gone with it.
//
// Message thread only.
namespace QelAlertPlacement
{
// For an alert laid out but not yet shown, on the desktop of its own (an alert
// inside another component is left where it is); over its component, or with
// none, over the active top-level window.
void start (juce::AlertWindow& alert, juce::Component* associatedComponent);
} // namespace QelAlertPlacement
