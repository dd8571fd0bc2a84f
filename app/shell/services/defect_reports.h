#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class ShellContext;

// What the defect report dialog is opened with.
struct ShellDefectReportRequest {
    QString projectId;
    QString projectLocation;
    QString projectName;
    QString projectNumber;
    bool includeTasks = false;
    QStringList selectedIssueIds;
};

// The defect report dialog (the reports module provides it); `done` once it has closed.
class DefectReports {
public:
    virtual ~DefectReports() = default;
    virtual void open(ShellContext& context, const ShellDefectReportRequest& request, std::function<void()> done) = 0;
};
