#pragma once

#include "core/data/site_records/project_start_repository.h"

#include <QString>
#include <functional>

class QWidget;

// What the dashboard hands the project start card at each build.
struct ProjectStartCardInputs {
    QString projectId;
    // Project number, " · " and name.
    QString projectLabel;
    // The own company has a name.
    bool companyDone = false;
    // The project names its location and its lead.
    bool projectDone = false;
    std::function<void(ProjectStartStep)> onStep;
    // A change makes the card load its checklist again.
    int refreshKey = 0;
};

// The project start card of the Today page (the onboarding room provides it).
class ProjectStartCards {
public:
    virtual ~ProjectStartCards() = default;
    // A new card under `parent` that loads its checklist at once; it takes no room until it has
    // one to show.
    virtual QWidget* create(const ProjectStartCardInputs& inputs, QWidget* parent) = 0;
    // The card built again: it loads again only when the project, a done flag or the refresh key
    // changed.
    virtual void update(QWidget* card, const ProjectStartCardInputs& inputs) = 0;
};
