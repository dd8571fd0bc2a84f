#pragma once

#include <QString>

class QWidget;

// The panel naming the acceptance protocols that recorded an issue (the reports module provides it);
// it takes no space when there are none.
class AcceptanceSections {
public:
    virtual ~AcceptanceSections() = default;
    virtual QWidget* make(const QString& projectId, const QString& issueId, QWidget* parent) = 0;
    // The same for the issue mirrored from a plan object of the plan viewer.
    virtual QWidget* makeForPlanObject(const QString& projectId, const QString& planObjectId, QWidget* parent) = 0;
};
