/*
 * Shows the active plan's scale on a toolbar button and turns the picks of its pop-up menu into
 * calls. The face is three child labels in a layout, not the button's own text and icon. Each menu
 * action carries a key string, which choose() maps to the scale controller or to one of the
 * calibration callbacks. Nothing is written to the face after a pick; it follows the model's
 * change events through refreshFace() and the theme through applyTheme().
 */
#include "planviewer/controls/plan_scale_menu.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/interaction/plan_scale_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace {

constexpr int faceHeight = 28;
constexpr int faceIconSize = 15;

// The label is read as UTF-8 and shown; the value is read as Latin-1 and is both the key for
// choose() and the end of the action's object name, so keep it plain ASCII.
struct Entry {
    const char* label;
    const char* value;
};

constexpr Entry scaleEntries[] = {
    {"1:10", "1:10"}, {"1:20", "1:20"}, {"1:50", "1:50"}, {"1:100", "1:100"}, {"1:200", "1:200"},
};

// Each value needs its own branch in choose(); a key without one does nothing when picked.
constexpr Entry toolEntries[] = {
    {"Aus Plankopf lesen", "titleblock"},
    {"Referenz messen …", "reference"},
    {"Kalibrierung entfernen", "remove_calibration"},
    {"Bereichsmaßstab …", "viewport"},
};

} // namespace

PlanScaleMenu::PlanScaleMenu(PlanScaleController& scale, const PlanViewerModel& model, Calibration calibration,
                             QWidget* parent)
    : QToolButton(parent), m_scaleOf(scale), m_document(model.document), m_calibration(std::move(calibration))
{
    setObjectName(QStringLiteral("pv.scale"));
    setFixedHeight(faceHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(6);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(faceIconSize, faceIconSize);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("pv.scale.label"));
    m_arrow = new QLabel(this);
    m_arrow->setFixedSize(faceIconSize, faceIconSize);
    for (QLabel* child : {m_icon, m_label, m_arrow}) {
        // The labels cover the button, so they let the pointer through; otherwise clicks and
        // hovering would end at them.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(child);
    }

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pv.scale.menu"));
    const auto add = [this](const Entry& entry) {
        QAction* action = m_menu->addAction(QString::fromUtf8(entry.label));
        action->setObjectName(QStringLiteral("pv.scale.") + QString::fromLatin1(entry.value));
        action->setData(QString::fromLatin1(entry.value));
    };
    for (const Entry& entry : scaleEntries)
        add(entry);
    m_menu->addSeparator();
    for (const Entry& entry : toolEntries)
        add(entry);
    connect(m_menu, &QMenu::triggered, this, [this](QAction* action) { choose(action->data().toString()); });
    // A pop-up of our own instead of setMenu(): the menu's own loop would block the click.
    connect(this, &QToolButton::clicked, this, [this] { m_menu->popup(mapToGlobal(QPoint(0, height()))); });

    connect(&model.events, &PlanViewerEvents::changed, this, [this](PlanChanges changes) {
        if (changes & (PlanChange::calibration | PlanChange::tabs | PlanChange::view | PlanChange::loaded))
            refreshFace();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanScaleMenu::applyTheme);
    // Also fills the face for the first time, so it has to come after the labels are made.
    applyTheme();
}

QSize PlanScaleMenu::sizeHint() const
{
    // The button's own text and icon are empty, so the width comes from the layout: margins 8 + 6,
    // two icons of 15, two gaps of 6, which is 56 plus the scale text. A text 40 wide gives 96.
    return {layout()->sizeHint().width(), faceHeight};
}

void PlanScaleMenu::choose(const QString& value)
{
    // The prefix alone marks a scale, so a further scale entry needs no new branch as long as its
    // value starts with "1:". Without an active plan, or with an empty callback, the other entries
    // do nothing.
    if (value.startsWith(QStringLiteral("1:"))) {
        m_scaleOf.setScaleByHand(value);
    } else if (value == QStringLiteral("titleblock")) {
        if (const std::optional<QString> path = m_document.activePlanPath())
            m_scaleOf.readTitleBlockScale(*path, true);
    } else if (value == QStringLiteral("reference")) {
        if (m_calibration.startReference)
            m_calibration.startReference();
    } else if (value == QStringLiteral("remove_calibration")) {
        if (m_calibration.remove)
            m_calibration.remove();
    } else if (value == QStringLiteral("viewport")) {
        if (m_calibration.startLocalRegion)
            m_calibration.startLocalRegion();
    }
}

void PlanScaleMenu::applyTheme()
{
    const ZarnThemeTokens& tokens = zarn();
    // The escaped dot belongs to the object name; unescaped, the style sheet would read ".scale"
    // as a class selector and the rule would not match.
    setStyleSheet(QStringLiteral("QToolButton#pv\\.scale { border: 1px solid %1; border-radius: 6px; background: "
                                 "transparent; }"
                                 "QToolButton#pv\\.scale:hover { background: %2; }")
                      .arg(css(tokens.border), css(tokens.surfaceAlt)));
    m_label->setFont(zarnFont(11.5, 600));
    m_label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(tokens.text.toQColor().name()));
    m_arrow->setPixmap(ZarnIcons::pixmap(QStringLiteral("arrow_drop_down"), faceIconSize, tokens.textMuted.toQColor(),
                                         devicePixelRatioF()));
    // Drawn without a comparison, because refreshFace() redraws only when the source changes. It
    // would keep the old colours after a theme change, and would leave the icon empty at the
    // start, when m_plankopf is already false.
    drawIcon(m_scaleOf.activeScaleSource() == QStringLiteral("plankopf"));
    refreshFace();
}

void PlanScaleMenu::refreshFace()
{
    const QString label = m_scaleOf.scaleLabel();
    if (m_label->text() != label) {
        m_label->setText(label);
        // A new text changes sizeHint(), so the surrounding layout has to ask again; an unchanged
        // text spares it that.
        updateGeometry();
    }
    const QString tip = m_scaleOf.scaleTooltip();
    setToolTip(tip);
    m_label->setToolTip(tip);
    const bool plankopf = m_scaleOf.activeScaleSource() == QStringLiteral("plankopf");
    if (plankopf != m_plankopf)
        drawIcon(plankopf);
}

void PlanScaleMenu::drawIcon(bool plankopf)
{
    m_plankopf = plankopf;
    const ZarnThemeTokens& tokens = zarn();
    const QString name = plankopf ? QStringLiteral("document_scanner") : QStringLiteral("straighten");
    const QColor color = plankopf ? tokens.accent.toQColor() : tokens.textMuted.toQColor();
    m_icon->setPixmap(ZarnIcons::pixmap(name, faceIconSize, color, devicePixelRatioF()));
    // The pixmap does not tell which symbol it shows, so the name is kept beside it as a property.
    m_icon->setProperty("pvIcon", name);
}
