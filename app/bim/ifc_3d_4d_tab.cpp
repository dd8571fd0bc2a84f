/*
 * Shows the 4D data of Ifc3d4dLinks as a tab and passes input back to it. Controls do not change
 * the view themselves: they call a setter of m_links, its changed signal runs refresh, and refresh
 * writes the state into the widgets. While refresh does so, the signals of the slider, the paint
 * box and the search field are blocked, or the update would come back as input. The head is built
 * once and only refilled, whereas the task rows are thrown away and rebuilt when their contents
 * differ from the last ones.
 */
#include "bim/ifc_3d_4d_tab.h"

#include "bim/ifc_3d_page.h"
#include "core/bim/ifc_3d_page_state.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Reads the theme at the moment of the call, so a label keeps the colour it was built with.
QString mutedStyle()
{
    return QStringLiteral("color: %1;").arg(css(zarn().textMuted));
}

// Scales the given font, so a 10 point font becomes 8.8 points and small text follows the base
// size.
QFont smaller(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 0.88);
    return font;
}

// A square or dot in a state's colour, fully opaque.
QLabel* swatch(const QString& color, int size, bool round, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(size, size);
    // The halving is in whole numbers: a round swatch of 9 gets a radius of 4, one of 10 a radius
    // of 5, and a square one keeps slightly rounded corners of 2.
    l->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(color).arg(round ? size / 2 : 2));
    return l;
}

// The upper part of a task row, which opens and closes it.
class TaskHead : public QFrame {
public:
    TaskHead(std::function<void()> tapped, QWidget* parent) : QFrame(parent), m_tapped(std::move(tapped))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left release inside the frame counts, so a press can be called off by dragging
        // out of the row before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tapped)
            m_tapped();
        // The tap may already have rebuilt the rows and taken this frame out of the tab. This call
        // still reaches a live object because clearRows deletes rows later, not at once.
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_tapped;
};

// The label in a row of its own with the padding: a style sheet's polish resets a label's own margins.
void addPadded(QVBoxLayout* column, QWidget* widget, int left, int top, int right, int bottom)
{
    widget->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(left, top, right, bottom);
    row->addWidget(widget);
    column->addLayout(row);
}

void addSection(QVBoxLayout* column, const QString& title, QWidget* parent)
{
    addPadded(column, Ifc3dPage::section(title, parent), 14, 12, 14, 6);
}

// Empties the layout completely, including the stretch at its end, which has no widget. Without
// that, each rebuild would leave one more stretch behind.
void clearRows(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of the tab at once, so a search for a row finds only the new ones; deleted
            // later, since the tap that rebuilds the rows may come from one of them.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget, which is
        // why the widget is dealt with separately above.
        delete item;
    }
}

} // namespace

Ifc3d4dTab::Ifc3d4dTab(Ifc3dPageState& state, Ifc3d4dLinks::Say say, QWidget* parent)
    : QWidget(parent), m_state(state), m_links(Ifc3d4dLinks::of(state)), m_say(std::move(say))
{
    setObjectName(QStringLiteral("ifc3d.scheduleTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // In a box of its own, so the hidden hint leaves no padding behind.
    m_hintBox = new QWidget(this);
    auto* hintColumn = new QVBoxLayout(m_hintBox);
    hintColumn->setContentsMargins(0, 0, 0, 0);
    m_hint = new QLabel(Ifc3d4dRules::emptyHint(), m_hintBox);
    m_hint->setObjectName(QStringLiteral("bim4d.hint"));
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(mutedStyle());
    m_hint->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    addPadded(hintColumn, m_hint, 14, 14, 14, 14);
    column->addWidget(m_hintBox);
    buildHead();
    column->addWidget(m_head);
    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("bim4d.tasks"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(m_list);
    m_rowsLayout = new QVBoxLayout(inner);
    m_rowsLayout->setContentsMargins(6, 0, 6, 8);
    m_rowsLayout->setSpacing(2);
    m_list->setWidget(inner);
    column->addWidget(m_list, 1);
    // With a stretch of 0 this gives way to the list, whose stretch is 1. While the list is hidden
    // it takes the free height and keeps the hint at the top.
    column->addStretch(0);

    connect(&m_links, &Ifc3d4dLinks::changed, this, &Ifc3d4dTab::refresh);
    // The rows also depend on the model's selection, which lives in the page state, so its changes
    // refresh the tab as well.
    connect(&m_state, &Ifc3dPageState::changed, this, &Ifc3d4dTab::refresh);
    // Neither signal has fired yet, so the first contents are filled in here.
    refresh();
}

// Creates the head's widgets and their connections without any data; texts, ranges and counts come
// from refresh.
void Ifc3d4dTab::buildHead()
{
    m_head = new QWidget(this);
    auto* column = new QVBoxLayout(m_head);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    addSection(column, QStringLiteral("STICHTAG"), m_head);

    auto* dayRow = new QHBoxLayout;
    dayRow->setContentsMargins(14, 0, 14, 0);
    auto* back = Ifc3dPage::iconButton(QStringLiteral("chevron_left"), QStringLiteral("Eine Woche zurück"),
                                       QStringLiteral("bim4d.back"), m_head);
    m_day = new QLabel(m_head);
    m_day->setObjectName(QStringLiteral("bim4d.day"));
    m_day->setAlignment(Qt::AlignCenter);
    QFont bold = m_day->font();
    bold.setBold(true);
    m_day->setFont(bold);
    auto* forward = Ifc3dPage::iconButton(QStringLiteral("chevron_right"), QStringLiteral("Eine Woche vor"),
                                          QStringLiteral("bim4d.forward"), m_head);
    auto* today = new QPushButton(QStringLiteral("Heute"), m_head);
    today->setObjectName(QStringLiteral("bim4d.today"));
    today->setProperty("zarnKind", QStringLiteral("outlined"));
    today->setCursor(Qt::PointingHandCursor);
    dayRow->addWidget(back);
    dayRow->addWidget(m_day, 1);
    dayRow->addWidget(forward);
    dayRow->addWidget(today);
    column->addLayout(dayRow);
    // Moves from the day shown and does nothing while there is none. setDay keeps the result in
    // the task range: going back a week from three days after its start lands on the start itself.
    const auto step = [this](int days) {
        if (const std::optional<ZarnDateTime> shown = Ifc3d4dRules::shownDay(m_links.data()))
            m_links.setDay(Ifc3d4dRules::plusDays(*shown, days));
    };
    connect(back, &QToolButton::clicked, this, [step] { step(-7); });
    connect(forward, &QToolButton::clicked, this, [step] { step(7); });
    // Today goes through the same limit, so for a schedule that has already ended the button leads
    // to its last day.
    connect(today, &QPushButton::clicked, this, [this] { m_links.setDay(ZarnClock::nowLocal()); });

    m_slider = new QSlider(Qt::Horizontal, m_head);
    m_slider->setObjectName(QStringLiteral("bim4d.slider"));
    // An arrow key moves the slider by 1 and a page step by 7.
    m_slider->setSingleStep(1);
    m_slider->setPageStep(7);
    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { m_links.setDay(Ifc3d4dRules::dayOfSlider(m_links.data(), value)); });
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setContentsMargins(14, 0, 14, 0);
    sliderRow->addWidget(m_slider);
    column->addLayout(sliderRow);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->setContentsMargins(14, 0, 14, 0);
    m_range = new QLabel(m_head);
    m_range->setObjectName(QStringLiteral("bim4d.range"));
    m_range->setFont(smaller(m_range->font()));
    m_range->setStyleSheet(mutedStyle());
    m_paint = new QCheckBox(QStringLiteral("Farben im Modell"), m_head);
    m_paint->setObjectName(QStringLiteral("bim4d.paint"));
    m_paint->setCursor(Qt::PointingHandCursor);
    connect(m_paint, &QCheckBox::toggled, this, [this](bool on) { m_links.setPaint(on); });
    rangeRow->addWidget(m_range, 1);
    rangeRow->addWidget(m_paint);
    column->addLayout(rangeRow);

    auto* legend = new QGridLayout;
    legend->setContentsMargins(14, 6, 14, 0);
    legend->setHorizontalSpacing(8);
    legend->setVerticalSpacing(4);
    // m_legend gets one label per state in the order of this list, and refresh relies on that
    // order to match labels with counts.
    const QList<Bim4dState>& states = Bim4dStateText::all();
    for (int i = 0; i < states.size(); ++i) {
        auto* entry = new QHBoxLayout;
        entry->setSpacing(6);
        entry->addWidget(swatch(Bim4dStateText::hex(states[i]), 10, false, m_head));
        auto* text = new QLabel(m_head);
        text->setObjectName(QStringLiteral("bim4d.count.") + Bim4dStateText::name(states[i]));
        entry->addWidget(text, 1);
        m_legend.append(text);
        // Fills two columns row by row: entry 1 goes to row 0, column 1, and entry 2 to row 1,
        // column 0.
        legend->addLayout(entry, i / 2, i % 2);
    }
    column->addLayout(legend);

    m_countLine = new QLabel(m_head);
    m_countLine->setObjectName(QStringLiteral("bim4d.countLine"));
    m_countLine->setWordWrap(true);
    m_countLine->setFont(smaller(m_countLine->font()));
    m_countLine->setStyleSheet(mutedStyle());
    addPadded(column, m_countLine, 14, 2, 14, 0);

    addSection(column, QStringLiteral("VORGÄNGE"), m_head);
    m_search = new QLineEdit(m_head);
    m_search->setObjectName(QStringLiteral("bim4d.search"));
    m_search->setPlaceholderText(QStringLiteral("Vorgang suchen …"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(ZarnIcons::icon(QStringLiteral("search"), 18, zarn().textMuted.toQColor()),
                        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_links.setSearch(text); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(14, 0, 14, 6);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);
}

// Brings the widgets in line with the state and can be run at any time. Without tasks it shows the
// hint alone and returns early; otherwise it updates the head and then rebuilds the rows if they
// differ.
void Ifc3d4dTab::refresh()
{
    const Ifc3d4dState& d = m_links.data();
    const bool empty = d.tasks.isEmpty();
    m_hintBox->setVisible(empty);
    m_head->setVisible(!empty);
    m_list->setVisible(!empty);
    if (empty) {
        // Clears the rows when there are some left or when none were ever built, so repeated
        // refreshes of an empty schedule do nothing here.
        if (!m_rows.isEmpty() || !m_rowsBuilt) {
            m_rows.clear();
            clearRows(m_rowsLayout);
            m_rowsBuilt = true;
        }
        return;
    }
    // The range and the shown day are dereferenced below without a test, which relies on the early
    // return for an empty task list.
    const auto range = Ifc3d4dRules::range(d.tasks);
    m_day->setText(Ifc3d4dRules::date(*Ifc3d4dRules::shownDay(d)));
    {
        // setRange can move the value by itself: with the slider at 90, a new span of 60 pulls it
        // to 60. Unblocked, that would reach setDay, change the key day and enter refresh again.
        const QSignalBlocker block(m_slider);
        m_slider->setRange(0, Ifc3d4dRules::span(d.tasks));
        m_slider->setValue(Ifc3d4dRules::sliderValue(d));
    }
    m_range->setText(Ifc3d4dRules::date(range->first) + QStringLiteral(" – ") + Ifc3d4dRules::date(range->second));
    {
        // Unblocked, a changed tick would call setPaint, which emits changed and sends the colours
        // once more.
        const QSignalBlocker block(m_paint);
        m_paint->setChecked(d.paint);
    }
    const Bim4dStates states = m_links.states();
    const std::array<int, 4> counts = Ifc3d4dRules::counts(states);
    for (int i = 0; i < m_legend.size(); ++i)
        m_legend[i]->setText(Ifc3d4dRules::legendText(Bim4dStateText::all()[i], counts[std::size_t(i)]));
    m_countLine->setText(Ifc3d4dRules::countLine(states));
    // setText moves the cursor to the end, so it is called only when the texts differ. While the
    // user types, setSearch has already stored the same text and the cursor stays where it is.
    if (m_search->text() != d.search) {
        const QSignalBlocker block(m_search);
        m_search->setText(d.search);
    }
    QList<Ifc3d4dRow> next = Ifc3d4dRules::rows(d, m_state.selection());
    // Equal rows keep their widgets, so a change in the page state that does not touch the list
    // costs no rebuild. m_rowsBuilt is tested too, because an empty first result would otherwise
    // equal the empty m_rows.
    if (m_rowsBuilt && next == m_rows)
        return;
    m_rows = std::move(next);
    m_rowsBuilt = true;
    buildRows();
}

void Ifc3d4dTab::buildRows()
{
    // Remembered before the rows go and put back at the end, so opening a task or linking elements
    // does not throw the list back to the top.
    const int scrolled = m_list->verticalScrollBar()->value();
    clearRows(m_rowsLayout);
    QWidget* inner = m_list->widget();
    for (const Ifc3d4dRow& row : m_rows) {
        auto* box = new QFrame(inner);
        box->setObjectName(QStringLiteral("bim4d.row"));
        // The selector names the row frame, so the background does not spread to the widgets
        // inside it. The dot in the object name is escaped because a bare dot has its own meaning
        // in a style sheet selector.
        if (row.open)
            box->setStyleSheet(QStringLiteral("QFrame#bim4d\\.row { background: %1; border-radius: 6px; }")
                                   .arg(css(zarn().accentSoft)));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(8, 6, 8, 6);
        boxColumn->setSpacing(2);
        // The id is copied into the handler, since a tap can replace m_rows while the handler is
        // still running.
        auto* head = new TaskHead([this, id = row.taskId] { m_links.tapTask(id); }, box);
        head->setObjectName(QStringLiteral("bim4d.task.") + row.code);
        auto* headColumn = new QVBoxLayout(head);
        headColumn->setContentsMargins(0, 0, 0, 0);
        headColumn->setSpacing(1);
        auto* first = new QHBoxLayout;
        first->setSpacing(8);
        first->addWidget(swatch(row.color, 9, true, head), 0, Qt::AlignVCenter);
        auto* label = new ZarnElidedLabel(row.label, head);
        QFont semi = label->font();
        semi.setWeight(QFont::DemiBold);
        label->setFont(semi);
        first->addWidget(label, 1);
        auto* count = new QLabel(row.count, head);
        count->setObjectName(QStringLiteral("bim4d.taskCount"));
        first->addWidget(count);
        headColumn->addLayout(first);
        auto* second = new ZarnElidedLabel(row.subline, head);
        second->setObjectName(QStringLiteral("bim4d.taskLine"));
        second->setFont(smaller(second->font()));
        second->setStyleSheet(mutedStyle());
        auto* secondRow = new QHBoxLayout;
        // The left margin of 17 is the swatch of 9 plus the spacing of 8, so the second line
        // starts exactly under the label.
        secondRow->setContentsMargins(17, 0, 0, 0);
        secondRow->addWidget(second);
        headColumn->addLayout(secondRow);
        boxColumn->addWidget(head);
        // Only the open row gets the link buttons, indented by the same 17. Whether each can be
        // pressed was worked out with the row from the current selection.
        if (row.open) {
            auto* buttons = new QHBoxLayout;
            buttons->setContentsMargins(17, 4, 0, 0);
            auto* link = new QPushButton(row.linkText, box);
            link->setObjectName(QStringLiteral("bim4d.link"));
            link->setProperty("zarnKind", QStringLiteral("filled"));
            link->setEnabled(row.canLink);
            link->setCursor(Qt::PointingHandCursor);
            auto* unlink = new QPushButton(QStringLiteral("Auswahl lösen"), box);
            unlink->setObjectName(QStringLiteral("bim4d.unlink"));
            unlink->setProperty("zarnKind", QStringLiteral("outlined"));
            unlink->setEnabled(row.canUnlink);
            unlink->setCursor(Qt::PointingHandCursor);
            // The rows are not touched here: linkSelection reads the links again when it is done,
            // and the changed signal of that read brings the new counts.
            connect(link, &QPushButton::clicked, this,
                    [this, id = row.taskId] { m_links.linkSelection(id, false, m_say); });
            connect(unlink, &QPushButton::clicked, this,
                    [this, id = row.taskId] { m_links.linkSelection(id, true, m_say); });
            buttons->addWidget(link);
            buttons->addWidget(unlink);
            buttons->addStretch(1);
            boxColumn->addLayout(buttons);
        }
        m_rowsLayout->addWidget(box);
    }
    // Keeps the rows at the top when they do not fill the list.
    m_rowsLayout->addStretch(1);
    m_list->verticalScrollBar()->setValue(scrolled);
}
