#pragma once

// Whether the display offers a pixel format that the framework's OpenGL
// context can be made with. The framework does not check this itself on
// Linux: without one, its render thread crashes when it makes the context.
bool qelDisplayCanMakeOpenGLContext();

// The OpenGL renderer's name among the peer's rendering engines, as the editor
// lists it and the plug-in menu offers it.
inline constexpr const char* openGLRendererName = "OpenGL Renderer";
