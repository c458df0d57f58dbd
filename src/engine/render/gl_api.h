#pragma once
// The OpenGL the renderer draws with: OpenGL 3.3 core on the desktop (through libepoxy) and
// OpenGL ES 3.0 in the browser (WebGL 2). The renderer keeps to the calls and the shading
// language both have, so there is one code path; only the shaders' first lines differ.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace kostka {

// Put before every shader's source: the language version, and the precision ES asks for.
#ifdef __EMSCRIPTEN__
inline constexpr const char* kShaderHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
inline constexpr const char* kShaderHeader = "#version 330 core\n";
#endif

}  // namespace kostka
