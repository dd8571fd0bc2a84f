/*
 * Moves between the articles of a help library by id and passes the sidebar's search text on to
 * it. Each remembered move puts the id being left on a stack, from which going back takes the
 * newest one.
 */
#include "core/help/help_center_state.h"

#include "core/util/zarn_error.h"

HelpCenterState::HelpCenterState(const HelpLibrary& library, const QString& articleId) : m_lib(&library)
{
    if (library.articles.isEmpty())
        throw ZarnError(QStringLiteral("Das Handbuch enthält keine Anleitung."));
    if (std::optional<HelpArticle> found = library.byId(articleId))
        m_article = *found;
    else if (std::optional<HelpArticle> first = library.byId(QStringLiteral("erste-schritte")))
        m_article = *first;
    else
        m_article = library.articles.first();
}

bool HelpCenterState::show(const QString& id, bool remember)
{
    std::optional<HelpArticle> next = m_lib->byId(id);
    if (!next || next->id == m_article.id)
        return false;
    // The id left must be recorded before the new article overwrites it.
    if (remember)
        m_history.append(m_article.id);
    m_article = std::move(*next);
    return true;
}

bool HelpCenterState::back()
{
    if (m_history.isEmpty())
        return false;
    const QString previous = m_history.takeLast();
    // An id of the history names an article of the library: it was shown.
    show(previous, false);
    return true;
}

QList<HelpHit> HelpCenterState::hits() const
{
    return showsChapters() ? QList<HelpHit>() : m_lib->search(m_query);
}

QList<HelpArticle> HelpCenterState::moreInChapter() const
{
    QList<HelpArticle> others;
    for (const HelpArticle& article : m_lib->ofChapter(m_article.chapter))
        if (article.id != m_article.id)
            others.append(article);
    return others;
}

HelpCenterState::Link HelpCenterState::linkKind(const QString& target)
{
    if (target.startsWith(QLatin1String("help:")))
        return Link::article;
    for (const char* scheme : {"https://", "http://", "mailto:"})
        if (target.startsWith(QLatin1String(scheme)))
            return Link::external;
    return Link::ignored;
}
