/*
 * Lists a project's objects as painted cards under a search field, two filters and a summary line,
 * and hands taps and filter input to the controller. Data runs one way: a viewer event makes the
 * sidebar take a snapshot of its inputs, and if that differs from the one last shown, new rows are
 * built and given to the list's model. Nothing here changes the document or the selection itself;
 * a tap calls the controller, and its effect returns through the event. Painting, row heights and
 * hit tests share one layout function, so they agree on where a card lies.
 */
#include "planviewer/project_objects/plan_objects_sidebar.h"

#include "core/plan/plan_labels.h"
#include "core/plan/project_object_service.h"
#include "core/plan/quantity_list.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "core/util/zarn_clock.h"
#include "planviewer/controls/plan_panel_title_bar.h"
#include "planviewer/controls/plan_property_row.h"
#include "planviewer/document/plan_selection.h"
#include "planviewer/document/plan_viewer_state.h"
#include "planviewer/project_objects/plan_project_object_controller.h"
#include "planviewer/project_objects/project_object_painter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QColor selectedFill(0xFFE7EEF5);
const QColor selectedBorder(0xFF102A43);

// The card inside its item: 8 from the sides, 3 above and below.
constexpr int inset = 8;
constexpr int objectsGap = 3;
constexpr int objectsPadding = 9;
// paintCard centres a 15 pixel symbol in the tile with an offset of 5, (25 - 15) / 2, so a new
// size needs a new offset there.
constexpr int tileSize = 25;
constexpr int lineGap = 3;
constexpr int chunkGap = 6;
// Applied on both sides: layoutCard adds it twice to the pill's width and paintCard takes it off
// twice again, so both must use the same value.
constexpr int pillPadding = 6;

// The font functions serve both measuring in layoutCard and drawing in paintCard. A size or weight
// changed at one of these places alone makes text overrun or be cut short.
QFont idFont()
{
    return zarnFont(9.5, 800);
}
QFont titleFont()
{
    return zarnFont(12, 700);
}
QFont smallFont(int weight = 400)
{
    return zarnFont(10.5, weight);
}

// Where the parts of a card go for a given item rectangle.
struct CardLayout {
    struct Chunk {
        QRect rect;
        QString text;
        bool pill = false;
    };
    // The visible card, smaller than the list item around it; also the area that accepts a press.
    QRect card;
    QRect tile;
    QRect id;
    QRect title;
    QList<Chunk> chunks;
    QRect plan;
    // Stays a null rectangle when the row has no due text; paintCard tests the text, not this
    // rectangle.
    QRect due;
    // Height of the whole list item including the gaps above and below the card, as sizeHint needs
    // it.
    int height = 0;
};

// Works from the top down and reads only the item's left, right and top, so the height can be
// asked for with a dummy rectangle one pixel high. For an item 290 wide at x 0 the card spans 8 to
// 281, the tile starts at 17, the text at 52, and 220 pixels remain for text.
CardLayout layoutCard(const PlanObjectRow& row, const QRect& item)
{
    CardLayout l;
    const int left = item.left() + inset;
    const int right = item.right() - inset;
    l.tile = QRect(left + objectsPadding, item.top() + objectsGap + objectsPadding, tileSize, tileSize);
    // QRect::right() is the last pixel inside, hence the + 1 before the gap of 10: a tile from 17
    // to 41 puts the text at 52.
    const int textLeft = l.tile.right() + 1 + 10;
    // Keeps at least one pixel of text width when the view is very narrow, so the widths below
    // don't turn negative.
    const int textRight = std::max(textLeft + 1, right - objectsPadding);
    const int width = textRight - textLeft;
    int y = item.top() + objectsGap + objectsPadding;

    const QFontMetrics idMetrics(idFont());
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics small(smallFont());
    // Widths with a pixel to spare: the view's device may round the glyphs wider.
    const QFontMetricsF smallWidths(smallFont());
    const QFontMetricsF pillWidths(smallFont(600));
    // Id and title share a line as tall as the taller font, which lets both be centred vertically
    // in it.
    const int firstLine = std::max(idMetrics.height(), titleMetrics.height());
    const int idWidth = std::min(idMetrics.horizontalAdvance(row.displayId), width);
    l.id = QRect(textLeft, y, idWidth, firstLine);
    // The title gets what the id leaves over, and zero width when the id fills the line.
    l.title = QRect(textLeft + idWidth + chunkGap, y, std::max(0, width - idWidth - chunkGap), firstLine);
    y += firstLine + lineGap;

    // Status pill, priority and responsible person, wrapped onto further lines as the width asks.
    const int chunkHeight = QFontMetrics(smallFont(600)).height() + 4;
    int x = textLeft;
    // The status must stay first: the loop below makes the entry at index 0 the pill.
    QStringList texts{row.status, row.priority};
    if (!row.responsible.isEmpty())
        texts << row.responsible;
    for (int i = 0; i < texts.size(); ++i) {
        const bool isPill = i == 0;
        const double advance = (isPill ? pillWidths : smallWidths).horizontalAdvance(texts[i]);
        // For a pill text 41.3 wide this gives 42 + 2 + 12 = 56. The cap at the line width means
        // an overlong text gets a line of its own and is elided when painted.
        const int w = std::min(width, int(std::ceil(advance)) + 2 + (isPill ? 2 * pillPadding : 0));
        // The test for x > textLeft keeps the first chunk of a line where it is; without it a
        // chunk that is too wide would leave an empty line above itself.
        if (x > textLeft && x + w > textRight) {
            x = textLeft;
            y += chunkHeight + lineGap;
        }
        l.chunks.append({QRect(x, y, w, chunkHeight), texts[i], isPill});
        x += w + chunkGap;
    }
    // Steps past the last chunk line, which the loop leaves open.
    y += chunkHeight + lineGap;
    l.plan = QRect(textLeft, y, width, small.height());
    y += small.height();
    if (!row.due.isEmpty()) {
        y += lineGap;
        l.due = QRect(textLeft, y, width, small.height());
        y += small.height();
    }
    // The tile sets the least height: with the item at y 0 it ends at 37, so the card's bottom is
    // at 46 or lower, even if the text were shorter.
    const int bottom = std::max(y, l.tile.bottom() + 1) + objectsPadding;
    // The + 1 is there because both left and right are pixels inside the card: 281 - 8 + 1 = 274,
    // which is 290 less 8 on either side.
    l.card = QRect(left, item.top() + objectsGap, right - left + 1, bottom - (item.top() + objectsGap));
    l.height = l.card.height() + 2 * objectsGap;
    return l;
}

// Recomputes the layout on each call instead of storing it, so there is no cached geometry to
// invalidate when the width or the row changes. The ratio is the view's device pixel ratio, passed
// on for the symbol's pixmap.
void paintCard(QPainter& p, const QRect& item, const PlanObjectRow& row, qreal ratio)
{
    const ZarnThemeTokens& t = zarn();
    const CardLayout l = layoutCard(row, item);
    const QColor type = PlanViewerProjectObjectPainter::typeColor(row.type);
    // A selected card keeps dark ink on its light fill in either theme.
    const QColor ink = row.selected ? selectedBorder : t.text.toQColor();
    const QColor grey = t.textMuted.toQColor();
    // The view uses one painter for its items, so pen, brush, font and render hints must be as
    // before when this returns.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(row.selected ? selectedBorder : t.border.toQColor(), row.selected ? 1.5 : 1));
    p.setBrush(row.selected ? selectedFill : t.surface.toQColor());
    // A stroke lies half on either side of its path; moving the outline in by half a pixel puts a
    // line of width 1 on whole pixels and inside the card.
    p.drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    QColor tint = type;
    tint.setAlphaF(0.1f);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(l.tile), 6, 6);
    p.drawPixmap(QPointF(l.tile.left() + 5, l.tile.top() + 5),
                 ZarnIcons::pixmap(PlanViewerProjectObjectPainter::symbolName(row.type), 15, type, ratio));

    p.setFont(idFont());
    p.setPen(grey);
    p.drawText(l.id, Qt::AlignLeft | Qt::AlignVCenter, row.displayId);
    p.setFont(titleFont());
    p.setPen(ink);
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(row.title, Qt::ElideRight, l.title.width()));

    for (const CardLayout::Chunk& chunk : l.chunks) {
        if (chunk.pill) {
            QColor pillTint = type;
            pillTint.setAlphaF(0.09f);
            p.setPen(Qt::NoPen);
            p.setBrush(pillTint);
            // A radius of half the height gives fully round ends.
            p.drawRoundedRect(QRectF(chunk.rect), chunk.rect.height() / 2.0, chunk.rect.height() / 2.0);
            p.setFont(smallFont(600));
            p.setPen(type);
            // Leaves the text the two spare pixels from the layout: a pill 56 wide has 44 inside
            // for a text of 41.3, so it isn't elided unless the width was capped.
            const QRect inner = chunk.rect.adjusted(pillPadding, 0, -pillPadding, 0);
            p.drawText(inner, Qt::AlignCenter, p.fontMetrics().elidedText(chunk.text, Qt::ElideRight, inner.width()));
        } else {
            p.setFont(smallFont());
            p.setPen(grey);
            p.drawText(chunk.rect, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(chunk.text, Qt::ElideRight, chunk.rect.width()));
        }
    }
    p.setFont(smallFont());
    p.setPen(grey);
    p.drawText(l.plan, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(row.plan, Qt::ElideRight, l.plan.width()));
    if (!row.due.isEmpty()) {
        // The bolder font may be wider than the normal one; that is harmless to the layout, since
        // this line has the full text width and is elided against the font in use.
        p.setFont(smallFont(row.overdue ? 800 : 400));
        p.setPen(row.overdue ? QColor::fromRgba(PlanObjectsSidebar::overdueColor) : grey);
        p.drawText(l.due, Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(row.due, Qt::ElideRight, l.due.width()));
    }
    p.restore();
}

// Turns an object into finished display strings, so painting needs no lookup in the document. The
// caller decides overdue and selected, as these depend on the day and the viewer's state.
PlanObjectRow rowOf(const PlanProjectObject& o, const QString& displayId, const PlanStateDocument& document,
                    bool overdue, bool selected)
{
    QString plan = QuantityListLogic::planLabel(document, o.planPath);
    if (!o.planRevision.isEmpty())
        plan += QStringLiteral(" · Rev. ") + o.planRevision;
    // Designated initialisers must follow the order in which PlanObjectRow declares its fields.
    return {.id = o.id,
            .key = QStringLiteral("pv.object.") + displayId,
            .type = o.type,
            .displayId = displayId,
            .title = o.title,
            .status = PlanLabels::objectStatus(o.status),
            .priority = PlanLabels::objectPriority(o.priority),
            .responsible = o.responsible,
            .plan = plan,
            .due = o.dueDate ? QStringLiteral("Fällig ") + PlanPropertyRow::date(o.dueDate) : QString(),
            .overdue = overdue,
            .selected = selected};
}

} // namespace

// ---- Delegate ----

class PlanObjectsDelegate : public QStyledItemDelegate {
public:
    // The view is also the QObject parent and so deletes the delegate; setItemDelegate() takes no
    // ownership.
    explicit PlanObjectsDelegate(PlanObjectsView* view) : QStyledItemDelegate(view), m_view(view) {}

    // Takes the selected look from the row, not from the option's state, because selection lives
    // in the viewer's state and not in Qt's selection model.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        paintCard(*p, option.rect, m_view->objectModel()->at(index.row()), m_view->devicePixelRatioF());
    }

    // Measures at the viewport's current width, since the number of wrapped chunk lines, and with
    // it the height, depends on it.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int width = m_view->viewport()->width();
        return {width, layoutCard(m_view->objectModel()->at(index.row()), QRect(0, 0, width, 1)).height};
    }

private:
    PlanObjectsView* m_view;
};

// ---- Model ----

PlanObjectListModel::PlanObjectListModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("Vorgang"), {.flex = 1}, [](const PlanObjectRow& row) { return row.title; })},
          parent)
{
}

// ---- View ----

PlanObjectsView::PlanObjectsView(PlanProjectObjectController& objects, const PlanViewerModel& model, QWidget* parent)
    : QListView(parent), m_objects(objects), m_document(model.document), m_model(new PlanObjectListModel(this)),
      m_delegate(new PlanObjectsDelegate(this))
{
    setObjectName(QStringLiteral("pv.objects.list"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    ZarnPaintedList::setUp(this);
    // The cards' wrapped lines follow the width.
    setResizeMode(QListView::Adjust);
    // A repaint is enough here: paintCard reads the theme's colours anew each time. With the
    // viewport as context the connection ends with it.
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, viewport(), [this] { viewport()->update(); });
}

PlanObjectsView::~PlanObjectsView() = default;

void PlanObjectsView::setRows(std::vector<PlanObjectRow> rows)
{
    // Compares all fields, the selected and overdue marks included, so a mere change of selection
    // still gets through.
    if (rows == m_model->rows())
        return;
    m_model->setRows(std::move(rows));
}

// Gives -1 for an unknown key, which runOn accepts as "no row".
int PlanObjectsView::rowOfKey(const QString& key) const
{
    const std::vector<PlanObjectRow>& rows = m_model->rows();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&key](const PlanObjectRow& row) { return row.key == key; });
    return found == rows.end() ? -1 : int(found - rows.begin());
}

std::optional<QRect> PlanObjectsView::hitRect(const QString& key) const
{
    const int row = rowOfKey(key);
    if (row < 0)
        return std::nullopt;
    // Uses the item's present position, so the result holds only until the list scrolls, resizes
    // or gets new rows.
    const QRect item = visualRect(m_model->index(row, 0));
    if (!item.isValid())
        return std::nullopt;
    return layoutCard(m_model->at(row), item).card;
}

// Looks the object up by id in the document, because a row holds only display strings. Returns
// false without calling anything when the row is negative or the object is gone.
bool PlanObjectsView::runOn(int row, void (PlanProjectObjectController::*op)(const PlanProjectObject&))
{
    if (row < 0)
        return false;
    // A copy rather than a reference into the model, whose rows may be replaced while the
    // operation runs.
    const QString id = m_model->at(row).id;
    for (const PlanProjectObject& object : m_document.allProjectObjects())
        if (object.id == id) {
            (m_objects.*op)(object);
            // Leaves the loop right after the call, so it doesn't go on over objects the operation
            // may have changed.
            return true;
        }
    return false;
}

bool PlanObjectsView::press(const QString& key)
{
    const int row = rowOfKey(key);
    if (row < 0)
        return false;
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
    return runOn(row, &PlanProjectObjectController::selectProjectObject);
}

bool PlanObjectsView::doublePress(const QString& key)
{
    // Looks the key up a second time because the selection made by press() can lead to new rows
    // and another row number.
    return press(key) && runOn(rowOfKey(key), &PlanProjectObjectController::editProjectObject);
}

// The mouse handlers don't call QListView's versions, so Qt's own selection and dragging stay out
// of it. A press alone only notes the object; the release selects it. Pressing another button in
// between clears the note and cancels the tap.
void PlanObjectsView::mousePressEvent(QMouseEvent* event)
{
    m_pressedId.clear();
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // A press in the gap around a card counts for nothing, though the item there is valid.
    if (index.isValid() &&
        layoutCard(m_model->at(index.row()), visualRect(index)).card.contains(event->position().toPoint()))
        m_pressedId = m_model->at(index.row()).id;
    event->accept();
}

void PlanObjectsView::mouseReleaseEvent(QMouseEvent* event)
{
    const QString pressed = m_pressedId;
    m_pressedId.clear();
    if (event->button() != Qt::LeftButton || pressed.isEmpty())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Compares ids, not row numbers: if the rows changed between press and release, another object
    // now under the pointer isn't selected by mistake.
    if (index.isValid() && m_model->at(index.row()).id == pressed)
        runOn(index.row(), &PlanProjectObjectController::selectProjectObject);
}

// Qt sends press, release, double click, release. The first release has already selected the
// object; clearing the noted id keeps the last one from selecting it again.
void PlanObjectsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_pressedId.clear();
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        runOn(index.row(), &PlanProjectObjectController::editProjectObject);
}

bool PlanObjectsView::viewportEvent(QEvent* event)
{
    // Moves without a pressed button arrive only with mouse tracking on. The event still goes on
    // to the base class afterwards.
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        viewport()->setCursor(indexAt(move->position().toPoint()).isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QListView::viewportEvent(event);
}

// ---- Sidebar ----

PlanObjectsSidebar::PlanObjectsSidebar(PlanProjectObjectController& objects, const PlanViewerModel& model,
                                       QWidget* parent)
    : QWidget(parent), m_objects(objects), m_viewer(model)
{
    setObjectName(QStringLiteral("pv.objects"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* actions = new QWidget(this);
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(0);
    const struct {
        ProjectObjectType type;
        const char* name;
        const char* tip;
    } arms[] = {{ProjectObjectType::defect, "pv.objects.defect", "Mangel setzen"},
                {ProjectObjectType::task, "pv.objects.task", "Aufgabe setzen"},
                {ProjectObjectType::rfi, "pv.objects.rfi", "RFI setzen"}};
    for (const auto& arm : arms) {
        const QString symbol = PlanViewerProjectObjectPainter::symbolName(arm.type);
        QToolButton* button =
            PlanPanelTitle::actionButton(QString::fromLatin1(arm.name), symbol, QString::fromUtf8(arm.tip), actions);
        button->setIcon(ZarnIcons::icon(symbol, 16, PlanViewerProjectObjectPainter::typeColor(arm.type)));
        // The type is captured by value, as the array of buttons' data ends with the constructor.
        connect(button, &QToolButton::clicked, this,
                [this, type = arm.type] { m_objects.activateProjectObjectTool(type); });
        actionRow->addWidget(button);
    }
    column->addWidget(new PlanPanelTitle(QStringLiteral("VORGÄNGE"), actions, this));

    auto* controls = new QWidget(this);
    auto* controlColumn = new QVBoxLayout(controls);
    controlColumn->setContentsMargins(8, 8, 8, 8);
    controlColumn->setSpacing(8);
    m_search = PlanPanelTitle::searchField(QStringLiteral("pv.objects.search"), QStringLiteral("Vorgänge suchen …"), 31,
                                           controls);
    // After a tab switch the field shows the search that still filters the list.
    m_search->setText(model.state.objectFilter.searchText);
    // Connected after the text is set, so filling the field doesn't send the same search back to
    // the controller.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_objects.setProjectObjectSearchText(text); });
    controlColumn->addWidget(m_search);

    const ProjectObjectFilter& filter = model.state.objectFilter;
    // Index 0 means no filter and enum value n sits at index n + 1: a filter of value 1 shows
    // index 2, and choosing index 2 gives value 1 back. This relies on enum values running from 0
    // without gaps; the status list below works alike.
    QStringList types{QStringLiteral("Alle")};
    for (int i = 0; i < PlanEnum::count<ProjectObjectType>(); ++i)
        types << PlanLabels::objectType(ProjectObjectType(i));
    m_type = ZarnForm::choiceField(QStringLiteral("pv.objects.type"), types, filter.type ? int(*filter.type) + 1 : 0,
                                   controls);
    QStringList statuses{QStringLiteral("Alle")};
    for (int i = 0; i < PlanEnum::count<ProjectObjectStatus>(); ++i)
        statuses << PlanLabels::objectStatus(ProjectObjectStatus(i));
    m_status = ZarnForm::choiceField(QStringLiteral("pv.objects.status"), statuses,
                                     filter.status ? int(*filter.status) + 1 : 0, controls);
    for (QComboBox* combo : {m_type, m_status})
        combo->setMinimumContentsLength(4);
    // QComboBox emits activated only for a choice by the user, not when code sets the index.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        m_objects.setProjectObjectTypeFilter(index > 0 ? std::optional(ProjectObjectType(index - 1)) : std::nullopt);
    });
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        m_objects.setProjectObjectStatusFilter(index > 0 ? std::optional(ProjectObjectStatus(index - 1))
                                                         : std::nullopt);
    });
    controlColumn->addLayout(
        ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Typ"), m_type, controls), 1},
                           {ZarnForm::labelled(QStringLiteral("Status"), m_status, controls), 1}}));

    m_summaryBox = new QWidget(controls);
    m_summaryBox->setObjectName(QStringLiteral("pv.objects.summaryBox"));
    m_summaryBox->setAttribute(Qt::WA_StyledBackground);
    auto* summaryRow = new QHBoxLayout(m_summaryBox);
    summaryRow->setContentsMargins(10, 7, 10, 7);
    m_summary = new QLabel(m_summaryBox);
    m_summary->setObjectName(QStringLiteral("pv.objects.summary"));
    m_summary->setFont(zarnFont(11.5, 600));
    summaryRow->addWidget(m_summary, 1);
    m_overdue = new QLabel(m_summaryBox);
    m_overdue->setObjectName(QStringLiteral("pv.objects.overdue"));
    m_overdue->setFont(zarnFont(11.5, 800));
    // The colour doesn't depend on the theme, so it is set once here and restyle() leaves it
    // alone. name() gives the form "#c62828", without alpha.
    m_overdue->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgba(overdueColor).name()));
    summaryRow->addWidget(m_overdue);
    controlColumn->addWidget(m_summaryBox);
    column->addWidget(controls);

    m_list = new PlanObjectsView(objects, model, this);
    // List and empty label have the same stretch, and follow() shows just one of them, which then
    // takes all the remaining height.
    column->addWidget(m_list, 1);
    m_empty = new QLabel(QStringLiteral("Keine Vorgänge gefunden"), this);
    m_empty->setObjectName(QStringLiteral("pv.objects.empty"));
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(12, 24, 12, 12);
    column->addWidget(m_empty, 1);

    // Skips an event that reports drawing and nothing else; drawing together with another change
    // still passes.
    connect(&model.events, &PlanViewerEvents::changed, this, [this](PlanChanges changes) {
        if (changes & ~PlanChanges(PlanChange::drawing))
            follow();
    });
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &PlanObjectsSidebar::restyle);
    // Both calls use the widgets made above and so have to stay at the end. They give the tab its
    // first colours and content without waiting for an event.
    restyle();
    follow();
}

// listed() returns indices into the vector passed to it, so the same vector must be used to fetch
// the objects. The display ids are worked out over all objects before filtering, not over the
// filtered rest.
std::vector<PlanObjectRow> PlanObjectsSidebar::rowsOf(const PlanViewerModel& model, const QDate& today)
{
    const PlanViewerPageState& state = model.state;
    const PlanSelection& sel = model.selection;
    const std::vector<PlanProjectObject> all = model.document.allProjectObjects();
    const QHash<QString, QString> ids = ProjectObjectService::displayIds(all);
    std::vector<PlanObjectRow> rows;
    for (size_t i :
         ProjectObjectListLogic::listed(all, ids, model.document.data().planRecords, state.objectFilter, today)) {
        const PlanProjectObject& o = all[i];
        // Without a selection the optional is empty and equals no id, so no card is marked.
        rows.push_back(rowOf(o, ids.value(o.id), model.document.data(), ProjectObjectService::isOverdue(o, today),
                             sel.selectedObjectId == o.id));
    }
    return rows;
}

QString PlanObjectsSidebar::summaryText(const ProjectObjectSummary& summary)
{
    return QStringLiteral("%1 gesamt · %2 offen").arg(summary.total).arg(summary.open);
}

QString PlanObjectsSidebar::overdueText(const ProjectObjectSummary& summary)
{
    return summary.overdue > 0 ? QStringLiteral("%1 überfällig").arg(summary.overdue) : QString();
}

// Must cover whatever rowsOf() and the summary depend on; a value left out here wouldn't refresh
// the tab when it changes. The day is part of it, so overdue marks are renewed with the first
// event handled after midnight.
PlanObjectsSidebar::Inputs PlanObjectsSidebar::inputs() const
{
    const PlanViewerPageState& state = m_viewer.state;
    const PlanSelection& sel = m_viewer.selection;
    Inputs now{m_viewer.document.allProjectObjects(), state.objectFilter, sel.selectedObjectId, {}, ZarnClock::today()};
    // Clears the positions in the copy only; the document's objects keep theirs.
    for (PlanProjectObject& o : now.objects)
        o.position = QPointF();
    // Three strings per plan, as titles and numbers can change while the objects stay the same.
    for (const auto& [path, record] : m_viewer.document.data().planRecords)
        now.records << path << record.title << record.planNumber;
    return now;
}

// Rebuilds the summary and the rows only when the inputs differ from those last shown. m_shown is
// empty at first, so the first call goes through.
void PlanObjectsSidebar::follow()
{
    Inputs now = inputs();
    if (m_shown == now)
        return;
    // Counts all objects regardless of the filter, with the same day that rowsOf() gets below, so
    // the summary and the cards agree on what is overdue.
    const ProjectObjectSummary summary = ProjectObjectListLogic::summary(now.objects, now.today);
    m_summary->setText(summaryText(summary));
    m_overdue->setText(overdueText(summary));
    m_overdue->setVisible(summary.overdue > 0);
    std::vector<PlanObjectRow> rows = rowsOf(m_viewer, now.today);
    // Read before the move, after which the vector's content can't be relied on.
    const bool none = rows.empty();
    m_list->setRows(std::move(rows));
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    m_shown = std::move(now);
}

// Covers just the widgets coloured by style sheet; the list repaints itself on a theme change.
void PlanObjectsSidebar::restyle()
{
    const ZarnThemeTokens& t = zarn();
    // The dots in the object name are escaped, as a style sheet would otherwise read them as class
    // selectors. Selecting by name also keeps the border off the labels inside the box.
    m_summaryBox->setStyleSheet(
        QStringLiteral(
            "QWidget#pv\\.objects\\.summaryBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
            .arg(css(t.surfaceAlt), css(t.border)));
    m_summary->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.text)));
    m_empty->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(t.textMuted)));
}
