// The plan's scale read from its title block and its other text: applied, proposed, or chosen
// among several, with where it came from recorded per plan.
#include "planviewer/interaction/plan_scale_controller.h"

#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_services.h"

#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/plans/plan_reading_repository.h"
#include "core/plans/plan_title_block_reader.h"

#include <QPointer>
#include <algorithm>

namespace {

constexpr int titleBlockSnackMs = 6000;

QString fileNameOf(const QString& path)
{
    // The later of the two separators counts, so "C:\a/b.pdf" gives "b.pdf". Without a separator
    // both searches return -1 and mid(0) keeps the whole text.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString scaleText(int denominator)
{
    return QStringLiteral("1:") + QString::number(denominator);
}

} // namespace

bool PlanScaleController::planHasMeasuredContent(const QString& path) const
{
    const PlanStateDocument& d = m_parts.document.data();
    const MeasurementList* measurements = d.measurementsByPlan.find(path);
    const RoomList* rooms = d.roomsByPlan.find(path);
    // An entry can exist and still hold a null list, so the entry, the list and its content are
    // tested in that order.
    return (measurements && *measurements && !(*measurements)->empty()) || (rooms && *rooms && !(*rooms)->empty());
}

// Covers calibrations and local regions only. A scale picked by hand is known by its entry in
// scaleSourceByPlan, which callers test separately.
bool PlanScaleController::scaleFixedByUser(const QString& path) const
{
    const PlanStateDocument& d = m_parts.document.data();
    const LocalScaleRegionList* regions = d.localScaleRegionsByPlan.find(path);
    return d.calibrationsByPlan.contains(path) || d.calibratedScaleByPlan.contains(path) ||
           (regions && *regions && !(*regions)->empty());
}

// Starts the automatic reading, at most once for a path while it stays in titleBlockCheckedPaths,
// and only for PDF plans that have no scale source, calibration, local region, measurement or room
// yet.
void PlanScaleController::checkTitleBlockScale(const QString& path)
{
    QSet<QString>& checked = state().titleBlockCheckedPaths;
    if (checked.contains(path))
        return;
    // Marked before the other tests, so a plan that is turned down here is not looked at again
    // either.
    checked.insert(path);
    if (m_parts.document.data().scaleSourceByPlan.contains(path) || scaleFixedByUser(path) ||
        planHasMeasuredContent(path))
        return;
    if (!path.toLower().endsWith(QStringLiteral(".pdf")))
        return;
    readTitleBlockScale(path, false);
}

// Reads the scale in the background and takes over the result in the first callback; the second
// one handles failure. With interactive set, the result may replace an existing scale and
// calibration, and a failure or an empty result is reported. Without it, anything already set for
// the plan wins and those two outcomes stay silent.
void PlanScaleController::readTitleBlockScale(const QString& path, bool interactive)
{
    // Copied before the work starts, so the background function needs nothing from the viewer.
    const QString projectId = m_parts.viewer.params().projectId;
    const QString fileName = fileNameOf(path);
    // The reading opens the PDF and keeps what it found in the database: both off the UI thread.
    ZarnAsync::run(
        m_parts.viewer.lifetime(),
        [path, interactive, projectId] {
            return PlanReadingRepository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage)
                .scaleFor(path, interactive, projectId);
        },
        [this, path, interactive, fileName](const PlanScaleReading& reading) {
            // The viewer can close while the reading runs, so this comes before the document is
            // touched.
            if (m_parts.viewer.closed())
                return;
            ErrorLog::info(QStringLiteral("Plankopf ") + fileName + QStringLiteral(": ") + reading.toString());
            PlanStateDocument& d = m_parts.document.edit();
            // The plan may have been measured, calibrated or given a scale while it was read.
            if (!interactive &&
                (d.scaleSourceByPlan.contains(path) || scaleFixedByUser(path) || planHasMeasuredContent(path)))
                return;
            const QString* current = d.selectedScaleByPlan.find(path);
            // A copy, not the pointer: the insert below overwrites the entry the pointer refers
            // to, and the undo action needs the old text later.
            const std::optional<QString> previous = current ? std::optional(*current) : std::nullopt;
            // Refreshes and schedules the save as well, so changes to the scale itself must be
            // made before it is called.
            const auto record = [this, path](const QString& source) {
                m_parts.document.edit().scaleSourceByPlan.insert(path, source);
                m_parts.viewer.refresh();
                m_parts.viewer.scheduleSave();
            };

            if (reading.scale) {
                const int scale = *reading.scale;
                // A scale from the title block or a view label is applied at once. One from
                // elsewhere is only proposed, unless the reading was interactive.
                const bool labelled =
                    reading.source == PlanScaleSource::titleBlock || reading.source == PlanScaleSource::viewLabel;
                if (!labelled && !interactive) {
                    // The selected scale stays as it was until the user accepts. The entry still
                    // counts as a source, so checkTitleBlockScale() does not propose again if the
                    // user ignores the message.
                    record(QStringLiteral("vorschlag"));
                    titleBlockSnack(reading.description() + QStringLiteral(". Übernehmen?"),
                                    QStringLiteral("Übernehmen"),
                                    [this, path, scale] { applyChosenScale(path, scale); });
                    return;
                }
                const QString text = scaleText(scale);
                d.selectedScaleByPlan.insert(path, text);
                d.calibratedScaleByPlan.remove(path);
                d.calibrationsByPlan.remove(path);
                record(QStringLiteral("plankopf"));
                // An automatic reading that only confirms the stored scale needs no message.
                if (!interactive && previous == text)
                    return;
                const QString message = reading.description() + QStringLiteral(" übernommen.");
                // Undo is offered only if a different scale was stored: with "1:100" stored and
                // 1:50 read, it puts "1:100" back. A plan that merely showed the default has no
                // entry to return to.
                if (!previous || *previous == text) {
                    titleBlockSnack(message);
                    return;
                }
                // Only the scale goes back: the calibration the reading removed stays removed.
                titleBlockSnack(message, QStringLiteral("Rückgängig"), [this, path, before = *previous] {
                    m_parts.document.edit().selectedScaleByPlan.insert(path, before);
                    // Going back counts as a choice by hand, so a later automatic reading leaves
                    // it alone.
                    m_parts.document.edit().scaleSourceByPlan.insert(path, QStringLiteral("hand"));
                    m_parts.viewer.refresh();
                    m_parts.viewer.scheduleSave();
                });
                return;
            }

            if (reading.source == PlanScaleSource::multiple && !reading.candidates.isEmpty()) {
                // No scale is changed here; scaleTooltip() asks the user to check until one is
                // chosen.
                record(QStringLiteral("mehrere"));
                titleBlockSnack(
                    reading.description() + QStringLiteral(". Welcher gilt für diesen Plan?"), QStringLiteral("Wählen"),
                    [this, path, candidates = reading.candidates] { chooseTitleBlockScale(path, candidates); });
                return;
            }
            // Also reached when several scales are reported without any candidates. The entry is
            // written even if nothing is shown, so the automatic check treats the plan as done.
            record(QStringLiteral("kein"));
            if (interactive)
                titleBlockSnack(reading.description() +
                                QStringLiteral(". Maßstab bitte wählen oder eine Referenz messen."));
        },
        [this, interactive, fileName](std::exception_ptr error) {
            // A failure records no source, but after an automatic check the path stays marked as
            // checked and is not tried again on its own.
            ErrorLog::info(QStringLiteral("Plankopf nicht lesbar (") + fileName + QStringLiteral("): ") +
                           ZarnFailure::message(error));
            if (interactive && !m_parts.viewer.closed())
                m_parts.viewer.showSnack(QStringLiteral("Der Plankopf konnte nicht gelesen werden."));
        });
}

void PlanScaleController::titleBlockSnack(const QString& message, const QString& actionLabel,
                                          std::function<void()> action)
{
    if (m_parts.viewer.closed())
        return;
    // A button needs both a label and something to run; with either missing the plain message is
    // shown.
    if (!actionLabel.isEmpty() && action)
        m_parts.viewer.showActionSnack(message, actionLabel, std::move(action), titleBlockSnackMs);
    else
        m_parts.viewer.showSnack(message, titleBlockSnackMs);
}

void PlanScaleController::chooseTitleBlockScale(const QString& path, const QList<int>& candidates)
{
    if (!m_parts.viewer.host() || m_parts.viewer.closed())
        return;
    // The question returns only once it is answered, and the viewer may have been destroyed by
    // then. The pointer turns null in that case, and testing it first keeps this object's members
    // untouched.
    const QPointer<QObject> self(m_parts.viewer.lifetime());
    const std::optional<int> chosen = m_parts.viewer.host()->askTitleBlockScale(candidates);
    if (self && chosen)
        applyChosenScale(path, *chosen);
}

// Takes the path instead of using the active plan, because the user may have switched plans
// between the message and the click on it.
void PlanScaleController::applyChosenScale(const QString& path, int denominator)
{
    if (m_parts.viewer.closed())
        return;
    PlanStateDocument& d = m_parts.document.edit();
    d.selectedScaleByPlan.insert(path, scaleText(denominator));
    d.scaleSourceByPlan.insert(path, QStringLiteral("hand"));
    // As in setScaleByHand(), an old calibration would otherwise keep hiding the scale just
    // chosen.
    d.calibratedScaleByPlan.remove(path);
    d.calibrationsByPlan.remove(path);
    m_parts.viewer.refresh();
    m_parts.viewer.scheduleSave();
}
