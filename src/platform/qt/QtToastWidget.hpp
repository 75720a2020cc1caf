#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "platform/ToastPanelStyle.hpp"

namespace vistrel::qt {

// The toast's window: a dark rounded bar with an accent outline and one
// centred line of bold text, cut with an ellipsis at its end. It bypasses the
// window manager, never takes focus and lets clicks through to what is below.
class QtToastWidget final : public QWidget {
    Q_OBJECT
public:
    explicit QtToastWidget(const ToastPanelStyle& style);
    ~QtToastWidget() override;

    void setText(const QString& text);
    void setAccent(const QColor& accent);
    // The label's frame in widget coordinates (y down).
    void setLabelRect(const QRectF& rect);

    const QString& text() const { return text_; }
    // What the label shows after truncation.
    QString displayedText() const;
    QColor accent() const { return accent_; }
    QRectF labelRect() const { return labelRect_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShape();

    QString text_;
    QColor accent_;
    QColor background_;
    QColor textColor_;
    double cornerRadius_ = 0.0;
    double borderWidth_ = 0.0;
    QRectF labelRect_;
    QFont font_;
};

}  // namespace vistrel::qt
