#pragma once

#include "core/domain/project_issue.h"
#include "core/format/zarn_json.h"
#include "core/plan/ava_lv_sync.h"
#include "core/plan/lv_list.h"
#include "core/plan/lv_position_form.h"
#include "core/plan/lv_quantity_results.h"
#include "core/plan/lv_quantity_tools.h"
#include "core/plan/plan_export_options.h"
#include "core/plan/plan_metadata.h"
#include "core/plan/plan_open_request.h"
#include "core/plan/project_object_form.h"
#include "core/plan/room_metrics.h"
#include "core/quantities/finish_groups.h"
#include "core/util/zarn_time.h"
#include "planviewer/document/plan_viewer_state.h"

#include <QFlags>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;
struct RoomStampReview;
struct FileDialogRequest;

// The questions and dialogs the session's operations need; the page answers them with widgets,
// tests without a window. A session without a host takes every question as declined.
class PlanViewerSessionHost {
public:
    virtual ~PlanViewerSessionHost() = default;
    virtual void showSnack(const QString& text, int milliseconds) = 0;
    virtual void hideSnack() = 0;
    // A message with an action button for the given time, unless the action is pressed or the
    // message closed first; later messages do not wait for it. onAction runs on the press. A host
    // without such messages shows the text alone.
    virtual void showActionSnack(const QString& text, int milliseconds, const QString& actionLabel,
                                 std::function<void()> onAction)
    {
        (void)actionLabel, (void)onAction;
        showSnack(text, milliseconds);
    }
    // The name dialog of the tool chest under the title, starting from initialText: the text as
    // typed, none when cancelled.
    virtual std::optional<QString> askToolName(const QString& title, const QString& initialText)
    {
        (void)title, (void)initialText;
        return std::nullopt;
    }
    // The plan area takes the keyboard focus.
    virtual void focusPlanArea() = 0;
    virtual std::optional<QString> pickFile(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> saveFile(const FileDialogRequest& request) = 0;
    // A single line of text; none when cancelled.
    virtual std::optional<QString> askText(const QString& title, const QString& label, const QString& text) = 0;
    // The text of a text, note or callout markup, starting from startText; trimmed, none when cancelled.
    virtual std::optional<QString> askMarkupText(const QString& startText)
    {
        (void)startText;
        return std::nullopt;
    }
    // The inspector's text dialog under the title: the text as typed, an empty one too; none
    // when cancelled.
    virtual std::optional<QString> askMarkupTextEdit(const QString& title, const QString& startText)
    {
        (void)title, (void)startText;
        return std::nullopt;
    }
    // The real length of a calibration reference in metres; none when cancelled.
    virtual std::optional<double> askReferenceLengthMeters() = 0;
    // The denominator N of a local scale 1:N; none when cancelled.
    virtual std::optional<double> askLocalScaleDenominator() = 0;
    // A destructive action confirmed with "Löschen"; key names the dialog and its buttons.
    virtual bool confirmDelete(const QString& key, const QString& title, const QString& text) = 0;
    // A question confirmed by confirmLabel (a destructive button) or declined with "Abbrechen".
    virtual bool confirmAction(const QString& key, const QString& title, const QString& text,
                               const QString& confirmLabel)
    {
        (void)key, (void)title, (void)text, (void)confirmLabel;
        return false;
    }
    // The new name of a measurement, trimmed and not blank; none when cancelled.
    virtual std::optional<QString> askMeasurementName(const QString& currentName)
    {
        (void)currentName;
        return std::nullopt;
    }
    // The plan information dialog over the record's fields; none when cancelled.
    virtual std::optional<PlanMetadataInput> askPlanMetadata(const PlanMetadataInput& current)
    {
        (void)current;
        return std::nullopt;
    }
    // "PDF mit Markups exportieren", starting on start; none unless "Exportieren" was chosen.
    virtual std::optional<PlanExportOptions> askPlanExportOptions(const PlanExportOptions& start)
    {
        (void)start;
        return std::nullopt;
    }
    // The split view dialog over the open plans' names, starting on startIndex; "Split View
    // schließen" is offered only while shown. The chosen index, -1 to close the pane, none when
    // cancelled.
    virtual std::optional<int> askSplitView(const QStringList& planNames, int startIndex, bool shown)
    {
        (void)planNames, (void)startIndex, (void)shown;
        return std::nullopt;
    }
    // The LV position dialog, create or edit after the form's mode; the confirmed form, none when
    // cancelled.
    virtual std::optional<LvPositionForm> askLvPosition(const LvPositionForm& start)
    {
        (void)start;
        return std::nullopt;
    }
    // "Mengenwerkzeug bearbeiten" over the plan's LV positions; none when cancelled.
    virtual std::optional<QuantityToolEdit> askQuantityTool(const QuantityToolEdit& start,
                                                            const std::vector<LvPosition>& positions)
    {
        (void)start, (void)positions;
        return std::nullopt;
    }
    // The correction or deduction form over the plan's LV positions; none when cancelled.
    virtual std::optional<QuantityAdjustmentInput> askQuantityAdjustment(bool subtract,
                                                                         const std::vector<LvPosition>& positions)
    {
        (void)subtract, (void)positions;
        return std::nullopt;
    }
    // The performance book manager over the session's books; returns when it is closed.
    virtual void showPerformanceBookManager() {}
    // "Projektstandard", starting on the current country; none when cancelled.
    virtual std::optional<ProjectCountry> askProjectStandard(ProjectCountry current)
    {
        (void)current;
        return std::nullopt;
    }
    // "Projektbezeichnung": the trimmed, not blank name; none when cancelled.
    virtual std::optional<QString> askProjectName(const QString& current)
    {
        (void)current;
        return std::nullopt;
    }
    // "Revisionen verknüpfen" over the open plans' labels: the old and the new index, which
    // differ; none when cancelled.
    virtual std::optional<std::pair<int, int>> askRevisionLink(const QStringList& labels, int newIndex, int oldIndex)
    {
        (void)labels, (void)newIndex, (void)oldIndex;
        return std::nullopt;
    }
    // "Screenshot einer LV-Position zuordnen" over the positions: the chosen one's id, none when
    // cancelled.
    virtual std::optional<QString> askLvPositionForMarkup(const std::vector<LvPosition>& positions)
    {
        (void)positions;
        return std::nullopt;
    }
    // "Ausgewählte Mengen einer LV-Position zuordnen" over the positions: the chosen one's id,
    // QuantityTakeover::createChoice for "Neue LV-Position anlegen", none when cancelled.
    virtual std::optional<QString> askQuantityLvPosition(const std::vector<LvPosition>& positions)
    {
        (void)positions;
        return std::nullopt;
    }
    // The PDF area with all its layers as shown, one image pixel per logical pixel; none without
    // a shown plan.
    virtual std::optional<QImage> renderPlanArea() { return std::nullopt; }
    // The room dialog over room, "Raum anlegen" when isNew, else "Raum bearbeiten": true when
    // "Speichern" took the input, which is then written into room; false when it was closed
    // otherwise, room unchanged.
    virtual bool editRoom(ZarnRoom& room, bool isNew)
    {
        (void)room, (void)isNew;
        return false;
    }
    // "Raum mit mehreren LV-Positionen verknüpfen" over the room's metric cards, starting from
    // selection: the ticks when "Zuordnungen speichern" closed it; none for "Abbrechen" and Esc.
    virtual std::optional<RoomLvSelection> askRoomLvSelection(const RoomLvDialogContent& content,
                                                              const RoomLvSelection& selection)
    {
        (void)content, (void)selection;
        return std::nullopt;
    }
    // "Aufmaß nach Ausbau → LV" over the session; returns when it is closed.
    virtual void showRoomFinishDialog() {}
    // The review of the room stamps recognised on all pages: the ids of the candidates to take
    // (a copy of the selection); none when closed otherwise.
    virtual std::optional<QStringList> askRoomStampReview(const RoomStampReview& review)
    {
        (void)review;
        return std::nullopt;
    }
    // "Maßstab für diesen Plan" with one option per candidate denominator, in order: the one
    // chosen, none when closed otherwise.
    virtual std::optional<int> askTitleBlockScale(const QList<int>& candidates)
    {
        (void)candidates;
        return std::nullopt;
    }
    // "Türliste einlesen" over the door lists found in the project folder: the chosen path, ""
    // for "Andere Datei …", none when dismissed.
    virtual std::optional<QString> askDoorScheduleFile(const QStringList& files)
    {
        (void)files;
        return std::nullopt;
    }
    // The create or edit dialog of a defect, task or RFI over the plan's LV positions: the fields
    // when "Erstellen" or "Speichern" closed it, none otherwise.
    virtual std::optional<ProjectObjectForm> askProjectObject(const ProjectObjectForm& start,
                                                              const std::vector<LvPosition>& positions)
    {
        (void)start, (void)positions;
        return std::nullopt;
    }
    // "Kommentar hinzufügen": the trimmed text when "Hinzufügen" closed it, none otherwise.
    virtual std::optional<QString> askProjectObjectComment() { return std::nullopt; }
    // The entry dialog of one opening, starting on kind and, when given, the width: the new
    // opening (not placed, not yet added) when "Übernehmen" took valid input, none otherwise.
    virtual std::optional<RoomOpening> askRoomOpening(const QString& kind, const std::optional<double>& initialWidth)
    {
        (void)kind, (void)initialWidth;
        return std::nullopt;
    }
    // "Öffnungen · …" over the room with the id; returns when it is closed.
    virtual void showRoomOpenings(const QString& roomId) { (void)roomId; }
};

// The page's parameters, fixed for its lifetime.
struct PlanViewerParams {
    std::function<void()> onOpenInOwnWindow;
    std::optional<QString> initialPdfPath;
    std::optional<QString> initialPdfName;
    std::optional<QString> planProjectId;
    std::optional<QString> planId;
    std::optional<QString> revisionId;
    std::optional<QString> revisionLabel;
    QString projectId;
    // Asks the shell for a plan; calls back with the answer or none.
    std::function<void(std::function<void(std::optional<ProjectPlanOpenRequest>)>)> choosePlan;
    std::function<void(const QList<ProjectIssue>&)> onLivePlanIssues;
    // Neighbours that fill the stored document at load; without them nothing is merged.
    std::shared_ptr<PlanRoomContourSource> roomContours;
    std::shared_ptr<AvaLvSource> avaSource;
    // The panel of the acceptance protocols that recorded a plan object's mirrored issue, made by
    // the module that keeps them; without it the object's card shows none.
    std::function<QWidget*(const QString& projectId, const QString& planObjectId, QWidget* parent)> acceptanceSection;
};
