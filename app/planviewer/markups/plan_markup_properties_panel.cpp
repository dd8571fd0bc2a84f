/*
 * Builds the property card of one selected markup and turns the user's changes into writes on the
 * record. The static predicates sort markup kinds into groups, and the constructor asks them once,
 * from top to bottom, which controls to add. Controls start with values read from the record
 * passed in. Later writes find the record again by its id through the controller. Plain edits use
 * one lambda, and slider edits use a second one that runs the first inside the card host's quiet
 * call. Both check a QPointer first, because they run long after the constructor has returned.
 */
#include "planviewer/markups/plan_markup_properties_panel.h"

#include "core/plan/plan_labels.h"
#include "core/theme/zarn_theme_context.h"
#include "planviewer/controls/plan_card_host.h"
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/controls/properties_style_widget.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/markups/markup_review_widget.h"
#include "planviewer/markups/plan_markup_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

using Kind = PlanMarkupKind;

// A linear search by value. The braced list lives until the end of the calling expression, so
// nothing may keep a reference to it.
bool among(Kind kind, std::initializer_list<Kind> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The record keeps its turn in radians; the card shows and sets degrees.
double degrees(double radians)
{
    // A quarter turn stored as π/2 comes out as 90. The rotation slider applies the inverse, v · π
    // / 180, when it writes.
    return radians * 180 / std::numbers::pi;
}

} // namespace

bool PlanMarkupProperties::isShape(PlanMarkupKind kind)
{
    // Only these kinds get the fill opacity slider and the shape flag of the colour section. A
    // callout is not among them, although its record also carries a fill.
    return among(kind, {Kind::rectangle, Kind::ellipse, Kind::triangle, Kind::diamond, Kind::pentagon, Kind::hexagon,
                        Kind::star, Kind::cloud});
}

bool PlanMarkupProperties::isLine(PlanMarkupKind kind)
{
    return among(kind, {Kind::arrow, Kind::line});
}

bool PlanMarkupProperties::hasStrokeWidth(PlanMarkupKind kind)
{
    // Written as an exclusion, so a kind added to the enum gets the width slider unless it is
    // listed here. A false answer also changes the label of the opacity slider.
    return !among(kind,
                  {Kind::text, Kind::note, Kind::image, Kind::screenshotRect, Kind::screenshotEllipse, Kind::stamp});
}

bool PlanMarkupProperties::hasLineStyle(PlanMarkupKind kind)
{
    // The exclusions of hasStrokeWidth plus pen and marker: those two can change their width but
    // are offered no line style.
    return !among(kind, {Kind::text, Kind::note, Kind::pen, Kind::marker, Kind::image, Kind::screenshotRect,
                         Kind::screenshotEllipse, Kind::stamp});
}

bool PlanMarkupProperties::hasEditableText(PlanMarkupKind kind)
{
    // A stamp is in this group and in isPlacedMedia, so its card has both the text button and the
    // rotation slider.
    return among(kind, {Kind::text, Kind::note, Kind::stamp, Kind::callout});
}

bool PlanMarkupProperties::isPlacedMedia(PlanMarkupKind kind)
{
    // Must contain every kind of isScreenshot, because the row about the detail source is added
    // inside the branch that this group opens.
    return among(kind, {Kind::image, Kind::screenshotRect, Kind::screenshotEllipse, Kind::stamp});
}

bool PlanMarkupProperties::isScreenshot(PlanMarkupKind kind)
{
    return among(kind, {Kind::screenshotRect, Kind::screenshotEllipse});
}

PlanMarkupProperties::PlanMarkupProperties(PlanCardHost& properties, PlanMarkupController& markups,
                                           const PlanMarkup& markup, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pv.inspector.markup"));
    const PlanViewerModel model = properties.model();
    // The controller lives as long as the viewer.
    const QPointer<PlanViewerEvents> alive(&model.events);
    // The callbacks run after the constructor has returned, so they copy pointers instead of
    // referring to its reference parameters.
    PlanMarkupController* const target = &markups;
    // Watches the card host, while the pointer above watches the viewer's events. A slider write
    // needs both, since it goes through the host and then the controller.
    const QPointer<QObject> owner(&properties.lifetime());
    PlanCardHost* const inspector = &properties;
    const QString id = markup.id;
    const Kind kind = markup.kind;
    const ZarnThemeTokens& t = zarn();
    // Writes into the markup, found by its id when the control is used.
    const auto edit = [alive, target, id](std::function<void(PlanMarkup&)> change) {
        // Once the event object is destroyed the pointer is null and the write is dropped without
        // touching the controller.
        if (alive)
            target->editMarkup(id, change);
    };
    // A slider's write keeps the card.
    const auto slide = [owner, inspector, edit](std::function<void(PlanMarkup&)> change) {
        // The inner lambda borrows edit and change by reference, so it has to run before this call
        // returns and must not be stored.
        if (owner)
            inspector->quietly([&] { edit(change); });
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* title = new QLabel(PlanLabels::markupKind(kind), this);
    title->setObjectName(QStringLiteral("pv.inspector.markupTitle"));
    title->setFont(zarnFont(17, 800));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    column->addWidget(title);

    MarkupReviewSection* review = MarkupReviewSection::forMarkup(markups, model, id, this);
    // Its reply field would take the column's spare height.
    review->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(review);

    if (hasEditableText(kind)) {
        auto* text = new QPushButton(QStringLiteral("Text bearbeiten"), this);
        text->setObjectName(QStringLiteral("pv.inspector.editText"));
        text->setProperty("zarnKind", QStringLiteral("outlined"));
        text->setCursor(Qt::PointingHandCursor);
        // With the card as context object the connection ends when the card is destroyed. The
        // check inside covers the other case, a card that outlives the viewer.
        connect(text, &QPushButton::clicked, this, [alive, target, id] {
            if (alive)
                target->editMarkupText(id);
        });
        column->addWidget(text);
    }

    const bool shape = isShape(kind);
    PropertiesStyle::addColorSection(
        *column,
        {shape, model.state.propertiesEditsFill, properties.fillChooser(), markup.colorValue, markup.fillColorValue,
         markup.fillPattern, 6, t.accent.toQColor(),
         [edit](bool fill, qint64 color) {
             // The conditional yields the field itself, so one assignment writes either the fill
             // or the line colour. Borrowing fill and color by reference works because editMarkup
             // runs the change before it returns.
             edit([&](PlanMarkup& m) { (fill ? m.fillColorValue : m.colorValue) = color; });
         },
         [edit](AreaFillPattern pattern) { edit([&](PlanMarkup& m) { m.fillPattern = pattern; }); }},
        this);

    column->addSpacing(4);
    column->addWidget(PropertiesStyle::heading(QStringLiteral("DARSTELLUNG"), this));
    // Fill opacity is a field of its own, so a shape can have a faint area inside a solid outline.
    if (shape)
        column->addWidget(new PropertiesSlider(
            QStringLiteral("Füllung"), 0, 1, 100, markup.fillOpacity, PropertiesStyle::percentTight,
            [slide](double v) { slide([&](PlanMarkup& m) { m.fillOpacity = v; }); }, this));
    // Present for every kind and always bound to opacity. Kinds with a stroke width name it after
    // the line, the others plainly as opacity.
    column->addWidget(new PropertiesSlider(
        hasStrokeWidth(kind) ? QStringLiteral("Linie") : QStringLiteral("Deckkraft"), 0, 1, 100, markup.opacity,
        PropertiesStyle::percentTight, [slide](double v) { slide([&](PlanMarkup& m) { m.opacity = v; }); }, this));
    if (hasStrokeWidth(kind))
        column->addWidget(new PropertiesSlider(
            QStringLiteral("Stärke"), 0.5, 8, 30, markup.lineWidth, PropertiesStyle::pixels,
            [slide](double v) { slide([&](PlanMarkup& m) { m.lineWidth = v; }); }, this));
    if (hasLineStyle(kind))
        column->addWidget(new PropertiesLineStylePopup(
            markup.lineStyle, [edit](MeasurementLineStyle style) { edit([&](PlanMarkup& m) { m.lineStyle = style; }); },
            this));
    if (isLine(kind)) {
        // Both popups get stretch 1, so they share the row equally.
        auto* ends = new QHBoxLayout;
        ends->setSpacing(8);
        ends->addWidget(new PropertiesEndpointPopup(
                            QStringLiteral("Start"), markup.startSymbol,
                            [edit](EndpointSymbol s) { edit([&](PlanMarkup& m) { m.startSymbol = s; }); }, this),
                        1);
        ends->addWidget(new PropertiesEndpointPopup(
                            QStringLiteral("Ende"), markup.endSymbol,
                            [edit](EndpointSymbol s) { edit([&](PlanMarkup& m) { m.endSymbol = s; }); }, this),
                        1);
        column->addLayout(ends);
    }

    if (isPlacedMedia(kind)) {
        column->addSpacing(4);
        column->addWidget(PropertiesStyle::heading(QStringLiteral("POSITION & AUSRICHTUNG"), this));
        // Degrees outside, radians inside: a stored π/2 shows as 90, and setting 45 stores about
        // 0.785. Only the label is rounded to whole degrees, not the value written.
        column->addWidget(new PropertiesSlider(
            QStringLiteral("Drehung"), -180, 180, 72, degrees(markup.rotation),
            [](double value) { return QString::number(std::lround(value)) + QStringLiteral("°"); },
            [slide](double v) { slide([&](PlanMarkup& m) { m.rotation = v * std::numbers::pi / 180; }); }, this));
        // The source counts as linked only when both corners are set. One corner alone reads as
        // not linked.
        if (isScreenshot(kind))
            column->addWidget(PlanPropertyRow::cardRow(QStringLiteral("Detailquelle"),
                                                       markup.sourceStart && markup.sourceEnd
                                                           ? QStringLiteral("mit Planbereich verknüpft")
                                                           : QStringLiteral("nicht verknüpft"),
                                                       this));
    }

    column->addSpacing(4);
    column->addWidget(
        PlanPropertyRow::cardRow(QStringLiteral("LV-Position"), model.document.lvLabel(markup.lvPositionId), this));
    column->addWidget(
        PlanPropertyRow::cardRow(QStringLiteral("Erstellt"), PlanPropertyRow::date(markup.createdAt), this));

    column->addSpacing(4);
    if (isScreenshot(kind))
        column->addWidget(PropertiesStyle::actionButton(
            QStringLiteral("LV-Position zuordnen"), QStringLiteral("pv.inspector.assignLv"), QStringLiteral("filled"),
            model.events, [target] { target->assignSelectedScreenshotToLv(); }, this));
    // This button and the delete button act on the controller's current selection, not on the id
    // held by this card, so the card has to show the markup that is selected.
    column->addWidget(PropertiesStyle::actionButton(
        QStringLiteral("Duplizieren · Strg+D"), QStringLiteral("pv.inspector.duplicate"), QStringLiteral("outlined"),
        model.events, [target] { target->duplicateSelectedMarkup(); }, this));
    column->addWidget(PropertiesStyle::actionButton(
        QStringLiteral("Objekt löschen"), QStringLiteral("pv.inspector.delete"), QStringLiteral("outlined"),
        model.events, [target] { target->deleteSelectedMedia(); }, this));
}
