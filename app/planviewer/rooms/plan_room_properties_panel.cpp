/*
 * Builds the inspector's body for a measured room as one column of widgets, all inside the
 * constructor. The figures are read from the room handed in and the button labels from the
 * viewer's modes at that moment, and nothing here updates them later, so a change shows only when
 * the panel is built again. Buttons hold no room: a press goes to the room controller, either as
 * an operation that finds the selected room itself or with the room looked up afresh and checked
 * by id. Each handler first tests that the viewer still exists. The free functions above the
 * constructor format values and make the labels, tiles and boxes it stacks.
 */
#include "planviewer/rooms/plan_room_properties_panel.h"

#include "core/format/zarn_format.h"
#include "core/plan/plan_labels.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/core_links_panel.h"
#include "planviewer/controls/plan_card_host.h"
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/controls/properties_style_widget.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/rooms/plan_room_controller.h"
#include "planviewer/rooms/plan_rooms_sidebar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

const QColor deleteRed(0xFFD32F2F);
// The status box takes fill, border and ink as one set, current or stale; assignmentStatus
// switches all three on the same test, so a new colour here needs its partner in the other set.
const QColor currentFill(0xFFEAF3EC);
const QColor currentBorder(0xFFB7D5BD);
const QColor staleFill(0xFFFFF5E6);
const QColor staleBorder(0xFFF0B35A);
const QColor currentInk(0xFF194D23);
// Only the history icon of an older quantity state uses this; the stale box has its own text
// colour.
const QColor olderInk(0xFFEF6C00);
// The status boxes are light in either theme, so their text is dark.
const QColor staleText(0xFF8A5A00);

// Stands for a figure that is unknown, as opposed to a measured zero, which is written as a
// number.
const QString propertiesDash = QStringLiteral("—");

// The unit is joined only to a real value, so a missing height reads "—" and not "— m". The unit
// has to bring its own leading space.
QString orDash(std::optional<double> value, const QString& unit)
{
    return value ? ZarnFormat::number(*value, 2) + unit : propertiesDash;
}

// "+" before what is not negative, also before what rounds to zero from below ("+0,00", never a
// bare "0,00" next to signed values).
QString signedNumber(double value)
{
    // The sign is judged on the rounded text and not on the value, so the shown digits and their
    // sign cannot disagree. This relies on the formatter writing a plain ASCII hyphen for minus.
    const QString text = ZarnFormat::number(value, 2);
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text;
}

// The measured area against the stamp's; a stamp area of 0 has no percentage.
QString deviationText(double measured, double declared)
{
    // Positive when the measurement is larger than the stamp. Measured 24.3 against a declared 24
    // gives 0.3, and 0.3 / 24 * 100 = 1.25, so the text reads "+0,30 m² · +1,25 %".
    const double difference = measured - declared;
    // The test comes before the division: with a declared 0 and 24.3 measured, the text is "+24,30
    // m² · —" instead of an infinite percentage.
    const QString percent =
        declared == 0 ? propertiesDash : signedNumber(difference / declared * 100) + QStringLiteral(" %");
    return signedNumber(difference) + QStringLiteral(" m² · ") + percent;
}

// Joins the capture source, the confidence if there is one, and the creation date. The confidence
// is stored as a fraction and shown as a whole percentage: 0.874 * 100 rounds to 87, giving
// "Sicherheit 87 %". A room without a confidence drops that part along with its separator.
QString originText(const ZarnRoom& room)
{
    QString text = PlanLabels::roomCaptureSource(room.captureSource);
    if (room.recognitionConfidence)
        text += QStringLiteral(" · Sicherheit ") + QString::number(std::llround(*room.recognitionConfidence * 100)) +
                QStringLiteral(" %");
    return text + QStringLiteral(" · ") + PlanPropertyRow::date(room.createdAt);
}

QString selector(const QString& objectName)
{
    // Object names here contain dots, and in a style sheet an unescaped dot begins a class
    // selector, so the rule would match nothing. "pv.inspector.room.tile.area" becomes
    // "#pv\.inspector\.room\.tile\.area". The replacement works on a copy because QString::replace
    // changes the string in place.
    return QStringLiteral("#") + QString(objectName).replace(QLatin1Char('.'), QStringLiteral("\\."));
}

// Shared by the tiles, hints and status texts. Wrapping lets long German texts grow downwards in a
// narrow inspector. The colour is written as #rrggbb, so an alpha value in it would be lost.
QLabel* textLabel(const QString& text, const QString& name, double size, int weight, const QColor& color,
                  QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(zarnFont(size, weight));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(color.name()));
    return label;
}

QLabel* muted(const QString& text, const QString& name, QWidget* parent)
{
    return textLabel(text, name, 11.5, 400, zarn().textMuted.toQColor(), parent);
}

QLabel* heading(const QString& text, const QString& name, QWidget* parent)
{
    QLabel* label = PropertiesStyle::heading(text, parent);
    label->setObjectName(name);
    return label;
}

QWidget* headBar(QWidget* parent)
{
    const ZarnThemeTokens& t = zarn();
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("pv.inspector.room.head"));
    // Asks Qt to paint the style sheet's background on this plain QWidget, which has no painting
    // of its own.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(PlanRoomProperties::headHeight);
    // The dots are escaped by hand here; the name in the rule and the object name set above must
    // be changed together, or the bar loses its background.
    bar->setStyleSheet(QStringLiteral("QWidget#pv\\.inspector\\.room\\.head { background: %1; border-radius: 6px; }")
                           .arg(css(t.accentSoft)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(bar);
    icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("meeting_room"), 16, t.accent.toQColor()));
    row->addWidget(icon);
    row->addWidget(textLabel(QStringLiteral("RAUM"), QStringLiteral("pv.inspector.room.headTitle"), 11.5, 800,
                             t.accent.toQColor(), bar),
                   1);
    return bar;
}

// One figure: a bordered box with the icon at the left, the label small and grey above the value
// in bold. Named "pv.inspector.room.tile.<key>".
QWidget* roomMetric(const QString& key, const QString& label, const QString& value, const QString& icon,
                    QWidget* parent)
{
    const ZarnThemeTokens& t = zarn();
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("pv.inspector.room.tile.") + key);
    // The id confines the border to the tile itself. QLabel derives from QFrame, so a bare QFrame
    // rule would match the labels inside the tile as well.
    tile->setStyleSheet(QStringLiteral("QFrame%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(selector(tile->objectName()), css(t.surface), css(t.border)));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(8, 7, 8, 7);
    row->setSpacing(8);
    auto* symbol = new QLabel(tile);
    symbol->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    symbol->setPixmap(ZarnIcons::pixmap(icon, 16, t.textMuted.toQColor()));
    // Aligned to the top so that the icon stays beside the small label when a long value wraps
    // over several lines.
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    // Label and value carry the same object names in each tile, so a lookup has to start from the
    // tile, whose own name is made distinct by its key.
    lines->addWidget(
        textLabel(label, QStringLiteral("pv.inspector.room.tileLabel"), 10.5, 500, t.textMuted.toQColor(), tile));
    lines->addWidget(
        textLabel(value, QStringLiteral("pv.inspector.room.tileValue"), 12.5, 700, t.text.toQColor(), tile));
    row->addLayout(lines, 1);
    return tile;
}

QHBoxLayout* pair(QWidget* left, QWidget* right)
{
    // Equal stretch gives both widgets the same share of the width. The layout is returned without
    // a parent; the caller must pass it to addLayout, which takes ownership.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().border)));
    return line;
}

// Green while every assignment is current, orange with the update button while some are stale.
QWidget* assignmentStatus(int assignments, int stale, QPushButton* sync, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("pv.inspector.room.assignments"));
    box->setProperty("stale", stale > 0);
    box->setStyleSheet(
        QStringLiteral("QFrame#pv\\.inspector\\.room\\.assignments { background: %1;"
                       " border: 1px solid %2; border-radius: 8px; }")
            .arg((stale > 0 ? staleFill : currentFill).name(), (stale > 0 ? staleBorder : currentBorder).name()));
    // The ink follows the same condition as fill and border above, as both boxes are light and the
    // theme's text colour might not be readable on them.
    const QColor ink = stale > 0 ? staleText : currentInk;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    column->addWidget(textLabel(QString::number(assignments) + QStringLiteral(" gespeicherte LV-Zuordnung(en)"),
                                QStringLiteral("pv.inspector.room.assignmentCount"), 11.5, 700, ink, box));
    column->addWidget(textLabel(
        stale > 0 ? QString::number(stale) + QStringLiteral(" Zuordnung(en) sind nach Raumänderungen zu aktualisieren.")
                  : QStringLiteral("Alle Raum-LV-Mengen sind aktuell."),
        QStringLiteral("pv.inspector.room.assignmentState"), 11, 400, ink, box));
    // Null when nothing is stale, in which case the box ends after its two lines of text.
    if (sync) {
        // The button was made as a child of the panel; moving it makes it part of the box, which
        // then owns and deletes it. Its click connection is not affected by the move.
        sync->setParent(box);
        column->addSpacing(2);
        column->addWidget(sync);
    }
    return box;
}

} // namespace

// The room is needed only while this runs: what the handlers use later is copied into them. The
// order of the statements is the order of the rows on screen.
PlanRoomProperties::PlanRoomProperties(PlanCardHost& properties, PlanRoomController& rooms, const ZarnRoom& room,
                                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pv.inspector.room"));
    const PlanViewerModel model = properties.model();
    const PlanViewerPageState& state = model.state;
    const PlanSelection& sel = model.selection;
    const ZarnThemeTokens& t = zarn();
    // The controller lives as long as the viewer.
    const QPointer<PlanViewerEvents> alive(&model.events);
    // A raw pointer that the handlers copy. It may be used only after the guard above has been
    // tested, since nothing resets it when the viewer goes away.
    PlanRoomController* const target = &rooms;
    // Copied because the room is only a reference; handlers that outlive the constructor compare
    // against this id.
    const QString id = room.id;
    // The controller's operation, as long as the viewer is there; the operations find the selected
    // room themselves.
    const auto run = [alive, target](void (PlanRoomController::*op)()) {
        // Everything is captured by value, because the returned handler outlives both this helper
        // and the constructor's locals. It makes no comparison of ids, so the operation acts on
        // whichever room is selected at the press; onRoom is the helper for actions tied to this
        // panel's room.
        return [alive, target, op] {
            if (alive)
                (target->*op)();
        };
    };
    // An operation on the room as it stands when the button is pressed, while it is still the
    // selected one.
    const auto onRoom = [alive, target, model, id](std::function<void(PlanRoomController&, const ZarnRoom&)> op) {
        return [alive, target, model, id, op] {
            if (!alive)
                return;
            // Fetched at the press, so the operation sees edits made since the panel was built. If
            // the panel was built for room A and B is selected by now, or no room is, the press
            // does nothing. The guard has to come first, as the model belongs to the viewer.
            const std::optional<ZarnRoom> current = model.selectedRoom();
            if (current && current->id == id)
                op(*target, *current);
        };
    };
    // Makes each button a child of the panel, so a caller only has to place it in a layout and
    // connect it.
    const auto button = [this](const QString& name, const QString& text, const QString& kind, const QString& icon) {
        QPushButton* made = ZarnForm::button(name, text, kind, icon, this);
        made->setCursor(Qt::PointingHandCursor);
        return made;
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(headBar(this));
    column->addWidget(properties.linksPanel(id, true, this));

    column->addWidget(textLabel(PlanRoomsSidebar::titleOf(room), QStringLiteral("pv.inspector.room.title"), 14, 700,
                                t.text.toQColor(), this));
    // A level of blanks alone counts as missing. The revision is tested the same way, but is shown
    // as stored, with any blanks around it.
    const QString level = room.level.trimmed();
    column->addWidget(muted((level.isEmpty() ? QStringLiteral("Ebene —") : level) + QStringLiteral(" · Rev. ") +
                                (room.planRevision.trimmed().isEmpty() ? propertiesDash : room.planRevision),
                            QStringLiteral("pv.inspector.room.subtitle"), this));

    // Area and perimeter are plain numbers in the room, so they are written even when zero; the
    // optional figures below go through orDash.
    column->addLayout(pair(roomMetric(QStringLiteral("area"), QStringLiteral("Fläche"),
                                      ZarnFormat::number(room.areaSquareMeters, 2) + QStringLiteral(" m²"),
                                      QStringLiteral("square_foot"), this),
                           roomMetric(QStringLiteral("perimeter"), QStringLiteral("Umfang"),
                                      ZarnFormat::number(room.perimeterMeters, 2) + QStringLiteral(" m"),
                                      QStringLiteral("straighten"), this)));
    if (room.declaredAreaSquareMeters)
        column->addWidget(roomMetric(QStringLiteral("deviation"), QStringLiteral("Abweichung Plan ↔ Messung"),
                                     deviationText(room.areaSquareMeters, *room.declaredAreaSquareMeters),
                                     QStringLiteral("timeline"), this));
    column->addLayout(
        pair(roomMetric(QStringLiteral("height"), QStringLiteral("Raumhöhe"),
                        orDash(room.heightMeters, QStringLiteral(" m")), QStringLiteral("height"), this),
             roomMetric(QStringLiteral("volume"), QStringLiteral("Volumen"),
                        orDash(room.volumeCubicMeters(), QStringLiteral(" m³")), QStringLiteral("view_in_ar"), this)));
    column->addWidget(roomMetric(QStringLiteral("grossWallArea"), QStringLiteral("Brutto-Wandfläche"),
                                 orDash(room.grossWallAreaSquareMeters(), QStringLiteral(" m²")),
                                 QStringLiteral("wallpaper"), this));

    column->addSpacing(4);
    column->addWidget(
        heading(QStringLiteral("AUTOMATISCHE RAUMMENGEN"), QStringLiteral("pv.inspector.room.autoHeading"), this));
    // Floor and ceiling share this one figure: the ceiling tile shows the measured floor area and
    // is no measurement of its own.
    const QString floor = orDash(room.measuredFloorAreaSquareMeters(), QStringLiteral(" m²"));
    column->addLayout(pair(
        roomMetric(QStringLiteral("auto.floor"), QStringLiteral("Boden"), floor, QStringLiteral("layers"), this),
        roomMetric(QStringLiteral("auto.ceiling"), QStringLiteral("Decke"), floor, QStringLiteral("dashboard"), this)));
    // Without a contour the missing figure is not the height's fault.
    const std::optional<double> grossWall = room.grossWallAreaSquareMeters();
    // The cases are tested in this order: a figure is shown if there is one; otherwise a missing
    // height is named, even if the contour is missing too; the dash remains for a room that has a
    // height and still yields no figure.
    const QString wall = grossWall            ? ZarnFormat::number(*grossWall, 2) + QStringLiteral(" m²")
                         : !room.heightMeters ? QStringLiteral("Raumhöhe fehlt")
                                              : propertiesDash;
    column->addLayout(pair(
        roomMetric(QStringLiteral("auto.wall"), QStringLiteral("Wand brutto"), wall, QStringLiteral("wallpaper"), this),
        roomMetric(QStringLiteral("auto.skirting"), QStringLiteral("Sockel brutto"),
                   orDash(room.grossSkirtingLengthMeters(), QStringLiteral(" m")), QStringLiteral("straighten"),
                   this)));
    // Shown for a room without openings too, where it reads "0 Einträge", so the gap between gross
    // and net wall can be checked against it.
    column->addWidget(roomMetric(QStringLiteral("auto.openings"), QStringLiteral("Öffnungen"),
                                 QString::number(room.openings.size()) + QStringLiteral(" Einträge · ") +
                                     ZarnFormat::number(room.openingAreaSquareMeters(), 2) + QStringLiteral(" m²"),
                                 QStringLiteral("door_front"), this));
    column->addWidget(roomMetric(QStringLiteral("auto.netWall"), QStringLiteral("Netto-Wandfläche"),
                                 orDash(room.netWallAreaSquareMeters(), QStringLiteral(" m²")),
                                 QStringLiteral("wallpaper"), this));
    column->addWidget(roomMetric(QStringLiteral("auto.netSkirting"), QStringLiteral("Sockel netto"),
                                 orDash(room.netSkirtingLengthMeters(), QStringLiteral(" m")),
                                 QStringLiteral("straighten"), this));

    // The order matters: the object name keys further down are matched to these entries by index,
    // so both lists have to be extended or reordered together.
    const QList<std::pair<QString, QString>> finishes{{QStringLiteral("Wand"), room.wallFinish},
                                                      {QStringLiteral("Decke"), room.ceilingFinish},
                                                      {QStringLiteral("Boden"), room.floorFinish}};
    const bool anyFinish = std::any_of(finishes.begin(), finishes.end(),
                                       [](const auto& finish) { return !finish.second.trimmed().isEmpty(); });
    // The heading appears only if at least one tile follows it. A finish made of blanks does not
    // count, by the same trimmed test that later decides on its tile.
    if (room.declaredAreaSquareMeters || anyFinish) {
        column->addSpacing(4);
        column->addWidget(
            heading(QStringLiteral("RAUMSTEMPEL"), QStringLiteral("pv.inspector.room.stampHeading"), this));
        if (room.declaredAreaSquareMeters)
            column->addWidget(roomMetric(QStringLiteral("stamp.area"), QStringLiteral("Fläche laut Plan / NGF"),
                                         orDash(room.declaredAreaSquareMeters, QStringLiteral(" m²")),
                                         QStringLiteral("crop_free"), this));
        const QStringList keys{QStringLiteral("stamp.wall"), QStringLiteral("stamp.ceiling"),
                               QStringLiteral("stamp.floor")};
        for (qsizetype i = 0; i < finishes.size(); ++i)
            if (!finishes[i].second.trimmed().isEmpty())
                column->addWidget(
                    roomMetric(keys[i], finishes[i].first, finishes[i].second, QStringLiteral("format_paint"), this));
    }

    column->addSpacing(4);
    // Read once for label, icon and hint. The click handler is the same in both states, since the
    // controller's operation toggles the placement.
    const bool placingStamp = state.stampMoveMode;
    QPushButton* stamp =
        button(QStringLiteral("pv.inspector.room.stamp"),
               placingStamp ? QStringLiteral("Stempel verschieben beenden") : QStringLiteral("Raumstempel verschieben"),
               QStringLiteral("outlined"), placingStamp ? QStringLiteral("check") : QStringLiteral("place"));
    connect(stamp, &QPushButton::clicked, this, run(&PlanRoomController::toggleSelectedRoomStampPlacement));
    column->addWidget(stamp);
    if (placingStamp)
        column->addWidget(muted(QStringLiteral("Im Plan klicken oder ziehen, um den Raumstempel frei zu positionieren. "
                                               "Die Raumkontur bleibt unverändert."),
                                QStringLiteral("pv.inspector.room.stampHint"), this));

    const bool editing = state.roomBoundaryEdit;
    // A room with a contour gets the button to edit it, one without gets the button to trace it.
    // Both use the same object name, which stays unique because only one of them is made.
    if (room.hasMeasuredGeometry()) {
        QPushButton* contour =
            button(QStringLiteral("pv.inspector.room.contour"),
                   editing ? QStringLiteral("Kontur bearbeiten beenden") : QStringLiteral("Raumkontur bearbeiten"),
                   QStringLiteral("outlined"), editing ? QStringLiteral("check") : QStringLiteral("polyline"));
        connect(contour, &QPushButton::clicked, this, run(&PlanRoomController::toggleSelectedRoomBoundaryEdit));
        column->addWidget(contour);
    } else {
        // A running trace alone is not enough: it must be the re-tracing of this very room. While
        // some other contour is being traced, the button keeps its normal label and the hint is
        // left out.
        const bool tracing = state.roomTracing && state.retraceRoomId == id;
        QPushButton* trace =
            button(QStringLiteral("pv.inspector.room.contour"),
                   tracing ? QStringLiteral("Raum wird umfahren…") : QStringLiteral("Raum manuell umfahren"),
                   QStringLiteral("outlined"), QStringLiteral("gesture"));
        connect(trace, &QPushButton::clicked, this, run(&PlanRoomController::startSelectedRoomManualTrace));
        column->addWidget(trace);
        if (tracing)
            column->addWidget(muted(QStringLiteral("Eckpunkte der Raumkontur im Plan anklicken. Mit Haken oben oder "
                                                   "Enter abschließen."),
                                    QStringLiteral("pv.inspector.room.traceHint"), this));
    }

    if (editing) {
        const bool inserting = state.vertexInsertMode;
        column->addWidget(muted(inserting ? QStringLiteral("Jetzt im Plan auf die gewünschte Kante klicken.")
                                          : QStringLiteral("Eckpunkt anklicken und ziehen. Fläche und Umfang werden "
                                                           "sofort neu berechnet."),
                                QStringLiteral("pv.inspector.room.contourHint"), this));
        // The same button arms and cancels the insertion, so its label, its icon and the hint
        // above it all have to follow the one flag.
        QPushButton* insert =
            button(QStringLiteral("pv.inspector.room.insertVertex"),
                   inserting ? QStringLiteral("Abbrechen") : QStringLiteral("Punkt +"), QStringLiteral("outlined"),
                   inserting ? QStringLiteral("close") : QStringLiteral("add"));
        connect(insert, &QPushButton::clicked, this, run(&PlanRoomController::toggleRoomVertexInsert));
        QPushButton* remove = button(QStringLiteral("pv.inspector.room.deleteVertex"), QStringLiteral("Punkt −"),
                                     QStringLiteral("outlined"), QStringLiteral("remove"));
        // Without a selected vertex there is nothing to delete. The state is taken when the panel
        // is built, so selecting a vertex has to lead to a new panel before the button becomes
        // usable.
        remove->setEnabled(sel.selectedVertexIndex.has_value());
        connect(remove, &QPushButton::clicked, this, run(&PlanRoomController::deleteSelectedRoomVertex));
        column->addLayout(pair(insert, remove));
    }

    QPushButton* edit = button(QStringLiteral("pv.inspector.room.edit"), QStringLiteral("Raumdaten bearbeiten"),
                               QStringLiteral("filled"), QStringLiteral("edit_note"));
    // The dialog takes a changeable room, while the handler gets a constant one, hence the copy.
    // The copy can be dropped afterwards, as the controller writes the saved input to the stored
    // room it finds by id, and schedules the save.
    connect(edit, &QPushButton::clicked, this, onRoom([](PlanRoomController& s, const ZarnRoom& current) {
                ZarnRoom edited = current;
                s.editRoomDialog(edited);
            }));
    column->addWidget(edit);
    // A button treats a single ampersand as the mark of a keyboard shortcut; the doubled one
    // appears as one "&".
    QPushButton* openings =
        button(QStringLiteral("pv.inspector.room.openings"), QStringLiteral("Tür- && Fensteröffnungen"),
               QStringLiteral("outlined"), QStringLiteral("door_front"));
    connect(openings, &QPushButton::clicked, this,
            onRoom([](PlanRoomController& s, const ZarnRoom& current) { s.showRoomOpeningsDialog(current); }));
    column->addWidget(openings);
    QPushButton* toLv = button(QStringLiteral("pv.inspector.room.toLv"), QStringLiteral("Raum → LV → Mengen"),
                               QStringLiteral("tonal"), QStringLiteral("link"));
    // Set after the button is made, so it replaces any style sheet the button already had of its
    // own; that is why border and padding are given along with the colours.
    toLv->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; padding: 6px 14px; }")
                            .arg(css(t.accentSoft), css(t.accent)));
    connect(toLv, &QPushButton::clicked, this,
            onRoom([](PlanRoomController& s, const ZarnRoom& current) { s.showRoomToLvDialog(current); }));
    column->addWidget(toLv);

    // A room without assignments gets no status box at all, as "aktuell" would say nothing about
    // it.
    const int assignments = int(rooms.roomAssignments(room).size());
    if (assignments > 0) {
        const int stale = rooms.staleRoomAssignmentCount(room);
        // Stays null while all assignments are current, which tells assignmentStatus to leave the
        // button out. With 3 assignments and 1 stale, the box turns orange, names both numbers and
        // holds the button.
        QPushButton* sync = nullptr;
        if (stale > 0) {
            sync = button(QStringLiteral("pv.inspector.room.syncLv"), QStringLiteral("LV-Mengen aktualisieren"),
                          QStringLiteral("outlined"), QStringLiteral("sync"));
            connect(sync, &QPushButton::clicked, this,
                    onRoom([](PlanRoomController& s, const ZarnRoom& current) { s.syncRoomLvQuantities(current); }));
        }
        column->addWidget(assignmentStatus(assignments, stale, sync, this));
    }

    // These are the recorded quantity states, separate from the assignments counted above: one
    // position can appear with several states. They come oldest first and are listed in that
    // order.
    const std::vector<QuantitySourceLink> states = rooms.roomQuantityLinks(room);
    if (states.empty()) {
        column->addWidget(muted(QStringLiteral("Noch keine Raummenge mit einer LV-Position verknüpft."),
                                QStringLiteral("pv.inspector.room.noStates"), this));
    } else {
        column->addSpacing(4);
        column->addWidget(
            heading(QStringLiteral("LV-MENGEN"), QStringLiteral("pv.inspector.room.statesHeading"), this));
        for (const QuantitySourceLink& link : states) {
            // Compared with the room as handed in, and used for the icon, its colour and the note
            // at the end of the detail line, so the three agree.
            const bool current = rooms.roomQuantityLinkIsCurrent(link, room);
            auto* entry = new QWidget(this);
            entry->setObjectName(QStringLiteral("pv.inspector.room.state"));
            entry->setProperty("current", current);
            auto* row = new QHBoxLayout(entry);
            row->setContentsMargins(0, 2, 0, 2);
            row->setSpacing(8);
            auto* icon = new QLabel(entry);
            icon->setPixmap(ZarnIcons::pixmap(current ? QStringLiteral("check_circle") : QStringLiteral("history"), 16,
                                              current ? currentInk : olderInk));
            row->addWidget(icon, 0, Qt::AlignTop);
            auto* lines = new QVBoxLayout;
            lines->setSpacing(1);
            lines->addWidget(textLabel(rooms.roomQuantityLinkLabel(link, room),
                                       QStringLiteral("pv.inspector.room.stateLabel"), 11.5, 700, t.text.toQColor(),
                                       entry));
            // Value, unit and target position in one line, such as "24,30 m² → " followed by the
            // position's label. The value is the one stored in the state and not recalculated, so
            // an older state keeps showing what was recorded then.
            QString detail = ZarnFormat::number(link.value, 2) + QLatin1Char(' ') + link.unit + QStringLiteral(" → ") +
                             model.document.lvLabel(link.lvPositionId);
            if (!current)
                detail += QStringLiteral(" · älterer Stand");
            lines->addWidget(textLabel(detail, QStringLiteral("pv.inspector.room.stateDetail"), 10.5, 400,
                                       t.textMuted.toQColor(), entry));
            row->addLayout(lines, 1);
            auto* removeState = new QToolButton(entry);
            removeState->setObjectName(QStringLiteral("pv.inspector.room.removeState"));
            removeState->setToolTip(QStringLiteral("Historienstand entfernen"));
            // The button has only an icon, so without this a screen reader would have no text to
            // read out.
            removeState->setAccessibleName(removeState->toolTip());
            removeState->setAutoRaise(true);
            removeState->setCursor(Qt::PointingHandCursor);
            removeState->setIcon(ZarnIcons::icon(QStringLiteral("close"), 14, t.textMuted.toQColor()));
            // The link is copied into the handler, because the list it comes from ends with the
            // constructor. No check of the selected room is needed: the controller removes the
            // state by the link's own id. There is no undo entry for it.
            connect(removeState, &QToolButton::clicked, this, [alive, target, link] {
                if (alive)
                    target->removeRoomQuantityLink(link);
            });
            row->addWidget(removeState, 0, Qt::AlignTop);
            column->addWidget(entry);
        }
    }

    QPushButton* remove = button(QStringLiteral("pv.inspector.room.delete"), QStringLiteral("Raum löschen"),
                                 QStringLiteral("text"), QString());
    // The icon is set separately because the button helper takes an icon's name but no colour, and
    // this one has to match the red text.
    remove->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 18, deleteRed));
    remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(deleteRed.name()));
    connect(remove, &QPushButton::clicked, this, run(&PlanRoomController::deleteSelectedRoom));
    // Aligned left, so the button keeps its natural width and does not stretch across the panel
    // like the others.
    column->addWidget(remove, 0, Qt::AlignLeft);

    column->addSpacing(4);
    column->addWidget(divider(this));
    column->addWidget(heading(QStringLiteral("HERKUNFT"), QStringLiteral("pv.inspector.room.originHeading"), this));
    column->addWidget(muted(originText(room), QStringLiteral("pv.inspector.room.origin"), this));
}
