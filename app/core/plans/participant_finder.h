#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The first-page texts of up to three PDF files of one plan sub-folder.
struct PlanFolderText {
    // Relative to the project's plan root, segments joined by "/" or "\".
    QString folder;
    // One text per file.
    QStringList texts;
};

// In the order the candidates are listed.
enum class ParticipantRole { client, authority, planner, contractor };

// A firm or public body proposed as a project participant.
struct ParticipantCandidate {
    QString name;
    ParticipantRole role = ParticipantRole::contractor;
    // From the folder name ("211"), or empty.
    QString tradeCode;
    QString trade;
    // Lower case, or empty.
    QString email;
    // In the order found, each once.
    QStringList folders;
    // Each written variant of the name and how often it was added, in the order first added.
    QList<std::pair<QString, int>> nameCounts;
};

// A firm or body named on one title block line; label is the text before a leading colon.
struct ParticipantLine {
    QString label;
    QString name;
    bool operator==(const ParticipantLine&) const = default;
};

// Proposes clients, authorities, planners and contractors from the title block texts of a
// project's plans; reading the PDFs is the caller's work.
class ParticipantFinder {
public:
    // Ordered: clients (those found in more folders first), authorities, planners, contractors;
    // within a role by trade code, then name.
    static QList<ParticipantCandidate> find(const QList<PlanFolderText>& folders);
    static std::optional<ParticipantLine> lineCandidate(const QString& line);
    // (code, name) of the first path segment naming a trade ("211 Baumeister Hochbau"); both
    // empty when none does.
    static std::pair<QString, QString> tradeOf(const QString& folder);
    // Lower case, umlauts spelt out, only a–z and 0–9 kept.
    static QString fold(const QString& text);
    // The folded words sorted: word order, case, umlauts and punctuation do not change it.
    static QString wordKey(const QString& name);
    // "Bauherr", "Behörde", "Planer", "Ausführende Firma".
    static QString roleLabel(ParticipantRole role);
};
