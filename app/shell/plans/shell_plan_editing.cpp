#include "shell/plans/shell_plans.h"

#include "core/domain/id_factory.h"
#include "core/platform/file_dialog_service.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "shell/plans/shell_plan_dialogs_internal.h"
#include "shell/zarnova_shell.h"

#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

using namespace ShellPlanDialogs;

namespace {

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
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// A stored value outside the list shows no choice and stays unless another one is picked.
QComboBox* fixedChoice(const QString& name, const QStringList& options, const QString& value, QWidget* parent)
{
    return ZarnForm::choiceField(name, options, int(options.indexOf(value)), parent);
}

QString chosenText(const QComboBox* combo, const QString& stored)
{
    return combo->currentIndex() >= 0 ? combo->currentText() : stored;
}

// ---- the edit dialog's working values

struct PlanEdit {
    QString number;
    QString title;
    QString description;
    QString discipline;
    QString planType;
    QString planStatus;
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
    if (!building && !structure.buildings.isEmpty())
        building = &structure.buildings.first();
    if (!building)
        return {std::nullopt, plan.levelId};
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
    const QSignalBlocker block(combo);
    combo->clear();
    for (const BuildingInfo& building : structure.buildings)
        if (buildingId && building.id == *buildingId)
            for (const LevelInfo& level : building.levels)
                combo->addItem(level.name, level.id);
    combo->setCurrentIndex(levelId ? combo->findData(*levelId) : -1);
}

} // namespace

void ShellPlans::addPlanRevision(ZarnovaShellState& state, const ProjectPlan& plan, std::function<void()> done)
{
    FileDialogRequest request;
    request.allowedExtensions = {QStringLiteral("pdf")};
    request.fileType = QStringLiteral("PDF-Dateien");
    request.parent = state.shellWidget();
    const QPointer<ZarnovaShellState> guard(&state);
    const std::optional<QString> picked = FileDialogService::instance()->pickFile(request);
    if (!picked || picked->trimmed().isEmpty() || !guard || !guard->shown()) {
        finish(done);
        return;
    }
    const QString path = *picked;
    const QString fileName = QFileInfo(path).fileName();

    const ZarnDialogFrame d =
        planDialog(state, QStringLiteral("plans.revision"), QStringLiteral("Neue Revision hinzufügen"),
                   QStringLiteral("upload_file"), 520);
    d.addText(planLabel(plan), QStringLiteral("plans.revision.plan"),
              QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().text)));
    d.addText(fileName, QStringLiteral("plans.revision.file"), QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    QLineEdit* label =
        ZarnForm::lineField(QStringLiteral("plans.revision.label"), {}, QStringLiteral("z. B. B"), d.dialog);
    QLineEdit* date = ZarnForm::lineField(QStringLiteral("plans.revision.date"),
                                          QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")), {}, d.dialog);
    d.content->addLayout(
        ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Revision / Index *"), label, d.dialog), 1},
                           {ZarnForm::labelled(QStringLiteral("Plandatum / Stand"), date, d.dialog), 1}}));
    QPushButton* create = addCancelAndMain(d, QStringLiteral("plans.revision"), QStringLiteral("Revision anlegen"),
                                           QStringLiteral("plans.revision.create"), QStringLiteral("add"));

    const QString projectId = plan.projectId;
    const QString planId = plan.planId;
    const QList<PlanRevision> knownRevisions = plan.revisions;
    auto accepted = std::make_shared<std::optional<std::pair<QString, QString>>>();
    QObject::connect(create, &QPushButton::clicked, d.dialog,
                     [d, guard, projectId, planId, knownRevisions, label, date, accepted] {
                         const QString text = label->text().trimmed();
                         if (text.isEmpty()) {
                             d.showError(QStringLiteral("Revision / Index ist erforderlich."));
                             return;
                         }
                         const ProjectPlan* live = guard ? findPlan(*guard, projectId, planId) : nullptr;
                         for (const PlanRevision& existing : live ? live->revisions : knownRevisions)
                             if (sameText(existing.revision, text)) {
                                 d.showError(QStringLiteral("Diese Revision ist bereits vorhanden."));
                                 return;
                             }
                         *accepted = std::pair(text, date->text().trimmed());
                         d.dialog->accept();
                     });
    QObject::connect(
        d.dialog, &QDialog::finished, d.dialog, [guard, projectId, planId, path, fileName, accepted, done] {
            ProjectPlan* target = *accepted && guard && guard->shown() ? findPlan(*guard, projectId, planId) : nullptr;
            if (!target) {
                finish(done);
                return;
            }
            const auto& [revisionLabel, revisionDate] = **accepted;
            PlanRevision added;
            added.id = planId + QLatin1Char('-') + QString::number(ZarnIdFactory::uniqueMicros());
            added.revision = revisionLabel;
            added.date = revisionDate;
            added.status = QStringLiteral("Aktuell");
            added.isCurrent = true;
            added.localPath = path;
            added.fileName = fileName;
            guard->redraw([&] { addCurrentRevision(*target, added); });
            saveThenTell(*guard,
                         target->number + QStringLiteral(" · Revision ") + revisionLabel +
                             QStringLiteral(" wurde als aktuelle Revision angelegt."),
                         done);
        });
    d.open();
    label->setFocus();
}

void ShellPlans::showEditPlanDialog(ZarnovaShellState& state, const ProjectPlan& plan, std::function<void()> done)
{
    // A copy: the structure list may grow while the dialog is open.
    const ProjectStructure structure = state.structureFor(plan.projectId);
    const auto [startBuilding, startLevel] = startingPlace(structure, plan);
    const QString discipline = plan.discipline.isEmpty() ? QStringLiteral("Architektur") : plan.discipline;

    const ZarnDialogFrame d =
        planDialog(state, QStringLiteral("plans.edit"), QStringLiteral("Plan bearbeiten"), QStringLiteral("edit"), 720);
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
    buildingField->setCurrentIndex(startBuilding ? buildingField->findData(*startBuilding) : -1);
    auto* levelField = new QComboBox(form);
    levelField->setObjectName(QStringLiteral("plans.edit.level"));
    fillLevels(levelField, structure, startBuilding, startLevel);
    rows->addLayout(
        ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Gebäude / Objekt *"), buildingField, form), 1},
                           {ZarnForm::labelled(QStringLiteral("Geschoss *"), levelField, form), 1}}));
    QObject::connect(buildingField, &QComboBox::currentIndexChanged, levelField,
                     [levelField, buildingField, structure] {
                         // Another building starts at its first level.
                         fillLevels(levelField, structure, chosenId(buildingField), std::nullopt);
                         levelField->setCurrentIndex(levelField->count() > 0 ? 0 : -1);
                     });

    auto* description = new QPlainTextEdit(plan.description, form);
    description->setObjectName(QStringLiteral("plans.edit.description"));
    description->setTabChangesFocus(true);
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

    const QPointer<ZarnovaShellState> guard(&state);
    const ProjectPlan original = plan;
    auto accepted = std::make_shared<std::optional<PlanEdit>>();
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
        if (guard)
            for (const ProjectPlan& other : guard->plans)
                if (other.projectId == original.projectId && other.planId != original.planId &&
                    sameText(other.number, edit.number)) {
                    d.showError(QStringLiteral("Diese Plan-Nr. ist im Projekt bereits vorhanden."));
                    return;
                }
        *accepted = std::move(edit);
        d.dialog->accept();
    });
    QObject::connect(d.dialog, &QDialog::finished, d.dialog, [guard, original, accepted, done] {
        ProjectPlan* target =
            *accepted && guard && guard->shown() ? findPlan(*guard, original.projectId, original.planId) : nullptr;
        if (!target) {
            finish(done);
            return;
        }
        const PlanEdit& edit = **accepted;
        ZarnovaShellState& s = *guard;
        const BuildingInfo* building = buildingById(s, original.projectId, edit.buildingId);
        const LevelInfo* level = levelById(s, original.projectId, edit.buildingId, edit.levelId);
        const std::optional<QString> buildingName = building ? std::optional(building->name) : std::nullopt;
        const std::optional<QString> levelName = level ? std::optional(level->name) : std::nullopt;
        target = findPlan(s, original.projectId, original.planId);
        s.redraw([&] {
            target->number = edit.number;
            target->title = edit.title;
            target->description = edit.description;
            target->discipline = edit.discipline;
            target->planType = edit.planType;
            target->planStatus = edit.planStatus;
            target->buildingId = edit.buildingId;
            target->levelId = edit.levelId;
            target->building = buildingName.value_or(target->building);
            target->floor = levelName.value_or(target->floor);
        });
        saveThenTell(s, edit.number + QStringLiteral(" wurde aktualisiert."), done);
    });

    // As tall as the form, as far as the window allows; beyond that the form scrolls. The error
    // line then makes the dialog taller rather than the form lower.
    d.dialog->ensurePolished();
    const int chrome = d.dialog->sizeHint().height() - scroll->sizeHint().height();
    const int available = state.shellWidget() ? state.shellWidget()->window()->height() - 80 : 900;
    scroll->setMinimumHeight(std::max(160, std::min(form->sizeHint().height(), available - chrome)));
    d.open();
    number->setFocus();
}

void ShellPlans::deletePlan(ZarnovaShellState& state, const ProjectPlan& plan, std::function<void()> done)
{
    auto* box = new QMessageBox(state.shellWidget());
    box->setObjectName(QStringLiteral("plans.delete.dialog"));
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
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);

    const QPointer<ZarnovaShellState> guard(&state);
    const QString projectId = plan.projectId;
    const QString planId = plan.planId;
    QObject::connect(box, &QDialog::finished, box, [box, confirm, guard, projectId, planId, done] {
        if (box->clickedButton() != confirm || !guard || !guard->shown()) {
            finish(done);
            return;
        }
        ZarnovaShellState& s = *guard;
        s.redraw([&] {
            s.plans.removeIf([&](const ProjectPlan& p) { return p.projectId == projectId && p.planId == planId; });
            // The viewer must not keep showing a plan that is gone.
            if (const auto* plans = s.findModuleState<ShellPlansState>();
                plans && plans->viewerPlan && plans->viewerPlan->planId == planId)
                closeViewer(s);
        });
        saveThenTell(s, {}, done);
    });
    box->open();
}

void ShellPlans::showShareDialog(ZarnovaShellState& state, const ProjectPlan& plan)
{
    const ZarnDialogFrame d =
        planDialog(state, QStringLiteral("plans.share"), QStringLiteral("Plan teilen"), QStringLiteral("share"), 520);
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
    // The recipients are neither kept nor sent: both buttons only close.
    QPushButton* prepare = addCancelAndMain(d, QStringLiteral("plans.share"), QStringLiteral("Freigabe vorbereiten"),
                                            QStringLiteral("plans.share.prepare"), {});
    QObject::connect(prepare, &QPushButton::clicked, d.dialog, &QDialog::accept);
    d.open();
}
