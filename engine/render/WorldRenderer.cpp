#include "engine/render/WorldRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/bundle/AssetLookup.h"
#include "engine/bundle/Bundle.h"
#include "engine/bundle/Texture.h"
#include "engine/core/Node.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"

namespace engine::render {

namespace {

// Rendered at twice the size and averaged down, so that edges are smooth without a rasteriser of
// coverage.
constexpr int kSuper = 2;

struct Triangle {
    std::array<glm::vec3, 3> p;  // renderer-local space
    int part;                    // which material slot draws it
    std::array<glm::vec2, 3> uv{};
};

void AddQuad(std::vector<Triangle>& out, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    out.push_back({{a, b, c}, 0});
    out.push_back({{a, c, d}, 0});
}

void BoxTriangles(glm::vec3 size, glm::vec3 c, std::vector<Triangle>& out) {
    const glm::vec3 h = size * 0.5f;
    auto p = [&](float x, float y, float z) { return c + glm::vec3(x * h.x, y * h.y, z * h.z); };
    AddQuad(out, p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1));
    AddQuad(out, p(1, -1, -1), p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1));
    AddQuad(out, p(1, -1, 1), p(1, -1, -1), p(1, 1, -1), p(1, 1, 1));
    AddQuad(out, p(-1, -1, -1), p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1));
    AddQuad(out, p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), p(-1, 1, -1));
    AddQuad(out, p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1));
}

// A sphere of radius r whose upper half is lifted and lower half lowered by `stretch`, joined by a
// cylinder: a capsule, or a plain sphere with stretch 0. The poles are single vertices closed with
// triangle fans, and the two halves share the equator's longitudes, so the surface has no gap.
void RoundTriangles(float r, float stretch, glm::vec3 c, std::vector<Triangle>& out) {
    constexpr int kSides = 32, kHalfRings = 8;  // rings per hemisphere
    auto at = [&](int ring, int side, bool upper) {
        // ring 0 is the equator, kHalfRings the pole
        const float lat = 0.5f * glm::pi<float>() * float(ring) / kHalfRings;
        const float lon = 2 * glm::pi<float>() * float(side % kSides) / kSides;
        const float y = r * std::sin(lat);
        glm::vec3 p{r * std::cos(lat) * std::cos(lon), upper ? y + stretch : -y - stretch,
                    r * std::cos(lat) * std::sin(lon)};
        return c + p;
    };
    for (const bool upper : {true, false})
        for (int ring = 0; ring < kHalfRings; ++ring)
            for (int side = 0; side < kSides; ++side) {
                const glm::vec3 a = at(ring, side, upper), b = at(ring, side + 1, upper);
                const glm::vec3 a2 = at(ring + 1, side, upper), b2 = at(ring + 1, side + 1, upper);
                out.push_back({{a, b, b2}, 0});
                if (ring + 1 < kHalfRings) out.push_back({{a, b2, a2}, 0});  // the pole row is a fan
            }
    if (stretch > 0)
        for (int side = 0; side < kSides; ++side)
            AddQuad(out, at(0, side, false), at(0, side + 1, false), at(0, side + 1, true),
                    at(0, side, true));
}

void ShapeTrianglesOf(const Renderer& r, std::vector<Triangle>& out);

// Winds the generated (convex) shapes so that the cross product of their edges points outwards,
// as a mesh's front faces do (counter-clockwise seen from outside).
void WindOutwards(glm::vec3 centre, std::vector<Triangle>& out, std::size_t from) {
    for (std::size_t i = from; i < out.size(); ++i) {
        auto& p = out[i].p;
        const glm::vec3 n = glm::cross(p[1] - p[0], p[2] - p[0]);
        if (glm::dot(n, (p[0] + p[1] + p[2]) / 3.0f - centre) < 0) std::swap(p[1], p[2]);
    }
}

void ShapeTriangles(const Renderer& r, std::vector<Triangle>& out) {
    const std::size_t from = out.size();
    if (r.shape != RenderShape::Mesh) {
        ShapeTrianglesOf(r, out);
        WindOutwards(r.center, out, from);
        return;
    }
    ShapeTrianglesOf(r, out);
}

void ShapeTrianglesOf(const Renderer& r, std::vector<Triangle>& out) {
    switch (r.shape) {
        case RenderShape::Box:
            BoxTriangles(r.size, r.center, out);
            break;
        case RenderShape::Sphere:
            RoundTriangles(r.size.x, 0, r.center, out);
            break;
        case RenderShape::Capsule: {
            const float radius = r.size.x, height = std::max(r.size.y, 2 * radius);
            RoundTriangles(radius, height * 0.5f - radius, r.center, out);
            break;
        }
        case RenderShape::Mesh: {
            if (!r.mesh) break;
            const auto& v = r.mesh->GetPositions();
            const auto& uv = r.mesh->GetUVs();
            const auto& parts = r.mesh->GetParts();
            for (std::size_t part = 0; part < parts.size(); ++part) {
                const auto& idx = parts[part].indices;
                for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
                    if (idx[i] >= v.size() || idx[i + 1] >= v.size() || idx[i + 2] >= v.size()) continue;
                    Triangle t{{v[idx[i]], v[idx[i + 1]], v[idx[i + 2]]}, static_cast<int>(part)};
                    if (uv.size() == v.size()) t.uv = {uv[idx[i]], uv[idx[i + 1]], uv[idx[i + 2]]};
                    out.push_back(t);
                }
            }
            break;
        }
    }
}

const Material* MaterialOf(const Renderer& r, int part) {
    const auto& mats = r.GetSharedMaterials();
    return mats.empty() ? nullptr : mats[std::min<std::size_t>(std::size_t(part), mats.size() - 1)].get();
}

// A material's "_MainTex": the texture asset of that name in the material's own bundle, else in any
// loaded bundle (a dependency). Looked up once per picture.
class Textures {
public:
    const Texture* Of(const Material* m) {
        if (!m) return nullptr;
        const auto name = m->GetTextureName("_MainTex");
        if (!name) return nullptr;
        const std::string key = m->GetBundleName() + "\n" + *name;
        if (const auto it = found.find(key); it != found.end()) return it->second.get();
        std::shared_ptr<Texture> texture;
        std::string error;
        if (!m->GetBundleName().empty())
            texture = FindLoaded<Texture>(AssetAddress{m->GetBundleName(), *name}, error);
        if (!texture)
            for (const auto& bundle : Bundle::GetAllLoadedBundles()) {
                if (texture) break;
                if (bundle->Contains(*name))
                    texture = std::dynamic_pointer_cast<Texture>(
                        bundle->LoadAssetNow(*name, Texture::kTypeName, error));
            }
        if (texture && (texture->GetWidth() <= 0 || texture->GetHeight() <= 0)) texture.reset();
        return found.emplace(key, std::move(texture)).first->second.get();
    }

private:
    std::map<std::string, std::shared_ptr<Texture>> found;
};

glm::vec4 ColorOf(const Renderer& r, int part) {
    const Material* m = MaterialOf(r, part);
    glm::vec4 c = m ? m->GetVector("_Color").value_or(glm::vec4(1.0f)) : glm::vec4(0.8f, 0.8f, 0.8f, 1.0f);
    const Shader* s = m ? Shader::Find(m->GetShaderName()) : nullptr;
    c.a = s && s->IsTransparent() ? std::clamp(c.a, 0.0f, 1.0f) : 1.0f;
    return c;
}

struct ScreenVertex {
    float x, y;    // pixels of the supersampled target
    float invZ;    // 1 / camera-space depth, linear across the screen
    glm::vec2 uv;  // divided by depth, so that it interpolates linearly too
};

// Nearest texel, the coordinates repeating; rows run top down as the image is stored.
glm::vec4 Sample(const Texture& t, glm::vec2 uv) {
    const float u = uv.x - std::floor(uv.x), v = uv.y - std::floor(uv.y);
    const int x = std::clamp(static_cast<int>(u * t.GetWidth()), 0, t.GetWidth() - 1);
    const int y = std::clamp(static_cast<int>(v * t.GetHeight()), 0, t.GetHeight() - 1);
    const std::uint8_t* p = &t.GetPixels()[(std::size_t(y) * t.GetWidth() + x) * 4];
    return glm::vec4(p[0], p[1], p[2], p[3]) / 255.0f;
}

struct Target {
    int width, height;
    std::vector<float> invDepth;  // 0 = nothing drawn (infinitely far)
    std::vector<glm::vec4> color;

    // Fills a triangle: pixels whose centre lies inside (top-left rule by half-open edges) and which
    // are nearer than what is there. Opaque pixels write depth; see-through ones only blend.
    void Fill(const std::array<ScreenVertex, 3>& v, const glm::vec4& tint, bool blend,
              const Texture* texture) {
        const float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
        if (std::abs(area) < 1e-12f) return;
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({v[0].x, v[1].x, v[2].x}))));
        const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({v[0].x, v[1].x, v[2].x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({v[0].y, v[1].y, v[2].y}))));
        const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({v[0].y, v[1].y, v[2].y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                float w[3];
                bool inside = true;
                for (int i = 0; i < 3 && inside; ++i) {
                    const ScreenVertex& a = v[(i + 1) % 3];
                    const ScreenVertex& b = v[(i + 2) % 3];
                    const float e = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / area;
                    w[i] = e;
                    inside = e >= 0;
                }
                if (!inside) continue;
                const float iz = w[0] * v[0].invZ + w[1] * v[1].invZ + w[2] * v[2].invZ;
                const std::size_t at = std::size_t(y) * width + x;
                if (iz <= invDepth[at]) continue;
                glm::vec4 c = tint;
                if (texture) c *= Sample(*texture, (w[0] * v[0].uv + w[1] * v[1].uv + w[2] * v[2].uv) / iz);
                if (blend) {
                    color[at] = glm::vec4(glm::vec3(c) * c.a + glm::vec3(color[at]) * (1 - c.a),
                                          c.a + color[at].a * (1 - c.a));
                } else {
                    invDepth[at] = iz;
                    color[at] = c;
                }
            }
    }
};

struct Drawn {
    std::array<glm::vec3, 3> view;  // camera space
    glm::vec4 color;                // lit
    float depth;                    // for sorting see-through triangles
    std::array<glm::vec2, 3> uv;
    const Texture* texture;
};

}  // namespace

Picture RenderWorld(const Camera& camera, int width, int height, const WorldRenderOptions& options) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a picture needs a positive size");
    const glm::mat4 toCamera = camera.GetWorldToCamera();
    const float aspect = float(width) / float(height);
    const float t = std::tan(glm::radians(camera.GetFieldOfView()) * 0.5f);
    const float nearPlane = camera.GetNearClipPlane();
    const glm::vec3 light = glm::normalize(options.lightDirection);
    const glm::vec3 eye = glm::vec3(glm::inverse(toCamera) * glm::vec4(0, 0, 0, 1));

    std::vector<Drawn> opaque, seeThrough;
    Textures textures;
    std::vector<Triangle> local;
    for (Renderer* r : Renderer::GetEnabled()) {
        local.clear();
        ShapeTriangles(*r, local);
        const glm::mat4 toWorld = r->GetNode().GetLocalToWorld();
        const bool mirrored = glm::determinant(glm::mat3(toWorld)) < 0;  // a mirror turns windings over
        for (const Triangle& tri : local) {
            const glm::vec4 color = ColorOf(*r, tri.part);
            if (color.a <= 0.0f) continue;
            Drawn d{};
            std::array<glm::vec3, 3> world;
            for (int i = 0; i < 3; ++i) {
                world[i] = glm::vec3(toWorld * glm::vec4(tri.p[i], 1.0f));
                d.view[i] = glm::vec3(toCamera * glm::vec4(world[i], 1.0f));
            }
            glm::vec3 n = glm::cross(world[1] - world[0], world[2] - world[0]);
            const float len = glm::length(n);
            if (!(len > 1e-12f)) continue;  // degenerate: no area to draw
            n /= len;
            if (mirrored) n = -n;
            const bool front = glm::dot(n, world[0] - eye) < 0;
            // See-through surfaces show their near side only, or a closed shape would cover its own
            // far side once more; opaque ones are drawn from both sides (the depth buffer hides the
            // far side), so that open meshes and either winding look right.
            if (color.a < 1.0f && !front) continue;
            if (!front) n = -n;  // lit on the side the camera sees
            const float lit = 0.35f + 0.65f * std::max(0.0f, glm::dot(n, -light));
            d.color = {glm::vec3(color) * lit, color.a};
            d.depth = (d.view[0].z + d.view[1].z + d.view[2].z) / 3;
            d.uv = tri.uv;
            d.texture = textures.Of(MaterialOf(*r, tri.part));
            (color.a < 1.0f ? seeThrough : opaque).push_back(d);
        }
    }
    if (options.blobShadows)
        for (Renderer* r : Renderer::GetEnabled()) {
            if (r->shape != RenderShape::Capsule) continue;
            // A dark disc on the ground under the capsule's base, a little above the ground; the
            // character standing in it hides the part behind its feet through the depth buffer.
            const glm::mat4 toWorld = r->GetNode().GetLocalToWorld();
            const float height = std::max(r->size.y, 2 * r->size.x);
            const glm::vec3 base(toWorld * glm::vec4(r->center - glm::vec3(0, height * 0.5f, 0), 1.0f));
            const float radius = r->size.x * 1.5f * glm::length(glm::vec3(toWorld[0]));
            constexpr int kSides = 20;
            auto rim = [&](int i) {
                const float a = 2 * glm::pi<float>() * float(i) / kSides;
                return base + glm::vec3(radius * std::cos(a), 0.02f, radius * std::sin(a));
            };
            for (int i = 0; i < kSides; ++i) {
                Drawn d{};
                const std::array<glm::vec3, 3> world{base + glm::vec3(0, 0.02f, 0), rim(i), rim(i + 1)};
                for (int k = 0; k < 3; ++k) d.view[k] = glm::vec3(toCamera * glm::vec4(world[k], 1.0f));
                d.color = options.shadowColor;
                d.depth = (d.view[0].z + d.view[1].z + d.view[2].z) / 3;
                seeThrough.push_back(d);
            }
        }
    std::sort(seeThrough.begin(), seeThrough.end(),
              [](const Drawn& a, const Drawn& b) { return a.depth > b.depth; });

    Target target{width * kSuper, height * kSuper, {}, {}};
    target.invDepth.assign(std::size_t(target.width) * target.height, 0.0f);
    target.color.assign(target.invDepth.size(), options.clearColor);
    const auto project = [&](const glm::vec3& v, glm::vec2 uv) {
        return ScreenVertex{(v.x / (v.z * t * aspect) + 1.0f) * 0.5f * target.width,
                            (1.0f - (v.y / (v.z * t) + 1.0f) * 0.5f) * target.height,  // rows run top down
                            1.0f / v.z, uv / v.z};
    };
    const auto draw = [&](const Drawn& d, bool blend) {
        // Clip against the near plane (one plane of Sutherland-Hodgman), then fan the polygon.
        std::array<glm::vec3, 4> poly{};
        std::array<glm::vec2, 4> uv{};
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            const glm::vec3& a = d.view[i];
            const glm::vec3& b = d.view[(i + 1) % 3];
            const bool ain = a.z >= nearPlane, bin = b.z >= nearPlane;
            if (ain) {
                uv[n] = d.uv[i];
                poly[n++] = a;
            }
            if (ain != bin) {
                const float k = (nearPlane - a.z) / (b.z - a.z);
                uv[n] = d.uv[i] + (d.uv[(i + 1) % 3] - d.uv[i]) * k;
                poly[n++] = a + (b - a) * k;
            }
        }
        for (int i = 1; i + 1 < n; ++i)
            target.Fill({project(poly[0], uv[0]), project(poly[i], uv[i]), project(poly[i + 1], uv[i + 1])},
                        d.color, blend, d.texture);
    };
    for (const Drawn& d : opaque) draw(d, false);
    for (const Drawn& d : seeThrough) draw(d, true);

    Picture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            glm::vec4 premultiplied(0.0f);
            for (int sy = 0; sy < kSuper; ++sy)
                for (int sx = 0; sx < kSuper; ++sx) {
                    const glm::vec4& c =
                        target.color[std::size_t(y * kSuper + sy) * target.width + x * kSuper + sx];
                    premultiplied += glm::vec4(glm::vec3(c) * c.a, c.a);
                }
            premultiplied /= float(kSuper * kSuper);
            std::uint8_t* o = &out.rgba[(std::size_t(y) * width + x) * 4];
            const float a = premultiplied.a;
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<std::uint8_t>(
                    std::lround(std::clamp(a > 0 ? premultiplied[k] / a : 0.0f, 0.0f, 1.0f) * 255));
            o[3] = static_cast<std::uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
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
