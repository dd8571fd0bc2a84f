/*
 * Puts the document tabs, the tool row and the status line into their slots and answers questions
 * about the active plan's scale. The answers start from the active plan's path and look it up in
 * maps of the state document that hold one entry per plan. setScaleByHand writes the same maps, so
 * its choice shows up in the label and the tooltip. A calibration outranks a selected scale in the
 * label until a scale is set by hand.
 */
#include "planviewer/page/plan_viewer_page.h"

#include "core/plan/measurement_service.h"
#include "core/ui/zarn_snack_bar.h"
#include "planviewer/controls/plan_document_tabs.h"
#include "planviewer/controls/plan_status_bar.h"
#include "planviewer/controls/plan_toolbar.h"

#include <QHBoxLayout>

namespace {

// The slot must not have a layout yet, because a widget takes just one.
void fillSlot(QWidget* slot, QWidget* content)
{
    if (!slot)
        return;
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    slot->show();
}

} // namespace

void PlanViewerPage::installFrame(QWidget* tabsSlot, QWidget* toolbarSlot, QWidget* statusSlot)
{
    if (tabsSlot)
        fillSlot(tabsSlot, new PlanDocumentTabs(*this, tabsSlot));
    if (toolbarSlot)
        fillSlot(toolbarSlot, new PlanToolbar(*this, toolbarSlot));
    if (statusSlot)
        fillSlot(statusSlot, new PlanStatusBar(*this, statusSlot));
    // Made last, so it lies over the page's other children.
    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(QStringLiteral("pv.snack"));
}

void PlanViewerPage::showSnack(const QString& text, int milliseconds)
{
    // Stays silent without a snack bar and once the page is closed.
    if (m_snack && !m_closed)
        m_snack->showText(text, milliseconds);
}

void PlanViewerPage::hideSnack()
{
    if (m_snack)
        m_snack->hideNow();
}

QString PlanViewerPage::scaleLabel() const
{
    const std::optional<QString> path = activePlanPath();
    if (path && m_state.document.calibratedScaleByPlan.contains(*path))
        return QStringLiteral("kalibriert");
    return activeSelectedScale();
}

std::optional<QString> PlanViewerPage::activeScaleSource() const
{
    const std::optional<QString> path = activePlanPath();
    if (!path)
        return std::nullopt;
    // The result is empty both when no plan is active and when no source is recorded for it.
    const QString* source = m_state.document.scaleSourceByPlan.find(*path);
    return source ? std::optional(*source) : std::nullopt;
}

QString PlanViewerPage::scaleTooltip() const
{
    // A missing or unknown source ends in the plain "Maßstab" at the bottom.
    const QString source = activeScaleSource().value_or(QString());
    if (source == QStringLiteral("plankopf"))
        return QStringLiteral("Maßstab aus dem Plankopf gelesen");
    if (source == QStringLiteral("hand"))
        return QStringLiteral("Maßstab selbst gewählt");
    if (source == QStringLiteral("mehrere"))
        return QStringLiteral("Im Plankopf stehen mehrere Maßstäbe – bitte prüfen");
    return QStringLiteral("Maßstab");
}

void PlanViewerPage::setScaleByHand(const QString& value)
{
    // Only the prefix is checked: "1:50" passes, while "50" or "kalibriert" is ignored.
    if (!value.startsWith(QStringLiteral("1:")))
        return;
    if (const std::optional<QString> path = activePlanPath()) {
        PlanStateDocument& document = m_state.document;
        document.selectedScaleByPlan.insert(*path, value);
        document.scaleSourceByPlan.insert(*path, QStringLiteral("hand"));
        // Without this removal scaleLabel would go on answering "kalibriert" and hide the new
        // scale.
        document.calibratedScaleByPlan.remove(*path);
        document.calibrationsByPlan.remove(*path);
        refresh();
    }
    scheduleSave();
}

void PlanViewerPage::readTitleBlockScale(const QString& path, bool requestedByUser)
{
    // No title-block reader exists yet: nothing is read, and a user who asked is told so.
    Q_UNUSED(path);
    if (requestedByUser)
        showSnack(QStringLiteral("Der Plankopf konnte nicht gelesen werden."));
}

QString PlanViewerPage::measurementValue(const PlanMeasurement& measurement)
{
    const auto [value, unit] = MeasurementService::valueParts(measurement);
    return value + QLatin1Char(' ') + unit;
}
