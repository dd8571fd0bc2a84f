/*
 * Shows one invoice for checking and settling, with the inputs on the left and the resulting sums
 * on the right. An InvoiceEditorState holds the values and does the calculation; widgets hand it
 * texts under keys such as "invoice.vat" and read results back. An edit that can alter the display
 * goes through change(), which stores the text, rebuilds the deduction cards where their fields
 * differ, and ends in refresh(); number and note are merely stored. The database is written in
 * save() alone, from a snapshot on a worker. A locked invoice shows the same form, faded and
 * without input.
 */
#include "costs/controlling/invoice_details_editor.h"

#include "core/ava/ava_page_rules.h"
#include "core/ava/invoice_followup.h"
#include "core/data/controlling/invoice_editor_store.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/failure_report.h"
#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_date_pickers.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"
#include "core/util/zarn_clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const ZarnColor editorGreen = ZarnColor::fromArgb(0xFF2D8A57);
const ZarnColor editorRed = ZarnColor::fromArgb(0xFFC0392B);
const ZarnColor editorOrange = ZarnColor::fromArgb(0xFFD9781E);
const QString editorName = QStringLiteral("invoiceEditor");
// The first and last day the date picker offers for each of the three dates.
const QDate firstDay(2000, 1, 1);
const QDate lastDay(2100, 1, 1);

// The switch has no default, so the compiler can point out a tone added later; until it is
// handled, such a tone gets the normal text colour, as plain does.
QString toneCss(InvoiceSummaryLine::Tone tone)
{
    switch (tone) {
    case InvoiceSummaryLine::Tone::orange:
        return css(editorOrange);
    case InvoiceSummaryLine::Tone::red:
        return css(editorRed);
    case InvoiceSummaryLine::Tone::green:
        return css(editorGreen);
    case InvoiceSummaryLine::Tone::blue:
        return css(zarn().accent);
    case InvoiceSummaryLine::Tone::plain:
        break;
    }
    return css(zarn().text);
}

QLabel* heading(const QString& text, QWidget* parent, int px = 15)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: 700; font-size: %1px;").arg(px));
    return label;
}

QLabel* hint(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(css(zarn().textMuted)));
    return label;
}

// A column of widgets on `owner` with that spacing and margins.
QVBoxLayout* stacked(QWidget* owner, int spacing, const QMargins& margins = {})
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

QFrame* ruleLine(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().border)));
    return line;
}

// One summary line: the label left, the amount in money form right and bold, both heavier
// when strong, the amount in the line's colour.
QWidget* summaryRow(const InvoiceSummaryLine& line, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* label = new QLabel(line.label, row);
    label->setWordWrap(true);
    // The label and the amount share this size; they differ in weight, 600 against 800 on a strong
    // line and 400 against 700 on a normal one.
    const int size = line.strong ? 14 : 13;
    label->setStyleSheet(QStringLiteral("font-weight: %1; font-size: %2px;").arg(line.strong ? 600 : 400).arg(size));
    layout->addWidget(label, 1);
    // A line without an amount shows its label alone, over the full width.
    if (line.amount) {
        auto* amount = new QLabel(ZarnFormat::money(*line.amount), row);
        amount->setObjectName(QStringLiteral("invoice.summary.amount"));
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setStyleSheet(QStringLiteral("font-weight: %1; font-size: %2px; color: %3;")
                                  .arg(line.strong ? 800 : 700)
                                  .arg(size)
                                  .arg(toneCss(line.tone)));
        layout->addWidget(amount);
    }
    return row;
}

// Fields side by side, their captions on one line however tall each column is.
QHBoxLayout* topRow(const QList<std::pair<QWidget*, int>>& columns)
{
    QHBoxLayout* row = ZarnForm::formRow(columns);
    // Without the alignment a short column would be stretched to the height of the tallest, such
    // as the previous invoices with the hint below the field. Widgets added to the row later keep
    // their own alignment.
    for (int i = 0; i < row->count(); ++i)
        row->itemAt(i)->setAlignment(Qt::AlignTop);
    return row;
}

// Lets the fields give way down to the smallest dialog: captions wrap, choices and entries
// shrink below their texts' widths.
void narrowable(QWidget* form)
{
    // Only captions may wrap, recognised by their buddy or by the property that caption() sets.
    // The search finds the widgets that exist at this moment, so the function has to run after a
    // form is complete, and again for cards built later.
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->buddy() || label->property("caption").toBool())
            label->setWordWrap(true);
    for (QComboBox* combo : form->findChildren<QComboBox*>()) {
        // The width hint now comes from four characters instead of the longest entry, so a long
        // choice no longer dictates the width of its column.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(4);
    }
    for (QLineEdit* field : form->findChildren<QLineEdit*>())
        field->setMinimumWidth(48);
    for (QPushButton* button : form->findChildren<QPushButton*>())
        button->setMinimumWidth(0);
}

// A press on a check box's text ticks the box, as on the box itself.
class TogglesBox : public QObject {
public:
    TogglesBox(QCheckBox* box, QObject* parent) : QObject(parent), m_box(box) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // toggle() emits the same signal as a click on the box, so the handlers need no second
        // path. A disabled box stays as it is.
        if (event->type() == QEvent::MouseButtonRelease && m_box->isEnabled())
            m_box->toggle();
        // The event is only watched, not consumed; the label still gets it.
        return false;
    }

private:
    // Not owned. Box and label sit in the same row, and this filter is a child of the label.
    QCheckBox* m_box;
};

// A check box whose text wraps in a narrow column; the box carries the name.
QWidget* wrappingCheck(QCheckBox* box, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The row takes over the box, so the caller keeps no ownership. The box itself has no text,
    // since a QCheckBox does not wrap it; the accessible name supplies the text to screen readers
    // instead.
    box->setParent(row);
    box->setAccessibleName(text);
    layout->addWidget(box, 0, Qt::AlignTop);
    auto* label = new QLabel(text, row);
    label->setWordWrap(true);
    label->installEventFilter(new TogglesBox(box, label));
    layout->addWidget(label, 1);
    return row;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = ZarnForm::fieldLabel(text, parent);
    // The mark by which narrowable() finds captions that have no buddy, as in numField() and
    // dateField().
    label->setProperty("caption", true);
    return label;
}

QString suffixOf(const QString& kind)
{
    // Whatever is not "fixed" counts as percent, the same fallback that kindChoice() uses for its
    // selection.
    return kind == u"fixed" ? ZarnFormat::currency() : QStringLiteral("%");
}

QString dateButtonText(const std::optional<ZarnDateTime>& date)
{
    return date ? ZarnFormat::date(*date) : QStringLiteral("Nicht festgelegt");
}

} // namespace

QSize InvoiceDetailsEditor::contentSize(const QSize& window)
{
    // Leaves room for the window around the body, within limits. A 1280 × 800 window gives 1184 ×
    // 590, cut to 1100 × 590; an 800 × 560 window gives 704 × 350, raised to 760 × 380.
    return {std::clamp(window.width() - 96, 760, 1100), std::clamp(window.height() - 210, 380, 720)};
}

// Reads the invoice on a worker and then opens the editor without blocking the caller. `closed` is
// called only if an editor was opened; a failed read goes to `failed` through the failure report.
void InvoiceDetailsEditor::edit(QWidget* context, const InvoiceDetailsRequest& request,
                                std::function<void(bool saved)> closed, std::function<void(const QString&)> failed)
{
    // The context may be gone by the time the read ends, so it is held weakly and tested before it
    // becomes the parent.
    const QPointer<QWidget> parent(context);
    const ZarnDateTime now = ZarnClock::nowLocal();
    ZarnAsync::run(
        context,
        [request] { return InvoiceEditorStore(ZarnDatabase::instance()).read(request.invoiceId, request.projectId); },
        [parent, request, now, closed](std::optional<InvoiceEditorSource> source) {
            // An empty source means there is nothing to edit: no editor appears and `closed` is
            // not called.
            if (!parent || !source)
                return;
            auto* editor = new InvoiceDetailsEditor(parent, request, InvoiceEditorState::open(*source, now));
            connect(editor, &QDialog::finished, editor, [editor, closed](int) {
                // Tells whether the invoice was saved, from the flag that save() sets, not from
                // the dialog's result code. The editor still exists here, as its deletion follows
                // after closing.
                if (closed)
                    closed(editor->m_saved);
            });
            editor->QDialog::open();
        },
        [failed](std::exception_ptr error) { ZarnFailure::report(QStringLiteral("Rechnung öffnen"), error, failed); });
}

InvoiceDetailsEditor::InvoiceDetailsEditor(QWidget* parent, const InvoiceDetailsRequest& request,
                                           InvoiceEditorState state)
    : QDialog(parent), m_request(request), m_state(std::move(state))
{
    setObjectName(editorName);
    // Closing deletes the editor. The follow-up actions of closingButton() depend on that deletion
    // to get started.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Rechnung prüfen & abrechnen"));
    // Measured from the top-level window, not from the parent itself, which may be just a small
    // part of it.
    const QSize content = contentSize(parent->window()->size());

    QVBoxLayout* column = stacked(this, 12, QMargins(24, 18, 24, 16));

    auto* body = new QWidget(this);
    // With a fixed body, longer forms scroll within their panes instead of making the dialog grow.
    body->setFixedSize(content);
    QVBoxLayout* bodyColumn = stacked(body, 12);
    QLabel* title = nullptr;
    QHBoxLayout* head = ZarnForm::dialogHead(
        ZarnIcons::pixmap(QStringLiteral("receipt_long"), 24, zarn().accent.toQColor(), devicePixelRatioF()),
        QStringLiteral("Rechnung prüfen & abrechnen"), body, &title);
    title->setObjectName(QStringLiteral("invoice.title"));
    auto* contract = new QLabel(m_state.contractCode(), body);
    contract->setObjectName(QStringLiteral("invoice.contract"));
    contract->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(css(zarn().textMuted)));
    addTitleActions(head, body);
    head->addWidget(contract);
    bodyColumn->addLayout(head);

    auto* panes = new QHBoxLayout;
    panes->setSpacing(16);
    QScrollArea* input = ZarnForm::scrollingForm(buildInputColumn(), body);
    input->setObjectName(QStringLiteral("invoice.inputs"));
    // Stretch factors 6 and 4 divide the width between inputs and summary: of 1100 less the gap of
    // 16, about 650 and 434 pixels.
    panes->addWidget(input, 6);
    QScrollArea* summary = ZarnForm::scrollingForm(buildSummaryPanel(), body);
    summary->setObjectName(QStringLiteral("invoice.summaryPane"));
    summary->setStyleSheet(QStringLiteral("QScrollArea { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                          "QScrollArea > QWidget > QWidget { background: transparent; }")
                               .arg(css(zarn().surfaceAlt), css(zarn().border)));
    panes->addWidget(summary, 4);
    bodyColumn->addLayout(panes, 1);
    column->addWidget(body);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("invoice.error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(css(zarn().danger)));
    // Hidden until a save fails, and hidden again at the next attempt.
    m_error->hide();
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Status and newest document version decide together whether a credit note and a cancellation
    // are offered.
    if (invoiceEditorFollowUps(m_state.status(), m_state.newestDocumentVersion()).creditAndCancel) {
        buttons->addWidget(closingButton(QStringLiteral("invoice.creditNote"), QStringLiteral("Gutschrift"),
                                         m_request.actions.creditNote));
        buttons->addWidget(closingButton(QStringLiteral("invoice.cancelInvoice"), QStringLiteral("Stornieren"),
                                         m_request.actions.cancel));
    }
    // A locked invoice gets a single "Schließen" button and no save button. save() uses
    // m_saveButton without a check, which holds because it is connected to that button.
    const bool locked = m_state.readOnly();
    m_closeButton =
        ZarnForm::button(locked ? QStringLiteral("invoice.close") : QStringLiteral("invoice.cancel"),
                         locked ? QStringLiteral("Schließen") : QStringLiteral("Abbrechen"), "text", {}, this);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_closeButton);
    if (!locked) {
        m_saveButton = ZarnForm::button(QStringLiteral("invoice.save"), QStringLiteral("Rechnungsprüfung speichern"),
                                        "filled", QStringLiteral("save"), this);
        connect(m_saveButton, &QPushButton::clicked, this, &InvoiceDetailsEditor::save);
        buttons->addWidget(m_saveButton);
    }
    column->addLayout(buttons);
    // Taken from the size hint, so all children must be in place by now. The texts that refresh()
    // fills in next do not alter the size, as the body is fixed.
    setFixedSize(sizeHint());
    // The first call gives the date buttons, the deduction amounts and the summary their contents;
    // they were built empty.
    refresh();
}

void InvoiceDetailsEditor::addTitleActions(QHBoxLayout* head, QWidget* body)
{
    const InvoiceDetailsActions& actions = m_request.actions;
    // Wraps a callback that may be unset, so that clicking its button does nothing instead of
    // throwing. The callback is copied, because the connection outlives this method.
    const auto run = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    // Captures by reference, which is fine for a helper used only within this method; what stays
    // in the connection is the copy made by `run`.
    const auto iconButton = [&](const QString& name, const QString& icon, const QString& tooltip,
                                const std::function<void()>& action) {
        auto* button = new QToolButton(body);
        button->setObjectName(name);
        button->setIcon(ZarnIcons::icon(icon, 20, zarn().textMuted.toQColor()));
        button->setIconSize(QSize(20, 20));
        button->setToolTip(tooltip);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, run(action));
        head->addWidget(button);
    };
    iconButton(QStringLiteral("invoice.history"), QStringLiteral("history"), QStringLiteral("Revisionshistorie"),
               actions.history);
    iconButton(QStringLiteral("invoice.protocol"), QStringLiteral("picture_as_pdf"),
               QStringLiteral("Prüfprotokoll PDF"), actions.protocol);
    const InvoiceEditorFollowUps followUps = invoiceEditorFollowUps(m_state.status(), m_state.newestDocumentVersion());
    // Unlike history, protocol and the document buttons, which leave the editor open, the
    // correction closes it before its action runs.
    if (followUps.correction)
        head->addWidget(closingButton(QStringLiteral("invoice.correction"), QStringLiteral("Korrekturrechnung"),
                                      actions.correction));
    // The text doubles as the button's label; an empty one means there is no document button to
    // show.
    if (!followUps.openDocument.isEmpty()) {
        QPushButton* open = ZarnForm::button(QStringLiteral("invoice.openDocument"), followUps.openDocument, "outlined",
                                             QStringLiteral("description"), body);
        connect(open, &QPushButton::clicked, this, run(actions.openDocument));
        head->addWidget(open);
    }
    QPushButton* add = ZarnForm::button(QStringLiteral("invoice.addDocument"), followUps.addDocument, "outlined",
                                        QStringLiteral("upload_file"), body);
    connect(add, &QPushButton::clicked, this, run(actions.addDocument));
    head->addWidget(add);
}

// Makes a button that closes the editor and then starts `action`. Without an action it just
// closes.
QPushButton* InvoiceDetailsEditor::closingButton(const QString& name, const QString& text, std::function<void()> action)
{
    QPushButton* button = ZarnForm::button(name, text, "outlined", {}, this);
    connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
        // Connected at the click and not earlier, so closing the editor in another way does not
        // start the action. The application is the context, because the editor is being destroyed
        // when the signal arrives.
        if (action) {
            // Runs from the event loop once the editor is deleted, so its dialog opens alone.
            connect(this, &QObject::destroyed, qApp, [action] { QTimer::singleShot(0, qApp, action); });
        }
        // Comes after the connection above: closing leads to the deletion that the action waits
        // for.
        QDialog::reject();
    });
    return button;
}

// Builds the left pane and returns it without a parent for the scroll area to take. Date texts and
// deduction amounts stay blank until refresh(), which the constructor calls after both panes
// exist.
QWidget* InvoiceDetailsEditor::buildInputColumn()
{
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("invoice.form"));
    m_inputColumn = stacked(form, 10, QMargins(0, 0, 8, 8));
    QVBoxLayout* col = m_inputColumn;

    if (m_state.readOnly()) {
        auto* lock = new QFrame(form);
        lock->setObjectName(QStringLiteral("invoice.lock"));
        // The object names contain dots, which a style sheet would read as the start of a class,
        // so the selector escapes them. Naming the frame keeps the border off the labels inside.
        lock->setStyleSheet(QStringLiteral("QFrame#invoice\\.lock { background: %1; border: 1px solid %2; "
                                           "border-radius: 8px; }")
                                .arg(css(editorOrange.withAlpha(0.08)), css(editorOrange.withAlpha(0.45))));
        auto* row = new QHBoxLayout(lock);
        row->setContentsMargins(12, 10, 12, 10);
        auto* icon = new QLabel(lock);
        icon->setPixmap(ZarnIcons::pixmap(QStringLiteral("lock"), 20, editorOrange.toQColor(), devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new QLabel(QStringLiteral("Revisionssicher gesperrt: Nach der Freigabe können Prüfdaten nicht "
                                               "mehr verändert werden. Zahlungen und neue Dokumentversionen bleiben "
                                               "separat möglich."),
                                lock);
        text->setObjectName(QStringLiteral("invoice.lock.text"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("font-weight: 700; background: transparent; border: none;"));
        row->addWidget(text, 1);
        col->addWidget(lock);
    }

    // The fields below the notice: drawn at 82 % and deaf to the pointer when read-only.
    auto* fields = new QWidget(form);
    fields->setObjectName(QStringLiteral("invoice.fields"));
    QVBoxLayout* f = stacked(fields, 10);
    col->addWidget(fields);

    f->addWidget(heading(QStringLiteral("Rechnungsdaten"), fields));
    QLineEdit* number = ZarnForm::lineField(QStringLiteral("invoice.number"), m_state.invoiceNo(), {}, fields);
    // textEdited reports typing only, not texts set by code. The number affects no sum, so it is
    // stored without a refresh.
    connect(number, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state.set(QStringLiteral("invoice.number"), text); });
    QStringList kinds = InvoiceEditorState::kinds();
    // A stored kind that the list does not know is put in front. Otherwise its index would be -1
    // and the field would show no kind at all.
    if (!kinds.contains(m_state.invoiceKind()))
        kinds.prepend(m_state.invoiceKind());
    QComboBox* kind =
        ZarnForm::choiceField(QStringLiteral("invoice.kind"), kinds, int(kinds.indexOf(m_state.invoiceKind())), fields);
    // activated is sent for a choice by the user only, so filling the box and setting its index
    // change nothing in the state.
    connect(kind, &QComboBox::activated, this,
            [this, kind](int) { change(QStringLiteral("invoice.kind"), kind->currentText()); });
    f->addLayout(topRow({{ZarnForm::labelled(QStringLiteral("Rechnungsnummer"), number, fields), 1},
                         {ZarnForm::labelled(QStringLiteral("Rechnungsart"), kind, fields), 1}}));
    f->addLayout(topRow({{dateField(QStringLiteral("invoice.date"), QStringLiteral("Rechnungsdatum"), false), 1},
                         {dateField(QStringLiteral("invoice.due"), QStringLiteral("Fällig am"), true), 1}}));

    auto* contract = new QFrame(fields);
    contract->setObjectName(QStringLiteral("invoice.contractBox"));
    contract->setStyleSheet(QStringLiteral("QFrame#invoice\\.contractBox { border: 1px solid %1; border-radius: 8px; }")
                                .arg(css(zarn().border)));
    QVBoxLayout* box = stacked(contract, 2, QMargins(12, 10, 12, 10));
    QLabel* contractHeading = heading(m_state.contractHeading(), contract, 13);
    contractHeading->setObjectName(QStringLiteral("invoice.contractHeading"));
    box->addWidget(contractHeading);
    for (const InvoiceSummaryLine& line : m_state.contractLines())
        box->addWidget(summaryRow(line, contract));
    f->addWidget(contract);

    f->addWidget(heading(QStringLiteral("Netto-Abrechnung"), fields));
    QWidget* performance = numField(QStringLiteral("invoice.performance"),
                                    QStringLiteral("Leistungsstand netto (kumuliert)"), m_state.performance(), nullptr);
    f->addLayout(
        topRow({{performance, 2},
                {ZarnForm::labelled(QStringLiteral("Nachlassart"),
                                    kindChoice(QStringLiteral("invoice.discountKind"), m_state.discountKind()), fields),
                 1},
                {numField(QStringLiteral("invoice.discount"), QStringLiteral("Nachlass"), m_state.discount(),
                          &m_discountSuffix),
                 1}}));
    QWidget* previous = numField(QStringLiteral("invoice.previous"), QStringLiteral("Freigegebene Vorrechnungen"),
                                 m_state.previous(), nullptr);
    // numField() returns the box around the field, so the field is looked up by its key. It can be
    // read and copied but not edited, as its value is determined automatically.
    previous->findChild<QLineEdit*>(QStringLiteral("invoice.previous"))->setReadOnly(true);
    previous->layout()->addWidget(hint(QStringLiteral("automatisch ermittelt"), previous));
    f->addLayout(topRow(
        {{previous, 1},
         {numField(QStringLiteral("invoice.vat"), QStringLiteral("Umsatzsteuer"), m_state.vat(), nullptr), 1},
         {ZarnForm::labelled(QStringLiteral("Skontoart"),
                             kindChoice(QStringLiteral("invoice.skontoKind"), m_state.skontoKind()), fields),
          1},
         {numField(QStringLiteral("invoice.skonto"), QStringLiteral("Skonto"), m_state.skonto(), &m_skontoSuffix),
          1}}));
    // The empty widget fills the second half, so the date keeps the width of one of two columns.
    f->addLayout(topRow({{dateField(QStringLiteral("invoice.skontoDue"), QStringLiteral("Skontofrist"), true), 1},
                         {new QWidget(fields), 1}}));
    auto* used = new QCheckBox(fields);
    used->setObjectName(QStringLiteral("invoice.skontoUsed"));
    // Set before the connection is made, so showing the stored value does not count as a change.
    used->setChecked(m_state.skontoUsed());
    connect(used, &QCheckBox::toggled, this, [this](bool on) {
        // The state takes texts for all its keys, so a tick travels as "true" or "false".
        change(QStringLiteral("invoice.skontoUsed"), on ? QStringLiteral("true") : QStringLiteral("false"));
    });
    f->addWidget(wrappingCheck(used, QStringLiteral("Skonto tatsächlich genutzt"), fields));
    f->addWidget(hint(QStringLiteral("Nur aktivieren, wenn der Skontoabzug bei der Zahlung wirklich beansprucht wird."),
                      fields));

    auto* deductionHead = new QHBoxLayout;
    deductionHead->addWidget(heading(QStringLiteral("Abzüge & Umlagen"), fields));
    deductionHead->addStretch();
    auto* add = new QToolButton(fields);
    add->setObjectName(QStringLiteral("invoice.addDeduction"));
    add->setText(QStringLiteral("Abzug hinzufügen"));
    add->setToolTip(QStringLiteral("Abzug hinzufügen"));
    add->setIcon(ZarnIcons::icon(QStringLiteral("add"), 16, zarn().accent.toQColor()));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setPopupMode(QToolButton::InstantPopup);
    add->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 14px; padding: 4px 10px; }"
                                      "QToolButton::menu-indicator { image: none; }")
                           .arg(css(zarn().border)));
    auto* menu = new QMenu(add);
    // One menu entry per category; each keeps its own copy of the code that addDeduction() needs.
    for (const InvoiceDeductionCategory& category : InvoiceEditorState::categories())
        menu->addAction(category.label, this, [this, code = category.code] {
            m_state.addDeduction(code);
            // The cards come before the refresh, because refresh() writes the amounts into the
            // labels created here, one per deduction.
            rebuildCards();
            refresh();
        });
    add->setMenu(menu);
    deductionHead->addWidget(add);
    f->addLayout(deductionHead);
    // Shown or hidden by refresh(), depending on whether there are deductions.
    m_emptyHint =
        hint(QStringLiteral("Noch keine Abzüge. Hier können z. B. Baureinigung, Baureklame, Baustrom, "
                            "Bauwasser, Bauversicherung, Haftrücklass oder eigene Umlagen hinterlegt werden."),
             fields);
    m_emptyHint->setObjectName(QStringLiteral("invoice.deductions.empty"));
    f->addWidget(m_emptyHint);
    m_cards = buildDeductionCards();
    f->addWidget(m_cards);

    auto* standard = new QCheckBox(fields);
    standard->setObjectName(QStringLiteral("invoice.asStandard"));
    connect(standard, &QCheckBox::toggled, this, [this](bool on) {
        // Stored without a refresh; the tick takes effect through the save and shows nothing
        // different here.
        m_state.set(QStringLiteral("invoice.asStandard"), on ? QStringLiteral("true") : QStringLiteral("false"));
    });
    f->addWidget(wrappingCheck(
        standard, QStringLiteral("Diese Abzüge als Projektstandard für neue Rechnungen verwenden"), fields));
    f->addWidget(
        hint(QStringLiteral("Prozentsätze und Fixbeträge können später in jeder Rechnung angepasst werden."), fields));

    auto* note = new QPlainTextEdit(m_state.note(), fields);
    note->setObjectName(QStringLiteral("invoice.note"));
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 3 + 16);
    // textChanged also reports texts set by code, but the stored note is already in the field when
    // this is connected, so it does not come back as an edit.
    connect(note, &QPlainTextEdit::textChanged, this,
            [this, note] { m_state.set(QStringLiteral("invoice.note"), note->toPlainText()); });
    f->addWidget(ZarnForm::labelled(QStringLiteral("Prüfvermerk / Notiz"), note, fields));
    col->addStretch(1);
    // Placed after the last field, since it adjusts only what has been added to the form so far.
    narrowable(form);

    // Fading alone would not stop input. The attribute below keeps the mouse out, and taking the
    // focus policy from each child keeps the Tab key from reaching the fields. Cards built later
    // would miss this, but they are rebuilt only through controls inside these same fields.
    if (m_state.readOnly()) {
        auto* faded = new QGraphicsOpacityEffect(fields);
        faded->setOpacity(0.82);
        fields->setGraphicsEffect(faded);
        // The column still scrolls: wheel and drag reach the scroll area behind.
        fields->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget* child : fields->findChildren<QWidget*>())
            child->setFocusPolicy(Qt::NoFocus);
    }
    return form;
}

// Builds caption, right-aligned field and unit in one box without a parent. `suffix` hands out the
// unit label where the unit can change later; null means it stays fixed.
QWidget* InvoiceDetailsEditor::numField(const QString& key, const QString& label, const QString& text, QLabel** suffix)
{
    auto* box = new QWidget;
    QVBoxLayout* column = stacked(box, 4);
    column->addWidget(caption(label, box));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    QLineEdit* field = ZarnForm::lineField(key, text, {}, box);
    field->setAlignment(Qt::AlignRight);
    row->addWidget(field, 1);
    QString unit = ZarnFormat::currency();
    // Three keys have a unit of their own; the others, such as "invoice.performance" or the custom
    // base of a deduction, are amounts in the currency.
    if (key == u"invoice.vat")
        unit = QStringLiteral("%");
    else if (key == u"invoice.discount")
        unit = suffixOf(m_state.discountKind());
    else if (key == u"invoice.skonto")
        unit = suffixOf(m_state.skontoKind());
    auto* unitLabel = new QLabel(unit, box);
    unitLabel->setObjectName(key + QStringLiteral(".suffix"));
    unitLabel->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    row->addWidget(unitLabel);
    column->addLayout(row);
    if (suffix)
        *suffix = unitLabel;
    // The previous invoices are not typed in and so send no edits. The other fields call change()
    // without a rebuild, so the field being typed in survives each key press.
    if (key != u"invoice.previous")
        connect(field, &QLineEdit::textEdited, this, [this, key](const QString& typed) { change(key, typed); });
    return box;
}

// Builds a date button, with a clear button where the date may be missing. Neither text nor
// visibility is set here; refresh() does both from the lists the buttons are added to.
QWidget* InvoiceDetailsEditor::dateField(const QString& key, const QString& label, bool clearable)
{
    auto* box = new QWidget;
    QVBoxLayout* column = stacked(box, 4);
    column->addWidget(caption(label, box));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* button = new QPushButton(box);
    // The key is also the object name, by which refresh() decides which date the button shows.
    button->setObjectName(key);
    button->setProperty("zarnKind", "outlined");
    button->setIcon(ZarnIcons::icon(QStringLiteral("event"), 16, zarn().accent.toQColor()));
    // A push button in a dialog is auto-default, so pressing Enter in a text field could otherwise
    // open the calendar.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, key] { pickDate(key); });
    row->addWidget(button, 1);
    m_dateButtons.append(button);
    if (clearable) {
        auto* clear = new QToolButton(box);
        clear->setObjectName(key + QStringLiteral(".clear"));
        clear->setIcon(ZarnIcons::icon(QStringLiteral("close"), 16, zarn().textMuted.toQColor()));
        clear->setAutoRaise(true);
        // An empty text stands for "no date", the same path as a picked day.
        connect(clear, &QToolButton::clicked, this, [this, key] { change(key, QString()); });
        row->addWidget(clear);
        m_dateClears.append(clear);
    }
    column->addLayout(row);
    return box;
}

QComboBox* InvoiceDetailsEditor::kindChoice(const QString& key, const QString& current)
{
    auto* combo = new QComboBox;
    combo->setObjectName(key);
    // The user sees the label, while the state gets the attached data, "percent" or "fixed".
    combo->addItem(QStringLiteral("Prozent"), QStringLiteral("percent"));
    combo->addItem(QStringLiteral("Fixbetrag"), QStringLiteral("fixed"));
    combo->setCurrentIndex(current == u"fixed" ? 1 : 0);
    // Inside a deduction card the kind alters the caption and unit of the rate, "Satz" in %
    // against "Betrag" in currency, so the cards are rebuilt. Discount and Skonto only need their
    // suffix changed, which refresh() does.
    const bool card = key.startsWith(QLatin1String("invoice.deduction."));
    connect(combo, &QComboBox::activated, this,
            [this, key, combo, card](int) { change(key, combo->currentData().toString(), card); });
    return combo;
}

// Builds one card per deduction from the state, used for the first display and for each rebuild.
// Captions, units and the optional custom base are decided here, so a change to one of them needs
// a new build.
QWidget* InvoiceDetailsEditor::buildDeductionCards()
{
    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("invoice.deductions"));
    QVBoxLayout* column = stacked(cards, 8);
    // Holds exactly the amount labels of the newest cards, in the order of the deductions. Entries
    // left from an earlier build would point to labels that are being deleted.
    m_amounts.clear();
    const QList<InvoiceEditorDeduction>& rows = m_state.deductions();
    for (int i = 0; i < rows.size(); ++i) {
        const InvoiceEditorDeduction& row = rows[i];
        // The position is part of each key. If deduction 0 is removed, the former 1 answers to
        // "invoice.deduction.0.", so removing one means rebuilding all cards and not just taking
        // one out.
        const QString prefix = QStringLiteral("invoice.deduction.%1.").arg(i);
        auto* card = new QFrame(cards);
        card->setObjectName(QStringLiteral("invoice.deduction.%1").arg(i));
        card->setStyleSheet(
            QStringLiteral("QFrame#invoice\\.deduction\\.%1 { border: 1px solid %2; border-radius: 8px; "
                           "background: %3; }")
                .arg(i)
                .arg(css(zarn().border), css(zarn().surface)));
        QVBoxLayout* c = stacked(card, 6, QMargins(10, 8, 10, 8));
        QLineEdit* label = ZarnForm::lineField(prefix + QStringLiteral("label"), row.label, {}, card);
        // The name of a deduction enters no sum, so it is stored without a refresh.
        connect(label, &QLineEdit::textEdited, this,
                [this, key = prefix + QStringLiteral("label")](const QString& text) { m_state.set(key, text); });
        auto* remove = new QToolButton(card);
        remove->setObjectName(prefix + QStringLiteral("remove"));
        remove->setToolTip(QStringLiteral("Abzug entfernen"));
        remove->setIcon(ZarnIcons::icon(QStringLiteral("delete"), 18, editorRed.toQColor()));
        remove->setAutoRaise(true);
        // The index is copied into the handler and stays right, since each add or remove replaces
        // all cards with new ones.
        connect(remove, &QToolButton::clicked, this, [this, i] {
            m_state.removeDeduction(i);
            rebuildCards();
            refresh();
        });
        auto* first = topRow(
            {{ZarnForm::labelled(QStringLiteral("Bezeichnung"), label, card), 3},
             {ZarnForm::labelled(QStringLiteral("Art"), kindChoice(prefix + QStringLiteral("kind"), row.kind), card),
              1}});
        // Added after topRow(), so it keeps its bottom alignment and lines up with the fields
        // instead of the captions.
        first->addWidget(remove, 0, Qt::AlignBottom);
        c->addLayout(first);

        // A fixed deduction is an amount in currency, any other kind a rate in percent; caption
        // and unit both follow from this.
        const bool fixed = row.kind == u"fixed";
        auto* rateBox = new QWidget(card);
        QVBoxLayout* rateColumn = stacked(rateBox, 4);
        rateColumn->addWidget(caption(fixed ? QStringLiteral("Betrag") : QStringLiteral("Satz"), rateBox));
        auto* rateRow = new QHBoxLayout;
        QLineEdit* rate = ZarnForm::lineField(prefix + QStringLiteral("rate"), row.rate, {}, rateBox);
        rate->setAlignment(Qt::AlignRight);
        connect(rate, &QLineEdit::textEdited, this,
                [this, key = prefix + QStringLiteral("rate")](const QString& text) { change(key, text); });
        rateRow->addWidget(rate, 1);
        rateRow->addWidget(new QLabel(fixed ? ZarnFormat::currency() : QStringLiteral("%"), rateBox));
        rateColumn->addLayout(rateRow);

        auto* basis = new QComboBox(card);
        basis->setObjectName(prefix + QStringLiteral("basis"));
        basis->addItem(QStringLiteral("Nach Nachlass"), QStringLiteral("after_discount"));
        basis->addItem(QStringLiteral("Leistungsstand"), QStringLiteral("performance_net"));
        basis->addItem(QStringLiteral("Freier Basisbetrag"), QStringLiteral("custom"));
        // findData() returns -1 for a basis that is not among the three; max() turns that into 0,
        // so the first entry shows instead of an empty box.
        basis->setCurrentIndex(std::max(0, basis->findData(row.basis)));
        connect(basis, &QComboBox::activated, this, [this, basis, key = prefix + QStringLiteral("basis")](int) {
            // Rebuilds the cards, because the field for the custom base exists only while "custom"
            // is chosen.
            change(key, basis->currentData().toString(), true);
        });
        QList<std::pair<QWidget*, int>> second{
            {rateBox, 1}, {ZarnForm::labelled(QStringLiteral("Bemessungsgrundlage"), basis, card), 1}};
        // The third column appears for a custom base only; the other two bases are taken from the
        // invoice's own figures.
        if (row.basis == u"custom") {
            QWidget* free =
                numField(prefix + QStringLiteral("customBase"), QStringLiteral("Freie Basis"), row.customBase, nullptr);
            free->setParent(card);
            second.append({free, 1});
        }
        auto* amountBox = new QWidget(card);
        QVBoxLayout* amountColumn = stacked(amountBox, 2);
        // This local hides the function caption() for the rest of the loop body, so further
        // captions have to be made before it.
        QLabel* caption = hint(QStringLiteral("Abzug"), amountBox);
        caption->setAlignment(Qt::AlignRight);
        amountColumn->addWidget(caption);
        auto* amount = new QLabel(amountBox);
        amount->setObjectName(prefix + QStringLiteral("amount"));
        amount->setAlignment(Qt::AlignRight);
        amount->setStyleSheet(QStringLiteral("font-weight: 700;"));
        amountColumn->addWidget(amount);
        // Appended once per card and left without text; refresh() finds the label by the
        // deduction's index.
        m_amounts.append(amount);
        QHBoxLayout* secondRow = topRow(second);
        secondRow->addWidget(amountBox, 0, Qt::AlignBottom);
        c->addLayout(secondRow);
        column->addWidget(card);
    }
    // Repeated on each build, as fields created after the form was finished have not been adjusted
    // yet.
    narrowable(cards);
    return cards;
}

// The common path for edits. `rebuild` is for choices that alter which fields a card has; typing
// leaves it off, because new cards would take the focus from the field in use.
void InvoiceDetailsEditor::change(const QString& key, const QString& text, bool rebuild)
{
    m_state.set(key, text);
    if (rebuild)
        rebuildCards();
    refresh();
}

// Opens the calendar at the stored date. A missing Skonto deadline starts at the due date and, if
// that is missing too, at the invoice date, which also serves a missing due date.
void InvoiceDetailsEditor::pickDate(const QString& key)
{
    std::optional<ZarnDateTime> initial;
    if (key == u"invoice.due")
        initial = m_state.dueDate();
    else if (key == u"invoice.skontoDue")
        initial = m_state.skontoDueDate() ? m_state.skontoDueDate() : m_state.dueDate();
    else
        initial = m_state.invoiceDate();
    if (!initial)
        initial = m_state.invoiceDate();
    // The editor may be deleted while the picker is open, so it is checked before the result is
    // used.
    const QPointer<InvoiceDetailsEditor> self(this);
    const std::optional<QDate> day =
        ZarnDatePickers::instance()->pickDate({this, QString(), initial->date(), firstDay, lastDay});
    // No day means the picker was cancelled, and the date stays as it was.
    if (!day || !self)
        return;
    // The state takes dates as text in this form, the same way it takes typed values.
    change(key, day->toString(QStringLiteral("dd.MM.yyyy")));
}

void InvoiceDetailsEditor::rebuildCards()
{
    // The new cards are put in the old ones' place in the layout. The old widget is detached only
    // after that, as the layout is reached through its parent. Callers follow up with refresh(),
    // since the new amount labels are empty.
    QWidget* old = m_cards;
    m_cards = buildDeductionCards();
    // The old cards may be the sender of the change: they go once the event has ended.
    old->parentWidget()->layout()->replaceWidget(old, m_cards);
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

// Writes into the widgets what follows from the state. It can be called repeatedly, and it leaves
// the text fields alone, so the cursor stays put while typing.
void InvoiceDetailsEditor::refresh()
{
    if (m_discountSuffix)
        m_discountSuffix->setText(suffixOf(m_state.discountKind()));
    if (m_skontoSuffix)
        m_skontoSuffix->setText(suffixOf(m_state.skontoKind()));
    for (QPushButton* button : m_dateButtons) {
        const QString& key = button->objectName();
        // Two names are compared and the third case is the Skonto deadline; another date field
        // would need a branch of its own here and in pickDate().
        button->setText(key == u"invoice.date"  ? ZarnFormat::date(m_state.invoiceDate())
                        : key == u"invoice.due" ? dateButtonText(m_state.dueDate())
                                                : dateButtonText(m_state.skontoDueDate()));
    }
    // A clear button shows only when its date is set and the invoice can still be edited.
    for (QToolButton* clear : m_dateClears)
        clear->setVisible(!m_state.readOnly() &&
                          (clear->objectName() == u"invoice.due.clear" ? m_state.dueDate().has_value()
                                                                       : m_state.skontoDueDate().has_value()));
    m_emptyHint->setVisible(m_state.deductions().isEmpty());
    // Label i belongs to deduction i. This holds because adding and removing rebuild the cards
    // before they call refresh().
    for (int i = 0; i < m_amounts.size(); ++i)
        m_amounts[i]->setText(AvaPageRules::money(m_state.deductionAmount(i)));
    rebuildSummary();
}

QWidget* InvoiceDetailsEditor::buildSummaryPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("invoice.summary"));
    m_summaryColumn = stacked(panel, 6, QMargins(14, 12, 14, 12));
    m_summaryColumn->addWidget(heading(QStringLiteral("Abrechnungsübersicht"), panel));
    // An empty placeholder that marks the spot; rebuildSummary() swaps it for the real lines.
    m_summaryLines = new QWidget(panel);
    m_summaryColumn->addWidget(m_summaryLines);
    m_summaryColumn->addSpacing(8);
    m_summaryColumn->addWidget(heading(QStringLiteral("Hinweis"), panel, 12));
    m_summaryColumn->addWidget(hint(QStringLiteral("Das Controlling verwendet den geprüften Nettobetrag. Der Cashflow "
                                                   "verwendet den Brutto-Zahlbetrag bzw. den tatsächlich bezahlten "
                                                   "Betrag."),
                                    panel));
    m_summaryColumn->addStretch(1);
    return panel;
}

// Builds the lines of the right pane anew on each refresh, including each typed character in an
// amount. The input fields are in the other pane and are not touched.
void InvoiceDetailsEditor::rebuildSummary()
{
    auto* lines = new QWidget;
    lines->setObjectName(QStringLiteral("invoice.summary.lines"));
    QVBoxLayout* column = stacked(lines, 4);
    QFrame* skonto = nullptr;
    QVBoxLayout* skontoColumn = nullptr;
    for (const InvoiceSummaryLine& line : m_state.summary()) {
        QWidget* parent = lines;
        QVBoxLayout* target = column;
        if (line.skontoBox) {
            // The frame is made at the first Skonto line and used for all of them, so it stands
            // where that line came. Plain A, Skonto S1 and S2, plain B appear as A, a frame with
            // S1 and S2, then B.
            if (!skonto) {
                skonto = new QFrame(lines);
                skonto->setObjectName(QStringLiteral("invoice.summary.skonto"));
                skonto->setStyleSheet(
                    QStringLiteral("QFrame#invoice\\.summary\\.skonto { background: %1; border: 1px solid %2; "
                                   "border-radius: 8px; }")
                        .arg(css(editorGreen.withAlpha(0.08)), css(editorGreen.withAlpha(0.4))));
                skontoColumn = stacked(skonto, 2, QMargins(10, 6, 10, 6));
                column->addSpacing(4);
                column->addWidget(skonto);
            }
            parent = skonto;
            target = skontoColumn;
        }
        switch (line.kind) {
        case InvoiceSummaryLine::Kind::rule:
            target->addWidget(ruleLine(parent));
            break;
        case InvoiceSummaryLine::Kind::notice: {
            auto* notice = new QLabel(line.label, parent);
            notice->setObjectName(QStringLiteral("invoice.summary.overBilling"));
            notice->setWordWrap(true);
            notice->setStyleSheet(
                QStringLiteral("color: %1; font-weight: 700; background: %2; border: 1px solid %3; "
                               "border-radius: 8px; padding: 8px;")
                    .arg(css(editorRed), css(editorRed.withAlpha(0.07)), css(editorRed.withAlpha(0.4))));
            target->addWidget(notice);
            break;
        }
        case InvoiceSummaryLine::Kind::caption: {
            auto* caption = new QLabel(line.label, parent);
            caption->setObjectName(QStringLiteral("invoice.summary.skontoDue"));
            caption->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; border: none;").arg(css(editorGreen)));
            target->addWidget(caption);
            break;
        }
        case InvoiceSummaryLine::Kind::line: {
            QWidget* row = summaryRow(line, parent);
            if (line.skontoBox)
                row->setStyleSheet(QStringLiteral("border: none;"));
            target->addWidget(row);
            break;
        }
        }
    }
    // Swapped in place, so heading and hint keep their positions above and below.
    m_summaryColumn->replaceWidget(m_summaryLines, lines);
    // Out of the dialog at once, gone once the event has ended.
    m_summaryLines->hide();
    m_summaryLines->setParent(nullptr);
    m_summaryLines->deleteLater();
    m_summaryLines = lines;
}

void InvoiceDetailsEditor::reject()
{
    // Escape and the window's close button both arrive here and are ignored while a save is
    // running, so the editor is still there to show the outcome.
    if (!m_saving)
        QDialog::reject();
}

// Stores the checked values on a worker. Success closes the editor, failure opens it up again for
// another try with the entries unchanged.
void InvoiceDetailsEditor::save()
{
    // Copied before the job starts, so the worker does not touch the state that belongs to the UI
    // thread.
    const InvoiceEditorSave values = m_state.saveArguments();
    const QString projectId = m_request.projectId;
    // Prevents a second save and a cancel until the first one has ended; the failure path enables
    // both buttons again.
    m_saveButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    m_error->hide();
    m_saving = true;
    ZarnAsync::run(
        this, [projectId, values] { InvoiceEditorStore(ZarnDatabase::instance()).save(projectId, values); },
        [this] {
            // Both flags are set before accept(), because closing runs the handler from edit(),
            // which passes m_saved on to the caller.
            m_saving = false;
            m_saved = true;
            accept();
        },
        [this](std::exception_ptr error) {
            // What was typed stays; the store wrote nothing.
            m_saving = false;
            // The report returns the text for the user, shown here inside the dialog instead of
            // through a callback as in edit().
            m_error->setText(ZarnFailure::report(QStringLiteral("Speichern"), error));
            m_error->show();
            m_saveButton->setEnabled(true);
            m_closeButton->setEnabled(true);
        });
}
