#pragma once

#include "core/cad/cad_scene.h"
#include "core/cad/dxf_writer.h"

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// A new entity as the session holds it: shared between the edit map and the steps' states.
using CadNewEntityPtr = std::shared_ptr<const DxfNewEntity>;

// The edit state of one id at one moment.
struct CadEntityState {
    bool deleted = false;
    std::optional<std::pair<double, double>> move;
    std::optional<QString> layer;
    // Null: no entry in `created`.
    CadNewEntityPtr entity;
};

using CadEntityStates = std::vector<std::pair<qint32, CadEntityState>>;

// One undoable step: the geometry it took out of the scene and put in, and the edit state of the
// ids it touches on both sides. A custom step only carries its two callbacks.
struct CadEditOp {
    QString label;
    std::vector<qint32> removedIds;
    CadChunk removed;
    std::vector<qint32> addedIds;
    CadChunk added;
    CadEntityStates before;
    CadEntityStates after;
    std::function<void()> undo;
    std::function<void()> redo;
    // What the step holds in memory (chunks and states), for the history's bound.
    qint64 bytes = 0;

    static CadEditOp custom(const QString& label, std::function<void()> undo, std::function<void()> redo);
    bool isCustom() const { return bool(undo) || bool(redo); }
};

// The user's changes to an opened drawing, applied to its scene at once and kept as edits against
// the drawing as read, with one undo history that also carries the viewer's own steps. Ids below
// baseCount are the drawing's entities, ids from baseCount up are new. Coordinates are the scene's.
// UI thread only; the scene must outlive the session.
class CadEditSession {
public:
    // The history drops its oldest steps once they hold more than this; the edits keep every change.
    static constexpr qint64 defaultHistoryLimit = qint64(512) * 1024 * 1024;

    explicit CadEditSession(CadScene& scene);

    CadScene& scene() const { return *m_scene; }
    qint32 baseCount() const { return m_baseCount; }
    qint32 nextId() const { return m_nextId; }
    const std::unordered_set<qint32>& deleted() const { return m_deleted; }
    const std::unordered_map<qint32, std::pair<double, double>>& moved() const { return m_moved; }
    const std::unordered_map<qint32, QString>& relayered() const { return m_relayered; }
    const std::unordered_map<qint32, CadNewEntityPtr>& created() const { return m_created; }
    // The entry of a new entity, or null.
    const DxfNewEntity* createdEntity(qint32 id) const;
    const std::deque<CadEditOp>& undoStack() const { return m_undoStack; }
    const std::deque<CadEditOp>& redoStack() const { return m_redoStack; }

    // Ids are taken in the given order, each once; ids that name no entity (below 0 or from
    // nextId up) are left out. Offsets and coordinates must be finite (ZarnError otherwise).
    void remove(const std::vector<qint32>& ids);
    void move(const std::vector<qint32>& ids, double dx, double dy);
    // The new ids in the order of ids.
    std::vector<qint32> copy(const std::vector<qint32>& ids, double dx, double dy);
    void setLayer(const std::vector<qint32>& ids, const QString& name);
    // None, and nothing recorded, for fewer than two points.
    std::optional<qint32> addPolyline(const std::vector<std::pair<double, double>>& points, const QString& layer,
                                      bool closed = false);
    qint32 addText(const QString& text, const QString& layer, double x, double y, double height);
    qint32 addCircle(const QString& layer, double cx, double cy, double radius);

    void undo();
    void redo();
    // Records a custom step whose action the caller has already carried out.
    void pushCustom(CadEditOp op);

    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }
    std::optional<QString> undoLabel() const;
    std::optional<QString> redoLabel() const;
    qint64 changeCount() const;
    bool hasDrawingChanges() const;
    QString layerOf(qint32 id) const;
    QString typeOf(qint32 id) const;
    std::vector<float> selectionSegments(const std::vector<qint32>& ids) const;
    // The same over a copy of a scene's batches, which a worker may scan.
    static std::vector<float> segmentsOf(const std::vector<CadBatch>& batches, const std::vector<qint32>& ids);
    DxfEdits toEdits() const;

    // The bound on what the history holds; lowering it drops old steps at the next step.
    void setHistoryLimit(qint64 bytes) { m_historyLimit = bytes; }
    qint64 historyBytes() const { return m_historyBytes; }
    // The notice once the oldest steps were first dropped, then none again.
    std::optional<QString> takeHistoryNotice();
    static QString historyTrimmedMessage();

private:
    std::vector<qint32> known(const std::vector<qint32>& ids) const;
    CadEntityState stateOf(qint32 id) const;
    CadEntityStates snap(const std::vector<qint32>& ids) const;
    void commit(const QString& label, std::vector<qint32> removedIds, CadChunk removed, std::vector<qint32> addedIds,
                CadChunk added, CadEntityStates before);
    void restore(const CadEntityStates& states);
    qint32 add(const QString& label, DxfNewEntity entity, CadChunk chunk);
    std::pair<int, quint32> layerFor(const QString& name);
    void trimHistory();

    CadScene* m_scene;
    qint32 m_baseCount = 0;
    qint32 m_nextId = 0;
    std::unordered_set<qint32> m_deleted;
    std::unordered_map<qint32, std::pair<double, double>> m_moved;
    std::unordered_map<qint32, QString> m_relayered;
    std::unordered_map<qint32, CadNewEntityPtr> m_created;
    std::deque<CadEditOp> m_undoStack;
    std::deque<CadEditOp> m_redoStack;
    qint64 m_historyLimit = defaultHistoryLimit;
    qint64 m_historyBytes = 0;
    bool m_trimmed = false;
    bool m_noticeTaken = false;
};
