#include "engine/render/WorldRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <cairo.h>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

namespace engine::render {

namespace {

// Room for a quad cut by the near plane (five corners) and a shadow disc.
constexpr int kMaxCorners = 16;

struct Face {
    std::array<glm::vec3, kMaxCorners> view;  // camera space
    int corners;
    glm::vec4 color;
    float depth;
};

using Polygon = std::vector<glm::vec3>;

// Closed shapes as outward-wound polygons in the renderer's local space. Box faces are cut into
// cells of at most kCell units, so that far-first sorting of a wide floor or wall still draws
// what stands on it over it.
constexpr float kCell = 1.5f;
constexpr int kMaxCells = 24;

void BoxFaces(glm::vec3 size, glm::vec3 c, std::vector<Polygon>& out) {
    const glm::vec3 h = size * 0.5f;
    auto p = [&](float x, float y, float z) { return c + glm::vec3(x * h.x, y * h.y, z * h.z); };
    const std::array<std::array<glm::vec3, 4>, 6> sides{{
        {p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1)},      // +z
        {p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1)},  // -z
        {p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1)},      // +x
        {p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1)},  // -x
        {p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1)},      // +y
        {p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1)},  // -y
    }};
    for (const auto& q : sides) {
        const glm::vec3 u = q[1] - q[0], v = q[3] - q[0];
        const int nu = std::clamp(static_cast<int>(std::ceil(glm::length(u) / kCell)), 1, kMaxCells);
        const int nv = std::clamp(static_cast<int>(std::ceil(glm::length(v) / kCell)), 1, kMaxCells);
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                auto at = [&](int a, int b) { return q[0] + u * (float(a) / nu) + v * (float(b) / nv); };
                // Listed counter-clockwise seen from outside in a right-handed frame; this view is
                // left-handed.
                out.push_back({at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), at(i, j)});
            }
    }
}

// A sphere of rings, stretched by `stretch` above and below the equator (a capsule's cylinder).
void RoundFaces(float r, float stretch, glm::vec3 c, std::vector<Polygon>& out) {
    constexpr int kSides = 12, kRings = 6;
    auto at = [&](int ring, int side) {
        const float lat = glm::pi<float>() * (float(ring) / kRings - 0.5f);
        const float lon = 2 * glm::pi<float>() * float(side) / kSides;
        glm::vec3 p{r * std::cos(lat) * std::cos(lon), r * std::sin(lat), r * std::cos(lat) * std::sin(lon)};
        p.y += ring * 2 >= kRings ? stretch : -stretch;
        return c + p;
    };
    for (int ring = 0; ring < kRings; ++ring)
        for (int side = 0; side < kSides; ++side) {
            out.push_back({at(ring, side), at(ring, side + 1), at(ring + 1, side + 1), at(ring + 1, side)});
            std::reverse(out.back().begin(), out.back().end());
        }
    for (int side = 0; side < kSides; ++side)  // the cylinder between the hemispheres
        if (stretch > 0) {
            const int mid = kRings / 2;
            glm::vec3 a = at(mid, side), b = at(mid, side + 1);
            glm::vec3 a2 = a - glm::vec3(0, 2 * stretch, 0), b2 = b - glm::vec3(0, 2 * stretch, 0);
            out.push_back({a2, a, b, b2});
        }
}

void ShapeFaces(const Renderer& r, std::vector<Polygon>& out) {
    switch (r.shape) {
        case RenderShape::Box:
            BoxFaces(r.size, r.center, out);
            break;
        case RenderShape::Sphere:
            RoundFaces(r.size.x, 0, r.center, out);
            break;
        case RenderShape::Capsule: {
            const float radius = r.size.x, height = std::max(r.size.y, 2 * radius);
            RoundFaces(radius, height * 0.5f - radius, r.center, out);
            break;
        }
        case RenderShape::Mesh:
            for (std::size_t i = 0; i + 2 < r.indices.size(); i += 3) {
                const auto n = r.vertices.size();
                if (r.indices[i] >= n || r.indices[i + 1] >= n || r.indices[i + 2] >= n) continue;
                out.push_back(
                    {r.vertices[r.indices[i]], r.vertices[r.indices[i + 1]], r.vertices[r.indices[i + 2]]});
            }
            break;
    }
}

glm::vec4 ColorOf(Renderer& r) {
    const auto& mats = r.GetSharedMaterials();
    const Material* m = mats.empty() ? nullptr : mats[0].get();
    glm::vec4 c = m ? m->GetVector("_Color").value_or(glm::vec4(1.0f)) : glm::vec4(0.8f, 0.8f, 0.8f, 1.0f);
    const Shader* s = m ? Shader::Find(m->GetShaderName()) : nullptr;
    c.a = s && s->IsTransparent() ? std::clamp(c.a, 0.0f, 1.0f) : 1.0f;
    return c;
}

}  // namespace

Picture RenderWorld(const Camera& camera, int width, int height, const WorldRenderOptions& options) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a picture needs a positive size");
    const glm::mat4 toCamera = camera.GetWorldToCamera();
    const float aspect = float(width) / float(height);
    const float t = std::tan(glm::radians(camera.GetFieldOfView()) * 0.5f);
    const glm::vec3 light = glm::normalize(options.lightDirection);

    const glm::vec3 eye = glm::vec3(glm::inverse(toCamera) * glm::vec4(0, 0, 0, 1));
    const float nearPlane = camera.GetNearClipPlane();

    std::vector<Face> faces;
    // Cuts the polygon at the near plane (what lies in front of the camera stays) and keeps it.
    auto AddFace = [&](const std::array<glm::vec3, kMaxCorners>& world, int n, glm::vec4 color,
                       float depthBias) {
        std::array<glm::vec3, kMaxCorners> in{};
        for (int i = 0; i < n; ++i) in[i] = glm::vec3(toCamera * glm::vec4(world[i], 1.0f));
        Face face{};
        int count = 0;
        for (int i = 0; i < n && count < kMaxCorners; ++i) {
            const glm::vec3& a = in[i];
            const glm::vec3& b = in[(i + 1) % n];
            const bool aIn = a.z >= nearPlane, bIn = b.z >= nearPlane;
            if (aIn) face.view[count++] = a;
            if (aIn != bIn && count < kMaxCorners)
                face.view[count++] = a + (b - a) * ((nearPlane - a.z) / (b.z - a.z));
        }
        if (count < 3) return;
        float depth = 0;
        for (int i = 0; i < count; ++i) depth += face.view[i].z / count;
        face.corners = count;
        face.color = color;
        face.depth = depth - depthBias;
        faces.push_back(face);
    };
    std::vector<Polygon> local;
    for (Renderer* r : Renderer::GetEnabled()) {
        local.clear();
        ShapeFaces(*r, local);
        const glm::mat4 toWorld = r->GetNode().GetLocalToWorld();
        const glm::vec4 color = ColorOf(*r);
        if (color.a <= 0.0f) continue;
        for (const Polygon& poly : local) {
            if (poly.size() < 3) continue;
            std::array<glm::vec3, kMaxCorners> world{};
            const int n = std::min<int>(kMaxCorners, static_cast<int>(poly.size()));
            for (int i = 0; i < n; ++i) world[i] = glm::vec3(toWorld * glm::vec4(poly[i], 1.0f));
            const glm::vec3 normal = glm::normalize(glm::cross(world[1] - world[0], world[2] - world[0]));
            if (glm::dot(normal, world[0] - eye) >= 0) continue;  // facing away
            const float lit = 0.35f + 0.65f * std::max(0.0f, glm::dot(normal, -light));
            AddFace(world, n, {glm::vec3(color) * lit, color.a}, 0.0f);
        }
    }
    if (options.blobShadows)
        for (Renderer* r : Renderer::GetEnabled()) {
            if (r->shape != RenderShape::Capsule) continue;
            // A round shadow on the ground under the capsule's base, a little above the ground. It
            // sorts as far as its far rim, so the character standing in it is drawn over it.
            const glm::mat4 toWorld = r->GetNode().GetLocalToWorld();
            const float height = std::max(r->size.y, 2 * r->size.x);
            const glm::vec3 base(toWorld * glm::vec4(r->center - glm::vec3(0, height * 0.5f, 0), 1.0f));
            const float radius = r->size.x * 1.4f * glm::length(glm::vec3(toWorld[0]));
            std::array<glm::vec3, kMaxCorners> disc{};
            for (int i = 0; i < kMaxCorners; ++i) {
                const float a = -2 * glm::pi<float>() * float(i) / kMaxCorners;
                disc[i] = base + glm::vec3(radius * std::cos(a), 0.02f, radius * std::sin(a));
            }
            AddFace(disc, kMaxCorners, options.shadowColor, -radius);
        }
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.depth > b.depth; });

    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    const glm::vec4 bg = options.clearColor;
    cairo_set_source_rgba(cr.get(), bg.r, bg.g, bg.b, bg.a);
    cairo_paint(cr.get());
    for (const Face& f : faces) {
        for (int i = 0; i < f.corners; ++i) {
            const glm::vec3& v = f.view[i];
            const float x = (v.x / (v.z * t * aspect) + 1.0f) * 0.5f * width;
            const float y = (1.0f - (v.y / (v.z * t) + 1.0f) * 0.5f) * height;  // rows run top down
            if (i == 0)
                cairo_move_to(cr.get(), x, y);
            else
                cairo_line_to(cr.get(), x, y);
        }
        cairo_close_path(cr.get());
        cairo_set_source_rgba(cr.get(), f.color.r, f.color.g, f.color.b, f.color.a);
        if (f.color.a >= 1.0f) {
            // A hairline in the face's own colour closes the seams between neighbouring cells.
            cairo_fill_preserve(cr.get());
            cairo_set_line_width(cr.get(), 1.0);
            cairo_stroke(cr.get());
        } else {
            cairo_fill(cr.get());
        }
    }
    cairo_surface_flush(surface.get());

    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t px;
            std::memcpy(&px, data + y * stride + x * 4, 4);
            const std::uint8_t a = px >> 24;
            auto un = [a](std::uint32_t c) {
                return static_cast<std::uint8_t>(a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0);
            };
            std::uint8_t* o = &out.rgba[(std::size_t(y) * width + x) * 4];
            o[0] = un((px >> 16) & 0xff);
            o[1] = un((px >> 8) & 0xff);
            o[2] = un(px & 0xff);
            o[3] = a;
        }
    return out;
}

void Composite(Picture& below, const Picture& above) {
    if (below.width != above.width || below.height != above.height)
        throw std::invalid_argument("pictures to composite must have the same size");
    for (std::size_t i = 0; i + 3 < below.rgba.size(); i += 4) {
        const float a = above.rgba[i + 3] / 255.0f;
        const float b = below.rgba[i + 3] / 255.0f;
        const float outA = a + b * (1 - a);
        for (int k = 0; k < 3; ++k) {
            const float c = outA > 0 ? (above.rgba[i + k] * a + below.rgba[i + k] * b * (1 - a)) / outA : 0;
            below.rgba[i + k] = static_cast<std::uint8_t>(std::lround(c));
        }
        below.rgba[i + 3] = static_cast<std::uint8_t>(std::lround(outA * 255));
    }
}

}  // namespace engine::render
