#pragma once

#include "core/fees/fee_editor_state.h"
#include "core/fees/fee_repository.h"
#include "core/ui/app_export.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QCompleter;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QWidget;
class ZarnSnackBar;

// What the editor is opened with: the store, the project, its currency, the proposed VAT rate and
// the agreement to edit (none for a new one).
struct FeeEditorSetup {
    FeeRepository repository;
    QString projectId;
    QString currency = QStringLiteral("CHF");
    double proposedVat = 8.1;
    std::optional<FeeAgreement> agreement;
};

// The fee agreement editor: a modal dialog over one FeeEditorState whose 900 × 640 content
// scrolls: client, method, the method's number fields, the phases, VAT, payment term, validity and
// the live totals. Every change recalculates. "Speichern" stores through the repository and closes
// with accepted; "Löschen" (an existing agreement only) deletes and closes with accepted; a refusal
// shows the store's sentence and the dialog stays. Every control carries its "fee.edit." name.
class ZARN_APP_EXPORT FeeAgreementEditor : public QDialog {
    Q_OBJECT
public:
    explicit FeeAgreementEditor(FeeEditorSetup setup, QWidget* parent = nullptr);

    const FeeEditorState& state() const { return m_state; }
    // Types the text into the number field of the key, as the user would ("costBase", "share.52" …).
    // False when no such field is shown.
    bool typeInto(const QString& key, const QString& text);
    void chooseMethod(FeeMethod method);
    void applyPreset(FeePhasePreset preset);
    // Ticks or unticks the phase of the code through its check box; false when there is none.
    bool tick(const QString& code, bool ticked);
    // Types the name into "Auftraggeber" and picks the first offered client of exactly that name, as
    // a pick from the completion list does; false when none is offered.
    bool pickClient(const QString& name);
    // The client companies offered now (loaded with the dialog).
    const QList<ProjectCompany>& clients() const { return m_clients; }
    ZarnSnackBar* snackBar() const { return m_snack; }
    // True from "Speichern" until the store has answered.
    bool saving() const { return m_saving; }

    void done(int result) override;

signals:
    // After each background answer (clients loaded, cost base, save or delete failed), for tests
    // and the probe.
    void settled();
    // The store has written the agreement with this id; the dialog closes right after.
    void saved(const QString& id);

private:
    struct PhaseRow {
        QCheckBox* check = nullptr;
        QLabel* effort = nullptr;
        QLabel* amount = nullptr;
    };

    void build();
    QWidget* numberField(const QString& key, const QString& label, const QString& suffix, QWidget* parent);
    QLineEdit* controller(const QString& key, QWidget* parent);
    void rebuildFields();
    void rebuildPhases();
    void refresh();
    void refill(const QString& key, const QString& text);
    void chooseClient(int index);
    void takeFromControlling();
    void pickValidity();
    void save();
    void remove();
    void setClients(const QList<ProjectCompany>& participants);

    FeeEditorSetup m_setup;
    FeeEditorState m_state;
    QList<ProjectCompany> m_clients;
    bool m_closed = false;
    bool m_saving = false;
    bool m_filling = false;

    QLineEdit* m_title = nullptr;
    QLineEdit* m_client = nullptr;
    QLineEdit* m_street = nullptr;
    QLineEdit* m_zipCity = nullptr;
    QLineEdit* m_country = nullptr;
    QLineEdit* m_email = nullptr;
    QCompleter* m_completer = nullptr;
    QStandardItemModel* m_clientModel = nullptr;
    QButtonGroup* m_methods = nullptr;
    // The number fields of every method by key, each a caption, its line and its unit.
    QHash<QString, QWidget*> m_fieldBoxes;
    QPushButton* m_fromControlling = nullptr;
    QLabel* m_siaLine = nullptr;
    QWidget* m_phaseTable = nullptr;
    QGridLayout* m_phaseGrid = nullptr;
    QLabel* m_quantityHead = nullptr;
    QLabel* m_effortHead = nullptr;
    // One line per key, made when first shown and kept while the dialog lives.
    QHash<QString, QLineEdit*> m_controllers;
    // The share or hours field of each phase key with its unit, kept across rebuilds.
    QHash<QString, QWidget*> m_phaseFields;
    QWidget* m_keep = nullptr;
    std::vector<PhaseRow> m_rows;
    QLineEdit* m_vat = nullptr;
    QLineEdit* m_days = nullptr;
    QPushButton* m_validity = nullptr;
    QLabel* m_hoursLine = nullptr;
    QLabel* m_feeLine = nullptr;
    QLabel* m_discountLine = nullptr;
    QLabel* m_expensesLine = nullptr;
    QLabel* m_netLine = nullptr;
    QLabel* m_grossLine = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    ZarnSnackBar* m_snack = nullptr;
};

// The fee page's "edit": what it knows of its project, and how it opens the editor from "Neues
// Honorar", "Honorar berechnen" and each agreement's "Bearbeiten".
struct ZARN_APP_EXPORT FeePageEdit {
    QWidget* parent = nullptr;
    QString projectId;
    QString currency = QStringLiteral("CHF");
    // The project's country profile; when empty, the own company's country proposes the VAT.
    QString countryProfile;
    QString companyCountry;
    // Runs after the editor closed with a save or a deletion.
    std::function<void()> reload;

    // Opens the editor modal for the agreement (none: a new one) and returns it; it deletes itself
    // when it closes.
    FeeAgreementEditor* edit(FeeRepository repository, const std::optional<FeeAgreement>& agreement = {}) const;
};
