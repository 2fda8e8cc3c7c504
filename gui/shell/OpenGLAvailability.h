#pragma once

// Whether the display offers a pixel format that the framework's OpenGL
// context can be made with. The framework does not check this itself on
// Linux: without one, its render thread crashes when it makes the context.
bool qelDisplayCanMakeOpenGLContext();
