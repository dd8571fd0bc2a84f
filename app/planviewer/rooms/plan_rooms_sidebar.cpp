/*
 * Shows the rooms of the active plan as a sorted, painted list and hands the user's clicks to
 * PlanRoomController. State flows one way: a change event in the viewer model reaches follow(),
 * which compares a text signature of what is shown and, if it differs, rebuilds the rows and
 * switches between the list and the empty panel. Clicks never alter the rows directly; they call
 * the controller, and the result comes back through the next event. Colours take a second path,
 * restyle(), which runs on theme changes and leaves the rows alone.
 */
#include "planviewer/rooms/plan_rooms_sidebar.h"

#include "core/format/zarn_format.h"
#include "core/plan/zarn_room.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "planviewer/controls/plan_panel_title_bar.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/rooms/plan_room_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString roomIcon = QStringLiteral("meeting_room");

// The row colours of the light appearance; on a dark surface the same tints are mixed into it.
constexpr quint32 roomSelectedFill = 0xFFEAF3EC;
// Also the tint for a selected row on a dark surface, where it is mixed in at 0.15 for the fill
// and 0.6 for the border. The values read 0xAARRGGBB, so the leading FF makes them opaque.
constexpr quint32 roomSelectedBorder = 0xFFAAC7AE;
constexpr quint32 rowFill = 0xFFFFFFFF;
constexpr quint32 rowBorder = 0xFFDCE2E7;

struct RowColors {
    QColor fill;
    QColor border;
};

// Looks the theme up on each call instead of caching colours, so after a switch between light and
// dark a repaint is enough.
RowColors rowColors(bool selected)
{
    if (!zarnIsDark())
        return selected ? RowColors{QColor::fromRgba(roomSelectedFill), QColor::fromRgba(roomSelectedBorder)}
                        : RowColors{QColor::fromRgba(rowFill), QColor::fromRgba(rowBorder)};
    const ZarnThemeTokens& t = zarn();
    if (!selected)
        return {t.surface.toQColor(), t.border.toQColor()};
    return {ZarnColor::blend(t.surface, zarnArgb(roomSelectedBorder), 0.15).toQColor(),
            ZarnColor::blend(t.surface, zarnArgb(roomSelectedBorder), 0.6).toQColor()};
}

// Paints a row: a box with the room icon, the title in one line and the subtitle below.
class PlanRoomRowDelegate : public QStyledItemDelegate {
public:
    PlanRoomRowDelegate(PlanRoomListModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    // Reads the row straight from the model by its index and not through item roles, so the view
    // must be showing m_model itself, with no sorting or filtering proxy in between.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const PlanRoomRow& row = m_model->at(index.row());
        const ZarnThemeTokens& t = zarn();
        // The half pixels put the 1 px pen on whole pixels. An item is 51 high (48 + 3): the
        // outline runs from 0.5 to 47.5, the stroke covers 0 to 48, and the last 3 stay free as
        // the gap.
        const QRectF box = QRectF(option.rect).adjusted(8.5, 0.5, -8.5, -0.5 - PlanRoomsSidebar::rowGap);
        const RowColors colors = rowColors(row.selected);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(colors.border, 1));
        p->setBrush(colors.fill);
        p->drawRoundedRect(box, 6, 6);
        // The pixmap is rendered for the screen's pixel ratio so that it stays sharp when scaled;
        // without a widget to ask, 1.0 is assumed.
        const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
        p->drawPixmap(
            QPointF(box.left() + 10, box.center().y() - 10),
            ZarnIcons::pixmap(roomIcon, 20, row.selected ? t.accent.toQColor() : t.textMuted.toQColor(), ratio));
        // The icon takes 10 to 30 from the box's left edge, so the text starts 10 after it.
        const double left = box.left() + 40;
        // A very narrow sidebar would make this negative; 0 keeps the text rectangles and the
        // eliding valid.
        const double width = std::max(0.0, box.right() - 10 - left);
        const QFont title = zarnFont(12, 600);
        const QFont small = zarnFont(10.5, 400);
        const QFontMetricsF titleMetrics(title);
        const QFontMetricsF smallMetrics(small);
        // Centres both lines as one block with 2 between them: with line heights of 16 and 14 the
        // block is 32 high and starts 16 above the middle of the box.
        const double top = box.center().y() - (titleMetrics.height() + 2 + smallMetrics.height()) / 2;
        p->setFont(title);
        p->setPen(t.text.toQColor());
        p->drawText(QRectF(left, top, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    titleMetrics.elidedText(row.title, Qt::ElideRight, width));
        p->setFont(small);
        p->setPen(t.textMuted.toQColor());
        p->drawText(QRectF(left, top + titleMetrics.height() + 2, width, smallMetrics.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, smallMetrics.elidedText(row.subtitle, Qt::ElideRight, width));
        p->restore();
    }

    // The height must stay the same for every row, because the list is set to uniform item sizes
    // and takes one row's size for all.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), PlanRoomsSidebar::rowHeight + PlanRoomsSidebar::rowGap};
    }

private:
    // Not owned; the sidebar is the model's parent.
    PlanRoomListModel* m_model;
};

} // namespace

// The column's text is separate from the painting: the delegate draws title and subtitle from the
// row itself, so a change here does not show in the list.
PlanRoomListModel::PlanRoomListModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("Raum"), {.flex = 1},
                          [](const PlanRoomRow& row) { return row.title + QLatin1Char('\n') + row.subtitle; })},
          parent)
{
}

// Builds the widgets once; later updates only change texts, visibility and enabled states. The
// controller is kept as a reference and must outlive the sidebar.
PlanRoomsSidebar::PlanRoomsSidebar(PlanRoomController& rooms, const PlanViewerModel& model, QWidget* parent)
    : QWidget(parent), m_rooms(rooms), m_viewer(model)
{
    setObjectName(QStringLiteral("pv.rooms"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Created before the title bar, which takes the finished button as an argument.
    m_capture = PlanPanelTitle::actionButton(QStringLiteral("pv.rooms.capture"), QStringLiteral("add_box"),
                                             QStringLiteral("Raum im Plan erfassen"), this);
    connect(m_capture, &QToolButton::clicked, this, [this] { m_rooms.activateRoomCapture(); });
    column->addWidget(new PlanPanelTitle(QStringLiteral("RÄUME"), m_capture, this));

    auto* strip = new QWidget(this);
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(10, 8, 10, 8);
    stripRow->setSpacing(6);
    m_summaryIcon = new QLabel(strip);
    stripRow->addWidget(m_summaryIcon);
    m_summary = new QLabel(strip);
    m_summary->setObjectName(QStringLiteral("pv.rooms.summary"));
    stripRow->addWidget(m_summary, 1);
    column->addWidget(strip);

    m_model = new PlanRoomListModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("pv.rooms.list"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PlanRoomRowDelegate(m_model, m_list));
    // The painted fill shows the selected room; the view keeps no selection of its own.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view lay out long lists without measuring each row; it holds only as long as
    // sizeHint() gives one height.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Nothing needs sideways scrolling, since the delegate cuts both texts to the row's width.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setCursor(Qt::PointingHandCursor);
    // Passes on the room's id, not its position, as the rows are in sorted order and not in the
    // document's. The highlight moves once follow() sees another selected room.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_rooms.selectRoomFromList(m_model->at(index.row()).id);
    });
    column->addWidget(m_list, 1);

    // Shares the space below the strip with the list; follow() shows exactly one of the two.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("pv.rooms.empty"));
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(16, 16, 16, 16);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch();
    m_emptyIcon = new QLabel(m_empty);
    emptyColumn->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(QStringLiteral("Noch keine Räume erfasst."), m_empty);
    emptyText->setObjectName(QStringLiteral("pv.rooms.empty.text"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    emptyColumn->addWidget(emptyText);
    m_emptyCapture = ZarnForm::button(QStringLiteral("pv.rooms.empty.capture"), QStringLiteral("Raum erfassen"),
                                      QStringLiteral("filled"), {}, m_empty);
    m_emptyFromStamp = ZarnForm::button(QStringLiteral("pv.rooms.empty.fromStamp"),
                                        QStringLiteral("Aus Plan übernehmen"), QStringLiteral("outlined"), {}, m_empty);
    emptyColumn->addWidget(m_emptyCapture, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_emptyFromStamp, 0, Qt::AlignHCenter);
    emptyColumn->addStretch();
    connect(m_emptyCapture, &QPushButton::clicked, this, [this] { m_rooms.activateRoomCapture(); });
    connect(m_emptyFromStamp, &QPushButton::clicked, this, [this] { m_rooms.activateRoomAutoDetection(); });
    column->addWidget(m_empty, 1);

    // Every pointer move tells the work in progress; the rows show none of it.
    connect(&model.events, &PlanViewerEvents::changed, this, [this](PlanChanges changes) {
        // Masks out the drawing flag: an event with nothing else gives 0 and is skipped, while
        // drawing together with another flag still gets through.
        if (changes & ~PlanChanges(PlanChange::drawing))
            follow();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanRoomsSidebar::restyle);
    // Icons and colours are set first, then follow() fills in the contents. That first call always
    // does its work, because m_signature is still empty and a signature holds at least two
    // separators.
    restyle();
    follow();
}

std::vector<PlanRoomRow> PlanRoomsSidebar::rowsOf(const std::vector<ZarnRoom>& rooms,
                                                  const std::optional<QString>& selectedId)
{
    // Sorts pointers, so no room is copied; they point into the caller's vector, which stays
    // untouched throughout.
    std::vector<const ZarnRoom*> sorted;
    sorted.reserve(rooms.size());
    for (const ZarnRoom& room : rooms)
        sorted.push_back(&room);
    // QString's comparison is by UTF-16 code units: case-sensitive, digits by character.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ZarnRoom* a, const ZarnRoom* b) {
        // A later field counts only when the earlier ones are equal: EG 1.02, EG 1.10, OG 1.01.
        // Rooms equal in all three keep their order in the document, as the sort is stable.
        if (const int c = a->level.compare(b->level))
            return c < 0;
        if (const int c = a->number.compare(b->number))
            return c < 0;
        return a->name.compare(b->name) < 0;
    });
    std::vector<PlanRoomRow> rows;
    rows.reserve(sorted.size());
    // Without a selection the optional is empty and equals no id, so no row is marked.
    for (const ZarnRoom* room : sorted)
        rows.push_back({room->id, titleOf(*room), subtitleOf(*room), selectedId == room->id});
    return rows;
}

QString PlanRoomsSidebar::titleOf(const ZarnRoom& room)
{
    // Collecting only the non-blank parts avoids a stray separator: "1.03" and "Büro" give "1.03 ·
    // Büro", a blank number gives just "Büro".
    QStringList parts;
    for (const QString& part : {room.number.trimmed(), room.name.trimmed()})
        if (!part.isEmpty())
            parts << part;
    return parts.isEmpty() ? QStringLiteral("Unbenannter Raum") : parts.join(QStringLiteral(" · "));
}

QString PlanRoomsSidebar::subtitleOf(const ZarnRoom& room)
{
    const QString level = room.level.trimmed();
    return (level.isEmpty() ? QStringLiteral("Ebene —") : level) + QStringLiteral(" · ") +
           ZarnFormat::number(room.areaSquareMeters) + QStringLiteral(" m²");
}

// Joins everything follow() displays or depends on. Whatever is newly shown in a row or used for a
// button must be added here, or its changes will not reach the screen.
QString PlanRoomsSidebar::signature() const
{
    const PlanViewerPageState& s = m_viewer.state;
    const PlanSelection& sel = m_viewer.selection;
    const PlanStateDocument& doc = m_viewer.document.data();
    // The index may lie outside the list of open plans; the path is then empty and no rooms are
    // looked up.
    const QString path = doc.activePdfIndex >= 0 && doc.activePdfIndex < doc.openPdfPaths.size()
                             ? doc.openPdfPaths.at(doc.activePdfIndex)
                             : QString();
    QStringList parts{path, QString::number(s.recognizingRoom), sel.selectedRoomId.value_or(QString())};
    // The area goes in as formatted text, so a change too small to alter the displayed figure
    // causes no rebuild.
    if (const RoomList* rooms = path.isEmpty() ? nullptr : doc.roomsByPlan.find(path); rooms && *rooms)
        for (const ZarnRoom& room : **rooms)
            parts << room.id << room.level << room.number << room.name << ZarnFormat::number(room.areaSquareMeters);
    // A control character separates the parts so that neighbouring fields cannot run together: "1"
    // and "23" differ from "12" and "3".
    return parts.join(QChar(0x1F));
}

// Runs on nearly every viewer event, so it returns early when the signature is unchanged and
// leaves the model and the widgets untouched.
void PlanRoomsSidebar::follow()
{
    const QString now = signature();
    if (now == m_signature)
        return;
    m_signature = now;
    const bool planActive = m_viewer.document.activePlanPath().has_value();
    const RoomList rooms = m_viewer.document.activeRooms();
    m_model->setRows(rowsOf(*rooms, m_viewer.selection.selectedRoomId));
    m_summary->setText(QString::number(rooms->size()) + QStringLiteral(" Räume auf diesem Plan"));
    m_list->setVisible(!rooms->empty());
    m_empty->setVisible(rooms->empty());
    m_capture->setEnabled(planActive);
    m_emptyCapture->setEnabled(planActive);
    // Also locked while a recognition is running. That flag is part of the signature, so its end
    // brings follow() back here to unlock the button.
    m_emptyFromStamp->setEnabled(planActive && !m_viewer.state.recognizingRoom);
}

// Icons are pixmaps with their colour baked in, so they have to be rendered again for a new theme.
void PlanRoomsSidebar::restyle()
{
    const ZarnThemeTokens& t = zarn();
    const qreal ratio = devicePixelRatioF();
    m_summaryIcon->setPixmap(ZarnIcons::pixmap(roomIcon, 16, t.textMuted.toQColor(), ratio));
    m_summary->setStyleSheet(QStringLiteral("color: %1;").arg(css(t.textMuted)));
    m_emptyIcon->setPixmap(ZarnIcons::pixmap(roomIcon, 48, t.textMuted.toQColor(), ratio));
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The rows have not changed, so the model signals nothing; the repaint must be asked for to
    // make the delegate pick up the new colours.
    m_list->viewport()->update();
}
