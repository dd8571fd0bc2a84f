/*
 * Keeps what the database knows about the elements of the open model and writes room links back to
 * it. The object is a child of the page state and takes the project and model ids from there at
 * each call. Reads run through ZarnAsync and replace their old value as a whole; those of issues
 * and rooms then emit changed(), on which the element tab refreshes. The room actions don't edit
 * m_rooms: they write to the database and read the rooms again, so the map shows what was stored.
 */
#include "bim/ifc_3d_element_links.h"

#include "bim/ifc_3d_room_picker.h"
#include "core/bim/ifc_3d_element_tab_rules.h"
#include "core/bim/ifc_3d_page_state.h"
#include "core/bim/ifc_mesh.h"
#include "core/data/bim/bim_quantity_repository.h"
#include "core/data/zarn_async.h"
#include "core/data/zarn_database.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/failure_report.h"
#include "core/util/zarn_task.h"

#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <vector>

namespace {

// Failures of the room actions, said as "<Aktion> fehlgeschlagen: …" and logged.
auto failureSaid(const QString& action, Ifc3dElementLinks::Say say)
{
    // The action and `say` are copied into the handler, as it runs after the calling method has
    // returned. An empty `say` drops only the message; ZarnFailure::report is called all the same.
    return [action, say = std::move(say)](std::exception_ptr error) {
        ZarnFailure::report(action, error, [say](const QString& text) {
            if (say)
                say(text, Ifc3dElementLinks::messageMs);
        });
    };
}

// A read's result for `apply`, then `then`.
template <class Apply> auto loadedThen(Apply apply, std::function<void()> then)
{
    // `then` comes after `apply`, so a chained read finds the new value already in place.
    return [apply = std::move(apply), then = std::move(then)](auto result) {
        apply(std::move(result));
        if (then)
            then();
    };
}

// A failed read keeps what was there and writes the INFO line `unreadable` + the error, then `then`.
auto unreadableThen(const QString& unreadable, std::function<void()> then)
{
    // `then` runs here too, so a failed read doesn't stop those chained behind it: with unreadable
    // issues the rooms and the take-off set are still read.
    return [unreadable, then = std::move(then)](std::exception_ptr error) {
        ErrorLog::info(unreadable + ErrorLog::describe(error));
        if (then)
            then();
    };
}

} // namespace

// The state is also the QObject parent and deletes this object, so the plain reference m_state is
// enough.
Ifc3dElementLinks::Ifc3dElementLinks(Ifc3dPageState& state) : QObject(&state), m_state(state) {}

Ifc3dElementLinks& Ifc3dElementLinks::of(Ifc3dPageState& state)
{
    // The child of the state is the only place where the instance is kept. Without this lookup
    // each page built over the same state would make its own links and read everything again.
    if (auto* found = state.findChild<Ifc3dElementLinks*>(QString(), Qt::FindDirectChildrenOnly))
        return *found;
    return *new Ifc3dElementLinks(state);
}

bool Ifc3dElementLinks::stored() const
{
    // Both ids are needed, as issues and rooms are looked up by project and model together.
    return !m_state.args().projectId.isEmpty() && !m_state.args().modelId.isEmpty();
}

const IfcElementInfo* Ifc3dElementLinks::info(const QString& guid) const
{
    const std::shared_ptr<const IfcModelSummary>& summary = m_state.args().summary;
    if (!summary)
        return nullptr;
    // Built on the first call that finds a summary and kept from then on. The index points into
    // summary->elements, so it holds only while the state keeps that summary unchanged. Of two
    // elements with the same GUID the later one wins, as insert() replaces.
    if (!m_info) {
        QHash<QString, const IfcElementInfo*> index;
        index.reserve(summary->elements.size());
        // By reference, because the address is stored: that of a copy would dangle after its round
        // of the loop.
        for (const IfcElementInfo& element : summary->elements)
            index.insert(element.guid, &element);
        m_info = std::move(index);
    }
    return m_info->value(guid, nullptr);
}

void Ifc3dElementLinks::loadWhenModelIsRead(std::function<void()> then)
{
    // Later calls return at once and their `then` is not run, even while the first load is still
    // waiting or reading.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    // Strictly one after the other: each read starts the next when it ends, with a result or an
    // error. For a model that is not stored, loadIssues returns at once, and neither the later
    // reads nor `then` run.
    const auto load = [this, then] { loadIssues([this, then] { loadRooms([this, then] { loadAssigned(then); }); }); };
    if (m_state.meshKey()) {
        load();
        return;
    }
    // The slot has to disconnect itself, but connect() returns the connection only after the
    // lambda is made. The shared pointer lets the lambda see the value filled in afterwards.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(&m_state, &Ifc3dPageState::changed, this, [this, waiting, load] {
        // A changed() without a mesh key doesn't end the wait.
        if (!m_state.meshKey())
            return;
        // Without this, each further changed() would start the whole chain again while the key is
        // set.
        disconnect(*waiting);
        load();
    });
}

void Ifc3dElementLinks::loadIssues(std::function<void()> then)
{
    if (!stored())
        return;
    // The ids are copied into the lambda, so the worker doesn't reach into the page state.
    ZarnAsync::run(
        this,
        [project = m_state.args().projectId, model = m_state.args().modelId] {
            return BimIssueRepository(ZarnDatabase::instance()).issuesOfModel(project, model);
        },
        loadedThen(
            [this](QList<BimElementIssue> issues) {
                m_issues = std::move(issues);
                emit changed();
            },
            then),
        unreadableThen(QStringLiteral("Mängel am Modell nicht lesbar: "), then));
}

void Ifc3dElementLinks::loadRooms(std::function<void()> then)
{
    if (!stored())
        return;
    ZarnAsync::run(
        this,
        [project = m_state.args().projectId, model = m_state.args().modelId] {
            return BimRoomRepository(ZarnDatabase::instance()).roomsOfModel(project, model);
        },
        loadedThen(
            [this](QMap<QString, BimRoomRef> rooms) {
                // Replaced, not merged, so links removed in the database vanish here too.
                m_rooms = std::move(rooms);
                emit changed();
            },
            then),
        unreadableThen(QStringLiteral("Räume am Modell nicht lesbar: "), then));
}

void Ifc3dElementLinks::loadAssigned(std::function<void()> then)
{
    if (!stored())
        return;
    // The set is kept by the page state, not here, so this read emits no changed() of its own.
    ZarnAsync::run(
        this,
        [model = m_state.args().modelId] {
            return BimQuantityRepository(ZarnDatabase::instance()).allAssignedGuids(model);
        },
        loadedThen([this](QSet<QString> guids) { m_state.setAllAssigned(std::move(guids)); }, then),
        unreadableThen(QStringLiteral("Mengenansätze am Modell nicht lesbar: "), then));
}

void Ifc3dElementLinks::pickRoom(QWidget* over, const QStringList& targets, Say say)
{
    if (targets.isEmpty() || !over)
        return;
    const QString project = m_state.args().projectId;
    // Read here and not in the worker, as it needs the state's model. Only the first target
    // counts: with targets on two storeys the picker gets the storey of the first.
    const QString storeyKey = Ifc3dElementFigures::storeyName(m_state.model(), targets.first()).toUpper();
    // The page can go while the rooms are read or the picker is open. Both pointers are null then,
    // and the callbacks do nothing.
    const QPointer<Ifc3dElementLinks> self(this);
    const QPointer<QWidget> page(over);
    ZarnAsync::run(
        over,
        [project] {
            // A room list that cannot be read offers nothing to pick, as an empty one.
            try {
                return BimRoomRepository(ZarnDatabase::instance()).projectRooms(project);
            } catch (...) {
                return QList<BimRoomRef>();
            }
        },
        [self, page, targets, storeyKey, say](const QList<BimRoomRef>& rooms) {
            if (!self || !page)
                return;
            // A project without rooms and a failed read both end here, with the same message.
            if (rooms.isEmpty()) {
                if (say)
                    say(Ifc3dElementFigures::noRoomsText(), noRoomsMs);
                return;
            }
            Ifc3dRoomPicker::open(page, Ifc3dElementFigures::pickerTitle(targets.size()), rooms, storeyKey,
                                  [self, targets, say](std::optional<BimRoomRef> room) {
                                      if (self && room)
                                          self->assign(targets, *room, say);
                                  });
        },
        [](std::exception_ptr) {});
}

void Ifc3dElementLinks::assign(const QStringList& targets, const BimRoomRef& room, Say say)
{
    const QString project = m_state.args().projectId;
    const QString model = m_state.args().modelId;
    ZarnAsync::run(
        this,
        [project, model, targets, roomId = room.roomId] {
            BimRoomRepository(ZarnDatabase::instance()).assign(project, model, targets, roomId);
        },
        [this, n = targets.size(), label = room.label(), say] {
            // The message below doesn't wait for this read; it reports the write, which is already
            // done.
            loadRooms();
            if (say)
                say(Ifc3dElementFigures::assignedMessage(n, label), messageMs);
        },
        failureSaid(QStringLiteral("Raum zuweisen"), say));
}

void Ifc3dElementLinks::unassign(const QStringList& targets, Say say)
{
    const QString project = m_state.args().projectId;
    const QString model = m_state.args().modelId;
    // The list becomes a set, so a GUID given twice counts once. Success has no message: the rooms
    // read again are the only sign of it.
    ZarnAsync::run(
        this,
        [project, model, guids = QSet<QString>(targets.cbegin(), targets.cend())] {
            BimRoomRepository(ZarnDatabase::instance()).unassign(project, model, guids);
        },
        [this] { loadRooms(); }, failureSaid(QStringLiteral("Raum lösen"), say));
}

void Ifc3dElementLinks::autoRooms(Say say)
{
    const Ifc3dModelData& data = m_state.model();
    if (data.spaces.empty())
        return;
    const QString project = m_state.args().projectId;
    const QString model = m_state.args().modelId;
    const QPointer<Ifc3dElementLinks> self(this);
    // One handler for both stages, so a failure in the geometry and one in the SQL are reported
    // under the same action.
    const auto failed = failureSaid(QStringLiteral("Räume aus dem Modell"), say);
    // Finding the space of every element is geometry: on a worker, the SQL after it on the database's.
    ZarnTask::run(
        this,
        [spaces = data.spaces, elements = data.elements] {
            // Works on copies of the spaces and elements, so the state's model may change
            // meanwhile.
            QList<BimRoomElement> records;
            records.reserve(elements.size());
            for (const QJsonObject& element : elements)
                records.append(BimRoomElement::fromMeta(element));
            return BimRoomRepository::spacesOfElements(spaces, records);
        },
        [self, project, model, say, failed](BimElementSpaces found) {
            if (!self)
                return;
            ZarnAsync::run(
                self.data(),
                [project, model, found = std::move(found)] {
                    return BimRoomRepository(ZarnDatabase::instance()).autoAssign(project, model, found);
                },
                [self, say](const BimRoomAutoResult& result) {
                    if (!self)
                        return;
                    self->loadRooms();
                    if (say)
                        say(Ifc3dElementFigures::autoRoomsMessage(result.assigned, result.spaces, result.withoutRoom,
                                                                  result.kept),
                            autoRoomsMs);
                },
                failed);
        },
        failed);
}
