/*
 * Passes a report screen's messages on to two stored callbacks, which onSnackBar binds to one
 * snack bar; without a callback, or once that snack bar is deleted, a message is dropped silently.
 */
#include "reports/report_messages.h"

#include "core/ui/zarn_snack_bar.h"

#include <QPointer>

ReportMessages::ReportMessages(Plain plain, WithAction withAction)
    : m_plain(std::move(plain)), m_withAction(std::move(withAction))
{
}

ReportMessages ReportMessages::onSnackBar(ZarnSnackBar* snackBar)
{
    // Both lambdas copy this guarded pointer, which Qt sets to null when the snack bar is
    // destroyed, so each call tests it first.
    const QPointer<ZarnSnackBar> bar(snackBar);
    return {[bar](const QString& text, int milliseconds) {
                if (bar)
                    bar->showText(text, milliseconds);
            },
            [bar](const QString& text, int milliseconds, const QString& actionLabel, std::function<void()> onAction) {
                if (bar)
                    bar->showAction(text, milliseconds, actionLabel, std::move(onAction));
            }};
}

void ReportMessages::show(const QString& text, int milliseconds) const
{
    if (m_plain)
        m_plain(text, milliseconds);
}

void ReportMessages::showAction(const QString& text, int milliseconds, const QString& actionLabel,
                                std::function<void()> onAction) const
{
    if (m_withAction)
        m_withAction(text, milliseconds, actionLabel, std::move(onAction));
}
