/*
 * Builds the property card of one door or window opening and writes typed changes straight back to
 * the room controller. Each field turns its text into a small change function and passes it to the
 * shared edit step, which finds the opening again by room and opening id, applies the change and
 * refreshes the area line. The other texts are set once from the opening passed in. Input that a
 * field rejects stays visible in it while the stored value is kept.
 */
#include "planviewer/rooms/plan_opening_properties_panel.h"

#include "core/format/zarn_format.h"
#include "core/plan/room_opening_form.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/plan_card_host.h"
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/controls/properties_style_widget.h"
#include "planviewer/document/plan_viewer_model.h"
#include "planviewer/rooms/plan_room_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A field with its caption and, when given, a unit after it.
QWidget* field(const QString& caption, QLineEdit* edit, const QString& unit, QWidget* parent)
{
    // Without a unit the edit goes under its caption directly; with one, a row holds both and the
    // edit takes the spare width.
    if (unit.isEmpty())
        return ZarnForm::labelled(caption, edit, parent);
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(edit, 1);
    auto* suffix = new QLabel(unit, box);
    suffix->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    row->addWidget(suffix);
    return ZarnForm::labelled(caption, box, parent);
}

} // namespace

// The room and the opening are read during construction only. The handlers keep copies of the two
// ids, so they do not depend on these references later.
PlanOpeningProperties::PlanOpeningProperties(PlanCardHost& properties, PlanRoomController& rooms, const ZarnRoom& room,
                                             const RoomOpening& opening, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pv.inspector.opening"));
    PlanViewerEvents& viewer = properties.model().events;
    // The controller lives as long as the viewer.
    const QPointer<PlanViewerEvents> alive(&viewer);
    PlanRoomController* const target = &rooms;
    // Guards the raw inspector pointer, as the viewer pointer above guards the controller. The
    // edit step checks both before it touches either.
    const QPointer<QObject> owner(&properties.lifetime());
    PlanCardHost* const inspector = &properties;
    const QString roomId = room.id;
    const QString openingId = opening.id;
    const bool window = opening.isWindow();
    const ZarnThemeTokens& t = zarn();
    // The fields show what is typed already: the card stays while they write, and only the area
    // follows them.
    auto areaValue = std::make_shared<QPointer<QLabel>>();
    // The handlers copy this step, yet the area label is created further down. They therefore
    // share one pointer slot, which is empty now and filled once the label exists.
    const auto edit = [alive, target, owner, inspector, roomId, openingId,
                       areaValue](const std::function<void(RoomOpening&)>& change) {
        if (!alive || !owner)
            return;
        double area = 0;
        inspector->quietly([&] {
            // The area is read right after the change, inside the callback, so it belongs to the
            // edited opening and not to the one the card was built from. The callback must have
            // run before the label is set below, because it refers to locals of this step.
            target->editOpening(roomId, openingId, [&](RoomOpening& o) {
                change(o);
                area = o.areaSquareMeters();
            });
        });
        // The slot tracks the label, so it reads as null once the label is deleted.
        if (*areaValue)
            (*areaValue)->setText(ZarnFormat::number(area) + QStringLiteral(" m²"));
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        ZarnIcons::pixmap(window ? QStringLiteral("window") : QStringLiteral("door_front"), 18, t.accent.toQColor()));
    head->addWidget(icon);
    auto* headTitle = new QLabel(window ? QStringLiteral("FENSTERÖFFNUNG") : QStringLiteral("TÜRÖFFNUNG"), this);
    headTitle->setObjectName(QStringLiteral("pv.inspector.opening.head"));
    headTitle->setFont(zarnFont(11.5, 800));
    headTitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.accent)));
    head->addWidget(headTitle, 1);
    column->addLayout(head);

    // A component of blanks alone counts as missing and gives way to the general word for a window
    // or door.
    auto* title =
        new QLabel(opening.component.trimmed().isEmpty() ? (window ? QStringLiteral("Fenster") : QStringLiteral("Tür"))
                                                         : opening.component,
                   this);
    title->setObjectName(QStringLiteral("pv.inspector.opening.title"));
    title->setWordWrap(true);
    title->setFont(zarnFont(15, 700));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    column->addWidget(title);
    auto* roomLine = new QLabel(QStringLiteral("Raum ") + RoomOpeningText::roomLabel(room), this);
    roomLine->setObjectName(QStringLiteral("pv.inspector.opening.room"));
    roomLine->setFont(zarnFont(11.5));
    roomLine->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    column->addWidget(roomLine);

    // Binds a line edit to one string member of the opening. textEdited fires for typing and not
    // for setText(), so filling the field from code writes nothing back. The text is stored as
    // typed, without trimming.
    const auto textField = [&](const QString& name, const QString& value, QString RoomOpening::*member) {
        QLineEdit* e = ZarnForm::lineField(QStringLiteral("pv.inspector.opening.") + name, value, {}, this);
        connect(e, &QLineEdit::textEdited, this,
                [edit, member](const QString& text) { edit([&](RoomOpening& o) { o.*member = text; }); });
        return e;
    };
    // Text that is no number leaves the stored value; blank clears an optional one.
    const auto numberField = [&](const QString& name, const std::optional<double>& value,
                                 std::function<void(RoomOpening&, std::optional<double>)> store, bool optional) {
        QLineEdit* e = ZarnForm::lineField(QStringLiteral("pv.inspector.opening.") + name,
                                           RoomOpeningText::fieldText(value), {}, this);
        e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(e, &QLineEdit::textEdited, this, [edit, store, optional](const QString& text) {
            // Blank is checked before parsing, because to the parser it is no number and would
            // leave the old value in place. A field that is not optional skips this and keeps its
            // value when emptied.
            if (optional && text.trimmed().isEmpty()) {
                edit([&](RoomOpening& o) { store(o, std::nullopt); });
                return;
            }
            // Half-typed text that does not parse causes no edit at all, so the opening and the
            // area line stay as they were.
            if (const std::optional<double> parsed = ZarnFormat::parseDecimal(text))
                edit([&](RoomOpening& o) { store(o, parsed); });
        });
        return e;
    };

    column->addSpacing(4);
    column->addWidget(PropertiesStyle::heading(QStringLiteral("ALLGEMEIN"), this));
    column->addWidget(
        ZarnForm::labelled(QStringLiteral("Bauteil"),
                           textField(QStringLiteral("component"), opening.component, &RoomOpening::component), this));
    column->addWidget(ZarnForm::labelled(QStringLiteral("Typ"),
                                         textField(QStringLiteral("type"), opening.type, &RoomOpening::type), this));
    column->addWidget(ZarnForm::labelled(
        QStringLiteral("Zusatz-/Kennnummer"),
        textField(QStringLiteral("identifier"), opening.identifier, &RoomOpening::identifier), this));

    column->addSpacing(4);
    column->addWidget(PropertiesStyle::heading(QStringLiteral("ABMESSUNGEN"), this));
    // For members that must hold a number: a missing or negative value is dropped. Typing -1 keeps
    // the previous width, while 0 is stored.
    const auto atLeastZero = [](double RoomOpening::*member) {
        return [member](RoomOpening& o, std::optional<double> v) {
            if (v && *v >= 0)
                o.*member = *v;
        };
    };
    auto* sizes = new QHBoxLayout;
    sizes->setSpacing(8);
    sizes->addWidget(
        field(QStringLiteral("Breite"),
              numberField(QStringLiteral("width"), opening.widthMeters, atLeastZero(&RoomOpening::widthMeters), false),
              QStringLiteral("m"), this),
        1);
    sizes->addWidget(field(QStringLiteral("Höhe"),
                           numberField(QStringLiteral("height"), opening.heightMeters,
                                       atLeastZero(&RoomOpening::heightMeters), false),
                           QStringLiteral("m"), this),
                     1);
    column->addLayout(sizes);
    // For optional members: the value is written as it comes, so an empty one clears the member
    // and a negative one is accepted.
    const auto anyValue = [](std::optional<double> RoomOpening::*member) {
        return [member](RoomOpening& o, std::optional<double> v) { o.*member = v; };
    };
    // The sill height has a row for windows only; a door's card leaves it out.
    if (window)
        column->addWidget(field(QStringLiteral("BRH / Brüstungshöhe"),
                                numberField(QStringLiteral("sill"), opening.sillHeightMeters,
                                            anyValue(&RoomOpening::sillHeightMeters), true),
                                QStringLiteral("m"), this));
    column->addWidget(field(QStringLiteral("Schallschutz"),
                            numberField(QStringLiteral("sound"), opening.soundInsulationDb,
                                        anyValue(&RoomOpening::soundInsulationDb), true),
                            QStringLiteral("dB"), this));
    QLineEdit* count =
        ZarnForm::lineField(QStringLiteral("pv.inspector.opening.count"), QString::number(opening.count), {}, this);
    count->setInputMethodHints(Qt::ImhDigitsOnly);
    // Takes whole numbers from 1 up, with blanks around them ignored: " 3 " stores 3, while an
    // empty field, "0" or "2,5" keeps the stored count.
    connect(count, &QLineEdit::textEdited, this, [edit](const QString& text) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        if (ok && n >= 1)
            edit([n](RoomOpening& o) { o.count = n; });
    });
    column->addWidget(ZarnForm::labelled(QStringLiteral("Anzahl"), count, this));
    column->addWidget(ZarnForm::labelled(
        QStringLiteral("Bemerkung"), textField(QStringLiteral("remark"), opening.remark, &RoomOpening::remark), this));

    column->addSpacing(6);
    const auto row = [this](const QString& label, const QString& value) {
        return PlanPropertyRow::cardRow(label, value, this);
    };
    // Starts with the area of the opening passed in. Its value label then goes into the shared
    // slot, and from there on the edit step keeps it current as the sizes are typed.
    PlanPropertyRow* area =
        row(QStringLiteral("Öffnungsfläche"), ZarnFormat::number(opening.areaSquareMeters()) + QStringLiteral(" m²"));
    area->setObjectName(QStringLiteral("pv.inspector.opening.area"));
    *areaValue = area->value();
    column->addWidget(area);
    // The stored index counts from zero and is shown from one: index 0 reads as 1. An opening
    // without a wall edge shows a dash.
    column->addWidget(row(QStringLiteral("Wandkante"), opening.wallSegmentIndex
                                                           ? QString::number(*opening.wallSegmentIndex + 1)
                                                           : QStringLiteral("—")));
    column->addWidget(row(QStringLiteral("Geometrie"), opening.isPlaced() ? QStringLiteral("Im Plan verknüpft")
                                                                          : QStringLiteral("Nicht verknüpft")));

    auto* hint =
        new QLabel(QStringLiteral("Im Plan mit Auswahl greifen und entlang der zugeordneten Wand verschieben."), this);
    hint->setObjectName(QStringLiteral("pv.inspector.opening.hint"));
    hint->setWordWrap(true);
    hint->setFont(zarnFont(11.5));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    column->addWidget(hint);

    column->addSpacing(6);
    // Unlike the fields, the button passes no ids. It relies on the controller's selection, so
    // this card has to belong to the opening that is selected when the button is clicked.
    column->addWidget(PropertiesStyle::actionButton(
        QStringLiteral("Öffnung löschen · Entf"), QStringLiteral("pv.inspector.deleteOpening"),
        QStringLiteral("outlined"), viewer, [target] { target->deleteSelectedOpening(); }, this));
}
