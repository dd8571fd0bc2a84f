#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

struct ProjectStructure;

// What the models page proposes to take from a model into the project structure.
struct BimRoomProposal {
    QString spaceId; // the model's space record
    QString number;
    QString name;
};

struct BimLevelProposal {
    QStringList storeyIds; // the model's storey records forming this level
    QString code;
    QString name;
    QList<BimRoomProposal> rooms;
};

struct BimStructureProposal {
    QString modelId;
    QString buildingCode; // upper case; may be empty
    QString buildingName; // "Haus " + a short code, the code when longer, empty without code
    QList<BimLevelProposal> levels;
};

// The links the models page stores with the model, and the summary it shows.
struct BimStructureResult {
    QMap<QString, QString> levelIds; // storey record id -> level id
    QMap<QString, QString> roomIds;  // space record id -> room id
    QString message;
};

// Takes the proposal into one project structure: existing buildings, levels and rooms are matched
// by name key and never changed, missing ones are added. Returns the links with the summary.
BimStructureResult mergeStructure(ProjectStructure& structure, const BimStructureProposal& proposal);

// The choice of the take-over dialog over a proposal: the building abbreviation typed and the
// levels ticked, each known by its first storey id. All levels start ticked.
class BimStructureChoice {
public:
    explicit BimStructureChoice(BimStructureProposal proposal);

    const BimStructureProposal& proposal() const { return m_proposal; }
    const QString& building() const { return m_building; }
    void setBuilding(const QString& text) { m_building = text; }
    bool isTicked(const BimLevelProposal& level) const;
    void setTicked(const QString& firstStoreyId, bool ticked);
    // False while no level is ticked.
    bool canConfirm() const;
    // False when no level of the proposal has a room.
    bool hasRooms() const;

    // The level's label, with " (n IFC-Geschosse)" when it groups two or more storeys.
    static QString levelTitle(const BimLevelProposal& level);
    // "keine Räume im Modell" or "n Räume".
    static QString levelSubtitle(const BimLevelProposal& level);
    // "" for "", the text itself when longer than two characters, else "Haus " and the text.
    static QString buildingNameFor(const QString& abbreviation);

    // The confirmed proposal: the abbreviation trimmed in upper case, its building name and the
    // ticked levels in proposal order.
    BimStructureProposal confirmed() const;

private:
    BimStructureProposal m_proposal;
    QString m_building;
    QSet<QString> m_unticked;
};
