#pragma once

#include "core/format/zarn_json.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A run of characters with one style; text is never empty and holds no line break.
struct RichSpan {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // ARGB; none for the renderer's default text colour.
    std::optional<QRgb> color;
    // Points; none for the base size.
    std::optional<double> size;
    // None for the base font.
    std::optional<QString> font;

    bool operator==(const RichSpan&) const = default;
};

// One printable line; no spans for an empty line.
struct RichLine {
    QList<RichSpan> spans;
    int header = 0;
    // "ordered", "bullet" or whatever else the attribute held; empty for no list.
    QString list;
    QString align = QStringLiteral("left");
    int indent = 0;

    bool operator==(const RichLine&) const = default;
};

// The formatted form of a text template: insert operations with attributes (a rich-text
// delta) and a base font and size. Immutable.
class RichTemplate {
public:
    // Each operation is an object with "insert" and optional "attributes"; other keys are kept.
    explicit RichTemplate(std::vector<ordered_json> delta, QString font = QStringLiteral("Inter"), double size = 10);

    // One unformatted insert; CR LF become LF and the text ends with exactly the LF it needs.
    static RichTemplate fromPlain(const QString& text, const QString& font = QStringLiteral("Inter"), double size = 10);
    // The template of a rich template file; none for anything that is not one.
    static std::optional<RichTemplate> tryParse(const QString& json);

    const std::vector<ordered_json>& delta() const { return m_delta; }
    const QString& font() const { return m_font; }
    double size() const { return m_size; }

    // The file's object: "format", "schrift", "groesse", "delta".
    ordered_json toJson() const;
    // toJson as text with the two-blank indent.
    QString encode() const;

    // The texts of all inserts without the final line break.
    QString plainText() const;
    // False when printing plainText loses nothing.
    bool isFormatted() const;
    // The base font, then every span's font in reading order, each once, as written.
    QStringList fonts() const;
    QList<RichLine> lines() const;
    // The style that an operation's attributes give its characters (the span without text) and
    // the line it ends, by the rules of lines().
    static RichSpan spanStyle(const ordered_json& attributes, double baseSize);
    static RichLine lineStyle(const ordered_json& attributes);
    // A copy whose text inserts have their placeholders filled (TemplateStore::render), each
    // insert on its own: a placeholder split over two inserts stays. Other operations unchanged.
    RichTemplate render(const QHash<QString, QString>& values) const;
    // A copy without each sentence that holds the placeholder "{name}", for a value that is
    // missing: a sentence runs from the end of the one before (".", "!" or "?" before a blank, or
    // a line break) to its own end mark and the blanks after it, over the inserts of a line.
    // Line breaks and other operations stay.
    RichTemplate withoutSentencesOf(const QString& name) const;

private:
    std::vector<ordered_json> m_delta;
    QString m_font;
    double m_size;
};
