#pragma once

#include <optional>

#include "RootShot.hpp"

namespace vistrel::testing {

// The colour grid the test windows paint: cells of kCell pixels, red
// 40 + 29·column mod 160, green 40 + 31·row mod 160, blue kGridBlue. A
// screenshot of any magnified part of it says which cells it shows.
constexpr int kCell = 20;
constexpr int kGridBlue = 0x60;

struct GridCell {
    int column = 0;
    int row = 0;
};

// The grid cell a pixel came from, when its colour is exactly a grid colour.
std::optional<GridCell> gridCellOf(const Rgb& pixel);
// Whether the pixels a few steps away on each side have the same colour: the
// flat inside of a magnified cell, away from the blends at its edges.
bool isFlatAround(const RootShot& shot, int x, int y, const Rgb& pixel);

// What a screenshot shows of a grid window, sampled on a lattice: which
// cells appear, and whether any neighbouring samples run against the grid's
// order (a flip or a swap).
struct GridView {
    int samples = 0;
    int gridSamples = 0;
    int minColumn = 1 << 20, maxColumn = -1, minRow = 1 << 20, maxRow = -1;
    int outOfOrder = 0;
    // The leftmost and rightmost samples read as a cell: their x and column.
    int leftX = 0, leftColumn = 0, rightX = -1, rightColumn = 0;

    static GridView of(const RootShot& shot, int spacing);

    bool showsAnyCell() const { return maxColumn >= 0; }
    double coverage() const { return samples ? static_cast<double>(gridSamples) / samples : 0.0; }
    int columnsShown() const { return maxColumn - minColumn + 1; }
    // How wide a cell is drawn, from the two samples farthest apart; a
    // sample's place in its cell makes it uncertain by one spacing.
    double cellWidth() const {
        return rightColumn > leftColumn ? double(rightX - leftX) / (rightColumn - leftColumn) : 0.0;
    }
};

}  // namespace vistrel::testing
