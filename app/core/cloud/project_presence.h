#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One local project as the presence rule sees it.
struct LocalProjectRef {
    QString id;
    bool untouchedStarter = false; // a starter project that holds nothing of the user's yet
};

// What to do with the local projects after a sync run.
struct ProjectPresencePlan {
    QSet<QString> remove;  // deleted in the cloud
    QStringList share;     // in local order
    QSet<QString> replace; // untouched starters that give way to the cloud's starter
};

// True exactly for "P-0001" "Erstes Projekt" (no trimming, case matters).
bool isStarterSignature(const QString& number, const QString& name);

// Brings the local list in line with the cloud's: a project deleted and shared again counts as
// shared; without a company nothing is shared or replaced, but deletions still remove.
ProjectPresencePlan planProjectPresence(bool hasCompany, bool hasCloudStarter, const QSet<QString>& cloudIds,
                                        const QSet<QString>& deletedIds, const QList<LocalProjectRef>& local,
                                        const QSet<QString>& notSharedIds);
