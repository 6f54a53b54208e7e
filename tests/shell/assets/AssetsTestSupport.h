#pragma once
// Shared pieces of the asset-loading suites: a fresh device, an empty loader, the task manager on
// the frame loop, and bundle files made with the engine's writer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/bundle/BundleWriter.h"
#include "engine/core/Log.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/tasks/Tasks.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"

namespace Orn::Assets::test {

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// One asset of a bundle file to write.
struct AssetEntry {
    std::string name;
    std::string type;
    std::string content;
};

// A template document with one object of that name and no components.
inline std::string TemplateDocument(std::string_view name) {
    return nlohmann::json{{"name", name},
                          {"active", true},
                          {"layer", 0},
                          {"position", {0, 0, 0}},
                          {"rotation", {0, 0, 0, 1}},
                          {"scale", {1, 1, 1}},
                          {"components", nlohmann::json::array()},
                          {"children", nlohmann::json::array()}}
        .dump();
}

class AssetsTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AssetBundles::AssetBundleManager::Reset();
        AssetBundles::AssetBundleManager::BaseLocalPath = Settings::StreamingAssetsPath();
        CTaskMgr::Create();
    }
    void TearDown() override {
        AssetBundles::AssetBundleManager::Reset();
        EngineTest::TearDown();
    }

    std::filesystem::path BundleDir() const { return Settings::StreamingAssetsPath(); }

    // Writes a bundle file (creating its folders); the file path is returned.
    std::filesystem::path WriteBundle(const std::filesystem::path& file, const std::string& bundleName,
                                      const std::vector<AssetEntry>& assets) const {
        std::filesystem::create_directories(file.parent_path());
        engine::BundleWriter writer(bundleName);
        for (const AssetEntry& asset : assets)
            writer.AddAsset(asset.name, asset.type, "assets/" + asset.name, Bytes(asset.content));
        writer.Write(file);
        return file;
    }
    // A bundle under the fallback directory, at the path its name gives.
    std::filesystem::path WriteBundle(const std::string& bundleName,
                                      const std::vector<AssetEntry>& assets) const {
        return WriteBundle(BundleDir() / bundleName, bundleName, assets);
    }
    std::filesystem::path WriteScene(const std::string& bundleName, const std::string& sceneName,
                                     const std::string& objectName) const {
        const std::filesystem::path file = BundleDir() / bundleName;
        std::filesystem::create_directories(file.parent_path());
        engine::BundleWriter writer(bundleName);
        const std::string document =
            nlohmann::json{{"objects", {nlohmann::json::parse(TemplateDocument(objectName))}}}.dump();
        writer.AddScene(sceneName, "scenes/" + sceneName + ".json", Bytes(document));
        writer.Write(file);
        return file;
    }
    // The platform's manifest bundle listing every bundle with its direct dependencies.
    void WriteManifest(const std::map<std::string, std::vector<std::string>>& bundles) const {
        nlohmann::json document{{"bundles", nlohmann::json::object()}};
        for (const auto& [name, dependencies] : bundles) document["bundles"][name] = dependencies;
        WriteBundle(Settings::PlatformName(), {{"AssetBundleManifest", "BundleManifest", document.dump()}});
    }

    // Bundle files load on engine workers and finish in a later frame: step until the condition
    // holds. Fails the test (and returns false) after a generous time.
    bool StepUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "condition not reached in time";
                return false;
            }
            StepFrames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Runs a task made by `make` inside a root of the task manager and steps frames until it has
    // finished; the result, or nullopt if it never finished.
    template <class T>
    std::optional<T> Await(std::function<Tasks::CTask<T>()> make) {
        std::optional<T> result;
        bool done = false;
        auto body = [](std::function<Tasks::CTask<T>()> m, std::optional<T>& r, bool& d) -> Tasks::CTask<> {
            r = co_await m();
            d = true;
        };
        Tasks::CTaskExtension::Run(body(std::move(make), result, done));
        StepUntil([&] { return done; });
        return result;
    }
    bool AwaitVoid(std::function<Tasks::CTask<>()> make) {
        bool done = false;
        auto body = [](std::function<Tasks::CTask<>()> m, bool& d) -> Tasks::CTask<> {
            co_await m();
            d = true;
        };
        Tasks::CTaskExtension::Run(body(std::move(make), done));
        return StepUntil([&] { return done; });
    }

    // Lines of a level that carry the fragment.
    std::size_t CountLines(engine::LogLevel level, std::string_view fragment) const {
        std::size_t n = 0;
        for (const engine::LogEntry& entry : log.Entries())
            if (entry.level == level && entry.text.find(fragment) != std::string::npos) ++n;
        return n;
    }

    engine::test::DeviceSandbox device;
    engine::LogCapture log;
};

}  // namespace Orn::Assets::test
