/*
 * Builds one of two views for the state it is constructed with: the list of libraries, or one
 * library with its nodes and a detail pane. Both put a skeleton into m_body first, ask
 * AvaPageState for rows and switch the page when a callback brings them; a failed request is shown
 * like an empty result. A click goes to the state, not to the widgets, and the state's changed
 * signal with the selection flag leads back to showSelection(), which refills the pane and
 * repaints the list. Row heights and painting share the same estimates in LibraryNodeDelegate, so
 * the two must change together.
 */
#include "costs/ava_library_stage.h"

#include "core/ava/ava_page_rules.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_blocks.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_painted_list.h"
#include "core/ui/zarn_table.h"
#include "core/ui/zarn_text_lines.h"
#include "costs/ava_page_parts.h"
#include "costs/ava_page_state.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// One list entry; showNodes() fills id from the row's own "id" field, so the two agree.
struct LibraryNode {
    QString id;
    ZarnRow row;
};

// Width of the number column. The number is drawn 6 px narrower, which keeps a gap before the
// icon.
constexpr int numberWidth = 88;
// Width of the unit column. textWidth() reserves 16 px more, about 8 px on either side of the
// unit.
constexpr int unitWidth = 55;
constexpr int iconSize = 16;

QLabel* text(const QString& value, const char* role, double px, int weight, bool wrap = false)
{
    QLabel* label = AvaPageParts::roleLabel(value, role, px, weight);
    label->setWordWrap(wrap);
    return label;
}

// The loading placeholder of a list; it takes the width it is given.
QWidget* skeleton()
{
    auto* placeholder = new ZarnTableSkeleton(8, {3, 4, 2, 1, 3});
    placeholder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return placeholder;
}

// The avaRole property is set before the frame is first shown: Qt does not restyle a widget by
// itself when a dynamic property changes later.
QFrame* box()
{
    auto* frame = new QFrame;
    frame->setProperty("avaRole", QStringLiteral("box"));
    frame->setAttribute(Qt::WA_StyledBackground);
    return frame;
}

// Any other node_type, an empty one included, is laid out and painted as a heading.
bool isPosition(const ZarnRow& node)
{
    return node.text(QStringLiteral("node_type")) == u"position";
}

// "<n> Pos. · <m> LG · <k> ULG" of the nodes.
QString nodeCounts(const ZarnRows& nodes)
{
    int positions = 0;
    int groups = 0;
    int subgroups = 0;
    for (const ZarnRow& node : nodes) {
        const QString type = node.text(QStringLiteral("node_type"));
        // Each comparison adds 0 or 1, so a node of a fourth type is counted nowhere and no rows
        // give "0 Pos. · 0 LG · 0 ULG".
        positions += type == u"position";
        groups += type == u"title";
        subgroups += type == u"subtitle";
    }
    return QStringLiteral("%1 Pos. · %2 LG · %3 ULG").arg(positions).arg(groups).arg(subgroups);
}

// One label and value line of the detail pane: the label small and muted in an 86 px column.
QWidget* detailLine(const QString& label, const QString& value)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    QLabel* name = text(label, "muted", 11.5, 500);
    // The fixed width lines up the values of all detail lines below each other.
    name->setFixedWidth(86);
    row->addWidget(name, 0, Qt::AlignTop);
    QLabel* shown = text(value, "text", 12.5, 400, true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(shown, 1);
    return line;
}

// A library entry: icon tile, title, profile and counts, chevron.
class LibraryEntry : public QAbstractButton {
public:
    // Keeps its own copy of the row, because paintEvent() reads the counts from it long after the
    // caller's rows are gone. The title also becomes the button's text, which the painter takes
    // from text().
    explicit LibraryEntry(const ZarnRow& library) : m_library(library)
    {
        setObjectName(QStringLiteral("ava.library.") + library.text(QStringLiteral("id")));
        setText(library.text(QStringLiteral("title")));
        setCursor(Qt::PointingHandCursor);
        // Repaints the entry when the mouse enters or leaves; paintEvent() picks the background by
        // underMouse().
        setAttribute(Qt::WA_Hover);
        setFixedHeight(64);
        // The width hint is ignored, so an entry takes the width of the list and its texts are
        // elided instead of widening it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString subtitle() const
    {
        const auto count = [&](const char* key) { return m_library.int64(QLatin1String(key)); };
        // The arg() calls bind to the literal before the profile label is joined on, so a percent
        // sign in the label is not taken for a placeholder.
        return AvaPageRules::profileLabel(m_library.text(QStringLiteral("standard_profile"))) +
               QStringLiteral(" · %1 Positionen · %2 LG · %3 ULG")
                   .arg(count("position_count"))
                   .arg(count("lg_count"))
                   .arg(count("ulg_count"));
    }
    QSize sizeHint() const override { return {400, 64}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ZarnThemeTokens& t = zarn();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), t.surfaceAlt.toQColor());
        // Centred vertically: at the fixed height of 64 the tile starts at (64 - 36) / 2 = 14.
        const QRectF tile(16, (height() - 36) / 2.0, 36, 36);
        ZarnIconTile::paint(p, tile, ZarnIcons::icon(QStringLiteral("local_library"), 20, t.accent.toQColor()), 20, 8);
        // The tile ends at 16 + 36 = 52, which leaves 14 px before the texts. On the right they
        // stop 40 px from the edge, 8 px before the chevron that starts at width - 32.
        const int left = 66;
        const int right = width() - 40;
        const QFont bold = zarnFont(13.5, 700);
        const QFont small = zarnFont(12, 400);
        p.setPen(t.text.toQColor());
        p.setFont(bold);
        p.drawText(QRect(left, 12, right - left, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(bold).elidedText(text(), Qt::ElideRight, right - left));
        p.setPen(t.textMuted.toQColor());
        p.setFont(small);
        p.drawText(QRect(left, 34, right - left, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(subtitle(), Qt::ElideRight, right - left));
        ZarnIcons::icon(QStringLiteral("chevron_right"), 20, t.textMuted.toQColor())
            .paint(&p, QRect(width() - 32, (height() - 20) / 2, 20, 20));
    }

private:
    ZarnRow m_library;
};

} // namespace

// The library's nodes in their order.
class LibraryNodeModel : public ZarnListModel<LibraryNode> {
public:
    // The single column supplies the short text. The delegate does not go through it but reads
    // whole rows with at(), since it also needs number, type, level and unit.
    explicit LibraryNodeModel(QObject* parent)
        : ZarnListModel<LibraryNode>(
              {Column::ofText(QStringLiteral("Knoten"), {},
                              [](const LibraryNode& n) { return n.row.text(QStringLiteral("short_text")); })},
              parent)
    {
    }
};

namespace {

// Paints one node: indented 12 + 18 px per level, number, icon, short text (positions at most 4
// lines, headings 2 and heavier), the unit of a position; the selected position tinted.
class LibraryNodeDelegate : public QStyledItemDelegate {
public:
    // The view becomes the delegate's parent, because setItemDelegate() does not take ownership.
    // Model and state are merely referred to and must outlive the delegate. Fonts and character
    // widths are measured once here, as sizeHint() may run for every row of a large library.
    LibraryNodeDelegate(LibraryNodeModel* model, AvaPageState& state, QListView* view)
        : QStyledItemDelegate(view), m_model(model), m_state(state), m_view(view), m_positionFont(zarnFont(12.5, 400)),
          m_headingFont(zarnFont(12.5, 700)), m_positionChar(QFontMetricsF(m_positionFont).averageCharWidth()),
          m_headingChar(QFontMetricsF(m_headingFont).averageCharWidth()),
          m_lineHeight(QFontMetrics(m_headingFont).lineSpacing())
    {
    }

    // The 16 px are the 8 px above and below the text that paint() leaves free. The height depends
    // on the viewport's width, so it is stale after a resize until the view lays out again;
    // buildDetail() sets the resize mode for that.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return {m_view->viewport()->width(), 16 + lineCount(m_model->at(index.row()).row) * m_lineHeight};
    }

    // Paints from left to right, with x moving past each column. The widths must add up to what
    // textWidth() subtracts, or the text would run into the unit or leave a hole.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ZarnThemeTokens& t = zarn();
        const ZarnRow& node = m_model->at(index.row()).row;
        const bool position = isPosition(node);
        const QRect r = option.rect;
        // The painter is shared by the rows, so pen and font are put back at the end.
        p->save();
        // The selection lives in the state and is compared by id, so it does not depend on the
        // view's own selection or on a row's index.
        const std::optional<ZarnRow>& selected = m_state.selectedLibraryNode();
        if (selected && selected->text(QStringLiteral("id")) == node.text(QStringLiteral("id")))
            p->fillRect(r, t.accentSoft.toQColor());
        p->setPen(t.border.toQColor());
        p->drawLine(r.bottomLeft(), r.bottomRight());
        int x = r.left() + indent(node);
        const QFont numberFont = zarnFont(12, 600);
        p->setFont(numberFont);
        p->setPen(t.textMuted.toQColor());
        p->drawText(QRect(x, r.top() + 8, numberWidth - 6, QFontMetrics(numberFont).lineSpacing()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(numberFont)
                        .elidedText(node.text(QStringLiteral("position_no")), Qt::ElideRight, numberWidth - 6));
        x += numberWidth;
        ZarnIcons::icon(position ? QStringLiteral("description") : QStringLiteral("folder"), iconSize,
                        (position ? t.textMuted : t.accent).toQColor())
            .paint(p, QRect(x, r.top() + 9, iconSize, iconSize));
        x += iconSize + 8;
        const QFont& font = position ? m_positionFont : m_headingFont;
        p->setFont(font);
        p->setPen(t.text.toQColor());
        // Cut with the same width and line count that sizeHint() used, so the text fits the height
        // the row was given.
        const QString shown =
            ZarnTextLines::lines(node.text(QStringLiteral("short_text")), font, textWidth(node), lineCount(node));
        p->drawText(QRect(x, r.top() + 8, textWidth(node), r.height() - 16), Qt::AlignLeft | Qt::AlignTop, shown);
        // A list too narrow for text and unit shows the unit in the pane only.
        if (position && textWidth(node) >= 40) {
            p->setPen(t.textMuted.toQColor());
            p->setFont(zarnFont(12, 400));
            // Placed from the right edge, so units stand below each other whatever the indent of
            // their rows.
            p->drawText(QRect(r.right() - unitWidth - 8, r.top() + 8, unitWidth, QFontMetrics(font).lineSpacing()),
                        Qt::AlignLeft | Qt::AlignVCenter, node.text(QStringLiteral("unit")));
        }
        p->restore();
    }

private:
    // Level 0 starts at 12 px and level 2 at 12 + 2 * 18 = 48 px.
    static int indent(const ZarnRow& node) { return 12 + 18 * int(node.int64(QStringLiteral("hierarchy_level"))); }
    // The mean advance of a character in a typical position text.
    static double charWidth(const QFont& font)
    {
        const QString sample = QStringLiteral("Mauerwerk aus Hochlochziegeln 25 cm, Wandhöhe bis 3,00 m");
        return QFontMetricsF(font).horizontalAdvance(sample) / sample.size();
    }
    // The lines a node's row has, estimated from its text's length in average characters with
    // room for breaks at word ends; positions at most 4, headings 2. Cheap, so a book of tens of
    // thousands of nodes lays out at once; the painter cuts the text to these lines.
    int lineCount(const ZarnRow& node) const
    {
        const bool position = isPosition(node);
        const double advance =
            node.text(QStringLiteral("short_text")).size() * (position ? m_positionChar : m_headingChar);
        // For example, 100 characters of 7 px in a width of 387 px give 700 / 387 = 1.8, so 2
        // lines. An empty text gives 0 and is raised to 1 line by the clamp. The division relies
        // on textWidth() being at least 1.
        const int lines = int(std::ceil(advance / textWidth(node)));
        return std::clamp(lines, 1, position ? 4 : 2);
    }
    // What the row has left after indent, number, icon and, for a position, the unit. In a
    // viewport of 600 px a position at level 1 gets 600 - 30 - 88 - 16 - 8 - 71 = 387 px, a
    // heading at that level 450 px.
    int textWidth(const ZarnRow& node) const
    {
        const int room = m_view->viewport()->width() - indent(node) - numberWidth - iconSize - 8 -
                         (isPosition(node) ? unitWidth + 16 : 8);
        // Never into the unit's column; a narrow list shows less of the text.
        return std::max(1, room);
    }

    LibraryNodeModel* m_model;
    AvaPageState& m_state;
    QListView* m_view;
    // The fonts stand before the widths and the line height: members are initialised in the order
    // of their declaration, and those are measured from the fonts.
    QFont m_positionFont;
    QFont m_headingFont;
    double m_positionChar;
    double m_headingChar;
    // Taken from the heading font and used for positions too, so one height per line serves both
    // kinds of row.
    int m_lineHeight;
};

} // namespace

// Chooses the view once, from the library open at this moment; nothing here switches between the
// two views later.
AvaLibraryStage::AvaLibraryStage(AvaPageState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("ava.libraries"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(16);
    if (const std::optional<ZarnRow>& open = m_state.openLibrary())
        column->addWidget(buildDetail(*open), 1);
    else
        column->addWidget(buildList(), 1);
    // Connected after the view is built, which is why buildDetail() fills the pane itself the
    // first time. In the list view the call returns at once, as there is no pane.
    connect(&m_state, &AvaPageState::changed, this, [this](AvaChanges changes) {
        if (changes & AvaChange::selection)
            showSelection();
    });
}

// Creates the badge and the stacked body before asking for the libraries, because showLibraries()
// writes to both.
QWidget* AvaLibraryStage::buildList()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* head = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(AvaPageParts::stageTitle(QStringLiteral("Leistungsbibliotheken")));
    QLabel* subtitle = text(QStringLiteral("Zentrale Vorlagen für ÖNORM, GAEB/STLB, NPK/CRB und eigene Bibliotheken"),
                            "muted", 13, 400);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    head->addLayout(titles, 1);
    auto* import = new QPushButton(QStringLiteral("Bibliothek einlesen"));
    import->setObjectName(QStringLiteral("ava.library.import"));
    import->setIcon(ZarnIcons::icon(QStringLiteral("upload_file"), 18, zarn().accent.toQColor()));
    connect(import, &QPushButton::clicked, this, [this] { m_state.importLibraryFile(); });
    head->addWidget(import, 0, Qt::AlignTop);
    // The cast is unchecked: badge() has to keep returning a QLabel, since the count is set
    // through setText() later.
    m_badge = static_cast<QLabel*>(AvaPageParts::badge(QStringLiteral("0 Bibliotheken")));
    m_badge->setObjectName(QStringLiteral("ava.library.count"));
    head->addWidget(m_badge, 0, Qt::AlignTop);
    column->addLayout(head);

    QFrame* frame = box();
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    m_body = new QStackedWidget;
    m_body->addWidget(skeleton());
    inside->addWidget(m_body);
    column->addWidget(frame, 1);
    // An error ends in the same empty view as a project without libraries, so the skeleton does
    // not stay up.
    m_state.libraries(
        this, [this](ZarnRows rows) { showLibraries(rows); }, [this](std::exception_ptr) { showLibraries({}); });
    return view;
}

// Builds a page for the rows, adds it behind the skeleton and brings it to the front.
void AvaLibraryStage::showLibraries(const ZarnRows& rows)
{
    m_badge->setText(QString::number(rows.size()) + QStringLiteral(" Bibliotheken"));
    QWidget* shown = nullptr;
    if (rows.isEmpty()) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("ava.library.empty"));
        auto* centre = new QVBoxLayout(empty);
        // With the stretch of 2 below, the block sits above the middle: 300 px of spare height are
        // split into 100 above and 200 below.
        centre->addStretch(1);
        auto* icon = new QLabel;
        icon->setPixmap(
            ZarnIcons::pixmap(QStringLiteral("local_library"), 36, zarn().textMuted.toQColor(), devicePixelRatioF()));
        centre->addWidget(icon, 0, Qt::AlignHCenter);
        centre->addWidget(text(QStringLiteral("Noch keine Leistungsbibliothek"), "text", 14, 700), 0, Qt::AlignHCenter);
        // Added without a layout alignment, unlike the icon and title, so it can wrap over the
        // full width; its text is centred inside the label instead.
        QLabel* hint = text(QStringLiteral("Lies z. B. LB-HB, LB-HT oder später weitere Länderbibliotheken ein."),
                            "muted", 12, 400, true);
        hint->setAlignment(Qt::AlignHCenter);
        centre->addWidget(hint);
        centre->addStretch(2);
        shown = empty;
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Entries follow the width of the viewport, so there is nothing to scroll sideways.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget;
        m_entries = new QVBoxLayout(list);
        m_entries->setContentsMargins(0, 0, 0, 0);
        m_entries->setSpacing(0);
        for (int i = 0; i < rows.size(); ++i) {
            // Dividers stand between entries and not before the first: three libraries get two.
            if (i > 0) {
                m_entries->addWidget(AvaPageParts::divider());
            }
            auto* entry = new LibraryEntry(rows[i]);
            // The row is captured by value, because rows is a reference that need not live until
            // the click.
            connect(entry, &QAbstractButton::clicked, this, [this, row = rows[i]] { m_state.openLibraryDetail(row); });
            m_entries->addWidget(entry);
        }
        // Takes up the spare height, so a few entries stay together at the top.
        m_entries->addStretch(1);
        scroll->setWidget(list);
        shown = scroll;
    }
    m_body->addWidget(shown);
    m_body->setCurrentWidget(shown);
}

// Builds head, node list and pane, then fills the pane and requests the nodes. That order matters:
// both last steps use members set further up.
QWidget* AvaLibraryStage::buildDetail(const ZarnRow& library)
{
    // Kept as a copy for later use: the delete button passes it on, and showSelection() shows its
    // title as the origin of a node.
    m_library = library;
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    QToolButton* back = ZarnTable::action(
        ZarnIcons::icon(QStringLiteral("arrow_back"), 18, zarn().text.toQColor()),
        [this] { m_state.closeLibraryDetail(); }, QStringLiteral("Zurück"));
    back->setObjectName(QStringLiteral("ava.library.back"));
    head->addWidget(back, 0, Qt::AlignTop);
    head->addWidget(
        new ZarnIconTile(ZarnIcons::icon(QStringLiteral("local_library"), 20, zarn().accent.toQColor()), 36, 20, 8), 0,
        Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(AvaPageParts::stageTitle(library.text(QStringLiteral("title"))));
    auto* source = new ZarnElidedLabel(library.text(QStringLiteral("source_file_name")) + QStringLiteral(" · ") +
                                       AvaPageRules::profileLabel(library.text(QStringLiteral("standard_profile"))));
    source->setProperty("avaRole", QStringLiteral("muted"));
    source->setFont(zarnFont(12.5, 400));
    source->setObjectName(QStringLiteral("ava.library.source"));
    titles->addWidget(source);
    // A widget around the titles, because a layout cannot be given a minimum width. The 110 px
    // keep the tag row from squeezing the title away.
    auto* titleBox = new QWidget;
    titleBox->setMinimumWidth(110);
    titleBox->setLayout(titles);
    titles->setContentsMargins(0, 0, 0, 0);
    head->addWidget(titleBox, 1);
    QWidget* tag = AvaPageParts::badge(QStringLiteral("VORLAGE / BIBLIOTHEK"));
    tag->setObjectName(QStringLiteral("ava.library.tag"));
    // Shows zeros for all three counts until showNodes() has the real ones.
    m_badge = static_cast<QLabel*>(AvaPageParts::badge(nodeCounts({})));
    m_badge->setObjectName(QStringLiteral("ava.library.count"));
    QToolButton* remove = ZarnTable::action(
        ZarnIcons::icon(QStringLiteral("delete_outline"), 18, zarn().danger.toQColor()),
        [this] { m_state.deleteLibrary(m_library); }, QStringLiteral("Bibliothek entfernen"));
    remove->setObjectName(QStringLiteral("ava.library.delete"));
    // Tag, counts and removal wrap onto further lines on a narrow window.
    head->addWidget(new ZarnWrapRow({tag, m_badge, remove}, 10, false), 0, Qt::AlignTop);
    column->addLayout(head);

    auto* panes = new QHBoxLayout;
    panes->setSpacing(16);
    QFrame* listBox = box();
    auto* listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(1, 1, 1, 1);
    m_body = new QStackedWidget;
    m_body->addWidget(skeleton());
    // Owned by the stage, as a view does not take ownership of its model.
    m_model = new LibraryNodeModel(this);
    m_nodes = new QListView;
    m_nodes->setObjectName(QStringLiteral("ava.library.nodes"));
    ZarnPaintedList::setUp(m_nodes);
    m_nodes->setModel(m_model);
    m_nodes->setItemDelegate(new LibraryNodeDelegate(m_model, m_state, m_nodes));
    // Lays the rows out again whenever the view is resized, so that sizeHint() is asked with the
    // new width and line breaks match the row heights.
    m_nodes->setResizeMode(QListView::Adjust);
    // Headings can be chosen as well as positions. The click merely informs the state; tint and
    // pane follow from its changed signal.
    connect(m_nodes, &QListView::clicked, this,
            [this](const QModelIndex& index) { m_state.selectLibraryNode(m_model->at(index.row()).row); });
    m_body->addWidget(m_nodes);
    listLayout->addWidget(m_body);
    panes->addWidget(listBox, 3);

    QFrame* paneBox = box();
    paneBox->setMinimumWidth(150);
    m_pane = new QVBoxLayout(paneBox);
    m_pane->setContentsMargins(16, 16, 16, 16);
    panes->addWidget(paneBox, 1);
    column->addLayout(panes, 1);
    // A node may already be selected in the state when the view is built, so the pane is filled
    // from there rather than with the hint at all times.
    showSelection();
    // Asked for last, since showNodes() needs badge, model, body and list. On an error it gets no
    // nodes, which leaves an empty list and zero counts.
    m_state.libraryNodes(
        this, library.text(QStringLiteral("id")), [this](ZarnRows nodes) { showNodes(nodes); },
        [this](std::exception_ptr) { showNodes({}); });
    return view;
}

void AvaLibraryStage::showNodes(const ZarnRows& nodes)
{
    m_badge->setText(nodeCounts(nodes));
    std::vector<LibraryNode> rows;
    rows.reserve(static_cast<size_t>(nodes.size()));
    for (const ZarnRow& node : nodes)
        rows.push_back({node.text(QStringLiteral("id")), node});
    m_model->replaceAll(std::move(rows));
    // Done for an empty result too, so the skeleton gives way in every case.
    m_body->setCurrentWidget(m_nodes);
}

// Replaces the pane's content with the selected node or, without one, with a hint. It reads the
// selection from the state each time, so it can be called at any moment after the pane exists.
void AvaLibraryStage::showSelection()
{
    if (!m_pane)
        return;
    // The old content leaves the layout first and is deleted once control is back in the event
    // loop, so an event it is still handling can finish. Both branches below set m_paneContent
    // anew, so no pointer to the old widget is kept.
    if (m_paneContent) {
        m_pane->removeWidget(m_paneContent);
        m_paneContent->deleteLater();
    }
    const std::optional<ZarnRow>& node = m_state.selectedLibraryNode();
    if (!node) {
        QLabel* hint = text(QStringLiteral("Position auswählen\nKurz- und Langtext aus der Bibliothek ansehen"),
                            "muted", 12.5, 400, true);
        hint->setObjectName(QStringLiteral("ava.library.hint"));
        hint->setAlignment(Qt::AlignCenter);
        m_paneContent = hint;
    } else {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("ava.library.detail"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The pane's box shows through.
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(text(node->text(QStringLiteral("position_no")), "text", 13, 700));
        column->addWidget(text(node->text(QStringLiteral("short_text")), "text", 13, 500, true));
        column->addWidget(text(QStringLiteral("Langtext"), "muted", 11.5, 700));
        QLabel* longText = text({}, "text", 12.5, 400, true);
        longText->setTextFormat(Qt::RichText);
        // Rich text is used for the line height, so the text has to be escaped first and its line
        // breaks turned into tags afterwards. "a<b", a line break and "c" become "a&lt;b<br>c"; in
        // the other order the tags themselves would be escaped and shown as text.
        longText->setText(QStringLiteral("<div style=\"line-height:145%\">") +
                          node->text(QStringLiteral("long_text")).toHtmlEscaped().replace(u'\n', "<br>") +
                          QStringLiteral("</div>"));
        longText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        longText->setObjectName(QStringLiteral("ava.library.longText"));
        column->addWidget(longText);
        // A unit of mere spaces counts as missing and is shown as a dash.
        const QString unit = node->text(QStringLiteral("unit")).trimmed();
        column->addWidget(detailLine(QStringLiteral("Einheit"), unit.isEmpty() ? QStringLiteral("–") : unit));
        column->addWidget(detailLine(QStringLiteral("Herkunft"), m_library.text(QStringLiteral("title"))));
        column->addStretch(1);
        scroll->setWidget(content);
        m_paneContent = scroll;
    }
    m_pane->addWidget(m_paneContent, 1);
    // The delegate takes the tint from the state and no model data has changed, so the list must
    // be told to repaint.
    if (m_nodes)
        m_nodes->viewport()->update();
}
