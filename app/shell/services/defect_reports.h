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

// The defect report dialog; `done` once it has closed. Not provided until the report dialog is there.
class DefectReports {
public:
    virtual ~DefectReports() = default;
    virtual void open(ShellContext& context, const ShellDefectReportRequest& request, std::function<void()> done) = 0;
};
