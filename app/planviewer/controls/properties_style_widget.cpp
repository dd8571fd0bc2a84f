/*
 * Builds the controls for line, fill and end styles: free functions for headings, palette and
 * buttons, a stepped slider, and popups over enum values. Each control takes the current value and
 * a callback when it is built, and hands the user's choice to that callback. The popups and the
 * palette keep showing the value they were built with, so a new choice appears in them once they
 * are built again; the slider updates its own text. Colours are likewise read from the theme at
 * build time.
 */
#include "planviewer/controls/properties_style_widget.h"

#include "core/format/zarn_format.h"
#include "core/plan/plan_labels.h"
#include "core/plan/plan_tool_settings.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/plan_style_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

namespace {

// The down arrow at the end of a drop-down button.
QLabel* arrow(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(ZarnIcons::pixmap(QStringLiteral("expand_more"), 18, zarn().textMuted.toQColor()));
    return label;
}

// The value's label, cut with an ellipsis, and the arrow.
QList<QWidget*> valueAndArrow(const QString& text, QWidget* parent)
{
    auto* label = new ZarnElidedLabel(text, parent);
    label->setObjectName(QStringLiteral("pv.inspector.popupLabel"));
    label->setFont(zarnFont(12, 500));
    label->setInk(zarn().text.toQColor());
    // Ignored lets the layout shrink the label below its text width, so a long name is cut rather
    // than widening the button.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return {label, arrow(parent)};
}

// The part takes the button's free width, so the arrow sits at its right end.
void widen(QWidget& button, QWidget* part)
{
    // A button without a box layout is left as it is.
    if (auto* row = qobject_cast<QBoxLayout*>(button.layout())) {
        row->setStretchFactor(part, 1);
        // A part with an alignment would stay at its preferred size inside its cell; clearing it
        // lets the part fill the stretched width.
        row->setAlignment(part, Qt::Alignment());
    }
}

// Gives every entry of a menu the same height.
void fixEntryHeight(QAction* action, int height)
{
    // Only entries that carry their own widget can be given a height; a plain action passes
    // through unchanged.
    if (auto* entry = qobject_cast<QWidgetAction*>(action); entry && entry->defaultWidget())
        entry->defaultWidget()->setFixedHeight(height);
}

// The chips "Linie" and "Füllung"; "Füllung" is selected while the palette edits the fill colour.
QWidget* fillChoice(bool editsFill, std::function<void(bool)> chosen, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const ZarnThemeTokens& t = zarn();
    // Both chips call the same function object, which lives as long as one of the two connections
    // holds it.
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(chosen));
    for (const bool fill : {false, true}) {
        auto* chip = new QPushButton(fill ? QStringLiteral("Füllung") : QStringLiteral("Linie"), box);
        chip->setObjectName(fill ? QStringLiteral("pv.inspector.chip.fill") : QStringLiteral("pv.inspector.chip.line"));
        chip->setCheckable(true);
        chip->setChecked(fill == editsFill);
        chip->setCursor(Qt::PointingHandCursor);
        // The weight is fixed at build time, whereas the colours follow the checked state through
        // the style sheet.
        chip->setFont(zarnFont(11.5, fill == editsFill ? 700 : 500));
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3;"
                                           " border-radius: 13px; padding: 3px 12px; min-height: 18px; }"
                                           "QPushButton:checked { color: %4; background: %5; border-color: %4; }")
                                .arg(css(t.text), css(t.surface), css(t.border), css(t.accent), css(t.accentSoft)));
        // A click toggles a checkable button, so a click on the chip that is already selected
        // would switch it off; setChecked(true) undoes that. The other chip is not unchecked here
        // and keeps its look until the row is rebuilt. The callback comes last, after the final
        // use of the chip.
        QObject::connect(chip, &QPushButton::clicked, chip, [shared, fill, chip] {
            // The chip shows the state's choice, which the next build reads.
            chip->setChecked(true);
            (*shared)(fill);
        });
        row->addWidget(chip);
    }
    row->addStretch();
    return box;
}

} // namespace

namespace PropertiesStyle {

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("pv.inspector.heading"));
    QFont font = zarnFont(10.5, 800);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    return label;
}

// The ring depends on an exact match of the colour number, so an edited colour outside the palette
// leaves every swatch unmarked. All swatches share one callback, and each connection keeps its own
// colour beside it.
QWidget* palette(qint64 edited, int spacing, const QColor& mark, std::function<void(qint64)> picked, QWidget* parent)
{
    QList<QWidget*> swatches;
    auto shared = std::make_shared<std::function<void(qint64)>>(std::move(picked));
    const auto& colors = PlanStylePalette::colors;
    for (size_t i = 0; i < colors.size(); ++i) {
        const qint64 color = colors[i];
        auto* swatch = new PlanColorSwatch(color, 22, color == edited);
        // Names count from 1, so colors[0] belongs to "pv.inspector.swatch.1".
        swatch->setObjectName(QStringLiteral("pv.inspector.swatch.%1").arg(i + 1));
        swatch->setMarkColor(mark);
        QObject::connect(swatch, &QAbstractButton::clicked, swatch, [shared, color] { (*shared)(color); });
        swatches << swatch;
    }
    auto* row = new PropertiesWrapRow(swatches, spacing, false, parent);
    row->setObjectName(QStringLiteral("pv.inspector.palette"));
    return row;
}

void addColorSection(QVBoxLayout& column, const ColorSection& section, QWidget* parent)
{
    // editsFill may still be set while the record has no fill; requiring both makes the palette
    // fall back to the line colour then.
    const bool editsFill = section.withFill && section.editsFill;
    column.addSpacing(4);
    column.addWidget(heading(QStringLiteral("FARBE · 60"), parent));
    if (section.withFill)
        column.addWidget(fillChoice(section.editsFill, section.chooseFill, parent));
    // The callback and the flag are copied into the lambda because section is only borrowed for
    // this call. The flag is frozen with them: after a chip is tapped, the swatches go on
    // reporting the old target until the section is built again.
    column.addWidget(palette(
        editsFill ? section.fillColor : section.lineColor, section.spacing, section.mark,
        [pick = section.pickColor, editsFill](qint64 color) { pick(editsFill, color); }, parent));
    if (section.withFill) {
        column.addSpacing(4);
        column.addWidget(heading(QStringLiteral("FLÄCHENMUSTER"), parent));
        column.addWidget(new PropertiesPatternPopup(section.pattern, section.pickPattern, parent));
    }
}

QPushButton* actionButton(const QString& text, const QString& name, const QString& kind, QObject& lifetime,
                          std::function<void()> action, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("zarnKind", kind);
    button->setCursor(Qt::PointingHandCursor);
    // The QPointer turns null when the lifetime object is destroyed, so a click on a button that
    // outlives it does nothing instead of running an action on a dead object.
    QObject::connect(button, &QPushButton::clicked, button,
                     [target = QPointer<QObject>(&lifetime), action = std::move(action)] {
                         if (target)
                             action();
                     });
    return button;
}

QString percentTight(double value)
{
    // 0.256 becomes "26%", without the space that the zoom text has.
    return QString::number(std::lround(value * 100)) + QLatin1Char('%');
}

QString pixels(double value)
{
    return ZarnFormat::number(value, 1) + QStringLiteral(" px");
}

} // namespace PropertiesStyle

QSize PropertiesWrapRow::minimumSizeHint() const
{
    // The height is the full preferred height, so a layout does not squeeze the rows together; the
    // width may still shrink to the base class's minimum.
    return {ZarnWrapRow::minimumSizeHint().width(), sizeHint().height()};
}

// ---- Slider ----

PropertiesSlider::PropertiesSlider(const QString& label, double minimum, double maximum, int divisions, double stored,
                                   Text text, std::function<void(double)> changed, QWidget* parent)
    : QWidget(parent), m_label(label), m_minimum(minimum), m_maximum(maximum), m_divisions(std::max(divisions, 1)),
      m_text(std::move(text)), m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("pv.inspector.slider.") + label);
    const ZarnThemeTokens& t = zarn();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* caption = new QLabel(label, this);
    caption->setFont(zarnFont(11.5, 500));
    caption->setFixedWidth(62);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    row->addWidget(caption);
    m_slider = new QSlider(Qt::Horizontal, this);
    // m_divisions is at least 1 even when the caller passes 0 or less, which keeps the division in
    // valueAt valid.
    m_slider->setRange(0, m_divisions);
    m_slider->setSingleStep(1);
    // A page step moves a tenth of the range: 10 steps of 100, but still 1 step when there are
    // only 5.
    m_slider->setPageStep(std::max(1, m_divisions / 10));
    // Set before valueChanged is connected, so building the slider reports no change. A stored
    // value between two steps or out of range therefore stays untouched until the user moves the
    // handle.
    m_slider->setValue(stepFor(stored));
    row->addWidget(m_slider, 1);
    m_value = new QLabel(this);
    m_value->setFont(zarnFont(11.5, 700));
    m_value->setMinimumWidth(50);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.text)));
    row->addWidget(m_value);
    // Shows the stored value rather than the step's, so the text can differ from the handle's
    // position. It needs both m_slider and m_value, hence its place after their creation.
    showValue(stored);
    // Runs for every change of the slider's value, also while dragging and when code sets it
    // through slider(). The text is updated first, then the callback gets the same value.
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) {
        const double value = valueAt(step);
        showValue(value);
        m_changed(value);
    });
}

QString PropertiesSlider::valueText() const
{
    return m_value->text();
}

double PropertiesSlider::valueAt(int step) const
{
    // With a range of 1 to 5 in 8 divisions, step 3 gives 1 + 4 * 3 / 8 = 2.5. Steps outside 0 to
    // m_divisions count as the nearest end.
    return m_minimum + (m_maximum - m_minimum) * std::clamp(step, 0, m_divisions) / m_divisions;
}

int PropertiesSlider::stepFor(double value) const
{
    // NaN would pass through the clamp and has no defined result in lround, so it is placed at the
    // first step.
    if (std::isnan(value))
        return 0;
    // m_minimum has to lie below m_maximum: clamp needs ordered bounds, and the next line divides
    // by their distance.
    const double clamped = std::clamp(value, m_minimum, m_maximum);
    // The inverse of valueAt with rounding: for 1 to 5 in 8 divisions, 2.6 gives 1.6 / 4 * 8 = 3.2
    // and so step 3, which stands for 2.5.
    return int(std::lround((clamped - m_minimum) / (m_maximum - m_minimum) * m_divisions));
}

void PropertiesSlider::showValue(double value)
{
    // The text function gets the value as it is, so on the first call it has to cope with a stored
    // value out of range or NaN.
    const QString text = m_text(value);
    m_value->setText(text);
    // The drag label.
    m_slider->setToolTip(text);
    m_slider->setAccessibleName(m_label + QLatin1Char(' ') + text);
}

// ---- Line style ----

PropertiesValuePopup::PropertiesValuePopup(const QString& name, const QString& toolTip, QWidget* preview,
                                           const QString& label, QWidget* parent)
    : PlanStylePicker(QString(), toolTip, parent)
{
    setObjectName(name);
    setFixedHeight(buttonHeight);
    // The order of the calls is the order in the button: preview, label, arrow.
    addValueWidget(preview);
    const QList<QWidget*> parts = valueAndArrow(label, this);
    for (QWidget* part : parts)
        addValueWidget(part);
    // The label is the first part. It must already be in the layout, because a stretch factor can
    // be set only for a widget the layout holds.
    widen(*this, parts.front());
}

// The base class is built before m_value, so its arguments use the parameter current and not the
// member. The chosen style is not stored back, so value() keeps returning the one passed in here.
PropertiesLineStylePopup::PropertiesLineStylePopup(MeasurementLineStyle current,
                                                   std::function<void(MeasurementLineStyle)> chosen, QWidget* parent)
    : PropertiesValuePopup(QStringLiteral("pv.inspector.lineStyle"), QStringLiteral("Linienart"),
                           PlanStylePreviews::lineStylePreview(current, 82), PlanLabels::lineStyle(current), parent),
      m_value(current), m_chosen(std::move(chosen))
{
}

void PropertiesLineStylePopup::fillMenu(QMenu& menu)
{
    // The loop casts 0 to count - 1 to the enum, which relies on its values being numbered from 0
    // without gaps. The same holds for the other two menus.
    for (int i = 0; i < PlanEnum::count<MeasurementLineStyle>(); ++i) {
        const auto style = static_cast<MeasurementLineStyle>(i);
        // The index i goes along as the entry's number, and the entry equal to m_value is marked
        // as the current one. The click handler captures this, so it must not run after the popup
        // is gone.
        fixEntryHeight(addEntry(menu, PlanStylePreviews::lineStylePreview(style, 75), PlanLabels::lineStyle(style), i,
                                style == m_value, [this, style] { m_chosen(style); }),
                       entryHeight);
    }
}

// ---- Fill pattern ----

PropertiesPatternPopup::PropertiesPatternPopup(AreaFillPattern current, std::function<void(AreaFillPattern)> chosen,
                                               QWidget* parent)
    : PropertiesValuePopup(QStringLiteral("pv.inspector.pattern"), QStringLiteral("Flächenmuster"),
                           new PlanSampleView(std::make_unique<PlanViewerFillPatternPreviewPainter>(
                                                  current, PlanSampleColors::fillPreview),
                                              QSize(82, 24)),
                           PlanLabels::fillPattern(current), parent),
      m_value(current), m_chosen(std::move(chosen))
{
}

void PropertiesPatternPopup::fillMenu(QMenu& menu)
{
    for (int i = 0; i < PlanEnum::count<AreaFillPattern>(); ++i) {
        const auto pattern = static_cast<AreaFillPattern>(i);
        // A new preview is made for each entry, a little taller than the 24 pixels used on the
        // button.
        auto* preview = new PlanSampleView(
            std::make_unique<PlanViewerFillPatternPreviewPainter>(pattern, PlanSampleColors::fillPreview),
            QSize(82, 28));
        fixEntryHeight(addEntry(menu, preview, PlanLabels::fillPattern(pattern), i, pattern == m_value,
                                [this, pattern] { m_chosen(pattern); }),
                       entryHeight);
    }
}

// ---- Line ends ----

PropertiesEndpointPopup::PropertiesEndpointPopup(const QString& label, EndpointSymbol current,
                                                 std::function<void(EndpointSymbol)> chosen, QWidget* parent)
    : PlanStylePicker(label, label, parent), m_value(current), m_atStart(label == QLatin1String("Start")),
      m_chosen(std::move(chosen))
{
    // The label does double duty: it ends the object name and, by exact comparison with "Start",
    // decides which line end is drawn. A reworded label would switch the preview to the other end.
    setObjectName(QStringLiteral("pv.inspector.endpoint.") + label);
    setFixedHeight(buttonHeight);
    auto* preview = new PlanSampleView(
        std::make_unique<PlanViewerEndpointSymbolPreviewPainter>(current, m_atStart, PlanSampleColors::endpoint),
        QSize(54, 22));
    addValueWidget(preview);
    addValueWidget(arrow(this));
    // The stretch right behind the preview takes the free width and pushes the arrow to the right
    // end. There is no text label here that could be widened for that, as the value popups do.
    if (auto* row = qobject_cast<QBoxLayout*>(layout()))
        row->insertStretch(row->indexOf(preview) + 1, 1);
}

void PropertiesEndpointPopup::fillMenu(QMenu& menu)
{
    // No entry is marked: the button's preview shows the current symbol.
    for (int i = 0; i < PlanEnum::count<EndpointSymbol>(); ++i) {
        const auto symbol = static_cast<EndpointSymbol>(i);
        // m_atStart is passed on so that the entries draw the symbol at the same line end as the
        // button.
        auto* preview = new PlanSampleView(
            std::make_unique<PlanViewerEndpointSymbolPreviewPainter>(symbol, m_atStart, PlanSampleColors::endpoint),
            QSize(66, 24));
        fixEntryHeight(addEntry(menu, preview, PlanToolSettings::endpointSymbolLabel(symbol), i, false,
                                [this, symbol] { m_chosen(symbol); }),
                       entryHeight);
    }
}
