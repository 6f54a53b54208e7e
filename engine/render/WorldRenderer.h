#pragma once
// A simple picture of the 3D world through a camera: every enabled renderer's shape (boxes,
// closed capsules and spheres, meshes) flat-shaded in its material's "_Color" (times its
// "_MainTex" texture on meshes with texture coordinates, found in the loaded bundles), with a depth buffer
// and clipping at the near plane, edges smoothed by 2x2 supersampling. Materials whose shader is
// see-through draw with the colour's alpha (clamped to 0..1), far ones first, over the opaque
// picture. With blobShadows, capsules (the characters' shape) get a round shadow on the ground
// under them. For screenshots and tests, not for speed. Main thread only.
#include "engine/render/Camera.h"
#include "engine/render/UIRenderer.h"

namespace engine::render {

struct WorldRenderOptions {
    glm::vec4 clearColor{0.55f, 0.7f, 0.85f, 1.0f};  // sky
    glm::vec3 lightDirection{-0.4f, -1.0f, 0.6f};    // travels from the light into the scene
    bool blobShadows = false;
    glm::vec4 shadowColor{0.0f, 0.0f, 0.0f, 0.35f};
};

// Draws at `width` x `height` pixels with the camera's projection at that aspect.
Picture RenderWorld(const Camera& camera, int width, int height, const WorldRenderOptions& options = {});
// `above` over `below`, both straight RGBA of the same size (std::invalid_argument otherwise).
void Composite(Picture& below, const Picture& above);

}  // namespace engine::render
