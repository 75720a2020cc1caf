// vistrel-stage-demo: draws a synthetic plug-in window through the stage
// program with OpenGL ES and writes what the stage would show as PNGs, one
// absolute path per line on standard output. With --window-id it runs the
// live stage over that window of the X display instead.
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "DemoPicture.hpp"
#include "LiveStageDemo.hpp"
#include "PngFile.hpp"
#include "platform/gl/GlStageRenderer.hpp"
#include "stage/StageTransform.hpp"

namespace {

using vistrel::Rect;
using vistrel::VisionFilterMode;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;

void say(const std::string& line) {
    std::printf("[Vistrel] %s\n", line.c_str());
    std::fflush(stdout);
}

// One view of the stage: which part of the capture is visible and the filter.
struct Scene {
    const char* fileName;
    Rect visible;
    VisionFilterMode filter;
};

// The stage's own parameters for a scene, through the same transform the
// live stage uses: the capture is the whole picture, the screen is the canvas.
vistrel::StageUniforms uniformsFor(const Scene& scene) {
    vistrel::StageTransformSnapshot snapshot;
    snapshot.active = true;
    snapshot.captureRect = {0, 0, kScreenWidth, kScreenHeight};
    snapshot.screenGlobalRect = snapshot.captureRect;
    snapshot.visibleSourceRect = scene.visible;
    const auto fit = vistrel::StageTransform::computeDstAndScale(scene.visible, snapshot.screenGlobalRect);
    snapshot.destinationRect = fit.dst;
    snapshot.effectiveScale = fit.scale;
    return vistrel::StageTransform::buildUniforms(snapshot, scene.filter);
}

std::optional<std::filesystem::path> parseOutDir(int argc, char** argv) {
    std::optional<std::filesystem::path> dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--out-dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg.starts_with("--out-dir=")) {
            dir = std::string(arg.substr(std::string_view("--out-dir=").size()));
        } else {
            return std::nullopt;
        }
    }
    if (dir && dir->empty()) return std::nullopt;
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef VISTREL_STAGE_DEMO_LIVE
    if (vistrel::LiveStageDemo::wanted(argc, argv)) return vistrel::LiveStageDemo::run(argc, argv);
#endif
    const auto outDir = parseOutDir(argc, argv);
    if (!outDir) {
        say("usage: vistrel-stage-demo --out-dir DIR, or --window-id ID [--zoom Z] [--filter NAME] [--seconds S] "
            "[--screenshot-dir DIR]");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(*outDir, error);
    const std::filesystem::path dir = std::filesystem::absolute(*outDir, error).lexically_normal();
    if (error || !std::filesystem::is_directory(dir)) {
        say("cannot use the output directory " + outDir->string());
        return 1;
    }

    auto renderer = vistrel::GlStageRenderer::create();
    if (!renderer) {
        say("OpenGL ES is unavailable, so the stage program cannot be drawn: " + renderer.error().message);
        return 1;
    }
    const vistrel::PixelBuffer picture = vistrel::DemoPicture::make(kScreenWidth, kScreenHeight);
    if (auto uploaded = renderer.value().setSourceImage(picture); !uploaded) {
        say("could not upload the demo picture: " + uploaded.error().message);
        return 1;
    }

    // A third of the screen around the middle knob magnifies 3x and
    // sharpens; the square region around it letter-boxes at 2.4x.
    const double third = 1.0 / 3.0;
    const Rect knobArea{kScreenWidth * third, 40, kScreenWidth * third, kScreenHeight * third};
    const std::array<Scene, 5> scenes{{
        {"stage-1x-normal.png", {0, 0, kScreenWidth, kScreenHeight}, VisionFilterMode::normal},
        {"stage-3x-sharpened.png", knobArea, VisionFilterMode::normal},
        {"stage-3x-yellow-on-black.png", knobArea, VisionFilterMode::yellowOnBlack},
        {"stage-2.4x-region-letterboxed.png", {460, 50, 300, 300}, VisionFilterMode::normal},
        {"stage-2x-grayscale.png", {0, 360, 640, 360}, VisionFilterMode::grayscale},
    }};

    int failures = 0;
    for (const auto& scene : scenes) {
        auto pixels = renderer.value().render(uniformsFor(scene), kScreenWidth, kScreenHeight);
        if (!pixels) {
            say(std::string("could not draw ") + scene.fileName + ": " + pixels.error().message);
            ++failures;
            continue;
        }
        const std::filesystem::path path = dir / scene.fileName;
        if (auto failure = vistrel::PngFile::write(pixels.value(), path)) {
            say("could not write " + path.string() + ": " + *failure);
            ++failures;
            continue;
        }
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
