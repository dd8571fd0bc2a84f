#pragma once

#include "core/ui/app_export.h"

#include <QIcon>
#include <QPushButton>

class QTimer;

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
