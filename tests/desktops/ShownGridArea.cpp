#include "ShownGridArea.hpp"

#include <cmath>
#include <ostream>
#include <vector>

namespace vistrel::testing {

namespace {

constexpr int kSpacing = 24;
// How far past a cell's flat inside its neighbour may start: a cell drawn
// at up to 12x.
constexpr int kLongestScan = 260;

struct Meeting {
    double screen = 0;  // where the next cell's own colour starts
    double grid = 0;    // the grid position drawn there
};

// Walks from a flat pixel of a cell along one axis to the first pixel of
// exactly the next cell's colour; nothing when something else (a widget,
// the screen's edge) comes first.
std::optional<Meeting> meetingFrom(const RootShot& shot, int x, int y, const GridCell& cell, bool across) {
    const GridCell next = across ? GridCell{cell.column + 1, cell.row} : GridCell{cell.column, cell.row + 1};
    for (int step = 1; step < kLongestScan; ++step) {
        const int px = across ? x + step : x;
        const int py = across ? y : y + step;
        if (px >= shot.width() || py >= shot.height()) return std::nullopt;
        const Rgb pixel = shot.at(px, py);
        // Smoothing and sharpening blend the two colours for a pixel or two;
        // anything that is not the grid's blue is no part of the grid.
        if (pixel.b != kGridBlue) return std::nullopt;
        const auto seen = gridCellOf(pixel);
        if (seen && seen->column == next.column && seen->row == next.row) {
            return Meeting{double(across ? px : py), double((across ? next.column : next.row) * kCell)};
        }
    }
    return std::nullopt;
}

struct Line {
    double slope = 0;
    double offset = 0;
};

// The least-squares line through the meetings: grid = offset + slope · screen.
std::optional<Line> fit(const std::vector<Meeting>& meetings) {
    if (meetings.size() < 2) return std::nullopt;
    double meanScreen = 0, meanGrid = 0;
    for (const Meeting& m : meetings) {
        meanScreen += m.screen;
        meanGrid += m.grid;
    }
    meanScreen /= meetings.size();
    meanGrid /= meetings.size();
    double spread = 0, together = 0;
    for (const Meeting& m : meetings) {
        spread += (m.screen - meanScreen) * (m.screen - meanScreen);
        together += (m.screen - meanScreen) * (m.grid - meanGrid);
    }
    if (spread == 0) return std::nullopt;
    const double slope = together / spread;
    return Line{slope, meanGrid - slope * meanScreen};
}

}  // namespace

ShownGridArea ShownGridArea::of(const RootShot& shot) {
    std::vector<Meeting> across, down;
    for (int y = kSpacing / 2; y < shot.height(); y += kSpacing) {
        for (int x = kSpacing / 2; x < shot.width(); x += kSpacing) {
            const Rgb pixel = shot.at(x, y);
            if (!isFlatAround(shot, x, y, pixel)) continue;
            const auto cell = gridCellOf(pixel);
            if (!cell) continue;
            if (auto m = meetingFrom(shot, x, y, *cell, true)) across.push_back(*m);
            if (auto m = meetingFrom(shot, x, y, *cell, false)) down.push_back(*m);
        }
    }
    const auto horizontal = fit(across);
    const auto vertical = fit(down);
    if (!horizontal || !vertical) return {};
    return {horizontal->offset, horizontal->offset + horizontal->slope * shot.width(), vertical->offset,
            vertical->offset + vertical->slope * shot.height(), true};
}

bool ShownGridArea::shows(const Rect& rect, double slack) const {
    return known && rect.minX() >= minX - slack && rect.maxX() <= maxX + slack && rect.minY() >= minY - slack &&
           rect.maxY() <= maxY + slack;
}

bool ShownGridArea::sameAs(const ShownGridArea& other, double slack) const {
    return known == other.known && std::abs(minX - other.minX) <= slack && std::abs(maxX - other.maxX) <= slack &&
           std::abs(minY - other.minY) <= slack && std::abs(maxY - other.maxY) <= slack;
}

std::ostream& operator<<(std::ostream& out, const ShownGridArea& area) {
    if (!area.known) return out << "no part of the grid";
    return out << "x " << area.minX << ".." << area.maxX << ", y " << area.minY << ".." << area.maxY;
}

}  // namespace vistrel::testing
