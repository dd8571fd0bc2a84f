/*
 * Answers a typed question from the project's items by filtering, counting and building one
 * sentence. The question is parsed once; its kinds, status, days, house, storey and firm words cut
 * the items down to a base list, and the remaining words are then looked up in the folded search
 * texts. Hits are handled as positions in the index, whose text lists run parallel to its items,
 * until the sorted result is copied into the answer. The headline is built from the full hit
 * count, not from the capped list.
 */
#include "core/assistant/project_question_engine.h"

#include "core/assistant/project_question.h"

#include <algorithm>

namespace {

const QString exampleHeadline = QStringLiteral("Fragen Sie zum Beispiel: „Offene Mängel Haus C“ oder „Was ist diese "
                                               "Woche fällig?“");

QString quoted(const QString& text)
{
    return QStringLiteral("„") + text + QStringLiteral("“");
}

QString capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// "offene " → "offener " or "offene " for one item of the kind.
QString singular(const QString& adjective, AskKind kind)
{
    if (adjective.isEmpty())
        return adjective;
    // The last letter makes way for the ending: "offene " is trimmed to "offene", cut to "offen"
    // and becomes "offener " for a masculine kind.
    return adjective.trimmed().chopped(1) + (askKindMasculine(kind) ? QStringLiteral("er ") : QStringLiteral("e "));
}

// Takes the kind of every hit, so its numbers also cover hits beyond maxItems. The context is put
// together first because the empty answer needs it as well as the counting ones.
QString headlineOf(const ProjectQuestion& question, const QList<AskKind>& hits, int overdue,
                   const QStringList& companyWords, const QStringList& plainWords)
{
    QStringList parts;
    const auto typed = [&question](const QString& word) { return question.asTyped.value(word, word); };
    if (!companyWords.isEmpty()) {
        QStringList names;
        for (const QString& word : companyWords)
            names << quoted(capitalised(typed(word)));
        parts << QStringLiteral("bei ") + names.join(QStringLiteral(" und "));
    }
    if (!question.house.isEmpty())
        parts << QStringLiteral("in Haus ") + question.house;
    if (!question.level.isEmpty())
        parts << QStringLiteral("im ") + question.level;
    if (!question.rangeLabel.isEmpty())
        parts << question.rangeLabel;
    if (!plainWords.isEmpty()) {
        QStringList words;
        for (const QString& word : plainWords)
            words << quoted(typed(word));
        parts << QStringLiteral("zu ") + words.join(QStringLiteral(", "));
    }
    const QString context = parts.isEmpty() ? QString() : QLatin1Char(' ') + parts.join(QLatin1Char(' '));
    if (hits.isEmpty())
        return QStringLiteral("Dazu habe ich in den Projektdaten nichts gefunden") + context + QLatin1Char('.');

    QList<std::pair<AskKind, int>> counts; // in the order the kinds first occur among the hits
    for (const AskKind hit : hits) {
        const auto found = std::find_if(counts.begin(), counts.end(), [hit](const auto& c) { return c.first == hit; });
        if (found == counts.end())
            counts.append({hit, 1});
        else
            ++found->second;
    }
    QString adjective;
    if (question.status == AskStatus::open)
        adjective = QStringLiteral("offene ");
    else if (question.status == AskStatus::done)
        adjective = QStringLiteral("erledigte ");
    else if (question.status == AskStatus::overdue)
        adjective = QStringLiteral("überfällige ");

    const auto countOf = [](AskKind kind, int n) {
        return QString::number(n) + QLatin1Char(' ') + askKindNoun(kind, n != 1);
    };
    QString headline;
    // One kind carries the adjective on its own noun; several kinds share a total first, so three
    // and two open hits in house C read "5 offene Einträge in Haus C: " followed by the two
    // counts.
    if (counts.size() == 1) {
        const auto [kind, n] = counts.first();
        headline = QString::number(n) + QLatin1Char(' ') + (n == 1 ? singular(adjective, kind) : adjective) +
                   askKindNoun(kind, n != 1) + context;
    } else {
        QStringList each;
        for (const auto& [kind, n] : counts)
            each << countOf(kind, n);
        headline =
            QString::number(hits.size()) + QLatin1Char(' ') +
            (adjective.isEmpty() ? QStringLiteral("Treffer") : adjective.trimmed() + QStringLiteral(" Einträge")) +
            context + QStringLiteral(": ") + each.join(QStringLiteral(", "));
    }
    // With the status overdue every hit is overdue already, so the addition would only repeat the
    // count.
    if (overdue > 0 && question.status != AskStatus::overdue)
        headline += QStringLiteral(" – davon ") + QString::number(overdue) + QStringLiteral(" überfällig");
    return headline + QLatin1Char('.');
}

QString joined(const AskItem& item, bool withTitle)
{
    QStringList parts{item.company, item.trade, item.responsible};
    if (withTitle)
        parts << item.title;
    return ProjectQuestion::fold(parts.join(QLatin1Char(' ')));
}

} // namespace

AskIndex::AskIndex(QList<AskItem> items) : m_items(std::move(items))
{
    // Entry i of each list belongs to item i; ask reads them by the same index, so they must be
    // filled together and in item order.
    m_search.reserve(m_items.size());
    m_people.reserve(m_items.size());
    m_company.reserve(m_items.size());
    for (const AskItem& item : m_items) {
        m_search << item.searchText();
        m_people << joined(item, false);
        m_company << joined(item, true);
    }
}

ProjectAnswer ProjectQuestionEngine::ask(const QString& question, const QList<AskItem>& items, const ZarnDateTime& now)
{
    return ask(question, AskIndex(items), now);
}

ProjectAnswer ProjectQuestionEngine::ask(const QString& question, const AskIndex& index, const ZarnDateTime& now)
{
    if (question.trimmed().isEmpty())
        return {exampleHeadline, {}, {}};
    const ProjectQuestion q = ProjectQuestion::parse(question, now);
    const QDate today = now.toLocal().date();

    QList<AskKind> kinds = q.kinds;
    if (kinds.isEmpty()) {
        // A status or a range narrows the default to four kinds; plans, LV entries and firms can
        // then only be hits when the question names them.
        if (!q.status && !q.from)
            kinds = {AskKind::defect, AskKind::task, AskKind::rfi,    AskKind::schedule,
                     AskKind::plan,   AskKind::lv,   AskKind::company};
        else
            kinds = {AskKind::defect, AskKind::task, AskKind::rfi, AskKind::schedule};
    }

    // A word of four or more letters found with the firms, trades or people of any item names a firm.
    QStringList companyWords, plainWords;
    for (const QString& term : q.terms) {
        // All items are asked here, also those the filters drop later, so a firm word stays a firm
        // word even when the firm has nothing in the requested house.
        const bool company =
            term.size() >= 4 && std::any_of(index.m_people.begin(), index.m_people.end(),
                                            [&term](const QString& text) { return text.contains(term); });
        (company ? companyWords : plainWords) << term;
    }

    const QList<AskItem>& items = index.m_items;
    const auto baseMatch = [&](qsizetype i) {
        const AskItem& item = items[i];
        if (!kinds.contains(item.kind))
            return false;
        if (q.status) {
            if (!askKindHasStatus(item.kind))
                return false;
            if (*q.status == AskStatus::open && !item.open)
                return false;
            if (*q.status == AskStatus::done && item.open)
                return false;
            if (*q.status == AskStatus::overdue && !item.overdueOn(today))
                return false;
        }
        if (q.from) {
            // An item with one date counts as lasting that single day, so both values are set or
            // neither is, and testing first covers last too. The overlap includes both ends: 3 to
            // 10 June matches a range from 10 to 16 June.
            const std::optional<QDate> first = item.start ? item.start : item.end;
            const std::optional<QDate> last = item.end ? item.end : item.start;
            if (!first || *last < *q.from || *first > *q.to)
                return false;
        }
        if (!q.house.isEmpty()) {
            // An item that names no house stays in, except a plan, which needs the exact house.
            if (item.house.isEmpty() ? item.kind == AskKind::plan : item.house.toUpper() != q.house)
                return false;
        }
        if (!q.level.isEmpty()) {
            // Same rule as for the house, but the item's storey is brought into normLevel form
            // first, because the question's already has it.
            if (item.level.isEmpty() ? item.kind == AskKind::plan : ProjectQuestion::normLevel(item.level) != q.level)
                return false;
        }
        // The title counts here although it did not when the word was classed: once a firm is
        // known from some item, another that only mentions it in its title matches too.
        const QString& company = index.m_company[i];
        return std::all_of(companyWords.begin(), companyWords.end(),
                           [&company](const QString& word) { return company.contains(word); });
    };

    QList<qsizetype> base;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (baseMatch(i))
            base << i;
    QList<qsizetype> hits;
    for (qsizetype i : base) {
        const QString& text = index.m_search[i];
        // True for an empty word list, so without search words the whole base becomes the answer.
        if (std::all_of(plainWords.begin(), plainWords.end(), [&text](const QString& w) { return text.contains(w); }))
            hits << i;
    }
    ProjectAnswer answer;
    // With a single word, any and all mean the same, so a second pass could find nothing new. Firm
    // words and the other filters are not loosened.
    if (hits.isEmpty() && plainWords.size() >= 2) {
        for (qsizetype i : base) {
            const QString& text = index.m_search[i];
            if (std::any_of(plainWords.begin(), plainWords.end(),
                            [&text](const QString& w) { return text.contains(w); }))
                hits << i;
        }
        if (!hits.isEmpty())
            answer.note = QStringLiteral("Nicht alle Suchwörter kommen zusammen vor – Treffer mit einzelnen Wörtern.");
    }

    // Overdue first, then open, then the rest; earlier dates, dated before undated; kind; number.
    const auto group = [&](const AskItem& item) { return item.overdueOn(today) ? 0 : item.open ? 1 : 2; };
    // Only the positions are sorted, no items are moved. Items equal in every key keep the order
    // in which they were passed in.
    std::stable_sort(hits.begin(), hits.end(), [&](qsizetype a, qsizetype b) {
        const AskItem& x = items[a];
        const AskItem& y = items[b];
        if (const int gx = group(x), gy = group(y); gx != gy)
            return gx < gy;
        const std::optional<QDate> dx = x.date(), dy = y.date();
        if (dx && dy && *dx != *dy)
            return *dx < *dy;
        if (dx.has_value() != dy.has_value())
            return dx.has_value();
        if (x.kind != y.kind)
            return x.kind < y.kind;
        return x.number < y.number;
    });

    QList<AskKind> hitKinds;
    hitKinds.reserve(hits.size());
    int overdue = 0;
    for (qsizetype i : hits) {
        hitKinds << items[i].kind;
        overdue += items[i].overdueOn(today);
        if (answer.items.size() < maxItems)
            answer.items << items[i];
    }
    answer.headline = headlineOf(q, hitKinds, overdue, companyWords, plainWords);
    // Added behind the note about single words when both apply; 73 hits give "Die ersten 60 von
    // 73."
    if (hits.size() > maxItems) {
        if (!answer.note.isEmpty())
            answer.note += QLatin1Char(' ');
        answer.note += QStringLiteral("Die ersten %1 von %2.").arg(maxItems).arg(hits.size());
    }
    return answer;
}
