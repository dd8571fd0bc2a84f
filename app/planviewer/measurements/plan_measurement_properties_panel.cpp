/*
 * Builds the inspector for one selected measurement: links, name, colours, line style,
 * kind-specific controls, read-only values, LV position and deletion. The controls show the values
 * the record had at construction. Changes do not touch that record directly: they travel as small
 * functions through edit or slide to the quantity controller, which gets the measurement's id and
 * applies them. Guards on the viewer and the card host turn late edits into no-ops.
 */
#include "planviewer/measurements/plan_measurement_properties_panel.h"

#include "core/format/zarn_format.h"
#include "core/plan/measurement_service.h"
#include "core/plan/plan_tool_settings.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/core_links_panel.h"
#include "planviewer/controls/plan_card_host.h"
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/controls/properties_style_widget.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/interaction/plan_scale_controller.h"
#include "planviewer/measurements/plan_quantity_controller.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// "MENGE": the quantity name in a box with a pencil; a tap renames.
QPushButton* quantityNameBox(const QString& name, QWidget* parent)
{
    const ZarnThemeTokens& t = zarn();
    auto* box = new QPushButton(parent);
    box->setObjectName(QStringLiteral("pv.inspector.rename"));
    box->setToolTip(QStringLiteral("Menge umbenennen"));
    box->setAccessibleName(QStringLiteral("Menge umbenennen"));
    box->setCursor(Qt::PointingHandCursor);
    // The dots of the object name are escaped, as a style sheet would otherwise read what follows
    // them as class selectors and the rule would not match.
    box->setStyleSheet(QStringLiteral("QPushButton#pv\\.inspector\\.rename { background: %1; border: 1px solid %2;"
                                      " border-radius: 8px; text-align: left; }"
                                      "QPushButton#pv\\.inspector\\.rename:hover { border-color: %3; }")
                           .arg(css(t.surfaceAlt), css(t.border), css(t.accent)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    auto* label = new QLabel(name, box);
    label->setObjectName(QStringLiteral("pv.inspector.measurementName"));
    label->setWordWrap(true);
    label->setFont(zarnFont(13, 700));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(css(t.text)));
    // The labels lie on top of the button and would otherwise take the mouse; this way hover and
    // click reach the box beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label, 1);
    auto* pencil = new QLabel(box);
    pencil->setPixmap(ZarnIcons::pixmap(QStringLiteral("edit"), 16, t.textMuted.toQColor()));
    pencil->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    pencil->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(pencil, 0, Qt::AlignTop);
    // A push button takes its size hint from its own text and icon, not from a layout inside it,
    // so the height is set by hand. The 16 is the row's upper and lower margin of 8 each: a label
    // hint of 20 gives 36.
    box->setMinimumHeight(label->sizeHint().height() + 16);
    return box;
}

// A count symbol tile; the wrapping row places it by its hint.
class CountSymbolTile : public QToolButton {
public:
    static constexpr int side = 34;
    using QToolButton::QToolButton;
    // A fixed hint makes the wrapping row reserve the same 34 by 34 square that the tile is fixed
    // to, whatever the icon or style would ask for.
    QSize sizeHint() const override { return {side, side}; }
};

// "ZÄHL-SYMBOL": one tile per symbol, the measurement's own highlighted.
QWidget* countSymbolTiles(CountSymbol current, const std::function<void(CountSymbol)>& chosen, QWidget* parent)
{
    const ZarnThemeTokens& t = zarn();
    QList<QWidget*> tiles;
    // Casting the index relies on the enum's values running from 0 without gaps up to the count.
    for (int i = 0; i < PlanEnum::count<CountSymbol>(); ++i) {
        const auto symbol = static_cast<CountSymbol>(i);
        const bool marked = symbol == current;
        // Made without a parent; the finished list is handed to the PropertiesWrapRow below.
        auto* tile = new CountSymbolTile;
        tile->setObjectName(QStringLiteral("pv.inspector.countSymbol.") + name(symbol));
        tile->setToolTip(PlanToolSettings::countSymbolLabel(symbol));
        tile->setAccessibleName(tile->toolTip());
        tile->setCheckable(true);
        tile->setChecked(marked);
        tile->setFixedSize(CountSymbolTile::side, CountSymbolTile::side);
        tile->setIconSize(QSize(20, 20));
        tile->setCursor(Qt::PointingHandCursor);
        tile->setIcon(PlanStylePreviews::countSymbolIcon(symbol, (marked ? t.accent : t.text).toQColor(), 20));
        tile->setStyleSheet(marked ? QStringLiteral("QToolButton { background: %1; border: 2px solid %2;"
                                                    " border-radius: 7px; }")
                                         .arg(css(t.accentSoft), css(t.accent))
                                   : QStringLiteral("QToolButton { background: %1; border: 1px solid %2;"
                                                    " border-radius: 7px; }"
                                                    "QToolButton:hover { background: %3; }")
                                         .arg(css(t.surface), css(t.border), css(t.surfaceAlt)));
        // Callback and symbol are captured by value, because the click comes long after this
        // function and its loop have ended.
        QObject::connect(tile, &QToolButton::clicked, tile, [chosen, symbol] { chosen(symbol); });
        tiles << tile;
    }
    auto* row = new PropertiesWrapRow(tiles, 6, false, parent);
    row->setObjectName(QStringLiteral("pv.inspector.countSymbols"));
    return row;
}

// "LV-Position": "Keine Zuordnung", then the plan's positions in list order.
QComboBox* lvChoice(const std::vector<LvPosition>& positions, const std::optional<QString>& current, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("pv.inspector.lv"));
    // The width follows the minimum length set below instead of the longest entry, so a long
    // position title does not widen the inspector.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    // The null data marks the entry for no assignment; the activated handler turns it back into an
    // empty lvPositionId.
    combo->addItem(QStringLiteral("Keine Zuordnung"), QVariant());
    // Without an assignment entry 0 is chosen. With one, the search starts at -1 and takes the
    // index of the matching entry: the second position of the plan gives 2, because entry 0 is
    // taken.
    int chosen = current ? -1 : 0;
    for (const LvPosition& position : positions) {
        // Trimming removes the separating space when the number or the title is empty.
        combo->addItem((position.number + QLatin1Char(' ') + position.title).trimmed(), position.id);
        if (current && position.id == *current)
            chosen = combo->count() - 1;
    }
    // An id that names no position of the plan chooses no entry.
    combo->setCurrentIndex(chosen);
    return combo;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().border)));
    return line;
}

} // namespace

// The order of the blocks below is their order on screen. measurement is read only while building;
// whatever runs later works with copies or with the id.
PlanMeasurementProperties::PlanMeasurementProperties(PlanCardHost& properties, PlanQuantityController& quantities,
                                                     const PlanMeasurement& measurement, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pv.inspector.measurement"));
    const PlanViewerModel model = properties.model();
    // The controller and the model's records live as long as the viewer.
    const QPointer<PlanViewerEvents> alive(&model.events);
    PlanQuantityController* const target = &quantities;
    // A second guard beside alive: slide also calls into the card host, which has a lifetime of
    // its own.
    const QPointer<QObject> owner(&properties.lifetime());
    PlanCardHost* const inspector = &properties;
    const QString id = measurement.id;
    const MeasurementKind kind = measurement.kind();
    const bool area = kind == MeasurementKind::area;
    const ZarnThemeTokens& t = zarn();
    // Every change goes by id, so it reaches the controller's present record even if the one shown
    // here has been replaced. After the viewer has gone it does nothing.
    const auto edit = [alive, target, id](std::function<void(PlanMeasurement&)> change) {
        if (alive)
            target->editMeasurement(id, change);
    };
    // Used by the sliders in place of edit; the same change runs inside the host's quietly. The
    // inner lambda refers to locals of this call, so quietly has to run it before it returns.
    const auto slide = [owner, inspector, edit](std::function<void(PlanMeasurement&)> change) {
        if (owner)
            inspector->quietly([&] { edit(change); });
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(properties.linksPanel(id, false, this));
    // The kind check above makes the static cast valid. The host may return no block, and then
    // nothing is added.
    if (area) {
        if (QWidget* extras = properties.areaExtras(static_cast<const AreaMeasurement&>(measurement), this))
            column->addWidget(extras);
    }

    column->addWidget(PropertiesStyle::heading(QStringLiteral("MENGE"), this));
    QPushButton* rename = quantityNameBox(measurement.quantityName, this);
    connect(rename, &QPushButton::clicked, this, [alive, target, model, id] {
        if (!alive)
            return;
        // The record in force now: a cut-out may have replaced the one this box was made for.
        const PlanMeasurementPtr current = model.selectedMeasurement();
        // The selection can have moved on to another measurement or to none, so the id is compared
        // before renaming.
        if (current && current->id == id)
            target->renameMeasurement(current);
    });
    column->addWidget(rename);

    // One colour callback serves both targets: its fill flag picks the fill colour or the line
    // colour. The pattern has a callback of its own.
    PropertiesStyle::addColorSection(
        *column,
        {area, model.state.propertiesEditsFill, properties.fillChooser(), measurement.colorValue,
         measurement.fillColorValue, measurement.fillPattern, 7, t.text.toQColor(),
         [edit](bool fill, qint64 color) {
             // Captures by reference, as do the other nested changes here, so editMeasurement must
             // apply the change before it returns and must not keep it.
             edit([&](PlanMeasurement& m) { (fill ? m.fillColorValue : m.colorValue) = color; });
         },
         [edit](AreaFillPattern pattern) { edit([&](PlanMeasurement& m) { m.fillPattern = pattern; }); }},
        this);

    // A count has no line or surface to style, so this whole section is left out for it. Within
    // the section the fill slider appears for areas only.
    if (kind != MeasurementKind::count) {
        column->addSpacing(4);
        column->addWidget(PropertiesStyle::heading(QStringLiteral("DARSTELLUNG"), this));
        if (area)
            column->addWidget(new PropertiesSlider(
                QStringLiteral("Füllung"), 0, 1, 100, measurement.fillOpacity, PlanToolSettings::percentText,
                [slide](double v) { slide([&](PlanMeasurement& m) { m.fillOpacity = v; }); }, this));
        column->addWidget(new PropertiesSlider(
            QStringLiteral("Linie"), 0, 1, 100, measurement.strokeOpacity, PlanToolSettings::percentText,
            [slide](double v) { slide([&](PlanMeasurement& m) { m.strokeOpacity = v; }); }, this));
        // The line width can be set between 0.5 and 8, so the slider cannot make a line vanish by
        // its width; hiding it is left to the opacity above.
        column->addWidget(new PropertiesSlider(
            QStringLiteral("Stärke"), 0.5, 8, 30, measurement.lineWidth, PropertiesStyle::pixels,
            [slide](double v) { slide([&](PlanMeasurement& m) { m.lineWidth = v; }); }, this));
        column->addWidget(new PropertiesLineStylePopup(
            measurement.lineStyle,
            [edit](MeasurementLineStyle style) { edit([&](PlanMeasurement& m) { m.lineStyle = style; }); }, this));
    }

    // The cast doubles as the kind test and gives access to the end symbols, which the base record
    // does not have.
    if (const auto* length = dynamic_cast<const LengthMeasurement*>(&measurement)) {
        const auto end = [edit](bool start, EndpointSymbol symbol) {
            // The record is cast again inside the change because the controller passes in its own
            // object, which need not be the one shown here. A record of another kind is left as it
            // is.
            edit([&](PlanMeasurement& m) {
                if (auto* l = dynamic_cast<LengthMeasurement*>(&m))
                    (start ? l->startSymbol : l->endSymbol) = symbol;
            });
        };
        auto* ends = new QHBoxLayout;
        ends->setSpacing(8);
        // Both popups have a stretch of 1 and so share the width equally. The flag passed to end
        // says which side is written: true for start, false for end.
        ends->addWidget(
            new PropertiesEndpointPopup(
                QStringLiteral("Start"), length->startSymbol, [end](EndpointSymbol s) { end(true, s); }, this),
            1);
        ends->addWidget(
            new PropertiesEndpointPopup(
                QStringLiteral("Ende"), length->endSymbol, [end](EndpointSymbol s) { end(false, s); }, this),
            1);
        column->addLayout(ends);
    }

    if (const auto* count = dynamic_cast<const CountMeasurement*>(&measurement)) {
        column->addSpacing(4);
        column->addWidget(PropertiesStyle::heading(QStringLiteral("ZÄHL-SYMBOL"), this));
        // The tiles only report the symbol that was clicked. Which tile is highlighted was settled
        // when the row was built, from the symbol the count had then.
        column->addWidget(countSymbolTiles(
            count->symbol,
            [edit](CountSymbol symbol) {
                edit([&](PlanMeasurement& m) {
                    if (auto* c = dynamic_cast<CountMeasurement*>(&m))
                        c->symbol = symbol;
                });
            },
            this));
    }

    column->addSpacing(6);
    column->addWidget(divider(this));
    column->addSpacing(6);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    rows->addWidget(new PlanPropertyRow(QStringLiteral("Typ"), MeasurementService::typeLabel(measurement), this));
    // An area shows surface and perimeter, each with two decimals; any other kind has a single
    // value, whose text comes from the scale controller.
    if (const auto* a = dynamic_cast<const AreaMeasurement*>(&measurement)) {
        rows->addWidget(new PlanPropertyRow(QStringLiteral("Fläche"),
                                            ZarnFormat::number(a->areaSquareMeters, 2) + QStringLiteral(" m²"), this));
        rows->addWidget(new PlanPropertyRow(QStringLiteral("Umfang"),
                                            ZarnFormat::number(a->perimeterMeters, 2) + QStringLiteral(" m"), this));
    } else {
        rows->addWidget(
            new PlanPropertyRow(QStringLiteral("Wert"), PlanScaleController::measurementValue(measurement), this));
    }
    rows->addWidget(new PlanPropertyRow(QStringLiteral("Maßstab"), measurement.scale, this));
    // The row appears only while the document has an active calibration. Its text is the scale
    // factor behind a fixed 1:, so a factor of 50 reads as a scale of one to fifty.
    if (const std::optional<PlanCalibration> calibration = model.document.activeCalibration())
        rows->addWidget(new PlanPropertyRow(QStringLiteral("Kalibrierung"),
                                            QStringLiteral("1:") + ZarnFormat::compact(calibration->scaleFactor, 2),
                                            this));
    column->addLayout(rows);

    auto* lvCaption = new QLabel(QStringLiteral("LV-Position"), this);
    lvCaption->setFont(zarnFont(11.5, 500));
    lvCaption->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    column->addWidget(lvCaption);
    QComboBox* lv = lvChoice(model.document.data().lvPositions, measurement.lvPositionId, this);
    // Ties the caption to the box, so assistive tools can announce it as the box's label.
    lvCaption->setBuddy(lv);
    // activated fires on a choice by the user and not on setCurrentIndex, so preselecting an entry
    // never writes to the measurement. The box is a child of this widget, which is also the
    // connection's context, so lv is valid whenever the handler runs.
    connect(lv, &QComboBox::activated, this, [edit, lv](int index) {
        const QVariant chosen = lv->itemData(index);
        edit([&](PlanMeasurement& m) {
            // Null data comes from the first entry and clears the assignment; other entries carry
            // the position's id.
            m.lvPositionId = chosen.isNull() ? std::nullopt : std::optional<QString>(chosen.toString());
        });
    });
    column->addWidget(lv);

    column->addSpacing(6);
    // Deletion goes by the viewer's current selection, unlike the edits above, which carry the id.
    column->addWidget(PropertiesStyle::actionButton(
        QStringLiteral("Messung löschen"), QStringLiteral("pv.inspector.deleteMeasurement"), QStringLiteral("outlined"),
        model.events, [target] { target->deleteSelectedMeasurement(); }, this));
}
