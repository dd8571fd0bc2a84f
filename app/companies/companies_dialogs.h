#pragma once

#include "companies/companies_page_state.h"
#include "core/domain/company_directory.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;

// The dialogs of the companies page. Each opens window-modal and answers once when it closes,
// with none unless it closed through its main button.
namespace CompaniesDialogs {

struct ParticipantValues {
    ProjectCompanyRole role = ProjectCompanyRole::contractor;
    std::optional<QString> tradeId;
    QString contactName;
    QString contactPhone;
    QString contactEmail;
    QString notes;
};

struct NewParticipant {
    QString name;
    ProjectCompanyRole role = ProjectCompanyRole::contractor;
    std::optional<QString> tradeId;
};

// The trimmed text; none for a blank one.
void askName(QWidget* parent, const QString& title, const QString& label, const QString& initial,
             std::function<void(std::optional<QString>)> answer);
// The company with the seven field values, unchecked.
void editCompany(QWidget* parent, const Company& company, std::function<void(std::optional<Company>)> answer);
void editParticipant(QWidget* parent, const ProjectCompany& participant, const QList<Trade>& trades,
                     std::function<void(std::optional<ParticipantValues>)> answer);
void addParticipant(QWidget* parent, const QStringList& companyNames, const QList<Trade>& trades,
                    std::function<void(std::optional<NewParticipant>)> answer);

// "Rolle": the seven roles, starting at `current`.
QComboBox* roleDropdown(ProjectCompanyRole current, QWidget* parent);
// "Gewerk": "– kein Gewerk –" (no trade), then the trades; an id of no listed trade starts at
// no trade.
QComboBox* tradeDropdown(const QList<Trade>& trades, const std::optional<QString>& current, QWidget* parent);
std::optional<QString> tradeIdOf(const QComboBox* dropdown);

// The selection of firms found in the plans; `apply` only through its apply button.
void chooseCandidates(QWidget* parent, std::shared_ptr<CompaniesPlanRun> run, std::function<void()> apply);

} // namespace CompaniesDialogs

// "Planköpfe lesen": the modal progress of the reading; nothing closes it but the page.
class CompaniesReadProgress : public QDialog {
    Q_OBJECT
public:
    CompaniesReadProgress(QWidget* parent, std::shared_ptr<CompaniesPlanRun> run);
    void progressed(int done, int total);
    QString text() const;
    void reject() override {}

private:
    std::shared_ptr<CompaniesPlanRun> m_run;
    QLabel* m_text;
    QProgressBar* m_bar;
};
