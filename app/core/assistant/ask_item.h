#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// The kinds of project items a question can find; the order ranks equal hits.
enum class AskKind { defect, task, rfi, schedule, plan, lv, company, help };
enum class AskStatus { open, done, overdue };

// "defect", "task" … as the keys of answer lines name them.
QString askKindName(AskKind kind);
// "Mangel" / "Mängel", "Aufgabe" / "Aufgaben" …
QString askKindNoun(AskKind kind, bool plural = false);
bool askKindMasculine(AskKind kind);
// Kinds whose items can be open, done or overdue.
bool askKindHasStatus(AskKind kind);

// One record of the active project that a question can find.
struct AskItem {
    AskKind kind = AskKind::help;
    QString id;
    QString title;
    QString number;
    QString status; // shown under the title: status label, progress, role …
    bool open = false;
    std::optional<QDate> start;
    std::optional<QDate> end;
    QString company;
    QString trade;
    QString responsible;
    QString house;
    QString level;
    QString detail;  // further searchable text
    QVariant source; // the record it stands for, or a help article id

    // The folded number, title, status, company, trade, responsible, house, level and detail.
    QString searchText() const;
    // The end, else the start.
    std::optional<QDate> date() const { return end ? end : start; }
    // Open, of a kind with a status, and dated before `day`.
    bool overdueOn(const QDate& day) const;
};
