#pragma once

#include <QString>
#include <optional>

// What a plan file name and its folder say about a plan. No text is null.
struct PlanFileInfo {
    // The key by which plans are matched.
    QString number;
    QString title;
    QString revision;
    QString discipline;
    QString planType;
    // "Haus " and the upper-case house code, or empty.
    QString house;
    QString level;
    QString status;

    bool operator==(const PlanFileInfo&) const = default;
};

// Reads plan numbers, titles, revisions, disciplines, houses, levels and statuses from plan file
// names and folder paths; names of plans, storeys and buildings as keys that ignore spelling
// variants. No state; the patterns are compiled once, on first use.
class PlanFileName {
public:
    // fileName with or without ".pdf"; folderPath relative to the scanned root, segments joined
    // by "\" (used only for the discipline fallback and the status).
    static PlanFileInfo parse(const QString& fileName, const QString& folderPath = {});

    // Lower case without white space, ".", "_", "-" and "/"; long storey and building words
    // shortened ("erdgeschoss" -> "eg", "gebäude" -> "haus", …); a bare "og" is "1og".
    static QString normalizeName(const QString& text);
    // The label of the level word that starts first in the text ("3. UG" -> "3.UG"), or empty.
    static QString levelFromText(const QString& text);
    // "Haus " and the upper-case code of the first house word in the text ("Gebäude b" -> "Haus B"),
    // or empty.
    static QString houseFromText(const QString& text);
    // The level label of a short level code ("o2" -> "2.OG", "KG" -> "UG"); nothing for an unknown code.
    static std::optional<QString> levelForCode(const QString& code);
    // The discipline of the first folder keyword in the lower-cased path, or empty.
    static QString disciplineFromPath(const QString& path);
    // "Freigegeben", "Vorabzug", "Archiv" or "In Bearbeitung".
    static QString statusFromPath(const QString& path);
};
