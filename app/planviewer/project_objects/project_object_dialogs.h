#pragma once

#include "core/plan/lv_position.h"
#include "core/plan/project_object_form.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QWidget;

// The dialogs of a defect, task or RFI on the plan. Modal over their context: Esc, "Abbrechen"
// and the window's close button cancel.
class ProjectObjectDialogs {
public:
    static constexpr int createWidth = 520;
    static constexpr int editWidth = 540;
    // The range of the date picker.
    static QDate firstDay() { return {2020, 1, 1}; }
    static QDate lastDay() { return {2100, 1, 1}; }

    using Result = std::shared_ptr<std::optional<ProjectObjectForm>>;

    // Type label + " erstellen" when start.isNew (title, description, company and person, trade,
    // priority, due date, LV position; "Erstellen"), else type label + " bearbeiten" (with status
    // and the due date's "Termin entfernen"; "Speichern"). The LV choice offers "Keine Zuordnung"
    // and the positions; a position id no longer among them shows "Keine Zuordnung". Not opened;
    // the confirmed fields go into `result`.
    static QDialog* make(QWidget* context, const ProjectObjectForm& start, const std::vector<LvPosition>& positions,
                         const Result& result);
    // Runs make()'s dialog: the fields as typed when "Erstellen" or "Speichern" closed it.
    static std::optional<ProjectObjectForm> ask(QWidget* context, const ProjectObjectForm& start,
                                                const std::vector<LvPosition>& positions);

    // "Kommentar hinzufügen" with one three-line field: its trimmed text after "Hinzufügen".
    static std::optional<QString> askComment(QWidget* context);

    // The calendar under the title from firstDay to lastDay, on `start` (today when invalid),
    // moved into the range: the day chosen with "Übernehmen"; none when cancelled.
    static std::optional<QDate> pickDate(QWidget* context, const QString& title, const QDate& start);
};
