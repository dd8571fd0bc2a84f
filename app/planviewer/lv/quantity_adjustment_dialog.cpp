/*
 * Builds a modal form for one manual correction and turns its fields into a
 * QuantityAdjustmentInput. The constructor creates and fills the widgets, which then hold the
 * typed state until input() reads them; the subtract flag is kept beside them because no widget
 * shows it. ask() ties both together: it creates the dialog, hands it to runModalDialog and passes
 * input() as the reader of the result. The typed text is neither parsed nor checked here.
 */
#include "planviewer/lv/quantity_adjustment_dialog.h"

#include "planviewer/controls/modal_dialog.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QuantityAdjustmentDialog::QuantityAdjustmentDialog(bool subtract, const std::vector<LvPosition>& positions,
                                                   QWidget* parent)
    : QDialog(parent), m_subtract(subtract)
{
    setObjectName(QStringLiteral("quantityAdjustmentDialog"));
    setWindowTitle(subtract ? QStringLiteral("Abzug erfassen") : QStringLiteral("Korrektur erfassen"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(subtract ? QStringLiteral("Abzug Öffnung") : QStringLiteral("Manuelle Korrektur"), this);
    m_name->setObjectName(QStringLiteral("name"));
    m_quantity = new QLineEdit(this);
    m_quantity->setObjectName(QStringLiteral("quantity"));
    m_quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("unit"));
    m_unit->addItems(QuantityAdjustmentInput::units());
    m_lv = new QComboBox(this);
    m_lv->setObjectName(QStringLiteral("lvPosition"));
    // Row 0 carries no id and must stay first, since input() takes an index above 0 to mean a real
    // position.
    m_lv->addItem(QStringLiteral("Keine"));
    for (const LvPosition& p : positions)
        m_lv->addItem(p.number + QLatin1Char(' ') + p.title, p.id);
    m_reason = new QPlainTextEdit(this);
    m_reason->setObjectName(QStringLiteral("reason"));
    // Room for two text lines plus the document margin and the frame at top and bottom: with a
    // line spacing of 16, a margin of 4 and a frame of 1 that is 32 + 8 + 2 = 42 pixels.
    const QFontMetrics metrics(m_reason->font());
    m_reason->setFixedHeight(metrics.lineSpacing() * 2 + 2 * int(m_reason->document()->documentMargin()) +
                             2 * m_reason->frameWidth());
    form->addRow(QStringLiteral("Bezeichnung"), m_name);
    form->addRow(subtract ? QStringLiteral("Abzugsmenge (positiv eingeben)") : QStringLiteral("Menge (+/-)"),
                 m_quantity);
    form->addRow(QStringLiteral("Einheit"), m_unit);
    form->addRow(QStringLiteral("LV-Position"), m_lv);
    form->addRow(QStringLiteral("Begründung / Formel"), m_reason);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    m_apply = new QPushButton(QStringLiteral("Übernehmen"), this);
    m_apply->setObjectName(QStringLiteral("apply"));
    // Without auto-default, Enter in a line edit does not press one of these buttons and close the
    // dialog half filled.
    for (QPushButton* b : {cancel, m_apply}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    m_quantity->setFocus();
}

QuantityAdjustmentInput QuantityAdjustmentDialog::input() const
{
    QuantityAdjustmentInput in;
    // The sign is not applied to the quantity: a deduction typed as "2,5" leaves as the text "2,5"
    // with subtract set.
    in.subtract = m_subtract;
    in.name = m_name->text();
    in.quantityText = m_quantity->text();
    in.unit = m_unit->currentText();
    in.reason = m_reason->toPlainText();
    if (m_lv->currentIndex() > 0)
        in.lvPositionId = m_lv->currentData().toString();
    return in;
}

std::optional<QuantityAdjustmentInput> QuantityAdjustmentDialog::ask(QWidget* context, bool subtract,
                                                                     const std::vector<LvPosition>& positions)
{
    return runModalDialog<QuantityAdjustmentDialog, QuantityAdjustmentInput>(
        new QuantityAdjustmentDialog(subtract, positions, context),
        [](const QuantityAdjustmentDialog& d) { return std::optional(d.input()); });
}
