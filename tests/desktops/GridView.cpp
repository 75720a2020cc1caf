#include "GridView.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace vistrel::testing {

namespace {

std::optional<int> indexOf(int channel, int step) {
    for (int i = 0; i < 160; ++i) {
        if (40 + (i * step) % 160 == channel) return i;
    }
    return std::nullopt;
}

bool same(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

bool hasGridBlue(const Rgb& pixel) { return pixel.b == kGridBlue && pixel.r >= 40 && pixel.g >= 40; }

}  // namespace

bool isFlatAround(const RootShot& shot, int x, int y, const Rgb& pixel) {
    constexpr int kReach = 6;
    if (x < kReach || y < kReach || x + kReach >= shot.width() || y + kReach >= shot.height()) return false;
    return same(shot.at(x - kReach, y), pixel) && same(shot.at(x + kReach, y), pixel) &&
           same(shot.at(x, y - kReach), pixel) && same(shot.at(x, y + kReach), pixel);
}

std::optional<GridCell> gridCellOf(const Rgb& pixel) {
    if (!hasGridBlue(pixel)) return std::nullopt;
    auto column = indexOf(pixel.r, 29);
    auto row = indexOf(pixel.g, 31);
    if (!column || !row) return std::nullopt;
    return GridCell{*column, *row};
}

GridView GridView::of(const RootShot& shot, int spacing) {
    GridView view;
    std::map<std::pair<int, int>, GridCell> seen;
    for (int y = spacing / 2; y < shot.height(); y += spacing) {
        for (int x = spacing / 2; x < shot.width(); x += spacing) {
            ++view.samples;
            // Every cell's blue is the same, so a blend of neighbouring
            // cells keeps it: the share of such pixels is how much of the
            // screen the window fills.
            const Rgb pixel = shot.at(x, y);
            if (!hasGridBlue(pixel)) continue;
            ++view.gridSamples;
            // Which cell, only from the flat inside of a magnified cell:
            // near its edges the smoothed, sharpened blend of two colours
            // can read as a third cell's.
            if (!isFlatAround(shot, x, y, pixel)) continue;
            const auto cell = gridCellOf(pixel);
            if (!cell) continue;
            view.minColumn = std::min(view.minColumn, cell->column);
            view.maxColumn = std::max(view.maxColumn, cell->column);
            view.minRow = std::min(view.minRow, cell->row);
            view.maxRow = std::max(view.maxRow, cell->row);
            if (view.rightX < 0 || x < view.leftX) {
                view.leftX = x;
                view.leftColumn = cell->column;
            }
            if (x > view.rightX) {
                view.rightX = x;
                view.rightColumn = cell->column;
            }
            seen[{x, y}] = *cell;
            if (auto left = seen.find({x - spacing, y}); left != seen.end()) {
                if (left->second.column > cell->column || left->second.row != cell->row) ++view.outOfOrder;
            }
            if (auto above = seen.find({x, y - spacing}); above != seen.end()) {
                if (above->second.row > cell->row || above->second.column != cell->column) ++view.outOfOrder;
            }
        }
    }
    return view;
}

}  // namespace vistrel::testing
