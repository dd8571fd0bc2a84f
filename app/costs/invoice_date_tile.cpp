/*
 * Builds a flat button that shows a title above a date and replaces the date when a click leads to
 * a picked day. The date sits behind a shared pointer: the object, the text-setting lambda and the
 * click handler hold the same value, so a copy of the object, or one whose `add` has long
 * returned, still reads the latest choice through `chosen`.
 */
#include "costs/invoice_date_tile.h"

#include "core/ava/ava_page_rules.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

InvoiceDateTile::InvoiceDateTile() : chosen(std::make_shared<ZarnDateTime>(ZarnClock::nowLocal())) {}

void InvoiceDateTile::add(const ZarnDialogFrame& frame, const QString& objectName, const QString& title,
                          const QString& icon) const
{
    auto* tile = new QPushButton(frame.dialog);
    tile->setObjectName(objectName);
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    if (!icon.isEmpty())
        tile->setIcon(ZarnIcons::icon(icon, 18, zarn().accent.toQColor()));
    tile->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border: 1px solid %1; "
                                       "border-radius: 8px; background: transparent; color: %2; font-weight: 400; "
                                       "} QPushButton:hover { background: %3; }")
                            .arg(css(zarn().border), css(zarn().text), css(zarn().surfaceAlt)));
    const auto show = [tile, title, chosen = chosen] {
        tile->setText(title + QLatin1Char('\n') + AvaPageRules::executionDateLabel(chosen->toIso8601()));
    };
    show();
    QObject::connect(tile, &QPushButton::clicked, tile, [tile, show, chosen = chosen] {
        // The tile may be destroyed while the picker is up; the guarded pointer is null then. In
        // that case, or when no day came back, the handler leaves before touching the date or the
        // button.
        const QPointer<QPushButton> alive(tile);
        const std::optional<QDate> day = ZarnDatePickers::instance()->pickDate(
            {tile->window(), QString(), chosen->toLocal().toQDateTime().date(), QDate(2000, 1, 1), QDate(2100, 1, 1)});
        if (!day || !alive)
            return;
        *chosen = ZarnDateTime::local(day->year(), day->month(), day->day());
        show();
    });
    frame.content->addWidget(tile);
}
