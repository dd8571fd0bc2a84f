/*
 * Gathers everything for one print or plot order in a modal window and hands it over as a draft.
 * The constructor stores the candidates in m_draft and then builds header, candidate list,
 * settings and footer, in that order, because the later parts lean on the earlier ones. Ticks go
 * into m_draft at once through ticked(), which also refreshes the counter and the confirm button.
 * The settings stay in their controls until draft() copies them over a copy of m_draft. Nothing is
 * stored here: the opener listens for accepted and reads draft().
 */
#include "shell/admin/print_order_dialog.h"

#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_form.h"
#include "core/ui/zarn_icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// An ARGB value with the alpha in the top byte, FF for opaque. It is fixed, so the header symbol
// keeps this blue whatever the theme.
constexpr quint32 headerBlue = 0xFF0875D1u;

// The colour is written into the style sheet when the line is made, so the line does not follow a
// later change of the theme by itself.
QFrame* rule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(zarn().border)));
    return line;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 700; letter-spacing: 0.6px; padding: 10px 4px 4px 4px;")
            .arg(css(zarn().textMuted)));
    return label;
}

// A switch line: the caption (and a muted subtitle) with its tick at the end.
QWidget* switchLine(const QString& name, const QString& caption, const QString& subtitle, bool on, QCheckBox** made,
                    QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    // Made without a parent; addLayout() below puts it under the row, which then owns it.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* title = new QLabel(caption, line);
    texts->addWidget(title);
    // An empty subtitle gets no label at all, so that a line without one stays a single text line
    // high.
    if (!subtitle.isEmpty()) {
        auto* small = new QLabel(subtitle, line);
        small->setWordWrap(true);
        small->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(css(zarn().textMuted)));
        texts->addWidget(small);
    }
    row->addLayout(texts, 1);
    auto* tick = new QCheckBox(line);
    tick->setObjectName(name);
    tick->setChecked(on);
    // The tick has no text of its own, so the caption is given to it as the name that screen
    // readers announce.
    tick->setAccessibleName(caption);
    // The buddy links caption and tick for a keyboard mnemonic; a click on the caption does not
    // toggle the tick.
    title->setBuddy(tick);
    row->addWidget(tick, 0, Qt::AlignVCenter);
    *made = tick;
    return line;
}

} // namespace

PrintOrderDialog::PrintOrderDialog(PrintOrderCandidates candidates, QWidget* parent) : QDialog(parent)
{
    // Has to come before the build calls: buildCandidates() makes its rows from m_draft.candidates
    // and buildSettings() takes the first state of the switches from m_draft.
    m_draft.candidates = std::move(candidates);
    setObjectName(QStringLiteral("print.dialog"));
    setWindowTitle(QStringLiteral("Neuen Druck- & Plotauftrag erstellen"));
    // The dialog must therefore live on the heap, and its opener has to read draft() while
    // handling accepted, not afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(rule(this));
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // Only the list stretches, as the settings have a fixed width of 390. At a width of 920 the
    // list gets 920 - 390 - 1 for the divider = 529.
    body->addWidget(buildCandidates(), 1);
    auto* divider = new QFrame(this);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(zarn().border)));
    body->addWidget(divider);
    body->addWidget(buildSettings());
    column->addLayout(body, 1);
    column->addWidget(rule(this));
    column->addWidget(buildFooter());

    QSize size(920, 680);
    // Each side is cut down by itself: with 1366 x 640 available, 920 x 680 becomes 920 x 640.
    // Without a screen the wished size stays.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
    // The empty key changes no tick and only sets the first counter text and button state. It has
    // to come last, since ticked() uses m_counter from buildCandidates() and m_confirm from
    // buildFooter().
    ticked(QString(), false);
}

QWidget* PrintOrderDialog::buildHeader()
{
    auto* header = new QWidget(this);
    header->setFixedHeight(58);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 12, 0);
    row->setSpacing(10);
    auto* symbol = new QLabel(header);
    symbol->setPixmap(
        ZarnIcons::pixmap(QStringLiteral("print"), 24, QColor::fromRgba(headerBlue), devicePixelRatioF()));
    row->addWidget(symbol);
    auto* title = new QLabel(QStringLiteral("Neuen Druck- & Plotauftrag erstellen"), header);
    title->setObjectName(QStringLiteral("print.title"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 15pt; font-weight: 800;").arg(css(zarn().text)));
    row->addWidget(title, 1);
    auto* close = new QToolButton(header);
    close->setObjectName(QStringLiteral("print.close"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Schließen"));
    close->setIcon(ZarnIcons::icon(QStringLiteral("close"), 20, zarn().text.toQColor()));
    // Ends like the cancel button of the footer: reject() closes without accepted, so the opener's
    // handler does not run.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

// One row for a plan or a document alike. The key identifies the entry in the draft's selection,
// while name is only the object name of the tick and the stem of the subtitle's.
QWidget* PrintOrderDialog::candidateRow(const QString& key, const QString& name, const QString& title,
                                        const QString& subtitle, const QString& icon, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(4, 4, 8, 4);
    line->setSpacing(10);
    auto* tick = new QCheckBox(row);
    tick->setObjectName(name);
    tick->setAccessibleName(title);
    // Set before the connection below, so that the first state does not call ticked() while
    // m_confirm is still null; the footer is built after the rows.
    tick->setChecked(m_draft.selection.contains(key));
    // The key is captured by value, because the caller passes a temporary that is gone once the
    // row is built.
    connect(tick, &QCheckBox::toggled, this, [this, key](bool on) { ticked(key, on); });
    line->addWidget(tick, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* main = new QLabel(title, row);
    // Titles come from the data, so they are shown letter for letter and not read as rich text.
    // The subtitle is treated the same way.
    main->setTextFormat(Qt::PlainText);
    main->setStyleSheet(QStringLiteral("font-weight: 600;"));
    auto* sub = new QLabel(subtitle, row);
    sub->setTextFormat(Qt::PlainText);
    // For a plan with the id p1 this gives print.plan.p1.subtitle.
    sub->setObjectName(name + QStringLiteral(".subtitle"));
    sub->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    texts->addWidget(main);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    auto* symbol = new QLabel(row);
    symbol->setPixmap(ZarnIcons::pixmap(icon, 20, zarn().textMuted.toQColor(), devicePixelRatioF()));
    line->addWidget(symbol, 0, Qt::AlignVCenter);
    return row;
}

QWidget* PrintOrderDialog::buildCandidates()
{
    auto* side = new QWidget(this);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* band = new QWidget(side);
    band->setFixedHeight(42);
    band->setStyleSheet(QStringLiteral("background: %1;").arg(css(zarn().surfaceAlt)));
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(20, 0, 20, 0);
    // Stays without text until the constructor's closing call of ticked() fills it.
    m_counter = new QLabel(band);
    m_counter->setObjectName(QStringLiteral("print.counter"));
    m_counter->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 700; letter-spacing: 0.6px;").arg(css(zarn().textMuted)));
    bandRow->addWidget(m_counter);
    column->addWidget(band);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(16, 4, 12, 12);
    rows->setSpacing(2);
    const PrintOrderCandidates& candidates = m_draft.candidates;
    // A group without entries gets no heading either; with both groups empty only the stretch
    // remains in the list.
    if (!candidates.plans.isEmpty()) {
        rows->addWidget(heading(QStringLiteral("PLÄNE"), list));
        for (const PrintPlanCandidate& plan : candidates.plans)
            rows->addWidget(candidateRow(plan.key(), QStringLiteral("print.plan.") + plan.plan.planId, plan.title(),
                                         plan.subtitle(), QStringLiteral("map"), list));
    }
    if (!candidates.documents.isEmpty()) {
        rows->addWidget(heading(QStringLiteral("DOKUMENTE"), list));
        for (const PrintDocumentCandidate& document : candidates.documents)
            rows->addWidget(candidateRow(document.key(), QStringLiteral("print.document.") + document.document.id,
                                         document.title(), document.subtitle(), QStringLiteral("description"), list));
    }
    // Takes up the spare height, so that a short list stays at the top.
    rows->addStretch(1);
    QScrollArea* scroll = ZarnForm::scrollingForm(list, side);
    scroll->setObjectName(QStringLiteral("print.candidates"));
    column->addWidget(scroll, 1);
    return side;
}

QWidget* PrintOrderDialog::buildSettings()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    QStringList copies;
    // The entries run from 1 to 10 without a gap, and draft() relies on this when it turns the
    // index into a number. Another range or step has to be changed there as well.
    for (int n = 1; n <= 10; ++n)
        copies.append(QString::number(n));
    m_copies = ZarnForm::choiceField(QStringLiteral("print.copies"), copies, 0, form);
    // draft() stores the visible text of this field, as it does for the output mode and the scale,
    // so the wording of these lists is also the value in the order.
    m_format = ZarnForm::choiceField(QStringLiteral("print.format"), PrintOrderDraft::paperFormats(), 0, form);
    column->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Exemplare"), m_copies, form), 1},
                                         {ZarnForm::labelled(QStringLiteral("Format"), m_format, form), 1}}));
    m_mode = ZarnForm::choiceField(QStringLiteral("print.mode"), PrintOrderDraft::colorModes(), 0, form);
    m_scale = ZarnForm::choiceField(QStringLiteral("print.scale"), PrintOrderDraft::scaleModes(), 0, form);
    column->addLayout(ZarnForm::formRow({{ZarnForm::labelled(QStringLiteral("Ausgabe"), m_mode, form), 1},
                                         {ZarnForm::labelled(QStringLiteral("Maßstab"), m_scale, form), 1}}));
    // The switches start from the draft's own values. switchLine() returns the whole line and
    // passes the tick back through the pointer, for draft() to read later.
    column->addWidget(switchLine(QStringLiteral("print.fold"), QStringLiteral("Nach DIN falten"), QString(),
                                 m_draft.folded, &m_fold, form));
    column->addWidget(switchLine(QStringLiteral("print.cut"), QStringLiteral("Auf Format schneiden"), QString(),
                                 m_draft.cutToSize, &m_cut, form));
    column->addWidget(switchLine(QStringLiteral("print.markups"), QStringLiteral("Markierungen mitdrucken"),
                                 QStringLiteral("Im Auftrag vermerken; gerenderte Markup-PDF folgt separat."),
                                 m_draft.includeMarkups, &m_markups, form));
    column->addWidget(rule(form));

    QStringList deliveries;
    // Only the labels are shown, and draft() finds the value again by position. The labels must
    // keep the order of deliveryTypes(), without sorting or leaving any out.
    for (const PrintOrderDraft::Choice& choice : PrintOrderDraft::deliveryTypes())
        deliveries.append(choice.label);
    m_delivery = ZarnForm::choiceField(QStringLiteral("print.delivery"), deliveries, 0, form);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Übergabe"), m_delivery, form));
    m_address = ZarnForm::lineField(QStringLiteral("print.address"), QString(), QString(), form);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Lieferadresse"), m_address, form));
    m_date = ZarnForm::lineField(QStringLiteral("print.date"), QString(), QStringLiteral("JJJJ-MM-TT"), form);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Gewünschter Termin"), m_date, form));
    m_provider = ZarnForm::lineField(QStringLiteral("print.provider"), QString(), QString(), form);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Plotterfirma"), m_provider, form));
    m_contact = ZarnForm::lineField(QStringLiteral("print.contact"), QString(), QString(), form);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Kontakt / E-Mail"), m_contact, form));
    m_notes = new QPlainTextEdit(form);
    m_notes->setObjectName(QStringLiteral("print.notes"));
    // The height follows the font: two to four text lines plus 16 pixels. With a line spacing of
    // 18 that is 52 to 88 pixels; longer notes scroll.
    const int lineHeight = m_notes->fontMetrics().lineSpacing();
    m_notes->setMinimumHeight(2 * lineHeight + 16);
    m_notes->setMaximumHeight(4 * lineHeight + 16);
    column->addWidget(ZarnForm::labelled(QStringLiteral("Bemerkung"), m_notes, form));
    column->addStretch(1);

    QScrollArea* scroll = ZarnForm::scrollingForm(form, this);
    scroll->setObjectName(QStringLiteral("print.settings"));
    scroll->setFixedWidth(390);
    return scroll;
}

QWidget* PrintOrderDialog::buildFooter()
{
    auto* footer = new QWidget(this);
    footer->setFixedHeight(58);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(10);
    // Pushes both buttons to the right edge.
    row->addStretch(1);
    QPushButton* cancel = ZarnForm::button(QStringLiteral("print.cancel"), QStringLiteral("Abbrechen"),
                                           QStringLiteral("text"), {}, footer);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    m_confirm = ZarnForm::button(QStringLiteral("print.confirm"), QStringLiteral("Auftrag anlegen"),
                                 QStringLiteral("filled"), QStringLiteral("save"), footer);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Asks the draft again instead of relying on the button being disabled, so accept() is
        // never reached from here with a draft that cannot be confirmed.
        if (m_draft.canConfirm())
            accept();
    });
    row->addWidget(m_confirm);
    return footer;
}

// Every later change of a tick passes through here, which keeps selection, counter and button in
// step. Code that changes the selection elsewhere would have to refresh the other two itself.
void PrintOrderDialog::ticked(const QString& key, bool on)
{
    if (!key.isEmpty())
        m_draft.setTicked(key, on);
    m_counter->setText(m_draft.counterText());
    m_confirm->setEnabled(m_draft.canConfirm());
}

// Reads the label and not the draft, so it returns exactly what the user sees.
QString PrintOrderDialog::counterText() const
{
    return m_counter->text();
}

// Works on a copy, so m_draft keeps only the candidates and ticks, and each call reads the
// controls anew.
PrintOrderDraft PrintOrderDialog::draft() const
{
    PrintOrderDraft draft = m_draft;
    // Index 0 stands for one copy, so index 2, shown as 3, gives 3.
    draft.copies = m_copies->currentIndex() + 1;
    draft.paperFormat = m_format->currentText();
    draft.colorMode = m_mode->currentText();
    draft.scaleMode = m_scale->currentText();
    // Turns the position back into the stored value. value() returns a default-made choice for an
    // index out of range, such as -1 when nothing is selected.
    draft.deliveryType = PrintOrderDraft::deliveryTypes().value(m_delivery->currentIndex()).value;
    draft.folded = m_fold->isChecked();
    draft.cutToSize = m_cut->isChecked();
    draft.includeMarkups = m_markups->isChecked();
    draft.provider = m_provider->text();
    draft.contact = m_contact->text();
    draft.deliveryAddress = m_address->text();
    draft.requestedDate = m_date->text();
    draft.notes = m_notes->toPlainText();
    return draft;
}
