#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>

// The settings the editor changes: the window, skin and renderer kept in the
// settings file, the window mode and preset name and path kept in the host
// state, and the folders of the preset menus.
//
// One rule: they are written on the message thread (or by a state restore
// that holds it). Any thread may read them - a host saves its project from a
// thread of its own - so numbers are atomics and texts are copied under a
// lock.
class PluginSettings
{
public:
    PluginSettings();

    static constexpr int defaultWidth = 838, defaultHeight = 497;
    static constexpr int numSectionColours = 5;
    using SectionColours = std::array<juce::String, numSectionColours>;

    bool openGlOn() const noexcept              { return openGl.load(); }
    void setOpenGlOn (bool on) noexcept         { openGl.store (on); }
    int skinTheme() const noexcept              { return skin.load(); }
    void setSkinTheme (int theme) noexcept      { skin.store (theme); }
    bool resizeCornerOn() const noexcept        { return resizeCorner.load(); }
    void setResizeCornerOn (bool on) noexcept   { resizeCorner.store (on); }
    // Compact (true) or full window.
    bool windowMode() const noexcept            { return compactWindow.load(); }
    void setWindowMode (bool compact) noexcept  { compactWindow.store (compact); }
    float windowScaleFactor() const noexcept    { return scaleFactor.load(); }
    void setWindowScaleFactor (float s) noexcept { scaleFactor.store (s); }
    int windowWidth() const noexcept            { return width.load(); }
    void setWindowWidth (int w) noexcept        { width.store (w); }
    int windowHeight() const noexcept           { return height.load(); }
    void setWindowHeight (int h) noexcept       { height.store (h); }

    SectionColours sectionColours() const;
    juce::String sectionColour (int index) const;
    void setSectionColours (const SectionColours& colours);
    void setSectionColour (int index, const juce::String& colourText);

    // These texts go into the host state and the settings file, so they hold
    // only text (Utf8Text::isText): a path or folder whose name is not text
    // empties the preset path and leaves a folder as it was, and a name that
    // is not text is kept with U+FFFD in place of what is not.

    // Full path of the preset file last loaded or saved.
    juce::String lastPresetFolder() const;
    void setLastPresetFolder (const juce::String& path);
    // Folder of the last Save As; where the next one starts (not saved).
    juce::String lastSaveAsFolder() const;
    void setLastSaveAsFolder (const juce::String& folder);
    // The user preset folder and the step-LFO preset folder.
    juce::String presetFolder() const;
    void setPresetFolder (const juce::String& folder);
    juce::String stepLfoPresetFolder() const;
    void setStepLfoPresetFolder (const juce::String& folder);

    juce::String presetName() const;
    void setPresetName (const juce::String& name);
    // What the top bar's name label follows; it is written only through
    // setPresetName.
    const juce::Value& presetNameSource() const noexcept { return presetNameValue; }

private:
    std::atomic<bool> openGl { false }, resizeCorner { true }, compactWindow { false };
    std::atomic<int> skin { 0 }, width { defaultWidth }, height { defaultHeight };
    std::atomic<float> scaleFactor { 1.0f };

    juce::CriticalSection textLock;
    SectionColours colours;
    juce::String presetPath, saveAsFolder, presetFolderText, stepLfoFolderText;
    juce::Value presetNameValue;

    JUCE_DECLARE_NON_COPYABLE (PluginSettings)
};
