/*
 * Shows a modal dialog for creating or editing an LV position and hands the result back as a form.
 * The dialog works on its own copy, m_form: choosing a trade, service or rule updates that copy,
 * and rebuild() then writes it back to the widgets, since one choice can change other fields.
 * Number and title are typed freely and are collected by form(), though the title is also copied
 * into m_form before each choice. The static ask() wraps the whole sequence for callers.
 */
#include "planviewer/lv/lv_position_dialog.h"

#include "planviewer/controls/modal_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each entry shows its label and carries its id as item data; select() and chosen() rely on that
// to work with ids instead of positions.
QComboBox* choice(const char* name, const QList<LvPositionForm::Choice>& entries, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    for (const auto& [id, label] : entries)
        box->addItem(label, id);
    return box;
}

// A value outside the entries shows as no selection.
void select(QComboBox* box, const std::optional<QString>& id)
{
    box->setCurrentIndex(id ? box->findData(*id) : -1);
}

// The counterpart of select(): index -1 becomes an empty optional, so "nothing chosen" stays
// distinct from an empty id.
std::optional<QString> chosen(const QComboBox* box)
{
    return box->currentIndex() < 0 ? std::nullopt : std::optional(box->currentData().toString());
}

} // namespace

LvPositionDialog::LvPositionDialog(const LvPositionForm& start, QWidget* parent) : QDialog(parent), m_form(start)
{
    const bool create = start.mode == LvPositionForm::Mode::create;
    setObjectName(QStringLiteral("lvPositionDialog"));
    setWindowTitle(create ? QStringLiteral("LV-Position anlegen") : QStringLiteral("LV-Position bearbeiten"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    m_number = new QLineEdit(start.number, this);
    m_number->setObjectName(QStringLiteral("number"));
    if (create)
        m_number->setPlaceholderText(QStringLiteral("z. B. 01.01"));
    m_title = new QLineEdit(start.title, this);
    m_title->setObjectName(QStringLiteral("title"));
    m_trade = choice("trade", LvPositionForm::tradeChoices(), this);
    m_trade->setPlaceholderText(QStringLiteral("Gewerk auswählen"));
    // Created without entries because they depend on the trade; rebuild() fills them in.
    m_service = choice("service", {}, this);
    m_rule = choice("rule", LvPositionForm::ruleChoices(), this);
    m_unit = new QLineEdit(this);
    m_unit->setObjectName(QStringLiteral("unit"));
    // The unit comes from m_form through rebuild(), and form() does not read this field back, so
    // typing here would have no effect.
    m_unit->setReadOnly(true);
    fields->addRow(QStringLiteral("Position"), m_number);
    fields->addRow(QStringLiteral("Bezeichnung"), m_title);
    fields->addRow(QStringLiteral("ZARNOVA-Gewerk"), m_trade);
    fields->addRow(QStringLiteral("Leistungsdefinition"), m_service);
    fields->addRow(QStringLiteral("Messregel"), m_rule);
    fields->addRow(QStringLiteral("Einheit"), m_unit);
    layout->addLayout(fields);
    if (create) {
        m_info = new QLabel(QStringLiteral("Projektstandard: ") + start.projectStandardSummary +
                                QStringLiteral("\nNationale Katalogcodes werden später als Referenzen an diese "
                                               "neutrale ZARNOVA-Position angebunden."),
                            this);
        m_info->setObjectName(QStringLiteral("info"));
        m_info->setWordWrap(true);
        layout->addWidget(m_info);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    m_confirm = new QPushButton(create ? QStringLiteral("Anlegen") : QStringLiteral("Speichern"), this);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    for (QPushButton* b : {cancel, m_confirm}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and pressing Enter in a
        // text field would then trigger one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);

    // The typed title goes into the form before a choice, which may fill a blank one.
    connect(m_trade, &QComboBox::activated, this, [this] {
        m_form.title = m_title->text();
        // The signal used here fires on a choice by the user, not when rebuild() sets the index,
        // so the update does not loop.
        m_form.chooseTrade(chosen(m_trade));
        rebuild();
    });
    connect(m_service, &QComboBox::activated, this, [this] {
        m_form.title = m_title->text();
        m_form.chooseService(chosen(m_service));
        rebuild();
    });
    connect(m_rule, &QComboBox::activated, this, [this] {
        m_form.title = m_title->text();
        // chooseRule() is given a plain id, so an empty selection is skipped; the other two
        // choices pass the optional on as it is.
        if (const std::optional<QString> id = chosen(m_rule))
            m_form.chooseRule(*id);
        rebuild();
    });
    // Brings the starting form into the boxes and the unit field, which have not been given its
    // values so far.
    rebuild();
    m_title->setFocus();
}

// Writes m_form to the widgets, apart from the number, which no choice here passes on to the form.
// A call that arrives while one is running returns at once.
void LvPositionDialog::rebuild()
{
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    select(m_trade, m_form.tradeId);
    // The services belong to the chosen trade, so the list is built afresh. Clearing it loses the
    // selection, which is set again from the form below.
    m_service->clear();
    for (const auto& [id, label] : m_form.serviceChoices())
        m_service->addItem(label, id);
    m_service->setEnabled(m_form.tradeId.has_value());
    m_service->setPlaceholderText(m_form.tradeId ? QStringLiteral("Optional Leistung auswählen")
                                                 : QStringLiteral("Zuerst Gewerk auswählen"));
    select(m_service, m_form.serviceDefinitionId);
    select(m_rule, m_form.measurementRuleId);
    m_unit->setText(m_form.unit);
    // setText() moves the cursor to the end and drops the undo history, so the field is left alone
    // if the title is unchanged.
    if (m_title->text() != m_form.title)
        m_title->setText(m_form.title);
    m_rebuilding = false;
}

// Number and title are read from the fields, because typing alone does not update m_form; the
// other values are already current there. The result is a copy and the dialog's own form stays as
// it is.
LvPositionForm LvPositionDialog::form() const
{
    LvPositionForm form = m_form;
    form.number = m_number->text();
    form.title = m_title->text();
    return form;
}

std::optional<LvPositionForm> LvPositionDialog::ask(QWidget* context, const LvPositionForm& start)
{
    // The function passed in builds the result from the dialog's fields through form(), so the
    // caller's start form is left unchanged.
    return runModalDialog<LvPositionDialog, LvPositionForm>(
        new LvPositionDialog(start, context), [](const LvPositionDialog& d) { return std::optional(d.form()); });
}
