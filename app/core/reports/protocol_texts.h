#pragma once

#include "core/domain/acceptance_data.h"
#include "core/domain/project_protocol.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The texts of the protocols list and of an issue's acceptance entries: which types and states a
// protocol can have, how a card names and describes it, what the filter keeps and which acceptance
// a new one starts from.
namespace ProtocolTexts {

// "Alle": the filter that keeps every protocol.
QString allFilter();
// The eight protocol types, "Jour fixe" first, and the four states, "Entwurf" first.
const QStringList& types();
const QStringList& statuses();

// The title, or the type when the title is empty.
QString label(const ProjectProtocol& protocol);
// Acceptance: kind, date, company and trade when set; else type, date and the trimmed location.
QString subtitle(const ProjectProtocol& protocol);
// The protocols of the type, or all of them for "Alle", in their order.
QList<ProjectProtocol> filtered(const QList<ProjectProtocol>& protocols, const QString& filter);
// "Noch keine Protokolle vorhanden." or "Noch keine <type> vorhanden.".
QString emptyText(const QString& filter);
// The acceptance data of the first acceptance protocol whose payload holds an "acceptance" entry.
std::optional<AcceptanceData> acceptanceTemplate(const QList<ProjectProtocol>& protocols);
// The delete question's text; an acceptance protocol adds that its defects stay.
QString deleteQuestion(const ProjectProtocol& protocol);

// An issue's acceptance entry: "Festgehalten in der Abnahme" (or "Übernahme" under ÖNORM B 2110)
// and "03.02.2025 · Holzbau Gruber · Mit Mängeln · Frist 31.03.2025".
QString recordedIn(const ProjectProtocol& protocol);
QString recordedLine(const ProjectProtocol& protocol);

} // namespace ProtocolTexts
