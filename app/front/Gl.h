/*
 * Declares a table of OpenGL function pointers from a single macro list, so that adding an entry
 * to the list also adds the typed member. The table starts out empty and is usable only after Load
 * has succeeded with a lookup bound to a live context. FrontEnd::Open does this right after
 * opening the window, and then builds the scene renderer on the same table. Calls go through the
 * members, as in gl_.Clear, instead of through linked OpenGL symbols.
 */
#pragma once
// The OpenGL 3.3 core (and OpenGL ES 3.0) functions the front end's renderer calls, loaded from
// the window's context (no loader library: one table filled by name).
#include <string>

#include "platform/Gl.h"

namespace borer::front {

// X is a macro supplied by the user of the list and is applied to each pair of pointer type and
// name. The name is the OpenGL one without its gl prefix, so Viewport stands for glViewport. A new
// entry needs the matching PFN type, which has to be declared before the list is expanded. Each
// line except the last must end in a backslash, and a line comment inside the list would swallow
// all entries after it. Since a missing function makes Load fail and with it FrontEnd::Open, list
// only functions that both desktop 3.3 core and ES 3.0 provide.
#define BORER_GL_FUNCTIONS(X)                                      \
  X(PFNGLGETSTRINGPROC, GetString)                                 \
  X(PFNGLGETERRORPROC, GetError)                                   \
  X(PFNGLVIEWPORTPROC, Viewport)                                   \
  X(PFNGLCLEARCOLORPROC, ClearColor)                               \
  X(PFNGLCLEARPROC, Clear)                                         \
  X(PFNGLENABLEPROC, Enable)                                       \
  X(PFNGLDISABLEPROC, Disable)                                     \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                 \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                 \
  X(PFNGLCULLFACEPROC, CullFace)                                   \
  X(PFNGLFRONTFACEPROC, FrontFace)                                 \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                 \
  X(PFNGLCREATESHADERPROC, CreateShader)                           \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                           \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                         \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                             \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                   \
  X(PFNGLDELETESHADERPROC, DeleteShader)                           \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                         \
  X(PFNGLATTACHSHADERPROC, AttachShader)                           \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                             \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                           \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                 \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                         \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                               \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)               \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                 \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                 \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                 \
  X(PFNGLUNIFORM3FPROC, Uniform3f)                                 \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                 \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                   \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                     \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                     \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)               \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                               \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                               \
  X(PFNGLBUFFERDATAPROC, BufferData)                               \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                         \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)             \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)     \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)             \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                               \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)         \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                         \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                             \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                     \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                               \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                             \
  X(PFNGLREADPIXELSPROC, ReadPixels)                               \
  X(PFNGLFINISHPROC, Finish)                                       \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                             \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                         \
  X(PFNGLGENTEXTURESPROC, GenTextures)                             \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                       \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                               \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                         \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                     \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)               \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)           \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)       \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                             \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                               \
  X(PFNGLUNIFORM3FVPROC, Uniform3fv)

/// The function table of the current context.
struct Gl {
// Turns one list entry into one data member: the pair PFNGLCLEARPROC, Clear becomes a pointer
// named Clear of that type, initially null. Calling through a member that is still null is
// undefined behaviour, so nothing may draw with a table before it is loaded.
#define BORER_GL_MEMBER(type, name) type name = nullptr;
  // Expands the whole list into members, in list order. The helper macro is undefined straight
  // afterwards, so its name does not reach the files that include this header, whereas the list
  // itself stays available for other expansions.
  BORER_GL_FUNCTIONS(BORER_GL_MEMBER)
#undef BORER_GL_MEMBER

  /// Fills the table through `lookup`; false with the first missing name.
  bool Load(void* (*lookup)(const char* name, void* user), void* user, std::string* missing);
};

}  // namespace borer::front
