#pragma once

#include "core/cad/dxf_reader.h"
#include "core/util/zarn_task.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Segment coordinates (x1, y1, x2, y2 per segment) and entity ids of one block or chunk part.
// Shared and never changed once made: a change replaces the whole array, so a copy of the batch
// list is a snapshot that a worker may read while the scene goes on changing.
using CadFloats = std::shared_ptr<const std::vector<float>>;
using CadIds = std::shared_ptr<const std::vector<qint32>>;

struct CadLayer {
    // Compared exactly.
    QString name;
    // 0xRRGGBB.
    quint32 color = 0;
    bool visible = true;
    // Drawn polylines of the drawing as read on this layer.
    qint64 count = 0;
};

// The scene's index of one block's segments; made with the block.
struct CadBlockGrid;

// Consecutive segments of one batch, at most CadScene::blockSegments, with their ids, the box of
// their ends and the range of their ids. Never changed once made: an edit replaces just the
// blocks it touches, so a copy of the batch list shares every other block.
struct CadBlock {
    CadFloats segments;
    CadIds ids;
    qint32 minId = 0;
    qint32 maxId = -1;
    float minX = 0;
    float minY = 0;
    float maxX = -1;
    float maxY = -1;
    std::shared_ptr<const CadBlockGrid> grid;

    qsizetype segmentCount() const { return ids ? qsizetype(ids->size()) : 0; }
};

struct CadBatch {
    int layer = 0;
    quint32 color = 0;
    // The batch's segments in their order, block after block; no block is empty.
    std::vector<CadBlock> blocks;

    qsizetype segmentCount() const;
};

struct CadText {
    double x = 0;
    double y = 0;
    double height = 1;
    // Radians, counter-clockwise.
    double rotation = 0;
    QString text;
    int layer = 0;
    quint32 color = 0;
    // 0 left, 1 centred, 2 right; anything else counts as left.
    int align = 0;
    qint32 id = 0;
    // Set while the text is taken out of the scene.
    bool hidden = false;
};

// Texts are kept by identity: a chunk and the scene hold the same objects.
using CadTextPtr = std::shared_ptr<CadText>;

struct CadChunkPart {
    int layer = 0;
    quint32 color = 0;
    CadFloats segments;
    CadIds ids;
};

// Geometry taken out of or to be put into a scene; its lists are not changed once made.
struct CadChunk {
    std::vector<CadChunkPart> parts;
    std::vector<CadTextPtr> texts;

    bool isEmpty() const;
};

// A drawing as flat single-precision segment lists per layer and colour, text records and a
// vertex grid for snapping. Coordinates are the file's minus the origin shift. Built on a worker,
// then used and changed on the UI thread only.
class CadScene {
public:
    // Grid cell indexes are kept within this bound so that a far outlier stays a valid key.
    static constexpr qint64 maxCellIndex = (qint64(1) << 20) - 1;
    // The most segments of one block: what an edit copies of a batch is the blocks it touches.
    static constexpr qsizetype blockSegments = 4096;

    CadScene();
    ~CadScene();
    CadScene(CadScene&&) noexcept;
    CadScene& operator=(CadScene&&) noexcept;
    CadScene(const CadScene&) = delete;
    CadScene& operator=(const CadScene&) = delete;

    // Builds the scene of a drawing; never fails. A drawing handed over is used up (its entity
    // list moves into the scene, its points are released on the way).
    static CadScene build(const DxfDrawing& drawing, const std::optional<QString>& name = std::nullopt);
    static CadScene build(DxfDrawing&& drawing, const std::optional<QString>& name = std::nullopt);
    // Checks, reads and builds the file at path, keeping its bytes. Throws ZarnError with the
    // check's or the reader's German message.
    static CadScene open(const QString& path, const std::optional<QString>& name = std::nullopt,
                         const ZarnTask::Token& token = {});
    // open on a worker; the scene or the failure arrives on the receiver's thread.
    static ZarnTask::Handle loadDxf(QObject* receiver, const QString& path, const std::optional<QString>& name,
                                    std::function<void(CadScene)> onResult,
                                    std::function<void(std::exception_ptr)> onError);

    const std::vector<DxfEntityRef>& entities() const { return m_entities; }
    const std::optional<QString>& name() const { return m_name; }
    const QString& version() const { return m_version; }
    double metersPerUnit() const { return m_metersPerUnit; }
    double originX() const { return m_originX; }
    double originY() const { return m_originY; }
    const std::vector<CadLayer>& layers() const { return m_layers; }
    // The layer panel's switch.
    void setLayerVisible(int layer, bool visible);
    const std::vector<CadBatch>& batches() const { return m_batches; }
    const std::vector<CadTextPtr>& texts() const { return m_texts; }
    // x, y pairs of the drawing as read: polyline points in drawing order, then text points.
    const std::vector<float>& vertices() const { return m_vertices; }
    qsizetype vertexCount() const { return qsizetype(m_vertices.size() / 2); }
    double cell() const { return m_cell; }
    static qint64 cellKey(qint64 ix, qint64 iy);
    // Vertex numbers of one grid cell in ascending order.
    std::span<const quint32> cellVertices(qint64 key) const;
    double minX() const { return m_minX; }
    double minY() const { return m_minY; }
    double maxX() const { return m_maxX; }
    double maxY() const { return m_maxY; }
    qint64 segmentCount() const { return m_segmentCount; }
    // Segments left out because an end was not finite or beyond the float range after the shift.
    qint64 skipped() const { return m_skipped; }
    // The reader's bounds that cut the drawing short ("points", "texts", "records"); empty when whole.
    const QStringList& truncated() const { return m_truncated; }

    // The file's bytes the scene was opened from (null for a scene built from a drawing) and
    // their SHA-256 in lower-case hex: a save rewrites exactly these bytes.
    const std::shared_ptr<const QByteArray>& sourceBytes() const { return m_sourceBytes; }
    const QString& sourceSha256() const { return m_sourceSha256; }

    std::optional<qint32> pickEntity(double x, double y, double tolerance) const;
    // Ids in the order found: segments batch by batch, then texts.
    std::vector<qint32> entitiesInRect(double x1, double y1, double x2, double y2) const;
    std::optional<std::pair<double, double>> nearestVertex(double x, double y, double radius) const;

    // The first layer of that name, or a new visible one with this colour and count 0.
    int layerIndex(const QString& name, quint32 color);
    CadChunk take(const std::vector<qint32>& ids);
    void put(const CadChunk& chunk);
    static CadChunk transformed(const CadChunk& chunk, double dx = 0, double dy = 0,
                                std::optional<int> layer = std::nullopt,
                                const std::function<qint32(qint32)>& rename = {});

private:
    struct VertexGrid;
    // A text's insertion point and |width| + |height|, for refusing far texts without reading
    // them; a text's place is not changed in place (a move makes a new text).
    struct TextSpot {
        double x;
        double y;
        double size;
    };
    static TextSpot spotOf(const CadText& text);

    static CadScene make(const DxfDrawing& drawing, const std::optional<QString>& name, DxfDrawing* owned);
    // Builds the vertex grid and the batches' blocks from their segments and ids, cut where a
    // block is full.
    void buildGrids(std::vector<std::vector<std::pair<std::vector<float>, std::vector<qint32>>>>& blocks);
    bool layerVisible(int layer) const;

    std::vector<DxfEntityRef> m_entities;
    std::optional<QString> m_name;
    QString m_version;
    QStringList m_truncated;
    double m_metersPerUnit = 1;
    double m_originX = 0;
    double m_originY = 0;
    std::vector<CadLayer> m_layers;
    std::vector<CadBatch> m_batches;
    std::vector<CadTextPtr> m_texts;
    // The objects of m_texts, for put to know a returning text without a search; filled on the
    // first put that brings texts.
    std::unordered_set<const CadText*> m_textObjects;
    // One per text, in the texts' order.
    std::vector<TextSpot> m_textSpots;
    std::vector<float> m_vertices;
    double m_cell = 1;
    double m_minX = 0;
    double m_minY = 0;
    double m_maxX = 1;
    double m_maxY = 1;
    qint64 m_segmentCount = 0;
    qint64 m_skipped = 0;
    // Above every id in the scene: ids below it are collected in a bitmap.
    qint64 m_idLimit = 0;
    std::shared_ptr<const QByteArray> m_sourceBytes;
    QString m_sourceSha256;
    std::unique_ptr<VertexGrid> m_grid;
};
