#pragma once

class PlanExportController;
class PlanLvController;
class PlanMarkupController;
class PlanNavigationController;
class PlanProjectObjectController;
class PlanQuantityController;
class PlanRevisionController;
class PlanRoomController;
class PlanToolChestController;

// The feature controllers the menu and the input router hand their commands to; the session owns
// them and makes each before the menu and the router.
struct PlanViewerControllers {
    PlanRoomController& rooms;
    PlanMarkupController& markups;
    PlanLvController& lv;
    PlanProjectObjectController& projectObjects;
    PlanQuantityController& quantities;
    PlanNavigationController& navigation;
    PlanToolChestController& toolChest;
    PlanRevisionController& revisions;
    PlanExportController& exports;
};
