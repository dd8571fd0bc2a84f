#include "costs/structure/cost_structure_widget_host.h"

#include "core/ava/cost_structure_rules.h"
#include "core/format/zarn_format.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// "Abbrechen" and the confirming button at the bottom right.
QPushButton* buttons(QDialog* dialog, QVBoxLayout* column, const QString& confirm)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    auto* ok = new QPushButton(confirm, dialog);
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    return ok;
}

} // namespace

void CostStructureWidgetHost::snack(const QString& text, int milliseconds)
{
    if (m_snack)
        m_snack(text, milliseconds);
}

void CostStructureWidgetHost::editPrice(const ZarnRow& row, const CostPriceInput& defaults,
                                        std::function<void(std::optional<CostPriceInput>)> answer)
{
    QDialog dialog(m_parent);
    dialog.setWindowTitle(QStringLiteral("Preis speichern · ") + row.text(QStringLiteral("zarn_id")));
    auto* column = new QVBoxLayout(&dialog);
    auto* name = new QLabel(row.text(QStringLiteral("name")), &dialog);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    column->addWidget(name);
    auto* form = new QFormLayout;
    auto* type = new QComboBox(&dialog);
    const std::pair<const char*, const char*> types[] = {{"estimate", "Kalkulation"},
                                                         {"offer", "Angebot"},
                                                         {"contract", "Auftrag / Vergabe"},
                                                         {"actual", "Ist / Abrechnung"}};
    for (const auto& [code, text] : types)
        type->addItem(QString::fromUtf8(text), QString::fromLatin1(code));
    type->setCurrentIndex(type->findData(defaults.priceType));
    auto* date = new QDateEdit(defaults.priceDate.toLocal().date(), &dialog);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date->setDateRange(QDate(2000, 1, 1), QDate(2100, 1, 1));
    auto* supplier = new QLineEdit(defaults.supplier, &dialog);
    auto* quantity = new QLineEdit(defaults.quantity, &dialog);
    quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* unit = new QLineEdit(defaults.unit, &dialog);
    auto* unitPrice = new QLineEdit(defaults.unitPrice, &dialog);
    unitPrice->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto* note = new QPlainTextEdit(defaults.note, &dialog);
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 16);
    form->addRow(QStringLiteral("Preisart"), type);
    form->addRow(QStringLiteral("Preisdatum"), date);
    form->addRow(QStringLiteral("Firma / Anbieter"), supplier);
    form->addRow(QStringLiteral("Menge"), quantity);
    form->addRow(QStringLiteral("Einheit (z. B. m², m, Stk.)"), unit);
    form->addRow(QStringLiteral("Einheitspreis ") + ZarnFormat::currency(), unitPrice);
    form->addRow(QStringLiteral("Notiz / Ausführung / Qualität"), note);
    column->addLayout(form);
    auto* hint = new QLabel(QStringLiteral("Dieser Preis wird dauerhaft an der ZARNOVA-ID gespeichert und kann in "
                                           "späteren Projekten wiederverwendet werden."),
                            &dialog);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #6B7985"));
    column->addWidget(hint);
    buttons(&dialog, column, QStringLiteral("Preis speichern"));
    if (dialog.exec() != QDialog::Accepted) {
        answer(std::nullopt);
        return;
    }
    CostPriceInput input;
    input.priceType = type->currentData().toString();
    const QDate day = date->date();
    input.priceDate = ZarnDateTime::local(day.year(), day.month(), day.day());
    input.supplier = supplier->text();
    input.quantity = quantity->text();
    input.unit = unit->text();
    input.unitPrice = unitPrice->text();
    input.note = note->toPlainText();
    answer(input);
}

void CostStructureWidgetHost::confirmFixing(const QString& code, qint64 count,
                                            std::function<void(std::optional<QString>)> answer)
{
    QDialog dialog(m_parent);
    dialog.setWindowTitle(code + QStringLiteral(" festschreiben"));
    auto* column = new QVBoxLayout(&dialog);
    auto* text = new QLabel(QStringLiteral("Der aktuelle Kalkulationsstand wird als unveränderbare Momentaufnahme "
                                           "gespeichert. Spätere Änderungen erzeugen K02, K03 usw."),
                            &dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* counted =
        new QLabel(QString::number(count) + QStringLiteral(" Kalkulationswerte werden übernommen."), &dialog);
    QFont bold = counted->font();
    bold.setBold(true);
    counted->setFont(bold);
    column->addWidget(counted);
    auto* note = new QPlainTextEdit(&dialog);
    note->setPlaceholderText(QStringLiteral("Notiz zum Stand (optional)"));
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 16);
    column->addWidget(note);
    buttons(&dialog, column, QStringLiteral("🔒 ") + code + QStringLiteral(" festschreiben"));
    if (dialog.exec() != QDialog::Accepted) {
        answer(std::nullopt);
        return;
    }
    answer(note->toPlainText());
}

void CostStructureWidgetHost::showSnapshots(const ZarnRows& snapshots, std::function<void(const QString&)> toAva)
{
    auto* dialog = new QDialog(m_parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Kalkulationsstände"));
    dialog->resize(700, 380);
    auto* column = new QVBoxLayout(dialog);
    if (snapshots.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("Noch kein Kalkulationsstand festgeschrieben."), dialog);
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
    } else {
        auto* scroll = new QScrollArea(dialog);
        scroll->setWidgetResizable(true);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        for (const ZarnRow& snapshot : snapshots) {
            auto* row = new QHBoxLayout;
            const QString code = snapshot.text(QStringLiteral("revision_code"));
            row->addWidget(new QLabel(code.isEmpty() ? QStringLiteral("K") : code, list));
            auto* texts = new QVBoxLayout;
            auto* title = new QLabel(snapshot.text(QStringLiteral("title")), list);
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            texts->addWidget(title);
            const QString note = snapshot.text(QStringLiteral("note"));
            texts->addWidget(new QLabel(CostStructureRules::localDay(snapshot.text(QStringLiteral("fixed_at"))) +
                                            QStringLiteral(" · festgeschrieben") +
                                            (note.isEmpty() ? QString() : QStringLiteral(" · ") + note),
                                        list));
            row->addLayout(texts, 1);
            auto* total = new QLabel(ZarnFormat::money(snapshot.real(QStringLiteral("total_amount"))), list);
            total->setFont(bold);
            row->addWidget(total);
            auto* ava = new QPushButton(QStringLiteral("An AVA"), list);
            const QString id = snapshot.text(QStringLiteral("id"));
            QObject::connect(ava, &QPushButton::clicked, dialog, [dialog, toAva, id] {
                toAva(id);
                dialog->accept();
            });
            row->addWidget(ava);
            rows->addLayout(row);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    auto* close = new QPushButton(QStringLiteral("Schließen"), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignRight);
    dialog->open();
}
