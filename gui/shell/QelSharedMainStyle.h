#pragma once

#include "gui/shell/EditorWidgetStyles.h"

// The one main look-and-feel of the process, held by every open editor through
// a juce::SharedResourcePointer: it gets its colours once and is the default
// look-and-feel while any editor lives. When the last editor closes the
// default goes back to the framework's. (A style per editor left a second
// open editor in the framework's look, without our typefaces, when the first
// one closed.)
class QelSharedMainStyle
{
public:
    QelSharedMainStyle();
    ~QelSharedMainStyle();

    QelCLAF_Trivexv2_Main style;

    JUCE_DECLARE_NON_COPYABLE (QelSharedMainStyle)
};
