/*
 * Shows the state of the cloud sync as one line of icon, text and button. The constructor builds
 * the widgets once and listens to the service's status notifier; a notice makes follow() read the
 * whole status again and write it into the same widgets. text() turns a status into words without
 * touching a widget. A press of the button just emits syncRequested(), so starting the run is up
 * to whoever is connected.
 */
#include "cloud/cloud_sync_row.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// Both colours are 0xAARRGGBB for QColor::fromRgba(); the leading FF makes them opaque.
constexpr quint32 syncedGreen = 0xFF2F9E44;
constexpr quint32 failedRed = 0xFFD43D3D;

} // namespace

CloudSyncRow::CloudSyncRow(CloudService& cloud, QWidget* parent) : QWidget(parent), m_cloud(cloud)
{
    setObjectName(QStringLiteral("cloud.syncRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("cloud.syncIcon"));
    row->addWidget(m_icon);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("cloud.syncStatus"));
    m_text->setFont(zarnFont(12.5));
    m_text->setWordWrap(true);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    row->addWidget(m_text, 1);
    m_button = ZarnForm::button(QStringLiteral("cloud.syncNow"), QStringLiteral("Jetzt abgleichen"),
                                QStringLiteral("outlined"), QStringLiteral("sync"), this);
    connect(m_button, &QPushButton::clicked, this, &CloudSyncRow::syncRequested);
    row->addWidget(m_button);
    connect(&m_cloud.statusNotifier(), &CloudStatusNotifier::statusChanged, this, &CloudSyncRow::follow);
    // Without this first call the row would stay empty until the next status change.
    follow();
}

QString CloudSyncRow::text(const CloudStatus& status)
{
    // The order of the checks decides what wins: a run hides an earlier error, and an error hides
    // the time of the last sync.
    if (status.running)
        return QStringLiteral("Abgleich läuft …");
    if (status.error)
        return QStringLiteral("Abgleich fehlgeschlagen: ") + *status.error;
    if (!status.lastSync)
        return QStringLiteral("Noch nicht abgeglichen");
    QString text = QStringLiteral("Zuletzt abgeglichen ") + status.lastSync->toString(QStringLiteral("HH:mm")) +
                   QStringLiteral(" · ") + status.lastSummary;
    // With a sync at 14:05, the summary "3 neu" and two pending, the line reads "Zuletzt
    // abgeglichen 14:05 · 3 neu · 2 warten".
    if (status.pending > 0)
        text += QStringLiteral(" · ") + QString::number(status.pending) + QStringLiteral(" warten");
    return text;
}

void CloudSyncRow::follow()
{
    const CloudStatus status = m_cloud.status();
    // The icon follows the error alone, also while a run goes on.
    const bool failed = status.error.has_value();
    m_icon->setPixmap(ZarnIcons::pixmap(failed ? QStringLiteral("cloud_off") : QStringLiteral("cloud_done"), 18,
                                        QColor::fromRgba(failed ? failedRed : syncedGreen), devicePixelRatioF()));
    m_icon->setProperty("failed", failed);
    m_text->setText(text(status));
    m_button->setEnabled(!status.running);
}
