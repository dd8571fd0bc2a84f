/*
 * Builds the page that lists projects as cards and carries out the actions of those cards. The
 * search and filter controls write into ShellProjectsState; refresh() reads that state and the
 * workspace, has listedProjects choose the rows, lets refreshCards reuse or build the cards and
 * ends in applyLayout, which sets all widths. Workspace redraws and theme changes reach the page
 * through a queued refresh, so a running button handler is not disturbed. Long lists are built
 * over several turns of the event loop, and later still while the user types. Actions look the
 * project up by id, change the workspace inside redraw and save afterwards, with a ShellGuard for
 * callbacks that may outlive the shell.
 */
#include "shell/projects/shell_projects.h"
#include "shell/projects/shell_project_folder.h"

#include "core/diagnostics/error_log.h"
#include "core/format/zarn_format.h"
#include "core/platform/durable_file.h"
#include "core/platform/file_dialog_service.h"
#include "core/projects/project_lifecycle.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_time.h"
#include "core/workspace/workspace_models.h"
#include "core/workspace/zarn_workspace.h"
#include "shell/projects/shell_project_delete.h"
#include "shell/services/issue_counts.h"
#include "shell/shell_context.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCache>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <utility>

namespace {

// These texts are data as well as display. Status and phase of a project are compared with them
// literally, so rewording one would change the tile counts, the archive filter and the colours.
// The first one is the "no filter" entry that stands at index 0 of the drop-downs.
const QString all = QStringLiteral("Alle");
const QString archived = QStringLiteral("Archiviert");
const QString active = QStringLiteral("Aktiv");
const QString execution = QStringLiteral("Ausführung / Bau");

constexpr int pageMargin = 24;
constexpr int coverHeight = 105;
// Used in two ways by refreshCards: as the number of cards built in one turn, and as the length of
// the first screenful while the user is typing.
constexpr int cardsPerTurn = 12;
// How long the search field stays quiet before the cards beyond the first screen are built.
constexpr int typingPauseMs = 250;
// Written as alpha, red, green, blue. These three do not come from the theme and stay the same
// when it changes.
constexpr quint32 executionIcon = 0xFFE18B16u;
constexpr quint32 executionTile = 0xFFFFF4E3u;
constexpr quint32 activeTile = 0xFFE9F5EDu;

QColor qcolor(const ZarnColor& color)
{
    return color.toQColor();
}

// Sets the dynamic property that the selectors of pageStyleSheet match. It belongs right after
// construction: Qt does not evaluate property selectors again by itself when the property changes
// on a widget that is already polished.
void setRole(QWidget* widget, const char* role)
{
    widget->setProperty("zp", QString::fromLatin1(role));
}

QLabel* label(const QString& text, const char* role)
{
    auto* l = new QLabel(text);
    setRole(l, role);
    return l;
}

ZarnElidedLabel* elided(const QString& text, const char* role)
{
    auto* l = new ZarnElidedLabel(text);
    setRole(l, role);
    return l;
}

// One style sheet for the whole page, so each control only names its role.
QString pageStyleSheet()
{
    const ZarnThemeTokens& t = zarn();
    // The sizes given to px are multiplied by the text scale and rounded: at a scale of 1.25, 15
    // becomes 18.75 and is written as 19px.
    const double s = ZarnThemeContext::instance().textScale();
    // Style sheets read whole pixels only.
    auto px = [s](double size) { return QString::number(qRound(size * s)) + QStringLiteral("px"); };
    QColor pale = qcolor(t.textMuted);
    pale.setAlphaF(0.65);
    // The local string hides the function of the same name, which is why the colours below are
    // converted with ::css.
    QString css;
    // Must stay ahead of the badge rule at the end. Both selectors have the same specificity, so
    // the later one wins and the badge gets its background.
    css += QStringLiteral("QLabel[zp] { background: transparent; }\n");
    css +=
        QStringLiteral("*[zp=\"title\"] { color: %1; font-size: %2; font-weight: 700; }\n").arg(::css(t.text), px(20));
    css +=
        QStringLiteral("*[zp=\"value\"] { color: %1; font-size: %2; font-weight: 700; }\n").arg(::css(t.text), px(20));
    css +=
        QStringLiteral("*[zp=\"name\"] { color: %1; font-size: %2; font-weight: 700; }\n").arg(::css(t.text), px(15));
    css += QStringLiteral("*[zp=\"bold\"] { color: %1; font-weight: 700; }\n").arg(::css(t.text));
    css += QStringLiteral("*[zp=\"text\"] { color: %1; }\n").arg(::css(t.text));
    css += QStringLiteral("*[zp=\"muted\"] { color: %1; }\n").arg(::css(t.textMuted));
    css += QStringLiteral("*[zp=\"number\"] { color: %1; font-weight: 700; }\n").arg(::css(t.textMuted));
    css += QStringLiteral("*[zp=\"pale\"] { color: %1; }\n").arg(::css(zarnArgb(pale.rgba())));
    css += QStringLiteral("*[zp=\"pill\"] { color: white; font-weight: 700; font-size: %1; padding: 2px 9px; }\n")
               .arg(px(11));
    css += QStringLiteral("QFrame[zp=\"box\"] { background: %1; border: 1px solid %2; border-radius: 12px; }\n")
               .arg(::css(t.surface), ::css(t.border));
    css += QStringLiteral("QFrame[zp=\"divider\"] { background: %1; border: none; }\n").arg(::css(t.border));
    css += QStringLiteral("QPushButton[zp=\"chip\"] { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 14px; padding: 4px 12px; }\n"
                          "QPushButton[zp=\"chip\"]:checked { background: %3; color: %4; border-color: %4; }\n")
               .arg(::css(t.text), ::css(t.border), ::css(t.accentSoft), ::css(t.accent));
    css += QStringLiteral("QToolButton[zp=\"round\"] { background: %1; border: 1px solid %2; border-radius: 14px; }\n")
               .arg(::css(t.surface), ::css(t.border));
    css += QStringLiteral("QLabel[zp=\"badge\"] { background: %1; color: %2; border-radius: 6px; font-size: %3;"
                          " font-weight: 700; }\n")
               .arg(::css(t.surfaceAlt), ::css(t.text), px(10.5));
    return css;
}

// A symbol of the icon font, drawn at paint time so it follows the theme.
class Glyph : public QWidget {
public:
    Glyph(const QString& name, int px, std::function<QColor()> color, QWidget* parent = nullptr)
        : QWidget(parent), m_name(name), m_px(px), m_color(std::move(color))
    {
        setFixedSize(px, px);
        // Clicks pass through to the widget underneath, so the symbol does not block it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The pixmap is asked for with the device pixel ratio of this widget, so it stays sharp on
        // a scaled screen and follows a move to another one.
        p.drawPixmap(rect(), ZarnIcons::pixmap(m_name, m_px, m_color(), devicePixelRatioF()));
    }

private:
    QString m_name;
    int m_px;
    std::function<QColor()> m_color;
};

QColor mutedInk()
{
    return qcolor(zarn().textMuted);
}

// The icon on a rounded square in the tile colour (summary tiles).
class IconSquare : public QWidget {
public:
    IconSquare(const QString& name, std::function<QColor()> icon, std::function<QColor()> tile)
        : m_name(name), m_icon(std::move(icon)), m_tile(std::move(tile))
    {
        setFixedSize(42, 42);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_tile());
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        const QRect target(rect().center().x() - 11, rect().center().y() - 11, 22, 22);
        p.drawPixmap(target, ZarnIcons::pixmap(m_name, 22, m_icon(), devicePixelRatioF()));
    }

private:
    QString m_name;
    std::function<QColor()> m_icon;
    std::function<QColor()> m_tile;
};

// A filled circle of the legend.
class Dot : public QWidget {
public:
    explicit Dot(std::function<QColor()> color) : m_color(std::move(color)) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color());
        p.drawEllipse(QRectF(rect()));
    }

private:
    std::function<QColor()> m_color;
};

// A label that shows at most two lines and cuts the second with an ellipsis; text() keeps all.
class TwoLineLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's own painting. QTextLayout breaks the full text at the label's width; at
    // most two lines are asked for, and drawing stops earlier when the text ends.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        const QFontMetrics metrics(font());
        const QRect area = contentsRect();
        QTextLayout layout(text(), font());
        layout.beginLayout();
        qreal y = 0;
        for (int lineNo = 0; lineNo < 2; ++lineNo) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(area.width());
            // Everything from the start of this line to the end of the text, not just this line,
            // so that the elision has something to cut. simplified() turns line breaks into
            // blanks, because the cut text is drawn as one line.
            const QString rest = text().mid(line.textStart());
            // Example: if line one takes 40 characters and line two 38, a text of 100 is cut with
            // an ellipsis, while a text of 78 ends with line two and is drawn as it is.
            if (lineNo == 1 && line.textStart() + line.textLength() < text().size()) {
                p.drawText(QPointF(area.left(), area.top() + y + metrics.ascent()),
                           metrics.elidedText(rest.simplified(), Qt::ElideRight, area.width()));
                break;
            }
            // drawText with a point expects the baseline, hence the ascent on top of the line's
            // upper edge.
            p.drawText(QPointF(area.left(), area.top() + y + metrics.ascent()),
                       text().mid(line.textStart(), line.textLength()));
            y += metrics.lineSpacing();
        }
        layout.endLayout();
    }
};

QFrame* divider()
{
    auto* line = new QFrame;
    setRole(line, "divider");
    line->setFixedHeight(1);
    return line;
}

// Children placed left to right with their fixed widths, wrapping, `spacing` apart; its height
// follows from the width it is given.
class FlowBox : public QWidget {
public:
    explicit FlowBox(int spacing) : m_spacing(spacing) {}

    // Items further than one screen from the scroll area's view stay hidden (a long list of
    // cards then costs only what is near the view); without a view every item is shown.
    void setView(QWidget* viewport) { m_viewport = viewport; }

    // Takes over the new order and adopts items that have another parent. Items that drop out are
    // hidden, not deleted. The box holds plain pointers and reads the old list here, so whoever
    // destroys an item must replace the list first; refreshCards does so by using deleteLater and
    // calling this in the same turn.
    void setItems(const QList<QWidget*>& items)
    {
        const QSet<QWidget*> kept(items.begin(), items.end());
        for (QWidget* old : std::as_const(m_items))
            if (old->parentWidget() == this && !kept.contains(old))
                old->hide();
        m_items = items;
        for (QWidget* item : items)
            if (item->parentWidget() != this)
                item->setParent(this);
        relayout();
    }
    const QList<QWidget*>& items() const { return m_items; }

    // The height depends on how the items wrap, so each new width needs a new layout.
    void setFlowWidth(int width)
    {
        setFixedWidth(width);
        relayout();
    }
    void relayout()
    {
        // Two passes: the first measures without touching any item, so that the box has its final
        // height before the second one positions the items.
        setFixedHeight(place(width(), false));
        place(width(), true);
    }
    // Shows what came near the view and hides what left it.
    void followView() { place(width(), true); }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }
    // Covers a shift of the box inside its parent. Scrolling moves the scroll area's content
    // widget and not this box, so it sends no move event here; the page connects the scroll bar to
    // followView for that.
    void moveEvent(QMoveEvent*) override { place(width(), true); }

private:
    // A fixed dimension counts as it is; otherwise the size hint is taken. The current geometry is
    // not used, so items that have not been placed yet are measured correctly.
    static QSize itemSize(const QWidget* item)
    {
        const int w = item->minimumWidth() == item->maximumWidth() ? item->maximumWidth() : item->sizeHint().width();
        const int h =
            item->minimumHeight() == item->maximumHeight() ? item->maximumHeight() : item->sizeHint().height();
        return {w, h};
    }
    // The band of this box's height that lies within one screen of the view.
    std::pair<int, int> nearView() const
    {
        // Without a view, or while the box is not yet inside it, the band has no limits and all
        // items count as near.
        if (!m_viewport || !m_viewport->isAncestorOf(this))
            return {INT_MIN, INT_MAX};
        // The top edge of the view in this box's coordinates. Example: with a view 800 high whose
        // top lies at 1000, the band runs from 200 to 2600, one screen above and one below the
        // visible part.
        const int top = mapFrom(m_viewport, QPoint(0, 0)).y();
        const int screen = m_viewport->height();
        return {top - screen, top + 2 * screen};
    }
    // Walks through the items once, row by row, and returns the total height without spacing after
    // the last row; an empty list gives 0. Example: at width 500 and spacing 12, two items of 240
    // end at 492 and share a row, while the third would end at 744 and starts the next one. With
    // apply false nothing is moved or shown.
    int place(int width, bool apply) const
    {
        const auto [from, to] = apply ? nearView() : std::pair<int, int>{0, 0};
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget* item : m_items) {
            const QSize size = itemSize(item);
            // The test for x > 0 keeps an item that is wider than the box in a row of its own,
            // without an empty row ahead of it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + m_spacing;
                rowHeight = 0;
            }
            if (apply) {
                item->setGeometry(x, y, size.width(), size.height());
                // An item that merely touches the band counts as near. It gets its geometry either
                // way, so it is already in place when scrolling shows it.
                const bool near = y + size.height() >= from && y <= to;
                // True exactly when the wanted state differs from the present one. isHidden is the
                // item's own flag; isVisible would also be false while a parent is hidden and
                // would cause needless calls.
                if (near == item->isHidden())
                    item->setVisible(near);
            }
            x += size.width() + m_spacing;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QPointer<QWidget> m_viewport;
    QList<QWidget*> m_items;
    int m_spacing;
};

// The cover of a card: the picture cut to fill, else the project colour's gradient with a
// building; the status pill and the two round buttons sit on it.
// Covers cut to card size, apart from the full pictures of the pixmap cache so that those do
// not push them out; in KiB, room for a few hundred cards.
QCache<QString, QPixmap>& fittedCovers()
{
    // The limit is in the unit that fitted() passes as cost, KiB, so this is 64 MiB of pixels.
    static QCache<QString, QPixmap> cache(64 * 1024);
    return cache;
}

class CoverArea : public QWidget {
public:
    CoverArea(const QString& coverPath, QColor projectColor) : m_path(coverPath), m_color(projectColor)
    {
        setFixedHeight(coverHeight);
    }
    // Set by buildCard, which also makes the three widgets children of this area. No layout
    // manages them; resizeEvent puts them in place. Any of them may be null.
    QWidget* pill = nullptr;
    QWidget* menu = nullptr;
    QWidget* camera = nullptr;

protected:
    // The menu and camera buttons hang on the right edge, so they can be placed once the card has
    // its width and must move whenever it changes.
    void resizeEvent(QResizeEvent*) override
    {
        if (pill)
            pill->move(12, 12);
        if (menu)
            menu->move(width() - menu->width() - 10, 10);
        if (camera)
            camera->move(width() - camera->width() - 10, height() - camera->height() - 10);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal r = 12;
        QPainterPath clip;
        // Only the top corners are rounded: the body continues below.
        clip.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, r), r, r);
        // The rounded rectangle reaches 12 pixels below the widget, so its lower corners fall
        // outside and the lower edge of the cover stays straight.
        p.setClipPath(clip);
        const ZarnThemeTokens& t = zarn();
        // An empty path means that there is no picture file; a path whose picture comes back null
        // means that it could not be read. The two cases get different backgrounds below.
        const QPixmap cover = m_path.isEmpty() ? QPixmap() : fitted();
        if (!cover.isNull()) {
            p.drawPixmap(0, 0, cover);
            return;
        }
        QColor iconColor = m_color;
        if (!m_path.isEmpty()) {
            // The file is there but does not decode.
            p.fillRect(rect(), qcolor(t.accentSoft));
            iconColor = qcolor(t.accent);
        } else {
            QColor from = m_color;
            from.setAlphaF(0.18);
            QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
            gradient.setColorAt(0, QColor::fromRgba(ZarnColor::compose(zarnArgb(from.rgba()), t.surface).argb()));
            gradient.setColorAt(1, qcolor(t.accentSoft));
            p.fillRect(rect(), gradient);
        }
        const int icon = 44;
        p.drawPixmap(QRect((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                     ZarnIcons::pixmap(QStringLiteral("apartment"), icon, iconColor, devicePixelRatioF()));
    }

private:
    // The cover cut to this area's size. Decoded on the first paint, so cards out of sight cost
    // no decoding; the cut picture is cached by file version and size, so a rebuilt page finds it.
    QPixmap fitted() const
    {
        const QFileInfo info(m_path);
        // In device pixels: an area of 320 by 105 at a ratio of 2 needs a picture of 640 by 210.
        const QSize target = size() * devicePixelRatioF();
        // Modification time and file size are part of the key, so a picture replaced under the
        // same path is decoded again. The target size is in it as well, because a new card width
        // needs a new cut.
        const QString key = QStringLiteral("cardcover|%1|%2|%3|%4x%5")
                                .arg(info.absoluteFilePath())
                                .arg(info.lastModified().toMSecsSinceEpoch())
                                .arg(info.size())
                                .arg(target.width())
                                .arg(target.height());
        if (const QPixmap* cached = fittedCovers().object(key))
            return *cached;
        const QPixmap full = WorkspaceModels::coverImage(m_path);
        // Neither a picture that fails to decode nor an empty area is put into this cache; the
        // caller then paints the fallback.
        if (full.isNull() || target.isEmpty())
            return {};
        // Scales until both sides cover the target, then cuts the middle. Example: a square
        // picture of 1000 for 320 by 105 becomes 320 by 320 and loses 107 rows at the top and 108
        // at the bottom.
        const QPixmap filled = full.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QPixmap pixmap = filled.copy((filled.width() - target.width()) / 2, (filled.height() - target.height()) / 2,
                                     target.width(), target.height());
        // Set after the cut, because copy() counts in device pixels. With the ratio in place,
        // drawing at 0, 0 fills the area in logical pixels.
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        // The cache owns the object it is given and may delete it at any insert, so it gets its
        // own copy while the local one is returned. The cost is four bytes a pixel in KiB: 320 by
        // 105 costs 131, so about 500 such covers fit.
        fittedCovers().insert(key, new QPixmap(pixmap), int(qint64(target.width()) * target.height() * 4 / 1024));
        return pixmap;
    }

    QString m_path;
    QColor m_color;
};

// A project card: rounded, its border green while the project is the active one; a tap
// elsewhere than its buttons makes the project active.
class ProjectCard : public QFrame {
public:
    ProjectCard(bool isActive, std::function<void()> tap) : m_active(isActive), m_tap(std::move(tap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ZarnThemeTokens& t = zarn();
        const qreal w = m_active ? 1.5 : 1.0;
        p.setPen(QPen(qcolor(m_active ? t.success : t.border), w));
        p.setBrush(qcolor(t.surface));
        // The rectangle is drawn in by half the pen width; otherwise the outer half of the border
        // would be cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
    }
    // A press on one of the card's buttons is accepted by that button and does not arrive here, so
    // the buttons do not also trigger the tap.
    void mousePressEvent(QMouseEvent* event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A tap needs press and release of the left button inside the card; releasing outside
        // cancels it. m_pressed is written after the tap, so the tap must not destroy the card at
        // once. Replaced cards go through deleteLater, which allows for that.
        if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tap)
            m_tap();
        m_pressed = false;
    }

private:
    bool m_active;
    bool m_pressed = false;
    std::function<void()> m_tap;
};

// The ring of the portfolio panel with the total inside.
class RingWidget : public QWidget {
public:
    // share is the filled part of the ring from 0 to 1. The total is shown by child labels, which
    // lie above the ring that paintEvent draws.
    RingWidget(double share, int total) : m_share(share)
    {
        setFixedSize(106, 106);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch();
        auto* value = label(QString::number(total), "value");
        value->setAlignment(Qt::AlignCenter);
        column->addWidget(value);
        auto* caption = label(QStringLiteral("Projekte"), "muted");
        caption->setAlignment(Qt::AlignCenter);
        column->addWidget(caption);
        column->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PortfolioRingPainter::paint(p, QRectF(rect()), m_share, qcolor(zarn().surfaceAlt), qcolor(zarn().success));
    }

private:
    double m_share;
};

QToolButton* roundButton(const QString& icon, const QString& tooltip)
{
    auto* button = new QToolButton;
    setRole(button, "round");
    button->setFixedSize(28, 28);
    button->setIcon(ZarnIcons::icon(icon, 16, qcolor(zarn().text)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A one-line text behind a symbol, in one widget: cards hold two of them.
class IconLine : public ZarnElidedLabel {
public:
    IconLine(const QString& icon, const QString& text) : ZarnElidedLabel(text), m_icon(icon)
    {
        // The left margin of 16 + 6 = 22 pixels keeps the text clear of the symbol. The base class
        // draws the text first, and the symbol then goes into that margin.
        setContentsMargins(glyph + 6, 0, 0, 0);
        setMinimumHeight(glyph);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ZarnElidedLabel::paintEvent(event);
        QPainter p(this);
        p.drawPixmap(QRect(0, (height() - glyph) / 2, glyph, glyph),
                     ZarnIcons::pixmap(m_icon, glyph, mutedInk(), devicePixelRatioF()));
    }

private:
    static constexpr int glyph = 16;
    QString m_icon;
};

// missing marks a placeholder text, shown paler than a real value.
QWidget* iconLine(const QString& icon, const QString& text, bool missing)
{
    auto* line = new IconLine(icon, text);
    setRole(line, missing ? "pale" : "muted");
    return line;
}

// A filter control under its caption; the caption row is kept (blank) for controls without one,
// so that all controls of the bar line up.
QWidget* captioned(const QString& caption, QWidget* control, int width)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(label(caption.isEmpty() ? QStringLiteral(" ") : caption, "muted"));
    column->addWidget(control);
    // FlowBox places its children by fixed widths, so a control without a given width is frozen at
    // its size hint.
    holder->setFixedWidth(width > 0 ? width : holder->sizeHint().width());
    return holder;
}

// The tile together with its number label, so that refresh() can change the number without
// searching or rebuilding the tile. Both belong to the Qt widget tree, not to this struct.
struct SummaryTile {
    QWidget* widget = nullptr;
    QLabel* value = nullptr;
};

SummaryTile summaryTile(const QString& key, const QString& icon, const QString& text, std::function<QColor()> ink,
                        std::function<QColor()> tile)
{
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("projects.tile.") + key);
    setRole(frame, "box");
    frame->setFixedHeight(74);
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new IconSquare(icon, std::move(ink), std::move(tile)));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* value = label(QStringLiteral("0"), "value");
    value->setObjectName(QStringLiteral("value"));
    texts->addWidget(value);
    texts->addWidget(elided(text, "muted"));
    row->addLayout(texts, 1);
    return {frame, value};
}

int countWhere(const QList<ProjectInfo>& projects, const std::function<bool(const ProjectInfo&)>& test)
{
    return int(std::count_if(projects.begin(), projects.end(), test));
}

// What a card shows; a card is built again only when this changes.
QString cardKey(const ProjectInfo& p, bool isActive, bool hasCover)
{
    // The separator keeps neighbouring fields apart: number "1" with name "2A" would otherwise
    // give the same key as number "12" with name "A". Whatever buildCard takes from the project
    // must be listed here too, or a cached card goes on showing the old value. hasCover is part of
    // it because the picture file can appear or vanish without a change to the project.
    const QChar sep(0x1F);
    return QStringList{p.number,
                       p.name,
                       p.description,
                       p.location,
                       p.projectManager,
                       p.phase,
                       p.status,
                       p.imagePath,
                       QString::number(p.colorValue),
                       isActive ? QStringLiteral("1") : QStringLiteral("0"),
                       hasCover ? QStringLiteral("1") : QStringLiteral("0")}
        .join(sep);
}

// What the portfolio panel shows of the projects.
QString portfolioKey(const QList<ProjectInfo>& projects)
{
    // One letter for each project, for active, archived or other, plus end date and name of the
    // first four projects that have an end date. The limit of four and the trimmed test must match
    // buildPanel, otherwise the panel would miss a change or be rebuilt for nothing.
    QString key;
    int milestones = 0;
    for (const ProjectInfo& p : projects) {
        key += p.status == active ? QLatin1Char('a') : p.status == archived ? QLatin1Char('x') : QLatin1Char('o');
        if (milestones < 4 && !p.endDate.trimmed().isEmpty()) {
            ++milestones;
            key += QChar(0x1F) + p.endDate + QChar(0x1F) + p.name + QChar(0x1F);
        }
    }
    return key;
}

// ---------------------------------------------------------------------------------------------

class ProjectsPage : public QWidget {
public:
    ProjectsPage(ShellContext& context, QWidget* parent) : QWidget(parent), m_context(context)
    {
        setObjectName(QStringLiteral("projects.page"));
        setProperty("moduleIndex", 1);
        // The filters live in the shell's module state when there is one, so they can outlast this
        // page. Otherwise the page owns a set of its own, and m_filters points to one or the other
        // from here on.
        m_filters = context.findModuleState<ShellProjectsState>();
        if (!m_filters) {
            m_ownFilters = std::make_unique<ShellProjectsState>();
            m_filters = m_ownFilters.get();
        }
        setStyleSheet(pageStyleSheet());

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        m_scroll = new QScrollArea;
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#projects.body { background: transparent; }"));
        outer->addWidget(m_scroll);

        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("projects.body"));
        m_body = new QVBoxLayout(body);
        m_body->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
        m_body->setSpacing(16);
        m_body->setSizeConstraint(QLayout::SetMinAndMaxSize);
        // The order counts: m_scroll must exist before buildContent, which takes its viewport and
        // scroll bar, and m_body before any of the three.
        m_body->addWidget(buildHeader());
        m_body->addWidget(buildFilterBar());
        buildContent();
        m_body->addStretch(1);
        m_scroll->setWidget(body);

        m_typing.setSingleShot(true);
        m_typing.setInterval(typingPauseMs);
        connect(&m_typing, &QTimer::timeout, this, [this] {
            // exchange reads and clears the flag in one step, so a pause with no cards waiting
            // does nothing.
            if (std::exchange(m_moreAfterTyping, false))
                scheduleMoreCards();
        });
        context.followRedraws(this, [this] { scheduleRefresh(); });
        connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, [this] {
            // Just noted here and applied in refresh(), so a theme change and a redraw in the same
            // turn cost one pass.
            m_restyle = true;
            scheduleRefresh();
        });
        // Called directly, not queued, so the page already has its content when the constructor
        // returns. It needs all the controls built above.
        refresh();
    }

    int bodyWidth() const { return m_bodyWidth; }

    // Everything that follows from the state, without touching the search and filter controls;
    // firstScreen builds no card beyond the first screenful of the list.
    void refresh(bool firstScreen = false)
    {
        // The style sheet comes first: cards built further down take their height from the fonts
        // it sets.
        if (m_restyle) {
            m_restyle = false;
            setStyleSheet(pageStyleSheet());
        }
        const QList<ProjectInfo>& projects = m_context.workspace().projects();
        syncFilterControls();
        const QList<ProjectInfo> listed = ShellProjects::listedProjects(projects, *m_filters);

        // The indexes follow the order in which buildContent creates the tiles. All four numbers
        // count the whole project list, not the filtered one.
        m_tiles[0].value->setText(QString::number(projects.size()));
        m_tiles[1].value->setText(
            QString::number(countWhere(projects, [](const ProjectInfo& p) { return p.status == active; })));
        // Archived projects are left out here, though they keep their phase. An active project in
        // this phase counts in both the second and the third tile, so the tiles need not add up to
        // the total.
        m_tiles[2].value->setText(QString::number(
            countWhere(projects, [](const ProjectInfo& p) { return p.phase == execution && p.status != archived; })));
        m_tiles[3].value->setText(
            QString::number(countWhere(projects, [](const ProjectInfo& p) { return p.status == archived; })));

        m_count->setText(QString::number(listed.size()) + QStringLiteral(" Projekte"));
        // setChecked does not emit clicked, so setting the state from here does not toggle the
        // filter again.
        m_archivedChip->setChecked(m_filters->showArchived);
        m_archivedChip->setText(m_filters->showArchived ? QStringLiteral("Archivierte ausblenden")
                                                        : QStringLiteral("Archivierte anzeigen"));

        // Must come before applyLayout, which gives new cards their width and place.
        refreshCards(listed, firstScreen);
        m_empty->setVisible(listed.isEmpty());
        m_cards->setVisible(!listed.isEmpty());

        // The panel counts all projects: the search and the filters leave it as it is.
        const QString panelKey = portfolioKey(projects);
        // Nothing that the panel shows has changed: the old one stays, and just the cards need
        // placing.
        if (m_panel && panelKey == m_panelKey) {
            applyLayout(true);
            return;
        }
        m_panelKey = panelKey;
        QWidget* panel = buildPanel(projects);
        if (m_panel) {
            // The new panel takes over the old one's place in the layout. The old one goes through
            // deleteLater, since this may run inside an event handler.
            m_split->replaceWidget(m_panel, panel);
            m_panel->deleteLater();
        } else {
            m_split->addWidget(panel, 0, Qt::AlignTop);
        }
        m_panel = panel;
        // Forced, because new cards and a new panel need their widths even if the page is as wide
        // as before.
        applyLayout(true);
    }

    void scheduleRefresh()
    {
        // A menu action or button that caused the change may still be running.
        if (m_refreshPending)
            return;
        // Several redraws in one turn of the event loop collapse into one refresh.
        m_refreshPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the refresh, so a change made while it runs can ask for another
                // one.
                m_refreshPending = false;
                refresh();
            },
            Qt::QueuedConnection);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Without force, a change of height alone ends early, since the layout depends on the
        // width.
        applyLayout(false);
    }

private:
    QWidget* buildHeader()
    {
        auto* header = new QWidget;
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(QStringLiteral("Projekte"), "title"));
        texts->addWidget(label(QStringLiteral("Alle Bauprojekte zentral verwalten."), "muted"));
        row->addLayout(texts, 1);
        auto* fromFolder =
            new QPushButton(ZarnIcons::icon(QStringLiteral("drive_folder_upload"), 18, zarn().accent.toQColor()),
                            QStringLiteral("Aus Ordner anlegen"));
        fromFolder->setObjectName(QStringLiteral("projects.fromFolder"));
        fromFolder->setCursor(Qt::PointingHandCursor);
        // window() is asked for at the click, not when the button is built, because the page may
        // not be inside its final window yet.
        connect(fromFolder, &QPushButton::clicked, this,
                [this] { ShellProjectFolder::showProjectFromFolderDialog(m_context, window()); });
        row->addWidget(fromFolder, 0, Qt::AlignVCenter);
        auto* import = new QPushButton(QStringLiteral("Projekt importieren"));
        import->setObjectName(QStringLiteral("projects.import"));
        import->setCursor(Qt::PointingHandCursor);
        connect(import, &QPushButton::clicked, this,
                [this] { ShellProjects::importProjectPackage(m_context, window()); });
        row->addWidget(import, 0, Qt::AlignVCenter);
        auto* create =
            new QPushButton(ZarnIcons::icon(QStringLiteral("add"), 18, Qt::white), QStringLiteral("Neues Projekt"));
        create->setObjectName(QStringLiteral("projects.new"));
        create->setProperty("zarnKind", QStringLiteral("filled"));
        create->setCursor(Qt::PointingHandCursor);
        connect(create, &QPushButton::clicked, this,
                [this] { ShellProjects::showCreateProjectDialog(m_context, window()); });
        row->addWidget(create, 0, Qt::AlignVCenter);
        return header;
    }

    // Builds one drop-down and adds it, under its caption, to the items of the bar. The pointer to
    // member lets the same code write any of the three optional filters.
    QComboBox* filterBox(const QString& key, const QString& caption, int width, const QStringList& entries,
                         std::optional<QString> ShellProjectsState::*field, QList<QWidget*>& into)
    {
        auto* box = new QComboBox;
        box->setObjectName(QStringLiteral("projects.filter.") + key);
        box->setFixedWidth(width);
        box->addItems(entries);
        box->view()->setTextElideMode(Qt::ElideRight);
        // The first entry is "Alle".
        connect(box, &QComboBox::activated, this, [this, box, field](int index) {
            // activated reports choices made by the user and not changes made by code, so
            // syncFilterControls can set the index without writing a filter back.
            const QString chosen = box->currentText();
            // Index 0 clears the filter instead of storing its text; listedProjects then skips
            // that test.
            m_filters->*field = index <= 0 || chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
            refresh();
        });
        into.append(captioned(caption, box, width));
        return box;
    }

    QWidget* buildFilterBar()
    {
        auto* frame = new QFrame;
        setRole(frame, "box");
        auto* inner = new QVBoxLayout(frame);
        inner->setContentsMargins(14, 12, 14, 12);
        QList<QWidget*> items;

        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("projects.search"));
        m_search->setFixedWidth(360);
        m_search->setPlaceholderText(QStringLiteral("Projekt-Nr., Name, Ort oder Bauherr suchen…"));
        m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, mutedInk()), QLineEdit::LeadingPosition);
        // Set before textChanged is connected. Otherwise restoring the stored search would run
        // refresh() while the tiles and cards do not exist yet.
        m_search->setText(m_filters->query);
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
            m_filters->query = text;
            // A key shows the first screenful of matches at once; the cards further down wait
            // until the typing pauses, so that no key waits for cards nobody sees yet.
            m_typing.start();
            // The timer must already be running here: scheduleMoreCards, called from within this
            // refresh, sees it as active and leaves the remaining cards for the pause.
            refresh(true);
        });
        items.append(captioned({}, m_search, 360));

        // The three drop-downs are appended in the order in which they appear in the bar.
        m_status = filterBox(QStringLiteral("status"), QStringLiteral("Status"), 170,
                             QStringList{all} + projectStatuses(), &ShellProjectsState::statusFilter, items);
        m_phase = filterBox(QStringLiteral("phase"), QStringLiteral("Phase"), 210, QStringList{all} + projectPhases(),
                            &ShellProjectsState::phaseFilter, items);
        m_manager = filterBox(QStringLiteral("manager"), QStringLiteral("Projektleitung"), 190,
                              ShellProjects::managerEntries(m_context.workspace().projects()),
                              &ShellProjectsState::managerFilter, items);

        auto* reset = new QPushButton(ZarnIcons::icon(QStringLiteral("refresh"), 18, qcolor(zarn().accent)),
                                      QStringLiteral("Filter zurücksetzen"));
        reset->setObjectName(QStringLiteral("projects.filter.reset"));
        reset->setProperty("zarnKind", QStringLiteral("text"));
        reset->setCursor(Qt::PointingHandCursor);
        connect(reset, &QPushButton::clicked, this, [this] {
            // Clears the search and the three drop-down filters; whether archived projects are
            // shown stays as it is.
            m_filters->query.clear();
            m_filters->statusFilter.reset();
            m_filters->phaseFilter.reset();
            m_filters->managerFilter.reset();
            {
                // Without the blocker, clear() would emit textChanged, start the typing timer and
                // refresh once more, and the cards further down would wait for a pause although
                // nobody is typing.
                const QSignalBlocker blocker(m_search);
                m_search->clear();
            }
            refresh();
        });
        items.append(captioned({}, reset, 0));

        m_filterFlow = new FlowBox(10);
        m_filterFlow->setItems(items);
        inner->addWidget(m_filterFlow);
        return frame;
    }

    void buildContent()
    {
        // Both helpers return a function that gives the colour at paint time. ink reads the theme
        // on each call, so a theme change shows with the next repaint; fixed gives the same colour
        // each time.
        auto ink = [](ZarnColor ZarnThemeTokens::*role) { return [role] { return qcolor(zarn().*role); }; };
        auto fixed = [](quint32 argb) { return [argb] { return QColor::fromRgba(argb); }; };
        // refresh() addresses these by index: total, active, execution, archived. A new tile in
        // between shifts the numbers there.
        m_tiles = {
            summaryTile(QStringLiteral("total"), QStringLiteral("folder"), QStringLiteral("Projekte gesamt"),
                        ink(&ZarnThemeTokens::accent), ink(&ZarnThemeTokens::accentSoft)),
            summaryTile(QStringLiteral("active"), QStringLiteral("play_circle"), QStringLiteral("Aktive Projekte"),
                        ink(&ZarnThemeTokens::success), fixed(activeTile)),
            summaryTile(QStringLiteral("execution"), QStringLiteral("construction"), QStringLiteral("In Ausführung"),
                        fixed(executionIcon), fixed(executionTile)),
            summaryTile(QStringLiteral("archived"), QStringLiteral("inventory_2"), QStringLiteral("Archiviert"),
                        ink(&ZarnThemeTokens::textMuted), ink(&ZarnThemeTokens::surfaceAlt)),
        };
        m_tileFlow = new FlowBox(12);
        m_tileFlow->setItems({m_tiles[0].widget, m_tiles[1].widget, m_tiles[2].widget, m_tiles[3].widget});
        m_body->addWidget(m_tileFlow);

        auto* countRow = new QHBoxLayout;
        m_count = label(QString(), "bold");
        m_count->setObjectName(QStringLiteral("projects.count"));
        countRow->addWidget(m_count);
        countRow->addStretch(1);
        m_archivedChip = new QPushButton;
        m_archivedChip->setObjectName(QStringLiteral("projects.showArchived"));
        setRole(m_archivedChip, "chip");
        m_archivedChip->setCheckable(true);
        m_archivedChip->setCursor(Qt::PointingHandCursor);
        connect(m_archivedChip, &QPushButton::clicked, this, [this] {
            // The stored flag decides, not the button's own checked state; refresh() then sets the
            // button from the flag.
            m_filters->showArchived = !m_filters->showArchived;
            refresh();
        });
        countRow->addWidget(m_archivedChip);
        m_countRow = new QWidget;
        m_countRow->setLayout(countRow);
        countRow->setContentsMargins(0, 0, 0, 0);
        m_body->addWidget(m_countRow);

        auto* split = new QWidget;
        m_split = new QBoxLayout(QBoxLayout::LeftToRight, split);
        m_split->setContentsMargins(0, 0, 0, 0);
        m_split->setSpacing(ProjectsPageLayout::panelGap);
        auto* cardsColumn = new QWidget;
        auto* cardsLayout = new QVBoxLayout(cardsColumn);
        cardsLayout->setContentsMargins(0, 0, 0, 0);
        m_cards = new FlowBox(ProjectsPageLayout::spacing);
        m_cards->setObjectName(QStringLiteral("projects.cards"));
        // Makes the box hide cards far from the visible part, so hidden covers are neither painted
        // nor decoded.
        m_cards->setView(m_scroll->viewport());
        // Scrolling does not change the geometry of the box, so the cards near the view have to be
        // worked out again on each move. With m_cards as the context object, the connection ends
        // together with the box.
        connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, m_cards, [this] { m_cards->followView(); });
        cardsLayout->addWidget(m_cards);
        m_empty = buildEmptyBox();
        // Shares the column with the cards; refresh() shows one of the two, depending on whether
        // the list is empty.
        cardsLayout->addWidget(m_empty);
        cardsLayout->addStretch(1);
        m_cardsColumn = cardsColumn;
        m_split->addWidget(cardsColumn, 0, Qt::AlignTop);
        m_body->addWidget(split, 0, Qt::AlignLeft);
    }

    QWidget* buildEmptyBox()
    {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("projects.empty"));
        setRole(box, "box");
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(24, 28, 24, 28);
        column->setSpacing(6);
        column->addWidget(new Glyph(QStringLiteral("search_off"), 36, mutedInk), 0, Qt::AlignHCenter);
        auto* title = label(QStringLiteral("Keine passenden Projekte gefunden."), "bold");
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        auto* hint = label(QStringLiteral("Passe die Suche oder die Filter an."), "muted");
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        return box;
    }

    // The drop-downs show the stored filters; the manager entries follow the projects.
    void syncFilterControls()
    {
        const QStringList managers = ShellProjects::managerEntries(m_context.workspace().projects());
        QStringList shown;
        for (int i = 0; i < m_manager->count(); ++i)
            shown.append(m_manager->itemText(i));
        const QSignalBlocker managerBlocker(m_manager);
        // The entries are replaced just when the managers have changed, so an ordinary refresh
        // leaves the box alone. The blocker keeps clear() and addItems() from reporting a change
        // of selection.
        if (shown != managers) {
            m_manager->clear();
            m_manager->addItems(managers);
        }
        auto choose = [](QComboBox* box, const std::optional<QString>& value) {
            const QSignalBlocker blocker(box);
            const int index = value ? box->findText(*value) : 0;
            box->setCurrentIndex(index < 0 ? 0 : index);
        };
        choose(m_status, m_filters->statusFilter);
        choose(m_phase, m_filters->phaseFilter);
        choose(m_manager, m_filters->managerFilter);
        // While the user types, the stored query already equals the field. The test matters
        // because setText would move the cursor to the end; the blocker keeps a text set from here
        // from counting as typing.
        if (m_search->text() != m_filters->query) {
            const QSignalBlocker blocker(m_search);
            m_search->setText(m_filters->query);
        }
    }

    // The key tells from which content the card was built. The QPointer turns null when the widget
    // is destroyed in some other way, and the card is then built again.
    struct CachedCard {
        QString key;
        QPointer<QWidget> widget;
    };

    // Brings the card box in line with the list: cards whose key still fits are reused, others are
    // built, up to the limit of the turn. Whatever is left is asked for through scheduleMoreCards,
    // and the next call gets further because the cards built so far come from the cache.
    void refreshCards(const QList<ProjectInfo>& listed, bool firstScreen = false)
    {
        QSet<QString> ids;
        for (const ProjectInfo& p : m_context.workspace().projects())
            ids.insert(p.id);
        // Compared with all projects, not the listed ones: a card that is merely filtered out
        // stays in the cache and returns at once when the filter is cleared. Cards of deleted
        // projects go.
        for (auto it = m_cardCache.begin(); it != m_cardCache.end();) {
            if (!ids.contains(it->first) || !it->second.widget) {
                if (it->second.widget)
                    it->second.widget->deleteLater();
                it = m_cardCache.erase(it);
            } else {
                ++it;
            }
        }
        QList<QWidget*> cards;
        cards.reserve(listed.size());
        int built = 0;
        for (const ProjectInfo& project : listed) {
            // Counts the cards placed so far in this pass, reused ones included.
            const bool beyondFirstScreen = cards.size() >= cardsPerTurn;
            const bool isActive = project.id == m_context.workspace().activeProjectId();
            // Asks the file system on each pass, so a picture file that was deleted or has come
            // back changes the key.
            const bool hasCover = !project.imagePath.isEmpty() && QFileInfo(project.imagePath).isFile();
            const QString key = cardKey(project, isActive, hasCover);
            // Creates an empty entry for an unknown id. If the loop stops before the card is
            // built, the cleanup at the start of the next pass removes that entry again.
            CachedCard& cached = m_cardCache[project.id];
            if (!cached.widget || cached.key != key) {
                // A long list is built a screenful at a time, so the page shows at once and the
                // rest follows in the next turns of the event loop, in list order.
                if (built == cardsPerTurn || (firstScreen && beyondFirstScreen)) {
                    // Example: 30 projects without cards take three turns of 12, 12 and 6. While
                    // typing, a missing card after the first 12 places stops the pass, but
                    // finished cards ahead of it are still shown. Stopping, rather than skipping
                    // the card, keeps the list in order.
                    scheduleMoreCards();
                    break;
                }
                ++built;
                // Hidden at once, since deleteLater takes effect in a later turn and the old card
                // would lie over the new one until then.
                if (cached.widget) {
                    cached.widget->hide();
                    cached.widget->deleteLater();
                }
                cached.widget = buildCard(project, isActive, hasCover);
                cached.key = key;
            }
            cards.append(cached.widget);
        }
        // Has to run in the same call as the deleteLater above, so that the box forgets the old
        // cards before they are destroyed.
        m_cards->setItems(cards);
    }

    // Asks for one more refreshCards in the next turn of the event loop, and at most one is
    // pending. That pass asks again if cards are still missing, so the chain ends by itself once
    // the list is complete.
    void scheduleMoreCards()
    {
        // While the user is typing, just the wish is noted; the timer's timeout picks it up.
        if (m_typing.isActive()) {
            m_moreAfterTyping = true;
            return;
        }
        if (m_morePending)
            return;
        m_morePending = true;
        // With this as the context object, the call is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [this] {
            m_morePending = false;
            // A key typed since this turn was asked for puts it off.
            if (m_typing.isActive()) {
                m_moreAfterTyping = true;
                return;
            }
            // The list is worked out afresh, because projects and filters may have changed since
            // the turn was asked for.
            refreshCards(ShellProjects::listedProjects(m_context.workspace().projects(), *m_filters));
            applyLayout(true);
        });
    }

    // Builds the widget for one project and connects its buttons. The handlers keep the id, not
    // the project, since the card may outlive the data it was built from. What the card shows must
    // also be part of cardKey.
    QWidget* buildCard(const ProjectInfo& project, bool isActive, bool hasCover)
    {
        const QString id = project.id;
        // Copied into the handlers that act on the shell; each one tests it before use.
        const ShellGuard state(m_context);
        auto* card = new ProjectCard(isActive, [state, id] {
            if (state)
                state->setActiveProject(id);
        });
        card->setObjectName(QStringLiteral("project.card.") + id);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        const QColor projectColor = QColor::fromRgba(quint32(project.colorValue));
        // An empty path stands for "no picture", also when the project names a file that is not
        // there, so the cover shows the gradient in the project's colour.
        auto* cover = new CoverArea(hasCover ? project.imagePath : QString(), projectColor);
        // For an active project the phase says more than the status, so the pill shows the phase;
        // in any other status it shows the status itself.
        auto* pill = new ZarnPill(project.status == active ? project.phase : project.status,
                                  ShellProjects::statusColor(project));
        setRole(pill, "pill");
        pill->setObjectName(QStringLiteral("project.card.") + id + QStringLiteral(".status"));
        // Pill and buttons are children of the cover without a layout; CoverArea places them by
        // way of the pointers set here.
        pill->setParent(cover);
        pill->adjustSize();
        cover->pill = pill;

        QToolButton* menu = roundButton(QStringLiteral("more_vert"), QStringLiteral("Projekt verwalten"));
        menu->setObjectName(QStringLiteral("project.card.") + id + QStringLiteral(".menu"));
        menu->setParent(cover);
        cover->menu = menu;
        connect(menu, &QToolButton::clicked, this, [this, menu, id] { openMenu(menu, id); });

        QToolButton* camera =
            roundButton(hasCover ? QStringLiteral("photo_camera") : QStringLiteral("add_a_photo"),
                        hasCover ? QStringLiteral("Projektbild ändern") : QStringLiteral("Projektbild auswählen"));
        camera->setObjectName(QStringLiteral("project.card.") + id + QStringLiteral(".image"));
        camera->setParent(cover);
        cover->camera = camera;
        connect(camera, &QToolButton::clicked, this, [state, id] {
            if (state)
                ShellProjects::changeProjectImageDirect(*state, id);
        });
        column->addWidget(cover);

        auto* body = new QVBoxLayout;
        body->setContentsMargins(14, 12, 14, 14);
        body->setSpacing(6);
        body->addWidget(label(project.number, "number"));
        body->addWidget(elided(project.name, "name"));
        const QString description = project.description.trimmed();
        auto* text = new TwoLineLabel(description.isEmpty() ? QStringLiteral("Keine Projektbeschreibung hinterlegt.")
                                                            : description);
        setRole(text, description.isEmpty() ? "pale" : "muted");
        // Room for two lines plus 4 pixels, whatever the length of the description, so that long
        // and short texts lead to the same card height. At a line spacing of 16 this is 36.
        text->setFixedHeight(2 * text->fontMetrics().lineSpacing() + 4);
        body->addWidget(text);
        body->addWidget(iconLine(QStringLiteral("location_on"),
                                 project.location.isEmpty() ? QStringLiteral("Ort nicht hinterlegt") : project.location,
                                 project.location.isEmpty()));
        body->addWidget(iconLine(QStringLiteral("person"),
                                 project.projectManager.isEmpty() ? QStringLiteral("Projektleitung nicht zugewiesen")
                                                                  : project.projectManager,
                                 project.projectManager.isEmpty()));
        auto* progress = new QHBoxLayout;
        progress->addWidget(label(QStringLiteral("Fortschritt"), "muted"));
        progress->addStretch(1);
        progress->addWidget(label(QStringLiteral("Noch nicht bewertet"), "muted"));
        body->addLayout(progress);
        auto* bar = new QFrame;
        setRole(bar, "divider");
        bar->setFixedHeight(4);
        body->addWidget(bar);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        auto* structure = new QPushButton(QStringLiteral("Struktur"));
        structure->setObjectName(QStringLiteral("project.card.") + id + QStringLiteral(".structure"));
        structure->setProperty("zarnKind", QStringLiteral("outlined"));
        structure->setIcon(ZarnIcons::icon(QStringLiteral("account_tree"), 18, zarn().accent.toQColor()));
        structure->setCursor(Qt::PointingHandCursor);
        connect(structure, &QPushButton::clicked, this, [this, state, id] {
            if (state)
                ShellProjects::showProjectStructureDialog(*state, id, window());
        });
        buttons->addWidget(structure, 1);
        auto* open = new QPushButton(QStringLiteral("Öffnen"));
        open->setObjectName(QStringLiteral("project.card.") + id + QStringLiteral(".open"));
        open->setProperty("zarnKind", QStringLiteral("filled"));
        open->setCursor(Qt::PointingHandCursor);
        connect(open, &QPushButton::clicked, this, [state, id] {
            if (!state)
                return;
            // The switch comes before the change of module, so that the module opens with this
            // project already active.
            state->setActiveProject(id);
            state->goToModule(2);
        });
        buttons->addWidget(open, 1);
        body->addSpacing(4);
        body->addLayout(buttons);
        column->addLayout(body);
        // The first cards are built before applyLayout has worked out any width; 320 stands in
        // until it corrects them.
        card->setFixedWidth(m_layout.cardWidth > 0 ? m_layout.cardWidth : 320);
        // The page's style sheet sets the fonts: the height is known once the card is polished in place.
        card->setParent(m_cards);
        // Without this the size hint below would still use the fonts from before the style sheet.
        card->ensurePolished();
        // The pill was measured before it had the font and padding of its role, so it is measured
        // again now.
        pill->adjustSize();
        // FlowBox takes a fixed height as it is, so the rows can be worked out without laying out
        // the card again.
        card->setFixedHeight(card->sizeHint().height());
        return card;
    }

    void openMenu(QToolButton* anchor, const QString& id)
    {
        const ProjectInfo* project = m_context.workspace().findProject(id);
        if (!project)
            return;
        // popup() returns at once, so the menu lives on the heap and deletes itself when it
        // closes; as a child of the button it also goes with the card.
        auto* menu = new QMenu(anchor);
        menu->setObjectName(QStringLiteral("project.card.") + id + QStringLiteral(".menu.popup"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const ShellGuard state(m_context);
        for (const ProjectMenuEntry& entry : ShellProjects::projectMenuEntries(*project)) {
            if (entry.dividerBefore)
                menu->addSeparator();
            QAction* action = menu->addAction(entry.text);
            // The key that parseProjectMenuAction understands, so the entry can be recognised
            // without its display text.
            action->setData(name(entry.action));
            if (entry.danger) {
                // A menu item's text colour cannot be set on its own; a red icon marks it.
                action->setProperty("danger", true);
                action->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 18, zarn().danger.toQColor()));
            }
            // The window may be closed before the action runs; the pointer then turns null, and
            // handleProjectMenu accepts a null parent.
            QPointer<QWidget> parent(window());
            // Tied to the lifetime of the shell context rather than to the page, so the handler
            // does not depend on the page and captures nothing of it.
            connect(action, &QAction::triggered, m_context.lifetime(), [state, id, what = entry.action, parent] {
                if (state)
                    ShellProjects::handleProjectMenu(*state, id, what, parent);
            });
        }
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    }

    // Builds the whole panel anew from the project list; refresh() calls it when portfolioKey has
    // changed. Anything added here that depends on the projects must go into that key as well.
    QWidget* buildPanel(const QList<ProjectInfo>& projects)
    {
        auto* panel = new QFrame;
        panel->setObjectName(QStringLiteral("projects.portfolio"));
        setRole(panel, "box");
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(18, 16, 18, 16);
        column->setSpacing(10);
        column->addWidget(label(QStringLiteral("Portfolio Übersicht"), "bold"));

        const int total = int(projects.size());
        const int activeCount = countWhere(projects, [](const ProjectInfo& p) { return p.status == active; });
        const int archivedCount = countWhere(projects, [](const ProjectInfo& p) { return p.status == archived; });
        // The test avoids a division by zero for an empty list. With 3 active projects out of 12
        // the ring is filled to 0.25.
        auto* ring = new RingWidget(total == 0 ? 0.0 : double(activeCount) / total, total);
        ring->setObjectName(QStringLiteral("projects.portfolio.ring"));
        column->addWidget(ring, 0, Qt::AlignHCenter);

        auto legend = [&](std::function<QColor()> color, const QString& text, int count) {
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(new Dot(std::move(color)));
            row->addWidget(label(text, "text"), 1);
            row->addWidget(label(QString::number(count), "bold"));
            column->addLayout(row);
        };
        legend([] { return qcolor(zarn().success); }, QStringLiteral("Aktiv"), activeCount);
        // The remainder, so the three rows add up to the total: 10 projects with 4 active and 1
        // archived leave 5. Its count needs no list of the other status texts.
        legend([] { return qcolor(zarn().accent); }, QStringLiteral("Weitere Status"),
               total - activeCount - archivedCount);
        legend(mutedInk, QStringLiteral("Archiviert"), archivedCount);

        column->addWidget(divider());
        column->addWidget(label(QStringLiteral("Projektvolumen"), "bold"));
        column->addWidget(label(QStringLiteral("Noch keine Kostendaten hinterlegt."), "muted"));

        column->addWidget(divider());
        column->addWidget(label(QStringLiteral("Nächste Meilensteine"), "bold"));
        int rows = 0;
        for (const ProjectInfo& p : projects) {
            // Takes the first four projects with an end date, in list order, the same ones that
            // portfolioKey records.
            if (rows == 4)
                break;
            if (p.endDate.trimmed().isEmpty())
                continue;
            ++rows;
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* badge = label(ShellProjects::milestoneBadge(p.endDate), "badge");
            badge->setAlignment(Qt::AlignCenter);
            badge->setFixedWidth(42);
            badge->setWordWrap(true);
            row->addWidget(badge);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(elided(p.name, "text"));
            texts->addWidget(label(QStringLiteral("Projektende"), "muted"));
            row->addLayout(texts, 1);
            column->addLayout(row);
        }
        if (rows == 0)
            column->addWidget(label(QStringLiteral("Noch keine Endtermine hinterlegt."), "muted"));
        return panel;
    }

    // Widths from the body width; `force` also places what was rebuilt.
    void applyLayout(bool force)
    {
        const int scrollBar = m_scroll->verticalScrollBar()->sizeHint().width();
        // The scroll bar's width is taken off whether the bar is shown or not. Otherwise its
        // appearance would narrow the cards, change the height and could make the bar disappear
        // again. Example: a page of 1300 with a bar of 16 leaves 1300 - 16 - 48 = 1236.
        const int body = std::max(0, width() - scrollBar - 2 * pageMargin);
        if (!force && body == m_bodyWidth)
            return;
        m_bodyWidth = body;
        setProperty("bodyWidth", body);
        m_layout = ProjectsPageLayout::forBodyWidth(body);
        for (const SummaryTile& tile : m_tiles)
            tile.widget->setFixedWidth(m_layout.tileWidth);
        m_tileFlow->setFlowWidth(body);
        // 28 is the sum of the filter frame's left and right margins of 14 each.
        m_filterFlow->setFlowWidth(std::max(0, body - 28));
        m_countRow->setFixedWidth(m_layout.cardsWidth);
        // Cards get their new width before the box is laid out, because the wrapping goes by these
        // widths. Cards that are not listed at the moment are not touched; they are corrected here
        // when they return to the list.
        for (QWidget* card : m_cards->items())
            if (card->width() != m_layout.cardWidth)
                card->setFixedWidth(m_layout.cardWidth);
        m_cards->setFlowWidth(m_layout.cardsWidth);
        m_empty->setFixedWidth(m_layout.cardsWidth);
        m_cardsColumn->setFixedWidth(m_layout.cardsWidth);
        // Beside the cards when there is room, otherwise below them at the full width; the same
        // layout object is turned, so nothing needs to be moved to another parent.
        m_split->setDirection(m_layout.panelBeside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (m_panel)
            m_panel->setFixedWidth(m_layout.panelBeside ? ProjectsPageLayout::panelWidth : body);
    }

    ShellContext& m_context;
    // Points either to the shell's module state or to m_ownFilters and is not null once the
    // constructor has set it.
    ShellProjectsState* m_filters = nullptr;
    std::unique_ptr<ShellProjectsState> m_ownFilters;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_body = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_status = nullptr;
    QComboBox* m_phase = nullptr;
    QComboBox* m_manager = nullptr;
    FlowBox* m_filterFlow = nullptr;
    QList<SummaryTile> m_tiles;
    FlowBox* m_tileFlow = nullptr;
    QWidget* m_countRow = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_archivedChip = nullptr;
    QBoxLayout* m_split = nullptr;
    QWidget* m_cardsColumn = nullptr;
    FlowBox* m_cards = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_panel = nullptr;
    QString m_panelKey;
    // By project id, with cards that are filtered out at the moment included. The widgets belong
    // to m_cards; entries are dropped in refreshCards once the project is gone.
    std::map<QString, CachedCard> m_cardCache;
    ProjectsPageLayout m_layout;
    int m_bodyWidth = -1;
    bool m_refreshPending = false;
    // Set while a turn for further cards is queued, so that several requests lead to one turn.
    bool m_morePending = false;
    // Runs from each key typed into the search until the typing pauses.
    QTimer m_typing;
    // Set when cards were put off because of typing; the timeout clears it and asks for them
    // again.
    bool m_moreAfterTyping = false;
    bool m_restyle = false;
};

// The snack once the save has ended, while the shell is still on screen.
void saveThenSnack(ShellContext& context, const QString& text)
{
    const ShellGuard guard(context);
    context.workspace().save([guard, text] {
        if (guard && guard->shown())
            guard->showSnack(text);
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------

ProjectsPageLayout ProjectsPageLayout::forBodyWidth(int bodyWidth)
{
    // Works out all widths of the page from the width of its body. Whether the panel fits beside
    // the cards is decided first, since that decides what is left for the columns.
    ProjectsPageLayout layout;
    layout.panelBeside = bodyWidth >= 1220;
    layout.cardsWidth = std::max(0, layout.panelBeside ? bodyWidth - panelWidth - panelGap : bodyWidth);
    const int a = layout.cardsWidth;
    // Goes by the width left for the cards, not by the body: 1080 gives three columns, 1079 two,
    // 700 still two and 699 one.
    layout.columns = a >= 1080 ? 3 : a >= 700 ? 2 : 1;
    // The gaps between the columns are taken off first. The division rounds down, so the cards and
    // gaps together are never wider than the row and FlowBox does not push the last card into the
    // next one.
    layout.cardWidth = std::max(0, (a - spacing * (layout.columns - 1)) / layout.columns);
    // A quarter of the row without its gaps, but at least 220. When four tiles of that width do
    // not fit, FlowBox wraps them.
    layout.tileWidth = std::max(220, (a - 3 * spacing) / 4);
    return layout;
}

void PortfolioRingPainter::paint(QPainter& p, const QRectF& rect, double share, const QColor& track, const QColor& fill,
                                 double stroke)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so the ring is drawn in by half the stroke to stay inside
    // rect.
    const QRectF ring = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, stroke, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ring);
    // A share outside 0 to 1 is cut to that range. Example: 0.25 gives 0.25 * 360 * 16 = 1440
    // units, drawn with a negative sign, thus clockwise from twelve to three o'clock.
    const double clamped = std::clamp(share, 0.0, 1.0);
    // At zero the arc is left out, because round caps would still leave a dot. A full ring gets
    // flat caps, since its two ends meet.
    if (clamped > 0) {
        p.setPen(QPen(fill, stroke, Qt::SolidLine, clamped < 1 ? Qt::RoundCap : Qt::FlatCap));
        // Qt counts sixteenths of a degree, counter-clockwise from three o'clock.
        p.drawArc(ring, 90 * 16, -int(std::lround(clamped * 360 * 16)));
    }
    p.restore();
}

QWidget* ShellProjects::page(ShellContext& context, QWidget* parent)
{
    return new ProjectsPage(context, parent);
}

void ShellProjects::projectSwitched(ShellContext& context)
{
    // The issue state of the old project must not show under the new one.
    if (IssueCounts* counts = context.services().find<IssueCounts>())
        counts->clearLivePlanIssueCounts(context);
    // Comes after the counts are cleared, so that modules reacting to the switch do not find those
    // of the old project.
    context.notifyModules(ShellEvent::projectSwitched);
}

// A project must pass all the filters that are set; an unset one lets everything through. The
// order of the input is kept, and the input itself is not changed.
QList<ProjectInfo> ShellProjects::listedProjects(const QList<ProjectInfo>& projects, const ShellProjectsState& filters)
{
    const QString query = filters.query.trimmed().toLower();
    QList<ProjectInfo> listed;
    for (const ProjectInfo& p : projects) {
        if (!filters.showArchived && p.status == archived)
            continue;
        if (filters.phaseFilter && p.phase != *filters.phaseFilter)
            continue;
        if (filters.statusFilter && p.status != *filters.statusFilter)
            continue;
        // Trimmed in the same way as in managerEntries, whose entries supply this filter. A name
        // stored with a trailing blank would otherwise be offered but match nothing.
        if (filters.managerFilter && p.projectManager.trimmed() != *filters.managerFilter)
            continue;
        if (!query.isEmpty()) {
            // Searched as one lower-case text, so a query can reach across fields: number "12" and
            // name "Halle" are found with "12 halle". The blanks keep the end of one field from
            // running into the start of the next.
            const QString haystack =
                (p.number + QLatin1Char(' ') + p.name + QLatin1Char(' ') + p.location + QLatin1Char(' ') + p.client)
                    .toLower();
            if (!haystack.contains(query))
                continue;
        }
        listed.append(p);
    }
    return listed;
}

// Each trimmed name appears once; projects without a manager add nothing. The comparison is
// case-sensitive, so "Nord" and "nord" are two entries.
QStringList ShellProjects::managerEntries(const QList<ProjectInfo>& projects)
{
    QStringList managers;
    for (const ProjectInfo& p : projects) {
        const QString name = p.projectManager.trimmed();
        if (!name.isEmpty() && !managers.contains(name))
            managers.append(name);
    }
    // Code unit order, as QString's operator< compares.
    std::sort(managers.begin(), managers.end());
    // Added after sorting, so that it stays at index 0, which filterBox reads as "no filter".
    managers.prepend(all);
    return managers;
}

// The order of the tests sets the priority: a paused project in the execution phase gets the
// danger colour, not the success colour, and an archived one is muted whatever its phase.
QColor ShellProjects::statusColor(const ProjectInfo& project)
{
    const ZarnThemeTokens& t = zarn();
    if (project.status == archived)
        return qcolor(t.textMuted);
    if (project.status == QStringLiteral("Pausiert") || project.status == QStringLiteral("Zurückgestellt"))
        return qcolor(t.danger);
    if (project.phase == execution)
        return qcolor(t.success);
    return qcolor(t.accent);
}

// A date that cannot be read is shown as it was entered. Day and month are padded to two digits:
// day 5 of month 3 gives "05.03." with the year on a second line, which suits the narrow badge.
QString ShellProjects::milestoneBadge(const QString& endDate)
{
    const std::optional<ZarnDateTime> date = ZarnFormat::toDate(endDate);
    if (!date)
        return endDate;
    const QDate day = date->date();
    return QStringLiteral("%1.%2.\n%3")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year());
}

// Stable keys, independent of the display texts; parseProjectMenuAction turns them back. The key
// for remove is "delete", a reserved word in C++ that cannot name an enumerator.
QString name(ProjectMenuAction action)
{
    switch (action) {
    case ProjectMenuAction::edit:
        return QStringLiteral("edit");
    case ProjectMenuAction::duplicate:
        return QStringLiteral("duplicate");
    case ProjectMenuAction::exportPackage:
        return QStringLiteral("exportPackage");
    case ProjectMenuAction::archive:
        return QStringLiteral("archive");
    case ProjectMenuAction::reactivate:
        return QStringLiteral("reactivate");
    case ProjectMenuAction::remove:
        return QStringLiteral("delete");
    }
    // Reached just for a value outside the enumeration; the empty key then stands for no action.
    return {};
}

std::optional<ProjectMenuAction> parseProjectMenuAction(const QString& key)
{
    // Compares with name() instead of repeating the keys, so the two directions cannot drift
    // apart. The list is kept by hand: a new action must be added here as well, or its key stays
    // unknown.
    for (ProjectMenuAction action :
         {ProjectMenuAction::edit, ProjectMenuAction::duplicate, ProjectMenuAction::exportPackage,
          ProjectMenuAction::archive, ProjectMenuAction::reactivate, ProjectMenuAction::remove})
        if (name(action) == key)
            return action;
    return std::nullopt;
}

QList<ProjectMenuEntry> ShellProjects::projectMenuEntries(const ProjectInfo& project)
{
    QList<ProjectMenuEntry> entries;
    entries.append({QStringLiteral("Projekt bearbeiten"), ProjectMenuAction::edit});
    entries.append({QStringLiteral("Duplizieren"), ProjectMenuAction::duplicate});
    entries.append({QStringLiteral("Projekt exportieren"), ProjectMenuAction::exportPackage});
    // Exactly one of the two entries is offered, depending on the status.
    if (project.status == archived)
        entries.append({QStringLiteral("Reaktivieren"), ProjectMenuAction::reactivate});
    else
        entries.append({QStringLiteral("Archivieren"), ProjectMenuAction::archive});
    // Deleting comes last, after a divider and in red.
    entries.append({QStringLiteral("Projekt löschen …"), ProjectMenuAction::remove, true, true});
    return entries;
}

// For callers that have just the key: an unknown key is ignored without a message.
void ShellProjects::handleProjectMenu(ShellContext& context, const QString& projectId, const QString& action,
                                      QWidget* parent)
{
    if (const std::optional<ProjectMenuAction> known = parseProjectMenuAction(action))
        handleProjectMenu(context, projectId, *known, parent);
}

void ShellProjects::handleProjectMenu(ShellContext& context, const QString& projectId, ProjectMenuAction action,
                                      QWidget* parent)
{
    // The project may have been deleted while the menu was open, so it is looked up now and a
    // missing one ends the call.
    const ProjectInfo* project = context.workspace().findProject(projectId);
    if (!project)
        return;
    switch (action) {
    case ProjectMenuAction::edit:
        showEditProjectDialog(context, projectId, parent ? parent : context.dialogParent());
        return;
    case ProjectMenuAction::duplicate:
        duplicateProject(context, projectId, parent);
        return;
    case ProjectMenuAction::exportPackage:
        exportProjectPackage(context, projectId, parent);
        return;
    case ProjectMenuAction::remove:
        ShellProjectDelete::deleteProject(context, *project, parent);
        return;
    case ProjectMenuAction::archive:
    case ProjectMenuAction::reactivate: {
        const bool archive = action == ProjectMenuAction::archive;
        // Copied before the redraw, because the message is put together after the workspace has
        // changed and the pointer into it may no longer hold.
        const QString projectName = project->name;
        context.redraw([&] {
            // When the call reports a switch, the modules are told within the same redraw, so the
            // screen is brought up to date once with both changes.
            const bool switched = archive ? ProjectLifecycle::archive(context.workspace(), projectId)
                                          : ProjectLifecycle::reactivate(context.workspace(), projectId);
            if (switched)
                projectSwitched(context);
        });
        saveThenSnack(context, projectName + (archive ? QStringLiteral(" wurde archiviert.")
                                                      : QStringLiteral(" wurde reaktiviert.")));
        return;
    }
    }
}

// Deletes the file of a cover that has been replaced, provided it exists, is not the new cover
// itself and lies in the project images directory. A failure is logged and otherwise without
// effect.
void ShellProjects::removeReplacedCover(const QString& oldPath, const QString& keepPath)
{
    if (oldPath.isEmpty() || !QFileInfo::exists(oldPath))
        return;
    // If both paths lead to the same file, deleting the old one would take the new cover away.
    if (!keepPath.isEmpty() && ZarnPlatform::sameFile(oldPath, keepPath))
        return;
    // A record can point to a picture elsewhere on the disk; such a file belongs to the user and
    // is left alone, with a log entry.
    if (!WorkspaceModels::isInside(oldPath, ZarnWorkspace::projectImagesDirectory())) {
        ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + oldPath);
        return;
    }
    if (!QFile::remove(oldPath))
        ErrorLog::info(QStringLiteral("Projektbild nicht gelöscht: ") + oldPath);
}

// Lets the user pick a picture, copies it, points the project at the copy, saves and then removes
// the old copy. Up to updateProject each early return leaves the project as it was.
void ShellProjects::changeProjectImageDirect(ShellContext& context, const QString& projectId)
{
    const ProjectInfo* project = context.workspace().findProject(projectId);
    if (!project)
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Projektbild auswählen");
    request.allowedExtensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                 QStringLiteral("webp")};
    request.parent = context.dialogParent();
    const std::optional<QString> picked = FileDialogService::instance()->pickFile(request);
    // A cancelled dialog gives an empty string, which is caught together with the unchanged path
    // below.
    const QString chosen = picked.value_or(QString());
    // The file dialog ran its own event loop: the project is looked up again after it.
    project = context.workspace().findProject(projectId);
    if (!project || chosen.isEmpty() || chosen == project->imagePath)
        return;
    QString copied;
    try {
        // Copied before the record changes, so a failed copy leaves the old cover in force and
        // shows a message.
        copied = ZarnWorkspace::copyProjectImage(projectId, chosen);
    } catch (const ZarnError& error) {
        context.showSnack(QStringLiteral("Projektbild nicht übernommen: ") + error.message());
        return;
    }
    if (copied.isEmpty())
        return;
    // updateProject receives a whole record, so it has to start from the project's present state;
    // otherwise changes made in between would be overwritten.
    project = context.workspace().findProject(projectId);
    if (!project || !context.shown())
        return;
    ProjectInfo changed = *project;
    // Kept for the clean-up, because the record no longer holds it after the next step.
    const QString old = changed.imagePath;
    changed.imagePath = copied;
    context.redraw([&] { context.workspace().updateProject(changed); });
    const ShellGuard guard(context);
    // Everything is captured by value, since the save ends after this call has returned. The old
    // file is removed even if the shell has gone by then; just the message needs it.
    context.workspace().save([guard, name = changed.name, old, copied] {
        // Only our own copies are removed, and only once the record points at the new image.
        removeReplacedCover(old, copied);
        if (guard)
            guard->showSnack(QStringLiteral("Projektbild für ") + name + QStringLiteral(" wurde aktualisiert."));
    });
}
