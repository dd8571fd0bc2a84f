/*
 * Lays buttons out flush right and offers those that do not fit through a popup menu. Two dynamic
 * properties on each button carry the state: one says that the page hid it, the other that the
 * last layout pass folded it. Adding a button, resizing the row, or a show or hide seen by the
 * event filter leads to arrange(), which rewrites the folded marks. The menu is filled from those
 * marks each time it is about to open.
 */
#include "core/ui/zarn_overflow_row.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

namespace {

const char* const foldedProperty = "zarnFolded";
const char* const hiddenByPageProperty = "zarnHiddenByPage";

} // namespace

ZarnOverflowRow::ZarnOverflowRow(const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_more = new QToolButton(this);
    m_more->setObjectName(objectName + QStringLiteral(".more"));
    m_more->setToolTip(QStringLiteral("Weitere Aktionen"));
    m_more->setAutoRaise(true);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_more);
    m_menu->setObjectName(objectName + QStringLiteral(".menu"));
    m_more->setMenu(m_menu);
    m_more->hide();
    connect(m_menu, &QMenu::aboutToShow, this, &ZarnOverflowRow::fillMenu);
    // The symbol follows the theme; the row itself keeps no colour.
    auto restyle = [this] {
        m_more->setIcon(ZarnIcons::icon(QStringLiteral("more_horiz"), 20, zarn().textMuted.toQColor()));
    };
    restyle();
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, restyle);
}

void ZarnOverflowRow::addButton(QAbstractButton* button)
{
    // Read before setParent(), which itself hides the widget. A child that was never shown also
    // reports isHidden(), so only an explicit hide counts as the page's wish.
    button->setProperty(hiddenByPageProperty,
                        button->isHidden() && button->testAttribute(Qt::WA_WState_ExplicitShowHide));
    button->setParent(this);
    button->installEventFilter(this);
    m_buttons.append(button);
    updateGeometry();
    arrange();
}

QList<QAbstractButton*> ZarnOverflowRow::wanted() const
{
    QList<QAbstractButton*> shown;
    for (const QPointer<QAbstractButton>& button : m_buttons)
        if (button && !button->property(hiddenByPageProperty).toBool())
            shown.append(button);
    return shown;
}

// Relies on the marks left by the last arrange(). Going through wanted() drops a button the page
// has hidden, whose mark arrange() no longer updates.
QList<QAbstractButton*> ZarnOverflowRow::folded() const
{
    QList<QAbstractButton*> list;
    for (QAbstractButton* button : wanted())
        if (button->property(foldedProperty).toBool())
            list.append(button);
    return list;
}

QSize ZarnOverflowRow::sizeHint() const
{
    int width = 0;
    int height = m_more->sizeHint().height();
    for (QAbstractButton* button : wanted()) {
        width += (width ? spacing : 0) + button->sizeHint().width();
        height = std::max(height, button->sizeHint().height());
    }
    return {width, height};
}

// Wide enough for the menu button alone, so a layout may shrink the row until every button is
// folded.
QSize ZarnOverflowRow::minimumSizeHint() const
{
    return {m_more->sizeHint().width(), sizeHint().height()};
}

void ZarnOverflowRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool ZarnOverflowRow::eventFilter(QObject* watched, QEvent* event)
{
    // A page that hides or shows one of its buttons: the row follows, its own folding aside.
    if (!m_arranging && (event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent)) {
        watched->setProperty(hiddenByPageProperty, event->type() == QEvent::HideToParent);
        updateGeometry();
        // Queued, so the layout runs after the page's own show or hide call has finished, not
        // inside it.
        QMetaObject::invokeMethod(this, &ZarnOverflowRow::arrange, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ZarnOverflowRow::arrange()
{
    // The hide() and show() calls below send the very events the filter listens for; the flag
    // keeps them from being recorded as the page's wish.
    m_arranging = true;
    const QList<QAbstractButton*> buttons = wanted();
    const int full = sizeHint().width();
    const bool fold = full > width();
    // Folding also costs the menu button's width. At width 200 with a 24 px menu button, room is
    // 168: of three 80 px buttons two fit (80 + 8 + 80) and the third folds.
    const int room = fold ? width() - m_more->sizeHint().width() - spacing : width();
    // The main ("filled") buttons fold last; the others from the last one on.
    QList<QAbstractButton*> order = buttons;
    std::stable_partition(order.begin(), order.end(), [](QAbstractButton* button) {
        return button->property("zarnKind").toString() == QLatin1String("filled");
    });
    QList<QAbstractButton*> placed;
    int used = 0;
    bool stopped = false;
    for (QAbstractButton* button : order) {
        const int need = used + (used ? spacing : 0) + button->sizeHint().width();
        // Once one button fails, all later ones in this order fold too, even a narrower one that
        // would still fit.
        const bool fits = !stopped && need <= room;
        button->setProperty(foldedProperty, !fits);
        if (fits) {
            placed.append(button);
            used = need;
        } else {
            stopped = true;
        }
    }
    // Placed from the right edge, so the row stays flush with the header's end.
    int x = width() - used - (fold ? m_more->sizeHint().width() + spacing : 0);
    // Walks the order of addition, not the folding order, so a filled button keeps its place among
    // its neighbours.
    for (QAbstractButton* button : buttons) {
        if (!placed.contains(button)) {
            button->hide();
            continue;
        }
        const QSize hint = button->sizeHint();
        button->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
        button->show();
        x += hint.width() + spacing;
    }
    const QSize more = m_more->sizeHint();
    m_more->setGeometry(width() - more.width(), (height() - more.height()) / 2, more.width(), more.height());
    m_more->setVisible(fold);
    m_arranging = false;
}

void ZarnOverflowRow::fillMenu()
{
    m_menu->clear();
    for (QAbstractButton* button : folded()) {
        QAction* action =
            m_menu->addAction(button->icon(), button->text().isEmpty() ? button->toolTip() : button->text());
        action->setEnabled(button->isEnabled());
        // Clicking the button itself runs whatever is connected to it, although it is hidden.
        connect(action, &QAction::triggered, button, [button = QPointer<QAbstractButton>(button)] {
            if (button)
                button->click();
        });
    }
}
