/*
 * Joins the Qt widget tree of the plan viewer to one PlanViewerSession, which the page owns.
 * Control runs both ways: widgets act on the session through session(), and the session calls back
 * through the PlanViewerSessionHost overrides when it needs a message shown, a file chosen or a
 * question answered. That interface keeps dialogs and widget classes out of the session code. Most
 * questions answer with a std::optional, so an unanswered dialog can be told apart from a real
 * value.
 */
#pragma once

#include "planviewer/controls/plan_document_tabs.h"
#include "planviewer/page/plan_viewer_session.h"

#include <QWidget>
#include <memory>

class PdfArea;
class PlanToolSettingsBar;
class QStackedWidget;
class ZarnSnackBar;

// The plan viewer screen of one project: the widgets that show a PlanViewerSession (tabs, PDF area
// with its layers, toolbar, status bar, snack bar) and answer its questions with dialogs.
class PlanViewerPage : public QWidget, public PlanViewerSessionHost {
    Q_OBJECT
public:
    using Params = PlanViewerParams;

    explicit PlanViewerPage(Params params, QWidget* parent = nullptr);
    // Destroying the page destroys the session, whose destructor runs closeDown() if that has not
    // happened yet. This writes the final save and waits for it, so the call can block for a
    // moment.
    ~PlanViewerPage() override;

    // Dereferences the owning pointer without a test, so the reference must not be kept beyond the
    // life of the page.
    PlanViewerSession& session() { return *m_session; }
    const PlanViewerSession& session() const { return *m_session; }
    // The inspector's "AUSSPARUNG & VOLUMEN" block of a selected area.
    QWidget* areaExtras(const AreaMeasurement& area, QWidget* parent);
    // The row of the drawing style under the toolbar, wired to the session's markups and style.
    static PlanToolSettingsBar* toolSettingsBar(PlanViewerSession& session, QWidget* parent);
    // The plan tabs' opening, activating and closing of plans.
    static PlanDocumentTabs::Plans planTabs(PlanViewerSession& session);
    // Null until the page has set the member, like the other widget pointers below.
    PdfArea* pdfArea() const { return m_pdfArea; }
    ZarnSnackBar* snackBar() const { return m_snack; }

    // False while the focus lies in a text field or a dialog is open; otherwise whether the
    // session handled the key.
    bool handleGlobalKeyEvent(QKeyEvent* event);

    // PlanViewerSessionHost
    void showSnack(const QString& text, int milliseconds) override;
    // The session passes this on even after it has closed, unlike the two calls that show a
    // message, so it can arrive while the viewer is being taken down.
    void hideSnack() override;
    // The session wraps onAction so that it first tests whether the session still exists and is
    // open. A click that comes late may therefore still run it.
    void showActionSnack(const QString& text, int milliseconds, const QString& actionLabel,
                         std::function<void()> onAction) override;
    std::optional<QString> askToolName(const QString& title, const QString& initialText) override;
    void focusPlanArea() override;
    // The session's openPdf() treats std::nullopt and an empty string alike, as nothing chosen.
    std::optional<QString> pickFile(const FileDialogRequest& request) override;
    std::optional<QString> saveFile(const FileDialogRequest& request) override;
    std::optional<QString> askText(const QString& title, const QString& label, const QString& text) override;
    std::optional<QString> askMarkupText(const QString& startText) override;
    std::optional<QString> askMarkupTextEdit(const QString& title, const QString& startText) override;
    std::optional<double> askReferenceLengthMeters() override;
    std::optional<double> askLocalScaleDenominator() override;
    bool confirmDelete(const QString& key, const QString& title, const QString& text) override;
    bool confirmAction(const QString& key, const QString& title, const QString& text,
                       const QString& confirmLabel) override;
    std::optional<QString> askMeasurementName(const QString& currentName) override;
    // The current values come in by const reference and the result goes out as a new object, so an
    // unanswered question leaves the caller's data as it was.
    std::optional<PlanMetadataInput> askPlanMetadata(const PlanMetadataInput& current) override;
    std::optional<PlanExportOptions> askPlanExportOptions(const PlanExportOptions& start) override;
    std::optional<int> askSplitView(const QStringList& planNames, int startIndex, bool shown) override;
    void showPerformanceBookManager() override;
    std::optional<LvPositionForm> askLvPosition(const LvPositionForm& start) override;
    std::optional<QuantityToolEdit> askQuantityTool(const QuantityToolEdit& start,
                                                    const std::vector<LvPosition>& positions) override;
    std::optional<QuantityAdjustmentInput> askQuantityAdjustment(bool subtract,
                                                                 const std::vector<LvPosition>& positions) override;
    std::optional<ProjectCountry> askProjectStandard(ProjectCountry current) override;
    std::optional<QString> askProjectName(const QString& current) override;
    std::optional<std::pair<int, int>> askRevisionLink(const QStringList& labels, int newIndex, int oldIndex) override;
    std::optional<QString> askLvPositionForMarkup(const std::vector<LvPosition>& positions) override;
    std::optional<QString> askQuantityLvPosition(const std::vector<LvPosition>& positions) override;
    std::optional<QImage> renderPlanArea() override;
    // The room is a non-const reference, so edits can land directly in the caller's object, unlike
    // the ask methods that return a new value.
    bool editRoom(ZarnRoom& room, bool isNew) override;
    std::optional<RoomLvSelection> askRoomLvSelection(const RoomLvDialogContent& content,
                                                      const RoomLvSelection& selection) override;
    void showRoomFinishDialog() override;
    std::optional<QStringList> askRoomStampReview(const RoomStampReview& review) override;
    std::optional<int> askTitleBlockScale(const QList<int>& candidates) override;
    std::optional<QString> askDoorScheduleFile(const QStringList& files) override;
    std::optional<ProjectObjectForm> askProjectObject(const ProjectObjectForm& start,
                                                      const std::vector<LvPosition>& positions) override;
    std::optional<QString> askProjectObjectComment() override;
    std::optional<RoomOpening> askRoomOpening(const QString& kind, const std::optional<double>& initialWidth) override;
    void showRoomOpenings(const QString& roomId) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void installFrame(QWidget* tabsSlot, QWidget* toolbarSlot, QWidget* statusSlot);
    void installInput();
    void follow(PlanChanges changes);
    void refreshScreens();
    void refreshSecondaryPane();

    // Members are destroyed before the QWidget base deletes its children, so child widgets can
    // outlive the session unless the destructor removes them first. Their own destructors must not
    // rely on it.
    std::unique_ptr<PlanViewerSession> m_session;
    QStackedWidget* m_screens = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_workspace = nullptr;
    QWidget* m_emptyState = nullptr;
    PdfArea* m_pdfArea = nullptr;
    QWidget* m_secondaryArea = nullptr;
    QWidget* m_splitDivider = nullptr;
    QWidget* m_bottomPanel = nullptr;
    ZarnSnackBar* m_snack = nullptr;
    QObject* m_keyFilter = nullptr;
};
