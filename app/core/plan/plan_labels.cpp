/*
 * Turns values of the plan enumerations into German text by using the numeric value as an index
 * into a fixed table. The tables are built once on first use and never change. A static_assert
 * beside each table compares its length with the enumeration's list of names, so an enumerator
 * added without a label stops the build. It compares lengths only, so the order of the texts has
 * to follow the order of the enumerators. Priorities are the exception: they have no table here
 * and take their text from the issue priorities.
 */
#include "core/plan/plan_labels.h"

#include "core/plan/plan_project_object.h"

#include <array>

namespace PlanLabels {

// The value picks the text by position: 0 gives "Textnotiz", 2 gives "Pfeil" and 20, the last,
// gives "Callout".
QString markupKind(PlanMarkupKind kind)
{
    // The array size is written by hand. Raising it without adding a text would satisfy the
    // assertion but leave a null pointer in the last place, which would show as an empty label.
    static const std::array<const char*, 21> labels{
        "Textnotiz", "Text",    "Pfeil",    "Linie",      "Rechteck",        "Ellipse", "Dreieck",
        "Raute",     "Fünfeck", "Sechseck", "Stern",      "Wolke",           "Stift",   "Marker",
        "Winkel",    "Höhe",    "Bild",     "Screenshot", "Screenshot rund", "Stempel", "Callout"};
    static_assert(labels.size() == PlanEnumTraits<PlanMarkupKind>::names.size());
    // The texts hold umlauts as UTF-8, as in "Fünfeck", so they need fromUtf8. The index is not
    // range-checked; kind must be a declared enumerator.
    return QString::fromUtf8(labels[size_t(kind)]);
}

QString tool(PlanTool tool)
{
    static const std::array<const char*, 7> labels{"Hand",   "Auswahl", "Länge",    "Fläche",
                                                   "Umfang", "Anzahl",  "Polylinie"};
    // Compares with the names that PlanEnumTraits lists for the enumeration, so names and labels
    // have to grow together.
    static_assert(labels.size() == PlanEnumTraits<PlanTool>::names.size());
    return QString::fromUtf8(labels[size_t(tool)]);
}

// Several labels differ by one word only, so a swapped pair is easy to miss: 3 is "Strich-Punkt",
// 6 "Strich-Punkt-Punkt" and 7 "Lang-Strich-Punkt".
QString lineStyle(MeasurementLineStyle style)
{
    static const std::array<const char*, 15> labels{
        "Durchgezogen",     "Gestrichelt",        "Gepunktet",         "Strich-Punkt",   "Lang gestrichelt",
        "Kurz gestrichelt", "Strich-Punkt-Punkt", "Lang-Strich-Punkt", "Fein gepunktet", "Weit gepunktet",
        "Mittellinie",      "Verdeckt",           "Grenzlinie",        "Kettenlinie",    "Phantomlinie"};
    static_assert(labels.size() == PlanEnumTraits<MeasurementLineStyle>::names.size());
    return QString::fromUtf8(labels[size_t(style)]);
}

// Position 0 is "Keine" and 1 is "Vollfläche"; the hatchings follow from 2 on. A text inserted in
// the middle shifts every later label by one, so it has to go in at the same place as its
// enumerator.
QString fillPattern(AreaFillPattern pattern)
{
    static const std::array<const char*, 30> labels{"Keine",
                                                    "Vollfläche",
                                                    "Diagonal",
                                                    "Diagonal rückwärts",
                                                    "Diagonal dicht",
                                                    "Diagonal weit",
                                                    "Horizontal",
                                                    "Horizontal dicht",
                                                    "Horizontal weit",
                                                    "Vertikal",
                                                    "Vertikal dicht",
                                                    "Vertikal weit",
                                                    "Kreuzschraffur",
                                                    "Raster dicht",
                                                    "Raster weit",
                                                    "Punkte",
                                                    "Punkte dicht",
                                                    "Punkte weit",
                                                    "Schachbrett",
                                                    "Mauerwerk",
                                                    "Rauten",
                                                    "Rauten dicht",
                                                    "Zickzack",
                                                    "Wellen",
                                                    "Dreiecke",
                                                    "Waben",
                                                    "Plus",
                                                    "Kreuze",
                                                    "Raster gestrichelt",
                                                    "Konstruktion"};
    static_assert(labels.size() == PlanEnumTraits<AreaFillPattern>::names.size());
    return QString::fromUtf8(labels[size_t(pattern)]);
}

// Shares its index with objectDueLabel, so the two tables must keep the same order: 0 pairs
// "Mangel" with "Behebung bis", 1 "Aufgabe" with "Erledigung bis", 2 "RFI" with "Antwort bis".
QString objectType(ProjectObjectType type)
{
    static const std::array<const char*, 3> labels{"Mangel", "Aufgabe", "RFI"};
    static_assert(labels.size() == PlanEnumTraits<ProjectObjectType>::names.size());
    return QString::fromUtf8(labels[size_t(type)]);
}

// Takes the object's type and not its status, so the caption stays the same while the object is
// worked on.
QString objectDueLabel(ProjectObjectType type)
{
    static const std::array<const char*, 3> labels{"Behebung bis", "Erledigung bis", "Antwort bis"};
    static_assert(labels.size() == PlanEnumTraits<ProjectObjectType>::names.size());
    return QString::fromUtf8(labels[size_t(type)]);
}

// Position 0 is "Offen" and position 4 is "Geschlossen". "Erledigt" at 3 is a state of its own and
// has to stay apart from it.
QString objectStatus(ProjectObjectStatus status)
{
    static const std::array<const char*, 5> labels{"Offen", "In Bearbeitung", "Wartet", "Erledigt", "Geschlossen"};
    static_assert(labels.size() == PlanEnumTraits<ProjectObjectStatus>::names.size());
    return QString::fromUtf8(labels[size_t(status)]);
}

// Maps the value to the matching issue priority first and asks for that one's label, so plan
// objects and issues share one wording. A change of text belongs in priorityLabel.
QString objectPriority(ProjectObjectPriority priority)
{
    return priorityLabel(issuePriorityOf(priority));
}

// Position 0 stands for manual capture, 1 for detection in the PDF geometry, 2 for a room stamp
// and 3 for BIM.
QString roomCaptureSource(RoomCaptureSource source)
{
    static const std::array<const char*, 4> labels{"Manuell im Plan erfasst", "Automatisch aus PDF-Geometrie erkannt",
                                                   "Aus Raumstempel übernommen", "Aus BIM übernommen"};
    static_assert(labels.size() == PlanEnumTraits<RoomCaptureSource>::names.size());
    return QString::fromUtf8(labels[size_t(source)]);
}

} // namespace PlanLabels
