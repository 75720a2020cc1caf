// The same plug-in panels magnified 4x in each of the stage's three
// scalings, by the CPU executor and by GL, as PNG files for a person to look
// at: text, knobs, meters and icons at the size a musician reads them.
//
//   scaling_pictures OUTPUT_DIRECTORY
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "model/StageScalingMode.hpp"
#include "platform/cpu/CpuStageExecutor.hpp"
#include "platform/gl/GlStageRenderer.hpp"
#include "stage/StageTransform.hpp"
#include "PluginPanelCorpus.hpp"

namespace vistrel {
namespace {

constexpr double kScale = 4.0;

// The part of the panel shown (top-left points), magnified onto a screen of
// its size times four.
StageUniforms uniformsFor(const PixelBuffer& panel, const Rect& shown, StageScalingMode scaling) {
    StageTransformSnapshot snapshot;
    snapshot.active = true;
    snapshot.captureRect = {0, 0, static_cast<double>(panel.width), static_cast<double>(panel.height)};
    snapshot.screenGlobalRect = {0, 0, shown.width() * kScale, shown.height() * kScale};
    snapshot.visibleSourceRect = shown;
    const auto fit = StageTransform::computeDstAndScale(snapshot.visibleSourceRect, snapshot.screenGlobalRect);
    snapshot.destinationRect = fit.dst;
    snapshot.effectiveScale = fit.scale;
    StageUniforms u = StageTransform::buildUniforms(snapshot, VisionFilterMode::normal, scaling);
    u.texSize = {static_cast<float>(panel.width), static_cast<float>(panel.height)};
    return u;
}

bool writePng(const PixelBuffer& image, const std::filesystem::path& path) {
    // cairo's RGB24 is the same BGRX bytes on a little-endian machine.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(image.bgra.data()), CAIRO_FORMAT_RGB24, image.width, image.height,
        image.bytesPerRow);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

}  // namespace
}  // namespace vistrel

int main(int argc, char** argv) {
    using namespace vistrel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: scaling_pictures OUTPUT_DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    auto gl = GlStageRenderer::create();
    if (!gl) std::fprintf(stderr, "no GL pictures: %s\n", gl.error().message.c_str());
    CpuStageExecutor cpu;
    int failures = 0;
    for (const auto& panel : testing::PluginPanelCorpus::render()) {
        if (panel.name.find("@1x") == std::string::npos) continue;  // what a real 1x panel shows
        std::string stem = panel.name.substr(0, panel.name.find('@'));
        failures += writePng(panel.image, dir / (stem + "-source.png")) ? 0 : 1;
        if (gl) failures += gl.value().setSourceImage(panel.image) ? 0 : 1;
        // The whole panel, and its top-left part with the first label and
        // control at full size.
        const Rect wholePanel{0, 0, static_cast<double>(panel.image.width), static_cast<double>(panel.image.height)};
        const Rect detail{0, 30, 300, 80};
        for (const StageScalingMode mode : allCases<StageScalingMode>()) {
            for (const auto& [shown, part] : {std::pair{wholePanel, ""}, std::pair{detail, "-detail"}}) {
                const StageUniforms u = uniformsFor(panel.image, shown, mode);
                const int w = static_cast<int>(shown.width() * kScale);
                const int h = static_cast<int>(shown.height() * kScale);
                const std::string suffix = std::string(part) + "-4x-" + std::string(rawValue(mode));
                failures += writePng(cpu.render(panel.image, u, w, h), dir / (stem + suffix + "-cpu.png")) ? 0 : 1;
                if (!gl) continue;
                auto drawn = gl.value().render(u, w, h);
                failures += drawn && writePng(drawn.value(), dir / (stem + suffix + "-gl.png")) ? 0 : 1;
            }
        }
        std::printf("%s: %dx%d at 4x\n", stem.c_str(), panel.image.width, panel.image.height);
    }
    return failures == 0 ? 0 : 1;
}
