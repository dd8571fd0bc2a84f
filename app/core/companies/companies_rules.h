#pragma once

#include "core/domain/company_directory.h"
#include "core/plans/participant_finder.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The rules of the companies page that need no window: search, cell texts, the add dialog's
// suggestions and the choice of firms from the plans' title blocks.
namespace CompaniesRules {

// The add dialog offers at most this many firms.
inline constexpr int maxSuggestions = 12;
// Cell texts from this length carry a tooltip with the whole text.
inline constexpr int tooltipFrom = 25;
inline constexpr int tooltipDelayMs = 500;
// From this width of its own the header keeps its actions beside the title.
inline constexpr int wideHeaderFrom = 1100;

// The query trimmed and in lower case; empty matches everything, else one of the texts must
// contain it in lower case.
bool matches(const QString& search, const QStringList& texts);
// The texts of a row once in lower case, for many searches over the same list: matches() gives
// the same answer as keyMatches(query(search), searchKey(texts)).
QString searchKey(const QStringList& texts);
QString query(const QString& search);
bool keyMatches(const QString& query, const QString& key);
bool wantsTooltip(const QString& text);

// "<code> · <name>", or the name alone without a code; empty without a trade.
QString tradeText(const Trade& trade);
QString tradeText(const std::optional<Trade>& trade);
// "Eigenes" or "ZARNOVA-Katalog".
QString origin(const Trade& trade);
// The participation's phone and e-mail, each falling back to the firm's, joined with " · ".
QString contactText(const ProjectCompany& participant);

// What each view searches.
QStringList participantTexts(const ProjectCompany& participant);
QStringList companyTexts(const Company& company);
QStringList tradeTexts(const Trade& trade);

// The header's figures line over the unfiltered lists.
QString figures(const QString& projectNumber, const QString& projectName, int participants, int companies, int trades);

// The seven roles in the order of the drop-down.
const QList<ProjectCompanyRole>& roles();
// The four roles of a title-block candidate, in the finder's order.
const QList<ParticipantRole>& candidateRoles();
ProjectCompanyRole projectRole(ParticipantRole role);

// The address book names (in the loaded order) that contain the trimmed input in any case, at
// most 12; none for a blank input.
QStringList addSuggestions(const QStringList& names, const QString& input);
QStringList namesOf(const QList<Company>& companies);

// The folded names of the firms already in the project.
QSet<QString> existingKeys(const QList<ProjectCompany>& participants);
// The candidates not yet in the project, of the clients only the first in the list.
QSet<QString> initialSelection(const QList<ParticipantCandidate>& candidates, const QSet<QString>& existing);
// "<code> <trade>" trimmed, or empty without a trade name.
QString candidateTrade(const ParticipantCandidate& candidate);
QString candidateSubtitle(const ParticipantCandidate& candidate, bool inProject);
QString progressText(int done, int total);
// "<k> Firmen aus den Planköpfen übernommen[ · Bauherr: <Name>]."
QString appliedNotice(int count, const QString& client);
QString importNotice(int count);

} // namespace CompaniesRules
