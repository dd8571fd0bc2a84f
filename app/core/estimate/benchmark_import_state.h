#pragma once

#include "core/estimate/cost_estimate.h"
#include "core/estimate/cost_estimate_repository.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The benchmark import dialog without its widgets: the table rows (pasted or read from a file),
// the chosen file's name, the system and the library's header fields, and what the parser
// recognises in them. The recognised benchmarks are computed again only when an input changes.
class BenchmarkImportState {
public:
    // The defaults of a dialog opened on `system` in `year`: source "BKI <year>", currency "CHF"
    // for eBKP-H, else "EUR", the VAT box set with "19" for DIN 276, else clear with "0".
    BenchmarkImportState(CostSystem system, int year, const QString& initialText = {});

    CostSystem system() const { return m_system; }
    const QString& source() const { return m_source; }
    const QString& buildingType() const { return m_buildingType; }
    const QString& priceDate() const { return m_priceDate; }
    const QString& currency() const { return m_currency; }
    bool vatIncluded() const { return m_vatIncluded; }
    const QString& vatText() const { return m_vatText; }
    const QString& fileName() const { return m_fileName; }
    const QList<QStringList>& rows() const { return m_rows; }

    void setSystem(CostSystem system);
    void setSource(const QString& text);
    void setBuildingType(const QString& text);
    void setPriceDate(const QString& text);
    void setCurrency(const QString& text);
    void setVatIncluded(bool included);
    void setVatText(const QString& text);
    // The rows of a pasted table; the file name is cleared.
    void setText(const QString& text);
    // The rows of a chosen file: ".xlsx" (any case) through the workbook reader, other files as
    // UTF-8 text, a GAEB cost file as its table. Throws a ZarnError when the file cannot be read,
    // keeping the earlier rows and file name.
    void loadFile(const QString& fileName, const QByteArray& bytes);
    // The rows a file gave (read elsewhere, as rowsOfFile reads it) with its name.
    void setFileRows(const QString& fileName, QList<QStringList> rows);

    // What the parser recognises in the present rows and fields.
    const QList<CostBenchmark>& benchmarks() const;
    // "<n> Kennwerte erkannt".
    QString countText() const;
    // The first eight, one line each, and "… und <n> weitere" for the rest.
    QStringList previewLines() const;
    // "<n> einlesen"; the import is possible only above 0.
    QString importText() const;
    bool canImport() const { return !benchmarks().isEmpty(); }
    // The library's header as the import stores it.
    BenchmarkLibraryInfo libraryInfo() const;

    // The table's rows read from a file as the dialog reads them.
    static QList<QStringList> rowsOfFile(const QString& fileName, const QByteArray& bytes, CostSystem system);

private:
    QString parseCurrency() const;
    QString parseSource() const;
    double vatIncludedPct() const;
    void changed() { m_parsed.reset(); }

    CostSystem m_system;
    QString m_source;
    QString m_buildingType;
    QString m_priceDate;
    QString m_currency;
    bool m_vatIncluded;
    QString m_vatText;
    QString m_fileName;
    QList<QStringList> m_rows;
    mutable std::optional<QList<CostBenchmark>> m_parsed;
};
