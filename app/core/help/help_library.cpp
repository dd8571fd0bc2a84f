/*
 * Reads manual articles from texts with a header block, keeps them sorted and answers lookups by
 * id, by chapter and by search words. The shipped articles go from the resource folder through the
 * article parser into one shared library, built at its first use. The constructor's sort sets the
 * order in which lookups return articles. Search compares folded text on both sides, so the words
 * handed on for the snippet are already folded.
 */
#include "core/help/help_library.h"

#include "core/assistant/project_question.h"
#include "core/util/zarn_error.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

// The articles live in the static core: their resource must be registered by hand.
static void initHelpArticleResources()
{
    static const bool done = [] {
        // The macro must be used outside any namespace, which is why this function stands before
        // the anonymous one. The static's initialiser runs it once.
        Q_INIT_RESOURCE(help_articles);
        return true;
    }();
    (void)done;
}

namespace {

// Non-overlapping occurrences from the start.
int occurrencesOf(const QString& haystack, const QString& needle)
{
    int count = 0;
    // Goes on behind the match, so "aa" is found twice in "aaaa". The needle must not be empty: it
    // would match at the same place without end. The search passes words of two characters or
    // more.
    for (qsizetype at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace

HelpArticle HelpArticle::parse(const QString& text)
{
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'));
    // Splitting gives at least one line even for an empty text, so there is a first line to test.
    if (lines.first().trimmed() != QLatin1String("---"))
        throw ZarnError(QStringLiteral("Handbuch-Artikel ohne Kopfdaten"));
    qsizetype closing = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).trimmed() == QLatin1String("---")) {
            closing = i;
            break;
        }
    }
    if (closing < 0)
        throw ZarnError(QStringLiteral("Kopfdaten nicht abgeschlossen"));

    QHash<QString, QString> header;
    for (qsizetype i = 1; i < closing; ++i) {
        const QString& line = lines.at(i);
        // Only the first colon separates: "title: Plan: Teil 1" gives the value "Plan: Teil 1".
        // Lines without a colon, or starting with one, are skipped, and a repeated key keeps its
        // last value.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        header.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }

    HelpArticle article;
    article.id = header.value(QStringLiteral("id"));
    if (article.id.isEmpty())
        throw ZarnError(QStringLiteral("Handbuch-Artikel ohne id"));
    const auto title = header.constFind(QStringLiteral("title"));
    // The id stands in only when the key is missing; a title line with nothing after the colon
    // gives an empty title. The chapter below follows the same rule.
    article.title = title == header.cend() ? article.id : *title;
    const auto chapter = header.constFind(QStringLiteral("chapter"));
    article.chapter = chapter == header.cend() ? QStringLiteral("Allgemein") : *chapter;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    article.keywords = header.value(QStringLiteral("keywords")).split(blanks, Qt::SkipEmptyParts);
    bool ok = false;
    const int order = header.value(QStringLiteral("order")).toInt(&ok);
    article.order = ok ? order : 999;
    article.video = header.value(QStringLiteral("video")).trimmed();
    article.body = lines.mid(closing + 1).join(QLatin1Char('\n')).trimmed();
    return article;
}

HelpLibrary::HelpLibrary(QList<HelpArticle> list) : articles(std::move(list))
{
    // Stable, so articles equal in both order and title stay as they were given.
    std::stable_sort(articles.begin(), articles.end(), [](const HelpArticle& a, const HelpArticle& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.title < b.title;
    });
}

QList<std::pair<QString, QString>> HelpLibrary::builtInTexts()
{
    // Must come before the folder is listed, as the listing finds only registered resources.
    initHelpArticleResources();
    QList<std::pair<QString, QString>> texts;
    const QDir folder(QStringLiteral(":/docs/handbuch/artikel"));
    for (const QString& name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        texts.append({name.chopped(3), QString::fromUtf8(file.readAll())});
    }
    return texts;
}

const HelpLibrary& HelpLibrary::builtIn()
{
    // An article that fails to parse throws out of this initialiser. The static then counts as not
    // yet built, and the next call tries again.
    static const HelpLibrary library = [] {
        QList<HelpArticle> list;
        for (const auto& [name, text] : builtInTexts())
            list.append(HelpArticle::parse(text));
        return HelpLibrary(std::move(list));
    }();
    return library;
}

std::optional<HelpArticle> HelpLibrary::byId(const QString& id) const
{
    // With a duplicate id the first article in library order wins.
    for (const HelpArticle& article : articles)
        if (article.id == id)
            return article;
    return std::nullopt;
}

QList<HelpArticle> HelpLibrary::ofChapter(const QString& chapter) const
{
    QList<HelpArticle> found;
    for (const HelpArticle& article : articles)
        if (article.chapter == chapter)
            found.append(article);
    return found;
}

const QStringList& HelpLibrary::chapterOrder()
{
    static const QStringList order = {
        QStringLiteral("Erste Schritte"), QStringLiteral("Projekte"),       QStringLiteral("Pläne"),
        QStringLiteral("Baustelle"),      QStringLiteral("AVA & Kosten"),   QStringLiteral("Termine"),
        QStringLiteral("Modelle / BIM"),  QStringLiteral("Administration"), QStringLiteral("Hilfe & Support")};
    return order;
}

QStringList HelpLibrary::chapters() const
{
    QStringList used;
    for (const HelpArticle& article : articles)
        if (!used.contains(article.chapter))
            used.append(article.chapter);
    QStringList result;
    for (const QString& chapter : chapterOrder())
        if (used.contains(chapter))
            result.append(chapter);
    QStringList others;
    for (const QString& chapter : used)
        if (!chapterOrder().contains(chapter))
            others.append(chapter);
    std::sort(others.begin(), others.end());
    return result + others;
}

QString HelpLibrary::fold(const QString& text)
{
    return ProjectQuestion::fold(text);
}

QString HelpLibrary::plain(const QString& line)
{
    static const QRegularExpression image(QStringLiteral("!\\[[^\\]]*\\]\\([^)]+\\)"));
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)"));
    static const QRegularExpression marker(QStringLiteral("^(?:#{1,6}\\s+|>\\s*|-\\s+|[0-9]+\\.\\s+)"));
    QString text = line;
    // Pictures go before links: the link pattern also fits the bracket part of a picture and would
    // leave "!" and its caption behind. "- Siehe [Pläne](help:plaene)" ends as "Siehe Pläne".
    text.remove(image);
    text.replace(link, QStringLiteral("\\1"));
    text.remove(QLatin1String("**"));
    text.remove(QLatin1Char('`'));
    text.remove(marker);
    return text.trimmed();
}

QString HelpLibrary::snippetOf(const QString& body, const QStringList& words)
{
    QString best;
    QString firstVisible;
    int bestValue = 0;
    for (const QString& line : body.split(QLatin1Char('\n'))) {
        const QString visible = plain(line);
        if (visible.isEmpty())
            continue;
        if (firstVisible.isEmpty())
            firstVisible = visible;
        const QString folded = fold(visible);
        int found = 0;
        for (const QString& word : words)
            if (folded.contains(word))
                ++found;
        // Each word counts once per line, and a heading ranks just below a text line with as many
        // words: one word gives 2 in text and 1 in a heading, two words in a heading give 3.
        int value = 2 * found;
        if (line.trimmed().startsWith(QLatin1Char('#')))
            value -= 1;
        // Strictly greater, so the earliest of equal lines stays, and a line without any of the
        // words is never chosen.
        if (value > bestValue) {
            bestValue = value;
            best = visible;
        }
    }
    // The words may occur only in the title, keywords or chapter; the first visible line then
    // serves as the snippet.
    QString snippet = bestValue > 0 ? best : firstVisible;
    // The cut gives 157 characters plus a blank and the ellipsis, 159 in all.
    if (snippet.size() > 160)
        snippet = snippet.left(157) + QStringLiteral(" …");
    return snippet;
}

QList<HelpHit> HelpLibrary::search(const QString& query) const
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    QStringList words;
    for (const QString& part : fold(query).split(separators, Qt::SkipEmptyParts))
        if (part.size() >= 2)
            words.append(part);
    if (words.isEmpty())
        return {};

    QList<HelpHit> hits;
    for (const HelpArticle& article : articles) {
        const QString title = fold(article.title);
        // The chapter name counts like a keyword, so searching for it finds its articles.
        const QString keys = fold(article.keywords.join(QLatin1Char(' ')) + QLatin1Char(' ') + article.chapter);
        const QString body = fold(article.body);
        int score = 0;
        bool all = true;
        for (const QString& word : words) {
            int wordScore = 0;
            if (title.contains(word))
                wordScore += 10;
            if (keys.contains(word))
                wordScore += 5;
            // The cap keeps a long body from outweighing a title: one occurrence gives 2, five or
            // more give 6. A word in the title, the keywords and eight times in the body scores 10
            // + 5 + 6 = 21.
            if (const int n = occurrencesOf(body, word); n > 0)
                wordScore += 1 + std::min(n, 5);
            // One word found nowhere rules the article out, whatever the others scored.
            if (wordScore == 0) {
                all = false;
                break;
            }
            score += wordScore;
        }
        if (all)
            hits.append({article, score, snippetOf(article.body, words)});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const HelpHit& a, const HelpHit& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.article.order < b.article.order;
    });
    return hits;
}
