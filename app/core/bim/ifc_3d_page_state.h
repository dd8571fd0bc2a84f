#pragma once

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

    // Set by the quantities tab, read by the element tab.
    const Ifc3dOpeningsRule& openingsRule() const { return m_openingsRule; }
    void setOpeningsRule(const Ifc3dOpeningsRule& rule);
    // The model's elements with a live take-off.
    const QSet<QString>& allAssigned() const { return m_allAssigned; }
    void setAllAssigned(QSet<QString> guids);

signals:
    void changed();
    // Every command on its way to the viewer, and every event from it (the developer probe).
    void sending(const QJsonObject& message);
    void received(const QJsonObject& event);

private:
    void fail(const QString& message);
    void replay();
    void selectList(QStringList guids, std::optional<QString> last);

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
    Ifc3dOpeningsRule m_openingsRule;
    QSet<QString> m_allAssigned;
};
