#pragma once

#include "core/util/zarn_task.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <variant>
#include <vector>

// New entities of an edit session. Each goes on its layer, by layer (`color` 256; the writer
// writes no colour).
struct DxfNewPolyline {
    QString layer;
    qint64 color = 256;
    // x and y alternating, in drawing units.
    std::vector<double> points;
    bool closed = false;
};

struct DxfNewText {
    QString layer;
    qint64 color = 256;
    double x = 0;
    double y = 0;
    double height = 1;
    // Not written: new texts are never turned.
    double rotation = 0;
    // As typed; line breaks allowed.
    QString text;
};

struct DxfNewCircle {
    QString layer;
    qint64 color = 256;
    double cx = 0;
    double cy = 0;
    double radius = 1;
};

// A copy of the entity group `source`, shifted by (dx, dy), on `layer`.
struct DxfCopy {
    QString layer;
    qint64 color = 256;
    qint64 source = -1;
    double dx = 0;
    double dy = 0;
};

using DxfNewEntity = std::variant<DxfNewPolyline, DxfNewText, DxfNewCircle, DxfCopy>;

const QString& dxfLayerOf(const DxfNewEntity& entity);

// The changes to write, by entity index of a drawing read from exactly the bytes they are applied
// to.
struct DxfEdits {
    std::set<qint64> deleted;
    std::map<qint64, std::pair<double, double>> moved;
    std::map<qint64, QString> relayered;
    std::vector<DxfNewEntity> added;
    // Colour index of a layer the new entities need and the file lacks (1 when missing here).
    std::map<QString, qint64> newLayers;

    bool isEmpty() const { return deleted.empty() && moved.empty() && relayered.empty() && added.empty(); }
};

struct DxfWriteResult {
    QByteArray bytes;
    qint64 deleted = 0;
    qint64 changed = 0;
    qint64 added = 0;
    // The layers added to the LAYER table, in order (also when the file has no LAYER table).
    QStringList newLayers;
};

// Writes the edits into the DXF file's own text: everything they do not touch is copied line for
// line (only line ends, $HANDSEED and GROUP references to deleted entities change outside them).
class DxfWriter {
public:
    // Pure: the bytes are not changed and nothing is kept. Throws ZarnError (German) when the file
    // has no ENTITIES section, a coordinate is not finite, a layer name holds control characters or
    // cannot be written in the file's encoding, or the token is cancelled.
    static DxfWriteResult apply(const QByteArray& bytes, const DxfEdits& edits, const ZarnTask::Token& token = {});
    // checkFile, then the file's bytes through apply (run it through ZarnTask).
    static DxfWriteResult applyFile(const QString& path, const DxfEdits& edits, const ZarnTask::Token& token = {});
    // applyFile on a worker with copies of path and edits; the result or failure arrives on the
    // receiver's thread.
    static ZarnTask::Handle applyFileAsync(QObject* receiver, const QString& path, const DxfEdits& edits,
                                           std::function<void(DxfWriteResult)> onResult,
                                           std::function<void(std::exception_ptr)> onError);

    // A group value: a whole number below 10^15 with one decimal ("12.0"), any other with at most
    // ten decimals ("0.3333333333", 1e-11 gives "0.0"); "nan", "inf" and "-inf" for the others.
    static QString number(double value);
    // The x codes that hold direction vectors, not positions, in records of that type.
    static std::vector<int> vectorCodes(const QString& type);

    static QString invalidCoordinateMessage();
};
