#pragma once

#include "core/bim/bim_browser.h"
#include "core/bim/bim_structure.h"
#include "core/bim/ifc_3d_page_state.h"
#include "core/bim/ifc_model.h"
#include "core/data/bim/bim_repository.h"
#include "core/format/zarn_json.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

// The parsed summaries of the last two model files read in this process, shared by every models
// page, so switching between two models reads each file once. UI thread only.
class ZARN_APP_EXPORT BimSummaryCache {
public:
    using Summary = std::shared_ptr<const IfcModelSummary>;
    static constexpr int capacity = 2;

    // Null when the file's summary is not kept.
    static Summary find(const QString& path);
    // Drops the oldest entry first when two are kept.
    static void put(const QString& path, Summary summary);
    static void remove(const QString& path);
    static QStringList paths();
    static void clear();
};

// One row of the folder import's choice dialog.
struct BimFilePickRow {
    QString path;
    QString title;    // the path below the chosen folder
    QString subtitle; // size · house · discipline · "bereits im Projekt"
    bool ticked = false;
};

// The choice among the IFC files found in a folder: the files not yet in the project start
// ticked; the ticked ones are imported in their order, those ticked later at the end.
class ZARN_APP_EXPORT BimFilePick {
public:
    // `found` sorted as `sortPaths` sorts; `known` the lower-case paths of the project's models.
    BimFilePick(QString folder, QStringList found, const QSet<QString>& known);

    // Sorted by lower-case path, code unit by code unit.
    static void sortPaths(QStringList& paths);
    // The IFC files below the folder (any letter case of ".ifc"), links and unreadable folders
    // passed over; unsorted.
    static QStringList scan(const QString& folder);

    const QString& folder() const { return m_folder; }
    const QStringList& found() const { return m_found; }
    const QStringList& ticked() const { return m_ticked; }
    bool isTicked(const QString& path) const { return m_ticked.contains(path); }
    void toggle(const QString& path);

    // The rows with the file sizes read now ("–" for a file that is gone).
    std::vector<BimFilePickRow> rows() const;
    // "<n> IFC-Modelle gefunden".
    QString title() const;
    // "<n> einlesen".
    QString confirmText() const;

private:
    QString m_folder;
    QStringList m_found;
    QSet<QString> m_known;
    QStringList m_ticked;
};

// The shell's side of a take-over: the confirmed proposal into the project structure, saved;
// `done` gets the links and the message, `failed` the error of the merge or the save.
using BimApplyStructure =
    std::function<void(const BimStructureProposal& proposal, std::function<void(BimStructureResult)> done,
                       std::function<void(std::exception_ptr)> failed)>;

// What the models page state asks of its screen.
struct BimPageHost {
    // A short message that goes by itself.
    std::function<void(const QString& text)> info;
    // A failure ("Entfernen fehlgeschlagen: …").
    std::function<void(const QString& text)> failure;
    // A message with an action that stays until the action is pressed or the message closed.
    std::function<void(const QString& text, const QString& action, std::function<void()> onAction)> infoWithAction;
    // The choice among the files of a folder; `done` gets the paths to import once confirmed.
    std::function<void(std::shared_ptr<BimFilePick> pick, std::function<void(QStringList)> done)> pickFiles;
    // Shows the 3D workspace.
    std::function<void(Ifc3dPageArgs args)> open3d;
    // The parent of the file dialogs.
    std::function<QWidget*()> dialogParent;
    // The take-over dialog; `done` learns whether it was confirmed.
    std::function<void(std::shared_ptr<BimStructureChoice> choice, std::function<void(bool)> done)> confirmStructure;
    BimApplyStructure applyStructure;
    // The version comparison for the chosen model among the page's models.
    std::function<void(const BimModelRecord& chosen, const QList<BimModelRecord>& models)> compare;
};

// One row of the model browser's storey pane; no guid for "Alle Geschosse", "" for "Ohne Geschoss".
struct BimStoreyRow {
    std::optional<QString> guid;
    QString title;
    std::optional<QString> sub;
    qint64 count = 0;
    bool link = false;

    bool operator==(const BimStoreyRow&) const = default;
};

struct BimPageProject {
    QString id;
    QString number;
    QString name;
};

// A building's models on the page.
struct BimModelGroup {
    QString title; // "Haus A", "Gesamt / ohne Haus"
    QList<BimModelRecord> models;
};

// The models page of one project without widgets: the model list by building, the selected model
// with its summary (read in the background, kept in BimSummaryCache), the import of files and
// folders, removal with undo, and the hand-over to the 3D workspace. It outlives the page built
// for it (a theme switch, a return from the 3D page); asynchronous results are dropped while no
// page shows it, except that an import goes on storing its files.
class ZARN_APP_EXPORT BimPageState : public QObject {
    Q_OBJECT
public:
    BimPageState(BimPageProject project, BimPageHost host, QObject* parent = nullptr);
    ~BimPageState() override;

    const BimPageProject& project() const { return m_project; }
    // The project's number and name as they are now (same id).
    void setProject(BimPageProject project) { m_project = std::move(project); }
    void setHost(BimPageHost host) { m_host = std::move(host); }

    // Pages showing the state; results arrive only while one does.
    void attach() { ++m_shownBy; }
    void detach() { --m_shownBy; }
    bool shown() const { return m_shownBy > 0; }

    // --- the operations of the page
    // Reloads the models and keeps the selection, or moves it to `select`, the first model or none;
    // `done` runs after the list has arrived.
    void reload(std::optional<QString> select = std::nullopt, std::function<void()> done = {});
    void select(const BimModelRecord& model);
    void open3d(const BimModelRecord& model);
    // Compares the model with another version of the page's models.
    void compare(const BimModelRecord& model);
    void remove(const BimModelRecord& model);
    // Reads the model's file again.
    void refresh(const BimModelRecord& model);
    void addFiles();
    void addFolder();
    void import(const QStringList& paths);
    // The model's storeys and rooms into the project structure: the proposal, the dialog, the
    // shell's merge and save, then the links; the message or "In Projektstruktur übernehmen
    // fehlgeschlagen: …" at the end.
    void applyStructure(const BimModelRecord& model);

    // --- the model browser's choices
    // A storey (none: all, "": without storey); clears the type and the element.
    void chooseStorey(const std::optional<QString>& guid);
    // A type; the same type again clears it. The element stays.
    void chooseType(const std::optional<QString>& type);
    void chooseElement(const IfcElementInfo& element);
    void setSearch(const QString& text);

    // --- what the screen shows
    bool loading() const { return m_loading; }
    const QList<BimModelRecord>& models() const { return m_models; }
    const std::optional<QString>& busy() const { return m_busy; }
    const std::optional<BimModelRecord>& selected() const { return m_selected; }
    const BimSummaryCache::Summary& summary() const { return m_summary; }
    const std::optional<QString>& error() const { return m_error; }
    bool reading() const { return m_reading; }
    const QList<BimStoreyRecord>& storeys() const { return m_storeys; }
    const std::vector<std::pair<QString, qint64>>& typeCounts() const { return m_typeCounts; }
    // The model browser's choices, cleared on every selection.
    const std::optional<QString>& storeyGuid() const { return m_storeyGuid; }
    const std::optional<QString>& typeFilter() const { return m_typeFilter; }
    const std::optional<IfcElementInfo>& selectedElement() const { return m_selectedElement; }
    const QString& search() const { return m_search; }
    bool isSelected(const QString& modelId) const { return m_selected && m_selected->id == modelId; }

    // --- the model browser over the summary (empty without one)
    // Worked out again only when the summary, the stored storeys or the model's count change.
    const std::vector<BimStoreyRow>& storeyRows() const;
    // Goes up each time the storey rows are worked out anew.
    quint64 storeyRowsRevision() const
    {
        storeyRows();
        return m_storeyRows.revision;
    }
    // The positions of the summary's elements that pass the filters; one pass per change of a filter.
    const std::vector<int>& filtered() const;
    // The types of the chosen storey's elements with their counts, largest first.
    const std::vector<std::pair<QString, int>>& typeChips() const;
    // The number of the chosen storey's elements ("Alle <n>").
    qint64 storeyElementCount() const;
    // "Wand 12": the type label, a blank and the count.
    static QString chipLabel(const QString& ifcType, qint64 count);
    // The list's cells of an element: name, type label, material, storey name ("–" without one).
    static std::array<QString, 4> elementCells(const IfcModelSummary& summary, const IfcElementInfo& element);
    // The browser's panes as the probe prints them.
    ordered_json describeBrowser() const;

    // "<Nummer> · <Name> · <n> Modelle · <n> Bauteile".
    QString subtitle() const;
    // The models by building, groups by title.
    std::vector<BimModelGroup> groups() const;
    // "Architektur · 2 Geschosse · 1'234 Bauteile · 3 Räume".
    static QString tileDetail(const BimModelRecord& model);
    // "IFC4 · Revit · 1,2 MB · Projekt „Rheinblick“".
    QString selectedInfo() const;

    // 1234567 → "1'234'567".
    static QString num(qint64 value);
    // 0 → "0 KB", 1048575 → "1024 KB", 1048576 → "1,0 MB".
    static QString size(qint64 bytes);

    // {header, groups: [{title, models}], selected, busy, error, browser} for the probe.
    ordered_json describe() const;

signals:
    void changed();

private:
    struct ImportRun;
    static void importNext(const std::shared_ptr<ImportRun>& run);
    static void importDone(const std::shared_ptr<ImportRun>& run);
    void afterStoreys(const BimModelRecord& model);
    void readSummary(const BimModelRecord& model);
    void restore(const BimModelRecord& model);
    void fail(const QString& action, std::exception_ptr error);
    void say(const QString& text);
    void takeOver(const BimModelRecord& model, const BimStructureProposal& proposal);
    void linkTakeOver(const BimModelRecord& model, const BimStructureResult& result);
    void failTakeOver(std::exception_ptr error);
    void changedChoice();
    int withoutStoreyCount() const;
    // The summary's types numbered once, for the filter and the chip counts.
    const BimTypeIndex& typeIndex() const;
    // Drops what the browser worked out, so no old summary is kept by it.
    void forgetBrowser();

    BimPageProject m_project;
    BimPageHost m_host;
    BimRepository m_repo;
    int m_shownBy = 0;

    QList<BimModelRecord> m_models;
    bool m_loading = true;
    std::optional<QString> m_busy;
    std::optional<BimModelRecord> m_selected;
    BimSummaryCache::Summary m_summary;
    std::optional<QString> m_error;
    bool m_reading = false;
    QList<BimStoreyRecord> m_storeys;
    quint64 m_storeysRevision = 0;
    std::vector<std::pair<QString, qint64>> m_typeCounts;
    std::optional<QString> m_storeyGuid;
    std::optional<QString> m_typeFilter;
    std::optional<IfcElementInfo> m_selectedElement;
    QString m_search;

    // What the browser worked out last, with what it was worked out from.
    struct Filtered {
        BimSummaryCache::Summary summary;
        BimBrowserFilter filter;
        std::vector<int> rows;
    };
    struct Chips {
        BimSummaryCache::Summary summary;
        std::optional<QString> storeyGuid;
        std::vector<std::pair<QString, int>> counts;
    };
    struct Unplaced {
        BimSummaryCache::Summary summary;
        int count = 0;
    };
    struct StoreyRows {
        BimSummaryCache::Summary summary;
        quint64 storeysRevision = 0;
        qint64 all = 0;
        quint64 revision = 0;
        std::vector<BimStoreyRow> rows;
    };
    struct Types {
        BimSummaryCache::Summary summary;
        BimTypeIndex index;
    };
    mutable Filtered m_filtered;
    mutable Types m_types;
    mutable StoreyRows m_storeyRows;
    mutable Chips m_chips;
    mutable Unplaced m_unplaced;
};
