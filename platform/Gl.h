#pragma once
// The OpenGL API of the window's context: OpenGL 3.3 core on the desktop,
// OpenGL ES 3.0 (WebGL2) in the browser. Both declare the same function
// pointer types for the functions the front end uses.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <GL/glcorearb.h>
#endif
