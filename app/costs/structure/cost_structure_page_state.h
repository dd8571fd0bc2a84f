#pragma once

#include "core/data/controlling/cost_structure_read.h"
#include "core/domain/cost_price.h"
#include "core/estimate/cost_catalog.h"
#include "costs/structure/cost_structure_host.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <optional>

// The project the cost structure page works on, as the shell gives it.
struct CostStructureProject {
    QString id;
    QString name;
    QString location;
    QString number;
};

// The state of the cost structure page without widgets: the section, the classification system,
// the search text, the rows, price memory entries and fixed snapshots of the last reload with the
// selection, its statistics and entries; the opening sequence and the flows of the price memory.
// Database work runs on the database worker; reloads are numbered and only the newest one is
// applied, none once the page has closed. `changed` tells the widgets to rebuild.
class CostStructurePageState : public QObject {
    Q_OBJECT
public:
    static inline const QStringList sections{QStringLiteral("Kostenermittlung"), QStringLiteral("Kennwerte"),
                                             QStringLiteral("Preisgedächtnis")};
    static inline const QStringList systems{QStringLiteral("ZARNOVA"), QStringLiteral("OENORM"), QStringLiteral("DIN"),
                                            QStringLiteral("BKP")};
    static constexpr int rowLimit = 1200;
    static constexpr int snackMilliseconds = 4000;

    explicit CostStructurePageState(CostStructureProject project, QObject* parent = nullptr);

    const CostStructureProject& project() const { return m_project; }
    const QString& section() const { return m_section; }
    const QString& system() const { return m_system; }
    const QString& countryCode() const { return m_country; }
    const QString& currency() const { return m_currency; }
    // The benchmark libraries' system for the project country.
    CostSystem benchmarkSystem() const { return CostSystemInfo::forCountry(m_country); }
    const QString& search() const { return m_search; }
    bool loading() const { return m_loading; }
    bool started() const { return m_started; }
    const std::optional<QString>& error() const { return m_error; }
    const ZarnRows& rows() const { return m_read.rows; }
    const ZarnRows& prices() const { return m_read.prices; }
    const ZarnRows& snapshots() const { return m_read.snapshots; }
    const std::optional<ZarnRow>& selected() const { return m_read.selected; }
    const std::optional<CostPriceStats>& stats() const { return m_read.stats; }
    const ZarnRows& selectedPrices() const { return m_read.selectedPrices; }
    // The average unit price of an item of the loaded rows, nothing without prices.
    std::optional<double> referencePrice(const QString& zarnId) const;
    bool isSelected(const ZarnRow& row) const;
    // Whether the tender of the snapshot is being created.
    bool creatingTender(const QString& snapshotId) const { return m_creating.contains(snapshotId); }

    void setHost(CostStructureHost* host) { m_host = host; }

    // Cost structure, LV price sync, profile and the first reload, in one database job.
    void initialize();
    void reload();
    void selectRow(const ZarnRow& row);
    // A tap on a chip: the system and a reload.
    void setSystem(const QString& system);
    // The field's text; reloads only on `reload`.
    void setSearch(const QString& text) { m_search = text; }
    void setSection(const QString& section);
    void close() { m_closed = true; }

    // The price dialog and the save.
    void addPrice();
    // The price of the dialog's fields for the selection; a German refusal when the unit price
    // cannot be read.
    std::optional<HistoricalCostPrice> priceOf(const CostPriceInput& input, QString* refusal) const;
    void savePrice(const CostPriceInput& input);
    void fixCalculation();
    void showSnapshots();
    // `done` learns whether the tender was created.
    void createTender(const QString& snapshotId, std::function<void(bool)> done = {});

signals:
    void changed();

private:
    void apply(CostStructureRead read);
    void snack(const QString& text) const;
    void failed(const QString& action, std::exception_ptr error) const;
    void firstLoadFailed(std::exception_ptr error);
    // Runs the store call on the database worker, then `done` with its result on this thread.
    void afterReload(std::function<void()> next);

    CostStructureProject m_project;
    CostStructureHost* m_host = nullptr;
    QString m_section = sections.first();
    QString m_system = QStringLiteral("ZARNOVA");
    QString m_country;
    QString m_currency = QStringLiteral("EUR");
    QString m_search;
    bool m_loading = true;
    bool m_started = false;
    bool m_closed = false;
    std::optional<QString> m_error;
    CostStructureRead m_read;
    QSet<QString> m_creating;
    int m_reloads = 0;
    std::function<void()> m_afterReload;
};
