#pragma once

#include "core/assistant/ask_item.h"
#include "core/util/zarn_time.h"

#include <QList>
#include <QString>

// The answer to one question: a one-sentence headline, the best items and a note.
struct ProjectAnswer {
    QString headline;
    QList<AskItem> items; // at most maxItems, best first
    QString note;
};

// The items of a project with their folded texts, made once per opening of the ask panel so
// that an answer per keystroke does not fold every item again.
class AskIndex {
public:
    explicit AskIndex(QList<AskItem> items);
    const QList<AskItem>& items() const { return m_items; }

private:
    friend class ProjectQuestionEngine;
    QList<AskItem> m_items;
    QStringList m_search;  // searchText per item
    QStringList m_people;  // folded company, trade and responsible
    QStringList m_company; // the same and the title
};

// Answers a question from a project's items by fixed local rules; nothing leaves the computer.
class ProjectQuestionEngine {
public:
    static constexpr int maxItems = 60;

    static ProjectAnswer ask(const QString& question, const AskIndex& index, const ZarnDateTime& now);
    static ProjectAnswer ask(const QString& question, const QList<AskItem>& items, const ZarnDateTime& now);
};
