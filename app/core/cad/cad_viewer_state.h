#pragma once

#include "core/cad/cad_edit_session.h"
#include "core/cad/cad_markup.h"
#include "core/cad/cad_markup_repository.h"
#include "core/cad/cad_save_as.h"
#include "core/cad/cad_scene.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <Qt>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the viewer is opened with, fixed for the page's life.
struct CadViewerArgs {
    // Where converted DWG drawings are kept ("cache/dwg" of the data folder).
    QString cacheDir;
    QString filePath;
    // None: the page looks for the PDF of the same plan beside the drawing.
    std::optional<QString> pdfPath;
    QString projectId;
};

// The viewer's tools; the page starts with `distance`.
enum class CadTool {
    pan,
    distance,
    area,
    calibrate,
    mkSelect,
    mkCloud,
    mkArrow,
    mkRect,
    mkLine,
    mkPen,
    mkText,
    select,
    move,
    copy,
    drawLine,
    drawRect,
    drawCircle,
    drawText
};
QString cadToolName(CadTool tool);
// The tool of that name, or none.
std::optional<CadTool> cadToolNamed(const QString& name);

enum class CadToolGroup { view, markup, edit };
CadToolGroup cadToolGroup(CadTool tool);
// Whether clicks of the tool snap to drawing vertices.
bool cadToolSnaps(CadTool tool);
// The tool bar button's label (empty for an icon alone) and its tooltip.
QString cadToolLabel(CadTool tool);
QString cadToolTip(CadTool tool);
// The tools of a group in the tool bar's order, and the one a switch to the group chooses.
std::vector<CadTool> cadGroupTools(CadToolGroup group);
CadTool cadGroupStartTool(CadToolGroup group);
// "Messen", "Markieren", "Bearbeiten" on the switch; "ANSICHT", "MARKIEREN", "BEARBEITEN" beside it.
QString cadGroupSwitchLabel(CadToolGroup group);
QString cadGroupLabel(CadToolGroup group);
QString cadGroupName(CadToolGroup group);
std::optional<CadToolGroup> cadGroupNamed(const QString& name);
// The markup colours of the tool bar, the default first.
inline constexpr std::array<quint32, 5> cadMarkupSwatches = {0xFFE5484Du, 0xFFF08C00u, 0xFF1E7FD6u, 0xFF2F9E44u,
                                                             0xFF212529u};

// What changed, for the views: one `changed(flags)` per state change.
namespace CadViewerChange {
enum : unsigned {
    status = 1u << 0,  // loading text, error, converter hint
    scene = 1u << 1,   // scene and session arrived or went
    unit = 1u << 2,    // metres per drawing unit
    panels = 1u << 3,  // PDF, layers and markups panes
    markups = 1u << 4, // the markup list
    history = 1u << 5, // undo, redo, change count
    view = 1u << 6,    // background, scale and offset
    input = 1u << 7,   // clicked points, pointer, rubber band, freehand stroke: the live layer only
    selection = 1u << 8,
    tool = 1u << 9,
    layers = 1u << 10, // layer visibility: the layer panel and the canvas
    filter = 1u << 11, // the layer filter: the layer panel alone
    saving = 1u << 12, // a save under a new name started or ended

    all = 0xFFFFu,
};
}

enum class CadLeaveChoice { stay, discard, saveAs };

// The text dialog's answer: the text without outer spaces and its height in metres.
struct CadTextAnswer {
    QString text;
    double heightMeters = 0.25;
};

// One row of the markups panel as shown.
struct CadMarkupRow {
    QString id;
    CadMarkupKind kind = CadMarkupKind::line;
    quint32 color = 0;
    // The markup's text, else its kind's label.
    QString title;
    // Author, " · " and the local time as "07.03.2025 09:05".
    QString meta;
    bool selected = false;

    bool operator==(const CadMarkupRow&) const = default;
};

// One row of the layer panel: a used layer of the scene.
struct CadLayerRow {
    QString id;
    int index = 0;
    // 0xRRGGBB.
    quint32 color = 0;
    bool visible = true;
    qint64 count = 0;

    bool operator==(const CadLayerRow&) const = default;
};

// What the state asks of its page: dialogs, bottom messages and leaving.
class CadViewerHost {
public:
    virtual ~CadViewerHost() = default;
    // Shows the leave question; `answer` runs once (`stay` when dismissed).
    virtual void askLeave(const QString& title, const QString& text, std::function<void(CadLeaveChoice)> answer) = 0;
    // A short message at the bottom of the page.
    virtual void toast(const QString& text) = 0;
    // The text dialog, with the height field when withHeight; `answer` runs once (none when
    // cancelled). Without a dialog of its own a host answers none.
    virtual void askText(const QString& title, bool withHeight,
                         std::function<void(std::optional<CadTextAnswer>)> answer)
    {
        (void)title;
        (void)withHeight;
        answer(std::nullopt);
    }
    // "Maßstab festlegen" with the proposal in its field; the real length read, or none.
    virtual void askCalibration(const QString& proposal, std::function<void(std::optional<double>)> answer)
    {
        (void)proposal;
        answer(std::nullopt);
    }
    // The layer picker over names in their order with current shown selected; the chosen or new
    // name, none when cancelled. Without a dialog of its own a host answers none.
    virtual void askLayer(const QString& title, const QString& current, const QStringList& names,
                          std::function<void(std::optional<QString>)> answer)
    {
        (void)title;
        (void)current;
        (void)names;
        answer(std::nullopt);
    }
    // The save dialog over the request; the chosen target, none when cancelled. Without a dialog
    // of its own a host answers none.
    virtual void askSaveAs(const CadSaveAsRequest& request, std::function<void(std::optional<QString>)> answer)
    {
        (void)request;
        answer(std::nullopt);
    }
    // The page goes now.
    virtual void leave() = 0;
};

// What the load takes from the rest of the CAD room, replaceable in tests.
struct CadViewerSources {
    using Done = std::function<void(QString)>;
    using Failed = std::function<void(std::exception_ptr)>;
    // A DXF made from the DWG, delivered on the receiver's thread while it lives.
    std::function<void(QObject* receiver, const QString& dwg, const QString& cacheDir, Done done, Failed failed)> toDxf;
    // Whether a failure of toDxf means that no converter program is installed.
    std::function<bool(std::exception_ptr)> converterMissing;
    // The PDF of the same plan beside a drawing, or none.
    std::function<std::optional<QString>(const QString& drawing)> pdfFor;

    static CadViewerSources standard();
};

// The one state of an open CAD viewer page, without widgets: the drawing's load, the frame's
// switches, the markups and the leave guard. The page's widgets observe `changed`.
class CadViewerState : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 defaultMarkupColor = CadMarkup::defaultColor;
    // Wheel and zoomTo keep the scale (pixels per drawing unit) within these; fit does not.
    static constexpr double minScale = 1e-6;
    static constexpr double maxScale = 1e7;
    static constexpr double wheelStep = 1.2;
    // Tolerances in screen pixels, turned into drawing units at the scale of the moment.
    static constexpr double snapPixels = 12;
    static constexpr double pickPixels = 8;
    static constexpr double fitMargin = 20;
    static constexpr double zoomToMargin = 80;

    CadViewerState(CadViewerArgs args, CadViewerHost* host, CadViewerSources sources = CadViewerSources::standard(),
                   QObject* parent = nullptr);
    ~CadViewerState() override;

    // The file name of a path: the part after its last "\" or "/".
    static QString sourceName(const QString& path);
    // "mm", "cm", "m" for exactly 0.001, 0.01 and 1, else "kalibriert"; none counts as 1.
    static QString unitName(std::optional<double> metersPerUnit);
    // The leave question's text for n drawing changes.
    static QString leaveText(qint64 changes);
    // The title bar's second line: version, segments, layers and unit.
    static QString subtitleOf(const CadScene& scene, std::optional<double> metersPerUnit);
    // Measuring: the chain's length in metres (closed adds the way back with more than two
    // points) and the shoelace area in square metres (0 below three points).
    static double length(const std::vector<QPointF>& points, double metersPerUnit, bool closed = false);
    static double area(const std::vector<QPointF>& points, double metersPerUnit);
    // The text dialog's height field in metres: "," read as ".", 0.25 when unreadable or not above 0.
    static double readTextHeight(const QString& text);
    // The calibration field: "," read as ".", "'" left out; none when it is no number.
    static std::optional<double> readLength(const QString& text);
    // The calibration's proposal for d drawing units: 2 decimals with ",", no thousands marks.
    static QString calibrationProposal(double units, std::optional<double> metersPerUnit);
    static QString hintFor(CadTool tool, bool hasBasePoint);
    // Markups by creation time, newest first; equal times keep their order.
    static QList<CadMarkup> newestFirst(QList<CadMarkup> markups);
    static QString markupTitle(const CadMarkup& markup);
    static QString markupMeta(const CadMarkup& markup);
    // Layers holding an entity or a text, by lower-case name.
    static std::vector<int> usedLayers(const CadScene& scene);
    // Every layer name by lower-case name, "ZARNOVA" first when the drawing has none.
    static QStringList pickerNames(const CadScene& scene);
    // A new name typed into the picker, trimmed; none when blank or holding a control character,
    // which sets refusal to the message.
    static std::optional<QString> newLayerName(const QString& typed, QString* refusal = nullptr);

    const CadViewerArgs& args() const { return m_args; }
    void setHost(CadViewerHost* host) { m_host = host; }

    // Loads the drawing; runs again from the converter hint. Does nothing once closed.
    void load();
    // The converter hint's "Erneut versuchen".
    void retry();

    CadScene* scene() const { return m_scene.get(); }
    CadEditSession* session() const { return m_session.get(); }
    const std::optional<QString>& dxfPath() const { return m_dxfPath; }
    const std::optional<QString>& error() const { return m_error; }
    bool converterMissing() const { return m_converterMissing; }
    const QString& status() const { return m_status; }
    const std::optional<QString>& pdfPath() const { return m_pdfPath; }
    bool showPdf() const { return m_showPdf; }
    bool showLayers() const { return m_showLayers; }
    bool showMarkups() const { return m_showMarkups; }
    bool dark() const { return m_dark; }
    bool saving() const { return m_saving; }
    // The drawing was fitted to the canvas since the load or the last switch of the PDF pane.
    bool fitted() const { return m_fitted && !m_fitPending; }
    CadTool tool() const { return m_tool; }
    std::optional<double> metersPerUnit() const { return m_metersPerUnit; }
    QString unitName() const { return unitName(m_metersPerUnit); }
    QString title() const;
    // Empty before the scene exists.
    QString subtitle() const;
    const QList<CadMarkup>& markups() const { return m_markups; }
    const QString& author() const { return m_author; }
    quint32 markupColor() const { return m_markupColor; }
    const CadMarkupRepository& markupRepository() const { return m_markupRepo; }
    bool closed() const { return m_closed; }

    // The frame's switches.
    void setMetersPerUnit(double metersPerUnit);
    void toggleDark();
    void toggleLayers();
    void toggleMarkups();
    // A swatch: the colour of new markups, and of the selected markup, which is stored anew.
    void setMarkupColor(quint32 argb);
    // The markup shown selected, none for no markup.
    void selectMarkup(const std::optional<QString>& id);

    // ---- Markups: stored at once, their undo and redo as custom steps of the session. ----
    // Scene points; shown and selected before the database answers.
    void addMarkup(CadMarkupKind kind, const std::vector<QPointF>& points, const QString& text = {});
    // Gone from the list at once; back with a message when the database refuses.
    void deleteMarkup(const CadMarkup& markup);
    // The markup under a canvas point: 10 px around its box, 60 px for a text; the nearer centre.
    std::optional<CadMarkup> markupAt(const QPointF& p) const;
    // Its box in scene coordinates: left/right the least and largest x, top/bottom of y.
    QRectF markupBounds(const CadMarkup& markup) const;
    // Zooms to it with 60 % of its size and a metre of the drawing around it, and selects it.
    void showMarkup(const CadMarkup& markup);
    // The panel's rows, newest first.
    std::vector<CadMarkupRow> markupRows() const;
    // Row of markupRows(); false without one.
    bool showMarkupRow(int row);

    // ---- Layers: visibility is no step and is not stored. ----
    const QString& layerFilter() const { return m_layerFilter; }
    void setLayerFilter(const QString& text);
    // The used layers, counted by the panel's header.
    const std::vector<int>& usedLayers() const;
    // The used layers the filter shows.
    std::vector<CadLayerRow> layerRows() const;
    // "Alle" and "Keine" on the shown layers only.
    void setShownLayersVisible(bool visible);
    void toggleLayer(int index);
    // The draw layer box: the picker, then the new draw layer.
    void pickDrawLayer();
    // "Layer …": the picker, then the selection on the chosen layer as one step.
    void changeLayer();
    void setDrawLayer(const QString& layer);
    // The PDF chip: shows or hides the pane and lets the canvas fit again at its new size.
    void setShowPdf(bool show);
    // After an edit of the session from outside the state.
    void notifyEdited();
    void toast(const QString& text);

    // True when the page may go at once: no session or no drawing changes.
    bool mayLeave() const;
    // The back arrow: leaves at once, or after the leave question allows it.
    void requestLeave();
    // The leave question alone: `answer(true)` when the page may go.
    void confirmLeave(std::function<void(bool)> answer);
    // The page has gone: nothing more changes.
    void markClosed();

    // ---- The canvas: view, pointer and keys. Positions p are canvas pixels. ----
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    QSize canvasSize() const { return m_canvasSize; }
    // Scene y grows upwards, screen y downwards.
    QPointF toWorld(const QPointF& p) const;
    QPointF screen(const QPointF& scenePoint) const;
    // Every layout of the canvas: keeps a new size; the first layout after the load or the PDF
    // chip fits the drawing once the current events are done. Other sizes keep scale and offset.
    void layoutCanvas(QSize size);
    // Zooms by factor about p, which keeps its scene point under it.
    void zoomAt(const QPointF& p, double factor);
    // A wheel turn at p; dy > 0 is the wheel towards the user (zooms out), anything else zooms in.
    void wheel(const QPointF& p, double dy);
    // The whole extent into the canvas, 20 px from the edges along the tighter axis.
    void fit();
    // A scene rectangle into the canvas with 80 px on each side.
    void zoomTo(double minX, double minY, double maxX, double maxY);
    // The scene point of p, snapped to the nearest vertex within 12 px when the tool snaps.
    QPointF snap(const QPointF& p);
    bool snapping() const { return cadToolSnaps(m_tool); }

    // Starts the tool afresh; the selection stays only within the edit group.
    void setTool(CadTool tool);
    // The group switch: the group's own start tool.
    void setGroup(CadToolGroup group);
    // Ends the line tool: two points or more become a polyline on the draw layer, one step.
    void finishPolyline(bool closed = false);
    // A drag: the start, every move with its movement since the last one, the end.
    void panStart(const QPointF& p, Qt::KeyboardModifiers modifiers);
    void panUpdate(const QPointF& p, const QPointF& delta);
    void panEnd(Qt::KeyboardModifiers modifiers);
    // A click (press and release without a drag) by the active tool.
    void tap(const QPointF& p, Qt::KeyboardModifiers modifiers);
    void doubleTap(const QPointF& p);
    // The pointer moving over the canvas without a button, and leaving it.
    void hoverAt(const QPointF& p);
    void leaveCanvas();
    // A key event; true when handled. Only key-down events are handled.
    bool onKey(int key, Qt::KeyboardModifiers modifiers, bool keyDown = true);
    void undo();
    void redo();

    void setSelection(const QSet<qint32>& ids);
    // After undo and redo: drops selected ids that are no longer in the scene.
    void refreshSelection();
    // The selection as one undoable step, then nothing selected.
    void deleteSelection();

    const std::vector<QPointF>& points() const { return m_points; }
    const std::optional<QPointF>& hover() const { return m_hover; }
    bool snapped() const { return m_snapped; }
    const QSet<qint32>& selection() const { return m_selection; }
    // x1, y1, x2, y2 of the selected entities' segments, made once per selection; in a large
    // drawing they come from a worker a moment after the selection.
    const CadFloats& selectionSegments() const { return m_selectionSegments; }
    bool selectionPending() const { return m_selectionPending; }
    // The selected texts that are not hidden, in scene order.
    const std::vector<CadTextPtr>& selectedTexts() const { return m_selectedTexts; }
    // Move and copy: the pointer minus the base point while both are there.
    std::optional<QPointF> moveOffset() const;
    const std::optional<QPointF>& boxStart() const { return m_boxStart; }
    const std::optional<QPointF>& boxEnd() const { return m_boxEnd; }
    bool dragPans() const { return m_dragPans; }
    const std::vector<QPointF>& penPoints() const { return m_penPoints; }
    const std::optional<QString>& selectedMarkupId() const { return m_selectedMarkupId; }
    const QString& drawLayer() const { return m_drawLayer; }
    // "n Elemente ausgewählt", or for one: type, layer and " · neu" for an entity of this session.
    QString selectionLabel() const;
    // The measure card: the active tool's result lines and its hint.
    QStringList measureResults() const;
    QString hint() const;

    // ---- Markups into the drawing and saving under a new name. ----
    // The layer that receives the markups taken into the drawing.
    static QString markupLayer() { return QStringLiteral("ZARNOVA_MARKIERUNG"); }
    // A revision cloud over the rectangle of two corners: 8 points per bump, each bump half an
    // ellipse outwards, anticlockwise from the corner of least x and y; the caller closes it.
    // Empty for corners that share their x or their y.
    static std::vector<QPointF> cloudPoints(const QPointF& a, const QPointF& b);
    // "In Zeichnung übernehmen": every markup as entities on markupLayer(), each call one step;
    // the markups stay.
    void markupsToDrawing();
    static QString markupsTakenText(qsizetype count);
    // The dialog's proposal for the opened file: its folder and "<name>_ZARNOVA.<dwg|dxf>".
    static CadSaveAsRequest saveProposal(const QString& filePath, qint64 changeCount);
    // "Speichern unter …": the dialog, then the new file written from the bytes the scene was read
    // from; the session keeps its changes.
    void saveAs();
    // The summary of a written file: deleted, changed, new and the layers the writer added.
    static QStringList saveParts(const DxfWriteResult& result);

signals:
    void changed(unsigned flags);

private:
    struct LoadExtras;
    void readScene(const QString& path, quint64 run, std::shared_ptr<LoadExtras> extras);
    void sceneRead(CadScene scene, const QString& path, quint64 run, std::shared_ptr<LoadExtras> extras);
    void loadExtras(std::shared_ptr<LoadExtras> extras);
    void finish(std::shared_ptr<CadScene> scene, const QString& path, const std::optional<QString>& pdf,
                QList<CadMarkup> markups, const QString& author, quint64 run);
    void fail(std::exception_ptr error, quint64 run);
    bool current(quint64 run) const { return !m_closed && run == m_run; }
    bool ready() const { return !m_closed && m_scene && m_session; }
    double meters() const { return m_metersPerUnit.value_or(1.0); }
    void selectionChanged(const QSet<qint32>& ids);
    void refreshSelectionQuietly();
    void tapByTool(const QPointF& p, bool ctrl);
    // The tools' commands that change the drawing or the markups.
    void carryMoveOrCopy(const QPointF& by);
    void addRectangle(const QPointF& a, const QPointF& b);
    void addCircle(const QPointF& centre, double radius);
    void askDrawText(const QPointF& at);
    void calibrate();
    void askMarkupText(const QPointF& at);
    // Undo and redo of markup steps: the list at once, the store not awaited but its failure told.
    void dropMarkup(const QString& id);
    void appendMarkup(const CadMarkup& markup);
    void storeFailed(const QString& logPrefix, const QString& message, std::exception_ptr error);
    void saveTo(const QString& target);
    void saved(const QString& target, const QStringList& parts);
    static void saveFailed(QPointer<CadViewerState> self, std::exception_ptr error);

    CadViewerArgs m_args;
    CadViewerHost* m_host = nullptr;
    CadViewerSources m_sources;
    quint64 m_run = 0;

    std::unique_ptr<CadScene> m_scene;
    std::unique_ptr<CadEditSession> m_session;
    std::optional<QString> m_dxfPath;
    std::optional<QString> m_error;
    bool m_converterMissing = false;
    QString m_status = QStringLiteral("Zeichnung wird geladen …");
    std::optional<QString> m_pdfPath;
    bool m_showPdf = false;
    bool m_showLayers = true;
    bool m_showMarkups = false;
    bool m_dark = false;
    bool m_saving = false;
    double m_scale = 1;
    QPointF m_offset;
    QSize m_canvasSize;
    bool m_fitted = false;
    bool m_fitPending = false;
    CadTool m_tool = CadTool::distance;
    std::vector<QPointF> m_points;
    std::optional<QPointF> m_hover;
    bool m_snapped = false;
    std::optional<double> m_metersPerUnit;
    QSet<qint32> m_selection;
    CadFloats m_selectionSegments;
    quint64 m_selectionRun = 0;
    bool m_selectionPending = false;
    std::vector<CadTextPtr> m_selectedTexts;
    QString m_drawLayer = QStringLiteral("ZARNOVA");
    std::optional<QPointF> m_boxStart;
    std::optional<QPointF> m_boxEnd;
    bool m_dragPans = true;
    CadMarkupRepository m_markupRepo;
    QList<CadMarkup> m_markups;
    std::optional<QString> m_selectedMarkupId;
    quint32 m_markupColor = defaultMarkupColor;
    std::vector<QPointF> m_penPoints;
    QString m_author;
    QString m_layerFilter;
    mutable std::optional<std::vector<int>> m_usedLayers;
    // The used layers' names in lower case, in the same order, for the filter.
    mutable std::vector<QString> m_usedLower;
    // Author and time per markup id: the panel's rows are made again on every selection.
    mutable QHash<QString, QString> m_markupMeta;
    bool m_closed = false;
    bool m_asking = false;
};
