#pragma once

#include "core/util/zarn_task.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// A layer of the drawing's LAYER table (or a default one for a name the table lacks).
struct DxfLayer {
    qint64 color = 7;
    bool on = true;
    bool frozen = false;
};

// One flattened polyline in world coordinates: x and y alternating, at least two points.
struct DxfPolyline {
    qint64 entity = 0;
    std::vector<double> points;
    QString layer;
    qint64 color = 7;
    bool closed = false;
    bool filled = false;
};

struct DxfText {
    qint64 entity = 0;
    double x = 0;
    double y = 0;
    double height = 1;
    double rotation = 0;
    QString text;
    QString layer;
    qint64 color = 7;
    // 0 left, 1 centre, 2 right.
    int align = 0;
};

// Where one top-level model-space entity group stands in the file's lines: it owns the lines
// startLine up to but excluding endLine.
struct DxfEntityRef {
    QString type;
    QString layer;
    qint64 startLine = 0;
    qint64 endLine = 0;
};

// What one read made of a DXF file. Layers keep the order in which they were stored.
struct DxfDrawing {
    QString version;
    qint64 units = 0;
    std::vector<std::pair<QString, DxfLayer>> layers;
    std::vector<DxfPolyline> polylines;
    std::vector<DxfText> texts;
    std::vector<DxfEntityRef> entities;
    // Largest count first; equal counts in order of first appearance.
    std::vector<std::pair<QString, qint64>> entityCounts;
    double minX = 0;
    double minY = 0;
    double maxX = 1;
    double maxY = 1;
    // The bounds that stopped the read early, in the order they were hit: "points", "texts",
    // "records". Empty when everything was read.
    QStringList truncated;

    qint64 pointCount() const;
    double metersPerUnit() const;
    // The layer of that name, or null.
    const DxfLayer* layer(const QString& name) const;
    // The sum of entityCounts.
    qint64 recordCount() const;
};

class DxfReader {
public:
    // Bounds of one read: polyline points, texts and emitted records.
    static constexpr qint64 maxPoints = 4000000;
    static constexpr qint64 maxTexts = 2000000;
    static constexpr qint64 maxRecords = 50000000;
    // Files this large are refused before they are read.
    static constexpr qint64 maxFileSize = qint64(2) * 1024 * 1024 * 1024;

    // Never fails on content; stops with ZarnError only when the token is cancelled.
    static DxfDrawing read(const QByteArray& bytes, const ZarnTask::Token& token = {});
    // What read gives, with every model-space record kept until the scan has ended (read emits
    // each record as the scan reaches it and keeps only the blocks' records).
    static DxfDrawing readInOnePass(const QByteArray& bytes, const ZarnTask::Token& token = {});
    // Reads the whole file and then the drawing, with progress and cancel (run it through
    // ZarnTask). Throws ZarnError when the file cannot be read or is larger than maxFileSize.
    static DxfDrawing readFile(const QString& path, const ZarnTask::Token& token = {});
    // The whole file as bytes, with progress and cancel; the errors of readFile.
    static QByteArray fileBytes(const QString& path, const ZarnTask::Token& token = {});
    // readFile on a worker; the result or failure arrives on the receiver's thread.
    static ZarnTask::Handle readFileAsync(QObject* receiver, const QString& path,
                                          std::function<void(DxfDrawing)> onResult,
                                          std::function<void(std::exception_ptr)> onError);
    // Refuses, with a German message as ZarnError, what would open as an empty drawing without a
    // word: binary DXF, DWG bytes, no SECTION anywhere, more than 2 GB, or an unreadable file.
    static void checkFile(const QString& path);
    // read without the geometry: version, units, the LAYER table's layers, the entity references
    // and counts; no polylines, texts or bounds. `recordLayers` receives every layer name that a
    // record of the model space or of a block names (the names read may add as default layers).
    static DxfDrawing outline(const QByteArray& bytes, QStringList* recordLayers = nullptr,
                              const ZarnTask::Token& token = {});
    // The drawing's version as read gives it, without reading past the HEADER section.
    static QString version(const QByteArray& bytes);
    // The text of a DXF file as the reader sees it (Latin-1, or UTF-8 from AC1021 on).
    static QString decodeBytes(const QByteArray& bytes);
    // The first six bytes of a file as ASCII (U+FFFD above 127); empty on any error.
    static QString dwgVersion(const QString& path);

    // The plain text of a TEXT or MTEXT value: paragraph breaks become newlines, format codes,
    // braces and switches go, stacked text keeps its characters, %%c, %%d, %%p and \U+XXXX become
    // their characters; trimmed.
    static QString cleanText(const QString& value);

    static QString cancelledMessage();
};

// ARGB of an AutoCAD colour index; 0xFF404040 for 0, negatives and 256 on.
quint32 aciToRgb(qint64 index);
