#include "GridForm.hpp"

#include <sstream>

#include "XTestSession.hpp"

namespace vistrel::testing {

namespace {

constexpr double kStartTimeout = 20.0;
// Once a caret move is told, the moves of the same keystrokes follow within this.
constexpr double kQuietAfterCaret = 0.06;

Rect readRect(std::istringstream& in) {
    double x = 0, y = 0, width = 0, height = 0;
    in >> x >> y >> width >> height;
    return Rect{x, y, width, height};
}

}  // namespace

GridForm::GridForm(const XTestSession& session, Toolkit toolkit) {
    std::vector<std::string> environment = session.environment();
    // GTK loads its bridge to the accessibility bus only when asked, and Qt
    // only when a screen reader has said so on the bus; here both are asked.
    environment.push_back("NO_AT_BRIDGE=0");
    environment.push_back("GTK_THEME=Adwaita");
    environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    const std::string script = toolkit == Toolkit::gtk ? "gtk_grid_form.py" : "qt_grid_form.py";
    process_ = ChildProcess::start({"/usr/bin/python3", std::string(VISTREL_ACCESSIBLE_APPS_DIR) + "/" + script},
                                   environment, ChildProcess::Output::pipe);
    if (!process_) {
        error_ = "the form could not be started";
        return;
    }
    while (auto line = process_->readLine(kStartTimeout)) {
        std::istringstream in(*line);
        std::string name;
        in >> name;
        if (name == "ready") break;
        if (name == "window") origin_ = readRect(in).origin;
        if (name.rfind("field", 0) == 0) fields_.push_back(readRect(in));
    }
    if (fields_.size() != 6) error_ = "the form told " + std::to_string(fields_.size()) + " fields, not 6";
}

std::optional<Rect> GridForm::caretOf(const std::string& line) const {
    std::istringstream in(line);
    std::string name;
    double x = 0, y = 0, height = 0;
    in >> name >> x >> y >> height;
    if (name != "caret" || !in) return std::nullopt;
    // The caret is a line; a pixel wide is enough to say where it is.
    return Rect{x, y, 1, height};
}

std::optional<Rect> GridForm::nextCaret(double seconds) {
    if (!process_) return std::nullopt;
    std::optional<Rect> caret;
    double wait = seconds;
    while (auto line = process_->readLine(wait)) {
        if (auto told = caretOf(*line)) {
            caret = told;
            wait = kQuietAfterCaret;
        }
    }
    return caret;
}

void GridForm::drain() {
    if (!process_) return;
    while (process_->readLine(0.002)) {
    }
}

}  // namespace vistrel::testing
