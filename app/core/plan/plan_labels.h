#pragma once

#include "core/plan/plan_enums.h"

#include <QString>

// The German label of each value of the plan enumerations the viewer names on screen: one table
// per enumeration, shared by the pickers, the tool chest, the markup list and the inspector.
namespace PlanLabels {

// "Textnotiz", "Text", "Pfeil", … "Screenshot", "Screenshot rund", "Stempel", "Callout".
QString markupKind(PlanMarkupKind kind);
// "Hand", "Auswahl", "Länge", "Fläche", "Umfang", "Anzahl", "Polylinie".
QString tool(PlanTool tool);
// "Durchgezogen", "Gestrichelt", … "Phantomlinie".
QString lineStyle(MeasurementLineStyle style);
// "Keine", "Vollfläche", … "Konstruktion".
QString fillPattern(AreaFillPattern pattern);
// "Mangel", "Aufgabe", "RFI".
QString objectType(ProjectObjectType type);
// The caption of a defect's, task's or RFI's deadline: "Behebung bis", "Erledigung bis", "Antwort bis".
QString objectDueLabel(ProjectObjectType type);
// "Offen", "In Bearbeitung", "Wartet", "Erledigt", "Geschlossen".
QString objectStatus(ProjectObjectStatus status);
// "Niedrig", "Normal", "Hoch", "Kritisch".
QString objectPriority(ProjectObjectPriority priority);
// How a room came into the plan: "Manuell im Plan erfasst", "Automatisch aus PDF-Geometrie
// erkannt", "Aus Raumstempel übernommen", "Aus BIM übernommen".
QString roomCaptureSource(RoomCaptureSource source);

} // namespace PlanLabels
