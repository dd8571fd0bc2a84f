#pragma once

#include "core/help/help_library.h"

#include <QString>
#include <QStringList>

// What the help centre shows: one article at a time, the articles left by navigation, and the
// search text of the sidebar. Without widgets, so its rules are tested on their own.
class HelpCenterState {
public:
    // Opens at the article, else at "erste-schritte", else at the library's first article. The
    // library must hold at least one article and outlive the state.
    HelpCenterState(const HelpLibrary& library, const QString& articleId);

    const HelpLibrary& library() const { return *m_lib; }
    const HelpArticle& article() const { return m_article; }
    // Oldest first.
    const QStringList& history() const { return m_history; }
    const QString& query() const { return m_query; }

    // Shows the article; false (and nothing changes) for an unknown id or the article shown now.
    // With `remember` the article left goes onto the history.
    bool show(const QString& id, bool remember = true);
    // Shows the article left last; false when there is none.
    bool back();

    void setQuery(const QString& query) { m_query = query; }
    // The sidebar shows the chapters while the trimmed search text is shorter than two characters.
    bool showsChapters() const { return m_query.trimmed().size() < 2; }
    QList<HelpHit> hits() const;
    // The other articles of the shown article's chapter, in library order.
    QList<HelpArticle> moreInChapter() const;

    // What a clicked link target does: an article ("help:"), a web page or new mail (https, http,
    // mailto), or nothing.
    enum class Link { article, external, ignored };
    static Link linkKind(const QString& target);

private:
    const HelpLibrary* m_lib;
    HelpArticle m_article;
    QStringList m_history;
    QString m_query;
};
