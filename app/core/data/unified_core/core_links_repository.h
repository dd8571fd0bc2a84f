#pragma once

#include "core/data/zarn_executor.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class ZarnDatabase;

struct CoreQuantityLink {
    QString name;
    std::optional<double> value;
    QString unit;
    QString positionNumber;
    QString avaShortText;
    bool linked = false;
};

struct CoreIssueLink {
    QString displayId;
    QString title;
    QString statusLabel;
    bool open = true;
    QString companyName;
};

// What a plan room or measurement is tied to in the project core.
struct CoreLinks {
    std::optional<QString> planNumber;
    std::optional<QString> planTitle;
    std::optional<QString> revision;
    bool isCurrent = false;
    std::optional<QString> roomLabel;
    std::optional<QString> raumbuch;
    QList<CoreQuantityLink> quantities;
    QStringList otherPlans;
    QList<CoreIssueLink> issues;

    bool inCore() const { return planNumber || roomLabel || !quantities.isEmpty(); }
};

// Read-only queries for the links panel of the plan viewer.
class CoreLinksRepository {
public:
    CoreLinksRepository();
    explicit CoreLinksRepository(ZarnDatabase& database);

    CoreLinks forMeasurement(const QString& projectId, const QString& measurementId);
    // The plan viewer's room id; a room stored under the project's scoped id is found too.
    CoreLinks forRoom(const QString& projectId, const QString& planRoomId);

private:
    static QList<CoreIssueLink> issuesInRoom(ZarnExecutor& db, const QString& planRoomRowId,
                                             const std::optional<QString>& raumbuchRoomId);
    static CoreQuantityLink quantity(const ZarnRow& row);
    static std::optional<QString> raumbuch(const ZarnRow& row);
    static QString label(const QVariant& a, const QVariant& b);

    ZarnDatabase* m_database;
};
