/*
 * Makes the German texts shown for project protocols and filters lists of them by type. The
 * functions keep no state apart from two constant lists and work on the records handed in.
 * Acceptance protocols are told apart through AcceptanceProtocolRepository, whose dataOf supplies
 * company, trade, result and deadline; other protocols use their plain fields. Filtering compares
 * words exactly, so a filter must be spelled as the stored type is.
 */
#include "core/reports/protocol_texts.h"

#include "core/data/site_records/acceptance_protocol_repository.h"
#include "core/format/zarn_format.h"

namespace {

// All dates in these texts pass through here, so a change of format reaches the subtitle, the
// delete question and the recorded lines together.
QString protocolDay(const ZarnDateTime& day)
{
    return ZarnFormat::date(day);
}

} // namespace

namespace ProtocolTexts {

// Both the visible word and the marker that filtered and emptyText compare with, so no protocol
// type may be called this.
QString allFilter()
{
    return QStringLiteral("Alle");
}

const QStringList& types()
{
    // Built on the first call and then shared; callers get a reference that stays valid.
    static const QStringList list{QStringLiteral("Jour fixe"),
                                  QStringLiteral("Abnahmeprotokoll"),
                                  QStringLiteral("Baubesprechung"),
                                  QStringLiteral("Baustellenbegehung"),
                                  QStringLiteral("Übergabeprotokoll"),
                                  QStringLiteral("Sicherheitsbegehung"),
                                  QStringLiteral("Behinderungs-/Störungsprotokoll"),
                                  QStringLiteral("Besprechungsprotokoll")};
    return list;
}

const QStringList& statuses()
{
    static const QStringList list{QStringLiteral("Entwurf"), QStringLiteral("Offen"), QStringLiteral("Freigegeben"),
                                  QStringLiteral("Abgeschlossen")};
    return list;
}

QString label(const ProjectProtocol& protocol)
{
    // Only a truly empty title falls back to the type; a title of blanks is kept as it is.
    return protocol.title.isEmpty() ? protocol.protocolType : protocol.title;
}

QString subtitle(const ProjectProtocol& protocol)
{
    QStringList parts;
    if (AcceptanceProtocolRepository::isAcceptance(protocol)) {
        const AcceptanceData data = AcceptanceProtocolRepository::dataOf(protocol);
        parts << AcceptanceKindText::label(data.kind, data.basis) << protocolDay(protocol.protocolDate);
        // Tested as stored: a company of blanks still shows.
        if (!data.company.isEmpty())
            parts << data.company;
        if (!data.trade.isEmpty())
            parts << data.trade;
    } else {
        parts << protocol.protocolType << protocolDay(protocol.protocolDate);
        // Trimmed, unlike the company above, so a location of blanks adds no empty part after the
        // last separator.
        const QString location = protocol.location.trimmed();
        if (!location.isEmpty())
            parts << location;
    }
    return parts.join(QStringLiteral(" · "));
}

QList<ProjectProtocol> filtered(const QList<ProjectProtocol>& protocols, const QString& filter)
{
    if (filter == allFilter())
        return protocols;
    // Keeps the order of the input. A type that differs only in case is left out.
    QList<ProjectProtocol> kept;
    for (const ProjectProtocol& protocol : protocols)
        if (protocol.protocolType == filter)
            kept << protocol;
    return kept;
}

QString emptyText(const QString& filter)
{
    if (filter == allFilter())
        return QStringLiteral("Noch keine Protokolle vorhanden.");
    // The filter word is inserted unchanged: "Jour fixe" gives "Noch keine Jour fixe vorhanden."
    return QStringLiteral("Noch keine ") + filter + QStringLiteral(" vorhanden.");
}

std::optional<AcceptanceData> acceptanceTemplate(const QList<ProjectProtocol>& protocols)
{
    // The first match in the given order wins, so the caller's sorting decides which record serves
    // as the template. Acceptance records without an "acceptance" entry in their payload are
    // passed over.
    for (const ProjectProtocol& protocol : protocols)
        if (AcceptanceProtocolRepository::isAcceptance(protocol) && protocol.payload.is_object() &&
            protocol.payload.contains("acceptance"))
            return AcceptanceProtocolRepository::dataOf(protocol);
    return std::nullopt;
}

QString deleteQuestion(const ProjectProtocol& protocol)
{
    QString text = QStringLiteral("„") + label(protocol) + QStringLiteral("“ vom ") +
                   protocolDay(protocol.protocolDate) + QStringLiteral(" wird aus der Liste entfernt.");
    if (AcceptanceProtocolRepository::isAcceptance(protocol))
        text += QStringLiteral("\nDie verbundenen Mängel bleiben bestehen.");
    return text;
}

QString recordedIn(const ProjectProtocol& protocol)
{
    // Does not test isAcceptance, so the caller must pass an acceptance record; the same holds for
    // recordedLine. Every basis other than oenorm reads "Abnahme".
    const AcceptanceData data = AcceptanceProtocolRepository::dataOf(protocol);
    return QStringLiteral("Festgehalten in der ") +
           (data.basis == AcceptanceBasis::oenorm ? QStringLiteral("Übernahme") : QStringLiteral("Abnahme"));
}

QString recordedLine(const ProjectProtocol& protocol)
{
    const AcceptanceData data = AcceptanceProtocolRepository::dataOf(protocol);
    QStringList parts{protocolDay(protocol.protocolDate)};
    if (!data.company.isEmpty())
        parts << data.company;
    parts << AcceptanceResultText::shortLabel(data.result, data.basis);
    // The deadline is optional and adds its part only when set; day and result are always present.
    if (data.defectDeadline)
        parts << QStringLiteral("Frist ") + protocolDay(*data.defectDeadline);
    return parts.join(QStringLiteral(" · "));
}

} // namespace ProtocolTexts
