#pragma once

#include "core/domain/print_order.h"
#include "core/ui/app_export.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class PrintOrderDialog;
class QScrollArea;
class ShellContext;

// Module 17, "Druck & Plot": the active project's print and plot orders as cards, read anew on
// every redraw of the shell, with the dialog of a new order, the status menu and the export of
// an order as a ZIP for the print shop.
class ZARN_APP_EXPORT PrintOrdersPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int moduleIndex = 17;

    explicit PrintOrdersPage(ShellContext& context, QWidget* parent = nullptr);

    // The orders of the last load that arrived, highest number first.
    const QList<PrintOrder>& orders() const { return m_orders; }
    bool loading() const { return m_loading; }
    int loadsEnded() const { return m_loadsEnded; }
    // Creations, status changes and exports that have ended, either way.
    int actionsEnded() const { return m_actionsEnded; }

    // "Plotauftrag erstellen": opens the dialog over the active project's plans and documents; a
    // confirmation stores the order as a draft.
    PrintOrderDialog* createOrder();
    // The order with the status and the update time now, stored; the redraw then shows it.
    void changeStatus(const PrintOrder& order, PrintOrderStatus status);
    // The order sheet and the print files as a ZIP, read on a worker and saved where the user
    // chooses.
    void exportOrder(const PrintOrder& order);

signals:
    void loaded();
    void actionEnded();

private:
    void reload();
    void showBody();
    QWidget* card(const PrintOrder& order);
    void ended();
    void failed(const QString& action, std::exception_ptr error);

    ShellContext& m_context;
    QString m_projectId;
    QScrollArea* m_body = nullptr;
    QList<PrintOrder> m_orders;
    bool m_loading = true;
    bool m_everLoaded = false;
    int m_loadsStarted = 0;
    int m_loadsEnded = 0;
    int m_actionsEnded = 0;
};
