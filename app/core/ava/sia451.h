#pragma once

#include "core/data/zarn_row.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <utility>

// One line of a position's long text as the file holds it: its block (paragraph) number and text.
struct Sia451TextLine {
    QString block;
    QString text;

    bool operator==(const Sia451TextLine&) const = default;
};

// One position of a chapter, keyed by chapter and six-digit position number.
struct Sia451Entry {
    QString chapter;
    QString position;
    QString shortText;
    // The one character after the line kind of the short text line.
    QString mark;
    QList<Sia451TextLine> lines;
    QString unit;
    // One letter; "W" means the position has no quantity.
    QString quantityKind;
    std::optional<double> quantity;
    std::optional<double> unitPrice;
    // Set only for entries made from LV rows; a file's entries keep their text in `lines`.
    std::optional<QString> longText;
};

struct Sia451Chapter {
    // The three characters of the chapter number as read.
    QString number;
    // Two characters, may be empty.
    QString version;
    QString title;
    QList<Sia451Entry> entries;
};

struct Sia451Condition {
    // Three characters.
    QString code;
    QString label;
    std::optional<double> percent;
    std::optional<double> amount;
};

// A cost plan assignment of a B001 record.
struct Sia451Bkp {
    QString code;
    int level = 0;
    QString text;
};

// A SIA 451 file in memory: built by `Sia451::parse` or, for the writer, by
// `Sia451::chaptersFromRows`.
struct Sia451Document {
    QString title;
    QString sender;
    QList<Sia451Bkp> bkp;
    QList<Sia451Condition> conditions;
    QList<Sia451Chapter> chapters;

    // Every entry of every chapter, chapter by chapter.
    QList<Sia451Entry> entries() const;
    // Whether any entry has a unit price.
    bool hasPrices() const;
    // The last cost plan record's code, a blank and its text, trimmed; empty without one.
    QString bkpLabel() const;
};

// The Swiss bill of quantities text of fixed-column records (columns from 0, column 0 the record
// kind) and its CRBX container. Callers read with `decode` (or `fromCrbx`), `looksLike`, `parse`.
class Sia451 {
public:
    // Strict UTF-8 without a leading byte-order mark; bytes that are no UTF-8 are read as code
    // page 850 instead. Never fails on content.
    static QString decode(const QByteArray& bytes);
    // The decoded SIA 451 entry of a CRBX archive; nothing when it has none. The limits and
    // errors of SafeZip pass through.
    static std::optional<QString> fromCrbx(const QByteArray& bytes);
    // "A" and six digits at the very start, and some line starting with "G" and three digits.
    static bool looksLike(const QString& text);
    // Never fails: lines that cannot be read are skipped.
    static Sia451Document parse(const QString& text);
    // 241 and 312101 -> 241.312.101.
    static QString oz(const QString& chapter, const QString& position);
    // The long text of an entry's text lines: blocks are lines, hyphenated pieces join.
    static QString joinLines(const QList<Sia451TextLine>& lines);

    // Chapter -> version of every "241/12" standing as a whole word; the last one wins.
    static QHash<QString, QString> versionsFrom(const QString& text);
    // The LV node rows (in LV order) as NPK chapters, and the problem texts of what SIA 451
    // cannot express.
    static std::pair<QList<Sia451Chapter>, QStringList> chaptersFromRows(const ZarnRows& rows,
                                                                         const QHash<QString, QString>& versions);

    // A field of implied decimals: optional sign and digits, blanks ignored; nothing else.
    static std::optional<double> _num(QStringView field, int decimals);
    static double _pow10(int exponent);
    // Removes "- " between two lower-case letters (a word split across two title fields).
    static QString _joinWrapped(const QString& text);
    // Whether a lower-cased file extension is one of SIA 451 text: two digits or "e" and a digit,
    // then a letter (01s, e1s), or "451".
    static bool isExtension(const QString& extension);
};
