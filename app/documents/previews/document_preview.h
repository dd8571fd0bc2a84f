#pragma once

#include "core/documents/document_records.h"
#include "core/documents/docx_reader.h"
#include "core/files/xlsx_reader.h"

#include <QAbstractTableModel>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QWidget>
#include <functional>

// The cells of a table preview: every row a data row, short rows filled with empty cells, the
// header the column letters.
class DocumentTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DocumentTableModel(QList<QStringList> rows, std::function<QString(int)> columnName, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<QStringList> m_rows;
    std::function<QString(int)> m_columnName;
    int m_columns = 0;
};

// A table view that copies its selected cells (TAB between cells, a line feed between rows).
class DocumentTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    QString selectedText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The scrollable grid of a CSV file or a sheet: one model in a table view, both scroll bars
// always shown; "Die Tabelle enthält keine lesbaren Zellen." without any column.
class ScrollableTablePreview : public QWidget {
    Q_OBJECT
public:
    ScrollableTablePreview(QList<QStringList> rows, std::function<QString(int)> columnName, QWidget* parent = nullptr);
    // Null when the table has no column.
    DocumentTableView* view() const { return m_view; }
    int rows() const;
    int columns() const;

private:
    DocumentTableView* m_view = nullptr;
};

// Turns a document revision into the view of its file, and keeps the paths this page has
// already asked the cloud for. Lives as long as the page that shows the previews.
class DocumentPreviews : public QObject {
    Q_OBJECT
public:
    // Asks for a missing file; answers true on the UI thread when it is there now.
    using Fetch = std::function<void(const QString& path, std::function<void(bool)> done)>;

    explicit DocumentPreviews(QObject* parent = nullptr);

    // The view for the revision's file, chosen at once by its extension; reads run inside it.
    QWidget* previewWidget(const DocumentRevision& revision, QWidget* parent = nullptr);
    const QSet<QString>& requestedPaths() const { return m_requestedPaths; }
    // Called when a fetch has brought a file, so that the page builds its preview again.
    void setChanged(std::function<void()> changed) { m_changed = std::move(changed); }
    // In place of the cloud's own fetch (tests, the probe).
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }

    static QWidget* docxPreview(const QList<DocxBlock>& blocks, QWidget* parent = nullptr);
    static QWidget* docxTable(const QList<QStringList>& rows, QWidget* parent = nullptr);
    static QWidget* spreadsheetPreview(const QList<XlsxNamedSheet>& sheets, QWidget* parent = nullptr);
    static ScrollableTablePreview* tablePreview(const QList<QStringList>& rows, QWidget* parent = nullptr);
    // Spreadsheet column letters of a 0-based index: 0 gives A, 26 gives AA.
    static QString columnName(int index);

    // What each view is, on its widget's property "previewKind": pdf, image, table, text, docx,
    // spreadsheet, office, none, missing, loading, failed.
    static constexpr const char* kindProperty = "previewKind";

signals:
    // A fetch asked for by a preview has ended; a view built again now shows its outcome.
    void fetched(const QString& path, bool local);

private:
    QSet<QString> m_requestedPaths;
    std::function<void()> m_changed;
    Fetch m_fetch;
};
