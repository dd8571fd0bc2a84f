#pragma once

#include <QLabel>
#include <QString>

class QTimer;

// A short message at the bottom centre of its parent, gone after the given time. Restyled from
// the current theme each time it shows, and kept in place when the parent is resized.
class ZarnSnackBar : public QLabel {
    Q_OBJECT
public:
    static constexpr int bottomMargin = 24;

    explicit ZarnSnackBar(QWidget* parent);

    void showText(const QString& text, int milliseconds);
    void hideNow();
    // Centres the bar above the parent's bottom edge.
    void place();

signals:
    // Each text as it is shown.
    void shown(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* m_timer = nullptr;
};
