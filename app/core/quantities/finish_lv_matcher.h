#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The four finish surfaces of a room; the floor finish also serves for the skirting.
enum class RoomSurface { floor, skirting, wall, ceiling };

namespace RoomSurfaces {

inline constexpr std::array<RoomSurface, 4> all{RoomSurface::floor, RoomSurface::skirting, RoomSurface::wall,
                                                RoomSurface::ceiling};
// "Boden", "Sockel", "Wand", "Decke".
QString label(RoomSurface surface);
// The room metric that measures the surface ("floorArea", "netSkirting", "netWallArea", "ceilingArea").
QString metric(RoomSurface surface);
// "m²", or "m" for the skirting.
QString unit(RoomSurface surface);
// The value's own name ("floor", "skirting", "wall", "ceiling").
QString name(RoomSurface surface);
std::optional<RoomSurface> fromName(const QString& name);

} // namespace RoomSurfaces

// One LV position offered to the matcher; text is its title, a blank and its long text.
struct FinishLvCandidate {
    QString id;
    QString number;
    QString text;
    QString unit;

    bool operator==(const FinishLvCandidate&) const = default;
};

struct FinishLvMatch {
    FinishLvCandidate candidate;
    int score = 0;
    // The finish text's words the candidate matched, in the finish text's order.
    QStringList matchedWords;
};

// Proposes LV positions for a room finish text by shared words, synonyms and surface words.
class FinishLvMatcher {
public:
    // The fitting candidates of the surface's unit, best first; empty when nothing fits.
    static QList<FinishLvMatch> rank(RoomSurface surface, const QString& finish,
                                     const QList<FinishLvCandidate>& candidates);
    // True when the text says there is no finish ("ohne", "–", "kein Ausbau …").
    static bool isNone(const QString& finish);

private:
    // Lower case with umlauts, "ß" and "²" written out in ASCII.
    static QString _fold(const QString& text);
    // The folded text's words of at least 2 characters, without stop words and bare numbers.
    static QStringList _words(const QString& text);
    static bool _hit(const QString& word, const QStringList& candidateWords);
};
