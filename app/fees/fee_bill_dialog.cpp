/*
 * Lets the user enter how far each selected phase of a fee agreement has come and shows what the
 * resulting invoice would bill. The constructor builds the widgets, fills the progress fields with
 * presets and ends with a first update(). After that, each text change and each switch between on
 * account and final goes through update(), which reads the fields, stores the answer of
 * FeeBilling::preview in m_preview and shows it. Creating the invoice is not done here: the dialog
 * closes with accepted, and the opener reads preview() and finalInvoice().
 */
#include "fees/fee_bill_dialog.h"

#include "core/format/zarn_format.h"
#include "core/theme/zarn_color.h"
#include "core/theme/zarn_theme_context.h"
#include "core/ui/zarn_elided_label.h"
#include "fees/fee_time_view.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int billDialogWidth = 620;

} // namespace

// The agreement and the project's invoices are kept as members because each recalculation needs
// them. agreementInvoices serves the presets here and is not kept.
FeeBillDialog::FeeBillDialog(const FeeAgreement& agreement, const ZarnRows& agreementInvoices,
                             const ZarnRows& projectInvoices, QWidget* parent)
    : QDialog(parent), m_agreement(agreement), m_projectInvoices(projectInvoices)
{
    QVBoxLayout* column = feeDialogColumn(this, QStringLiteral("fee.bill"),
                                          QStringLiteral("Rechnung zu ") + agreement.code, billDialogWidth);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(0);
    // A button group is exclusive by default, so checking one of the two buttons unchecks the
    // other.
    auto* group = new QButtonGroup(this);
    m_akonto = new QPushButton(QStringLiteral("Akontorechnung"), this);
    m_akonto->setObjectName(QStringLiteral("fee.bill.akonto"));
    m_finalButton = new QPushButton(QStringLiteral("Schlussrechnung (100 %)"), this);
    m_finalButton->setObjectName(QStringLiteral("fee.bill.final"));
    for (QPushButton* b : {m_akonto, m_finalButton}) {
        b->setCheckable(true);
        // Push buttons in a dialog are auto-default unless told otherwise, so Enter in a progress
        // field could press one of these switches.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 14px; border: 1px solid %1; background: %2; } "
                                        "QPushButton:checked { background: %3; font-weight: 700; }")
                             .arg(css(zarn().border), css(zarn().surface), css(zarn().accentSoft)));
        group->addButton(b);
        switchRow->addWidget(b);
    }
    switchRow->addStretch(1);
    m_akonto->setChecked(true);
    // clicked is not emitted by setChecked(), so setFinal() can check a button without calling
    // itself again.
    connect(m_akonto, &QPushButton::clicked, this, [this] { setFinal(false); });
    connect(m_finalButton, &QPushButton::clicked, this, [this] { setFinal(true); });
    column->addLayout(switchRow);
    auto* note =
        new QLabel(QStringLiteral("Leistungsstand je Phase in % (gesamt, nicht nur seit der letzten Rechnung):"), this);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(css(zarn().textMuted)));
    column->addWidget(note);
    const QMap<QString, QString> presets = FeeBilling::presets(agreement, agreementInvoices);
    for (const FeePhase& phase : agreement.phases) {
        // A phase that is not selected gets no field, so its code is also absent from the texts
        // handed to the preview.
        if (!phase.selected)
            continue;
        auto* row = new QHBoxLayout;
        auto* code = new QLabel(phase.code, this);
        code->setStyleSheet(QStringLiteral("font-weight: 700;"));
        // Each phase is a layout of its own, so fixed widths for code, amount and field are what
        // line the columns up. The name takes the remaining space.
        code->setFixedWidth(40);
        row->addWidget(code);
        row->addWidget(new ZarnElidedLabel(phase.name, this), 1);
        auto* amount = new QLabel(ZarnFormat::money(phase.amount, agreement.currency), this);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        amount->setFixedWidth(110);
        row->addWidget(amount);
        // The preset goes in before textChanged is connected. Otherwise update() would run while
        // the preview labels and m_ok are still null. A phase without a preset starts empty.
        auto* field = new QLineEdit(presets.value(phase.code), this);
        field->setObjectName(QStringLiteral("fee.progress.") + phase.code);
        field->setAlignment(Qt::AlignRight);
        field->setFixedWidth(80);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(field, &QLineEdit::textChanged, this, &FeeBillDialog::update);
        row->addWidget(field);
        row->addWidget(new QLabel(QStringLiteral("%"), this));
        // Phase codes must be unique within the agreement: a second insert under the same code
        // would replace the field that update() reads.
        m_fields.insert(phase.code, field);
        column->addLayout(row);
    }
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    m_earned = new QLabel(this);
    m_earned->setObjectName(QStringLiteral("fee.bill.earned"));
    m_billed = new QLabel(this);
    m_billed->setObjectName(QStringLiteral("fee.bill.billed"));
    m_net = new QLabel(this);
    m_net->setObjectName(QStringLiteral("fee.bill.net"));
    m_net->setStyleSheet(QStringLiteral("font-weight: 700;"));
    // A progress below what was billed is said in a sentence, which may need a second line.
    m_net->setWordWrap(true);
    for (QLabel* l : {m_earned, m_billed, m_net})
        column->addWidget(l);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("fee.bill.cancel"));
    m_ok = buttons->addButton(QStringLiteral("Rechnung erstellen"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("fee.bill.ok"));
    m_ok->setProperty("zarnKind", QStringLiteral("filled"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // One press makes one invoice.
        m_ok->setEnabled(false);
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    update();
}

// Works for a click and for a call from outside, which is why it checks the matching button
// itself. m_final must be set before update(), which reads it.
void FeeBillDialog::setFinal(bool finalInvoice)
{
    m_final = finalInvoice;
    (finalInvoice ? m_finalButton : m_akonto)->setChecked(true);
    update();
}

// Recalculates the preview from the current field texts. It hides QWidget::update(), so a plain
// update() inside this class means this and not a repaint.
void FeeBillDialog::update()
{
    QMap<QString, QString> texts;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        texts.insert(it.key(), it.value()->text());
        // A final invoice locks the fields but leaves their texts alone, so switching back to on
        // account brings the typed percentages back.
        it.value()->setEnabled(!m_final);
    }
    // The raw texts are passed on unparsed, along with the final flag. What they mean, and whether
    // they may be billed, is decided by FeeBilling.
    m_preview = FeeBilling::preview(m_agreement, texts, m_final, m_projectInvoices);
    m_earned->setText(m_preview.earnedLine);
    m_billed->setText(m_preview.billedLine);
    m_net->setText(m_preview.netLine);
    m_ok->setEnabled(m_preview.enabled);
}
