#pragma once

#include "core/bim/ifc_3d_quantities_rules.h"
#include "core/bim/ifc_mesh.h"
#include "core/bim/ifc_model.h"
#include "core/util/zarn_task.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What the page is given when it opens: the model and what to select once the viewer is ready.
struct Ifc3dPageArgs {
    QString cacheFolder;
    QString modelId;
    QString ifcPath;
    QString projectId;
    QString modelName;
    QString selectGuid;
    QStringList selectGuids;
    // The reader's summary of the model, for the element tab; may be null.
    std::shared_ptr<const IfcModelSummary> summary;
};

// The mesh metadata as the page keeps it, read and indexed on a worker.
struct Ifc3dModelData {
    QList<QJsonObject> elements;
    QHash<QString, int> indexByGuid;
    QList<QJsonObject> storeys;
    qint64 triangles = 0;
    std::array<double, 3> origin{0, 0, 0};
    std::vector<IfcMeshSpace> spaces;
    // Element types by count, largest first (equal counts by name); a missing type counts as "".
    QList<std::pair<QString, int>> typeCounts;

    // Reads "<key>.json" of the folder; throws ZarnError when it is missing, unreadable or no
    // metadata object.
    static Ifc3dModelData read(const QString& folder, const QString& key);
    static Ifc3dModelData fromJson(const QByteArray& json);
};

// How the quantities tab deducts openings; the element tab shows its figures by the same rule.
struct Ifc3dOpeningsRule {
    bool deduct = true;
    double areaLimit = 0;              // m²; openings up to this area stay
    std::optional<double> volumeLimit; // m³; none: no limit of its own

    friend bool operator==(const Ifc3dOpeningsRule&, const Ifc3dOpeningsRule&) = default;
};

// The state of one open 3D workspace page, without widgets: the model's data, the view state the
// page replays to every viewer that reports "ready", and the one road of commands to the viewer.
class Ifc3dPageState : public QObject {
    Q_OBJECT
public:
    using Transport = std::function<void(const QJsonObject& message)>;
    using Reply = std::function<void(std::optional<QJsonObject> reply)>;

    static constexpr int askTimeoutMs = 6000;
    static constexpr double defaultModelHeight = 10;

    explicit Ifc3dPageState(Ifc3dPageArgs args, QObject* parent = nullptr);
    ~Ifc3dPageState() override;

    const Ifc3dPageArgs& args() const { return m_args; }

    // The embedded view's road; and the detached window's, used while detached.
    void setTransport(Transport transport) { m_transport = std::move(transport); }
    void setDetachedTransport(Transport transport) { m_detachedTransport = std::move(transport); }

    // Start-up: the mesh from the cache (tessellated when missing), then the metadata read and
    // indexed on a worker, `prepare` run there with the cache folder (the viewer page file). A
    // failure sets the error text and writes an INFO line.
    void start(std::function<void(const QString& folder)> prepare = {});
    // The model's data as the start-up would set it (tests, and the start-up's last step).
    void setModel(const QString& meshKey, Ifc3dModelData data);
    bool started() const { return m_started; }
    // The viewer went with its page: the ready flag waits for the next viewer.
    void setViewerGone();

    // Every command to the viewer goes through here; lost while no viewer listens.
    void send(const QJsonObject& message);
    // Sends the message with a new "id" and hands the answer carrying it to `done`, or none
    // after askTimeoutMs; late and unknown answers are dropped.
    void ask(const QJsonObject& message, Reply done);
    void applyFilter();
    void setMeasure(const QString& mode);
    // Every event of the viewer, from either road.
    void onMessage(const QJsonObject& event);

    void setStoreyFilter(const std::optional<QString>& storeyGuid);
    void setTypeHidden(const QString& type, bool hidden);
    // Sets the section from the slider's value: off within 0.01 of the model height.
    void setSectionFromSlider(double value);
    void setMultiSelect(bool on);
    void setDetached(bool detached);
    void setBusy(bool busy);
    // A viewer that never answers a snapshot (the developer probe): its answers are dropped.
    void setSnapshotsMuted(bool muted) { m_snapshotsMuted = muted; }
    // A failed load of a tab ends the start-up as a failed mesh would.
    void failStart(const QString& message) { fail(message); }

    static QString typeName(const QString& type);
    static QString fmt(int decimals, double value);
    // The slider's value for the section: the height, or the model height while off, kept in the
    // slider's range; and that range's top.
    double sliderValue() const;
    double sliderMax() const;
    // "aus" or the height with one decimal and " m".
    QString sectionLabel() const;
    // "<n> Bauteile mit Geometrie · <k>k Dreiecke", empty while there are no elements.
    QString subtitle() const;
    // The storey's menu label: its name, or "Geschoss" without one.
    static QString storeyLabel(const QJsonObject& storey);

    QString progressText() const { return m_progress; }
    QString errorText() const { return m_error; }
    std::optional<QString> meshKey() const { return m_meshKey; }
    bool ready() const { return m_ready; }
    bool detached() const { return m_detached; }
    bool busy() const { return m_busy; }
    const Ifc3dModelData& model() const { return m_model; }
    std::optional<QString> storeyFilter() const { return m_storey; }
    const QSet<QString>& hiddenTypes() const { return m_hidden; }
    std::optional<double> sectionHeight() const { return m_section; }
    double modelHeight() const { return m_modelHeight; }
    const QStringList& selection() const { return m_selection; }
    std::optional<QString> lastSelected() const { return m_last; }
    bool multiSelect() const { return m_multi; }
    QString measureMode() const { return m_measureMode; }
    QString measureText() const { return m_measureText; }
    int pendingRequests() const { return int(m_pending.size()); }

    // ---- The quantities tab ----
    // Reads the take-offs of the position (its LV node id) for the marks; answers with
    // applyMarks(generation, GUIDs).
    using MarksReader = std::function<void(int generation, const QString& lvNodeId)>;

    const Ifc3dQuantityState& quantities() const { return m_quantities; }
    void setMarksReader(MarksReader reader) { m_marksReader = std::move(reader); }
    // True once: the first page over this state loads the positions.
    bool takeQuantityStart() { return !std::exchange(m_quantityStarted, true); }
    void setNorm(std::optional<Norms::MeasurementNorm> norm);
    // The loaded positions and the all-assigned set; keeps the chosen position by its id and
    // chooses the first position's tender while none is chosen.
    void setPositions(QList<BimLvPosition> positions, QSet<QString> allAssigned);
    void setOpenIssues(QStringList guids);
    // Chooses the position, or un-chooses it when it is the chosen one; the marks follow.
    void choosePosition(const QString& id);
    void setQuantityKind(BimQuantityKind kind);
    void setDeduct(bool on);
    void setAreaLimit(double limit);
    void setTender(const QString& tenderId);
    void setSearch(const QString& text);
    // The marks: the all-assigned set without a chosen position, else what the reader finds.
    void refreshMarks();
    // Only the newest refresh applies; an overtaken one is dropped.
    void applyMarks(int generation, QSet<QString> assigned);

    // The element of the GUID; a null object when the model has none.
    QJsonObject element(const QString& guid) const;
    QJsonObject lastElement() const;
    QString elementName(const QString& guid) const;
    QString storeyName(const QString& guid) const;
    QString assignName(const QString& guid) const;
    double quantityValue(const QString& guid, BimQuantityKind kind) const;
    double selectionSum() const;
    // The selection's sum of every kind, by the kind's index, each element measured once.
    std::array<double, 6> selectionSums() const;
    Ifc3dOpenings selectionOpenings() const;
    // One input per selected element, values to 4 decimals.
    QList<BimQuantityInput> assignInputs() const;

    // The elements of the list for which the test holds, without hidden types and other storeys
    // while filtered, become the selection.
    void selectWhere(const std::function<bool(const QJsonObject& element)>& test);
    void selectSameType();
    void selectSameMaterial();
    void selectSameName();
    void selectOpenIssues();
    void clearSelection();
    void showAssigned();
    // The GUIDs become the selection and go to the viewer; the last selected element stays.
    void selectMany(QStringList guids);
    // The tab's state in short, for the developer probe.
    QJsonObject quantitiesSummary() const;
    // The quantities tab's deduction, as the element tab reads it.
    Ifc3dOpeningsRule openingsRule() const;
    void setOpeningsRule(const Ifc3dOpeningsRule& rule);
    // The model's elements with a live take-off (the quantities tab's set).
    const QSet<QString>& allAssigned() const { return m_quantities.allAssigned; }
    void setAllAssigned(QSet<QString> guids);

signals:
    void changed();
    // Every command on its way to the viewer, and every event from it (the developer probe).
    void sending(const QJsonObject& message);
    void received(const QJsonObject& event);
    // The replay after "ready" reached the colours of the 4D tab, which sends them while they are on.
    void replayingPaint();

private:
    void fail(const QString& message);
    void replay();
    void selectList(QStringList guids, std::optional<QString> last);
    void sendSelection(const QStringList& guids);
    void sendMarks();

    Ifc3dPageArgs m_args;
    Transport m_transport;
    Transport m_detachedTransport;
    QString m_progress;
    QString m_error;
    std::optional<QString> m_meshKey;
    bool m_started = false;
    bool m_ready = false;
    bool m_detached = false;
    bool m_busy = false;
    bool m_snapshotsMuted = false;
    Ifc3dModelData m_model;
    std::optional<QString> m_storey;
    QSet<QString> m_hidden;
    std::optional<double> m_section;
    double m_modelHeight = defaultModelHeight;
    // In selection order; kept as a list so replays send it in a stable order.
    QStringList m_selection;
    std::optional<QString> m_last;
    bool m_multi = false;
    QString m_measureMode = QStringLiteral("off");
    QString m_measureText;
    int m_requests = 0;
    std::map<int, Reply> m_pending;
    ZarnTask::Handle m_task;
    Ifc3dQuantityState m_quantities;
    MarksReader m_marksReader;
    int m_marksGeneration = 0;
    bool m_quantityStarted = false;
};
