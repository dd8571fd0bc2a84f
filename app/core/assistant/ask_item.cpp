/*
 * Gives each AskKind its key, its German noun and its grammatical gender, builds the text an item
 * is searched by and decides whether an item is overdue. searchText folds through
 * ProjectQuestion::fold, which ProjectQuestion::parse also applies to the words of a question, so
 * both sides use one spelling. overdueOn builds on askKindHasStatus and date().
 */
#include "core/assistant/ask_item.h"

#include "core/assistant/project_question.h"

QString askKindName(AskKind kind)
{
    switch (kind) {
    case AskKind::defect:
        return QStringLiteral("defect");
    case AskKind::task:
        return QStringLiteral("task");
    case AskKind::rfi:
        return QStringLiteral("rfi");
    case AskKind::schedule:
        return QStringLiteral("schedule");
    case AskKind::plan:
        return QStringLiteral("plan");
    case AskKind::lv:
        return QStringLiteral("lv");
    case AskKind::company:
        return QStringLiteral("company");
    case AskKind::help:
        break;
    }
    // help breaks out of the switch to this line, so a value outside the enum gives "help" too.
    return QStringLiteral("help");
}

QString askKindNoun(AskKind kind, bool plural)
{
    switch (kind) {
    case AskKind::defect:
        return plural ? QStringLiteral("Mängel") : QStringLiteral("Mangel");
    case AskKind::task:
        return plural ? QStringLiteral("Aufgaben") : QStringLiteral("Aufgabe");
    case AskKind::rfi:
        return plural ? QStringLiteral("Rückfragen") : QStringLiteral("Rückfrage");
    case AskKind::schedule:
        return plural ? QStringLiteral("Vorgänge") : QStringLiteral("Vorgang");
    case AskKind::plan:
        return plural ? QStringLiteral("Pläne") : QStringLiteral("Plan");
    case AskKind::lv:
        return plural ? QStringLiteral("LV-Positionen") : QStringLiteral("LV-Position");
    case AskKind::company:
        return plural ? QStringLiteral("Firmen") : QStringLiteral("Firma");
    case AskKind::help:
        break;
    }
    return plural ? QStringLiteral("Anleitungen") : QStringLiteral("Anleitung");
}

bool askKindMasculine(AskKind kind)
{
    // Must agree with the nouns of askKindNoun: der Mangel, der Vorgang, der Plan. The other nouns
    // there are feminine.
    return kind == AskKind::defect || kind == AskKind::schedule || kind == AskKind::plan;
}

bool askKindHasStatus(AskKind kind)
{
    return kind == AskKind::defect || kind == AskKind::task || kind == AskKind::rfi || kind == AskKind::schedule;
}

QString AskItem::searchText() const
{
    // The space keeps the last word of one field from running into the next; empty fields only add
    // spaces.
    return ProjectQuestion::fold(
        QStringList{number, title, status, company, trade, responsible, house, level, detail}.join(QLatin1Char(' ')));
}

bool AskItem::overdueOn(const QDate& day) const
{
    const std::optional<QDate> due = date();
    // An item dated on `day` itself is not overdue yet, and one without a date never is.
    return askKindHasStatus(kind) && open && due && *due < day;
}
