#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

// The ordinal-number mask of an LV: digits of each heading level (outermost first), of the
// position number, index letters, and the step between position numbers. Two masks are the same
// when their text forms are.
class OzMask {
public:
    // The default mask 1122PPPP/10.
    OzMask();
    OzMask(QList<int> levels, int positionDigits, bool indexLetters, int step);

    // Never fails: a text that is no mask gives the default mask.
    static OzMask parse(const std::optional<QString>& text);
    static const OzMask& defaultMask();
    // The named masks in the order the user picks from; norm profiles name them so.
    static const QList<std::pair<QString, OzMask>>& presets();

    const QList<int>& levels() const { return m_levels; }
    int positionDigits() const { return m_positionDigits; }
    bool indexLetters() const { return m_indexLetters; }
    int step() const { return m_step; }

    // Text form "1122PPPP/10"; readable form "11.22.PPPP".
    QString text() const;
    QString display() const;
    int headingLevels() const { return int(m_levels.size()); }
    // One heading level of 3 digits and 6 position digits: numbers are written chapter.ppp.ppp.
    bool npk() const;

    // The counters padded to their levels' widths, joined with "."; counters beyond the mask's
    // levels are dropped, longer values are not cut.
    QString formatHeading(const QList<int>& counters) const;
    QString format(const QList<int>& counters, qint64 number, const std::optional<QString>& indexLetter = {}) const;
    QString example() const;
    // The parts of a number: at its separators (".", white space, "/", "-"), else cut by the
    // mask's widths with what is left over on the last part.
    QStringList split(const QString& text) const;

    bool operator==(const OzMask& other) const { return text() == other.text(); }
    bool operator!=(const OzMask& other) const { return !(*this == other); }

private:
    QList<int> m_levels;
    int m_positionDigits;
    bool m_indexLetters;
    int m_step;
};
