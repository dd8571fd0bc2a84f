#pragma once

#include "core/domain/workspace_records.h"
#include "core/format/zarn_json.h"

#include <QList>
#include <QString>

// A project of this PC as the account page offers it for sharing; `json` is the project's JSON
// form, handed on unchanged as the shared project's meta.
struct CloudLocalProject {
    QString id;
    QString number;
    QString name;
    ordered_json json = ordered_json::object();

    static CloudLocalProject of(const ProjectInfo& project);
    // One per project, in the list's order.
    static QList<CloudLocalProject> listOf(const QList<ProjectInfo>& projects);
};

// A project of this PC as the user administration lists it.
struct AdminProject {
    QString id;
    QString number;
    QString name;
    QString client;
    QString phase;
    QString status;
    ordered_json json = ordered_json::object();

    bool operator==(const AdminProject&) const = default;

    static AdminProject of(const ProjectInfo& project);
    static QList<AdminProject> listOf(const QList<ProjectInfo>& projects);
};
