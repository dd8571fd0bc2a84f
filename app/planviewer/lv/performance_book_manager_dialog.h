#pragma once

#include "core/plan/performance_book_browser.h"

#include <QDialog>

class PlanDocument;
class PlanLvController;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

// "Leistungsbuch-Manager": the imported books, the chapters and positions of the chosen one, and
// the take-over of a position into the plan's LV list. Reads the books from the document on every
// rebuild.
class PerformanceBookManagerDialog : public QDialog {
    Q_OBJECT
public:
    PerformanceBookManagerDialog(PlanLvController& lv, const PlanDocument& document, QWidget* parent = nullptr);

    const PerformanceBookBrowser& browser() const { return m_browser; }
    QListWidget* bookList() const { return m_books; }
    QListWidget* chapterList() const { return m_chapters; }
    QListWidget* positionList() const { return m_positions; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* detailBox() const { return m_detail; }
    QPushButton* takeOverButton() const { return m_takeOver; }
    // The heading's button, and the filled button of the empty view.
    QPushButton* importButton() const { return m_import; }
    QPushButton* emptyImportButton() const { return m_emptyImport; }
    // True while no book is imported and the empty view shows.
    bool showsEmptyView() const;

    void rebuild();

private:
    void rebuildLater();
    void importBook();
    void takeOver();

    PlanLvController& m_lv;
    const PlanDocument& m_document;
    PerformanceBookBrowser m_browser;
    QStackedWidget* m_body = nullptr;
    QListWidget* m_books = nullptr;
    QListWidget* m_chapters = nullptr;
    QListWidget* m_positions = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_detail = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_emptyImport = nullptr;
    QPushButton* m_takeOver = nullptr;
    bool m_rebuilding = false;
};
