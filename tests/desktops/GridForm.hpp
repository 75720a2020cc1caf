#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "geometry/Rect.hpp"

namespace vistrel::testing {

class XTestSession;

// The grid form (tests/e2e/apps/form_layout.py) in a process of its own,
// with its accessibility bridge on: six text fields over the colour grid.
// It tells where its fields stand and, whenever the text caret moves, where
// the caret is, all in root coordinates.
class GridForm {
public:
    enum class Toolkit { gtk, qt };

    // Starts the form and waits until it has told where its fields are. On
    // failure error() says why.
    GridForm(const XTestSession& session, Toolkit toolkit);

    bool isReady() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // The grid's top-left on the root.
    Point origin() const { return origin_; }
    // The fields in focus order, each in root coordinates.
    const std::vector<Rect>& fields() const { return fields_; }

    // Where the caret went after the keys just sent: waits for the form to
    // tell a move, then takes the last one it tells. Nothing when no move
    // was told in time.
    std::optional<Rect> nextCaret(double seconds);
    // Forgets the caret moves told so far.
    void drain();

private:
    std::optional<Rect> caretOf(const std::string& line) const;

    std::optional<ChildProcess> process_;
    Point origin_;
    std::vector<Rect> fields_;
    std::string error_;
};

}  // namespace vistrel::testing
