/*
 * Runs the dialogs that change a plan: adding a revision, editing its fields and deleting it, plus
 * a share form that stores nothing. In the revision and edit dialogs the main button checks the
 * input and puts it into a shared `accepted` slot; the finished handler then looks the plan up
 * again, changes the workspace through store and saves. A slot still empty at that point means the
 * dialog was cancelled. Handlers hold a ShellGuard instead of the context and test it before they
 * touch the shell. Where a caller passes `done`, it runs after cancel and failure as well as after
 * a save.
 */
#include "shell/plans/shell_plans.h"

#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/domain/plan_lookups.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/plans/shell_plan_dialogs_internal.h"
#include "shell/shell_context.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

using namespace ShellPlanDialogs;

namespace {

// The entries of this list and the two below are the values a plan stores, not mere labels.
// Rewording one leaves plans that hold the old wording without a selected entry.
const QStringList disciplines = {QStringLiteral("Architektur"), QStringLiteral("Tragwerk"), QStringLiteral("Elektro"),
                                 QStringLiteral("Sanitär"),     QStringLiteral("Heizung"),  QStringLiteral("Lüftung")};
const QStringList planTypes = {QStringLiteral("Grundriss"), QStringLiteral("Schnitt"),        QStringLiteral("Ansicht"),
                               QStringLiteral("Detail"),    QStringLiteral("Situationsplan"), QStringLiteral("Schema"),
                               QStringLiteral("Sonstiges")};
const QStringList planStatuses = {QStringLiteral("In Bearbeitung"), QStringLiteral("Zur Prüfung"),
                                  QStringLiteral("Freigegeben"),    QStringLiteral("Gültig"),
                                  QStringLiteral("Ungültig"),       QStringLiteral("Archiviert")};

QString planLabel(const ProjectPlan& plan)
{
    return plan.number + QStringLiteral(" · ") + plan.title;
}

bool sameText(const QString& a, const QString& b)
{
    // Serves the duplicate checks: " b" and "B" count as the same revision. It only compares; the
    // stored spelling stays as typed.
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// A stored value outside the list shows no choice and stays unless another one is picked.
QComboBox* fixedChoice(const QString& name, const QStringList& options, const QString& value, QWidget* parent)
{
    // indexOf gives -1 for a value not in the list, which means no selection.
    return ZarnForm::choiceField(name, options, int(options.indexOf(value)), parent);
}

QString chosenText(const QComboBox* combo, const QString& stored)
{
    // The counterpart of fixedChoice: with nothing selected the stored value is handed back, so
    // saving other fields does not wipe a value the list does not know.
    return combo->currentIndex() >= 0 ? combo->currentText() : stored;
}

// ---- the edit dialog's working values

struct PlanEdit {
    // The texts are trimmed when Save is pressed, and an edit that reaches the finished handler
    // has a number and a title.
    QString number;
    QString title;
    QString description;
    QString discipline;
    QString planType;
    QString planStatus;
    // Optional because the combo boxes may show no choice; Save refuses the edit until both ids
    // are set.
    std::optional<QString> buildingId;
    std::optional<QString> levelId;
};

// The building and level the dialog starts with: the plan's own when the structure still has
// them, else the first building and its first level.
std::pair<std::optional<QString>, std::optional<QString>> startingPlace(const ProjectStructure& structure,
                                                                        const ProjectPlan& plan)
{
    const BuildingInfo* building = nullptr;
    for (const BuildingInfo& b : structure.buildings)
        if (plan.buildingId && b.id == *plan.buildingId)
            building = &b;
    // Covers a plan without a building as well as one whose building has been removed from the
    // structure.
    if (!building && !structure.buildings.isEmpty())
        building = &structure.buildings.first();
    // A structure without buildings leaves both combo boxes empty, and Save then asks for a
    // building and a level.
    if (!building)
        return {std::nullopt, plan.levelId};
    // The level is sought only within the building chosen above. If the plan's building is still
    // there but its level is gone, the result is that building with its first level.
    for (const LevelInfo& level : building->levels)
        if (plan.levelId && level.id == *plan.levelId)
            return {building->id, plan.levelId};
    if (building->levels.isEmpty())
        return {building->id, std::nullopt};
    return {building->id, building->levels.first().id};
}

void fillLevels(QComboBox* combo, const ProjectStructure& structure, const std::optional<QString>& buildingId,
                const std::optional<QString>& levelId)
{
    // clear and addItem change the current index; the blocker keeps those passing states from
    // being signalled.
    const QSignalBlocker block(combo);
    combo->clear();
    for (const BuildingInfo& building : structure.buildings)
        if (buildingId && building.id == *buildingId)
            for (const LevelInfo& level : building.levels)
                combo->addItem(level.name, level.id);
    // addItem selects the first entry of an empty combo box, so the index is set explicitly. It is
    // -1 without a level id, and also when findData does not find the id in this building.
    combo->setCurrentIndex(levelId ? combo->findData(*levelId) : -1);
}

// Runs a change of the workspace; a rule it breaks is told as the failed action.
bool store(ShellContext& context, const QString& action, const std::function<void()>& change)
{
    // The report has to happen inside the catch block, as std::current_exception is empty outside
    // it. The false result lets callers skip the save and the success message.
    try {
        change();
        return true;
    } catch (...) {
        ZarnFailure::report(action, std::current_exception(), context.failureSink());
        return false;
    }
}

} // namespace

void ShellPlans::addPlanRevision(ShellContext& context, const ProjectPlan& plan, std::function<void()> done)
{
    FileDialogRequest request;
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.fileType = QStringLiteral("PDF-Dateien");
    request.parent = context.dialogParent();
    // Taken before the file dialog opens, because the shell may close while the user is choosing.
    // The context may be used again only after the guard has been tested.
    const ShellGuard guard(context);
    const std::optional<QString> picked = FileDialogService::instance()->pickFile(request);
    // Cancelling, a blank path and a closed or hidden shell all end here, with `done` still
    // called. Trimming serves the test only; the path is kept as picked.
    if (!picked || picked->trimmed().isEmpty() || !guard || !guard->shown()) {
        finish(done);
        return;
    }
    const QString path = *picked;
    const QString fileName = QFileInfo(path).fileName();

    const ZarnDialogFrame d =
        planDialog(context, QStringLiteral("plans.revision"), QStringLiteral("Neue Revision hinzufügen"),
                   QStringLiteral("upload_file"), 520);
    d.addText(planLabel(plan), QStringLiteral("plans.revision.plan"),
              QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().text)));
    d.addText(fileName, QStringLiteral("plans.revision.file"), QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    QLineEdit* label =
        ZarnForm::lineField(QStringLiteral("plans.revision.label"), {}, QStringLiteral("z. B. B"), d.dialog);
    // Today's date is a suggestion. The text is not parsed as a date, so other wording or an empty
    // field is accepted and stored.
    QLineEdit* date = ZarnForm::lineField(QStringLiteral("plans.revision.date"),
                                          ZarnClock::today().toString(QStringLiteral("dd.MM.yyyy")), {}, d.dialog);
    d.content->addLayout(
        ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Revision / Index *"), label, d.dialog), 1},
                           {ZarnForm::labelled(QStringLiteral("Plandatum / Stand"), date, d.dialog), 1}}));
    QPushButton* create = addCancelAndMain(d, QStringLiteral("plans.revision"), QStringLiteral("Revision anlegen"),
                                           QStringLiteral("plans.revision.create"), QStringLiteral("add"));

    // `plan` is a reference that may not last until the handlers run, so they get copies of what
    // they need.
    const QString projectId = plan.projectId;
    const QString planId = plan.planId;
    const QList<PlanRevision> knownRevisions = plan.revisions;
    // Shared by the two handlers below: the button fills it, the finished handler reads it.
    auto accepted = std::make_shared<std::optional<std::pair<QString, QString>>>();
    QObject::connect(create, &QPushButton::clicked, d.dialog,
                     [d, guard, projectId, planId, knownRevisions, label, date, accepted] {
                         const QString text = label->text().trimmed();
                         if (text.isEmpty()) {
                             d.showError(QStringLiteral("Revision / Index ist erforderlich."));
                             return;
                         }
                         // The plan is fetched again at the click, so a revision added while the
                         // dialog was open counts as a duplicate too. If the plan or the shell is
                         // gone, the copy taken at the start is compared instead.
                         const ProjectPlan* live = guard ? findPlan(*guard, projectId, planId) : nullptr;
                         for (const PlanRevision& existing : live ? live->revisions : knownRevisions)
                             if (sameText(existing.revision, text)) {
                                 // The dialog stays open with its input, so the label can be
                                 // corrected.
                                 d.showError(QStringLiteral("Diese Revision ist bereits vorhanden."));
                                 return;
                             }
                         *accepted = std::pair(text, date->text().trimmed());
                         // accept() emits finished, whose handler reads `accepted`, so the values
                         // have to be in place before this call.
                         d.dialog->accept();
                     });
    QObject::connect(d.dialog, &QDialog::finished, d.dialog,
                     [guard, projectId, planId, path, fileName, accepted, done] {
                         // Tested from left to right: the slot is filled, the shell lives, the
                         // shell is shown. Only then is the plan looked up, and it may have been
                         // removed in the meantime, which ends like a cancel.
                         const ProjectPlan* target =
                             *accepted && guard && guard->shown() ? findPlan(*guard, projectId, planId) : nullptr;
                         if (!target) {
                             finish(done);
                             return;
                         }
                         // Copied for the message, because `target` points at the workspace's plan
                         // and addRevision may change or move that record.
                         const QString number = target->number;
                         const auto& [revisionLabel, revisionDate] = **accepted;
                         PlanRevision added;
                         // The plan id plus a unique number: plan "p7" gets "p7-" followed by that
                         // number, so two revisions of one plan do not share an id.
                         added.id = planId + QLatin1Char('-') + QString::number(ZarnIdFactory::uniqueMicros());
                         added.revision = revisionLabel;
                         added.date = revisionDate;
                         added.status = QStringLiteral("Aktuell");
                         added.isCurrent = true;
                         // The revision refers to the PDF where it was picked; this code makes no
                         // copy of it.
                         added.localPath = path;
                         added.fileName = fileName;
                         if (!store(*guard, QStringLiteral("Revision anlegen"),
                                    [&] { guard->workspace().addRevision(projectId, planId, added, true); })) {
                             // store has already reported the failure, so all that is left is to
                             // tell the caller that the dialog is over.
                             finish(done);
                             return;
                         }
                         saveThenTell(*guard,
                                      number + QStringLiteral(" · Revision ") + revisionLabel +
                                          QStringLiteral(" wurde als aktuelle Revision angelegt."),
                                      done);
                     });
    d.open();
    label->setFocus();
}

void ShellPlans::showEditPlanDialog(ShellContext& context, const ProjectPlan& plan, std::function<void()> done)
{
    // A copy: the structure may change while the dialog is open.
    const ProjectStructure structure = structureOf(context, plan.projectId);
    const auto [startBuilding, startLevel] = startingPlace(structure, plan);
    // A plan without a discipline opens as "Architektur" and is saved with it unless another one
    // is picked, even if only the title was edited.
    const QString discipline = plan.discipline.isEmpty() ? QStringLiteral("Architektur") : plan.discipline;

    const ZarnDialogFrame d = planDialog(context, QStringLiteral("plans.edit"), QStringLiteral("Plan bearbeiten"),
                                         QStringLiteral("edit"), 720);
    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(12);

    QLineEdit* number = ZarnForm::lineField(QStringLiteral("plans.edit.number"), plan.number, {}, form);
    QLineEdit* title = ZarnForm::lineField(QStringLiteral("plans.edit.title"), plan.title, {}, form);
    rows->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Plan-Nr. *"), number, form), 1},
                                       {ZarnForm::labelled(QStringLiteral("Planbezeichnung *"), title, form), 2}}));

    QComboBox* disciplineField = fixedChoice(QStringLiteral("plans.edit.discipline"), disciplines, discipline, form);
    QComboBox* typeField = fixedChoice(QStringLiteral("plans.edit.planType"), planTypes, plan.planType, form);
    QComboBox* statusField = fixedChoice(QStringLiteral("plans.edit.planStatus"), planStatuses, plan.planStatus, form);
    rows->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Gewerk"), disciplineField, form), 1},
                                       {ZarnForm::labelled(QStringLiteral("Planart"), typeField, form), 1},
                                       {ZarnForm::labelled(QStringLiteral("Planstatus"), statusField, form), 1}}));

    auto* buildingField = new QComboBox(form);
    buildingField->setObjectName(QStringLiteral("plans.edit.building"));
    for (const BuildingInfo& building : structure.buildings)
        buildingField->addItem(building.name, building.id);
    // -1 leaves the field without a choice when the structure has no building.
    buildingField->setCurrentIndex(startBuilding ? buildingField->findData(*startBuilding) : -1);
    auto* levelField = new QComboBox(form);
    levelField->setObjectName(QStringLiteral("plans.edit.level"));
    // Filled before the signal below is connected, so the plan's own level stays selected when the
    // dialog opens.
    fillLevels(levelField, structure, startBuilding, startLevel);
    rows->addLayout(
        ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Gebäude / Objekt *"), buildingField, form), 1},
                           {ZarnForm::labelled(QStringLiteral("Geschoss *"), levelField, form), 1}}));
    // The lambda keeps its own copy of the structure, because it runs after this function's local
    // one is gone.
    QObject::connect(buildingField, &QComboBox::currentIndexChanged, levelField,
                     [levelField, buildingField, structure] {
                         // Another building starts at its first level.
                         fillLevels(levelField, structure, chosenId(buildingField), std::nullopt);
                         // fillLevels was given no level and leaves the index at -1. A building
                         // without levels stays there, and Save then refuses the edit.
                         levelField->setCurrentIndex(levelField->count() > 0 ? 0 : -1);
                     });

    auto* description = new QPlainTextEdit(plan.description, form);
    description->setObjectName(QStringLiteral("plans.edit.description"));
    // Tab moves on to the next field instead of typing a tab into the description.
    description->setTabChangesFocus(true);
    // Room for three lines in the field's own font plus a fixed 18 pixels; longer text scrolls
    // inside the field.
    description->setFixedHeight(description->fontMetrics().lineSpacing() * 3 + 18);
    rows->addWidget(ZarnForm::labelled(QStringLiteral("Beschreibung / Bemerkung"), description, form));
    rows->addStretch(1);
    QScrollArea* scroll = ZarnForm::scrollingForm(form, d.dialog);
    d.content->addWidget(scroll, 1);

    d.addText(QStringLiteral("Die PDF-Datei wird hier nicht überschrieben. Für eine neue PDF bitte „Neue Revision "
                             "hinzufügen“ verwenden."),
              QStringLiteral("plans.edit.hint"),
              QStringLiteral("color: %1; font-size: 11px;").arg(css(zarn().textMuted)));
    QPushButton* save = addCancelAndMain(d, QStringLiteral("plans.edit"), QStringLiteral("Speichern"),
                                         QStringLiteral("plans.edit.save"), QStringLiteral("save"));

    const ShellGuard guard(context);
    // The handlers need the plan's ids and its stored choices after `plan` may be gone.
    const ProjectPlan original = plan;
    auto accepted = std::make_shared<std::optional<PlanEdit>>();
    // Captures by value: the widget pointers, the guard and the shared slot. The dialog is the
    // connection's context, so the handler is disconnected when the dialog goes.
    QObject::connect(save, &QPushButton::clicked, d.dialog, [=] {
        PlanEdit edit{number->text().trimmed(),
                      title->text().trimmed(),
                      description->toPlainText().trimmed(),
                      chosenText(disciplineField, discipline),
                      chosenText(typeField, original.planType),
                      chosenText(statusField, original.planStatus),
                      chosenId(buildingField),
                      chosenId(levelField)};
        if (edit.number.isEmpty() || edit.title.isEmpty() || !edit.buildingId || !edit.levelId) {
            d.showError(QStringLiteral("Plan-Nr., Bezeichnung, Gebäude und Geschoss sind Pflichtfelder."));
            return;
        }
        // The number must be unique within the project: "a-101 " clashes with "A-101", while the
        // same number in another project is fine. The plan itself is passed over, so saving it
        // with its number unchanged works. Without a shell the check is skipped, and the finished
        // handler then drops the edit.
        if (guard)
            for (const ProjectPlan& other : guard->workspace().plans())
                if (other.projectId == original.projectId && other.planId != original.planId &&
                    sameText(other.number, edit.number)) {
                    d.showError(QStringLiteral("Diese Plan-Nr. ist im Projekt bereits vorhanden."));
                    return;
                }
        *accepted = std::move(edit);
        d.dialog->accept();
    });
    QObject::connect(d.dialog, &QDialog::finished, d.dialog, [guard, original, accepted, done] {
        // The same path as for a new revision: cancel, a closed shell or a plan removed in the
        // meantime changes nothing and still calls `done`.
        const ProjectPlan* target =
            *accepted && guard && guard->shown() ? findPlan(*guard, original.projectId, original.planId) : nullptr;
        if (!target) {
            finish(done);
            return;
        }
        const PlanEdit& edit = **accepted;
        ShellContext& s = *guard;
        // Read from the workspace rather than the dialog's copy, so a building or level renamed
        // while the dialog was open is stored with its present name.
        const QList<ProjectStructure>& structures = s.workspace().structures();
        const BuildingInfo* building = PlanLookups::buildingById(structures, original.projectId, edit.buildingId);
        const LevelInfo* level = PlanLookups::levelById(structures, original.projectId, edit.buildingId, edit.levelId);
        // Based on the plan as it is now, not on `original`: what changed meanwhile in fields this
        // dialog does not edit, such as a new revision, is kept.
        ProjectPlan updated = *target;
        updated.number = edit.number;
        updated.title = edit.title;
        updated.description = edit.description;
        updated.discipline = edit.discipline;
        updated.planType = edit.planType;
        updated.planStatus = edit.planStatus;
        updated.buildingId = edit.buildingId;
        updated.levelId = edit.levelId;
        // A plan holds the names beside the ids, so both have to change together. The lookup gives
        // null for a building that no longer exists, and the name is then left alone.
        if (building)
            updated.building = building->name;
        if (level)
            updated.floor = level->name;
        if (!store(s, QStringLiteral("Plan speichern"), [&] { s.workspace().updatePlan(updated); })) {
            finish(done);
            return;
        }
        saveThenTell(s, edit.number + QStringLiteral(" wurde aktualisiert."), done);
    });

    // As tall as the form, as far as the window allows; beyond that the form scrolls. The error
    // line then makes the dialog taller rather than the form lower.
    d.dialog->ensurePolished();
    // The height of everything except the scroll area: a dialog hint of 500 with a scroll hint of
    // 300 leaves 200.
    const int chrome = d.dialog->sizeHint().height() - scroll->sizeHint().height();
    QWidget* over = context.dialogParent();
    // Keeps 80 pixels of the window free around the dialog; without a parent window a height of
    // 900 is assumed.
    const int available = over ? over->window()->height() - 80 : 900;
    // With a form of 700, a window of 800 and 200 around the form, 520 is the limit (800 - 80 -
    // 200), so the form scrolls. A form of 400 gets its full 400. In a window of 300 the sum would
    // be 20, and the lower bound of 160 applies.
    scroll->setMinimumHeight(std::max(160, std::min(form->sizeHint().height(), available - chrome)));
    d.open();
    number->setFocus();
}

void ShellPlans::deletePlan(ShellContext& context, const ProjectPlan& plan, std::function<void()> done)
{
    auto* box = new QMessageBox(context.dialogParent());
    box->setObjectName(QStringLiteral("plans.delete.dialog"));
    // open() below returns at once, so the box has to delete itself when it closes instead of
    // staying with its parent.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Plan löschen?"));
    box->setText(QStringLiteral("Plan löschen?"));
    box->setInformativeText(planLabel(plan) +
                            QStringLiteral("\n\nDer Plan und seine Revisionszuordnungen werden aus ZARNOVA entfernt. "
                                           "Die PDF-Dateien auf dem Datenträger werden nicht gelöscht."));
    box->setIconPixmap(
        ZarnIcons::pixmap(QStringLiteral("delete"), 32, zarn().danger.toQColor(), box->devicePixelRatioF()));
    QPushButton* cancel = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("plans.delete.cancel"));
    QPushButton* confirm = box->addButton(QStringLiteral("Plan löschen"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("plans.delete.confirm"));
    confirm->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; }").arg(css(zarn().danger)));
    // Return and Escape both lead to cancel, so deleting takes a deliberate choice of the other
    // button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);

    const ShellGuard guard(context);
    // The ids are copied because the answer comes after this function has returned.
    const QString projectId = plan.projectId;
    const QString planId = plan.planId;
    QObject::connect(box, &QDialog::finished, box, [box, confirm, guard, projectId, planId, done] {
        // With custom buttons the number that finished carries has no fixed meaning, so the
        // clicked button decides.
        if (box->clickedButton() != confirm || !guard || !guard->shown()) {
            finish(done);
            return;
        }
        ShellContext& s = *guard;
        // The viewer must not keep showing a plan that is gone.
        const ShellPlansState* plans = s.findModuleState<ShellPlansState>();
        // Worked out before the viewer is closed, because closing it may clear this state and the
        // answer is needed again below.
        const bool shown = plans && plans->viewerPlan && plans->viewerPlan->planId == planId;
        if (shown)
            closeViewer(s);
        // The plan may have been removed while the question was open. There is then nothing to
        // remove and no redraw from that, so a viewer that was just closed needs its own.
        if (s.workspace().findPlan(projectId, planId))
            s.workspace().removePlan(projectId, planId); // the one redraw
        else if (shown)
            s.redraw();
        // The empty message means a successful deletion is saved without a notice.
        saveThenTell(s, {}, done);
    });
    box->open();
}

void ShellPlans::showShareDialog(ShellContext& context, const ProjectPlan& plan)
{
    const ZarnDialogFrame d =
        planDialog(context, QStringLiteral("plans.share"), QStringLiteral("Plan teilen"), QStringLiteral("share"), 520);
    d.addText(planLabel(plan), QStringLiteral("plans.share.plan"),
              QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().text)));
    d.addText(QStringLiteral("Die Freigabe ist für Verteiler, Weblink und QR-Code vorbereitet. Rechte und Cloud-Link "
                             "werden im nächsten Cloud/Benutzer-Block angebunden."),
              QStringLiteral("plans.share.text"), QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    d.content->addWidget(
        ZarnForm::labelled(QStringLiteral("Verteiler / Empfänger"),
                           ZarnForm::lineField(QStringLiteral("plans.share.recipients"), {},
                                               QStringLiteral("z. B. Architektur, Unternehmer, Bauherr"), d.dialog),
                           d.dialog));
    // The recipients are neither kept nor sent yet: the main button closes and says so.
    QPushButton* prepare = addCancelAndMain(d, QStringLiteral("plans.share"), QStringLiteral("Freigabe vorbereiten"),
                                            QStringLiteral("plans.share.prepare"), {});
    const ShellGuard guard(context);
    // Takes the dialog pointer and a copy of the number, as `plan` may be gone by the time of the
    // click. There is no finished handler here: cancelling leaves no trace, and nothing is written
    // to the workspace.
    QObject::connect(prepare, &QPushButton::clicked, d.dialog, [dialog = d.dialog, guard, number = plan.number] {
        // Closes first, so the notice appears over the shell and not behind an open dialog.
        dialog->accept();
        if (guard && guard->shown())
            guard->showSnack(number + QStringLiteral(" wurde nicht geteilt: Rechte und Cloud-Link sind noch nicht "
                                                     "angebunden."));
    });
    d.open();
}
