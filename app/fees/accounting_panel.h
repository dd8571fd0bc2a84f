#pragma once

#include "core/accounting/accounting_panel_session.h"
#include "core/ui/app_export.h"

#include <QHash>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The tab "Buchhaltung": the card of the format and accounts, whose fields save at every change,
// and the card of the export with the period, the three switches, the summary, the first 12 lines
// and the export into "Buchhaltung" of the data folder. `reload` reloads the fee page after an
// export; `snack` shows the messages (with `error` in red).
class ZARN_APP_EXPORT AccountingPanel : public QWidget {
    Q_OBJECT
public:
    AccountingPanel(std::function<void()> reload, std::function<void(const QString&, bool)> snack,
                    QWidget* parent = nullptr);

    AccountingPanelSession& session() { return m_session; }
    // Writes the file of all collected lines, records them, opens the folder and reports.
    void exportLines();

signals:
    // After each export ended, whatever way.
    void exported();

private:
    void rebuild();
    QWidget* accountsCard();
    QWidget* exportCard();
    QLineEdit* field(const QString& key, const QString& text);
    void saveField(const QString& key, const QString& text);

    AccountingPanelSession m_session;
    std::function<void()> m_reload;
    std::function<void(const QString&, bool)> m_snack;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
    // One line per field key, made on the first build that shows it and kept.
    QHash<QString, QLineEdit*> m_fields;
    QWidget* m_keep = nullptr;
    bool m_exporting = false;
};
