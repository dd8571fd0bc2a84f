/*
 * Turns the room stamps read from a project's plans into one room book, shows it in a searchable
 * dialog and, on request, writes it into the project's building structure. showRoomBook loads the
 * stored readings on a worker; collectRoomBook then picks the usable plans and has RoomBook::build
 * merge them for the dialog. The apply button leads through applyRoomBook to applyToStructure,
 * which finds or creates building, level and room for an entry before the workspace saves. The
 * dialog's callbacks share one RoomBookDialog, and after asynchronous work the shell guard has to
 * be tested before the shell is used.
 */
#include "shell/plans/shell_room_book.h"

#include "core/assistant/project_question.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/domain/id_factory.h"
#include "core/format/zarn_format.h"
#include "core/plans/plan_file_name.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/plans/shell_plans.h"
#include "shell/shell_context.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

namespace {

// What is left of a floor plan title once house, storeys and the word "Grundriss" are gone; a
// title with nothing else names exactly one floor.
const QRegularExpression
    titleNoise(QStringLiteral("haus\\s*[a-z]\\b|\\d+\\.?\\s*|ober|unter|erd|dach|geschoss|grundriss|und|&|[^a-zäöüß]"));
// The letter must stand alone after "Haus": "Haus B, Nord" gives B, while "Haus 12" and "Rathaus
// B" do not match.
const QRegularExpression houseWord(QStringLiteral("\\bhaus\\s*([a-z])\\b"), QRegularExpression::CaseInsensitiveOption);

// Joins the kind and a number from the id factory, in the form "room-<number>".
QString newId(const char* kind)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(ZarnIdFactory::uniqueMicros());
}

// Finds the building by comparing both its code and its name with "B" and "Haus B", so it does not
// matter which field holds which form; the first match wins. Otherwise it appends a building and
// raises `created`. The returned reference points into structure.buildings, so it must not be kept
// across a later append to that list.
BuildingInfo& buildingFor(ProjectStructure& structure, const QString& house, int& created)
{
    const QString byCode = PlanFileName::normalizeName(house);
    const QString byName = PlanFileName::normalizeName(QStringLiteral("Haus ") + house);
    for (BuildingInfo& building : structure.buildings) {
        const QString code = PlanFileName::normalizeName(building.code);
        const QString name = PlanFileName::normalizeName(building.name);
        if (code == byCode || code == byName || name == byCode || name == byName)
            return building;
    }
    ++created;
    // For house B the new building carries "B" and "Haus B". The search above accepts both, so the
    // next entry of the same house finds this building instead of adding another.
    structure.buildings.append(BuildingInfo(newId("building"), house, QStringLiteral("Haus ") + house));
    return structure.buildings.last();
}

// `level` is compared as it stands with the normalized name and code, so it is expected in
// normLevel's form already. The plain name comparison also finds a level that was created here
// under exactly this text. The reference is valid until building.levels grows.
LevelInfo& levelFor(BuildingInfo& building, const QString& level, int& created)
{
    const QString byName = PlanFileName::normalizeName(level);
    for (LevelInfo& candidate : building.levels)
        if (ProjectQuestion::normLevel(candidate.name) == level ||
            ProjectQuestion::normLevel(candidate.code) == level ||
            PlanFileName::normalizeName(candidate.name) == byName)
            return candidate;
    ++created;
    building.levels.append(LevelInfo(newId("level"), level, level));
    return building.levels.last();
}

// Merges one entry into the level, matching rooms by normalized number. An existing room keeps its
// id, its number and each value the entry leaves empty, apart from the area, which is always taken
// from the entry.
void writeRoom(LevelInfo& level, const RoomBookEntry& entry, RoomBookApplyCounts& counts)
{
    const QString number = PlanFileName::normalizeName(entry.number);
    RoomInfo* room = nullptr;
    for (RoomInfo& candidate : level.rooms)
        if (PlanFileName::normalizeName(candidate.number) == number) {
            room = &candidate;
            break;
        }
    if (room) {
        // Counts each matched room, even when the entry changes none of its values.
        ++counts.completedRooms;
        // A name is replaced only while it is blank or merely repeats the room number, which is
        // what a new room without a name gets below. A room "B-U101" named "B-U101" can thus
        // become "Lager" later, but a name someone has entered stays.
        const QString own = room->name.trimmed();
        if ((own.isEmpty() || own == room->number) && !entry.name.isEmpty())
            room->name = entry.name;
    } else {
        ++counts.newRooms;
        RoomInfo fresh;
        fresh.id = newId("room");
        fresh.number = entry.number;
        // The number stands in for a missing name; the check above recognises this and lets a
        // later room book fill in the real one.
        fresh.name = entry.name.isEmpty() ? entry.number : entry.name;
        level.rooms.append(fresh);
        // Taken after the append, because `room` has to point at the list's own element and not at
        // the local copy; the assignments below would otherwise be lost.
        room = &level.rooms.last();
    }
    // The one value written without a condition: the book's area replaces whatever the structure
    // held.
    room->area = entry.area;
    if (entry.clearHeight)
        room->height = entry.clearHeight;
    if (!entry.wallFinish.isEmpty())
        room->wall = entry.wallFinish;
    if (!entry.ceilingFinish.isEmpty())
        room->ceiling = entry.ceilingFinish;
    if (!entry.floorFinish.isEmpty())
        room->floor = entry.floorFinish;
}

// Ends with a semicolon so that callers can append further style declarations.
QString muted()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

// The fixed widths of the columns after RAUM, so the heads line up with the rows below them.
constexpr int numberWidth = 96;
constexpr int areaWidth = 108;
constexpr int heightWidth = 64;
constexpr int finishWidth = 120;
constexpr int planWidth = 190;

// One line of the table: NR., RAUM, NGF, L.RH, WAND, DECKE, BODEN, PLAN.
QHBoxLayout* tableLine(QWidget* row)
{
    auto* line = new QHBoxLayout(row);
    // Head and entry rows both take their margins and spacing from here; different values in one
    // of them would shift its columns against the other.
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(10);
    return line;
}

// A cell wrapped at its fixed width; width 0 is the RAUM column, which takes the rest.
QLabel* addCell(QHBoxLayout* line, QWidget* row, const QString& text, int width, const QString& name = {})
{
    auto* label = new QLabel(text, row);
    label->setObjectName(name);
    label->setWordWrap(true);
    if (width > 0)
        label->setFixedWidth(width);
    line->addWidget(label, width == 0 ? 1 : 0);
    return label;
}

QWidget* headRow()
{
    auto* row = new QWidget;
    QHBoxLayout* line = tableLine(row);
    const QString style = muted() + QStringLiteral(" font-size: 11px; font-weight: 700;");
    // The order and widths must match the cells entryRow adds, since nothing else ties a head to
    // its column.
    const std::pair<const char*, int> heads[] = {{"NR.", numberWidth},   {"RAUM", 0},           {"NGF", areaWidth},
                                                 {"L.RH", heightWidth},  {"WAND", finishWidth}, {"DECKE", finishWidth},
                                                 {"BODEN", finishWidth}, {"PLAN", planWidth}};
    for (const auto& [text, width] : heads)
        addCell(line, row, QString::fromLatin1(text), width)->setStyleSheet(style);
    return row;
}

// Builds the cells in headRow's order. A missing name or height shows as a dash, while missing
// finishes stay blank.
QWidget* entryRow(const RoomBookEntry& entry, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("roomBook.row.") + entry.number);
    QHBoxLayout* line = tableLine(row);

    addCell(line, row, entry.number, numberWidth, QStringLiteral("roomBook.number"))
        ->setStyleSheet(QStringLiteral("font-weight: 700;"));
    addCell(line, row, entry.name.isEmpty() ? QStringLiteral("–") : entry.name, 0, QStringLiteral("roomBook.name"));

    // This cell can hold an icon beside the text, so the box around both carries the column width
    // instead of the label.
    auto* areaBox = new QWidget(row);
    areaBox->setFixedWidth(areaWidth);
    auto* areaLine = new QHBoxLayout(areaBox);
    areaLine->setContentsMargins(0, 0, 0, 0);
    areaLine->setSpacing(4);
    if (entry.areaConflict) {
        auto* conflict = new QLabel(areaBox);
        conflict->setObjectName(QStringLiteral("roomBook.conflict"));
        conflict->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("info"), 16, zarn().warning.toQColor(), areaBox->devicePixelRatioF()));
        conflict->setToolTip(QStringLiteral("Die Pläne nennen verschiedene Flächen"));
        areaLine->addWidget(conflict);
    }
    auto* area = new QLabel(ZarnFormat::compact(entry.area, 2) + QStringLiteral(" m²"), areaBox);
    area->setObjectName(QStringLiteral("roomBook.area"));
    areaLine->addWidget(area);
    areaLine->addStretch();
    line->addWidget(areaBox);

    addCell(line, row,
            entry.clearHeight ? ZarnFormat::compact(*entry.clearHeight, 2) + QStringLiteral(" m") : QStringLiteral("–"),
            heightWidth, QStringLiteral("roomBook.height"));
    for (const QString& finish : {entry.wallFinish, entry.ceilingFinish, entry.floorFinish})
        addCell(line, row, finish, finishWidth);

    // Shows the first source and how many more there are: three sources give the first one
    // followed by "(+2)", and the tooltip lists all three. value(0) yields an empty text when
    // there is no source.
    QString planText = entry.sources.value(0);
    if (entry.sources.size() >= 2)
        planText += QStringLiteral(" (+%1)").arg(entry.sources.size() - 1);
    addCell(line, row, planText, planWidth, QStringLiteral("roomBook.plan"))
        ->setToolTip(entry.sources.join(QLatin1Char('\n')));
    return row;
}

// The group's heading is part of the searched text, so a search that matches the heading keeps all
// rooms below it. The needle in redraw goes through the same fold, without which the two would not
// compare.
QString foldedText(const RoomBookEntry& entry, const QString& group)
{
    return ProjectQuestion::fold(
        QStringList{entry.number, entry.name, entry.wallFinish, entry.ceilingFinish, entry.floorFinish, group}.join(
            QLatin1Char(' ')));
}

// The dialog's parts that change on each redraw.
struct RoomBookDialog {
    // Can outlast the shell, so the callbacks test it before use.
    ShellGuard shell;
    QString projectId;
    RoomBookCollection collection;
    QString search;
    // Becomes null once the dialog is deleted; a save that ends later still holds this state and
    // checks it.
    QPointer<QDialog> dialog;
    // This and `foot` are plain pointers to widgets of the dialog. They hold because redraw runs
    // only while the dialog is being built and from a connection that ends with it.
    QScrollArea* scroll = nullptr;
    QLabel* foot = nullptr;

    // Builds the whole list anew from the collection and swaps it in. The collection itself is
    // never filtered, so clearing the search brings all rooms back and applying is not affected by
    // it.
    void redraw()
    {
        const QString needle = ProjectQuestion::fold(search.trimmed());
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("roomBook.list"));
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        int shown = 0;
        for (const auto& [group, entries] : collection.book.groups()) {
            QList<RoomBookEntry> kept;
            for (const RoomBookEntry& entry : entries)
                if (needle.isEmpty() || foldedText(entry, group).contains(needle))
                    kept.append(entry);
            // A group without a match gets no heading.
            if (kept.isEmpty())
                continue;
            // Number and area in the heading cover the rooms shown, so both follow the search.
            double sum = 0;
            for (const RoomBookEntry& entry : kept)
                sum += entry.area;
            auto* head = new QLabel(
                QStringLiteral("%1 · %2 Räume · %3 m²").arg(group).arg(kept.size()).arg(ZarnFormat::compact(sum, 1)),
                list);
            head->setObjectName(QStringLiteral("roomBook.group"));
            head->setStyleSheet(
                QStringLiteral("font-weight: 700; padding: 10px 8px 4px 8px; color: %1;").arg(css(zarn().text)));
            column->addWidget(head);
            for (const RoomBookEntry& entry : kept) {
                column->addWidget(entryRow(entry, list));
                ++shown;
            }
        }
        // Two cases end here: a book without entries, where the user is sent to read the plans
        // first, and a search without a match.
        if (shown == 0) {
            auto* empty = new QLabel(collection.book.entries().isEmpty()
                                         ? QStringLiteral("Noch keine Raumstempel gelesen. Im Planmanager „Pläne "
                                                          "lesen“ ausführen.")
                                         : QStringLiteral("Keine Räume zur Suche."),
                                     list);
            empty->setObjectName(QStringLiteral("roomBook.empty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setWordWrap(true);
            empty->setStyleSheet(muted() + QStringLiteral(" padding: 24px;"));
            column->addWidget(empty);
        }
        // Keeps a short list at the top instead of spreading its rows over the height.
        column->addStretch();
        // takeWidget hands the old list over to the caller, which therefore has to delete it
        // before the new one goes in.
        delete scroll->takeWidget();
        scroll->setWidget(list);
        foot->setText(search.trimmed().isEmpty()
                          ? QStringLiteral("Haus und Geschoss kommen aus der Raumnummer (B-U101 = Haus B, UG), sonst "
                                           "vom Plan.")
                          : QStringLiteral("%1 Räume gefunden.").arg(shown));
    }
};

// Assembles the dialog around the collected book and opens it. `done` is tied to the end of the
// dialog, not to whether the book was applied.
void openDialog(ShellContext& context, const QString& projectId, RoomBookCollection collection,
                std::function<void()> done)
{
    // Shared by the search and apply callbacks and by the one waiting for the save, so the state
    // lives as long as the last of them, possibly longer than the dialog.
    auto view = std::make_shared<RoomBookDialog>();
    view->shell = ShellGuard(context);
    view->projectId = projectId;
    view->collection = std::move(collection);

    const ZarnDialogFrame d =
        ZarnDialogFrame::make(context.dialogParent(), QStringLiteral("roomBook.dialog"), QStringLiteral("meeting_room"),
                              zarn().accent.toQColor(), QStringLiteral("Raumbuch aus den Plänen"), 1080);
    view->dialog = d.dialog;
    // A tap beside the dialog closes it.
    d.dialog->setWindowFlags((d.dialog->windowFlags() & ~Qt::WindowType_Mask) | Qt::Popup);
    // Waits for the dialog's destruction, so the close button, a click outside and a finished save
    // need no call of their own.
    QObject::connect(d.dialog, &QObject::destroyed, [done] {
        if (done)
            done();
    });

    // The close button sits in the head, beside the title.
    if (auto* head = qobject_cast<QHBoxLayout*>(d.dialog->layout()->itemAt(0)->layout())) {
        auto* close = new QToolButton(d.dialog);
        close->setObjectName(QStringLiteral("roomBook.close"));
        close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 20, zarn().textMuted.toQColor()));
        close->setToolTip(QStringLiteral("Schließen"));
        close->setAutoRaise(true);
        close->setCursor(Qt::PointingHandCursor);
        QObject::connect(close, &QToolButton::clicked, d.dialog, &QDialog::reject);
        head->addStretch();
        head->addWidget(close);
    }

    // Written once for the whole collection; the search does not change it, and the foot reports
    // the hits instead.
    d.addText(ShellRoomBook::summaryText(view->collection), QStringLiteral("roomBook.summary"), muted());
    QLineEdit* search =
        ZarnForm::lineField(QStringLiteral("roomBook.search"), {},
                            QStringLiteral("Raum, Nummer, Ausbau, Haus oder Geschoss suchen …"), d.dialog);
    search->setClearButtonEnabled(true);
    d.content->addWidget(search);
    // Placed outside the scroll area so that the heads stay in view while the rows scroll.
    d.content->addWidget(headRow());

    view->scroll = ZarnForm::scrollingForm(new QWidget, d.dialog);
    view->scroll->setObjectName(QStringLiteral("roomBook.scroll"));
    view->scroll->setMinimumHeight(420);
    d.content->addWidget(view->scroll, 1);

    view->foot = new QLabel(d.dialog);
    view->foot->setObjectName(QStringLiteral("roomBook.foot"));
    view->foot->setWordWrap(true);
    view->foot->setStyleSheet(muted());
    // Inserted before the buttons with the stretch, so the text takes the free width on the left.
    d.buttons->insertWidget(0, view->foot, 1);
    QPushButton* apply = d.addButton(QStringLiteral("In Projektstruktur übernehmen"), QStringLiteral("roomBook.apply"),
                                     QStringLiteral("filled"), QStringLiteral("account_tree"));
    // With an empty book there is nothing to write into the structure.
    apply->setEnabled(!view->collection.book.entries().isEmpty());

    QObject::connect(search, &QLineEdit::textChanged, d.dialog, [view](const QString& text) {
        view->search = text;
        view->redraw();
    });
    // The whole room book, whatever the search shows, into the project active at opening.
    QObject::connect(apply, &QPushButton::clicked, d.dialog, [view, apply] {
        if (!view->shell)
            return;
        // Prevents a second click from applying the book again while the save is still running.
        apply->setEnabled(false);
        // The callback runs after the save, when dialog and shell may each be gone independently
        // of the other, hence the separate checks.
        ShellRoomBook::applyRoomBook(*view->shell, view->projectId, view->collection.book, [view](const QString& text) {
            if (view->dialog)
                view->dialog->close();
            if (view->shell && view->shell->shown())
                view->shell->showSnack(text, 8000);
        });
    });

    // Fills the list and the foot before the dialog appears; later calls come from the search
    // field.
    view->redraw();
    d.open();
}

} // namespace

// New rooms are named even when there are none, the other counts only above zero. With 12 new
// rooms, 3 completed and 1 new level the text is "Projektstruktur: 12 Räume neu · 3 ergänzt · 1
// Geschoss neu"; two levels would read "2 Geschosse neu".
QString RoomBookApplyCounts::text() const
{
    QStringList parts{QStringLiteral("%1 Räume neu").arg(newRooms)};
    if (completedRooms > 0)
        parts << QStringLiteral("%1 ergänzt").arg(completedRooms);
    if (newLevels > 0)
        parts << QStringLiteral("%1 Geschoss%2 neu").arg(newLevels).arg(QLatin1String(newLevels == 1 ? "" : "e"));
    if (newBuildings > 0)
        parts << QString::number(newBuildings) +
                     (newBuildings == 1 ? QStringLiteral(" Haus neu") : QStringLiteral(" Häuser neu"));
    if (skipped > 0)
        parts << QStringLiteral("%1 ohne Haus/Geschoss übersprungen").arg(skipped);
    return QStringLiteral("Projektstruktur: ") + parts.join(QStringLiteral(" · "));
}

// Gives 2 to 7: the kind of plan counts double, and a title that names just a floor adds one. An
// architecture "Haus B Grundriss Erdgeschoss" gets 2·3+1 = 7, and "Grundriss Erdgeschoss
// Möblierung" gets 6 because "möblierung" is left over. Doubling keeps the kind decisive: another
// discipline's floor plan reaches 5 at most.
int ShellRoomBook::sourcePriority(const ProjectPlan& plan)
{
    const QString type = plan.planType.toLower();
    int base = 1;
    if (type.contains(QLatin1String("grundriss")))
        base = plan.discipline.toLower().contains(QLatin1String("architektur")) ? 3 : 2;
    QString rest = plan.title.toLower();
    // An empty remainder earns the extra point, which an empty title therefore gets too.
    rest.remove(titleNoise);
    return 2 * base + (rest.isEmpty() ? 1 : 0);
}

// Returns the house letter in upper case, or an empty text when none is found. "Haus b, Nord"
// gives "B", a lone "b" also gives "B", and "Nordbau" gives nothing.
QString ShellRoomBook::houseOf(const QString& buildingText)
{
    const QRegularExpressionMatch match = houseWord.match(buildingText);
    if (match.hasMatch())
        return match.captured(1).toUpper();
    const QString trimmed = buildingText.trimmed();
    return trimmed.size() == 1 ? trimmed.toUpper() : QString();
}

// Takes the current revision of each of the project's plans and passes on those with a local PDF,
// an up-to-date reading and at least one room stamp.
RoomBookCollection ShellRoomBook::collectRoomBook(const ShellContext& context, const QString& projectId,
                                                  const PlanReadingRepository::Readings& readings)
{
    RoomBookCollection result;
    QList<RoomBookSource> sources;
    for (const ProjectPlan& plan : context.workspace().plans()) {
        if (plan.projectId != projectId || plan.revisions.isEmpty())
            continue;
        const std::optional<PlanRevision> revision = ShellPlans::currentRevision(plan);
        // Checked before the reading is looked up, so a plan without a local PDF is not counted as
        // unread.
        if (!revision || !revision->localPath || !revision->localPath->toLower().endsWith(QLatin1String(".pdf")))
            continue;
        const std::optional<PlanReading> reading = PlanReadingRepository::lookup(readings, revision->localPath);
        // A reading from an older reader version counts as unread, just like a missing one, and
        // its rooms are not used.
        if (!reading || reading->readerVersion < PlanReadingRepository::readerVersion) {
            ++result.unreadPlans;
            continue;
        }
        // Read but without stamps: the plan is neither a source nor unread.
        if (reading->rooms.isEmpty())
            continue;
        // House and level come from the plan's own labels, brought into the forms that buildingFor
        // and levelFor compare with.
        sources.append({plan.number + QStringLiteral(" · ") + plan.title,
                        houseOf(ShellPlans::planBuildingLabel(context, plan)),
                        ProjectQuestion::normLevel(ShellPlans::planFloorLabel(context, plan)), sourcePriority(plan),
                        reading->rooms});
    }
    result.sources = static_cast<int>(sources.size());
    result.book = RoomBook::build(sources);
    return result;
}

// The plan count covers only plans that supplied room stamps. Stamps without a number and unread
// plans are mentioned only when there are some.
QString ShellRoomBook::summaryText(const RoomBookCollection& collection)
{
    QString text = QStringLiteral("%1 Räume · %2 m² NGF aus %3 Plänen")
                       .arg(collection.book.entries().size())
                       .arg(ZarnFormat::compact(collection.book.totalArea(), 1))
                       .arg(collection.sources);
    if (collection.book.withoutNumber() > 0)
        text += QStringLiteral(" · %1 Stempel ohne lesbare Nummer").arg(collection.book.withoutNumber());
    if (collection.unreadPlans > 0)
        text += QStringLiteral(" · %1 Pläne noch nicht auf Raumstempel gelesen („Pläne lesen“)")
                    .arg(collection.unreadPlans);
    return text;
}

// Adds and completes but removes nothing: rooms missing from the book stay as they are. Applying
// the same book again finds the rooms created before and counts them as completed instead of new.
RoomBookApplyCounts ShellRoomBook::applyToStructure(ProjectStructure& structure, const RoomBook& book)
{
    RoomBookApplyCounts counts;
    for (const RoomBookEntry& entry : book.entries()) {
        // Without both a house and a level the room has no place in the structure, so it is only
        // counted.
        if (entry.house.isEmpty() || entry.level.isEmpty()) {
            ++counts.skipped;
            continue;
        }
        // Looked up afresh for each entry, because an append for an earlier entry may have moved
        // the list's elements.
        BuildingInfo& building = buildingFor(structure, entry.house, counts.newBuildings);
        LevelInfo& level = levelFor(building, entry.level, counts.newLevels);
        writeRoom(level, entry, counts);
    }
    return counts;
}

void ShellRoomBook::applyRoomBook(ShellContext& context, const QString& projectId, const RoomBook& book,
                                  std::function<void(const QString&)> done)
{
    // Read when the book is applied, not when the dialog opened, so changes made to the structure
    // in between are kept. The work is done on a local copy that goes back in one step.
    ProjectStructure structure = context.workspace().structureFor(projectId);
    const RoomBookApplyCounts counts = applyToStructure(structure, book);
    context.workspace().setStructure(structure);
    // The result text is made before the save and carried along, since `counts` no longer exists
    // when the callback runs later.
    context.workspace().save([text = counts.text(), done = std::move(done)] {
        if (done)
            done(text);
    });
}

// `done` is called on each way out: without projects, when the shell has gone, after a failed
// load, and otherwise when the dialog ends.
void ShellRoomBook::showRoomBook(ShellContext& context, std::function<void()> done)
{
    // Has to come before activeProject, which is asked for only when there is a project.
    if (context.workspace().projects().isEmpty()) {
        if (done)
            done();
        return;
    }
    // Fixed before the worker starts, so a project switch during loading changes neither what is
    // shown nor where it is applied.
    const QString projectId = context.workspace().activeProject().id;
    const ShellGuard guard(context);
    ZarnAsync::run(
        context.lifetime(),
        [projectId] {
            // The worker creates its own repository and captures just the copied id, not the shell
            // context.
            PlanReadingRepository repository(ZarnDatabase::instance(), PlanTitleBlockReader::readPage);
            return repository.ofProject(projectId);
        },
        [guard, projectId, done](const PlanReadingRepository::Readings& readings) {
            // The shell may have closed while the readings were loading; then no dialog opens.
            if (!guard || !guard->shown()) {
                if (done)
                    done();
                return;
            }
            openDialog(*guard, projectId, ShellRoomBook::collectRoomBook(*guard, projectId, readings), done);
        },
        [guard, done](std::exception_ptr error) {
            // Without a shell the failure is still reported, but with an empty sink.
            ZarnFailure::report(QStringLiteral("Raumbuch laden"), error, guard ? guard->failureSink() : FailureSink());
            if (done)
                done();
        });
}
