/*
 * Stacks short messages as rows in one bar that floats over its parent. The show methods all end
 * in present(), which builds a row, appends it to m_rows and starts its timer; the timer, the
 * close button and the hide methods lead to removeRow(), as does runAction() before it calls the
 * action. m_rows runs from oldest to newest, and its order decides both the layout and the button
 * names. After a row comes or goes, nameButtons() and arrange() must run again, since names and
 * positions depend on the rows before it.
 */
#include "core/ui/zarn_snack_bar.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <climits>

ZarnSnackBar::ZarnSnackBar(QWidget* parent) : QFrame(parent)
{
    // An explicit hide keeps the empty bar from appearing together with its parent.
    hide();
    if (parent)
        parent->installEventFilter(this);
    // A message shown across a theme switch takes the new theme's colours.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::switched, this, &ZarnSnackBar::restyle);
}

ZarnSnackBar::~ZarnSnackBar() = default;

// A time of 0 or less ends the message as soon as the event loop gets to its timer, unlike in
// showAction(), where it selects the default time.
void ZarnSnackBar::showText(const QString& text, int milliseconds)
{
    present({text, std::max(0, milliseconds), QString(), 0}, {});
}

void ZarnSnackBar::showError(const QString& text, int milliseconds)
{
    present({text, std::max(0, milliseconds), QString(), 0, true}, {});
}

void ZarnSnackBar::showAction(const QString& text, int milliseconds, const QString& actionLabel,
                              std::function<void()> onAction)
{
    // No message stays for good: one left standing would stack up with every later file saved.
    present({text, milliseconds > 0 ? milliseconds : actionMilliseconds, actionLabel, 0}, std::move(onAction));
}

// Rows are added nowhere else, and each call first removes the plain row, so at most one plain row
// exists at a time.
void ZarnSnackBar::present(Shown message, std::function<void()> onAction)
{
    // A plain message gives way to whatever comes next; one with an action moves up instead.
    removePlain(nullptr);

    Row row;
    row.message = std::move(message);
    row.onAction = std::move(onAction);
    row.frame = new QFrame(this);
    // Both properties are set before the style sheet is applied, because its selectors read them
    // when the frame is polished and do not follow a later change by themselves.
    row.frame->setProperty("zarnSnackRow", true);
    row.frame->setProperty("zarnSnackError", row.message.error);
    auto* line = new QHBoxLayout(row.frame);
    line->setSpacing(8);
    row.label = new QLabel(row.message.text, row.frame);
    row.label->setWordWrap(true);
    line->addWidget(row.label, 1);
    // The handlers below capture the frame, not an index: indexes shift when an older row goes,
    // while the pointer still identifies this row.
    QFrame* frame = row.frame;
    if (row.hasAction()) {
        row.action = new QPushButton(row.message.actionLabel, row.frame);
        row.action->setCursor(Qt::PointingHandCursor);
        row.action->setAutoDefault(false);
        row.action->setFocusPolicy(Qt::NoFocus);
        line->addWidget(row.action, 0, Qt::AlignVCenter);
        row.close = new QToolButton(row.frame);
        row.close->setToolTip(QStringLiteral("Schließen"));
        row.close->setAccessibleName(QStringLiteral("Schließen"));
        row.close->setCursor(Qt::PointingHandCursor);
        row.close->setAutoRaise(true);
        row.close->setFocusPolicy(Qt::NoFocus);
        row.close->setFixedSize(24, 24);
        row.close->setIconSize(QSize(16, 16));
        line->addWidget(row.close, 0, Qt::AlignVCenter);
        connect(row.action, &QPushButton::clicked, this, [this, frame] { runAction(frame); });
        connect(row.close, &QToolButton::clicked, this, [this, frame] { removeRow(frame); });
    }
    line->setContentsMargins(16, 10, row.hasAction() ? 8 : 16, 10);
    row.timer = new QTimer(row.frame);
    row.timer->setSingleShot(true);
    connect(row.timer, &QTimer::timeout, this, [this, frame] { removeRow(frame); });
    // Copied out here because the row is moved into m_rows below and must not be read afterwards.
    const QString text = row.message.text;
    const int milliseconds = row.message.milliseconds;
    QTimer* timer = row.timer;
    m_rows.push_back(std::move(row));

    // Styling comes before arrange(), since the button's padding and bold font change the sizes
    // measured there. It also gives the new close button its icon.
    restyle();
    nameButtons();
    arrange();
    // A child created under a bar that is already visible stays hidden until it is shown itself.
    frame->show();
    show();
    raise();
    timer->start(milliseconds);
    emit shown(text);
}

void ZarnSnackBar::restyle()
{
    const ZarnThemeTokens& tokens = zarn();
    const QString ink = tokens.surface.toQColor().name();
    // The row swaps the theme's roles, with the text colour behind and the surface colour as ink.
    // The error rule is as specific as the row rule, so it has to stand after it to win.
    setStyleSheet(QStringLiteral("QFrame[zarnSnackRow=\"true\"] { background: %1; border-radius: 6px; }"
                                 "QFrame[zarnSnackError=\"true\"] { background: #C0392B; }"
                                 "QLabel { color: %2; background: transparent; }"
                                 "QFrame[zarnSnackError=\"true\"] QLabel { color: #FFFFFF; }"
                                 "QPushButton { color: %3; background: transparent; border: none;"
                                 " font-weight: 700; padding: 4px 6px; }")
                      .arg(tokens.text.toQColor().name(), ink, tokens.accentSoft.toQColor().name()));
    const QIcon close = ZarnIcons::icon(QStringLiteral("close"), 16, tokens.surface.toQColor());
    for (const Row& row : m_rows)
        if (row.close)
            row.close->setIcon(close);
}

// Counts rows with an action and skips plain ones. When the oldest such row goes, the next one
// takes over the names without a number.
void ZarnSnackBar::nameButtons()
{
    int place = 0;
    for (const Row& row : m_rows) {
        if (!row.hasAction())
            continue;
        ++place;
        const QString suffix = place == 1 ? QString() : QStringLiteral(".") + QString::number(place);
        row.action->setObjectName(objectName() + QStringLiteral(".action") + suffix);
        row.close->setObjectName(objectName() + QStringLiteral(".close") + suffix);
    }
}

// Measures all rows first, because centring needs the widest one, then stacks them and fits the
// bar around them.
void ZarnSnackBar::arrange()
{
    if (m_rows.empty())
        return;
    const QWidget* parent = parentWidget();
    // Leaves 24 px on each side: a parent 600 wide allows 552. The limit does not drop below 240,
    // and without a parent there is none.
    const int limit = parent ? std::max(240, parent->width() - 48) : INT_MAX;
    std::vector<QSize> sizes;
    sizes.reserve(m_rows.size());
    int barWidth = 0;
    for (const Row& row : m_rows) {
        row.frame->ensurePolished();
        row.label->ensurePolished();
        QLayout* line = row.frame->layout();
        // One line when it fits; wrapped only at the parent's width.
        const QMargins margins = line->contentsMargins();
        // A 100 px text in a plain row takes 100 + 16 + 16 + 2 = 134. With a 60 px action button
        // it takes 100 + 16 + 8 + 2, then two gaps of 8, 60 and 24, so 226.
        int width = row.label->fontMetrics().horizontalAdvance(row.message.text) + margins.left() + margins.right() + 2;
        if (row.hasAction()) {
            row.action->ensurePolished();
            width += 2 * line->spacing() + row.action->sizeHint().width() + row.close->width();
        }
        width = std::min(width, limit);
        const int height =
            line->hasHeightForWidth() ? line->totalHeightForWidth(width) : row.frame->sizeHint().height();
        sizes.emplace_back(width, std::max(height, row.frame->minimumSizeHint().height()));
        barWidth = std::max(barWidth, width);
    }
    int y = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (i > 0)
            y += rowSpacing;
        // With rows 134 and 226 wide, the narrower starts at x = 46. Heights of 40 and 44 put the
        // second row at y = 48 and make the bar 92 high.
        m_rows[i].frame->setGeometry((barWidth - sizes[i].width()) / 2, y, sizes[i].width(), sizes[i].height());
        y += sizes[i].height();
    }
    resize(barWidth, y);
    place();
}

int ZarnSnackBar::rowOf(QFrame* frame) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].frame == frame)
            return int(i);
    return -1;
}

int ZarnSnackBar::firstActionRow() const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].hasAction())
            return int(i);
    return -1;
}

// Does nothing for a frame no longer in m_rows, so a late timeout or second click on a removed row
// has no effect.
void ZarnSnackBar::removeRow(QFrame* frame)
{
    const int index = rowOf(frame);
    if (index < 0)
        return;
    // A copy, because erase() destroys the element while its pointers are still needed below.
    const Row row = m_rows[std::size_t(index)];
    m_rows.erase(m_rows.begin() + index);
    row.timer->stop();
    // Its buttons may be the ones being pressed: the row goes later, its names at once.
    if (row.action) {
        // The buttons live on until deleteLater() takes effect. With their names kept, a lookup
        // could find them instead of the next row's buttons, which are about to get the same
        // names.
        row.action->setObjectName(QString());
        row.close->setObjectName(QString());
    }
    row.frame->hide();
    row.frame->deleteLater();
    if (m_rows.empty()) {
        hide();
        return;
    }
    nameButtons();
    arrange();
}

// A null text matches whichever plain row there is.
void ZarnSnackBar::removePlain(const QString* text)
{
    for (const Row& row : m_rows)
        if (!row.hasAction() && (!text || row.message.text == *text)) {
            removeRow(row.frame);
            // Has to leave at once: removeRow() erased from m_rows, so the loop's iterators are no
            // longer valid.
            return;
        }
}

void ZarnSnackBar::runAction(QFrame* frame)
{
    const int index = rowOf(frame);
    if (index < 0)
        return;
    // The message is done before its action runs, which may show the next one.
    const std::function<void()> action = m_rows[std::size_t(index)].onAction;
    removeRow(frame);
    if (action)
        action();
}

void ZarnSnackBar::pressAction()
{
    const int index = firstActionRow();
    if (index >= 0)
        runAction(m_rows[std::size_t(index)].frame);
}

void ZarnSnackBar::pressClose()
{
    const int index = firstActionRow();
    if (index >= 0)
        removeRow(m_rows[std::size_t(index)].frame);
}

void ZarnSnackBar::hideNow()
{
    removePlain(nullptr);
}

void ZarnSnackBar::hideText(const QString& text)
{
    removePlain(&text);
}

QList<ZarnSnackBar::Shown> ZarnSnackBar::messages() const
{
    QList<Shown> shown;
    for (const Row& row : m_rows) {
        Shown now = row.message;
        // remainingTime() is -1 for a timer that is not running, which is reported as 0.
        now.remainingMilliseconds = std::max(0, row.timer->remainingTime());
        shown.append(now);
    }
    return shown;
}

QString ZarnSnackBar::text() const
{
    return m_rows.empty() ? QString() : m_rows.front().message.text;
}

QString ZarnSnackBar::actionLabel() const
{
    const int index = firstActionRow();
    return index < 0 ? QString() : m_rows[std::size_t(index)].message.actionLabel;
}

void ZarnSnackBar::place()
{
    // In a parent of 800 × 600, a bar of 226 × 92 goes to x = 287, y = 600 - 92 - 24 = 484.
    if (QWidget* parent = parentWidget())
        move((parent->width() - width()) / 2, parent->height() - height() - bottomMargin);
}

bool ZarnSnackBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            arrange();
            // arrange() returns early without rows, so the empty bar is moved here.
            place();
        }
        // Children added later would otherwise cover it.
        else if (event->type() == QEvent::ChildAdded && isVisible())
            QTimer::singleShot(0, this, [this] { raise(); });
    }
    return QFrame::eventFilter(watched, event);
}
