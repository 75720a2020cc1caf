/*
 * Draws a small set of synthetic audio-plugin windows with cairo and Pango and returns each as a
 * pixel buffer together with the words written on it. The render function walks a table of layouts
 * at two scales; for each one a surface is made, a painter is bound to it and to the panel's word
 * list, and the layout's draw function calls the painter. Every text goes through one routine that
 * both shows it and appends its words, so picture and list share one source. Coordinates are
 * points from the top left with y growing downwards, and scaling is left to the cairo context.
 */
#include "PluginPanelCorpus.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

namespace vistrel::testing {

namespace {

struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// The two themes below are filled by position, so reordering these members would silently swap
// colours.
struct Theme {
    Colour background;
    Colour text;
    Colour accent;
    Colour control;
    Colour titleBar;
};

constexpr Theme kLight{{0.93, 0.93, 0.92}, {0.12, 0.12, 0.14}, {0.20, 0.45, 0.85}, {0.80, 0.80, 0.80},
                       {0.86, 0.86, 0.86}};
constexpr Theme kDark{{0.16, 0.17, 0.19}, {0.90, 0.90, 0.88}, {0.95, 0.60, 0.15}, {0.30, 0.31, 0.34},
                      {0.22, 0.22, 0.24}};

// In points. The title bar does not shift the origin, so draw functions must place their contents
// below this height themselves.
constexpr double kTitleBarHeight = 30;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
// Takes a void pointer because g_object_unref does; it serves for PangoLayout, which is a GObject,
// but not for font descriptions, which have their own free function.
struct ObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
struct FontDeleter {
    void operator()(PangoFontDescription* font) const { pango_font_description_free(font); }
};

// Draws a panel's parts in points and notes the words of every text it
// draws, so the ground truth cannot drift from the picture.
class PanelPainter {
public:
    // Owns nothing: the context, theme and word list must all outlive the painter.
    PanelPainter(cairo_t* cairo, const Theme& theme, std::vector<std::string>& words)
        : cairo_(cairo), theme_(theme), words_(words) {}

    // The point is the top left corner of the text, not its baseline, since Pango places a layout
    // by that corner.
    void text(double x, double y, const std::string& content, double size, bool bold = false) {
        textIn(x, y, content, size, bold, theme_.text);
    }

    void button(double x, double y, double width, double height, const std::string& label) {
        roundedBox(x, y, width, height, 5, theme_.control);
        const double size = 13;
        // Size and weight must match those the text is drawn with, or the label ends up off
        // centre.
        const Extent extent = measure(label, size, false);
        text(x + (width - extent.width) / 2, y + (height - extent.height) / 2, label, size);
    }

    // A rotary knob set to a value from 0 to 1, with its arc of travel.
    void knob(double centreX, double centreY, double radius, double value) {
        const double start = 0.75 * M_PI;
        // Angles grow clockwise from the right. The travel is 270 degrees: 0 points to the lower
        // left, 0.5 gives 1.5 pi, straight up, and 1 the lower right. A negative value would put
        // the end before the start, and cairo_arc would then add a full turn and light nearly the
        // whole ring.
        const double end = start + value * 1.5 * M_PI;
        setColour(theme_.control);
        cairo_set_line_width(cairo_, 3);
        cairo_arc(cairo_, centreX, centreY, radius + 4, start, 2.25 * M_PI);
        cairo_stroke(cairo_);
        setColour(theme_.accent);
        cairo_arc(cairo_, centreX, centreY, radius + 4, start, end);
        cairo_stroke(cairo_);
        cairo_arc(cairo_, centreX, centreY, radius, 0, 2 * M_PI);
        setColour(theme_.control);
        cairo_fill(cairo_);
        setColour(theme_.text);
        cairo_set_line_width(cairo_, 2);
        cairo_move_to(cairo_, centreX + 0.3 * radius * std::cos(end), centreY + 0.3 * radius * std::sin(end));
        cairo_line_to(cairo_, centreX + 0.9 * radius * std::cos(end), centreY + 0.9 * radius * std::sin(end));
        cairo_stroke(cairo_);
    }

    // A segmented level meter, lit from the bottom up to a level from 0 to 1.
    void meter(double x, double y, double width, double height, double level) {
        constexpr int segments = 12;
        const double step = height / segments;
        for (int i = 0; i < segments; ++i) {
            // Truncates to whole segments: a level of 0.8 gives 9.6, so 9 are lit. The top two are
            // red when lit, so red first shows when 11 segments are lit, as at 0.95 (11.4).
            const bool lit = i < static_cast<int>(level * segments);
            const Colour colour = !lit ? theme_.control : i >= 10 ? Colour{0.9, 0.2, 0.2} : Colour{0.3, 0.8, 0.35};
            setColour(colour);
            // Segment 0 is the lowest. Each is inset by 1 at both ends, leaving a gap of 2 between
            // neighbours, so the step must stay above 2 points.
            cairo_rectangle(cairo_, x, y + height - (i + 1) * step + 1, width, step - 2);
            cairo_fill(cairo_);
        }
    }

    // A horizontal fader: a groove and a cap.
    void fader(double x, double y, double width, double position) {
        setColour(theme_.control);
        cairo_rectangle(cairo_, x, y - 2, width, 4);
        cairo_fill(cairo_);
        // The cap is 14 wide, so travel is the width less 14 and the cap stays on the groove: with
        // width 110, position 0.5 puts its left edge at 48 and position 1 at 96.
        roundedBox(x + position * (width - 14), y - 9, 14, 18, 3, theme_.accent);
    }

    // The power symbol: a broken ring with a bar through its gap.
    void powerIcon(double centreX, double centreY, double radius) {
        setColour(theme_.accent);
        cairo_set_line_width(cairo_, 2.2);
        // Straight up is both -pi/2 and 1.5 pi, so trimming 0.6 radians from each end leaves a gap
        // centred on the top for the bar.
        cairo_arc(cairo_, centreX, centreY, radius, -M_PI / 2 + 0.6, 1.5 * M_PI - 0.6);
        cairo_stroke(cairo_);
        cairo_move_to(cairo_, centreX, centreY - radius - 2);
        cairo_line_to(cairo_, centreX, centreY);
        cairo_stroke(cairo_);
    }

    // A cog: a ring with eight teeth.
    void gearIcon(double centreX, double centreY, double radius) {
        setColour(theme_.text);
        cairo_set_line_width(cairo_, 3);
        cairo_arc(cairo_, centreX, centreY, radius * 0.65, 0, 2 * M_PI);
        cairo_stroke(cairo_);
        for (int i = 0; i < 8; ++i) {
            const double angle = i * M_PI / 4;
            // At radius 10 the ring's outer edge is 6.5 plus half its line width, 8, which is just
            // where the teeth begin. They reach 11.5, so the icon is larger than its nominal
            // radius.
            cairo_move_to(cairo_, centreX + 0.8 * radius * std::cos(angle), centreY + 0.8 * radius * std::sin(angle));
            cairo_line_to(cairo_, centreX + 1.15 * radius * std::cos(angle), centreY + 1.15 * radius * std::sin(angle));
            cairo_stroke(cairo_);
        }
    }

    // A transfer curve in a framed graph, as on a compressor.
    void curve(double x, double y, double size) {
        setColour(theme_.control);
        cairo_set_line_width(cairo_, 1);
        cairo_rectangle(cairo_, x, y, size, size);
        cairo_stroke(cairo_);
        setColour(theme_.accent);
        cairo_set_line_width(cairo_, 2);
        // Starts at the bottom left. The first stretch rises 0.6 over 0.6 of the size; past the
        // knee it rises only 0.1 over 0.4, a slope of one in four.
        cairo_move_to(cairo_, x, y + size);
        cairo_line_to(cairo_, x + size * 0.6, y + size * 0.4);
        cairo_line_to(cairo_, x + size, y + size * 0.3);
        cairo_stroke(cairo_);
    }

    // A window title bar: the title in the middle, and at the right the
    // minimise, maximise and close buttons as round buttons with glyphs.
    void titleBar(double width, const std::string& title) {
        setColour(theme_.titleBar);
        cairo_rectangle(cairo_, 0, 0, width, kTitleBarHeight);
        cairo_fill(cairo_);
        const Extent extent = measure(title, 14, true);
        text((width - extent.width) / 2, (kTitleBarHeight - extent.height) / 2, title, 14, true);
        const double radius = 9;
        const double centreY = kTitleBarHeight / 2;
        // Centre of the leftmost button. Buttons are 26 apart and the last sits 20 from the right
        // edge: for width 420 the centres are 348, 374 and 400.
        double centreX = width - 20 - 2 * (2 * radius + 8);
        for (int glyph = 0; glyph < 3; ++glyph, centreX += 2 * radius + 8) {
            setColour(theme_.control);
            cairo_arc(cairo_, centreX, centreY, radius, 0, 2 * M_PI);
            cairo_fill(cairo_);
            setColour(theme_.text);
            cairo_set_line_width(cairo_, 1.6);
            // Each branch only builds a path; the shared stroke after them draws it and clears it
            // for the next button.
            if (glyph == 0) {
                cairo_move_to(cairo_, centreX - 4, centreY + 3);
                cairo_line_to(cairo_, centreX + 4, centreY + 3);
            } else if (glyph == 1) {
                cairo_rectangle(cairo_, centreX - 4, centreY - 4, 8, 8);
            } else {
                cairo_move_to(cairo_, centreX - 4, centreY - 4);
                cairo_line_to(cairo_, centreX + 4, centreY + 4);
                cairo_move_to(cairo_, centreX + 4, centreY - 4);
                cairo_line_to(cairo_, centreX - 4, centreY + 4);
            }
            cairo_stroke(cairo_);
        }
    }

private:
    struct Extent {
        double width = 0;
        double height = 0;
    };

    // Used for both measuring and drawing, so the two agree on font and size. The layout keeps its
    // own copy of the font description, which can therefore be freed on return.
    std::unique_ptr<PangoLayout, ObjectDeleter> layout(const std::string& content, double size, bool bold) const {
        std::unique_ptr<PangoLayout, ObjectDeleter> layout(pango_cairo_create_layout(cairo_));
        std::unique_ptr<PangoFontDescription, FontDeleter> font(pango_font_description_from_string("DejaVu Sans"));
        // An absolute size is in Pango units of the drawing space, so text does not depend on the
        // font resolution setting and still grows with the context's scale.
        pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
        if (bold) pango_font_description_set_weight(font.get(), PANGO_WEIGHT_BOLD);
        pango_layout_set_font_description(layout.get(), font.get());
        pango_layout_set_text(layout.get(), content.c_str(), -1);
        return layout;
    }

    // Pango reports the logical size in its own units, hence the division by PANGO_SCALE.
    Extent measure(const std::string& content, double size, bool bold) const {
        int width = 0;
        int height = 0;
        pango_layout_get_size(layout(content, size, bold).get(), &width, &height);
        return {static_cast<double>(width) / PANGO_SCALE, static_cast<double>(height) / PANGO_SCALE};
    }

    void textIn(double x, double y, const std::string& content, double size, bool bold, Colour colour) {
        setColour(colour);
        cairo_move_to(cairo_, x, y);
        pango_cairo_show_layout(cairo_, layout(content, size, bold).get());
        // Showing a layout leaves a current point, from which the next arc would draw a line.
        cairo_new_path(cairo_);
        // Splits on whitespace only, so signs and punctuation stay attached: "Threshold -18 dB"
        // gives "Threshold", "-18" and "dB". Words are kept in drawing order, repeats included.
        std::istringstream in(content);
        for (std::string word; in >> word;) words_.push_back(word);
    }

    // Adds only the four corner arcs; cairo joins each to the previous one with a straight line,
    // which forms the sides. The new sub-path keeps the first arc from being joined to an earlier
    // point. The radius should not exceed half the shorter side.
    void roundedBox(double x, double y, double width, double height, double radius, Colour colour) {
        cairo_new_sub_path(cairo_);
        cairo_arc(cairo_, x + width - radius, y + radius, radius, -M_PI / 2, 0);
        cairo_arc(cairo_, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
        cairo_arc(cairo_, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cairo_, x + radius, y + radius, radius, M_PI, 1.5 * M_PI);
        cairo_close_path(cairo_);
        setColour(colour);
        cairo_fill(cairo_);
    }

    void setColour(Colour colour) { cairo_set_source_rgb(cairo_, colour.red, colour.green, colour.blue); }

    cairo_t* cairo_ = nullptr;
    const Theme& theme_;
    std::vector<std::string>& words_;
};

// The window of the first report: a button and a line of values under a title bar.
void drawFilter(PanelPainter& p) {
    p.titleBar(420, "Filter");
    p.button(20, 50, 170, 34, "Cutoff Frequency");
    p.knob(250, 67, 16, 0.6);
    p.powerIcon(380, 67, 10);
    p.text(20, 110, "RESONANCE 0.35 DRIVE 3 DB", 13);
}

// Four columns 115 apart, the last starting at 385, which leaves the right edge free for the cog
// and meter. Knob positions run from 0.2 to 0.8 and are unrelated to the printed values.
void drawOscillator(PanelPainter& p) {
    p.titleBar(520, "Oscillator");
    const char* names[] = {"Pitch", "Detune", "Shape", "Level"};
    const char* values[] = {"440 Hz", "-12.5", "Saw", "-3 dB"};
    for (int i = 0; i < 4; ++i) {
        const double x = 40 + i * 115;
        p.knob(x + 25, 80, 20, 0.2 + 0.2 * i);
        p.text(x, 115, names[i], 13);
        p.text(x, 135, values[i], 12);
    }
    p.gearIcon(490, 60, 10);
    p.meter(485, 85, 12, 70, 0.8);
}

// The paired meters rise from channel to channel; only the left one of the third, at 0.95, reaches
// the red. "Solo" is drawn twice and so appears twice in the word list.
void drawMixer(PanelPainter& p) {
    p.titleBar(460, "Mixer");
    const char* channels[] = {"Drums", "Bass", "Vocals"};
    const char* gains[] = {"-6.0 dB", "0.0 dB", "+2.5 dB"};
    for (int i = 0; i < 3; ++i) {
        const double x = 20 + i * 140;
        p.text(x, 45, channels[i], 14, true);
        p.meter(x, 70, 14, 90, 0.35 + 0.3 * i);
        p.meter(x + 18, 70, 14, 90, 0.3 + 0.3 * i);
        p.button(x + 45, 75, 60, 26, i == 0 ? "Mute" : "Solo");
        p.text(x + 45, 115, gains[i], 12);
        p.fader(x, 180, 110, 0.3 * i + 0.2);
    }
}

void drawCompressor(PanelPainter& p) {
    p.titleBar(500, "Compressor");
    p.curve(20, 45, 110);
    p.text(160, 45, "Threshold -18 dB", 13);
    p.text(160, 70, "Ratio 4:1", 13);
    p.text(160, 95, "Attack 10 ms", 13);
    p.text(160, 120, "Release 120 ms", 13);
    p.knob(400, 75, 22, 0.45);
    p.knob(400, 135, 14, 0.8);
    p.powerIcon(460, 50, 9);
    p.button(160, 150, 100, 28, "Bypass");
}

// Size is in points. The width must equal the one the draw function passes to titleBar, or the bar
// ends short or its buttons are cut off.
struct Layout {
    const char* name;
    int width;
    int height;
    const Theme& theme;
    void (*draw)(PanelPainter&);
};

// The surface is the size times the scale in pixels: the 420 by 140 filter at scale 2 is 840 by
// 280.
PluginPanelCorpus::Panel renderPanel(const Layout& layout, int scale) {
    PluginPanelCorpus::Panel panel;
    panel.name = std::string(layout.name) + "@" + std::to_string(scale) + "x";
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layout.width * scale, layout.height * scale));
    {
        // The inner block destroys the painter and context before the pixels are read.
        std::unique_ptr<cairo_t, ContextDeleter> cairo(cairo_create(surface.get()));
        // Set before any drawing, so shapes and glyphs are rendered at the larger size rather than
        // enlarged from pixels.
        cairo_scale(cairo.get(), scale, scale);
        cairo_set_source_rgb(cairo.get(), layout.theme.background.red, layout.theme.background.green,
                             layout.theme.background.blue);
        // Covers the whole surface, which starts transparent; this is what makes every pixel
        // opaque.
        cairo_paint(cairo.get());
        PanelPainter painter(cairo.get(), layout.theme, panel.words);
        layout.draw(painter);
    }
    // Required before reading the pixels directly, as cairo may still hold pending drawing.
    cairo_surface_flush(surface.get());
    // Opaque ARGB32 on a little-endian machine is BGRA in memory, the
    // layout of a captured frame.
    const int width = cairo_image_surface_get_width(surface.get());
    const int height = cairo_image_surface_get_height(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    panel.image = PixelBuffer::make(width, height);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    for (int y = 0; y < height; ++y) {
        // Copied row by row because cairo determines the source stride; only the four bytes per
        // pixel of the width are taken.
        std::memcpy(panel.image.row(y), data + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width) * 4);
    }
    return panel;
}

}  // namespace

std::vector<PluginPanelCorpus::Panel> PluginPanelCorpus::render() {
    const Layout layouts[] = {
        {"filter", 420, 140, kLight, drawFilter},
        {"oscillator", 520, 170, kDark, drawOscillator},
        {"mixer", 460, 200, kDark, drawMixer},
        {"compressor", 500, 190, kLight, drawCompressor},
    };
    std::vector<Panel> panels;
    // All four layouts at scale 1 come first, then the same four at scale 2, so entries n and n +
    // 4 show the same panel.
    for (const int scale : {1, 2}) {
        for (const Layout& layout : layouts) panels.push_back(renderPanel(layout, scale));
    }
    return panels;
}

}  // namespace vistrel::testing
