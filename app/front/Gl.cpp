/*
 * Fills the function table by expanding one lookup per entry of the shared list, giving up at the
 * first name that resolves to null.
 */
#include "app/front/Gl.h"

namespace borer::front {

bool Gl::Load(void* (*lookup)(const char* name, void* user), void* user, std::string* missing) {
// Stringizing builds the lookup name: Viewport becomes "glViewport".
#define BORER_GL_LOAD(type, name)                                          \
  name = reinterpret_cast<type>(lookup("gl" #name, user));                 \
  if (!name) {                                                             \
    *missing = "gl" #name;                                                 \
    return false;                                                          \
  }
  BORER_GL_FUNCTIONS(BORER_GL_LOAD)
#undef BORER_GL_LOAD
  return true;
}

}  // namespace borer::front
