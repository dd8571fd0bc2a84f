#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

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
