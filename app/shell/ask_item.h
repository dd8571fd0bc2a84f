#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>

enum class AskKind { defect, task, rfi, schedule, plan, lv, company, help };

// One record of the active project that a question can find.
struct AskItem {
    AskKind kind = AskKind::help;
    QString id;
    QString title;
    QString number;
    QString detail;
    bool open = false;
    std::optional<QDate> start;
    std::optional<QDate> end;
    QString company;
    QString trade;
    QString responsible;
    QString building;
    QString floor;
    QString extra;
    QVariant source; // the record it stands for, or a help article id
};
