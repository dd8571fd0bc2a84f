#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

struct PlanRoomContours;

// What one merge did: rooms created, rooms that got an outline (new or existing), windows added.
struct PlanRoomImportCounts {
    int added = 0;
    int contoured = 0;
    int windows = 0;

    bool operator==(const PlanRoomImportCounts&) const = default;
};

// Brings the rooms of a plan's stamps and traced outlines into a stored plan viewer state
// document as proposals, and takes them out again. Works on the document's JSON, touching only
// roomsByPlan and importedStampRoomsByPlan; a value of the wrong kind where a map or list is
// expected throws ZarnError before anything is written.
class PlanRoomImport {
public:
    // Existing rooms keep their outline; a number imported once is not imported again after the
    // user deleted its room.
    static PlanRoomImportCounts merge(nlohmann::ordered_json& state, const PlanRoomContours& contours,
                                      const QString& planRevision = {});
    // Removes the stamp rooms of the plan that are not confirmed and forgets its imported numbers;
    // returns how many rooms went.
    static int remove(nlohmann::ordered_json& state, const QString& path);

    // "stamp-", the number's slug, "-" and a stable hash of the lower-cased plan key.
    static QString roomId(const QString& number, const QString& planKey);
    // Lower case, every run of characters other than a–z and 0–9 as one "-".
    static QString slug(const QString& text);

private:
    // The first key equal to the path when both are lower-cased with "/" as "\".
    static std::optional<std::string> keyIn(const nlohmann::ordered_json& map, const QString& path);
};
