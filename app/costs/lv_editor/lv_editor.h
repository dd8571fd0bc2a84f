#pragma once

#include "costs/lv_editor/lv_editor_host.h"
#include "costs/lv_editor/lv_editor_inputs.h"

#include <QWidget>
#include <memory>

class LvEditorState;
class LvLibraryPanel;
class LvRibbon;
class LvTotalsBar;
class LvWorkArea;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ZarnElidedLabel;
class ZarnSnackBar;

// The LV editor screen of one tender: the header with name, figures, mask button, norm profile
// selector and delete button, the lock banner of a sent LV, and the places of the ribbon, the
// heading tree, the grid, the detail editor, the library panel and the totals bar. It shows its
// state (`LvEditorState`) and is rebuilt from it after every change; it answers the state's
// questions with dialogs, its messages on the snack bar and copies through the system clipboard.
class LvEditor : public QWidget, private LvEditorHost {
    Q_OBJECT
public:
    // `snackBar` is the page's; without one the editor keeps its own.
    explicit LvEditor(LvEditorInputs inputs, ZarnSnackBar* snackBar = nullptr, QWidget* parent = nullptr);
    ~LvEditor() override;

    LvEditorState& state() { return *m_state; }
    const LvEditorState& state() const { return *m_state; }

    static constexpr int snackMilliseconds = 3000;

    // The library panel while it is open, else null.
    LvLibraryPanel* libraryPanel() const { return m_library; }

private:
    bool confirm(const LvEditorRules::Question& question) override;
    void toast(const QString& text) override;
    void openQuantities(const ZarnRow& position, bool readOnly) override;
    void setClipboardText(const QString& text) override;
    // The exports' dialogs and files.
    int prompt(const LvExportPrompt& prompt) override;
    bool shown() const override;
    void showFile(const QString& path, bool reveal) override;
    std::optional<QString> pickNorm(const QList<LvNormRules::PickTile>& tiles) override;
    std::optional<OzMask> editMask(const OzMask& mask, const QString& profileCode) override;
    void inform(const QString& title, const QString& text) override;
    std::optional<LvImportChoice> structureImport(const OzMask& mask, const QString& initialText,
                                                  bool lvEmpty) override;
    QString clipboardText() override;
    std::optional<QString> offerBidder(const LvOfferPrompt& prompt) override;
    std::optional<LvCopyChoice> copyFromTender(const QList<LvCopyCandidate>& candidates) override;

    void buildHeader();
    void buildLockBanner();
    void rebuild(int flags);
    void rebuildNorm();
    void restyle();
    void changeNorm(const QString& profileCode);

    std::unique_ptr<LvEditorState> m_state;
    ZarnSnackBar* m_snack = nullptr;
    QToolButton* m_back = nullptr;
    ZarnElidedLabel* m_title = nullptr;
    ZarnElidedLabel* m_figures = nullptr;
    QPushButton* m_maskButton = nullptr;
    QLabel* m_normLabel = nullptr;
    QComboBox* m_norm = nullptr;
    QLabel* m_normLock = nullptr;
    QToolButton* m_delete = nullptr;
    QFrame* m_lockBanner = nullptr;
    QLabel* m_lockIcon = nullptr;
    QLabel* m_lockText = nullptr;
    QPushButton* m_unlock = nullptr;
    LvRibbon* m_ribbon = nullptr;
    LvWorkArea* m_work = nullptr;
    LvTotalsBar* m_totals = nullptr;
    QString m_normKey;

    // The library panel's frame: built when the panel opens, thrown away when it closes.
    void rebuildLibrary();
    void buildRightPanel();
    QWidget* m_libraryFrame = nullptr;
    LvLibraryPanel* m_library = nullptr;
};
