#pragma once
// The renderer's shader sources, one text for OpenGL 3.3 and OpenGL ES 3.0
// alike: each starts after the context's version line
// (platform::Window::ShaderPrelude), so the window and the page draw the same.

namespace borer::front::shaders {

/// Instanced shapes: the light, the shadows, the materials.
extern const char* const kMeshVertex;
extern const char* const kMeshFragment;
/// The same instances into the light's depth map.
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
/// 3D text labels from the font atlas.
extern const char* const kLabelVertex;
extern const char* const kLabelFragment;

}  // namespace borer::front::shaders
