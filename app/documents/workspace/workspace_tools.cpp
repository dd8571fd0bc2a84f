/*
 * Draws the workspace's tool band, its tool panel and four dialogs, and reports what the user
 * picks through callbacks. WorkspaceToolBar::setButtons and WorkspaceToolsDrawer::setTiles take
 * flat lists of WorkspaceToolButton: the first filled list builds WorkspaceToolTile buttons by
 * group, and later lists refresh those tiles by key. A click changes no tile state here; it hands
 * the tile's current model to the owner. The dialogs that request input put their result in a
 * shared optional when the confirming button is pressed, and that optional, filled or still empty,
 * is what the caller's answer function is given at the end.
 */
#include "documents/workspace/workspace_tools.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

QColor ink(const ZarnColor& color)
{
    return color.toQColor();
}

// The background is transparent so that the caption shows the colour of the group frame or panel
// it stands on.
QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* caption = new QLabel(text, parent);
    caption->setFont(zarnFont(9.5, 800));
    caption->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(zarn().textMuted)));
    return caption;
}

// The narrow tab at the bar's right edge: "MEHR" reading upwards, or "ZU" on the accent.
class DrawerTab : public QAbstractButton {
public:
    // The class adds no signals or slots of its own, so it does without Q_OBJECT; the bar listens
    // to the inherited clicked signal.
    explicit DrawerTab(QWidget* parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("docws.drawerTab"));
        setFixedWidth(40);
        setCursor(Qt::PointingHandCursor);
    }
    // A click does not flip this state. WorkspaceToolBar::setButtons passes in whether the drawer
    // is open, so the tab follows the owner's state. The repaint is needed because paintEvent
    // picks colours, glyph and word from m_open.
    void setOpen(bool open)
    {
        m_open = open;
        setToolTip(open ? QStringLiteral("Werkzeuge einklappen") : QStringLiteral("Alle Werkzeuge"));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& tokens = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = m_open ? ink(tokens.accent) : ink(tokens.surface);
        const QColor text = m_open ? QColor(Qt::white) : ink(tokens.textMuted);
        p.setPen(QPen(m_open ? fill : ink(tokens.border), 1));
        p.setBrush(fill);
        // The half pixel inset puts the 1 px pen on pixel centres, which keeps the straight edges
        // sharp and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QPixmap& glyph = ZarnIcons::cached(m_open ? QStringLiteral("chevron_right") : QStringLiteral("menu_open"),
                                                 18, text, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 18) / 2.0, 6), glyph);
        p.setPen(text);
        p.setFont(zarnFont(9.5, 800));
        const QString word = m_open ? QStringLiteral("ZU") : QStringLiteral("MEHR");
        // The open word is short enough to stand level under the glyph: the glyph takes y 6 to 24,
        // the word y 28 to 44.
        if (m_open) {
            p.drawText(QRect(0, 28, width(), 16), Qt::AlignCenter, word);
            return;
        }
        // Turned three quarter turns, so it reads upwards.
        p.save();
        // The origin moves to the middle of the space below y = 30, so the rotated text turns
        // about its own centre. At a height of 80 that space is 50 high and its centre lies at y =
        // 55.
        p.translate(width() / 2.0, 30 + (height() - 30) / 2.0);
        p.rotate(270);
        // After the turn the x axis runs up the tab, so the rectangle's width is the free height
        // and its 16 is the thickness across the tab. At a height of 80 it spans -25 to 25 along
        // the tab.
        p.drawText(QRectF(-(height() - 30) / 2.0, -8, height() - 30, 16), Qt::AlignCenter, word);
        p.restore();
    }

private:
    bool m_open = false;
};

} // namespace

WorkspaceToolTile::WorkspaceToolTile(const WorkspaceToolButton& model, QSize size, QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setModel(model);
}

// Used both for the first model and for each refresh. The base button holds the name, text,
// tooltip and enabled state, but paintEvent reads the selection, glyph and label from m_model, so
// the model is stored whole and a repaint is requested explicitly.
void WorkspaceToolTile::setModel(const WorkspaceToolButton& model)
{
    m_model = model;
    setObjectName(model.key);
    setText(model.label);
    setToolTip(model.tooltip);
    setEnabled(model.enabled);
    update();
}

void WorkspaceToolTile::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& tokens = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = m_model.selected;
    // The inset of 1 leaves room for the 1.2 px outline of a selected tile, which would otherwise
    // be clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (on) {
        p.setPen(QPen(ink(tokens.accent), 1.2));
        p.setBrush(ink(tokens.accentSoft));
        p.drawRoundedRect(box, 8, 8);
    } else if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink(tokens.surfaceAlt));
        p.drawRoundedRect(box, 8, 8);
    }
    QColor color = on ? ink(tokens.accent) : ink(tokens.textMuted);
    // Fades glyph and label together, since both are drawn in this colour. A tile that is selected
    // and disabled keeps its accent fill and badge, with a faded accent on top.
    if (!isEnabled())
        color.setAlphaF(0.45);
    const QPixmap& glyph = ZarnIcons::cached(m_model.glyph, 20, color, devicePixelRatioF());
    // Centres a block of 20 for the glyph and 16 for the label. A 58 × 54 bar button gets glyphTop
    // 9 and a label from y 31 to 45; an 86 × 64 drawer tile gets 14 and a label from y 36 to 50.
    const double glyphTop = (height() - 20 - 16) / 2.0;
    p.drawPixmap(QPointF((width() - 20) / 2.0, glyphTop), glyph);
    p.setPen(color);
    const QRect labelBox(1, int(glyphTop + 22), width() - 2, 14);
    // A long label ("Kommentar", "Werkzeuge") is set a little smaller rather than cut.
    QFont font = zarnFont(9.5, on ? 700 : 500);
    // Each pass measures the font chosen by the pass before and steps down while the label is too
    // wide, so 9.5 can become 9.0, 8.5, 8.0 and at last 7.5. The loop does not measure 7.5 itself;
    // a label that is still too wide then is shortened by elidedText below. The steps of 0.5 are
    // exact in binary, so the comparison with 7.5 includes that size.
    for (double px = 9.0; px >= 7.5 && QFontMetrics(font).horizontalAdvance(m_model.label) > labelBox.width();
         px -= 0.5)
        font = zarnFont(px, on ? 700 : 500);
    p.setFont(font);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(font).elidedText(m_model.label, Qt::ElideRight, labelBox.width()));
    if (on) {
        // The tick badge in the top right corner.
        const QRectF badge(width() - 15, 3, 12, 12);
        // Drawn last so that the badge lies over the fill and the outline. On a tile 58 wide it
        // covers x 43 to 55, and the 10 px check sits 1 px inside it.
        p.setPen(Qt::NoPen);
        p.setBrush(ink(tokens.accent));
        p.drawEllipse(badge);
        p.drawPixmap(badge.topLeft() + QPointF(1, 1),
                     ZarnIcons::cached(QStringLiteral("check"), 10, Qt::white, devicePixelRatioF()));
    }
}

WorkspaceToolBar::WorkspaceToolBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("documents.workspace.toolbar.band"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // the colour set in setButtons visible.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(92);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* strip = new QWidget(m_scroll);
    strip->setObjectName(QStringLiteral("documents.workspace.toolbar.strip"));
    // The dots of the object name are escaped because an unescaped dot in a style sheet selector
    // starts a class name, and the rule would then miss the strip. The other selectors in this
    // code with dotted names follow the same rule.
    strip->setStyleSheet(
        QStringLiteral("QWidget#documents\\.workspace\\.toolbar\\.strip { background: transparent; }"));
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(8, 4, 6, 4);
    m_row->setSpacing(6);
    m_scroll->setWidget(strip);
    // The tab is a child of the bar and not of the scrolled strip, so it stays in place while the
    // groups scroll. No layout holds it; resizeEvent positions it.
    auto* tab = new DrawerTab(this);
    connect(tab, &QAbstractButton::clicked, this, [this] {
        if (onDrawerTab)
            onDrawerTab();
    });
    m_tab = tab;
}

void WorkspaceToolBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rightmost 48 stay free for the tab.
    m_scroll->setGeometry(0, 0, std::max(0, width() - 48), height());
    m_tab->setGeometry(width() - 44, 6, 40, std::max(0, height() - 12));
}

// Keys have to be unique within the list, because m_tiles keeps one tile per key. Buttons of one
// group have to stand next to each other, because a new frame is opened whenever the group changes
// from one button to the next.
void WorkspaceToolBar::setButtons(const QList<WorkspaceToolButton>& buttons, bool drawerOpen)
{
    const ZarnThemeTokens& tokens = zarn();
    setStyleSheet(
        QStringLiteral("QWidget#documents\\.workspace\\.toolbar\\.band { background: %1; }").arg(css(tokens.surface)));
    // The header knows the tab just as a QAbstractButton, since DrawerTab is local to this source.
    // The cast holds because the constructor stores nothing else in m_tab. This and the band's
    // colour come before the early return, so they are applied on refreshes too.
    static_cast<DrawerTab*>(m_tab)->setOpen(drawerOpen);
    // Once tiles exist, a call changes their models and nothing else in the strip: a key that is
    // not known yet is passed over, and a tile whose key is absent from the list keeps its last
    // model. Reusing the tiles keeps the scroll position and any click in progress intact.
    if (!m_tiles.isEmpty()) {
        for (const WorkspaceToolButton& button : buttons)
            if (WorkspaceToolTile* tile = m_tiles.value(button.key))
                tile->setModel(button);
        return;
    }
    QWidget* strip = m_scroll->widget();
    QString group;
    QHBoxLayout* groupRow = nullptr;
    QFrame* groupFrame = nullptr;
    for (const WorkspaceToolButton& button : buttons) {
        // The test for a null groupRow makes the first button open a frame even when its group
        // name is empty and so equals the initial value of group.
        if (button.group != group || !groupRow) {
            group = button.group;
            auto* frame = new QFrame(strip);
            frame->setObjectName(QStringLiteral("documents.workspace.toolGroup"));
            frame->setStyleSheet(
                QStringLiteral("QFrame#documents\\.workspace\\.toolGroup { border: 1px solid %1; border-radius: 9px; "
                               "background: transparent; }")
                    .arg(css(tokens.border)));
            auto* column = new QVBoxLayout(frame);
            column->setContentsMargins(4, 3, 4, 2);
            column->setSpacing(0);
            column->addWidget(captionLabel(group, frame), 0, Qt::AlignHCenter);
            groupRow = new QHBoxLayout;
            groupRow->setSpacing(0);
            column->addLayout(groupRow);
            m_row->addWidget(frame);
            groupFrame = frame;
        }
        auto* tile = new WorkspaceToolTile(button, QSize(58, 54), groupFrame);
        // The model is read from the tile at the moment of the click, not captured here, so the
        // owner gets the state of the latest setButtons call. onAction is also looked up then and
        // may be set after the tiles are built.
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            if (onAction)
                onAction(tile->model());
        });
        groupRow->addWidget(tile);
        m_tiles.insert(button.key, tile);
    }
    // Takes up the spare width so that the groups stay together at the left instead of spreading
    // out.
    m_row->addStretch();
}

WorkspaceToolsDrawer::WorkspaceToolsDrawer(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("documents.workspace.drawer"));
    // The width of 312 less the side margins of 14 each leaves 284, which holds a grid row of
    // three 86 px tiles with two gaps of 7, 272 in all.
    setFixedWidth(drawerWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 8, 6);
    m_title = new QLabel(QStringLiteral("WERKZEUGE"), this);
    header->addWidget(m_title);
    header->addStretch();
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("docws.drawer.close"));
    close->setToolTip(QStringLiteral("Werkzeuge einklappen"));
    close->setAutoRaise(true);
    close->setIcon(ZarnIcons::icon(QStringLiteral("chevron_right"), 20, ink(zarn().textMuted)));
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    header->addWidget(close);
    column->addLayout(header);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("documents.workspace.drawer.body"));
    m_sections = new QVBoxLayout(body);
    m_sections->setContentsMargins(14, 4, 14, 18);
    m_sections->setSpacing(12);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

// Works like WorkspaceToolBar::setButtons: the first filled list builds the sections, later ones
// refresh tiles by key. Tiles of one section have to be adjacent in the list. The panel colours,
// the title and the swatch are set before the early return, so a changed markup colour shows on a
// refresh as well.
void WorkspaceToolsDrawer::setTiles(const QList<WorkspaceToolButton>& tiles, quint32 color)
{
    const ZarnThemeTokens& tokens = zarn();
    setStyleSheet(QStringLiteral("QFrame#documents\\.workspace\\.drawer { background: %1; border-left: 1px solid %2; }"
                                 "QWidget#documents\\.workspace\\.drawer\\.body { background: %1; }"
                                 "QScrollArea { background: %1; }")
                      .arg(css(tokens.surface), css(tokens.border)));
    m_title->setFont(zarnFont(11, 800));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(css(tokens.text)));
    // The swatch does not exist until the colour row has been built, and without a "PLANINHALT"
    // section it stays null. HexArgb keeps the alpha part, so 0x80FF0000 is shown as
    // half-transparent red.
    if (m_swatch)
        m_swatch->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 5px;").arg(QColor::fromRgba(color).name(QColor::HexArgb)));
    if (!m_tiles.isEmpty()) {
        for (const WorkspaceToolButton& tile : tiles)
            if (WorkspaceToolTile* shown = m_tiles.value(tile.key))
                shown->setModel(tile);
        return;
    }
    QWidget* body = m_sections->parentWidget();
    const auto addSection = [this, body](const QString& caption) {
        m_sections->addWidget(captionLabel(caption, body));
    };
    QString section;
    QGridLayout* grid = nullptr;
    int at = 0;
    for (const WorkspaceToolButton& tile : tiles) {
        if (tile.group != section || !grid) {
            // The colour row stands between the markup tools and the pins.
            if (tile.group == QLatin1String("PLANINHALT")) {
                addSection(QStringLiteral("FARBE"));
                auto* row = new QPushButton(body);
                row->setObjectName(QStringLiteral("docws.drawer.Farbe"));
                // The size is fixed because a push button works out its size hint from its own
                // text and icon, not from a layout placed inside it.
                row->setFixedSize(278, 42);
                row->setCursor(Qt::PointingHandCursor);
                row->setStyleSheet(
                    QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; background: %2; }")
                        .arg(css(tokens.border), css(tokens.surface)));
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(10, 0, 8, 0);
                m_swatch = new QWidget(row);
                m_swatch->setObjectName(QStringLiteral("docws.drawer.swatch"));
                m_swatch->setFixedSize(24, 24);
                m_swatch->setAttribute(Qt::WA_StyledBackground);
                m_swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;")
                                            .arg(QColor::fromRgba(color).name(QColor::HexArgb)));
                line->addWidget(m_swatch);
                auto* text = new QLabel(QStringLiteral("60 Farben auswählen"), row);
                text->setFont(zarnFont(12, 600));
                text->setStyleSheet(
                    QStringLiteral("color: %1; background: transparent; border: none;").arg(css(tokens.text)));
                line->addWidget(text, 1);
                auto* chevron = new QLabel(row);
                chevron->setPixmap(
                    ZarnIcons::pixmap(QStringLiteral("chevron_right"), 18, ink(tokens.textMuted), devicePixelRatioF()));
                chevron->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
                line->addWidget(chevron);
                // Mouse events over the swatch, the text and the chevron pass through to the row,
                // so the whole surface acts as one button. The casts give the three pointers the
                // common type that the braced list needs.
                for (QWidget* child :
                     {static_cast<QWidget*>(m_swatch), static_cast<QWidget*>(text), static_cast<QWidget*>(chevron)})
                    child->setAttribute(Qt::WA_TransparentForMouseEvents);
                connect(row, &QPushButton::clicked, this, [this] {
                    if (onColour)
                        onColour();
                });
                m_sections->addWidget(row);
            }
            section = tile.group;
            addSection(section);
            grid = new QGridLayout;
            grid->setHorizontalSpacing(7);
            grid->setVerticalSpacing(7);
            grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            m_sections->addLayout(grid);
            // Each section has its own grid, so the position starts again at the first cell.
            at = 0;
        }
        auto* shown = new WorkspaceToolTile(tile, QSize(86, 64), body);
        connect(shown, &QAbstractButton::clicked, this, [this, shown] {
            if (onAction)
                onAction(shown->model());
        });
        // Fills rows of three from left to right: the fifth tile has at = 4 and lands in row 1,
        // column 1.
        grid->addWidget(shown, at / 3, at % 3);
        ++at;
        m_tiles.insert(tile.key, shown);
    }
    m_sections->addStretch();
}

namespace WorkspaceDialogs {

// Choosing a colour calls chosen and then accepts the dialog. The close button rejects it without
// calling chosen, so the caller hears nothing and keeps its current colour.
void showPalette(QWidget* parent, quint32 current, std::function<void(quint32)> chosen)
{
    const ZarnThemeTokens& tokens = zarn();
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("docws.palette"), QStringLiteral("palette"), ink(tokens.accent),
                              QStringLiteral("Markup-Farbe auswählen"), 508);
    auto* grid = new QWidget(frame.dialog);
    grid->setFixedSize(460, 300);
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(6);
    const QList<quint32> palette = PreviewWorkspaceTools::markupPalette();
    // One shared copy of the callback serves the click handlers of all the tiles and lives as long
    // as they do, beyond the return of this function.
    auto reply = std::make_shared<std::function<void(quint32)>>(std::move(chosen));
    for (int i = 0; i < palette.size(); ++i) {
        const QColor color = QColor::fromRgba(palette.at(i));
        // Compares the full 32-bit values, alpha included. A current colour that differs from a
        // palette entry in its alpha alone leaves that entry without a tick.
        const bool ticked = palette.at(i) == current;
        auto* tile = new QToolButton(grid);
        tile->setObjectName(QStringLiteral("docws.palette.") + QString::number(i));
        tile->setProperty("ticked", ticked);
        tile->setToolTip(color.name().toUpper());
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border: %2; border-radius: 6px; }")
                .arg(color.name(), ticked ? QStringLiteral("3px solid #000000") : QStringLiteral("1px solid #FFFFFF")));
        if (ticked) {
            tile->setIcon(ZarnIcons::icon(QStringLiteral("check"), 20, Qt::white));
            tile->setIconSize(QSize(20, 20));
        }
        // The handlers capture the dialog pointer rather than the local frame. The dialog is also
        // the connection's context, so the handlers are disconnected when it is destroyed.
        QDialog* dialog = frame.dialog;
        QObject::connect(tile, &QToolButton::clicked, dialog, [dialog, reply, value = palette.at(i)] {
            if (*reply)
                (*reply)(value);
            dialog->accept();
        });
        // Twelve tiles to a row: index 37 goes to row 3, column 1. With 60 colours that makes five
        // rows in the 460 × 300 area.
        cells->addWidget(tile, i / 12, i % 12);
    }
    frame.content->addWidget(grid);
    QPushButton* close =
        frame.addButton(QStringLiteral("Schließen"), QStringLiteral("docws.palette.close"), QStringLiteral("text"));
    QObject::connect(close, &QPushButton::clicked, frame.dialog, &QDialog::reject);
    frame.open();
}

void showDocumentInfo(QWidget* parent, const ManagedDocument& document)
{
    const ZarnThemeTokens& tokens = zarn();
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(parent, QStringLiteral("docws.info"), QStringLiteral("info"), ink(tokens.accent),
                              QStringLiteral("Dokumentinformationen"), 420);
    auto* rows = new QGridLayout;
    rows->setHorizontalSpacing(10);
    rows->setVerticalSpacing(8);
    rows->setColumnMinimumWidth(0, 110);
    rows->setColumnStretch(1, 1);
    int at = 0;
    for (const auto& [label, value] : PreviewWorkspaceTools::documentInfoRows(document)) {
        auto* name = new QLabel(label, frame.dialog);
        name->setObjectName(QStringLiteral("docws.info.label"));
        name->setFixedWidth(110);
        name->setFont(zarnFont(12, 400));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(css(tokens.textMuted)));
        auto* shown = new QLabel(value, frame.dialog);
        shown->setObjectName(QStringLiteral("docws.info.value"));
        // The value labels share one object name, so this property records which caption a value
        // belongs to.
        shown->setProperty("infoLabel", label);
        shown->setWordWrap(true);
        // Plain text keeps a value that contains something like "<b>" from being read as markup;
        // it is shown as written.
        shown->setTextFormat(Qt::PlainText);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown->setFont(zarnFont(12, 600));
        shown->setStyleSheet(QStringLiteral("color: %1;").arg(css(tokens.text)));
        rows->addWidget(name, at, 0, Qt::AlignTop);
        rows->addWidget(shown, at, 1, Qt::AlignTop);
        ++at;
    }
    frame.content->addLayout(rows);
    QPushButton* close =
        frame.addButton(QStringLiteral("Schließen"), QStringLiteral("docws.info.close"), QStringLiteral("filled"));
    QObject::connect(close, &QPushButton::clicked, frame.dialog, &QDialog::accept);
    frame.open();
}

void requestMarkupText(QWidget* parent, const QString& type, std::function<void(std::optional<QString>)> answer)
{
    // Any type other than "note" is treated as plain text.
    const bool note = type == QLatin1String("note");
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        parent, QStringLiteral("docws.text"), note ? QStringLiteral("sticky_note_2") : QStringLiteral("text_fields"),
        ink(zarn().accent), note ? QStringLiteral("Textnotiz") : QStringLiteral("Text"), 420);
    auto* field = new QPlainTextEdit(frame.dialog);
    field->setObjectName(QStringLiteral("docws.text.field"));
    field->setPlaceholderText(note ? QStringLiteral("Notiz eingeben …") : QStringLiteral("Text eingeben …"));
    // Tab moves on to the buttons instead of putting a tab character into the text.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    // One to two lines for a text, three to six for a note.
    field->setFixedHeight((note ? 4 : 2) * line + 14);
    frame.content->addWidget(field);
    // Shared between the insert handler and the final answer. It stays empty unless non-blank text
    // is inserted, so cancelling and inserting nothing but spaces give the caller the same result.
    auto given = std::make_shared<std::optional<QString>>();
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("docws.text.cancel"), QStringLiteral("text"));
    QPushButton* insert =
        frame.addButton(QStringLiteral("Einfügen"), QStringLiteral("docws.text.insert"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(insert, &QPushButton::clicked, dialog, [dialog, field, given] {
        const QString text = field->toPlainText().trimmed();
        if (!text.isEmpty())
            *given = text;
        dialog->accept();
    });
    // Set up before the dialog opens, so that its end cannot be missed. The answer depends on what
    // given holds by then, which is why the insert handler fills it before calling accept.
    zarnAnswerWhenFinished<QString>(dialog, given, std::move(answer));
    frame.open();
    field->setFocus();
}

// Types are matched exactly, including case; a type that is not listed gets the comment glyph.
QString recordIcon(const QString& type)
{
    if (type == QLatin1String("Aufgabe"))
        return QStringLiteral("check_circle");
    if (type == QLatin1String("Mangel"))
        return QStringLiteral("warning");
    if (type == QLatin1String("RFI"))
        return QStringLiteral("question_answer");
    return QStringLiteral("comment");
}

void requestRecord(QWidget* parent, const QString& type, std::function<void(std::optional<DocumentRecordDraft>)> answer)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(parent, QStringLiteral("docws.record"), recordIcon(type),
                                                        QColor::fromRgba(DocumentRecordTypes::color(type)),
                                                        type + QStringLiteral(" erstellen"), 480);
    // The fields are created before they are put into a layout, so they take the widget that
    // carries the content layout as their parent.
    QWidget* body = frame.content->parentWidget();
    const auto line = [body](const char* name, const QString& hint = {}) {
        return ZarnForm::lineField(QStringLiteral("docws.record.") + QLatin1String(name), {}, hint, body);
    };
    QLineEdit* title = line("title");
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Titel *"), title, body));
    const QStringList statuses{QStringLiteral("Offen"), QStringLiteral("In Bearbeitung"), QStringLiteral("Zur Prüfung"),
                               QStringLiteral("Erledigt")};
    QComboBox* status = ZarnForm::choiceField(QStringLiteral("docws.record.status"), statuses, 0, body);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Status"), status, body));
    QLineEdit* company = line("company");
    QLineEdit* responsible = line("responsible");
    frame.content->addLayout(
        ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Zuständige Firma"), company, body), 1},
                           {ZarnForm::labelled(QStringLiteral("Zuständige Person"), responsible, body), 1}}));
    QLineEdit* trade = line("trade");
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Gewerk"), trade, body));
    QLineEdit* due = line("dueDate", QStringLiteral("TT.MM.JJJJ"));
    frame.content->addWidget(ZarnForm::labelled(DocumentRecordTypes::dueDateLabel(type), due, body));
    auto* note = new QPlainTextEdit(body);
    note->setObjectName(QStringLiteral("docws.record.note"));
    note->setTabChangesFocus(true);
    // With a line spacing of 16 the field may be between 62 and 110 high.
    const int spacing = note->fontMetrics().lineSpacing();
    // Three lines at least, six at most; longer texts scroll inside the field.
    note->setMinimumHeight(3 * spacing + 14);
    note->setMaximumHeight(6 * spacing + 14);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Beschreibung / Kommentar"), note, body));

    // Stays empty until the save handler stores a draft, so cancelling ends with no record.
    auto given = std::make_shared<std::optional<DocumentRecordDraft>>();
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("docws.record.cancel"), QStringLiteral("text"));
    QPushButton* save =
        frame.addButton(QStringLiteral("Speichern"), QStringLiteral("docws.record.save"), QStringLiteral("filled"));
    QDialog* dialog = frame.dialog;
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Captures the field pointers and the shared result by value, since this function's local
    // variables may be gone by the time of the click. The due date is handed over as the text that
    // was typed; it is not parsed here.
    QObject::connect(save, &QPushButton::clicked, dialog, [=] {
        DocumentRecordDraft draft;
        draft.title = title->text();
        draft.status = status->currentText();
        draft.company = company->text();
        draft.responsible = responsible->text();
        draft.trade = trade->text();
        draft.dueDate = due->text();
        draft.note = note->toPlainText();
        *given = draft;
        dialog->accept();
    });
    zarnAnswerWhenFinished<DocumentRecordDraft>(dialog, given, std::move(answer));
    frame.open();
    title->setFocus();
}

} // namespace WorkspaceDialogs
