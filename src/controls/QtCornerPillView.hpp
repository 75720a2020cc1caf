#pragma once

#include <array>

#include <QWidget>

#include "controls/CornerPillModel.hpp"

class QLabel;
class QPushButton;

namespace vistrel {
class StageCommands;
}

namespace vistrel::qt {

// The corner pill's content: mark, zoom read-out and the five buttons, on a
// dark rounded pill with an accent outline. It follows the store's zoom
// read-out and never takes the keyboard focus. Usable inside any window.
class QtCornerPillView final : public QWidget {
    Q_OBJECT
public:
    explicit QtCornerPillView(StageCommands& commands, QWidget* parent = nullptr);

    // The button for an action, for tests.
    QPushButton* button(CornerPillModel::Action action) const;
    QLabel* badge() const { return badge_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* makeButton(const CornerPillModel::Button& row);
    void refresh();

    CornerPillModel model_;
    QLabel* badge_ = nullptr;
    std::array<QPushButton*, 5> buttons_{};
};

}  // namespace vistrel::qt
