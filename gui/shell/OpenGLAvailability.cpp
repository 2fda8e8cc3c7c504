// The framework's own X display connection and lock; only this file needs them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "gui/shell/OpenGLAvailability.h"

#if JUCE_LINUX
 #include <GL/glx.h>
#endif

// Asks GLX for framebuffer configurations on the default screen and makes neither a window nor a
// context. Each failed step answers false.
bool qelDisplayCanMakeOpenGLContext()
{
#if JUCE_LINUX
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr)
        return false;

    // The connection is shared with the framework, so the lock is held over every GLX and Xlib
    // call below, until return.
    juce::XWindowSystemUtilities::ScopedXLock xLock;

    int errorBase = 0, eventBase = 0;
    // GLX must be known to be present before it is asked for configurations. The two bases are
    // required outputs and are not read.
    if (! glXQueryExtension (display, &errorBase, &eventBase))
        return false;

    // The attributes the framework asks for with its default pixel format.
    const juce::OpenGLPixelFormat format;
    // Name and value pairs ended by None. The colour sizes are minimums, so deeper configurations
    // match too.
    const int attributes[] {
        GLX_RENDER_TYPE,      GLX_RGBA_BIT,
        GLX_DOUBLEBUFFER,     True,
        GLX_RED_SIZE,         format.redBits,
        GLX_GREEN_SIZE,       format.greenBits,
        GLX_BLUE_SIZE,        format.blueBits,
        GLX_ALPHA_SIZE,       format.alphaBits,
        GLX_DEPTH_SIZE,       format.depthBufferBits,
        GLX_STENCIL_SIZE,     format.stencilBufferBits,
        GLX_ACCUM_RED_SIZE,   format.accumulationBufferRedBits,
        GLX_ACCUM_GREEN_SIZE, format.accumulationBufferGreenBits,
        GLX_ACCUM_BLUE_SIZE,  format.accumulationBufferBlueBits,
        GLX_ACCUM_ALPHA_SIZE, format.accumulationBufferAlphaBits,
        None
    };

    int count = 0;
    auto* configs = glXChooseFBConfig (display, juce::X11Symbols::getInstance()->xDefaultScreen (display), attributes, &count);
    // The returned array is the caller's to free. Only whether anything matched matters.
    if (configs != nullptr)
        juce::X11Symbols::getInstance()->xFree (configs);
    return configs != nullptr && count > 0;
#else
    return true;
#endif
}
