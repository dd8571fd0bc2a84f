/*
 * The records form trees by value: a ProjectStructure owns its buildings, a building its levels, a
 * level its rooms, and a ProjectPlan its revisions. Plans stay outside the building tree and refer
 * to it by ids, so removing a building or level does not touch the plans that name it. Each record
 * pairs a static fromJson with toJson, and a container's JSON form rests on that of the records
 * inside it. The member initialisers are the values of a record built in code.
 */
#pragma once

#include "core/format/zarn_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The plain records of the main window's workspace and their JSON form, shared by the
// workspace document, the database snapshot and the project package.
// Reading is strict: a missing required key or a value of the wrong type throws ZarnError.

const QStringList& projectPhases();
const QStringList& projectStatuses();

struct ProjectInfo {
    static constexpr quint32 defaultColor = 0xFF1677D2u;

    QString id;
    QString number;
    QString name;
    QString location;
    QString client;
    QString type = QStringLiteral("Neubau");
    QString phase = QStringLiteral("Planung");
    QString status = QStringLiteral("Aktiv");
    QString projectManager;
    QString startDate;
    QString endDate;
    QString description;
    QString imagePath;
    // Kept in 64 bits because defaultColor, 4279662546, is above the signed 32-bit maximum of
    // 2147483647 and would turn negative in an int.
    qint64 colorValue = defaultColor;
    QString countryProfile = QStringLiteral("LI");
    QString classificationSystem = QStringLiteral("BKP");
    QString librarySystem = QStringLiteral("NPK");
    QString exchangeFormat = QStringLiteral("CRBX_IFA18");
    QString currency = QStringLiteral("CHF");

    static ProjectInfo fromJson(const ordered_json& json);
    ordered_json toJson() const;
};

struct PlanRevision {
    QString id;
    QString revision;
    QString date;
    QString status = QStringLiteral("Archiv");
    bool isCurrent = false;
    // An absent path is a different state from an empty one, which a plain QString would not keep
    // apart so clearly.
    std::optional<QString> localPath;
    QString fileName;

    static PlanRevision fromJson(const ordered_json& json);
    ordered_json toJson() const;
};

struct ProjectPlan {
    QString projectId;
    QString planId;
    QString number;
    QString title;
    QString discipline;
    QString planType = QStringLiteral("Grundriss");
    QString planStatus = QStringLiteral("In Bearbeitung");
    QString description;
    QString building;
    QString floor;
    // Absent when the plan is not tied to a building record; the free text in building and floor
    // is held separately.
    std::optional<QString> buildingId;
    std::optional<QString> levelId;
    qint64 sortOrder = 0;
    QList<PlanRevision> revisions;

    static ProjectPlan fromJson(const ordered_json& json);
    ordered_json toJson() const;
};

struct RoomInfo {
    QString id;
    QString number;
    QString name;
    QString usage;
    // None means the area is unknown, which must not be mixed up with a measured 0.
    std::optional<double> area;
    std::optional<double> height;
    QString wall;
    QString ceiling;
    QString floor;

    static RoomInfo fromJson(const ordered_json& json);
    ordered_json toJson() const;
};

struct LevelInfo {
    // Declaring the constructor below removes the implicit default one, which is restored here so
    // that an empty record can still be made and filled.
    LevelInfo() = default;
    LevelInfo(QString id, QString code, QString name, QList<RoomInfo> rooms = {});

    QString id;
    QString code;
    QString name;
    QList<RoomInfo> rooms;

    static LevelInfo fromJson(const ordered_json& json);
    ordered_json toJson() const;
};

struct BuildingInfo {
    BuildingInfo() = default;
    BuildingInfo(QString id, QString code, QString name, QList<LevelInfo> levels = {});

    QString id;
    QString code;
    QString name;
    QList<LevelInfo> levels;

    static BuildingInfo fromJson(const ordered_json& json);
    ordered_json toJson() const;
};

struct ProjectStructure {
    ProjectStructure() = default;
    // Explicit, since with the default for buildings a lone QString would otherwise convert
    // silently into a structure.
    explicit ProjectStructure(QString projectId, QList<BuildingInfo> buildings = {});

    QString projectId;
    QList<BuildingInfo> buildings;

    static ProjectStructure fromJson(const ordered_json& json);
    ordered_json toJson() const;
};
