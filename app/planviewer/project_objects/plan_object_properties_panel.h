#pragma once

#include "core/plan/plan_project_object.h"

#include <QWidget>

class PlanProjectObjectController;
class PlanCardHost;

// The inspector's card of a selected defect, task or RFI: the head bar with its display id and
// type, title, status, priority, responsible person, trade and revision (with a warning when the
// object belongs to an older plan revision), LV position, id, due date and linked measurement,
// the description, "Bearbeiten" and "Kommentar", the local attachments with "Datei", the comments
// newest first, the newest history entries and "Stornieren". Built for one state of the object;
// every action goes to the controller with the object as it stands then.
class PlanObjectProperties : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 290;
    static constexpr int headHeight = 30;
    // History entries listed; the heading counts all.
    static constexpr int historyShown = 8;

    PlanObjectProperties(PlanCardHost& properties, PlanProjectObjectController& objects,
                         const PlanProjectObject& object, QWidget* parent = nullptr);
};
