#pragma once

#include "core/assistant/ask_item.h"
#include "core/util/zarn_time.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A short German question about the open project, read by fixed local word lists: the kinds it
// names, a status, a range of days, a house, a storey and the remaining search words. The
// matching form of a text and the canonical storey name live here because the room book and the
// help search match the same way.
struct ProjectQuestion {
    QList<AskKind> kinds; // in the order of their first mention, each once
    std::optional<AskStatus> status;
    std::optional<QDate> from; // local days; both set or both none
    std::optional<QDate> to;
    QString rangeLabel;              // "diese Woche" …; empty without a range
    QString house;                   // "A" … "Z", or empty
    QString level;                   // normLevel form, or empty
    QStringList terms;               // folded, in question order, repeats kept
    QHash<QString, QString> asTyped; // folded word → as typed (outer dots and hyphens removed)

    // Never fails. Ranges are whole calendar days from `now`'s local date, so a change of summer
    // time inside a week does not move them.
    static ProjectQuestion parse(const QString& question, const ZarnDateTime& now);

    // Lower case with ä, ö, ü and ß spelt out ("Größe Übergabe" → "groesse uebergabe").
    static QString fold(const QString& text);
    // "EG", "1.OG" … "9.OG", "UG", "2.UG" …, "DG"; any other storey name trimmed in upper case;
    // empty for a blank text.
    static QString normLevel(const QString& text);
};
