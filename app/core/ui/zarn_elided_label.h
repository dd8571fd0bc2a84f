#pragma once

#include <QLabel>

// A one-line label that cuts its text with an ellipsis instead of growing; text() keeps the
// whole text.
class ZarnElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ZarnElidedLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
