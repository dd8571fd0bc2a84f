#pragma once

#include <QColor>
#include <QLabel>

// A one-line label that cuts its text with an ellipsis instead of growing; text() keeps the
// whole text.
class ZarnElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ZarnElidedLabel(QWidget* parent = nullptr);
    explicit ZarnElidedLabel(const QString& text, QWidget* parent = nullptr);

    // A fixed text colour, for labels under an application style sheet that would override the palette.
    void setInk(const QColor& ink);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_ink;
};
