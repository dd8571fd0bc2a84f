#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One article of the built-in manual: a header block between two "---" lines, then markdown.
struct HelpArticle {
    QString id;
    QString title;
    QString chapter;
    QStringList keywords;
    int order = 999;
    QString body;
    QString video;

    // Throws ZarnError "Handbuch-Artikel ohne Kopfdaten", "Kopfdaten nicht abgeschlossen" or
    // "Handbuch-Artikel ohne id".
    static HelpArticle parse(const QString& text);
};

// One search result; `snippet` is plain text of at most 159 characters.
struct HelpHit {
    HelpArticle article;
    int score = 0;
    QString snippet;
};

// The manual's articles, sorted by order and then by title in code-unit order.
class HelpLibrary {
public:
    explicit HelpLibrary(QList<HelpArticle> articles);

    // The 46 articles shipped with the program, read once at the first use.
    static const HelpLibrary& builtIn();
    // The raw texts of the shipped articles, by file name without ".md".
    static QList<std::pair<QString, QString>> builtInTexts();

    std::optional<HelpArticle> byId(const QString& id) const;
    QList<HelpArticle> ofChapter(const QString& chapter) const;
    // The fixed chapters in use, in their order, then any other chapter in code-unit order.
    QStringList chapters() const;
    // All words (2 characters or more) must be found; best first, equal scores by order.
    QList<HelpHit> search(const QString& query) const;

    // The visible text of one markdown line.
    static QString plain(const QString& line);
    static QString fold(const QString& text);
    static const QStringList& chapterOrder();

    QList<HelpArticle> articles;

private:
    static QString snippetOf(const QString& body, const QStringList& words);
};
