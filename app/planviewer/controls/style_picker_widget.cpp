/*
 * Builds the compact style controls of a settings bar and the popup menus behind them. A click or
 * key opens the menu, which is emptied and filled again by the derived picker each time, so its
 * marks and theme colours are those of the moment. A choice runs the callback given at
 * construction and leaves the picker's own value alone; the display changes when the owner calls
 * setValue, which never reports back, so the two can't loop. The callbacks are called unchecked
 * and must not be empty.
 */
#include "planviewer/controls/style_picker_widget.h"

#include "core/plan/plan_labels.h"
#include "core/plan/plan_tool_settings.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "planviewer/plan_style_palette.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

constexpr int controlHeight = 28;

// One row of a picker's menu; a click chooses it as the Return key does.
class PickerEntry : public QWidget {
public:
    // Theme colours are read once here, which is enough because entries are built anew at each
    // opening. WA_StyledBackground lets a plain QWidget subclass paint its style sheet background,
    // and WA_Hover repaints it as the pointer enters and leaves. The object name in the selector
    // keeps the rule off the labels inside.
    PickerEntry(QAction* action, bool current, QWidget* parent) : QWidget(parent), m_action(action)
    {
        setObjectName(QStringLiteral("pvPickerEntry"));
        setAttribute(Qt::WA_Hover);
        setAttribute(Qt::WA_StyledBackground);
        setProperty("pvCurrent", current);
        const ZarnThemeTokens& t = zarn();
        setStyleSheet(QStringLiteral("QWidget#pvPickerEntry { background: %1; border-radius: 4px; }"
                                     "QWidget#pvPickerEntry:hover { background: %2; }")
                          .arg(current ? css(t.accentSoft) : QStringLiteral("transparent"), css(t.surfaceAlt)));
    }

protected:
    // Releasing outside the row after a press chooses nothing. The base class isn't called, as it
    // would ignore the event and pass it up to the menu.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action->trigger();
    }

private:
    // Not owned. The action owns this widget as its default widget, so it outlives the pointer.
    QAction* m_action;
};

} // namespace

// ---- Sample view and swatch ----

PlanSampleView::PlanSampleView(std::unique_ptr<PlanSamplePainter> painter, const QSize& size, QWidget* parent)
    : QWidget(parent), m_painter(std::move(painter))
{
    setFixedSize(size);
    // Clicks fall through to the picker or menu entry beneath, which handles them for its whole
    // area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The comparison has to come before the move, which destroys the old painter. The new painter is
// kept even when it draws the same. Neither may be null, as both are dereferenced here and in
// paintEvent.
void PlanSampleView::setPainter(std::unique_ptr<PlanSamplePainter> painter)
{
    const bool differs = painter->shouldRepaint(*m_painter);
    m_painter = std::move(painter);
    if (differs)
        update();
}

void PlanSampleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The samples keep their dark ink; on a dark surface they lie on a light card to stay readable.
    if (zarnIsDark()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xDD, 0xE3, 0xEA));
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
    }
    m_painter->paint(painter, QSizeF(size()));
}

PlanColorSwatch::PlanColorSwatch(qint64 colorValue, int diameter, bool marked, QWidget* parent)
    : QAbstractButton(parent), m_colorValue(colorValue), m_diameter(diameter), m_marked(marked)
{
    // sizeHint reads m_diameter, which the initialiser list has already set; the fixed size then
    // keeps layouts from stretching the circle.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip(storedArgb(colorValue).name(QColor::HexRgb).toUpper());
}

// The tooltip shows the colour as #RRGGBB without its alpha, so it has to change along with the
// fill.
void PlanColorSwatch::setColorValue(qint64 colorValue)
{
    if (colorValue == m_colorValue)
        return;
    m_colorValue = colorValue;
    setToolTip(storedArgb(colorValue).name(QColor::HexRgb).toUpper());
    update();
}

// Shows only on a marked swatch; an unmarked one keeps the theme's border colour.
void PlanColorSwatch::setMarkColor(const QColor& color)
{
    m_markColor = color;
    update();
}

QSize PlanColorSwatch::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void PlanColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ZarnThemeTokens& t = zarn();
    const double border = m_marked ? 3 : 1;
    // An invalid colour, the default, stands for the theme's text colour. It is looked up at each
    // paint, so a theme change needs no stored copy to be updated.
    const QColor mark = m_markColor.isValid() ? m_markColor : t.text.toQColor();
    painter.setPen(QPen(m_marked ? mark : t.borderStrong.toQColor(), border));
    painter.setBrush(storedArgb(m_colorValue));
    // The stroke is centred on the ellipse, so half of it lies outside. The inset is 2 for a
    // marked swatch and 1 for a plain one: at diameter 22 the ellipses measure 18 and 20, and both
    // outlines end half a unit inside the widget.
    const double inset = border / 2 + 0.5;
    painter.drawEllipse(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
}

// ---- The picker frame ----

PlanStylePicker::PlanStylePicker(const QString& label, const QString& toolTip, QWidget* parent) : QFrame(parent)
{
    // The bar names each control; the style finds them all by this mark.
    setProperty("pvStylePicker", true);
    setAttribute(Qt::WA_Hover);
    // The Tab key reaches the control, but a click doesn't move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(controlHeight);
    setToolTip(toolTip);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 2, 8, 2);
    m_row->setSpacing(6);
    m_label = new QLabel(label, this);
    m_label->setFont(zarnFont(11.5, 500));
    // An empty label is hidden, so that it takes no room or spacing in the row.
    m_label->setVisible(!label.isEmpty());
    m_row->addWidget(m_label);
    // One menu serves the picker for life and only its contents change. It stays empty here, since
    // fillMenu is pure virtual and the derived part isn't built yet.
    m_menu = new QMenu(this);
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanStylePicker::applyTheme);
    applyTheme();
}

QString PlanStylePicker::label() const
{
    return m_label->text();
}

// Widgets line up after the label in the order of the calls, and the layout makes them children of
// the picker.
void PlanStylePicker::addValueWidget(QWidget* widget)
{
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

// Runs at construction and again on each theme change. The property selector limits the frame
// rules to the picker, while the QLabel rule reaches its child labels and strips their background
// and border.
void PlanStylePicker::applyTheme()
{
    const ZarnThemeTokens& t = zarn();
    setStyleSheet(QStringLiteral("QFrame[pvStylePicker=\"true\"] { background: %1; border: 1px solid %2;"
                                 " border-radius: 6px; }"
                                 "QFrame[pvStylePicker=\"true\"]:hover { background: %3; }"
                                 "QLabel { color: %4; background: transparent; border: none; }")
                      .arg(css(t.surface), css(t.border), css(t.surfaceAlt), css(t.text)));
}

// Clearing deletes the last opening's actions, which belong to the menu, and with them their
// widgets. Anything that points into the old popup is invalid from then on. popup returns at once,
// so a choice arrives later through the callback and not as a result of this call.
void PlanStylePicker::openMenu()
{
    m_menu->clear();
    fillMenu(*m_menu);
    m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
}

// Opens on release inside the control, so a press can be called off by dragging away. Other
// buttons go to the base class.
void PlanStylePicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openMenu();
    else
        QFrame::mouseReleaseEvent(event);
}

void PlanStylePicker::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)
        openMenu();
    else
        QFrame::keyPressEvent(event);
}

// Builds a row of check mark, optional sample and label, wrapped in an action that belongs to the
// menu. The leading widget may be null; otherwise the row takes it over, so callers create it
// without a parent and don't delete it.
QAction* PlanStylePicker::addEntry(QMenu& menu, QWidget* leading, const QString& label, int value, bool current,
                                   std::function<void()> chosen)
{
    auto* action = new QWidgetAction(&menu);
    action->setText(label);
    action->setData(value);
    action->setCheckable(true);
    // Triggering toggles this state, but that doesn't last: the next opening creates a new action
    // from the present value.
    action->setChecked(current);
    auto* entry = new PickerEntry(action, current, nullptr);
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(6, 3, 12, 3);
    row->setSpacing(8);
    auto* check = new QLabel(current ? QStringLiteral("✓") : QString(), entry);
    // The fixed width holds the column open in rows without a mark, so samples and labels stay
    // aligned.
    check->setFixedWidth(14);
    check->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(css(zarn().accent)));
    row->addWidget(check);
    if (leading) {
        leading->setParent(entry);
        row->addWidget(leading, 0, Qt::AlignVCenter);
    }
    auto* text = new QLabel(label, entry);
    text->setFont(zarnFont(12, current ? 600 : 400));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().text)));
    row->addWidget(text, 1);
    // Hands the row to the action, which deletes it; that is why the row was created without a
    // parent.
    action->setDefaultWidget(entry);
    // A click calls trigger on the action directly and bypasses the menu's own handling, so the
    // menu has to be closed here. The callback runs last, with the popup already gone.
    QObject::connect(action, &QAction::triggered, action, [action, chosen = std::move(chosen)] {
        if (auto* owner = qobject_cast<QMenu*>(action->parent()))
            owner->close();
        chosen();
    });
    menu.addAction(action);
    return action;
}

// ---- Colour ----

PlanColorPicker::PlanColorPicker(const QString& label, qint64 value, std::function<void(qint64)> picked,
                                 QWidget* parent)
    : PlanStylePicker(label, label, parent), m_value(value), m_picked(std::move(picked))
{
    m_swatch = new PlanColorSwatch(value, 18, false, this);
    // The swatch is a button and would otherwise swallow the click that should open the menu.
    m_swatch->setAttribute(Qt::WA_TransparentForMouseEvents);
    addValueWidget(m_swatch);
}

void PlanColorPicker::setValue(qint64 value)
{
    m_value = value;
    m_swatch->setColorValue(value);
}

// Puts the whole palette into one widget action. The swatches are ordinary buttons that never
// trigger that action, so each one closes the menu and reports by itself. If the present value
// isn't in the palette, no swatch is marked.
void PlanColorPicker::fillMenu(QMenu& menu)
{
    auto* action = new QWidgetAction(&menu);
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("pv.palette"));
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(5);
    const auto& colors = PlanStylePalette::colors;
    for (size_t i = 0; i < colors.size(); ++i) {
        const qint64 color = colors[i];
        auto* swatch = new PlanColorSwatch(color, 22, color == m_value, grid);
        swatch->setObjectName(QStringLiteral("pv.palette.%1").arg(i));
        // Fills row by row: with ten columns, index 23 lands in row 2, column 3, both counted from
        // 0.
        layout->addWidget(swatch, int(i) / PlanStylePalette::columns, int(i) % PlanStylePalette::columns);
        // The colour is captured by value because the loop moves on. The menu is captured as a
        // pointer to the picker's own menu, which lives as long as the picker.
        connect(swatch, &QAbstractButton::clicked, this, [this, color, menu = &menu] {
            menu->close();
            m_picked(color);
        });
    }
    action->setDefaultWidget(grid);
    menu.addAction(action);
}

// ---- Line style ----

PlanLineStylePicker::PlanLineStylePicker(MeasurementLineStyle value, std::function<void(MeasurementLineStyle)> picked,
                                         QWidget* parent)
    : PlanStylePicker(QStringLiteral("Linie"), QStringLiteral("Linienart auswählen"), parent), m_value(value),
      m_picked(std::move(picked))
{
    m_sample = new PlanSampleView(
        std::make_unique<PlanViewerLineStyleSamplePainter>(value, PlanSampleColors::lineStyle), QSize(72, 18), this);
    addValueWidget(m_sample);
}

// Hands over a new painter each time and leaves it to the view to decide whether a repaint is
// needed.
void PlanLineStylePicker::setValue(MeasurementLineStyle value)
{
    m_value = value;
    m_sample->setPainter(std::make_unique<PlanViewerLineStyleSamplePainter>(value, PlanSampleColors::lineStyle));
}

void PlanLineStylePicker::fillMenu(QMenu& menu)
{
    // The cast relies on the enumerators running from 0 to count - 1 without gaps. The index also
    // becomes the action's data.
    for (int i = 0; i < PlanEnum::count<MeasurementLineStyle>(); ++i) {
        const auto style = static_cast<MeasurementLineStyle>(i);
        addEntry(menu, PlanStylePreviews::lineStylePreview(style), PlanLabels::lineStyle(style), i, style == m_value,
                 [this, style] { m_picked(style); });
    }
}

// ---- Fill pattern ----

PlanFillPatternPicker::PlanFillPatternPicker(AreaFillPattern value, qint64 fillColorValue,
                                             std::function<void(AreaFillPattern)> picked, QWidget* parent)
    : PlanStylePicker(QStringLiteral("Füllung"), QStringLiteral("Flächenmuster auswählen"), parent), m_value(value),
      m_fillColorValue(fillColorValue), m_picked(std::move(picked))
{
    m_sample = new PlanSampleView(std::make_unique<PlanViewerFillPatternSamplePainter>(value, fillColorValue),
                                  QSize(45, 18), this);
    addValueWidget(m_sample);
}

// Value and colour come together because the sample shows both; a change of colour alone still
// repaints it.
void PlanFillPatternPicker::setValue(AreaFillPattern value, qint64 fillColorValue)
{
    m_value = value;
    m_fillColorValue = fillColorValue;
    m_sample->setPainter(std::make_unique<PlanViewerFillPatternSamplePainter>(value, fillColorValue));
}

void PlanFillPatternPicker::fillMenu(QMenu& menu)
{
    for (int i = 0; i < PlanEnum::count<AreaFillPattern>(); ++i) {
        const auto pattern = static_cast<AreaFillPattern>(i);
        // Created without a parent, as addEntry gives it to the row. It uses the last fill colour
        // passed in, so a later colour shows from the next opening on.
        auto* sample = new PlanSampleView(
            std::make_unique<PlanViewerFillPatternSamplePainter>(pattern, m_fillColorValue), QSize(54, 24));
        addEntry(menu, sample, PlanLabels::fillPattern(pattern), i, pattern == m_value,
                 [this, pattern] { m_picked(pattern); });
    }
}

// ---- Opacity ----

PlanOpacityPicker::PlanOpacityPicker(const QString& label, std::function<void(double)> picked, double value,
                                     QWidget* parent)
    : PlanStylePicker(label, QString(), parent), m_value(value), m_picked(std::move(picked))
{
    m_text = new QLabel(this);
    m_text->setFont(zarnFont(11.5, 600));
    // Keeps the control from shrinking when the percentage gets shorter.
    m_text->setMinimumWidth(38);
    addValueWidget(m_text);
    // Has to follow the creation of m_text, which it writes to.
    setValue(value);
    // The popup's parts go with it.
    connect(menu(), &QMenu::aboutToHide, this, [this] {
        m_popupValue = nullptr;
        m_slider = nullptr;
        m_quick.clear();
    });
}

QString PlanOpacityPicker::shownText() const
{
    return m_text->text();
}

// Keeps the value as given and clamps only the text, so value() can differ from what is shown. An
// open popup isn't touched; it follows through report.
void PlanOpacityPicker::setValue(double value)
{
    m_value = value;
    m_text->setText(PlanToolSettings::percentText(PlanToolSettings::clampedOpacity(value)));
}

// Shared by the slider and the quick buttons. The popup is updated first, so slider, text and
// marks agree whatever the callback does, while m_value waits for setValue.
void PlanOpacityPicker::report(double value)
{
    showInPopup(value);
    m_picked(value);
}

// Brings the popup's parts in line with one value. It copes with a missing popup through the null
// checks and the empty button list.
void PlanOpacityPicker::showInPopup(double value)
{
    if (m_popupValue)
        m_popupValue->setText(PlanToolSettings::percentText(value));
    if (m_slider) {
        // Setting the slider would emit valueChanged and report a second time: a quick value of
        // 0.5 would come once from the button and again as step 50. The handle still moves, as
        // only signals are held back.
        const QSignalBlocker block(m_slider);
        // Rounding matters here: 0.29 * 100 is slightly below 29 in a double, and a plain cast
        // would give 28.
        m_slider->setValue(int(std::lround(value * 100)));
        m_slider->setToolTip(PlanToolSettings::percentText(value));
        m_slider->setAccessibleName(PlanToolSettings::percentText(value));
    }
    const ZarnThemeTokens& t = zarn();
    // Button i belongs to quick value i, because fillMenu adds the buttons in the order of that
    // array.
    for (qsizetype i = 0; i < m_quick.size(); ++i) {
        const bool marked = PlanToolSettings::quickValueMarked(PlanToolSettings::opacityQuickValues[size_t(i)], value);
        m_quick[i]->setProperty("pvMarked", marked);
        m_quick[i]->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                           " padding: 2px 8px; }")
                .arg(css(marked ? t.accent : t.text), css(marked ? t.accentSoft : t.surface),
                     css(marked ? t.accent : t.border)));
    }
}

// Lays out a title with the value, the slider and the row of quick values as one panel. Nothing in
// it closes the menu, so several values can be tried in one go.
void PlanOpacityPicker::fillMenu(QMenu& menu)
{
    const double start = PlanToolSettings::clampedOpacity(m_value);
    auto* action = new QWidgetAction(&menu);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pv.opacityPopup"));
    panel->setMinimumWidth(260);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto* head = new QHBoxLayout;
    auto* title = new QLabel(label() + QStringLiteral("-Deckkraft"), panel);
    title->setObjectName(QStringLiteral("pv.opacity.title"));
    title->setFont(zarnFont(12, 600));
    head->addWidget(title, 1);
    m_popupValue = new QLabel(panel);
    m_popupValue->setObjectName(QStringLiteral("pv.opacity.value"));
    m_popupValue->setFont(zarnFont(12, 600));
    head->addWidget(m_popupValue);
    column->addLayout(head);

    m_slider = new QSlider(Qt::Horizontal, panel);
    m_slider->setObjectName(QStringLiteral("pv.opacity.slider"));
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    // Whole percents become a fraction, so step 37 reports 0.37; the divisor must be a double, as
    // integer division would give 0 below 100.
    connect(m_slider, &QSlider::valueChanged, this, [this](int step) { report(step / 100.0); });
    column->addWidget(m_slider);

    auto* quick = new QHBoxLayout;
    quick->setSpacing(6);
    // Starts empty so that the positions match the quick values again.
    m_quick.clear();
    for (const double q : PlanToolSettings::opacityQuickValues) {
        auto* button = new QPushButton(PlanToolSettings::quickValueLabel(q), panel);
        button->setObjectName(QStringLiteral("pv.opacity.quick.%1").arg(std::lround(q * 100)));
        button->setCursor(Qt::PointingHandCursor);
        // A click on a quick value leaves the keyboard focus where it is, for instance on the
        // slider.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, q] { report(q); });
        quick->addWidget(button);
        m_quick << button;
    }
    column->addLayout(quick);
    action->setDefaultWidget(panel);
    menu.addAction(action);
    // Comes last because it needs all the parts. The slider is already connected, but its signals
    // are blocked inside, so opening the popup reports nothing.
    showInPopup(start);
}

// ---- Line ends ----

PlanEndpointSymbolPicker::PlanEndpointSymbolPicker(const QString& label, std::function<void(EndpointSymbol)> picked,
                                                   EndpointSymbol current, QWidget* parent)
    : PlanStylePicker(label, label + QStringLiteral("-Zeichen auswählen"), parent), m_value(current),
      m_atStart(label == QLatin1String("Start")), m_picked(std::move(picked))
{
    m_sample = new PlanSampleView(
        std::make_unique<PlanViewerEndpointSymbolPreviewPainter>(current, m_atStart, PlanSampleColors::endpoint),
        QSize(54, 22), this);
    addValueWidget(m_sample);
}

void PlanEndpointSymbolPicker::setValue(EndpointSymbol value)
{
    m_value = value;
    m_sample->setPainter(
        std::make_unique<PlanViewerEndpointSymbolPreviewPainter>(value, m_atStart, PlanSampleColors::endpoint));
}

// Entries are wider than the control's own sample: at 92 the symbol sits at x 18 for the start and
// 74 for the end.
void PlanEndpointSymbolPicker::fillMenu(QMenu& menu)
{
    for (int i = 0; i < PlanEnum::count<EndpointSymbol>(); ++i) {
        const auto symbol = static_cast<EndpointSymbol>(i);
        auto* preview = new PlanSampleView(
            std::make_unique<PlanViewerEndpointSymbolPreviewPainter>(symbol, m_atStart, PlanSampleColors::endpoint),
            QSize(92, 26));
        addEntry(menu, preview, PlanToolSettings::endpointSymbolLabel(symbol), i, symbol == m_value,
                 [this, symbol] { m_picked(symbol); });
    }
}

// ---- Count symbol ----

PlanCountSymbolPicker::PlanCountSymbolPicker(CountSymbol value, std::function<void(CountSymbol)> picked,
                                             QWidget* parent)
    : PlanStylePicker(QStringLiteral("Symbol"), QStringLiteral("Zählsymbol auswählen"), parent), m_value(value),
      m_picked(std::move(picked))
{
    m_icon = new QLabel(this);
    addValueWidget(m_icon);
    m_text = new QLabel(this);
    m_text->setFont(zarnFont(11.5, 600));
    addValueWidget(m_text);
    // Needs both labels, so it runs after they are created.
    showValue();
    // The base class restyles the labels on a theme change, but the icon is a pixmap with the
    // colour drawn into it and has to be made again.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanCountSymbolPicker::showValue);
}

// An unchanged value returns early, which saves drawing the icon again.
void PlanCountSymbolPicker::setValue(CountSymbol value)
{
    if (value == m_value)
        return;
    m_value = value;
    showValue();
}

void PlanCountSymbolPicker::showValue()
{
    m_icon->setPixmap(PlanStylePreviews::countSymbolIcon(m_value, zarn().text.toQColor(), 16));
    m_text->setText(PlanToolSettings::countSymbolLabel(m_value));
}

void PlanCountSymbolPicker::fillMenu(QMenu& menu)
{
    for (int i = 0; i < PlanEnum::count<CountSymbol>(); ++i) {
        const auto symbol = static_cast<CountSymbol>(i);
        auto* icon = new QLabel;
        // The current symbol is drawn in the accent colour, the others in the text colour.
        icon->setPixmap(PlanStylePreviews::countSymbolIcon(
            symbol, (symbol == m_value ? zarn().accent : zarn().text).toQColor(), 20));
        addEntry(menu, icon, PlanToolSettings::countSymbolLabel(symbol), i, symbol == m_value,
                 [this, symbol] { m_picked(symbol); });
    }
}

// ---- Previews ----

namespace PlanStylePreviews {

QWidget* lineStylePreview(MeasurementLineStyle style, int width, QWidget* parent)
{
    return new PlanSampleView(std::make_unique<PlanViewerLineStyleSamplePainter>(style, PlanSampleColors::lineStyle),
                              QSize(width, 18), parent);
}

// Draws at double resolution: px 16 gives 32 by 32 device pixels, while the coordinates below
// still run from 0 to 16. The ratio must be set before the painter is opened for it to use that
// scale. A symbol without a case leaves the icon transparent.
QPixmap countSymbolIcon(CountSymbol symbol, const QColor& color, int px)
{
    const qreal ratio = 2;
    QPixmap pixmap(QSize(px, px) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double c = px / 2.0;
    // The shapes scale with this radius: px 16 gives centre 8 and radius 5.76, and px 20 gives 10
    // and 7.2.
    const double r = px * 0.36;
    const QPointF p(c, c);
    // A tenth of the size but at least 1.4, so 16 gives 1.6, while 14 and below stay at 1.4.
    QPen pen(color, std::max(1.4, px / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Pen and brush are set up for outlines; the solid shapes turn the pen off and fill instead.
    switch (symbol) {
    case CountSymbol::dot:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(p, r, r);
        break;
    case CountSymbol::check: {
        painter.drawEllipse(p, r, r);
        // Offsets from the centre with y pointing down: at px 16 the tick goes from about (-2.6,
        // 0) down to (-0.6, 2.2) and up to (2.9, -2), inside the circle.
        const QPointF tick[3] = {p + QPointF(-0.45 * r, 0), p + QPointF(-0.1 * r, 0.38 * r),
                                 p + QPointF(0.5 * r, -0.35 * r)};
        painter.drawPolyline(tick, 3);
        break;
    }
    case CountSymbol::circle:
        painter.drawEllipse(p, r, r);
        break;
    case CountSymbol::pin: {
        QPainterPath pin;
        // The head is raised by 0.3 r to leave room for the tip, which ends 1.05 r below the
        // centre. The tip's upper corners lie about 0.6 r from the head's centre, just inside its
        // radius of 0.62 r, so the shapes join without a gap.
        const QPointF head = p - QPointF(0, 0.3 * r);
        pin.addEllipse(head, 0.62 * r, 0.62 * r);
        QPainterPath tip;
        tip.moveTo(head + QPointF(-0.55 * r, 0.25 * r));
        tip.lineTo(p + QPointF(0, 1.05 * r));
        tip.lineTo(head + QPointF(0.55 * r, 0.25 * r));
        tip.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // The union makes one outline. Merely adding the tip to the same path would leave the
        // overlap unfilled under the default odd-even rule.
        painter.drawPath(pin.united(tip));
        break;
    }
    case CountSymbol::square:
        painter.drawRect(QRectF(p - QPointF(0.85 * r, 0.85 * r), QSizeF(1.7 * r, 1.7 * r)));
        break;
    case CountSymbol::triangle: {
        // The base lies 0.8 r below the centre and the apex a full r above it, so the triangle is
        // 2 r wide and 1.8 r high.
        const QPointF tri[3] = {p + QPointF(0, -r), p + QPointF(-r, 0.8 * r), p + QPointF(r, 0.8 * r)};
        painter.drawPolygon(tri, 3);
        break;
    }
    case CountSymbol::cross: {
        const QLineF strokes[2] = {{p - QPointF(0.8 * r, 0.8 * r), p + QPointF(0.8 * r, 0.8 * r)},
                                   {p + QPointF(0.8 * r, -0.8 * r), p + QPointF(-0.8 * r, 0.8 * r)}};
        painter.drawLines(strokes, 2);
        break;
    }
    }
    return pixmap;
}

} // namespace PlanStylePreviews
