#pragma once

#include <QList>
#include <QString>

// One block of a help article's markdown: "h2", "h3", "ol", "ul", "quote", "img" or "p".
struct HelpBlock {
    QString kind;
    QString text;
    // The number of an "ol" item as written, the path of an "img".
    QString extra;

    QString toString() const { return kind + QLatin1Char(':') + extra + text; }
    bool operator==(const HelpBlock&) const = default;

    // Never fails: what the subset does not know becomes paragraph text.
    static QList<HelpBlock> parse(const QString& markdown);
    // "docs/handbuch/" + the path.
    static QString assetOf(const QString& path);
    // The resource path of a picture, or empty when the path could leave the picture folder
    // (absolute, with a scheme, or with a ".." part).
    static QString resourceOf(const QString& path);
};

// One inline span of a block's text.
struct HelpSpan {
    enum class Kind { plain, bold, code, link };
    Kind kind = Kind::plain;
    QString text;
    QString target;

    // Bold, code and link spans, left to right; they do not nest.
    static QList<HelpSpan> split(const QString& text);
};
