/*
 * Shows one library at a time as a searchable tree of headings and positions and hands ticked,
 * double-clicked or dragged rows to the LV editor. Choosing a library starts a read in the
 * background; its answer fills the rows, their placements and the id index, which all count nodes
 * by the same place. The tree knows ids and row parts but no library logic: it turns mouse input
 * into signals, the panel changes ticks, expansion or focus in answer, and rebuild() derives the
 * visible list anew from that state. Painting and hit testing share one geometry function, so a
 * part is clicked where it is drawn.
 */
#include "costs/lv_library_panel.h"

#include "core/data/ava/ava_lv_structure_repository.h"
#include "core/data/controlling/cost_controlling_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "costs/lv_editor/lv_editor_state.h"
#include "costs/lv_library_drag.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

using Check = LvLibraryRules::Check;

const QString libraryIdKey = QStringLiteral("id");

// The library chosen last, shared by every panel of the process (UI thread only).
QString& lastChosenLibrary()
{
    // Being local to the function, the string is made on first use and depends on no order of
    // static initialisation.
    static QString id;
    return id;
}

constexpr double libCheckSize = 16;
constexpr double libArrowWidth = 18;
constexpr double libHeadingNumberWidth = 52;
constexpr double libPositionNumberWidth = 70;
constexpr double libUnitWidth = 34;
constexpr double libHeldWidth = 20;

// The boxes of one row. Those a row does not have stay null with width 0: the arrow belongs to
// headings, the unit to positions, the held mark to rows already in the LV.
struct LibraryRowParts {
    QRectF check;
    QRectF arrow;
    QRectF number;
    QRectF text;
    QRectF unit;
    QRectF held;
};

// Lays check, arrow and number out from the left, held mark and unit from the right, and leaves
// the rest to the text. A held position of level 1 in a rect from 0 to 300: the check starts at 0
// + 12 + 4 = 16 and ends at 32, the number runs from 38 to 108, the held mark from 274 to 294, the
// unit from 240 to 274, and the text from 112 to 236.
LibraryRowParts libraryRowParts(const QRectF& rect, const LvLibraryRow& row)
{
    LibraryRowParts parts;
    double x = rect.left() + row.level * 12 + 4;
    const double mid = rect.center().y();
    parts.check = QRectF(x, mid - libCheckSize / 2, libCheckSize, libCheckSize);
    x += libCheckSize + 6;
    if (row.heading) {
        parts.arrow = QRectF(x, rect.top(), libArrowWidth, rect.height());
        x += libArrowWidth;
    }
    const double numberWidth = row.heading ? libHeadingNumberWidth : libPositionNumberWidth;
    parts.number = QRectF(x, rect.top(), numberWidth, rect.height());
    x += numberWidth + 4;
    double right = rect.right() - 6;
    if (row.held) {
        parts.held = QRectF(right - libHeldWidth, rect.top(), libHeldWidth, rect.height());
        right -= libHeldWidth;
    }
    if (!row.heading) {
        parts.unit = QRectF(right - libUnitWidth, rect.top(), libUnitWidth, rect.height());
        right -= libUnitWidth + 4;
    }
    // In a very narrow view right - x can turn negative; the text then keeps a width of 20 and may
    // run under the boxes on its right.
    parts.text = QRectF(x, rect.top(), std::max(20.0, right - x), rect.height());
    return parts;
}

void paintLibraryText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                      Qt::Alignment align = Qt::AlignLeft)
{
    if (box.width() <= 0)
        return;
    p.setFont(font);
    p.setPen(color);
    // The elision has to be measured with the font set on the painter, or the text would be cut
    // too early or run out of its box.
    p.drawText(box, int(align | Qt::AlignVCenter), QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width()));
}

// The tick box in the theme's colours: ticked and mixed filled with the accent.
void paintLibraryCheck(QPainter& p, const QRectF& box, Check check)
{
    const ZarnThemeTokens& t = zarn();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Pulled in by half a pixel because an outline is drawn centred on its path and half of its
    // width falls outside.
    const QRectF frame = box.adjusted(0.5, 0.5, -0.5, -0.5);
    if (check == Check::off) {
        p.setPen(QPen(t.borderStrong.toQColor(), 1.2));
        p.setBrush(t.surface.toQColor());
        p.drawRoundedRect(frame, 3, 3);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent.toQColor());
        p.drawRoundedRect(frame, 3, 3);
        const QColor ink = ZarnThemeFactory::readableOn(t.surface, t.accent).toQColor();
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        if (check == Check::mixed) {
            p.drawLine(QPointF(frame.left() + 4, frame.center().y()), QPointF(frame.right() - 4, frame.center().y()));
        } else {
            // For a box from 0 to 16 the frame runs from 0.5 to 15.5, and the tick goes from (4,
            // 8) down to (7, 11.5) and up to (12, 4.5).
            QPainterPath tick;
            tick.moveTo(frame.left() + 3.5, frame.center().y());
            tick.lineTo(frame.left() + 6.5, frame.bottom() - 4);
            tick.lineTo(frame.right() - 3.5, frame.top() + 4);
            p.drawPath(tick);
        }
    }
    p.restore();
}

} // namespace

// ---- model and painter

LvLibraryModel::LvLibraryModel(QObject* parent)
    : ZarnListModel<LvLibraryRow>(
          {Column::ofText(QStringLiteral("Zeile"), {},
                          [](const LvLibraryRow& r) { return r.number + QLatin1Char(' ') + r.shortText; })},
          parent)
{
}

// Makes keys such as "lvlib.check.42". hitRect() and press() split them at the dots and take all
// that follows the second dot as the id, so an id may contain dots but a part must not.
QString LvLibraryRowPainter::key(const QString& part, const QString& id)
{
    return QStringLiteral("lvlib.") + part + QLatin1Char('.') + id;
}

// The first background that applies wins: focus, then top-level heading, then hover. A top-level
// heading therefore shows no hover, and a focused row looks the same with or without the pointer
// on it.
void LvLibraryRowPainter::paint(QPainter& p, const QRectF& rect, const LvLibraryRow& row, bool hovered)
{
    const ZarnThemeTokens& t = zarn();
    p.save();
    if (row.focused)
        p.fillRect(rect, t.accentSoft.toQColor());
    else if (row.heading && row.level == 0)
        p.fillRect(rect, t.surfaceAlt.toQColor());
    else if (hovered)
        p.fillRect(rect, t.surfaceAlt.withAlpha(0.5).toQColor());
    const LibraryRowParts parts = libraryRowParts(rect, row);
    paintLibraryCheck(p, parts.check, row.check);
    const QFont bold = zarnFont(12, 700);
    const QFont plain = zarnFont(12, 400);
    const QFont small = zarnFont(11, 400);
    if (row.heading) {
        const QRectF arrow(parts.arrow.left(), parts.arrow.center().y() - 8, 16, 16);
        // The icon is requested for the pixel ratio of the device painted on, so it stays sharp on
        // scaled screens; a painter without a device counts as 1.
        p.drawPixmap(arrow.topLeft(),
                     ZarnIcons::cached(row.open ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), 16,
                                       t.textMuted.toQColor(), p.device() ? p.device()->devicePixelRatioF() : 1.0));
        paintLibraryText(p, parts.number, row.number, bold, t.text.toQColor());
        paintLibraryText(p, parts.text, row.shortText, bold, t.text.toQColor());
    } else {
        paintLibraryText(p, parts.number, row.number, small, t.textMuted.toQColor());
        paintLibraryText(p, parts.text, row.shortText, plain, t.text.toQColor());
        paintLibraryText(p, parts.unit, row.unit, small, t.textMuted.toQColor());
    }
    if (row.held) {
        const QRectF mark(parts.held.center().x() - 7, parts.held.center().y() - 7, 14, 14);
        p.drawPixmap(mark.topLeft(), ZarnIcons::cached(QStringLiteral("check"), 14, t.success.toQColor(),
                                                       p.device() ? p.device()->devicePixelRatioF() : 1.0));
    }
    p.restore();
}

// The order matters: "row" covers the whole rect and comes first, the smaller parts lie on top of
// it, and regionAt() searches from the back so that they win. The check's region is larger than
// the drawn box, 24 by 28 instead of 16 by 16, to be easier to hit; it ends 2 before the arrow
// begins.
QList<LvLibraryRegion> LvLibraryRowPainter::hitRegions(const QRectF& rect, const LvLibraryRow& row)
{
    const LibraryRowParts parts = libraryRowParts(rect, row);
    QList<LvLibraryRegion> regions{{QStringLiteral("row"), rect, {}},
                                   {QStringLiteral("check"), parts.check.adjusted(-4, -6, 4, 6), {}}};
    if (row.heading)
        regions.append({QStringLiteral("arrow"), parts.arrow, {}});
    if (row.held)
        regions.append({QStringLiteral("held"), parts.held, QStringLiteral("Schon im LV")});
    return regions;
}

// ---- tree

class LvLibraryDelegate : public QStyledItemDelegate {
public:
    // The tree is also the QObject parent, so the delegate does not outlive the pointer it keeps.
    explicit LvLibraryDelegate(LvLibraryTree* tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const LvLibraryRow& row = m_tree->m_model->at(index.row());
        // Hover is compared by id, not by row number, so the highlight stays with its node when a
        // rebuild moves the rows.
        LvLibraryRowPainter::paint(*p, option.rect, row, row.id == m_tree->m_hover);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {200, LvLibraryRowPainter::rowHeight};
    }

private:
    LvLibraryTree* m_tree;
};

LvLibraryTree::LvLibraryTree(QWidget* parent) : QListView(parent), m_model(new LvLibraryModel(this))
{
    setObjectName(QStringLiteral("lvlib.tree"));
    ZarnPaintedList::setUp(this);
    // Every row is 30 high, so the view lays out thousands without asking each.
    setUniformItemSizes(true);
    setModel(m_model);
    setItemDelegate(new LvLibraryDelegate(this));
}

// Finds the topmost region under a viewport position. The row is written as soon as the position
// lies on an item, so callers may use it once a region came back; below the last row nothing is
// written and nothing returned.
std::optional<LvLibraryRegion> LvLibraryTree::regionAt(const QPoint& pos, int* row) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return std::nullopt;
    *row = index.row();
    const QList<LvLibraryRegion> regions = LvLibraryRowPainter::hitRegions(visualRect(index), m_model->at(index.row()));
    for (auto it = regions.crbegin(); it != regions.crend(); ++it)
        if (it->rect.contains(pos))
            return *it;
    return std::nullopt;
}

// The reverse of regionAt(): the viewport rect of a key's part. It gives nothing for a wrong
// prefix, an id not in the current list, or a part the row lacks, such as the arrow of a position.
// A row scrolled out of view still has a rect, which then lies outside the viewport.
std::optional<QRect> LvLibraryTree::hitRect(const QString& key) const
{
    // mid() gives an empty string for a key shorter than the prefix, so the prefix can be checked
    // further down.
    const QString rest = key.mid(int(qstrlen("lvlib.")));
    const QString part = rest.section(QLatin1Char('.'), 0, 0);
    const QString id = rest.section(QLatin1Char('.'), 1);
    const int row = m_model->indexOf(id);
    if (!key.startsWith(QLatin1String("lvlib.")) || row < 0)
        return std::nullopt;
    for (const LvLibraryRegion& region :
         LvLibraryRowPainter::hitRegions(visualRect(m_model->index(row, 0)), m_model->at(row)))
        if (region.part == part)
            return region.rect.toAlignedRect();
    return std::nullopt;
}

// Does by key what a click does, without a mouse event: it scrolls the row into view and emits the
// signals. False means the row or part does not exist and nothing was emitted. With twice set, a
// double tap follows the tap for the part "row" alone.
bool LvLibraryTree::press(const QString& key, bool twice)
{
    const QString id = key.section(QLatin1Char('.'), 2);
    const int row = m_model->indexOf(id);
    if (row < 0)
        return false;
    scrollTo(m_model->index(row, 0));
    if (!hitRect(key))
        return false;
    const QString part = key.section(QLatin1Char('.'), 1, 1);
    // A slot may replace the model's rows here, so the row number is not used after this signal,
    // just the id.
    emit tapped(id, part);
    if (twice && part == u"row")
        emit doubleTapped(id);
    return true;
}

void LvLibraryTree::mousePressEvent(QMouseEvent* event)
{
    int row = -1;
    const std::optional<LvLibraryRegion> region = regionAt(event->position().toPoint(), &row);
    // The id remembered here links the three mouse handlers: a release over the same id is a tap,
    // a long enough move turns it into a drag. Another button or a miss leaves it empty, which
    // rules out both.
    m_pressed = region && event->button() == Qt::LeftButton ? m_model->at(row).id : QString();
    m_pressAt = event->position().toPoint();
    m_dragging = false;
    QListView::mousePressEvent(event);
}

void LvLibraryTree::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: with a start distance of 10, moving 6 across and 4
    // down begins the drag, while a smaller tremble still ends as a tap.
    if (!m_pressed.isEmpty() && (event->buttons() & Qt::LeftButton) && !m_dragging &&
        (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
        const QString id = m_pressed;
        // Cleared before the signal because the panel's slot stays in the drag until it ends. With
        // no pressed id left, neither a second drag nor a tap can come out of this press;
        // m_dragging is reset by the next one.
        m_pressed.clear();
        emit dragStarted(id);
        return;
    }
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    const QString hover = index.isValid() ? m_model->at(index.row()).id : QString();
    // The viewport is repainted when the pointer reaches another row, not for every move within
    // one.
    if (hover != m_hover) {
        m_hover = hover;
        viewport()->update();
    }
}

void LvLibraryTree::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    int row = -1;
    const std::optional<LvLibraryRegion> region = regionAt(event->position().toPoint(), &row);
    // Press and release must meet on the same row, not on the same part; the part under the
    // release decides what the tap does. The region is tested before the row is read, since
    // without one the row may still be -1.
    const bool tap = !m_dragging && region && event->button() == Qt::LeftButton && m_model->at(row).id == m_pressed;
    m_pressed.clear();
    // The held mark is there for its tooltip; a tap on it counts as a tap on the row.
    if (tap)
        emit tapped(m_model->at(row).id, region->part == u"held" ? QStringLiteral("row") : region->part);
}

// Qt sends this event in place of the second press. As m_pressed is not set here, the second
// release makes no further tap: a double click gives one tap and one double tap, and a heading
// folds or unfolds once. The tick box is left out, so clicking it quickly does not take the
// position.
void LvLibraryTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    int row = -1;
    const std::optional<LvLibraryRegion> region = regionAt(event->position().toPoint(), &row);
    if (region && event->button() == Qt::LeftButton && region->part != u"check")
        emit doubleTapped(m_model->at(row).id);
}

void LvLibraryTree::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    m_hover.clear();
    viewport()->update();
}

// Tooltips belong to a region of a row, so they are answered here instead of by the delegate. The
// region's rect is passed along so that Qt hides the tip once the pointer leaves it.
bool LvLibraryTree::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int row = -1;
        const std::optional<LvLibraryRegion> region = regionAt(help->pos(), &row);
        if (region && !region->tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), region->tooltip, viewport(), region->rect.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

// ---- panel

QString LvLibraryPanel::lastLibrary()
{
    return lastChosenLibrary();
}

// Panels already open keep their selected library; the next list of libraries to arrive is picked
// from without an earlier choice.
void LvLibraryPanel::forgetLastLibrary()
{
    lastChosenLibrary().clear();
}

// Keeps a reference to the editor, which must therefore live as long as the panel uses it.
// rebuild() touches nearly all the widgets, so its first call has to come after they are made.
LvLibraryPanel::LvLibraryPanel(LvEditorState& editor, QWidget* parent) : QWidget(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("lvlib.panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(8);

    m_choice = new QComboBox;
    m_choice->setObjectName(QStringLiteral("lvlib.library"));
    m_choice->setAccessibleName(QStringLiteral("Bibliothek"));
    // activated is sent for a choice by the user, not for changes made in code, so filling the box
    // or setting its index starts no load. Choosing the shown library again keeps its ticks and
    // expansion.
    connect(m_choice, &QComboBox::activated, this, [this](int index) {
        const QString id = m_choice->itemData(index).toString();
        if (id != m_selected)
            selectLibrary(id);
    });
    column->addWidget(m_choice);
    m_empty = new QLabel(LvLibraryRules::emptyText());
    m_empty->setObjectName(QStringLiteral("lvlib.empty"));
    m_empty->setWordWrap(true);
    column->addWidget(m_empty);

    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("lvlib.search"));
    m_searchField->setPlaceholderText(QStringLiteral("OZ, Kurztext oder Langtext …"));
    m_searchField->setClearButtonEnabled(true);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text;
        rebuild();
    });
    column->addWidget(m_searchField);

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("lvlib.loading"));
    // A range from 0 to 0 makes the bar a busy indicator, as the length of the read is unknown.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);

    m_tree = new LvLibraryTree;
    connect(m_tree, &LvLibraryTree::tapped, this, &LvLibraryPanel::onTap);
    // Takes this one position, whatever else is ticked; the ticks are cleared afterwards all the
    // same. Headings are passed over, since a tap already folds them.
    connect(m_tree, &LvLibraryTree::doubleTapped, this, [this](const QString& id) {
        const int place = placeOf(id);
        if (place >= 0 && !LvStructure::isHeading(m_rows[place]))
            take({id});
    });
    connect(m_tree, &LvLibraryTree::dragStarted, this, &LvLibraryPanel::startDrag);
    column->addWidget(m_tree, 3);

    m_detail = new QFrame;
    m_detail->setObjectName(QStringLiteral("lvlib.detail"));
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(10, 8, 10, 8);
    detail->setSpacing(4);
    m_detailTitle = new QLabel;
    m_detailTitle->setWordWrap(true);
    m_detailUnit = new QLabel;
    m_detailText = new QLabel;
    m_detailText->setObjectName(QStringLiteral("lvlib.longText"));
    m_detailText->setWordWrap(true);
    m_detailText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_detailText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_detailText);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    detail->addWidget(m_detailTitle);
    detail->addWidget(m_detailUnit);
    detail->addWidget(scroll, 1);
    column->addWidget(m_detail, 2);

    m_structure = new QCheckBox(QStringLiteral("Mit Gliederung und Vorbemerkung einsortieren"));
    m_structure->setObjectName(QStringLiteral("lvlib.structure"));
    // Set before the signal is connected, so the handler does not run for the start value; the
    // hint gets its first text from rebuild().
    m_structure->setChecked(true);
    connect(m_structure, &QCheckBox::toggled, this, &LvLibraryPanel::setWithStructure);
    m_structureHint = new QLabel;
    m_structureHint->setWordWrap(true);
    m_dragHint = new QLabel(QStringLiteral("Ziehen ins LV = genau dorthin"));
    m_take = new QPushButton;
    m_take->setObjectName(QStringLiteral("lvlib.take"));
    m_take->setCursor(Qt::PointingHandCursor);
    // Passed as a copy because take() receives a reference and clears m_ticked itself.
    connect(m_take, &QPushButton::clicked, this, [this] { take(QSet<QString>(m_ticked)); });
    column->addWidget(m_structure);
    column->addWidget(m_structureHint);
    column->addWidget(m_dragHint);
    column->addWidget(m_take);

    connect(&editor, &LvEditorState::changed, this, [this](int flags) {
        if (!(flags & LvEditorState::rowsChanged))
            return;
        // Most edits of the LV leave the set of held library ids as it was; comparing first spares
        // a rebuild of the list for them.
        QSet<QString> held = LvLibraryRules::heldIds(m_editor.rows());
        if (held != m_held) {
            m_held = std::move(held);
            rebuild();
        }
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &LvLibraryPanel::restyle);
    m_held = LvLibraryRules::heldIds(editor.rows());
    restyle();
    rebuild();
    loadLibraries();
}

void LvLibraryPanel::loadLibraries()
{
    ZarnAsync::run(
        this, [] { return CostControllingRepository(ZarnDatabase::instance()).avaLibraries(); },
        [this](const ZarnRows& libraries) { showLibraries(libraries); },
        [this](std::exception_ptr error) {
            m_loading = false;
            m_failure = ZarnFailure::report(QStringLiteral("Bibliotheken laden"), error);
            rebuild();
        });
}

// Fills the box with the libraries offered for the editor's profile and selects one, with the last
// choice as a hint. If there is none to pick, loading ends here; otherwise it goes on without a
// gap into the read of the chosen library.
void LvLibraryPanel::showLibraries(const ZarnRows& libraries)
{
    m_libraries = LvLibraryRules::offeredLibraries(libraries, m_editor.profileCode());
    m_choice->clear();
    for (const ZarnRow& library : std::as_const(m_libraries))
        m_choice->addItem(LvLibraryRules::libraryLabel(library), library.text(libraryIdKey));
    const QString pick = LvLibraryRules::pickLibrary(m_libraries, lastChosenLibrary());
    if (pick.isEmpty()) {
        m_loading = false;
        rebuild();
        return;
    }
    selectLibrary(pick);
}

// Ticks, expansion and focus are ids of the former library and are dropped at once. Its rows stay
// in m_rows until the answer comes, but m_loading keeps visible() empty and the missing focus
// keeps the detail closed. The search text is kept and applies to the new library.
void LvLibraryPanel::selectLibrary(const QString& libraryId)
{
    m_failure.clear();
    m_loading = true;
    m_selected = libraryId;
    m_ticked.clear();
    m_expanded.clear();
    m_focused.reset();
    lastChosenLibrary() = libraryId;
    m_choice->setCurrentIndex(m_choice->findData(libraryId));
    rebuild();
    ZarnAsync::run(
        this, [libraryId] { return AvaLvStructureRepository(ZarnDatabase::instance()).libraryNodes(libraryId); },
        [this, libraryId](ZarnRows rows) {
            // An answer for a library no longer shown is dropped.
            if (libraryId != m_selected)
                return;
            m_rows = std::move(rows);
            // Placement i belongs to row i. This pairing is what lets row() read both with one
            // place, so the two lists and the index must be replaced together.
            m_placements = LvStructure::normalize(m_rows);
            // Search texts are matched by place too; those of the former library would find the
            // wrong rows.
            m_texts.clear();
            m_index.clear();
            m_index.reserve(m_placements.size());
            for (int i = 0; i < int(m_placements.size()); ++i)
                m_index.insert(m_placements[i].id, i);
            m_loading = false;
            rebuild();
            // The texts a search looks in are made once, after the first paint, from rows the
            // worker reads for itself (no row is shared with the screen); a search before they
            // arrive makes each on the way.
            ZarnAsync::run(
                this,
                [libraryId] {
                    return LvLibraryRules::searchTexts(
                        AvaLvStructureRepository(ZarnDatabase::instance()).libraryNodes(libraryId));
                },
                [this, libraryId](QStringList texts) {
                    // The texts come from a second read, and the library may have changed in
                    // between. A different count would no longer fit the places, so such texts are
                    // dropped and the search goes on without them.
                    if (libraryId == m_selected && texts.size() == m_rows.size())
                        m_texts = std::move(texts);
                },
                [](std::exception_ptr error) { ZarnFailure::report(QStringLiteral("Suche vorbereiten"), error); });
        },
        [this, libraryId](std::exception_ptr error) {
            // Without this check, a late failure of the former library would end the loading of
            // the new one and show its message there.
            if (libraryId != m_selected)
                return;
            m_loading = false;
            m_failure = ZarnFailure::report(QStringLiteral("Bibliothek laden"), error);
            rebuild();
        });
}

void LvLibraryPanel::setSearch(const QString& text)
{
    // Goes through the field so that its textChanged handler stores the text and rebuilds, just as
    // for typing; an unchanged text does nothing.
    m_searchField->setText(text);
}

void LvLibraryPanel::setWithStructure(bool on)
{
    m_withStructure = on;
    // Called by the box as well as from outside. A call with false while the box is on unticks it,
    // which calls this method once more; the states then agree and the circle ends.
    if (m_structure->isChecked() != on)
        m_structure->setChecked(on);
    m_structureHint->setText(LvLibraryRules::structureHint(on));
}

QList<int> LvLibraryPanel::visible() const
{
    return m_loading ? QList<int>() : LvLibraryRules::visible(m_rows, m_placements, m_expanded, m_search, m_texts);
}

Check LvLibraryPanel::checkState(int place) const
{
    return LvLibraryRules::checkState(m_rows, place, m_ticked);
}

void LvLibraryPanel::toggleCheck(int place)
{
    m_ticked = LvLibraryRules::toggleCheck(m_rows, place, std::move(m_ticked));
    rebuild();
}

// Works out label and ids at once, from the row dragged and the ticks, but leaves the drafts to
// the builder, so a drag that is broken off converts nothing.
std::shared_ptr<LvLibraryDrag> LvLibraryPanel::dragData(int place) const
{
    const LvLibraryRules::DragRows drag = LvLibraryRules::dragRows(m_rows, place, m_ticked);
    // The builder holds its own copies: the panel may be gone when the drop asks.
    return std::make_shared<LvLibraryDrag>(
        m_selected, drag.label, [rows = m_rows, placements = m_placements, library = m_selected, ids = drag.ids] {
            return AvaLvStructureRepository::libraryDrafts(rows, placements, library, ids);
        });
}

void LvLibraryPanel::take(const QSet<QString>& ids)
{
    if (m_selected.isEmpty() || ids.isEmpty())
        return;
    // The editor gets all rows of the library together with the chosen ids, not an extract of
    // them.
    m_editor.takeFromLibrary(m_selected, m_rows, ids, m_withStructure);
    m_ticked.clear();
    rebuild();
}

// A tap on the tick box changes the ticks and leaves the focus where it is. Elsewhere it focuses
// the row and, on a heading, folds or unfolds it. During a search headings are shown open
// regardless of m_expanded, so a tap then leaves that set alone.
void LvLibraryPanel::onTap(const QString& id, const QString& part)
{
    const int place = placeOf(id);
    if (place < 0)
        return;
    if (part == u"check") {
        toggleCheck(place);
        return;
    }
    m_focused = id;
    if (LvStructure::isHeading(m_rows[place]) && m_search.trimmed().isEmpty()) {
        // remove() returns false if the id was not in the set, that is, if the heading was closed;
        // it is then opened.
        if (!m_expanded.remove(id))
            m_expanded.insert(id);
    }
    rebuild();
}

void LvLibraryPanel::startDrag(const QString& id)
{
    const int place = placeOf(id);
    if (place < 0)
        return;
    const std::shared_ptr<LvLibraryDrag> payload = dragData(place);
    const ZarnThemeTokens& t = zarn();
    // A small raised label in white on the accent under the pointer.
    const QFont font = zarnFont(12, 600);
    const QFontMetrics metrics(font);
    const QString label = metrics.elidedText(payload->label(), Qt::ElideRight, 280);
    const qreal ratio = devicePixelRatioF();
    const QSize size(metrics.horizontalAdvance(label) + 24, 28);
    // The pixmap is made in device pixels and painted in logical ones: a label of 124 by 28 at a
    // ratio of 2 gets 248 by 56 pixels.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the drag.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawRoundedRect(QRectF(1, 2, size.width() - 2, size.height() - 2), 6, 6);
        p.setBrush(t.accent.toQColor());
        p.drawRoundedRect(QRectF(0, 0, size.width() - 2, size.height() - 3), 6, 6);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, size.width() - 2, size.height() - 3), Qt::AlignCenter, label);
    }
    auto* drag = new QDrag(this);
    // The drag takes ownership of the MIME object, which shares the payload.
    drag->setMimeData(new LvLibraryMime(payload));
    drag->setPixmap(pixmap);
    // The negative hot spot puts the label 12 to the right of and below the pointer, so it does
    // not cover the place of the drop.
    drag->setHotSpot(QPoint(-12, -12));
    drag->exec(Qt::CopyAction);
}

LvLibraryRow LvLibraryPanel::row(int place) const
{
    const ZarnRow& node = m_rows[place];
    LvLibraryRow out;
    out.id = m_placements[place].id;
    out.heading = LvStructure::isHeading(node);
    out.level = m_placements[place].hierarchyLevel;
    out.number = node.text(QStringLiteral("position_no"));
    out.shortText = node.text(QStringLiteral("short_text"));
    out.unit = node.text(QStringLiteral("unit"));
    out.check = checkState(place);
    out.held = m_held.contains(out.id);
    // A search shows headings as open without touching m_expanded, so the earlier folding is back
    // once the field is emptied.
    out.open = out.heading && (m_expanded.contains(out.id) || !m_search.trimmed().isEmpty());
    // An unset focus equals no id, so no row is marked then.
    out.focused = m_focused == out.id;
    return out;
}

// Must follow each change of rows, ticks, expansion, focus, search or held ids, as nothing else
// refreshes the list. While loading, the box, the search field and the bar are shown without the
// tree; with no library and no loading, the message takes their place; after a failed read of a
// library, the message stands beside the box.
void LvLibraryPanel::rebuild()
{
    const bool offered = !m_libraries.isEmpty() || m_loading;
    m_choice->setVisible(offered);
    // A failed read is said where the list would be.
    m_empty->setVisible(!offered || !m_failure.isEmpty());
    m_empty->setText(m_failure.isEmpty() ? LvLibraryRules::emptyText() : m_failure);
    m_searchField->setVisible(offered);
    m_progress->setVisible(m_loading);
    m_tree->setVisible(offered && !m_loading);
    std::vector<LvLibraryRow> rows;
    for (int place : visible())
        rows.push_back(row(place));
    m_tree->rowsModel()->setRows(std::move(rows));
    m_tree->viewport()->update();
    m_take->setText(LvLibraryRules::takeLabel(m_rows, m_ticked));
    m_take->setEnabled(!m_ticked.isEmpty());
    m_structureHint->setText(LvLibraryRules::structureHint(m_withStructure));
    rebuildDetail();
}

void LvLibraryPanel::rebuildDetail()
{
    // No focus, or an id with no place in the rows, gives a negative place and hides the detail.
    const int place = m_focused ? placeOf(*m_focused) : -1;
    m_detail->setVisible(place >= 0);
    if (place < 0)
        return;
    const ZarnRow& node = m_rows[place];
    m_detailTitle->setText(node.text(QStringLiteral("position_no")) + QStringLiteral("  ") +
                           node.text(QStringLiteral("short_text")));
    const QString unit = node.text(QStringLiteral("unit"));
    m_detailUnit->setVisible(!unit.isEmpty());
    m_detailUnit->setText(QStringLiteral("Einheit ") + unit);
    const QString longText = node.text(QStringLiteral("long_text"));
    // A long text of nothing but blanks counts as missing.
    m_detailText->setText(longText.trimmed().isEmpty() ? QStringLiteral("Kein Langtext.") : longText);
}

// Runs once at the start and again on each change of theme, so each step has to be repeatable.
void LvLibraryPanel::restyle()
{
    const ZarnThemeTokens& t = zarn();
    const QString muted = QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted));
    const QString ink = QStringLiteral("color: %1; background: transparent;").arg(css(t.text));
    m_empty->setFont(zarnFont(12.5));
    m_empty->setStyleSheet(muted);
    m_detailTitle->setFont(zarnFont(12.5, 700));
    m_detailTitle->setStyleSheet(ink);
    m_detailUnit->setFont(zarnFont(11.5));
    m_detailUnit->setStyleSheet(muted);
    m_detailText->setFont(zarnFont(12));
    m_detailText->setStyleSheet(ink);
    m_structureHint->setFont(zarnFont(11));
    m_structureHint->setStyleSheet(muted);
    m_dragHint->setFont(zarnFont(11));
    m_dragHint->setStyleSheet(muted);
    m_structure->setFont(zarnFont(12, 500));
    m_structure->setStyleSheet(ink);
    // The dot in the object name is escaped, or the style sheet would read what follows as a
    // class. The selector names the object because QLabel is a QFrame too, and a plain QFrame rule
    // would put the border around the labels inside.
    m_detail->setStyleSheet(
        QStringLiteral("QFrame#lvlib\\.detail { background: %1; border: 1px solid %2; border-radius: 6px; }")
            .arg(css(t.surfaceAlt), css(t.border)));
    const QString field = QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px; "
                                         "padding: 5px 8px;")
                              .arg(css(t.text), css(t.surface), css(t.border));
    m_choice->setStyleSheet(
        QStringLiteral("QComboBox { %1 } QComboBox::drop-down { border: none; width: 22px; }").arg(field));
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(field));
    // The icon's colour is fixed when it is made, so a new theme needs a new action. The old one
    // is found by its name and removed first, or the icons would pile up; other actions of the
    // field stay. The loop runs over a copy because removing changes the field's own list.
    const QList<QAction*> actions = m_searchField->actions();
    for (QAction* action : actions)
        if (action->objectName() == u"lvlib.search.icon")
            m_searchField->removeAction(action);
    QAction* icon = m_searchField->addAction(ZarnIcons::icon(QStringLiteral("search"), 16, t.textMuted.toQColor()),
                                             QLineEdit::LeadingPosition);
    icon->setObjectName(QStringLiteral("lvlib.search.icon"));
    m_take->setIcon(ZarnIcons::icon(QStringLiteral("keyboard_double_arrow_left"), 18,
                                    ZarnThemeFactory::readableOn(t.surface, t.accent).toQColor()));
    m_take->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px; "
                                         "padding: 8px 12px; font-weight: 600; } "
                                         "QPushButton:disabled { color: %3; background: %4; }")
                              .arg(css(ZarnThemeFactory::readableOn(t.surface, t.accent)), css(t.accent),
                                   css(t.textMuted), css(t.surfaceAlt)));
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; } "
                                             "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                                  .arg(css(t.surfaceAlt), css(t.accent)));
    // The rows read their colours while painting, so a repaint is enough for the tree.
    m_tree->viewport()->update();
}
