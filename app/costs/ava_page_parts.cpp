/*
 * Builds the small widgets from which the AVA page's stages are put together, and the style sheet
 * that colours them. Frames and labels get no colour of their own: roleFrame and roleLabel tag
 * them with "avaRole", and the selectors in styleSheet() match that tag, so the sheet must be set
 * on the widget or on one above it. The navigation row and the icon cell paint themselves instead
 * and ask for the theme at each paint. The builders return widgets without a parent, which the
 * caller has to place in a layout or delete.
 */
#include "costs/ava_page_parts.h"

#include "core/ava/ava_page_rules.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_table_delegate.h"
#include "core/ui/zarn_table_view.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The role must match a selector in styleSheet() letter for letter; an unknown one simply gets no
// rule. It is set before the frame is shown, since Qt does not re-evaluate property selectors by
// itself when a property changes later.
QFrame* roleFrame(const char* role)
{
    auto* frame = new QFrame;
    frame->setProperty("avaRole", QString::fromLatin1(role));
    frame->setAttribute(Qt::WA_StyledBackground);
    return frame;
}

// `content` in the middle of a page, a little above the centre.
QWidget* centred(const QString& objectName, QWidget* content)
{
    auto* page = new QWidget;
    page->setObjectName(objectName);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    // The free height is shared 1 to 2: with 300 px to spare, 100 go above the content and 200
    // below.
    layout->addStretch(1);
    layout->addWidget(content);
    layout->addStretch(2);
    return page;
}

} // namespace

namespace AvaPageParts {

// The sheet has no font rules, so size and weight are set here on each label while the colour is
// left to the role.
QLabel* roleLabel(const QString& text, const char* role, double px, int weight, bool elided)
{
    QLabel* label = elided ? new ZarnElidedLabel(text) : new QLabel(text);
    label->setProperty("avaRole", QString::fromLatin1(role));
    label->setFont(zarnFont(px, weight));
    return label;
}

// The frame has no shape of its own; what shows is the background of the "divider" role, 1 px
// high.
QFrame* divider()
{
    QFrame* line = roleFrame("divider");
    line->setFixedHeight(1);
    return line;
}

QComboBox* stageTenderPicker(const ZarnRows& tenders, const QString& chosenId,
                             std::function<void(const QString& tenderId)> chosen)
{
    auto* picker = new QComboBox;
    picker->setObjectName(QStringLiteral("ava.stageTender"));
    picker->setAccessibleName(QStringLiteral("Leistungsverzeichnis"));
    picker->setToolTip(QStringLiteral("Leistungsverzeichnis"));
    picker->setFixedWidth(tenderPickerWidth);
    const QFontMetrics metrics(picker->font());
    // The closed box draws its text unclipped by an ellipsis, so the entries come cut to fit.
    const int room = tenderPickerWidth - 48;
    // The text may take 330 - 48 = 282 px. As the cut can hide the end of a title, the full label
    // is kept as the entry's tooltip.
    for (const ZarnRow& tender : tenders) {
        const QString text = AvaPageRules::pickerTenderLabel(tender);
        picker->addItem(metrics.elidedText(text, Qt::ElideRight, room), tender.text(QStringLiteral("id")));
        // addItem appends, so the entry just added is the last one.
        picker->setItemData(picker->count() - 1, text, Qt::ToolTipRole);
    }
    // findData gives -1 for an id that is not among the tenders, so an outdated id also leaves the
    // box without a selection.
    picker->setCurrentIndex(chosenId.isEmpty() ? -1 : picker->findData(chosenId));
    // `activated` comes only from the user, so the preselection above does not call back. It also
    // comes when the entry already shown is picked again, so `chosen` must cope with the same id
    // twice.
    QObject::connect(picker, &QComboBox::activated, picker, [picker, chosen = std::move(chosen)](int index) {
        const QString id = picker->itemData(index).toString();
        if (chosen)
            chosen(id);
    });
    return picker;
}

QWidget* stageEmpty(const QString& title, const QString& text)
{
    QFrame* box = roleFrame("box");
    // 620 wide where there is room, narrower on a narrow window.
    box->setMaximumWidth(620);
    // Expanding lets the box grow up to its maximum; the word wrap of both labels lets it shrink
    // without cutting text.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(28, 28, 28, 28);
    inner->setSpacing(8);
    QLabel* heading = roleLabel(title, "title", 20, 700);
    heading->setObjectName(QStringLiteral("ava.stageEmpty.title"));
    heading->setWordWrap(true);
    QLabel* body = roleLabel(text, "muted", 13.5, 400);
    body->setObjectName(QStringLiteral("ava.stageEmpty.text"));
    body->setWordWrap(true);
    inner->addWidget(heading);
    inner->addWidget(body);
    auto* across = new QWidget;
    auto* row = new QHBoxLayout(across);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // The weight of 100 against 1 and 1 gives the box nearly all the width until it reaches its
    // maximum. In a row of 510 px it gets about 500; in one of 1020 it stops at 620 and the other
    // 400 are split into 200 on each side.
    row->addWidget(box, 100);
    row->addStretch(1);
    return centred(QStringLiteral("ava.stageEmpty"), across);
}

QWidget* card(const QString& label, const QString& value, const QString& icon)
{
    QFrame* tile = roleFrame("box");
    tile->setFixedHeight(92);
    // With the width hint ignored, a long value cannot widen its tile and push the others aside.
    // The labels are elided for the same reason.
    tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // The icon takes the accent colour once, when the tile is built, not from the style sheet.
    row->addWidget(new ZarnIconTile(ZarnIcons::icon(icon, 22, zarn().accent.toQColor()), 40, 22, 10), 0,
                   Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    // This stretch and its counterpart below keep the two lines together in the middle of the
    // fixed height.
    column->addStretch(1);
    column->addWidget(roleLabel(label, "muted", 12, 500, true));
    column->addWidget(roleLabel(value, "text", 17, 700, true));
    column->addStretch(1);
    row->addLayout(column, 1);
    return tile;
}

QWidget* badge(const QString& text)
{
    QLabel* label = roleLabel(text, "badge", 11.5, 700);
    label->setObjectName(QStringLiteral("ava.badge"));
    return label;
}

QWidget* stageTitle(const QString& title)
{
    QLabel* label = roleLabel(title, "title", 20, 700, true);
    label->setObjectName(QStringLiteral("ava.stageTitle"));
    return label;
}

QWidget* placeholder(const QString& title, const QString& icon)
{
    return centred(QStringLiteral("ava.placeholder"),
                   new ZarnEmptyState(ZarnIcons::icon(icon, 28, zarn().accent.toQColor()), title,
                                      QStringLiteral("Dieser Bereich ist in Vorbereitung."), {}, {},
                                      QStringLiteral("In Vorbereitung")));
}

// The string holds the colours of the moment, so it must be fetched and set again after a theme
// change. The dots in object names are escaped because a bare dot has its own meaning in a
// selector. The arguments fill %1 to %5 in order, and a number used several times gets the same
// colour everywhere.
QString styleSheet()
{
    const ZarnThemeTokens& t = zarn();
    return QStringLiteral("#ava\\.navigation, #ava\\.navigation > QWidget > QWidget { background: %1; }"
                          "#ava\\.divider, QFrame[avaRole=\"divider\"] { background: %2; }"
                          "QLabel[avaRole=\"title\"], QLabel[avaRole=\"text\"] { color: %3; background: transparent; }"
                          "QLabel[avaRole=\"muted\"], QLabel[avaRole=\"group\"] { color: %4; background: transparent; }"
                          "QFrame[avaRole=\"box\"] { background: %1; border: 1px solid %2; border-radius: 12px; }"
                          "QLabel[avaRole=\"badge\"] { color: %3; background: %5; border: 1px solid %2; "
                          "border-radius: 10px; padding: 2px 8px; }")
        .arg(css(t.surface), css(t.border), css(t.text), css(t.textMuted), css(t.surfaceAlt));
}

} // namespace AvaPageParts

// The title is kept as the button's text, which paintEvent reads back; the tooltip shows it whole
// when the row cuts it.
AvaNavRow::AvaNavRow(const QString& icon, const QString& title, int indent, bool small, QWidget* parent)
    : QAbstractButton(parent), m_icon(icon), m_indent(indent), m_small(small)
{
    setText(title);
    setAccessibleName(title);
    setToolTip(title);
    setCheckable(true);
    // A click toggles this row alone, so it is up to the owner to uncheck the others.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    // Has Qt repaint the row when the mouse enters or leaves; paintEvent relies on that for its
    // hover field.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(small ? 30 : 36);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// The width is 240 - 24 = 216, only a hint because the horizontal policy ignores it. The height is
// the one fixed in the constructor.
QSize AvaNavRow::sizeHint() const
{
    return {AvaPageParts::navigationWidth - 24, height()};
}

void AvaNavRow::paintEvent(QPaintEvent*)
{
    const ZarnThemeTokens& t = zarn();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    // The field starts at the indent, not at the row's edge: an indent of 20 in a row 216 wide
    // gives 20.5 to 215.5.
    const QRectF field = QRectF(rect()).adjusted(m_indent + 0.5, 0.5, -0.5, -0.5);
    if (selected || underMouse()) {
        QPainterPath path;
        path.addRoundedRect(field, 8, 8);
        // Selection wins over hover, so the checked row looks the same under the mouse.
        p.fillPath(path, (selected ? t.accentSoft : t.surfaceAlt).toQColor());
    }
    const int iconSize = m_small ? 15 : 19;
    const QColor ink = (selected ? t.accent : t.textMuted).toQColor();
    const QRect iconBox(m_indent + 10, (height() - iconSize) / 2, iconSize, iconSize);
    ZarnIcons::icon(m_icon, iconSize, ink).paint(&p, iconBox, Qt::AlignCenter);
    const QFont font = zarnFont(m_small ? 12.5 : 13, selected ? 700 : 500);
    p.setFont(font);
    p.setPen(t.text.toQColor());
    // With no indent and the large icon, the icon covers 10 to 28, the text starts at 38 and is
    // 216 - 28 - 20 = 168 wide, which leaves 10 px free on the right.
    const QRect textBox(iconBox.right() + 10, 0, width() - iconBox.right() - 20, height());
    // Measured with the font it is drawn in, as the heavier title of a checked row needs more
    // room.
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, textBox.width()));
}

// The view is also the parent, so Qt deletes the delegate with it and `m_view` does not outlive
// its target.
AvaIconCellDelegate::AvaIconCellDelegate(ZarnTableView* view, const QString& icon)
    : QStyledItemDelegate(view), m_view(view), m_icon(icon)
{
}

void AvaIconCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cell has to come first; drawn afterwards, its background could cover the icon.
    m_view->tableDelegate()->paint(painter, option, index);
    const QRect box(option.rect.center().x() - 9, option.rect.center().y() - 9, 18, 18);
    ZarnIcons::icon(m_icon, 18, zarn().textMuted.toQColor()).paint(painter, box);
}
