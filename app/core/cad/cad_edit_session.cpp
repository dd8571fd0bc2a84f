// The edit session of an opened drawing: every change goes into the scene at once and into the
// edit maps against the drawing as read; each is one step of the undo history.
#include "core/cad/cad_edit_session.h"

#include "core/util/zarn_error.h"
#include "core/util/zarn_fan_out.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <type_traits>

namespace {

// The scene gets this value along with the layer name, but drawn geometry takes the colour the
// scene's layer then carries, as layerFor reads it back.
constexpr quint32 zarnovaLayerRgb = 0xE5484D;
constexpr quint32 otherLayerRgb = 0x5B7FA6;
// Chords per drawn circle, so 5 degrees each. This shapes the picture only: the entity that goes
// into the edits keeps centre and radius.
constexpr int circleSegments = 72;

// Callers run this before they take an id or touch the scene, so a throw leaves the session as it
// was. A NaN let through would stick in the summed offsets of m_moved.
void requireFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            throw ZarnError(QStringLiteral("Die Koordinate ist keine gültige Zahl; es wurde nichts geändert."));
}

// The plural text brings its own leading space: 1 gives "Element löschen", 3 gives "3 Elemente
// löschen".
QString countLabel(size_t n, const char* one, const char* many)
{
    if (n == 1)
        return QString::fromUtf8(one);
    return QString::number(n) + QString::fromUtf8(many);
}

// An estimate from element counts, not from allocated capacity. A part with 72 segments counts 288
// floats (1152 bytes) and 72 ids (288 bytes) on top of the struct. A buffer reached from two parts
// is counted twice.
qint64 chunkBytes(const CadChunk& chunk)
{
    qint64 bytes = 0;
    for (const CadChunkPart& part : chunk.parts) {
        bytes += qint64(sizeof(CadChunkPart));
        if (part.segments)
            bytes += qint64(part.segments->size() * sizeof(float));
        if (part.ids)
            bytes += qint64(part.ids->size() * sizeof(qint32));
    }
    for (const CadTextPtr& t : chunk.texts)
        bytes += qint64(sizeof(CadText) + sizeof(CadTextPtr)) + qint64(t->text.size()) * 2;
    return bytes;
}

// Counts the state entries themselves, not the strings and entities they point to. The result is
// stored in op.bytes and that stored figure is subtracted later, so the running total stays
// consistent even though it is an estimate.
qint64 opBytes(const CadEditOp& op)
{
    return qint64(sizeof(CadEditOp)) + chunkBytes(op.removed) + chunkBytes(op.added) +
           qint64((op.removedIds.size() + op.addedIds.size()) * sizeof(qint32)) +
           qint64((op.before.size() + op.after.size()) * sizeof(CadEntityStates::value_type));
}

// Returns a changed copy because the entity passed in is shared with the states in the history;
// changing it in place would alter what undo restores.
DxfNewEntity shifted(const DxfNewEntity& entity, double dx, double dy)
{
    return std::visit(
        [&](const auto& e) -> DxfNewEntity {
            using T = std::decay_t<decltype(e)>;
            T out = e;
            // 256 is the DXF colour number for "by layer", so the result follows its layer's
            // colour.
            out.color = 256;
            // A DxfCopy holds an offset from its source, so a further shift adds up: a copy at
            // offset 5 moved by 3 ends at 8.
            if constexpr (std::is_same_v<T, DxfCopy>) {
                out.dx += dx;
                out.dy += dy;
            } else if constexpr (std::is_same_v<T, DxfNewPolyline>) {
                // Points lie flat as x, y, x, y. Testing i + 1 keeps the loop inside the vector
                // even if the count were odd.
                for (size_t i = 0; i + 1 < out.points.size(); i += 2) {
                    out.points[i] += dx;
                    out.points[i + 1] += dy;
                }
            } else if constexpr (std::is_same_v<T, DxfNewText>) {
                out.x += dx;
                out.y += dy;
                out.rotation = 0;
            } else {
                out.cx += dx;
                out.cy += dy;
            }
            return out;
        },
        entity);
}

// Works for any alternative of the variant that has `layer` and `color`; a new entity type needs
// both to compile here. Like shifted, it leaves the shared original alone.
DxfNewEntity onLayer(const DxfNewEntity& entity, const QString& name)
{
    return std::visit(
        [&](const auto& e) -> DxfNewEntity {
            auto out = e;
            out.layer = name;
            out.color = 256;
            return out;
        },
        entity);
}

} // namespace

// The size stays 0 here; pushCustom measures the step when it is recorded. At least one callback
// must be set, otherwise isCustom is false and undo handles the step as geometry.
CadEditOp CadEditOp::custom(const QString& label, std::function<void()> undo, std::function<void()> redo)
{
    CadEditOp op;
    op.label = label;
    op.undo = std::move(undo);
    op.redo = std::move(redo);
    return op;
}

// m_nextId is initialised from m_baseCount, which works because m_baseCount is declared first.
// With 100 entities read, ids 0 to 99 index scene.entities() and the first new id is 100.
CadEditSession::CadEditSession(CadScene& scene)
    : m_scene(&scene), m_baseCount(qint32(scene.entities().size())), m_nextId(m_baseCount)
{
}

// The pointer is for immediate use: moving or relayering the entity puts another object into the
// map entry, and an undo can erase it.
const DxfNewEntity* CadEditSession::createdEntity(qint32 id) const
{
    const auto it = m_created.find(id);
    return it == m_created.end() ? nullptr : it->second.get();
}

// Filters by range and repetition, keeping the order of first appearance: with m_nextId 5, {3, 3,
// 7, -1, 0} becomes {3, 0}. A deleted id is still in range and passes.
std::vector<qint32> CadEditSession::known(const std::vector<qint32>& ids) const
{
    std::vector<bool> seen(size_t(m_nextId), false);
    std::vector<qint32> out;
    out.reserve(ids.size());
    for (qint32 id : ids) {
        if (id < 0 || id >= m_nextId || seen[size_t(id)])
            continue;
        seen[size_t(id)] = true;
        out.push_back(id);
    }
    return out;
}

// A missing map entry becomes the field's default, which restore turns back into a missing entry.
// The two must cover the same maps, or undo would leave one of them behind.
CadEntityState CadEditSession::stateOf(qint32 id) const
{
    // A step over many ids asks each map once per id: empty maps are not asked.
    CadEntityState s;
    s.deleted = !m_deleted.empty() && m_deleted.count(id) != 0;
    if (!m_moved.empty())
        if (const auto it = m_moved.find(id); it != m_moved.end())
            s.move = it->second;
    if (!m_relayered.empty())
        if (const auto it = m_relayered.find(id); it != m_relayered.end())
            s.layer = it->second;
    if (!m_created.empty())
        if (const auto it = m_created.find(id); it != m_created.end())
            s.entity = it->second;
    return s;
}

// Reads the maps as they are now, so an edit has to call it before its first map change to get a
// usable `before`.
CadEntityStates CadEditSession::snap(const std::vector<qint32>& ids) const
{
    CadEntityStates out;
    out.reserve(ids.size());
    for (qint32 id : ids)
        out.emplace_back(id, stateOf(id));
    return out;
}

// The last call of an edit: scene and maps must already hold the new state, because `after` is
// read from them here, while `before` was taken by the caller beforehand.
void CadEditSession::commit(const QString& label, std::vector<qint32> removedIds, CadChunk removed,
                            std::vector<qint32> addedIds, CadChunk added, CadEntityStates before)
{
    // The ids of `after`: those of `before`, then any other touched id, each once.
    std::vector<qint32> afterIds;
    afterIds.reserve(before.size());
    std::unordered_set<qint32> listed;
    for (const auto& [id, state] : before)
        afterIds.push_back(id);
    auto addOthers = [&](const std::vector<qint32>& ids) {
        // A move passes the same id list that `before` was built from, so this comparison spares
        // it the hash set.
        if (ids.empty() || ids == afterIds)
            return;
        // The set is filled on first need. From then on it also holds the ids added by the first
        // call, so the second call cannot list them again.
        if (listed.empty())
            listed.insert(afterIds.begin(), afterIds.end());
        for (qint32 id : ids)
            if (listed.insert(id).second)
                afterIds.push_back(id);
    };
    addOthers(removedIds);
    addOthers(addedIds);

    CadEditOp op;
    op.label = label;
    op.removedIds = std::move(removedIds);
    op.removed = std::move(removed);
    op.addedIds = std::move(addedIds);
    op.added = std::move(added);
    op.before = std::move(before);
    op.after = snap(afterIds);
    // Measured once the chunks and states are in place; earlier the step would count as nearly
    // empty.
    op.bytes = opBytes(op);
    // A new step ends the redo branch. Undone steps still count towards m_historyBytes, since undo
    // and redo only shift them between the stacks, so their share has to be subtracted before they
    // are cleared.
    for (const CadEditOp& dropped : m_redoStack)
        m_historyBytes -= dropped.bytes;
    m_redoStack.clear();
    m_historyBytes += op.bytes;
    m_undoStack.push_back(std::move(op));
    trimHistory();
}

// The oldest steps go while the history holds more than its bound; the newest one always stays.
void CadEditSession::trimHistory()
{
    // Both callers have just emptied the redo stack, so the undo stack accounts for the whole
    // total. With a bound of 512 MiB and steps of 300, 200 and 100 MiB, the first goes and 300 MiB
    // remain.
    while (m_historyBytes > m_historyLimit && m_undoStack.size() > 1) {
        m_historyBytes -= m_undoStack.front().bytes;
        m_undoStack.pop_front();
        m_trimmed = true;
    }
}

// Neither flag is ever reset, so the notice comes at most once per session, however often steps
// are dropped later.
std::optional<QString> CadEditSession::takeHistoryNotice()
{
    if (!m_trimmed || m_noticeTaken)
        return std::nullopt;
    m_noticeTaken = true;
    return historyTrimmedMessage();
}

QString CadEditSession::historyTrimmedMessage()
{
    return QStringLiteral("Die ältesten Schritte können nicht mehr rückgängig gemacht werden.");
}

// Writes whole states instead of reversing a change. An offset therefore returns to exactly the
// stored doubles, with no rounding left over from adding and subtracting.
void CadEditSession::restore(const CadEntityStates& states)
{
    for (const auto& [id, s] : states) {
        if (s.deleted)
            m_deleted.insert(id);
        else
            m_deleted.erase(id);
        if (s.move)
            m_moved[id] = *s.move;
        else
            m_moved.erase(id);
        if (s.layer)
            m_relayered[id] = *s.layer;
        else
            m_relayered.erase(id);
        if (s.entity)
            m_created[id] = s.entity;
        else
            m_created.erase(id);
    }
}

// The index comes first because it addresses layers(). The colour is read from that layer rather
// than from the constant passed in, so new geometry matches what the layer has.
std::pair<int, quint32> CadEditSession::layerFor(const QString& name)
{
    const int index = m_scene->layerIndex(name, name == u"ZARNOVA" ? zarnovaLayerRgb : otherLayerRgb);
    return {index, m_scene->layers()[size_t(index)].color};
}

// A drawing entity is recorded as deleted because the edits are relative to the drawing as read. A
// new entity just loses its m_created entry, so an entity drawn and then removed leaves nothing in
// the edits.
void CadEditSession::remove(const std::vector<qint32>& idList)
{
    const std::vector<qint32> ids = known(idList);
    if (ids.empty())
        return;
    CadEntityStates before = snap(ids);
    // The taken geometry is what undo puts back, so it has to travel into the step.
    CadChunk taken = m_scene->take(ids);
    for (qint32 id : ids) {
        if (id < m_baseCount)
            m_deleted.insert(id);
        else
            m_created.erase(id);
    }
    commit(countLabel(ids.size(), "Element löschen", " Elemente löschen"), ids, std::move(taken), {}, {},
           std::move(before));
}

// Takes the geometry out, puts a shifted version in, and keeps both in the step, so undo and redo
// swap chunks without computing anything again.
void CadEditSession::move(const std::vector<qint32>& idList, double dx, double dy)
{
    requireFinite({dx, dy});
    // A zero offset records no step and so also leaves the redo stack intact.
    if (dx == 0 && dy == 0)
        return;
    const std::vector<qint32> ids = known(idList);
    if (ids.empty())
        return;
    CadEntityStates before = snap(ids);
    CadChunk taken = m_scene->take(ids);
    CadChunk shiftedChunk = CadScene::transformed(taken, dx, dy);
    m_scene->put(shiftedChunk);
    for (qint32 id : ids) {
        if (id < m_baseCount) {
            // Offsets are totals from the position as read: moves by (5, 0) and (2, 1) leave (7,
            // 1). try_emplace starts at zero only for an id without an entry.
            const auto it = m_moved.try_emplace(id, 0.0, 0.0).first;
            it->second.first += dx;
            it->second.second += dy;
        } else if (const auto it = m_created.find(id); it != m_created.end()) {
            // Swaps in a new object; the one replaced lives on in `before`.
            it->second = std::make_shared<const DxfNewEntity>(shifted(*it->second, dx, dy));
        }
    }
    commit(countLabel(ids.size(), "Element verschieben", " Elemente verschieben"), ids, std::move(taken), ids,
           std::move(shiftedChunk), std::move(before));
}

// Unlike move, a zero offset is accepted and gives copies lying on their sources.
std::vector<qint32> CadEditSession::copy(const std::vector<qint32>& idList, double dx, double dy)
{
    requireFinite({dx, dy});
    const std::vector<qint32> ids = known(idList);
    if (ids.empty())
        return {};
    std::vector<qint32> newIds;
    newIds.reserve(ids.size());
    std::unordered_map<qint32, qint32> renamed;
    renamed.reserve(ids.size());
    // Ids are handed out before the geometry is built because the transform needs the mapping.
    // m_nextId never goes back, even on undo, so a redo can bring these ids back without meeting
    // another entity.
    for (qint32 id : ids) {
        newIds.push_back(m_nextId);
        renamed.emplace(id, m_nextId);
        ++m_nextId;
    }
    // Taken and put straight back: the drawing looks the same, the sources now end their batches.
    const CadChunk taken = m_scene->take(ids);
    m_scene->put(taken);
    CadChunk copies = CadScene::transformed(taken, dx, dy, std::nullopt, [&renamed](qint32 id) {
        const auto it = renamed.find(id);
        return it == renamed.end() ? id : it->second;
    });
    // The new ids are in none of the maps yet, so these are default states, and undo erases the
    // copies from m_created by restoring them.
    CadEntityStates before = snap(newIds);
    m_scene->put(copies);
    for (size_t i = 0; i < ids.size(); ++i) {
        const qint32 source = ids[i];
        if (source < m_baseCount) {
            // DxfCopy refers to the source as read, so the source's own move has to be included: a
            // source moved by (10, 0) and copied by (5, 5) gives the offset (15, 5).
            const auto it = m_moved.find(source);
            const double mx = it == m_moved.end() ? 0.0 : it->second.first;
            const double my = it == m_moved.end() ? 0.0 : it->second.second;
            m_created[newIds[i]] =
                std::make_shared<const DxfNewEntity>(DxfCopy{layerOf(source), 256, source, mx + dx, my + dy});
        } else if (const auto it = m_created.find(source); it != m_created.end()) {
            // The copy of a new entity is a full entity of its own and does not depend on the
            // first one staying. If that one is a DxfCopy, the result points at the same drawing
            // entity.
            m_created[newIds[i]] = std::make_shared<const DxfNewEntity>(shifted(*it->second, dx, dy));
        }
    }
    commit(countLabel(ids.size(), "Element kopieren", " Elemente kopieren"), {}, {}, newIds, std::move(copies),
           std::move(before));
    return newIds;
}

// A blank name is ignored. Trimming serves this test alone; the name is otherwise used as given.
void CadEditSession::setLayer(const std::vector<qint32>& idList, const QString& name)
{
    if (name.trimmed().isEmpty())
        return;
    const std::vector<qint32> ids = known(idList);
    if (ids.empty())
        return;
    const int layer = layerFor(name).first;
    CadEntityStates before = snap(ids);
    CadChunk taken = m_scene->take(ids);
    CadChunk relayeredChunk = CadScene::transformed(taken, 0, 0, layer);
    m_scene->put(relayeredChunk);
    for (qint32 id : ids) {
        if (id < m_baseCount) {
            // Back on the layer it was read with, the entity needs no entry: going from A to B and
            // back to A leaves no layer change in the edits.
            if (m_scene->entities()[size_t(id)].layer == name)
                m_relayered.erase(id);
            else
                m_relayered[id] = name;
        } else if (const auto it = m_created.find(id); it != m_created.end()) {
            it->second = std::make_shared<const DxfNewEntity>(onLayer(*it->second, name));
        }
    }
    commit(QStringLiteral("Layer „%1“").arg(name), ids, std::move(taken), ids, std::move(relayeredChunk),
           std::move(before));
}

// Expects a chunk with either one text or a part holding at least one segment, since the id is
// read from its first element. The caller has already reserved that id.
qint32 CadEditSession::add(const QString& label, DxfNewEntity entity, CadChunk chunk)
{
    const qint32 id = chunk.parts.empty() ? chunk.texts.front()->id : chunk.parts.front().ids->front();
    // Must precede the m_created entry below; the default state it records is what makes undo
    // erase the entity.
    CadEntityStates before = snap({id});
    m_scene->put(chunk);
    m_created[id] = std::make_shared<const DxfNewEntity>(std::move(entity));
    commit(label, {}, {}, {id}, std::move(chunk), std::move(before));
    return id;
}

// Builds the entity twice: as float segments in scene coordinates for display, and as double
// vertices in drawing coordinates for the edits.
std::optional<qint32> CadEditSession::addPolyline(const std::vector<std::pair<double, double>>& points,
                                                  const QString& layer, bool closed)
{
    if (points.size() < 2)
        return std::nullopt;
    for (const auto& [x, y] : points)
        requireFinite({x, y});
    // Reserved only after the checks, so refused input uses up no id.
    const qint32 id = m_nextId++;
    const auto [layerIndex, rgb] = layerFor(layer);
    auto segments = std::make_shared<std::vector<float>>();
    auto ids = std::make_shared<std::vector<qint32>>();
    auto segment = [&](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        // Four floats and one id go in together; segmentsOf relies on this pairing to find a
        // segment's coordinates.
        segments->insert(segments->end(), {float(a.first), float(a.second), float(b.first), float(b.second)});
        ids->push_back(id);
    };
    for (size_t i = 1; i < points.size(); ++i)
        segment(points[i - 1], points[i]);
    // Two points get no closing segment, as it would lie on the first one. Four closed points give
    // 4 segments, 16 floats and 4 ids.
    if (closed && points.size() >= 3)
        segment(points.back(), points.front());
    CadChunk chunk;
    chunk.parts.push_back({layerIndex, rgb, std::move(segments), std::move(ids)});

    DxfNewPolyline entity{layer, 256, {}, closed};
    entity.points.reserve(points.size() * 2);
    for (const auto& [x, y] : points) {
        // Scene coordinates are relative to the scene's origin. With an origin of 1000, x = 12.5
        // is stored as 1012.5.
        entity.points.push_back(x + m_scene->originX());
        entity.points.push_back(y + m_scene->originY());
    }
    const QString label = closed               ? QStringLiteral("Rechteck zeichnen")
                          : points.size() == 2 ? QStringLiteral("Linie zeichnen")
                                               : QStringLiteral("Polylinie zeichnen");
    return add(label, std::move(entity), std::move(chunk));
}

// The displayed text keeps x and y as given, while the entity for the edits gets the origin added.
// Both use the same height and a rotation of 0, so they agree.
qint32 CadEditSession::addText(const QString& text, const QString& layer, double x, double y, double height)
{
    requireFinite({x, y, height});
    const qint32 id = m_nextId++;
    const auto [layerIndex, rgb] = layerFor(layer);
    auto t = std::make_shared<CadText>();
    t->x = x;
    t->y = y;
    t->height = height;
    t->rotation = 0;
    t->text = text;
    t->layer = layerIndex;
    t->color = rgb;
    t->align = 0;
    t->id = id;
    t->hidden = false;
    CadChunk chunk;
    chunk.texts.push_back(std::move(t));
    DxfNewText entity{layer, 256, x + m_scene->originX(), y + m_scene->originY(), height, 0, text};
    return add(QStringLiteral("Text schreiben"), std::move(entity), std::move(chunk));
}

qint32 CadEditSession::addCircle(const QString& layer, double cx, double cy, double radius)
{
    requireFinite({cx, cy, radius});
    const qint32 id = m_nextId++;
    const auto [layerIndex, rgb] = layerFor(layer);
    auto segments = std::make_shared<std::vector<float>>();
    segments->reserve(4 * circleSegments);
    // Step 18 of 72 is a quarter turn and gives (cx, cy + radius). Step 72 comes back to the
    // start, up to rounding, which closes the ring.
    auto pointAt = [&](int i) {
        const double a = double(i) * 2 * std::numbers::pi / circleSegments;
        return std::pair{cx + radius * std::cos(a), cy + radius * std::sin(a)};
    };
    for (int i = 0; i < circleSegments; ++i) {
        const auto [x1, y1] = pointAt(i);
        const auto [x2, y2] = pointAt(i + 1);
        segments->insert(segments->end(), {float(x1), float(y1), float(x2), float(y2)});
    }
    CadChunk chunk;
    // The id is repeated once per segment, as the arrays run in parallel.
    chunk.parts.push_back(
        {layerIndex, rgb, std::move(segments), std::make_shared<const std::vector<qint32>>(circleSegments, id)});
    DxfNewCircle entity{layer, 256, cx + m_scene->originX(), cy + m_scene->originY(), radius};
    return add(QStringLiteral("Kreis zeichnen"), std::move(entity), std::move(chunk));
}

// Takes the added geometry out before putting the removed geometry back. After a move both carry
// the same ids, so the other order would take out the restored geometry as well.
void CadEditSession::undo()
{
    if (m_undoStack.empty())
        return;
    CadEditOp& op = m_undoStack.back();
    if (op.isCustom()) {
        // A failing callback leaves the step where it was.
        if (op.undo)
            op.undo();
    } else {
        m_scene->take(op.addedIds);
        m_scene->put(op.removed);
        restore(op.before);
    }
    // `op` refers to the last element, so it must be moved away before pop_back destroys that
    // element.
    m_redoStack.push_back(std::move(op));
    m_undoStack.pop_back();
}

// The mirror of undo with `removedIds`, `added` and `after`. A callback that throws leaves the
// step on the redo stack.
void CadEditSession::redo()
{
    if (m_redoStack.empty())
        return;
    CadEditOp& op = m_redoStack.back();
    if (op.isCustom()) {
        if (op.redo)
            op.redo();
    } else {
        m_scene->take(op.removedIds);
        m_scene->put(op.added);
        restore(op.after);
    }
    m_undoStack.push_back(std::move(op));
    m_redoStack.pop_back();
}

// Bypasses commit because a custom step has no entity states to record, but repeats its
// bookkeeping: it ends the redo branch and counts towards the same bound.
void CadEditSession::pushCustom(CadEditOp op)
{
    op.bytes = opBytes(op);
    for (const CadEditOp& dropped : m_redoStack)
        m_historyBytes -= dropped.bytes;
    m_redoStack.clear();
    m_historyBytes += op.bytes;
    m_undoStack.push_back(std::move(op));
    trimHistory();
}

std::optional<QString> CadEditSession::undoLabel() const
{
    if (m_undoStack.empty())
        return std::nullopt;
    return m_undoStack.back().label;
}

std::optional<QString> CadEditSession::redoLabel() const
{
    if (m_redoStack.empty())
        return std::nullopt;
    return m_redoStack.back().label;
}

// Counts map entries, not entities: one that was both moved and relayered counts as 2.
qint64 CadEditSession::changeCount() const
{
    return qint64(m_deleted.size() + m_moved.size() + m_relayered.size() + m_created.size());
}

// Looks at the edit maps, not at the history, so custom steps do not count and changes whose steps
// were trimmed still do.
bool CadEditSession::hasDrawingChanges() const
{
    return !m_deleted.empty() || !m_moved.empty() || !m_relayered.empty() || !m_created.empty();
}

// The changed layer goes first, since entities() still gives the layer as read. An id found
// nowhere gets "0", the default layer in DXF.
QString CadEditSession::layerOf(qint32 id) const
{
    if (const auto it = m_relayered.find(id); it != m_relayered.end())
        return it->second;
    if (id >= 0 && id < m_baseCount)
        return m_scene->entities()[size_t(id)].layer;
    if (const DxfNewEntity* e = createdEntity(id))
        return dxfLayerOf(*e);
    return QStringLiteral("0");
}

// A new entity's type follows from its variant: four numbers, meaning two points, and not closed
// make a LINE. A copy reports the type of its source. An unknown id gives an empty string.
QString CadEditSession::typeOf(qint32 id) const
{
    if (id >= 0 && id < m_baseCount)
        return m_scene->entities()[size_t(id)].type;
    const DxfNewEntity* e = createdEntity(id);
    if (e == nullptr)
        return {};
    return std::visit(
        [this](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, DxfNewCircle>)
                return QStringLiteral("CIRCLE");
            else if constexpr (std::is_same_v<T, DxfNewText>)
                return QStringLiteral("TEXT");
            else if constexpr (std::is_same_v<T, DxfNewPolyline>)
                return v.points.size() == 4 && !v.closed ? QStringLiteral("LINE") : QStringLiteral("LWPOLYLINE");
            else
                return v.source >= 0 && v.source < m_baseCount ? m_scene->entities()[size_t(v.source)].type : QString();
        },
        *e);
}

std::vector<float> CadEditSession::selectionSegments(const std::vector<qint32>& ids) const
{
    return segmentsOf(m_scene->batches(), ids);
}

// Returns four floats per segment in the order of the batches, not of the ids. It uses its
// arguments alone and no session state, which is what lets a worker call it.
std::vector<float> CadEditSession::segmentsOf(const std::vector<CadBatch>& batches, const std::vector<qint32>& ids)
{
    std::vector<float> out;
    if (ids.empty())
        return out;
    std::vector<qint32> sortedCopy;
    // Sorted input is used without copying. The order is needed for the binary search per block
    // and makes the last id the largest.
    if (!std::is_sorted(ids.begin(), ids.end())) {
        sortedCopy = ids;
        std::sort(sortedCopy.begin(), sortedCopy.end());
    }
    const std::vector<qint32>& sorted = sortedCopy.empty() ? ids : sortedCopy;
    const qint32 top = sorted.back();
    if (top < 0)
        return out;
    // One bit per id up to the largest selected one, so the test per segment is a plain lookup.
    std::vector<bool> wanted(size_t(top) + 1, false);
    for (qint32 id : sorted)
        if (id >= 0)
            wanted[size_t(id)] = true;
    // A select click scans the segments of every block whose id range holds a selected id: large
    // drawings are scanned in groups of blocks side by side and joined in the order of a single pass.
    constexpr qsizetype range = qsizetype(1) << 18;
    // Each part collects into its own `found`, so parallel scans never write to the same vector.
    struct Part {
        std::vector<const CadBlock*> blocks;
        qsizetype segments = 0;
        std::vector<float> found;
    };
    std::vector<Part> parts;
    for (const CadBatch& batch : batches)
        for (const CadBlock& block : batch.blocks) {
            // Finds the smallest selected id not below the block's minimum. With {5, 40} selected,
            // a block of ids 10 to 30 yields 40 and is skipped; one of 30 to 50 is scanned.
            const auto it = std::lower_bound(sorted.begin(), sorted.end(), block.minId);
            if (it == sorted.end() || *it > block.maxId)
                continue;
            // A part closes once it has reached the range of 262144 segments, so it can exceed it
            // by part of its last block.
            if (parts.empty() || parts.back().segments >= range)
                parts.emplace_back();
            parts.back().blocks.push_back(&block);
            parts.back().segments += block.segmentCount();
        }
    const auto scan = [&wanted, top](Part& part) {
        for (const CadBlock* block : part.blocks) {
            const std::vector<qint32>& blockIds = *block->ids;
            const std::vector<float>& segments = *block->segments;
            for (size_t i = 0; i < blockIds.size(); ++i) {
                const qint32 id = blockIds[i];
                // A block's ids may go beyond the largest selected one, so the bounds are tested
                // before the lookup.
                if (id >= 0 && id <= top && wanted[size_t(id)])
                    part.found.insert(part.found.end(), segments.begin() + qsizetype(4 * i),
                                      segments.begin() + qsizetype(4 * i + 4));
            }
        }
    };
    if (parts.size() > 1) {
        std::vector<std::function<void()>> jobs;
        // The jobs keep references into `parts`, so the vector must not grow from here on.
        for (Part& part : parts)
            jobs.push_back([&scan, &part] { scan(part); });
        ZarnFanOut::run(std::move(jobs));
    } else if (!parts.empty()) {
        scan(parts.front());
    }
    size_t total = 0;
    for (const Part& part : parts)
        total += part.found.size();
    out.reserve(total);
    for (const Part& part : parts)
        out.insert(out.end(), part.found.begin(), part.found.end());
    return out;
}

// The hash maps have no fixed order, so entries are sorted by id first. Equal edits thus come out
// in equal order, and the hint at the end always fits the ascending keys.
DxfEdits CadEditSession::toEdits() const
{
    DxfEdits edits;
    std::vector<qint64> gone(m_deleted.begin(), m_deleted.end());
    std::sort(gone.begin(), gone.end());
    for (qint64 id : gone)
        edits.deleted.emplace_hint(edits.deleted.end(), id);
    std::vector<std::pair<qint64, std::pair<double, double>>> offsets(m_moved.begin(), m_moved.end());
    std::sort(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : offsets)
        edits.moved.emplace_hint(edits.moved.end(), entry);
    std::vector<std::pair<qint64, QString>> names(m_relayered.begin(), m_relayered.end());
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : names)
        edits.relayered.emplace_hint(edits.relayered.end(), entry);
    std::vector<std::pair<qint32, const DxfNewEntity*>> fresh;
    fresh.reserve(m_created.size());
    for (const auto& [id, entity] : m_created)
        fresh.emplace_back(id, entity.get());
    // Ids rise as they are handed out, so new entities are listed in the order they were created.
    std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    edits.added.reserve(fresh.size());
    for (const auto& entry : fresh)
        edits.added.push_back(*entry.second);
    edits.newLayers[QStringLiteral("ZARNOVA")] = 1;
    return edits;
}
