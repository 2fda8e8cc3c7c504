/*
 * Holds the text settings behind a single lock, while the numeric ones are atomics handled in the
 * header. Getters return a copy made under the lock, so a reading thread keeps its own text while
 * the message thread replaces the stored one. Setters judge or repair the incoming text before
 * they take the lock, which is then held for the assignment alone.
 */
#include "processor/PluginSettings.h"
#include "processor/Utf8Text.h"

PluginSettings::PluginSettings()
{
    presetNameValue = juce::String ("Preset");
}

PluginSettings::SectionColours PluginSettings::sectionColours() const
{
    const juce::ScopedLock lock (textLock);
    return colours;
}

juce::String PluginSettings::sectionColour (int index) const
{
    const juce::ScopedLock lock (textLock);
    // An index outside 0 to 4 gives an empty string: 5 fails the check, as the upper bound is
    // exclusive.
    return juce::isPositiveAndBelow (index, numSectionColours) ? colours[(size_t) index] : juce::String();
}

void PluginSettings::setSectionColours (const SectionColours& newColours)
{
    const juce::ScopedLock lock (textLock);
    colours = newColours;
}

// An index out of range changes nothing. The colour text is stored as given; the check of its form
// is in the settings file's reader.
void PluginSettings::setSectionColour (int index, const juce::String& colourText)
{
    const juce::ScopedLock lock (textLock);
    if (juce::isPositiveAndBelow (index, numSectionColours))
        colours[(size_t) index] = colourText;
}

juce::String PluginSettings::lastPresetFolder() const
{
    const juce::ScopedLock lock (textLock);
    return presetPath;
}

void PluginSettings::setLastPresetFolder (const juce::String& path)
{
    // Any other text would name another file once written and read back.
    const bool usable = Utf8Text::isText (path);
    const juce::ScopedLock lock (textLock);
    // Unlike the folder setters below, a refused path does not leave the old one, which would name
    // a different preset.
    presetPath = usable ? path : juce::String();
}

juce::String PluginSettings::lastSaveAsFolder() const
{
    const juce::ScopedLock lock (textLock);
    return saveAsFolder;
}

void PluginSettings::setLastSaveAsFolder (const juce::String& folder)
{
    if (! Utf8Text::isText (folder))
        return;

    const juce::ScopedLock lock (textLock);
    saveAsFolder = folder;
}

juce::String PluginSettings::presetFolder() const
{
    const juce::ScopedLock lock (textLock);
    return presetFolderText;
}

void PluginSettings::setPresetFolder (const juce::String& folder)
{
    if (! Utf8Text::isText (folder))
        return;

    const juce::ScopedLock lock (textLock);
    presetFolderText = folder;
}

juce::String PluginSettings::stepLfoPresetFolder() const
{
    const juce::ScopedLock lock (textLock);
    return stepLfoFolderText;
}

void PluginSettings::setStepLfoPresetFolder (const juce::String& folder)
{
    if (! Utf8Text::isText (folder))
        return;

    const juce::ScopedLock lock (textLock);
    stepLfoFolderText = folder;
}

juce::String PluginSettings::presetName() const
{
    const juce::ScopedLock lock (textLock);
    // The conversion to a string happens under the lock too, since setPresetName may be replacing
    // the value.
    return presetNameValue.toString();
}

void PluginSettings::setPresetName (const juce::String& name)
{
    // The label's listeners hear of it asynchronously, on the message thread.
    const auto text = Utf8Text::repaired (name);
    const juce::ScopedLock lock (textLock);
    presetNameValue = text;
}
