#pragma once

#include "core/data/bim/bim_bcf_repository.h"
#include "core/ui/app_export.h"
#include "core/util/zarn_time.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class Ifc3dPageState;
class QWidget;

// What the BCF actions ask of the page that shows them; each part may be missing while no page is
// shown, and then says nothing.
struct Ifc3dBcfHost {
    std::function<void(const QString& text, int milliseconds)> say;
    // A message that stays until its action or its close button is pressed.
    std::function<void(const QString& text, const QString& actionLabel, std::function<void()> action)> sayWithAction;
    // The parent of the file dialog.
    std::function<QWidget*()> dialogParent;
};

// The BCF menu of the 3D workspace: element issues written into an archive with the viewer's
// camera and picture of each element, and archives read into the project's issues. Kept with the
// page state, so a page built again for a theme switch finds a running action and its busy flag.
class ZARN_APP_EXPORT Ifc3dBcf : public QObject {
    Q_OBJECT
public:
    static constexpr int importSayMs = 8000;
    static constexpr int nothingToExportMs = 4000;
    static constexpr int failureSayMs = 8000;

    // The state's own, made on first use.
    static Ifc3dBcf& of(Ifc3dPageState& state);
    void setHost(Ifc3dBcfHost host) { m_host = std::move(host); }

    // "BCF einlesen …": the file dialog, then the file.
    void importBcf();
    // Reads the archive at the path into the project's issues at the model's elements.
    void importFile(const QString& path);
    // "Offene Mängel als BCF exportieren" (open only) and "Alle Vorgänge als BCF exportieren";
    // nothing while the viewer is not ready or another BCF action runs.
    void exportBcf(bool openOnly);
    // Focuses the element in the viewer and asks for its picture; `done` gets what came back.
    void viewOf(const QString& guid, std::function<void(BcfView view)> done);

    // ---- Rules without the viewer ----
    // A viewer point (x, y, z with y the height) as a project point, or as a direction.
    static std::array<double, 3> toProject(const std::array<double, 3>& value, const std::array<double, 3>& origin,
                                           bool direction = false);
    // The picture and camera of a snapshot answer; none of either without an answer.
    static BcfView viewOfAnswer(const std::optional<QJsonObject>& answer, const std::array<double, 3>& origin);
    // The nine characters Windows refuses in a name become "_"; blank or dots only: "Projekt".
    static QString namePart(const QString& text);
    // "<model>_YYYY-MM-DD_HHMM.bcfzip".
    static QString fileName(const QString& modelName, const ZarnDateTime& at);
    // The data folder's "Berichte/<number>/BCF", created with its parents.
    static QString reportDir(const QString& dataDirectory, const QString& projectNumber);
    // The element descriptions the import matches topics with, by GUID.
    static QHash<QString, BcfModelElement> modelElements(const QList<QJsonObject>& elements,
                                                         const QList<QJsonObject>& storeys);
    static bool takesPart(const BimElementIssue& issue, bool openOnly);
    static QString importMessage(const BcfImportResult& result);
    static QString importLogLine(const QString& path, const BcfImportResult& result);
    static QString exportMessage(qsizetype topics, const QString& fileName);
    static QString exportLogLine(const QString& path, const QList<BcfTopic>& topics);

signals:
    // An action ended, with or without success (tests and the developer probe).
    void finished();

private:
    explicit Ifc3dBcf(Ifc3dPageState& state);
    void say(const QString& text, int milliseconds) const;
    // Gathers the views of topics[from…] one after the other, then writes the archive.
    void gatherViews(std::shared_ptr<QList<BcfTopic>> topics, qsizetype from, QString projectNumber,
                     QStringList formerSelection);
    void writeArchive(QList<BcfTopic> topics, const QString& projectNumber, const QStringList& formerSelection);
    void exportFailed(std::exception_ptr error);
    void done();

    Ifc3dPageState& m_state;
    Ifc3dBcfHost m_host;
};
