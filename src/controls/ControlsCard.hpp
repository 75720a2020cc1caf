#pragma once

#include <QFrame>

class QBoxLayout;
class QLabel;

namespace vistrel::controls {

// A rounded card of the controls window. Cards hold a column of rows; the
// header holds one row. Each card re-reads what it shows in refresh().
class ControlsCard : public QFrame {
    Q_OBJECT
public:
    enum class Look { card, footer };
    enum class Direction { column, row };

    ControlsCard(Look look, Direction direction, int spacing, QWidget* parent = nullptr);

    virtual void refresh() {}

protected:
    QBoxLayout* rows() const { return rows_; }
    // A white bold title line.
    QLabel* addTitle(const QString& text, double pixelSize = 14.0);
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_ = Look::card;
    QBoxLayout* rows_ = nullptr;
};

}  // namespace vistrel::controls
