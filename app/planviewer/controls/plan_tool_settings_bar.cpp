/*
 * Builds one row of style controls for what is about to be drawn or is selected, and keeps it in
 * step with the page state. Data runs in a circle: a pick becomes a small function that sets one
 * field, change() hands it to the changeStyle action, and the model's changed event brings the
 * result back through refresh(). refresh() reads tool and selection, asks PlanToolSettings which
 * controls apply, and pushes the state's values into them. Updates from the state must not look
 * like picks, so the controls written here either use signals that only the user causes or are
 * blocked while being set.
 */
#include "planviewer/controls/plan_tool_settings_bar.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/style_picker_widget.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_state.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>

namespace {

// The bar's height is fixed, so the page below does not shift when the row empties; rowHeight
// leaves 8 above and 8 below the 28 high controls.
constexpr int barHeight = 44;
constexpr int rowHeight = 28;

// Used by refresh() for the kind chip while no markup kind is set. The switch has no default,
// which lets a compiler warn about a tool without a case; a value outside the cases gets "edit".
QString settingsToolIcon(PlanTool tool)
{
    switch (tool) {
    case PlanTool::hand:
        return QStringLiteral("pan_tool");
    case PlanTool::select:
        return QStringLiteral("near_me");
    case PlanTool::length:
        return QStringLiteral("straighten");
    case PlanTool::area:
        return QStringLiteral("square_foot");
    case PlanTool::perimeter:
        return QStringLiteral("crop_free");
    case PlanTool::count:
        return QStringLiteral("tag");
    case PlanTool::polyline:
        return QStringLiteral("timeline");
    }
    return QStringLiteral("edit");
}

// The button comes back without a place in the layout or a connection; the caller adds both. The
// name becomes the object name, which is what the style sheet in applyTheme() selects by.
QPushButton* actionButton(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedHeight(rowHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(zarnFont(11.5, 500));
    return button;
}

// Returns the same pointer with its own type, so a picker can be created, named and assigned to
// its typed member in one expression.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// Needs no instance, so other widgets can call it. Kinds without a symbol of their own leave the
// switch by break and share "category" with values outside the enum; a new kind added without a
// case would show that symbol too.
QString PlanToolSettingsBar::markupKindIcon(PlanMarkupKind kind)
{
    switch (kind) {
    case PlanMarkupKind::note:
        return QStringLiteral("sticky_note_2");
    case PlanMarkupKind::text:
        return QStringLiteral("title");
    case PlanMarkupKind::arrow:
        return QStringLiteral("north_east");
    case PlanMarkupKind::line:
        return QStringLiteral("horizontal_rule");
    case PlanMarkupKind::rectangle:
        return QStringLiteral("crop_square");
    case PlanMarkupKind::ellipse:
        return QStringLiteral("circle");
    case PlanMarkupKind::triangle:
        return QStringLiteral("change_history");
    case PlanMarkupKind::star:
        return QStringLiteral("star_border");
    case PlanMarkupKind::cloud:
        return QStringLiteral("cloud_queue");
    case PlanMarkupKind::pen:
        return QStringLiteral("gesture");
    case PlanMarkupKind::marker:
        return QStringLiteral("border_color");
    case PlanMarkupKind::angle:
        return QStringLiteral("architecture");
    case PlanMarkupKind::height:
        return QStringLiteral("height");
    case PlanMarkupKind::image:
        return QStringLiteral("image");
    case PlanMarkupKind::screenshotRect:
    case PlanMarkupKind::screenshotEllipse:
        return QStringLiteral("screenshot");
    case PlanMarkupKind::stamp:
        return QStringLiteral("approval");
    case PlanMarkupKind::callout:
        return QStringLiteral("chat_bubble_outline");
    case PlanMarkupKind::diamond:
    case PlanMarkupKind::pentagon:
    case PlanMarkupKind::hexagon:
        break;
    }
    return QStringLiteral("category");
}

// ---- Dropdown ----

PlanToolSettingDropdown::PlanToolSettingDropdown(double value, QList<PlanToolSettings::NumberOption> options,
                                                 const QString& label, LabelOf labelOfOther,
                                                 std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_labelOf(labelOfOther), m_onChanged(std::move(onChanged))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* text = new QLabel(label + QStringLiteral("  "), this);
    text->setFont(zarnFont(11.5, 500));
    row->addWidget(text);
    m_combo = new QComboBox(this);
    m_combo->setFixedHeight(rowHeight);
    m_combo->setFont(zarnFont(11.5));
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_combo);
    // activated comes only from a choice by the user, not from setCurrentIndex(), so setValue()
    // cannot call the callback. The callback is called without a check for empty and therefore has
    // to be set.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        const QVariant data = m_combo->itemData(index);
        if (index < 0 || !data.isValid())
            return;
        m_onChanged(data.toDouble());
    });
    // m_shown is still empty here, so this first call cannot return early and fills the list.
    setValue(value);
}

// Rebuilds the whole list for a new value, because a value outside the options adds an entry that
// has to go again when the value changes. It only displays; m_onChanged is not called.
void PlanToolSettingDropdown::setValue(double value)
{
    // refresh() runs often and usually brings the same value, so a repeat leaves the list alone.
    // NaN needs its own test: it is unequal to itself, and without the test every refresh would
    // rebuild the list.
    if (m_shown && (*m_shown == value || (std::isnan(*m_shown) && std::isnan(value))))
        return;
    m_shown = value;
    // Clearing and refilling moves the current index several times; the blocker keeps the combo
    // box from reporting those steps.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    // Stays -1 when no entry matches, and the combo box then shows no selection. NaN ends here,
    // since any comparison with it is false.
    int current = -1;
    for (const PlanToolSettings::NumberOption& option : PlanToolSettings::withCurrent(m_options, value, m_labelOf)) {
        // The tolerance absorbs rounding: 0.1 + 0.2 differs from 0.3 by about 0.00000000000000006
        // and still matches, while 0.301 does not. count() is read before the item is added, so it
        // is the index the item is about to get: with two entries present, the third gets index 2.
        if (std::abs(option.value - value) < 1e-9)
            current = m_combo->count();
        m_combo->addItem(option.label, option.value);
    }
    m_combo->setCurrentIndex(current);
}

// ---- The bar ----

namespace {

// Lets the page leave an action unset: the click then does nothing, whereas calling an empty
// std::function would throw.
void run(const std::function<void()>& action)
{
    if (action)
        action();
}

} // namespace

// Creates all controls once, with the state's values at that moment; refresh() later only shows,
// hides and updates them. The lambdas capture this and read m_actions when they run, not when they
// are connected.
PlanToolSettingsBar::PlanToolSettingsBar(const PlanViewerModel& model, Actions actions, QWidget* parent)
    : QWidget(parent), m_viewer(model), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("pv.toolSettingsBar"));
    // Makes this QWidget subclass paint the background and bottom border that its style sheet
    // gives it.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(barHeight);
    // A narrow window scrolls the row instead of growing the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Kept as a plain QWidget because later code only asks for and changes its visibility.
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("pv.ts.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The row grows with the viewport, which gives the stretch before the last button something to
    // fill. Once the viewport is narrower than the row's minimum width, the horizontal scroll bar
    // appears.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);
    m_row = new QWidget(scroll);
    m_row->setObjectName(QStringLiteral("pv.ts.row"));
    scroll->setWidget(m_row);
    auto* row = new QHBoxLayout(m_row);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);

    const PlanViewerPageState& s = model.state;
    // A tool button used as a label because it can show an icon beside its text. It takes neither
    // focus nor mouse events, so it cannot be pressed.
    m_kind = named(new QToolButton(m_row), "pv.ts.kind");
    m_kind->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_kind->setFixedHeight(rowHeight);
    m_kind->setFont(zarnFont(11.5, 600));
    m_kind->setFocusPolicy(Qt::NoFocus);
    m_kind->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_kind);

    // The pattern for the controls that follow: the picked value v is copied into an inner
    // function that sets exactly one field of whatever page state it is given. The copy keeps that
    // function valid after the picker's callback has returned.
    m_color = named(new PlanColorPicker(
                        QStringLiteral("Farbe"), s.colorValue,
                        [this](qint64 v) { change([v](PlanViewerPageState& st) { st.colorValue = v; }); }, m_row),
                    "pv.ts.color");
    row->addWidget(m_color);
    m_lineStyle = named(
        new PlanLineStylePicker(
            s.lineStyle, [this](MeasurementLineStyle v) { change([v](PlanViewerPageState& st) { st.lineStyle = v; }); },
            m_row),
        "pv.ts.lineStyle");
    row->addWidget(m_lineStyle);
    m_fillColor =
        named(new PlanColorPicker(
                  QStringLiteral("Füllfarbe"), s.fillColorValue,
                  [this](qint64 v) { change([v](PlanViewerPageState& st) { st.fillColorValue = v; }); }, m_row),
              "pv.ts.fillColor");
    row->addWidget(m_fillColor);
    // Takes the fill colour as well as the pattern, so a change of the fill colour has to reach
    // this picker too; refresh() passes both.
    m_fillPattern =
        named(new PlanFillPatternPicker(
                  s.fillPattern, s.fillColorValue,
                  [this](AreaFillPattern v) { change([v](PlanViewerPageState& st) { st.fillPattern = v; }); }, m_row),
              "pv.ts.fillPattern");
    row->addWidget(m_fillPattern);
    m_opacity = named(new PlanOpacityPicker(
                          QStringLiteral("Linie"),
                          [this](double v) { change([v](PlanViewerPageState& st) { st.strokeOpacity = v; }); },
                          s.strokeOpacity, m_row),
                      "pv.ts.opacity");
    row->addWidget(m_opacity);
    m_fillOpacity = named(new PlanOpacityPicker(
                              QStringLiteral("Füllung"),
                              [this](double v) { change([v](PlanViewerPageState& st) { st.fillOpacity = v; }); },
                              s.fillOpacity, m_row),
                          "pv.ts.fillOpacity");
    row->addWidget(m_fillOpacity);
    // The first function labels a value that is not among the options; the lambda after it
    // receives the pick.
    m_strokeWidth = named(new PlanToolSettingDropdown(
                              s.lineWidth, PlanToolSettings::strokeWidthOptions(), QStringLiteral("Stärke"),
                              PlanToolSettings::strokeWidthLabel,
                              [this](double v) { change([v](PlanViewerPageState& st) { st.lineWidth = v; }); }, m_row),
                          "pv.ts.strokeWidth");
    row->addWidget(m_strokeWidth);
    m_imageScale = named(new PlanToolSettingDropdown(
                             s.imageScale, PlanToolSettings::imageScaleOptions(), QStringLiteral("Größe"),
                             PlanToolSettings::imageScaleLabel,
                             [this](double v) { change([v](PlanViewerPageState& st) { st.imageScale = v; }); }, m_row),
                         "pv.ts.imageScale");
    row->addWidget(m_imageScale);
    m_fontSize = named(new PlanToolSettingDropdown(
                           s.labelFontSize, PlanToolSettings::fontSizeOptions(), QStringLiteral("Schrift"),
                           PlanToolSettings::fontSizeLabel,
                           [this](double v) { change([v](PlanViewerPageState& st) { st.labelFontSize = v; }); }, m_row),
                       "pv.ts.fontSize");
    row->addWidget(m_fontSize);
    m_startSymbol =
        named(new PlanEndpointSymbolPicker(
                  QStringLiteral("Start"),
                  [this](EndpointSymbol v) { change([v](PlanViewerPageState& st) { st.startSymbol = v; }); },
                  s.startSymbol, m_row),
              "pv.ts.startSymbol");
    row->addWidget(m_startSymbol);
    m_endSymbol = named(new PlanEndpointSymbolPicker(
                            QStringLiteral("Ende"),
                            [this](EndpointSymbol v) { change([v](PlanViewerPageState& st) { st.endSymbol = v; }); },
                            s.endSymbol, m_row),
                        "pv.ts.endSymbol");
    row->addWidget(m_endSymbol);
    m_countSymbol =
        named(new PlanCountSymbolPicker(
                  s.countSymbol,
                  [this](CountSymbol v) { change([v](PlanViewerPageState& st) { st.countSymbol = v; }); }, m_row),
              "pv.ts.countSymbol");
    row->addWidget(m_countSymbol);

    // Shown together with the delete button, and only when the controls for the situation include
    // selection actions.
    m_assignLv = actionButton(QStringLiteral("LV-Position zuordnen"), "pv.ts.assignLv", m_row);
    connect(m_assignLv, &QPushButton::clicked, this, [this] { run(m_actions.assignScreenshotToLv); });
    row->addWidget(m_assignLv);
    m_delete = actionButton(QStringLiteral("Löschen"), "pv.ts.delete", m_row);
    connect(m_delete, &QPushButton::clicked, this, [this] { run(m_actions.deleteMedia); });
    row->addWidget(m_delete);

    m_snap = named(new QToolButton(m_row), "pv.ts.snap");
    m_snap->setText(QStringLiteral("Fang"));
    m_snap->setToolTip(QStringLiteral("Fang an Messpunkten, Markups und Raum-Eckpunkten"));
    m_snap->setCheckable(true);
    m_snap->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_snap->setFixedHeight(rowHeight);
    m_snap->setFont(zarnFont(11.5, 500));
    m_snap->setCursor(Qt::PointingHandCursor);
    // toggled also fires when code changes the check mark, unlike clicked, so refresh() has to
    // block this button's signals while it sets the state.
    connect(m_snap, &QToolButton::toggled, this,
            [this](bool on) { change([on](PlanViewerPageState& st) { st.snapEnabled = on; }); });
    row->addWidget(m_snap);

    m_hint = named(new QLabel(m_row), "pv.ts.hint");
    m_hint->setFont(zarnFont(11.5));
    row->addWidget(m_hint);
    // Takes the free width, which pushes the save button to the right end of the row.
    row->addStretch(1);

    m_saveAsTool = actionButton(QStringLiteral("Als Werkzeug speichern"), "pv.ts.saveAsTool", m_row);
    connect(m_saveAsTool, &QPushButton::clicked, this, [this] { run(m_actions.saveAsTool); });
    row->addWidget(m_saveAsTool);

    // The two kinds are masked out and anything left triggers a refresh: drawing with saveState
    // leaves nothing and is skipped, while drawing with tool leaves tool and refreshes.
    connect(&model.events, &PlanViewerEvents::changed, this, [this](PlanChanges changes) {
        // Work in progress and save states show nothing here.
        if (changes & ~(PlanChange::drawing | PlanChange::saveState))
            refresh();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanToolSettingsBar::applyTheme);
    // Has to come last: it ends in refresh(), which uses the scroll area and the controls created
    // above.
    applyTheme();
}

// Only passes the function on and does not refresh; the bar shows the new value when the model
// reports the change. Without a changeStyle action the pick is dropped.
void PlanToolSettingsBar::change(const std::function<void(PlanViewerPageState&)>& change)
{
    if (m_actions.changeStyle)
        m_actions.changeStyle(change);
}

// A dot in a style sheet selector starts a class name, so the dots in the object names are
// escaped, with a doubled backslash for the C++ string. The colours fill %1 to %8 in the order of
// the arguments. The delete button's rule changes only its text colour and wins over the general
// QPushButton rule because it names an object.
void PlanToolSettingsBar::applyTheme()
{
    const ZarnThemeTokens& t = zarn();
    setStyleSheet(
        QStringLiteral(
            "QWidget#pv\\.toolSettingsBar { background: %1; border-bottom: 1px solid %2; }"
            "QScrollArea#pv\\.ts\\.scroll, QWidget#pv\\.ts\\.row { background: transparent; }"
            "QLabel { color: %3; }"
            "QLabel#pv\\.ts\\.hint { color: %4; }"
            "QToolButton#pv\\.ts\\.kind { color: %5; background: %6; border: none; border-radius: 6px;"
            " padding: 0 10px; }"
            "QToolButton#pv\\.ts\\.snap { color: %3; background: %1; border: 1px solid %2; border-radius: 14px;"
            " padding: 0 10px; }"
            "QToolButton#pv\\.ts\\.snap:checked { color: %5; background: %6; border-color: %5; }"
            "QPushButton { color: %3; background: %1; border: 1px solid %2; border-radius: 6px; padding: 0 10px; }"
            "QPushButton:hover { background: %7; }"
            "QPushButton#pv\\.ts\\.delete { color: %8; }")
            .arg(css(t.surface), css(t.border), css(t.text), css(t.textMuted), css(t.accent), css(t.accentSoft),
                 css(t.surfaceAlt), css(t.danger)));
    // The icon carries the old accent colour, and refresh() would skip it while its name stays the
    // same. Clearing the name forces a new one; if the row is empty now, the cleared name stays
    // and the icon is drawn when the row next shows.
    m_kindIcon.clear();
    refresh();
}

// Safe to repeat, since it derives everything from the present state and selection. Controls
// without a setVisible() call here belong to every situation in which the row is shown.
void PlanToolSettingsBar::refresh()
{
    const PlanViewerPageState& s = m_viewer.state;
    const PlanSelection& sel = m_viewer.selection;
    const PlanToolSettings::Situation situation{s.tool, sel.markupKind, sel.selectedMarkupId.has_value()};
    // The state must be loaded as well: before that the row stays empty even if a tool is armed.
    const bool shown = s.loaded && PlanToolSettings::barShown(situation);
    // The row keeps its height when empty: a click that selects a markup or arms a tool must not
    // move the plan under the pointer.
    m_scroll->setVisible(shown);
    // The controls keep their old values while they are out of sight; the next refresh that shows
    // the row updates them all.
    if (!shown)
        return;
    const PlanToolSettings::Controls c = PlanToolSettings::controlsFor(situation);

    m_kind->setText(PlanToolSettings::kindChipLabel(situation));
    // A markup kind goes before the tool: with the length tool and the kind star the chip shows
    // "star_border", without a kind "straighten".
    const QString icon = sel.markupKind ? markupKindIcon(*sel.markupKind) : settingsToolIcon(s.tool);
    // Draws the icon only when its name changes; a change of colour is handled by applyTheme(),
    // which clears the name.
    if (icon != m_kindIcon) {
        m_kindIcon = icon;
        m_kind->setIcon(ZarnIcons::icon(icon, 16, zarn().accent.toQColor()));
    }

    m_color->setValue(s.colorValue);
    m_lineStyle->setValue(s.lineStyle);
    // Hidden controls get their values too, so they are already right when a later situation shows
    // them.
    m_fillColor->setVisible(c.fill);
    m_fillColor->setValue(s.fillColorValue);
    m_fillPattern->setVisible(c.fill);
    m_fillPattern->setValue(s.fillPattern, s.fillColorValue);
    m_opacity->setValue(s.strokeOpacity);
    m_fillOpacity->setVisible(c.fill);
    m_fillOpacity->setValue(s.fillOpacity);
    m_strokeWidth->setValue(s.lineWidth);
    m_imageScale->setVisible(c.imageScale);
    m_imageScale->setValue(s.imageScale);
    m_fontSize->setValue(s.labelFontSize);
    m_startSymbol->setVisible(c.endpoints);
    m_startSymbol->setValue(s.startSymbol);
    m_endSymbol->setVisible(c.endpoints);
    m_endSymbol->setValue(s.endSymbol);
    m_countSymbol->setVisible(c.countSymbol);
    m_countSymbol->setValue(s.countSymbol);
    m_assignLv->setVisible(c.selectionActions);
    m_delete->setVisible(c.selectionActions);
    {
        // Without the blocker setChecked() would emit toggled, and the refresh would send the
        // value back through changeStyle as if the user had clicked.
        const QSignalBlocker block(m_snap);
        m_snap->setChecked(s.snapEnabled);
    }
    // Drawn at each refresh of a shown row, because its colour depends on the check state as well
    // as on the theme.
    m_snap->setIcon(ZarnIcons::icon(QStringLiteral("my_location"), 14,
                                    (s.snapEnabled ? zarn().accent : zarn().textMuted).toQColor()));
    m_hint->setText(PlanToolSettings::hintText(s.tool));
}
