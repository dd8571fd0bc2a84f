#pragma once

#include "core/ui/app_export.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

class QTimer;

// The turning progress circle (16 × 16, stroke 2) at the angle, in the muted text colour.
QPixmap reportBusyCircle(int angle, qreal devicePixelRatio);

// A report's action button: while busy it is disabled and a turning progress circle (16 × 16,
// stroke 2) stands in place of its icon.
class ZARN_APP_EXPORT ReportBusyButton : public QPushButton {
    Q_OBJECT
public:
    ReportBusyButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return m_busy; }

private:
    void turn();

    QIcon m_icon;
    QTimer* m_timer = nullptr;
    int m_angle = 0;
    bool m_busy = false;
};

// The turning circle alone, beside a progress line; it turns while it is shown.
class ZARN_APP_EXPORT ReportSpinner : public QLabel {
    Q_OBJECT
public:
    explicit ReportSpinner(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void turn();

    QTimer* m_timer = nullptr;
    int m_angle = 0;
};
