#pragma once

#include "companies/companies_page_state.h"
#include "core/ui/app_export.h"

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class CompaniesReadProgress;
class CompaniesTable;
class CompaniesTableModel;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The header of the companies page: identity with the figures, the view's actions, the view chips
// and the search field; from 1,100 px of its own width the actions stand beside the title.
class ZARN_APP_EXPORT CompaniesHeader : public QWidget {
    Q_OBJECT
public:
    explicit CompaniesHeader(QWidget* parent = nullptr);

    bool isWide() const { return m_wide; }
    void setFigures(const QString& text);
    int view() const { return m_view; }
    // Checks the view's chip and puts its actions in place.
    void setView(int view);
    QLineEdit* searchField() const { return m_search; }
    const QList<QPushButton*>& actions() const { return m_actions; }

signals:
    void viewChosen(int view);
    void searchEdited(const QString& text);
    void actionPressed(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(bool wide);

    QWidget* m_identity;
    QLabel* m_figures;
    QWidget* m_actionBox;
    QWidget* m_chipBox;
    std::array<QPushButton*, 3> m_chips{};
    QList<QPushButton*> m_actions;
    QLineEdit* m_search;
    int m_view = -1;
    bool m_wide = false;
    bool m_arranged = false;
};

struct CompaniesPageInputs {
    CompaniesProject project;
    CompaniesPlanSource plans;
    // The shell's snack bar, plain and red.
    std::function<void(const QString&)> notice;
    std::function<void(const QString&)> failure;
};

// Module 19, "Firmen & Gewerke": the project's participants, the address book and the trades
// over the state kept by the module, one painted table per view.
class ZARN_APP_EXPORT CompaniesPage : public QWidget, public CompaniesPageHost {
    Q_OBJECT
public:
    CompaniesPage(CompaniesPageState& state, CompaniesPageInputs inputs, QWidget* parent = nullptr);
    ~CompaniesPage() override;

    CompaniesPageState& state() const { return m_state; }
    CompaniesHeader* header() const { return m_header; }
    CompaniesTable* table(int view) const { return m_tables[size_t(view)]; }
    // The empty text of the view, when it shows.
    QString emptyText(int view) const;

    // The header's actions.
    void newCompany();
    void newTrade();
    void addParticipant();
    void editCompany(const Company& company, std::function<void()> handled = {});
    void editParticipant(const ProjectCompany& participant);
    void renameTrade(const Trade& trade);

    // CompaniesPageHost
    bool shown() const override { return true; }
    void notice(const QString& text) override;
    void failure(const QString& text) override;
    void changed() override;
    void searched() override;
    void openReadProgress(std::shared_ptr<CompaniesPlanRun> run) override;
    void readProgressed(const CompaniesPlanRun& run) override;
    void closeReadProgress() override;
    void chooseCandidates(std::shared_ptr<CompaniesPlanRun> run, std::function<void()> apply) override;

private:
    QWidget* buildView(int view);
    void refill(int view);
    void edit(int view, const QString& id);
    void remove(int view, const QString& id);
    QWidget* dialogParent() const;

    CompaniesPageState& m_state;
    CompaniesPageInputs m_inputs;
    CompaniesHeader* m_header;
    QStackedWidget* m_body;
    std::array<QStackedWidget*, 3> m_views{};
    std::array<CompaniesTable*, 3> m_tables{};
    std::array<CompaniesTableModel*, 3> m_models{};
    std::array<QLabel*, 3> m_empty{};
    QPointer<CompaniesReadProgress> m_progress;
};
