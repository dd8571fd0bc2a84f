/*
 * Checks what was typed into the damage allocation dialog and fills in the notice letter to the
 * charged company. check() reads the amount through parseAmount(), so both apply the same reading
 * of the text. DamageNoticeDraft::of() copies the charge's fields from the link row and renders
 * the letter with the map built by values(). The notice texts are picked by platform at compile
 * time. Nothing here keeps state.
 */
#include "core/ava/damage_allocation.h"

#include "core/format/zarn_format.h"
#include "core/templates/template_store.h"

#include <cmath>

namespace DamageAllocationRules {

std::optional<double> parseAmount(const QString& text)
{
    QString plain = text;
    // The currency marks go wherever they stand in the text. The match is case-sensitive, so "chf"
    // stays and is left to the number parser.
    plain.remove(QStringLiteral("€"));
    plain.remove(QStringLiteral("CHF"));
    const std::optional<double> value = ZarnFormat::parseNumber(plain);
    // Infinity and NaN count as no number, so a returned amount is finite and can be compared
    // without further tests.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QString check(const DamageAllocationForm& form)
{
    // Two ids that are both still empty are equal as well, so a form without any choice stops here
    // first.
    if (form.claimContractId == form.chargeContractId)
        return QStringLiteral("Geschädigte Firma und Verursacher müssen verschieden sein.");
    const std::optional<double> amount = parseAmount(form.amountText);
    // parseAmount() sets no lower bound, so zero and negative amounts are turned away here.
    if (!amount || !(*amount > 0))
        return QStringLiteral("Bitte einen Betrag größer als 0 eingeben.");
    if (form.title.trimmed().isEmpty() || form.cause.trimmed().isEmpty())
        return QStringLiteral("Bezeichnung und Schadensursache ausfüllen.");
    if (!form.costPosition)
        return QStringLiteral("Bitte eine Kostenposition zuordnen.");
    return {};
}

QString noticeOption()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Verursacher informieren: Mitteilung als PDF und E-Mail-Entwurf in Outlook");
#else
    return QStringLiteral("Verursacher informieren: Mitteilung als PDF und E-Mail-Entwurf im E-Mail-Programm");
#endif
}

QString noticeHint()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ZARNOVA erstellt das Schreiben als PDF und öffnet einen E-Mail-Entwurf mit Anhang in "
                          "Outlook. Gesendet wird erst, wenn du in Outlook auf „Senden“ klickst – danach hier als "
                          "versendet markieren.");
#else
    return QStringLiteral("ZARNOVA erstellt das Schreiben als PDF und öffnet einen E-Mail-Entwurf mit Anhang im "
                          "E-Mail-Programm. Gesendet wird erst, wenn du dort auf „Senden“ klickst – danach hier als "
                          "versendet markieren.");
#endif
}

QString noticeWrittenSnack()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Mitteilung erstellt und protokolliert – der E-Mail-Entwurf öffnet sich in Outlook.");
#else
    return QStringLiteral("Mitteilung erstellt und protokolliert – der E-Mail-Entwurf öffnet sich im E-Mail-Programm.");
#endif
}

} // namespace DamageAllocationRules

QHash<QString, QString> DamageNoticeDraft::values(const ZarnRow& link, const DamageProject& project,
                                                  const QString& sender)
{
    // A link without an amount is written as 0, and abs() below drops the sign, so -250 and 250
    // give the same letter text.
    const std::optional<double> claimed = link.optReal(QStringLiteral("claim_amount"));
    return {
        {QStringLiteral("Projektnummer"), project.number},
        {QStringLiteral("Projekt"), project.name},
        {QStringLiteral("Schadensursache"), link.text(QStringLiteral("cause"))},
        {QStringLiteral("Geschädigte Firma"), link.text(QStringLiteral("claim_company"))},
        {QStringLiteral("Nachtrag"), link.text(QStringLiteral("claim_code"))},
        {QStringLiteral("Betrag"), ZarnFormat::money(std::abs(claimed.value_or(0)))},
        {QStringLiteral("Belastung"), link.text(QStringLiteral("charge_code"))},
        {QStringLiteral("Absender"), sender},
    };
}

DamageNoticeDraft DamageNoticeDraft::of(const ZarnRow& link, const DamageProject& project, const QString& sender,
                                        const QString& letterTemplate)
{
    DamageNoticeDraft draft;
    draft.chargeId = link.text(QStringLiteral("charge_change_id"));
    draft.chargeCode = link.text(QStringLiteral("charge_code"));
    draft.recipient = link.text(QStringLiteral("charge_company"));
    draft.email = link.text(QStringLiteral("charge_email"));
    // One arg() call fills all three places in a single pass, so a project name that contains "%3"
    // is kept as it is.
    draft.subject =
        QStringLiteral("Mitteilung Kostenbelastung – %1 %2 – %3").arg(project.number, project.name, draft.chargeCode);
    draft.body = TemplateStore::render(letterTemplate, values(link, project, sender));
    return draft;
}
