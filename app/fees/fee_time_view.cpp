/*
 * Draws the time tab and asks for new time entries, while the rules and number parsing stay in
 * FeeBilling and the stored data in FeePageState. The view is a snapshot: its constructor reads
 * the state once and builds the widgets from it, so a change shows only when a new view is built.
 * User actions go back into the state directly, except for adding an entry, which leaves as a
 * signal carrying the agreement. Entries become FeeTimeRow values that a delegate paints, so the
 * delete button is a painted area whose clicks the list detects itself. The dialog keeps its
 * fields as plain text and hands them over for reading once it was accepted.
 */
#include "fees/fee_time_view.h"

#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_icons.h"
#include "core/ui/zarn_painted_list.h"
#include "core/util/zarn_clock.h"
#include "fees/fee_page_state.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Shared by painting and hit testing through deleteRect, so a change here moves the painted icon
// and its clickable area together.
constexpr int timePadding = 14;
constexpr int timeButtonSize = 30;
constexpr int dropDownWidth = 420;
constexpr int timeDialogWidth = 480;
// The green of a billed entry's check mark.
const QColor billedGreen = QColor::fromRgba(0xFF2D8A57);

// Takes the family from the application font but sets the size in pixels, because the texts go
// into boxes of fixed pixel height, such as 13 px bold in a box 20 px high.
QFont timeFont(int px, int weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Paints a whole row by itself from the list's model rather than from the index's text, as the row
// needs the billed mark and the subtitle too. A billed row gets a check mark and no delete icon,
// and its texts use the width this frees.
class FeeTimeDelegate : public QStyledItemDelegate {
public:
    explicit FeeTimeDelegate(FeeTimeList* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const FeeTimeRow& row = m_list->listModel()->at(index.row());
        const ZarnThemeTokens& t = zarn();
        const QRect rect = option.rect;
        const qreal ratio = p->device()->devicePixelRatioF();
        // The view passes the same painter to row after row, so pen, font and render hint must be
        // restored at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(t.border.toQColor());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        const QRect icon(rect.left() + timePadding, rect.center().y() - 11, 22, 22);
        p->drawPixmap(icon, row.billed
                                ? ZarnIcons::pixmap(QStringLiteral("check_circle"), 22, billedGreen, ratio)
                                : ZarnIcons::pixmap(QStringLiteral("schedule"), 22, t.textMuted.toQColor(), ratio));
        // The right edge for the texts. In a row from x = 0 with width 400, right() is 399 and
        // this gives 385; with the delete button, whose rectangle starts at 355, it drops to 347.
        int right = rect.right() - timePadding;
        if (!row.billed) {
            const QRect button = FeeTimeList::deleteRect(rect);
            // The 30 px button area shrinks by 6 on each side to 18 px, the size of the pixmap
            // asked for, so the icon is not scaled.
            p->drawPixmap(button.adjusted(6, 6, -6, -6),
                          ZarnIcons::pixmap(QStringLiteral("delete"), 18, t.textMuted.toQColor(), ratio));
            right = button.left() - 8;
        }
        const int left = icon.right() + 12;
        // In the same 400 px row the icon ends at 35 and the texts start at 47, leaving 300 px in
        // an open row. A very narrow list would give a negative width, hence the floor of 0.
        const int width = std::max(0, right - left);
        // The font has to be set before fontMetrics() is read, otherwise the title would be cut by
        // the measures of another font.
        p->setFont(timeFont(13, QFont::Bold));
        p->setPen(t.text.toQColor());
        p->drawText(QRect(left, rect.top() + 9, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(row.title, Qt::ElideRight, width));
        p->setFont(timeFont(12));
        p->setPen(t.textMuted.toQColor());
        p->drawText(QRect(left, rect.top() + 30, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(row.subtitle, Qt::ElideRight, width));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The subtitle box ends 48 px below the row's top, so the row height must not fall under
        // that.
        return {m_list->viewport()->width(), FeeTimeList::rowHeight};
    }

private:
    FeeTimeList* m_list;
};

QPushButton* timeButton(const QString& text, const QString& name, QWidget* parent, bool filled)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("zarnKind", filled ? QStringLiteral("filled") : QStringLiteral("outlined"));
    return b;
}

// The hint only steers on-screen keyboards; nothing is validated here, and whatever was typed
// reaches FeeBilling::readEntry as text.
QLineEdit* numberField(const QString& name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

} // namespace

// The one column exposes just the title as its text; the delegate reads the other values from the
// row itself.
FeeTimeModel::FeeTimeModel(QObject* parent)
    : ZarnListModel(
          {Column::ofText(QStringLiteral("Eintrag"), {.flex = 1}, [](const FeeTimeRow& row) { return row.title; })},
          parent)
{
}

FeeTimeList::FeeTimeList(QWidget* parent) : QListView(parent), m_model(new FeeTimeModel(this))
{
    setObjectName(QStringLiteral("fee.time.entries"));
    setModel(m_model);
    setItemDelegate(new FeeTimeDelegate(this));
    ZarnPaintedList::setUp(this);
}

void FeeTimeList::setRows(std::vector<FeeTimeRow> rows)
{
    m_model->setRows(std::move(rows));
}

// The delete button's rectangle for a row's rectangle, in the same coordinates: right-aligned
// inside the padding and centred vertically. It knows nothing of the entry, so it also yields a
// rectangle for a billed row, where no icon is painted.
QRect FeeTimeList::deleteRect(const QRect& row)
{
    return {row.right() - timePadding - timeButtonSize, row.center().y() - timeButtonSize / 2, timeButtonSize,
            timeButtonSize};
}

// Emits the entry's id and returns true, or returns false without a signal for a row out of range
// or a billed one. The billed check is what keeps a click on the empty spot of a billed row
// without effect.
bool FeeTimeList::pressDelete(int row)
{
    if (row < 0 || row >= m_model->rowCount() || m_model->at(row).billed)
        return false;
    emit deletePressed(m_model->at(row).id);
    return true;
}

// Works on viewport coordinates, which indexAt and visualRect share. The base class still gets the
// event, so its own mouse handling is completed.
void FeeTimeList::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton &&
        deleteRect(visualRect(index)).contains(event->position().toPoint()))
        pressDelete(index.row());
    QListView::mouseReleaseEvent(event);
}

// Keeps the state by reference in its connections, so the state must outlive the view. Without a
// selected agreement the add and bill buttons and the summary are left out.
FeeTimeView::FeeTimeView(FeePageState& state, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fee.time"));
    const std::optional<FeeAgreement> selected = state.selectedAgreement();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new QLabel(QStringLiteral("Honorar"), this));
    auto* choice = new QComboBox(this);
    choice->setObjectName(QStringLiteral("fee.time.agreement"));
    choice->setFixedWidth(dropDownWidth);
    const QFontMetrics metrics(choice->font());
    for (const FeeAgreement& agreement : state.agreements()) {
        const QString text = FeeBilling::choiceText(agreement);
        // The text is cut to 380 px, leaving 40 px of the box for its frame and arrow; the full
        // text stays available as the tooltip. The agreement's id is the item data that select()
        // gets.
        choice->addItem(metrics.elidedText(text, Qt::ElideRight, dropDownWidth - 40), agreement.id);
        choice->setItemData(choice->count() - 1, text, Qt::ToolTipRole);
    }
    choice->setCurrentIndex(selected ? choice->findData(selected->id) : -1);
    // activated fires for a user's choice only, not for setCurrentIndex, so building the view
    // cannot trigger a selection and with it a reload.
    connect(choice, &QComboBox::activated, this,
            [&state, choice](int index) { state.select(choice->itemData(index).toString()); });
    row->addWidget(choice);
    if (selected) {
        QPushButton* add =
            timeButton(QStringLiteral("Stunden / km erfassen"), QStringLiteral("fee.time.add"), this, false);
        // Captures a copy of the agreement, since a load replaces the state's list while the
        // button still exists.
        connect(add, &QPushButton::clicked, this, [this, agreement = *selected] { emit addRequested(agreement); });
        row->addWidget(add);
        QPushButton* bill =
            timeButton(QStringLiteral("Rechnung nach Aufwand"), QStringLiteral("fee.time.bill"), this, true);
        const FeeTimeOpen open = FeeBilling::open(state.timeEntries(), selected->parameters.kmRate);
        // Needs at least one open entry, and stays disabled in a view built while a store call is
        // running.
        bill->setEnabled(open.count > 0 && !state.storing());
        connect(bill, &QPushButton::clicked, this, [&state, bill] {
            // Disabled at once so that a second click cannot start another invoice. It comes
            // before billTime() because that call may lead to a rebuild, after which the button
            // must not be touched.
            bill->setEnabled(false);
            state.billTime();
        });
        row->addWidget(bill);
    }
    row->addStretch(1);
    column->addLayout(row);
    if (selected) {
        const FeeTimeOpen open = FeeBilling::open(state.timeEntries(), selected->parameters.kmRate);
        auto* summary = new QLabel(FeeBilling::summary(open, selected->currency), this);
        summary->setObjectName(QStringLiteral("fee.time.summary"));
        summary->setStyleSheet(QStringLiteral("font-weight: 700;"));
        column->addWidget(summary);
    }
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("fee.time.box"));
    frame->setProperty("feeBox", true);
    // QLabel and the list derive from QFrame as well; the property in the selector keeps the
    // border and background off these children.
    frame->setStyleSheet(QStringLiteral("QFrame[feeBox=\"true\"] { background: %1; border: 1px solid %2; "
                                        "border-radius: 12px; }")
                             .arg(css(zarn().surface), css(zarn().border)));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);
    if (state.timeEntries().isEmpty()) {
        auto* empty = new QLabel(selected ? QStringLiteral("Noch keine Stunden erfasst.")
                                          : QStringLiteral("Zuerst ein Honorar anlegen."),
                                 frame);
        empty->setObjectName(QStringLiteral("fee.time.empty"));
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
        empty->setAlignment(Qt::AlignCenter);
        inner->addWidget(empty);
    } else {
        auto* list = new FeeTimeList(frame);
        const QString currency = selected ? selected->currency : state.project().currency;
        std::vector<FeeTimeRow> rows;
        // Read once, so that all rows are built against the same day even around midnight.
        const QDate today = ZarnClock::today();
        for (const ZarnRow& entry : state.timeEntries())
            rows.push_back(FeeBilling::row(entry, currency, today));
        list->setRows(std::move(rows));
        connect(list, &FeeTimeList::deletePressed, this, [&state](const QString& id) { state.deleteTime(id); });
        inner->addWidget(list);
    }
    column->addWidget(frame, 1);
}

// Installs the layout on the dialog, which therefore must not have one yet. The dialog owns it;
// the caller appends its own content below the heading.
QVBoxLayout* feeDialogColumn(QDialog* dialog, const QString& name, const QString& title, int width)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setFixedWidth(width);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(10);
    auto* heading = new QLabel(title, dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 800;"));
    column->addWidget(heading);
    return column;
}

FeeTimeDialog::FeeTimeDialog(const FeeAgreement& agreement, const QString& person, const QDate& today, QWidget* parent)
    : QDialog(parent), m_hourlyRate(agreement.parameters.hourlyRate)
{
    QVBoxLayout* column = feeDialogColumn(this, QStringLiteral("fee.time.dialog"),
                                          QStringLiteral("Stunden und Kilometer erfassen"), timeDialogWidth);
    auto* form = new QFormLayout;
    m_date = new QDateEdit(today, this);
    m_date->setObjectName(QStringLiteral("fee.time.date"));
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_date->setCalendarPopup(true);
    m_date->setDateRange(QDate(2020, 1, 1), QDate(2100, 1, 1));
    // Bounded by the range above: a clock set to 31.12.2019 would show 01.01.2020.
    m_date->setDate(today);
    form->addRow(QStringLiteral("Datum"), m_date);
    m_person = new QLineEdit(person, this);
    m_person->setObjectName(QStringLiteral("fee.time.person"));
    form->addRow(QStringLiteral("Person"), m_person);
    m_phase = new QComboBox(this);
    m_phase->setObjectName(QStringLiteral("fee.time.phase"));
    // Carries an empty string as data, so "no phase" arrives in the input as an empty code.
    m_phase->addItem(QString::fromUtf8("– ohne –"), QString());
    for (const FeePhase& phase : agreement.phases) {
        // Offers just the agreement's selected phases, showing code and name but storing the code
        // alone.
        if (phase.selected)
            m_phase->addItem(phase.code + u' ' + phase.name, phase.code);
    }
    form->addRow(QStringLiteral("Phase"), m_phase);
    column->addLayout(form);
    auto* numbers = new QHBoxLayout;
    m_hours = numberField(QStringLiteral("fee.time.hours"), this);
    m_hours->setPlaceholderText(QStringLiteral("Stunden"));
    m_rate = numberField(QStringLiteral("fee.time.rate"), this);
    m_rate->setText(FeeBilling::rateText(agreement.parameters.hourlyRate));
    m_rate->setPlaceholderText(QStringLiteral("Ansatz / h"));
    m_km = numberField(QStringLiteral("fee.time.km"), this);
    m_km->setPlaceholderText(QStringLiteral("km"));
    for (auto [label, field, suffix] : {std::tuple{QStringLiteral("Stunden"), m_hours, QString()},
                                        std::tuple{QStringLiteral("Ansatz / h"), m_rate, agreement.currency},
                                        std::tuple{QStringLiteral("km"), m_km, QString()}}) {
        auto* box = new QVBoxLayout;
        box->addWidget(new QLabel(label, this));
        auto* line = new QHBoxLayout;
        line->addWidget(field);
        if (!suffix.isEmpty())
            line->addWidget(new QLabel(suffix, this));
        box->addLayout(line);
        numbers->addLayout(box);
    }
    column->addLayout(numbers);
    column->addWidget(new QLabel(QString::fromUtf8("Tätigkeit (z. B. Bauleitung, Sitzung, Baustellenbegehung)"), this));
    m_note = new QLineEdit(this);
    m_note->setObjectName(QStringLiteral("fee.time.note"));
    column->addWidget(m_note);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(QStringLiteral("Speichern"), QDialogButtonBox::AcceptRole);
    cancel->setObjectName(QStringLiteral("fee.time.cancel"));
    ok->setObjectName(QStringLiteral("fee.time.ok"));
    ok->setProperty("zarnKind", QStringLiteral("filled"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // Date, person and rate are already filled in, so typing can start with the hours.
    m_hours->setFocus();
}

FeeTimeInput FeeTimeDialog::input() const
{
    // Matched by position: six of the seven values are strings, so two swapped ones would still
    // compile.
    return {m_date->date(), m_person->text(), m_phase->currentData().toString(), m_hours->text(), m_rate->text(),
            m_km->text(),   m_note->text()};
}

std::optional<FeeTimeEntry> FeeTimeDialog::entry() const
{
    // The result is not Accepted before the dialog closes or after a cancel, so typed text is then
    // ignored.
    if (result() != QDialog::Accepted)
        return std::nullopt;
    return FeeBilling::readEntry(input(), m_hourlyRate);
}
