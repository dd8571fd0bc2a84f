/*
 * Shows a project's budget reserve as tiles above its list of budget transfers, with dialogs to
 * set the reserve and to request, approve or reject a transfer. load() reads the status and the
 * transfers on a worker and stores them in m_status and m_transfers; rebuild() turns these into
 * tile texts, list entries and row buttons. The dialogs leave these members alone: they hand
 * copied values to a repository call on a worker and then load again, so the display follows the
 * database. Widgets with theme colours carry a look name, from which applyTheme() restyles them.
 */
#include "costs/controlling/budget_reserve_panel.h"

#include "core/data/controlling/controlling_actor.h"
#include "core/data/controlling/controlling_workflow_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_dialog_frame.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_list_model.h"
#include "core/ui/zarn_snack_bar.h"
#include "core/ui/zarn_table_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

using BudgetTransferRules::BudgetTransferEntry;
namespace Rules = BudgetTransferRules;

constexpr int snackMilliseconds = 5000;
// Used both by the delegate's size hint and by the table's vertical header, so that the painted
// layout and the real row height agree.
constexpr int rowHeight = 58;

// A choice of a cost position or the reserve: an editable list filtered by what is typed. A typed
// text that matches no entry keeps the previous choice (`keepOnMiss`) or clears it.
class PositionChoice : public QComboBox {
public:
    // `texts` and `keys` run in parallel: the entry at index i has the key at index i, so both
    // lists must have the same length and order.
    PositionChoice(const QString& name, const QStringList& texts, const QStringList& keys, int current, bool keepOnMiss,
                   QWidget* parent)
        : QComboBox(parent), m_keys(keys), m_keepOnMiss(keepOnMiss)
    {
        setObjectName(name);
        setEditable(true);
        // Return in the field must not add the typed text as an entry: it would have an index
        // without a key in m_keys.
        setInsertPolicy(QComboBox::NoInsert);
        addItems(texts);
        auto* filter = new QCompleter(texts, this);
        filter->setCaseSensitivity(Qt::CaseInsensitive);
        filter->setFilterMode(Qt::MatchContains);
        filter->setCompletionMode(QCompleter::PopupCompletion);
        setCompleter(filter);
        // Filling an empty combo box selects its first entry, so the start choice is set after
        // addItems(); with -1 this empties the field again.
        choose(current);
        // activated comes from the user's choice and not from setCurrentIndex(), so choose() does
        // not call itself again through this connection.
        connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
        connect(filter, qOverload<const QString&>(&QCompleter::activated), this,
                [this](const QString& text) { choose(findText(text)); });
        connect(lineEdit(), &QLineEdit::editingFinished, this, [this] { settle(); });
    }

    // The chosen key; none while nothing is chosen.
    std::optional<QString> key() const
    {
        // No choice and an empty key are different answers: request() gives the reserve the empty
        // key, so callers must test the optional and not the string.
        if (m_chosen < 0)
            return std::nullopt;
        return m_keys.value(m_chosen);
    }
    // Takes the typed text: its entry when it names one, else as a miss.
    void settle()
    {
        // Only the full text of an entry counts, not a part of it. With "Reserve" chosen and "Res"
        // typed, findText() gives -1: a choice with m_keepOnMiss goes back to "Reserve", one
        // without it ends up empty.
        const int index = findText(currentText());
        choose(index >= 0 ? index : m_keepOnMiss ? m_chosen : -1);
    }

private:
    // The one place that changes the choice. It sets m_chosen and the visible text together, so
    // that the field shows the entry whose key key() returns; a negative index clears both.
    void choose(int index)
    {
        m_chosen = index;
        setCurrentIndex(index);
        if (index < 0)
            setEditText({});
    }

    QStringList m_keys;
    bool m_keepOnMiss;
    // Kept apart from the text, which changes with every keystroke; settle() falls back to this
    // index on a miss.
    int m_chosen = -1;
};

// The cells of the transfer list: the status chip, then the title over the subtitle; 1-pixel
// dividers between the entries.
class TransferEntryDelegate : public QStyledItemDelegate {
public:
    // The model is borrowed and must be the one the view shows, without a proxy between them:
    // paint() uses the view's row number directly as the row in this model.
    TransferEntryDelegate(const ZarnListModel<BudgetTransferEntry>* model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model)
    {
    }

    // Column 2 gets only its dividers here, because its buttons are widgets placed by
    // placeDecisionButtons(). For a decided entry column 1 spans column 2, and the view passes the
    // joined rectangle, so the texts use the whole width.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const BudgetTransferEntry& entry = m_model->at(index.row());
        // The view uses one painter for its cells; without save() and restore() the pen, font and
        // brush set here would leak into the next cell.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF cell = option.rect;
        if (index.column() == 0)
            paintChip(*painter, cell, entry, option.font);
        else if (index.column() == 1)
            paintTexts(*painter, cell, entry, option.font);
        // The divider above every entry but the first, and below the last.
        painter->setPen(QPen(zarn().border.toQColor(), 1));
        // The half pixel puts the 1-pixel line on the centre of a pixel row. With antialiasing on,
        // a line at a whole coordinate would blur over two rows.
        if (index.row() > 0)
            painter->drawLine(QPointF(cell.left(), cell.top() + 0.5), QPointF(cell.right() + 1, cell.top() + 0.5));
        if (index.row() == m_model->rowCount() - 1)
            painter->drawLine(QPointF(cell.left(), cell.bottom() + 0.5),
                              QPointF(cell.right() + 1, cell.bottom() + 0.5));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {120, rowHeight}; }

private:
    // The chip grows with its text: 8 pixels of room left and right, 3 above and below, so a text
    // 50 pixels wide gives a chip of 66. The font comes by value, so changing it here leaves the
    // caller's font as it was.
    static void paintChip(QPainter& p, const QRectF& cell, const BudgetTransferEntry& entry, QFont font)
    {
        font.setPixelSize(11);
        font.setBold(true);
        const QFontMetricsF metrics(font);
        const QSizeF size(metrics.horizontalAdvance(entry.chip) + 16, metrics.height() + 6);
        const QRectF chip(cell.left() + 14, cell.center().y() - size.height() / 2, size.width(), size.height());
        p.setPen(Qt::NoPen);
        p.setBrush(entry.chipColor.withAlpha(0.1).toQColor());
        p.drawRoundedRect(chip, 6, 6);
        p.setFont(font);
        p.setPen(entry.chipColor.toQColor());
        p.drawText(chip, Qt::AlignCenter, entry.chip);
    }

    // The cell less its margins is cut into two equal lines. At a row height of 58 the box is 42
    // high, so title and subtitle get 21 pixels each. Each text is elided with the metrics of its
    // own font; measuring both with one font would cut the other at the wrong place.
    static void paintTexts(QPainter& p, const QRectF& cell, const BudgetTransferEntry& entry, QFont font)
    {
        const QRectF box = cell.adjusted(4, 8, -8, -8);
        QFont strong = font;
        strong.setPixelSize(14);
        strong.setWeight(QFont::DemiBold);
        QFont small = font;
        small.setPixelSize(12);
        const qreal half = box.height() / 2;
        p.setFont(strong);
        p.setPen(zarn().text.toQColor());
        p.drawText(QRectF(box.left(), box.top(), box.width(), half), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(strong).elidedText(entry.title, Qt::ElideRight, box.width()));
        p.setFont(small);
        p.setPen(zarn().textMuted.toQColor());
        p.drawText(QRectF(box.left(), box.top() + half, box.width(), half), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(small).elidedText(entry.subtitle, Qt::ElideRight, box.width()));
    }

    const ZarnListModel<BudgetTransferEntry>* m_model;
};

QString mutedStyle(int px)
{
    return QStringLiteral("color: %1; font-size: %2px;").arg(css(zarn().textMuted)).arg(px);
}

// The parts of the panel whose look takes theme colours carry their look as a property, so that
// every theme change can set it again.
const char* const lookProperty = "budgetLook";

// Builds the sheet from the current theme on every call, so calling it again after a theme change
// is enough to recolour a widget. A "muted" look carries its font size in the name: "muted13"
// gives 13 pixels. An unknown look gives an empty sheet.
QString lookSheet(const QWidget& widget)
{
    const QString look = widget.property(lookProperty).toString();
    if (look.startsWith(QLatin1String("muted")))
        return mutedStyle(look.mid(5).toInt());
    if (look == u"title")
        return QStringLiteral("font-size: 16px; font-weight: 700; color: %1;").arg(css(zarn().text));
    if (look == u"box") {
        // In a style sheet selector a dot starts a class name, so "budgetReserve.list" has to
        // become "budgetReserve\.list" to match. The selector by name also keeps the border off
        // the labels inside the box, since QLabel is itself a QFrame and a plain QFrame rule would
        // reach them.
        QString name = widget.objectName();
        name.replace(QLatin1Char('.'), QStringLiteral("\\."));
        return QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 10px; background: %3; }")
            .arg(name, css(zarn().border), css(zarn().surface));
    }
    if (look == u"approve")
        return QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 6px 14px;")
            .arg(css(zarn().accent.withAlpha(0.14)), css(zarn().accent));
    return {};
}

// The look "box" puts the object name into the sheet, so the name must be set before this call.
// Returns the widget with its own type, so that a call can wrap a `new`.
template <class W> W* withLook(W* widget, const QString& look)
{
    widget->setProperty(lookProperty, look);
    widget->setStyleSheet(lookSheet(*widget));
    return widget;
}

QLabel* styled(const QString& text, const QString& look, QWidget* parent)
{
    return withLook(new QLabel(text, parent), look);
}

// A line field with the currency symbol after it.
QWidget* moneyField(QLineEdit* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // This only hints to input methods which keys to offer and rejects nothing; the text is
    // checked by the dialogs when they are confirmed.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(field, 1);
    row->addWidget(new QLabel(ZarnFormat::currency(), box));
    return box;
}

QPlainTextEdit* linesField(const QString& name, int lines, QWidget* parent)
{
    auto* field = new QPlainTextEdit(parent);
    field->setObjectName(name);
    // Fixed to the given number of text lines plus 16 pixels: with a line spacing of 17, three
    // lines give 67. Longer text scrolls inside the field.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 16);
    return field;
}

// The dialog's failure line in the red of failures.
void redError(const ZarnDialogFrame& frame)
{
    frame.error->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(Rules::red)));
}

} // namespace

// The tiles, the model and the table must all exist before rebuild() at the end, which writes to
// them. `changed` is called after a decision on a transfer, not after a new request or a new
// reserve.
BudgetReservePanel::BudgetReservePanel(QString projectId, QList<CostPositionOption> options,
                                       BudgetTransferRules::MoneyFormatter money, std::function<void()> changed,
                                       QWidget* parent)
    : QWidget(parent), m_projectId(std::move(projectId)), m_options(std::move(options)), m_money(std::move(money)),
      m_changed(std::move(changed))
{
    setObjectName(QStringLiteral("budgetReserve"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    tiles->addWidget(
        tile(QStringLiteral("reserve"), QStringLiteral("Reserve"), QStringLiteral("für Unvorhergesehenes"), &m_reserve),
        1);
    tiles->addWidget(tile(QStringLiteral("movedOut"), QStringLiteral("Aus der Reserve verschoben"),
                          QStringLiteral("freigegebene Verschiebungen"), &m_movedOut),
                     1);
    tiles->addWidget(tile(QStringLiteral("available"), QStringLiteral("Reserve verfügbar"),
                          QStringLiteral("noch nicht verteilt"), &m_available),
                     1);
    tiles->addWidget(tile(QStringLiteral("open"), QStringLiteral("Offene Anträge"),
                          QStringLiteral("warten auf Freigabe (Vier-Augen-Prinzip)"), &m_open),
                     1);
    column->addLayout(tiles);

    auto* head = new QHBoxLayout;
    head->addWidget(styled(QStringLiteral("Budgetverschiebungen"), QStringLiteral("title"), this));
    head->addStretch(1);
    QPushButton* reserve = ZarnForm::button(QStringLiteral("reserve.edit"), QStringLiteral("Reserve festlegen"),
                                            QStringLiteral("outlined"), QStringLiteral("savings"), this);
    QPushButton* request =
        ZarnForm::button(QStringLiteral("transfer.request"), QStringLiteral("Verschiebung beantragen"),
                         QStringLiteral("filled"), QStringLiteral("swap_horiz"), this);
    head->addWidget(reserve);
    head->addWidget(request);
    column->addLayout(head);
    connect(reserve, &QPushButton::clicked, this, &BudgetReservePanel::editReserve);
    connect(request, &QPushButton::clicked, this, &BudgetReservePanel::request);

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("budgetReserve.list"));
    withLook(frame, QStringLiteral("box"));
    // rebuild() picks the page by number: 0 is the notice for an empty list, 1 the table. The
    // order of the two addWidget() calls therefore counts.
    m_listStack = new QStackedLayout(frame);
    QLabel* empty = styled(QStringLiteral("Noch keine Budgetverschiebung. Budget wird nur mit Begründung und Freigabe "
                                          "umgeschichtet."),
                           QStringLiteral("muted13"), frame);
    empty->setObjectName(QStringLiteral("budgetReserve.empty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    m_listStack->addWidget(empty);

    using Column = ZarnColumn<Entry>;
    const auto none = [](const Entry&) { return QString(); };
    // The first and last columns give no text: the delegate paints the chip from the entry itself,
    // and the last column holds the buttons.
    m_model = new ZarnListModel<Entry>(
        {Column::ofText(QStringLiteral("Status"), {{}, false, 120}, none),
         Column::ofText(QStringLiteral("Verschiebung"), {1, false, {}}, [](const Entry& e) { return e.title; }),
         Column::ofText(QString(), {{}, false, 200}, none)},
        this);
    m_table = new ZarnTableView(m_model, frame);
    m_table->setObjectName(QStringLiteral("budgetReserve.transfers"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    auto* delegate = new TransferEntryDelegate(m_model, m_table);
    m_table->setItemDelegateForColumn(0, delegate);
    m_table->setItemDelegateForColumn(1, delegate);
    m_table->setItemDelegateForColumn(2, delegate);
    m_listStack->addWidget(m_table);
    column->addWidget(frame, 1);

    m_snack = new ZarnSnackBar(this);
    m_snack->setObjectName(QStringLiteral("budgetReserve.snack"));
    connect(&ZarnThemeContext::instance(), &ZarnThemeContext::changed, this, &BudgetReservePanel::applyTheme);

    // Fills the panel at once from an empty status and an empty list; the first answer of load()
    // replaces this later.
    rebuild();
    load({}, true);
}

const std::vector<BudgetReservePanel::Entry>& BudgetReservePanel::entries() const
{
    return m_model->rows();
}

// Returns the box and hands its value label out through `value`, so that rebuild() can set the
// number later. The name "open" gives the box "budgetReserve.tile.open" and its label the same
// name with ".value". The value label has no look, because rebuild() sets its style along with its
// text.
QWidget* BudgetReservePanel::tile(const QString& name, const QString& label, const QString& line, QLabel** value)
{
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("budgetReserve.tile.") + name);
    withLook(box, QStringLiteral("box"));
    // Equal widths: the layout's stretch alone shares the row, whatever each tile's texts need.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* texts = new QVBoxLayout(box);
    texts->setContentsMargins(14, 12, 14, 12);
    texts->setSpacing(4);
    QLabel* caption = styled(label, QStringLiteral("muted12"), box);
    caption->setWordWrap(true);
    texts->addWidget(caption);
    *value = new QLabel(box);
    (*value)->setObjectName(box->objectName() + QStringLiteral(".value"));
    texts->addWidget(*value);
    QLabel* below = styled(line, QStringLiteral("muted11"), box);
    below->setWordWrap(true);
    texts->addWidget(below);
    texts->addStretch(1);
    return box;
}

void BudgetReservePanel::applyTheme()
{
    // Searches all depths, so the approve buttons inside the table are found too. Widgets without
    // a look are skipped, as lookSheet() would wipe their own style sheet with an empty one.
    for (QWidget* widget : findChildren<QWidget*>())
        if (widget->property(lookProperty).isValid())
            widget->setStyleSheet(lookSheet(*widget));
    // The delegate reads the theme colours while painting, so a repaint is all the list needs.
    m_table->viewport()->update();
}

// Brings the whole display in line with m_status and m_transfers. The rows must be set before the
// buttons are placed, because placeDecisionButtons() walks the model's rows.
void BudgetReservePanel::rebuild()
{
    const ReserveStatus status = m_status.value_or(ReserveStatus{});
    const int open = Rules::openCount(m_transfers);
    const auto show = [](QLabel* label, const QString& text, const ZarnColor& color) {
        label->setText(text);
        label->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(css(color)));
    };
    const double available = status.available();
    show(m_reserve, m_money(status.reserve), Rules::slateBlue);
    show(m_movedOut, m_money(status.movedOut()), Rules::orange);
    // Red starts below zero: -0.01 is red, while a reserve used up to exactly 0 is still green.
    show(m_available, m_money(available), available < 0 ? Rules::red : Rules::green);
    show(m_open, QString::number(open), open == 0 ? Rules::grey : Rules::orange);

    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(m_transfers.size()));
    for (const ZarnRow& row : m_transfers)
        entries.push_back(Entry::of(row, m_options, m_money));
    m_model->setRows(std::move(entries));
    m_listStack->setCurrentIndex(m_transfers.isEmpty() ? 0 : 1);
    placeDecisionButtons();
}

void BudgetReservePanel::placeDecisionButtons()
{
    // A decided entry's texts take the width of the buttons it no longer has.
    m_table->clearSpans();
    // After a reload a row may hold another entry or one that has since been decided, so each row
    // is checked against the widget it shows.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const Entry& entry = m_model->at(r);
        const QModelIndex cell = m_model->index(r, 2);
        QWidget* shown = m_table->indexWidget(cell);
        if (!entry.open) {
            // Setting a null index widget takes the old buttons out of the cell and lets the view
            // delete them.
            if (shown)
                m_table->setIndexWidget(cell, nullptr);
            // From column 1, one row high and two columns wide: the texts cover the title column
            // and the button column.
            m_table->setSpan(r, 1, 1, 2);
            continue;
        }
        // The box carries the entry's code in its name. The same code means that the buttons
        // already belong to this entry and can stay; another code means that the row has moved,
        // and the box is replaced below.
        if (shown && shown->objectName() == QStringLiteral("transfer.actions.") + entry.code)
            continue;
        // Created without a parent, because setIndexWidget() takes it over at the end of the pass.
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("transfer.actions.") + entry.code);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 12, 0);
        row->addStretch(1);
        QPushButton* reject = ZarnForm::button(QStringLiteral("transfer.reject.") + entry.code,
                                               QStringLiteral("Ablehnen"), QStringLiteral("text"), {}, box);
        reject->setStyleSheet(QStringLiteral("color: %1;").arg(css(Rules::red)));
        QPushButton* approve = ZarnForm::button(QStringLiteral("transfer.approve.") + entry.code,
                                                QStringLiteral("Freigeben"), QStringLiteral("text"), {}, box);
        withLook(approve, QStringLiteral("approve"));
        row->addWidget(reject);
        row->addWidget(approve);
        // The buttons keep the id and not the entry, whose place in the model is refilled by every
        // rebuild(). The click looks the entry up again and does nothing if it is gone.
        const QString id = entry.id;
        const auto byId = [this, id](bool approving) {
            if (const Entry* current = m_model->find(id))
                decide(*current, approving);
        };
        connect(reject, &QPushButton::clicked, this, [byId] { byId(false); });
        connect(approve, &QPushButton::clicked, this, [byId] { byId(true); });
        m_table->setIndexWidget(cell, box);
    }
}

// The worker gets the project id as a copy and touches no member of the panel; the members are set
// only in the answer. `then` runs last and only after a successful read, when the new values are
// already on show and loaded() has been emitted.
void BudgetReservePanel::load(std::function<void()> then, bool first)
{
    ZarnAsync::run(
        this,
        [project = m_projectId] {
            ControllingWorkflowRepository repository(ZarnDatabase::instance());
            return PanelRead{repository.reserveStatus(project), repository.budgetTransfers(project)};
        },
        [this, then = std::move(then)](PanelRead read) {
            m_status = read.first;
            m_transfers = std::move(read.second);
            rebuild();
            emit loaded();
            if (then)
                then();
        },
        [this, first](std::exception_ptr error) {
            // A failure of the first load is not the panel's to show: it reaches the error log.
            if (first)
                ErrorLog::reportUncaught(error);
            else
                fail(error);
        });
}

// By the time an action fails its dialog is already closed, so the message appears in the panel's
// own snack bar.
void BudgetReservePanel::fail(std::exception_ptr error)
{
    m_snack->showError(ZarnFailure::message(error), snackMilliseconds);
}

// Asks for source, target, amount and reason, and leaves the dialog open with a message while the
// rules refuse the input. Entry 0 of the choices is the reserve with an empty key; the cost
// positions follow with their ids.
void BudgetReservePanel::request()
{
    QStringList texts{QStringLiteral("Reserve")};
    QStringList keys{QString()};
    for (const CostPositionOption& option : m_options) {
        texts << Rules::choiceText(option, m_money);
        keys << option.zarnId;
    }
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("transfer.dialog"), QStringLiteral("swap_horiz"),
                              zarn().accent.toQColor(), QStringLiteral("Budgetverschiebung beantragen"), 620);
    redError(frame);
    QDialog* dialog = frame.dialog;
    // The source starts at the reserve and keeps its choice on a miss, so it is never without one.
    // The target starts empty and is cleared on a miss, so a mistyped target cannot silently stay
    // at an earlier choice.
    auto* from = new PositionChoice(QStringLiteral("transfer.from"), texts, keys, 0, true, dialog);
    auto* to = new PositionChoice(QStringLiteral("transfer.to"), texts, keys, -1, false, dialog);
    auto* amount = new QLineEdit(dialog);
    amount->setObjectName(QStringLiteral("transfer.amount"));
    QPlainTextEdit* reason = linesField(QStringLiteral("transfer.reason"), 3, dialog);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Von (Herkunft)"), from, dialog));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Nach (Ziel)"), to, dialog));
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Betrag netto"), moneyField(amount, dialog), dialog));
    frame.content->addWidget(ZarnForm::labelled(
        QStringLiteral("Begründung (Pflicht) – z. B. Mehrmengen laut Aufmaß, Bauherrenwunsch, Einsparung"), reason,
        dialog));
    frame.addText(QStringLiteral("Wirksam wird die Verschiebung erst mit der Freigabe durch eine zweite Person "
                                 "(Vier-Augen-Prinzip). Jede Freigabe erzeugt eine unveränderbare Budgetrevision."),
                  QStringLiteral("transfer.note"), mutedStyle(12));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("transfer.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Beantragen"), QStringLiteral("transfer.ok"), QStringLiteral("filled"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // `frame` is captured as a copy, because the local one is gone by the time of the click. With
    // the dialog as context the connection ends together with it.
    connect(ok, &QPushButton::clicked, dialog, [this, frame, from, to, amount, reason] {
        // A click on the button need not take the focus from a field, so text just typed may not
        // have been settled yet. Without these calls the keys read below could belong to an older
        // choice.
        from->settle();
        to->settle();
        const QString source = from->key().value_or(QString());
        // Stays optional, because an empty key here means the reserve as the target, while no
        // value means that nothing was chosen.
        const std::optional<QString> target = to->key();
        const QString refusal = Rules::requestRefusal(source, target, amount->text(), reason->toPlainText());
        if (!refusal.isEmpty()) {
            frame.showError(refusal);
            return;
        }
        // Reading the amount and `*target` without a further test relies on requestRefusal()
        // having refused an unreadable amount and a missing target. A change to that rule has to
        // keep both checks.
        const double value = *Rules::readMoney(amount->text());
        const QString why = reason->toPlainText();
        frame.dialog->accept();
        // The acting person is read here and handed to the worker as a copy.
        const ControllingActor actor = ControllingActor::current();
        ZarnAsync::run(
            this,
            [project = m_projectId, source, target = *target, value, why, actor] {
                ControllingWorkflowRepository(ZarnDatabase::instance())
                    .requestBudgetTransfer(project, source, target, value, why, actor);
            },
            [this] { load({}); }, [this](std::exception_ptr error) { fail(error); });
    });
    frame.open();
}

// `entry` points into the model and is used only while the dialog is being built. The button's
// handler copies the id, since a reload may replace the rows while the dialog is open.
void BudgetReservePanel::decide(const Entry& entry, bool approve)
{
    const ZarnDialogFrame frame = ZarnDialogFrame::make(
        this, QStringLiteral("transfer.decision"), approve ? QStringLiteral("task_alt") : QStringLiteral("block"),
        (approve ? Rules::green : Rules::red).toQColor(),
        QStringLiteral("Budgetverschiebung ") + entry.code +
            (approve ? QStringLiteral(" freigeben") : QStringLiteral(" ablehnen")),
        480);
    QDialog* dialog = frame.dialog;
    frame.addText(entry.amountLine, QStringLiteral("transfer.decision.amount"),
                  QStringLiteral("font-weight: 700; color: %1;").arg(css(zarn().text)));
    frame.addText(entry.reasonLine, QStringLiteral("transfer.decision.reason"), mutedStyle(12));
    // The acting person decides; the field shows who that is and takes no input.
    auto* person = new QLineEdit(ControllingActor::current().name, dialog);
    person->setObjectName(QStringLiteral("transfer.decider"));
    person->setReadOnly(true);
    frame.content->addWidget(ZarnForm::labelled(QStringLiteral("Freigebende Person"), person, dialog));
    QPlainTextEdit* note = linesField(QStringLiteral("transfer.decisionNote"), 2, dialog);
    frame.content->addWidget(ZarnForm::labelled(
        approve ? QStringLiteral("Vermerk") : QStringLiteral("Begründung der Ablehnung (Pflicht)"), note, dialog));
    // Stays null for a rejection, which has no such box; the handler tests the pointer before it
    // reads the check state.
    QCheckBox* deputy = nullptr;
    if (approve) {
        deputy = new QCheckBox(QStringLiteral("Selbstfreigabe in Vertretung (Vermerk Pflicht)"), dialog);
        deputy->setObjectName(QStringLiteral("transfer.deputy"));
        frame.content->addWidget(deputy);
    }
    QPushButton* cancel = frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("transfer.decision.cancel"),
                                          QStringLiteral("text"));
    QPushButton* ok = frame.addButton(approve ? QStringLiteral("Freigeben") : QStringLiteral("Ablehnen"),
                                      QStringLiteral("transfer.decide"), QStringLiteral("filled"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [this, dialog, id = entry.id, approve, note, deputy] {
        const bool asDeputy = deputy && deputy->isChecked();
        // The note goes on as typed, even when empty; the dialog checks nothing itself. An
        // exception from the repository call ends in fail().
        const QString remark = note->toPlainText();
        dialog->accept();
        const ControllingActor actor = ControllingActor::current();
        ZarnAsync::run(
            this,
            [id, approve, actor, asDeputy, remark] {
                ControllingWorkflowRepository(ZarnDatabase::instance())
                    .decideBudgetTransfer(id, approve, actor, asDeputy, remark);
            },
            [this] {
                // The owner is told only after the panel has read its own values again, so a
                // callback that looks at the panel finds the state after the decision.
                load([this] {
                    if (m_changed)
                        m_changed();
                });
            },
            [this](std::exception_ptr error) { fail(error); });
    });
    frame.open();
}

void BudgetReservePanel::editReserve()
{
    const ZarnDialogFrame frame =
        ZarnDialogFrame::make(this, QStringLiteral("reserve.dialog"), QStringLiteral("savings"),
                              Rules::slateBlue.toQColor(), QStringLiteral("Reserve festlegen"), 420);
    redError(frame);
    QDialog* dialog = frame.dialog;
    const double current = m_status ? m_status->reserve : 0.0;
    // Shows the amount with two decimals and a decimal comma, without grouping: 12500.5 becomes
    // "12500,50". Before the first successful load there is no status, and the field starts at
    // "0,00".
    auto* amount = new QLineEdit(QString::number(current, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')), dialog);
    amount->setObjectName(QStringLiteral("reserve.amount"));
    frame.content->addWidget(
        ZarnForm::labelled(QStringLiteral("Reserve netto (Unvorhergesehenes)"), moneyField(amount, dialog), dialog));
    auto* note = new QLineEdit(dialog);
    note->setObjectName(QStringLiteral("reserve.note"));
    frame.content->addWidget(
        ZarnForm::labelled(QStringLiteral("Vermerk (z. B. 5 % der Baukosten laut Bauherr)"), note, dialog));
    QPushButton* cancel =
        frame.addButton(QStringLiteral("Abbrechen"), QStringLiteral("reserve.cancel"), QStringLiteral("text"));
    QPushButton* ok =
        frame.addButton(QStringLiteral("Speichern"), QStringLiteral("reserve.ok"), QStringLiteral("filled"));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialog, [this, frame, amount, note] {
        // No value means that the text could not be read as an amount; the dialog then stays open
        // with its input, and nothing is written.
        const std::optional<double> value = Rules::readMoney(amount->text());
        if (!value) {
            frame.showError(QStringLiteral("Bitte einen gültigen Betrag eingeben."));
            return;
        }
        // The inputs are copied before the dialog closes, so the worker needs none of its widgets.
        const QString text = note->text();
        frame.dialog->accept();
        const ControllingActor actor = ControllingActor::current();
        ZarnAsync::run(
            this,
            [project = m_projectId, value = *value, text, actor] {
                ControllingWorkflowRepository(ZarnDatabase::instance()).setReserve(project, value, text, actor);
            },
            [this] { load({}); }, [this](std::exception_ptr error) { fail(error); });
    });
    frame.open();
}
