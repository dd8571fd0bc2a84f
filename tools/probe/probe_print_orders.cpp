// Print orders of a project: create one, change its status, list them; the order dialog as the
// module opens it, the export ZIP and the order sheet.
#include "probe_project_check.h"
#include "probe_theme.h"
#include "probe_workspace.h"
#include "zarn_tool.h"

#include "core/data/site_records/print_order_repository.h"
#include "core/data/zarn_database.h"
#include "core/format/zarn_json.h"
#include "core/platform/durable_file.h"
#include "core/print/print_order_export.h"
#include "core/print/print_order_sheet.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "modules.h"
#include "shell/admin/print_order_dialog.h"
#include "shell/admin/print_orders_page.h"
#include "shell/zarnova_shell.h"
#include "support/worker_settle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace {

using ZarnJson::str;

// Turns one stored sheet of an order into JSON for orderJson(). Texts go through str(), while the
// copy count and the three switches stay a number and booleans, so a reader can compare them
// without parsing.
ordered_json itemJson(const PrintOrderItem& item)
{
    return {{"id", str(item.id)},
            {"orderId", str(item.orderId)},
            {"sourceType", str(item.sourceType)},
            {"sourceId", str(item.sourceId)},
            {"revisionId", str(item.revisionId)},
            {"title", str(item.title)},
            {"revisionLabel", str(item.revisionLabel)},
            {"fileName", str(item.fileName)},
            {"localPath", str(item.localPath)},
            {"copies", item.copies},
            {"paperFormat", str(item.paperFormat)},
            {"colorMode", str(item.colorMode)},
            {"scaleMode", str(item.scaleMode)},
            {"folded", item.folded},
            {"cutToSize", item.cutToSize},
            {"includeMarkups", item.includeMarkups},
            {"notes", str(item.notes)}};
}

// Shared answer of create, status, list and the confirmed dialog, so an order looks the same
// whichever command printed it. The status appears twice, as the name the status command accepts
// and as the label for display. A missing requested date becomes null instead of an empty text.
ordered_json orderJson(const PrintOrder& order)
{
    // Starting from an explicit array makes an order without sheets print "items": [] where a
    // default-constructed value would print null.
    ordered_json items = ordered_json::array();
    for (const PrintOrderItem& item : order.items)
        items.push_back(itemJson(item));
    return {{"id", str(order.id)},
            {"displayId", str(order.displayId())},
            {"projectId", str(order.projectId)},
            {"sequenceNumber", order.sequenceNumber},
            {"status", str(name(order.status))},
            {"statusLabel", str(label(order.status))},
            {"provider", str(order.provider)},
            {"contact", str(order.contact)},
            {"deliveryType", str(order.deliveryType)},
            {"deliveryAddress", str(order.deliveryAddress)},
            {"requestedDate", order.requestedDate ? str(order.requestedDate->toIso8601()) : ordered_json()},
            {"notes", str(order.notes)},
            {"createdBy", str(order.createdBy)},
            {"createdAt", str(order.createdAt.toIso8601())},
            {"updatedAt", str(order.updatedAt.toIso8601())},
            {"totalCopies", order.totalCopies()},
            {"items", items}};
}

// "<plan|document>:<source id>:<title>[:<copies>]"
PrintOrderItem itemOf(const QString& text, int position)
{
    // The split runs over the whole text, so a title cannot hold a colon itself: "plan:p1:EG:
    // Nord" gives " Nord" as the fourth part, which is then read as the number of copies and
    // refused.
    const QStringList parts = text.split(QLatin1Char(':'));
    // The size test stands first because parts[0] to parts[2] are read without further checks
    // below. "plan:p1:Grundriss:3" passes with four parts, "plan:p1" fails with two.
    if (parts.size() < 3 || (parts[0] != QLatin1String("plan") && parts[0] != QLatin1String("document")))
        throw ZarnError(
            QStringLiteral("Ein Blatt wird als <plan|document>:<id>:<Titel>[:<Anzahl>] angegeben: %1").arg(text));
    PrintOrderItem item;
    // All sheets of one call are built in a tight loop and could share a microsecond; the position
    // at the end keeps their ids apart.
    item.id = QStringLiteral("printitem-%1-%2").arg(ZarnClock::nowMicros()).arg(position);
    item.sourceType = parts[0];
    item.sourceId = parts[1];
    item.title = parts[2];
    // Without a fourth part the item keeps the copy count that PrintOrderItem starts with.
    if (parts.size() > 3) {
        // toInt() gives 0 for text it cannot read, so the flag tells "abc" from a number. "0" is
        // readable but fails the lower bound, and both end in the same message.
        bool number = false;
        item.copies = parts[3].toInt(&number);
        if (!number || item.copies < 1)
            throw ZarnError(QStringLiteral("Die Anzahl der Kopien muss eine ganze Zahl ab 1 sein: %1").arg(parts[3]));
    }
    return item;
}

// Finds an order by walking the project's own list instead of asking for the id alone. An id that
// belongs to another project is therefore reported as unknown, and status, export and sheet cannot
// reach across projects. The caller gets a copy, so changing it does not touch the repository.
PrintOrder storedOrder(PrintOrderRepository& repository, const QString& projectId, const QString& orderId)
{
    for (const PrintOrder& order : repository.list(projectId)) {
        if (order.id == orderId)
            return order;
    }
    throw ZarnError(QStringLiteral("Den Druckauftrag %1 gibt es in diesem Projekt nicht.").arg(orderId));
}

// "an", "ja", "1" tick a switch, "aus", "nein", "0" untick it.
bool switchValue(const QString& key, const QString& text)
{
    // Case and surrounding spaces do not matter: " AN " becomes "an" and ticks the switch. A word
    // outside the two lists is an error, so a typing mistake does not silently untick something.
    const QString folded = text.trimmed().toLower();
    if (folded == QLatin1String("an") || folded == QLatin1String("ja") || folded == QLatin1String("1"))
        return true;
    if (folded == QLatin1String("aus") || folded == QLatin1String("nein") || folded == QLatin1String("0"))
        return false;
    throw ZarnError(QStringLiteral("Der Schalter %1 nimmt „an“ oder „aus“, nicht „%2“.").arg(key, text));
}

// Puts the text into the dialog's control of that key as a user would choose or type it.
void setControl(PrintOrderDialog& dialog, const QString& assignment)
{
    // The first equals sign divides key and text, and later ones stay in the text:
    // "print.notes=a=b" sets print.notes to "a=b". An index of -1 means no sign at all and 0 means
    // an empty key; both are refused.
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    if (equals <= 0)
        throw ZarnError(QStringLiteral("--set erwartet <Schlüssel>=<Text>: %1").arg(assignment));
    const QString key = assignment.left(equals);
    const QString text = assignment.mid(equals + 1);
    // The keys are the Qt object names of the controls, searched through all nested children. An
    // unknown name gives null, every qobject_cast below then gives null too, and the chain ends in
    // the last branch with its error. A widget of another kind ends there as well.
    QWidget* control = dialog.findChild<QWidget*>(key);
    if (auto* choice = qobject_cast<QComboBox*>(control)) {
        // findText() matches the whole visible entry including case, so the value must be written
        // as the dialog shows it, not as it is stored.
        const int index = choice->findText(text);
        if (index < 0) {
            // The error lists the entries on offer, so the caller can correct the value without
            // opening the dialog.
            QStringList offered;
            for (int i = 0; i < choice->count(); ++i)
                offered << choice->itemText(i);
            throw ZarnError(
                QStringLiteral("%1 bietet „%2“ nicht an (%3).").arg(key, text, offered.join(QStringLiteral(", "))));
        }
        choice->setCurrentIndex(index);
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(text);
    } else if (auto* notes = qobject_cast<QPlainTextEdit*>(control)) {
        notes->setPlainText(text);
    } else if (auto* tick = qobject_cast<QCheckBox*>(control)) {
        // A check box is the one control whose text is interpreted; switchValue() throws before
        // the box changes if the word is unknown.
        tick->setChecked(switchValue(key, text));
    } else {
        throw ZarnError(QStringLiteral("Der Dialog hat kein Feld %1.").arg(key));
    }
}

// Reads the fields back under the same keys that --set takes. A choice reports its visible text,
// which is also what setControl() looks for, so that value can be passed back unchanged; a check
// box reports true or false.
ordered_json controlsJson(const PrintOrderDialog& dialog)
{
    ordered_json controls = ordered_json::object();
    // The fixed list sets the order of the keys in the answer, independent of how the dialog nests
    // its widgets. A new field of the dialog shows up here only once its object name is added.
    for (const char* key :
         {"print.copies", "print.format", "print.mode", "print.scale", "print.fold", "print.cut", "print.markups",
          "print.delivery", "print.address", "print.date", "print.provider", "print.contact", "print.notes"}) {
        // A name without a matching control leaves its key out of the answer; no null is written
        // for it.
        QWidget* control = dialog.findChild<QWidget*>(QString::fromLatin1(key));
        if (auto* choice = qobject_cast<QComboBox*>(control))
            controls[key] = str(choice->currentText());
        else if (auto* line = qobject_cast<QLineEdit*>(control))
            controls[key] = str(line->text());
        else if (auto* notes = qobject_cast<QPlainTextEdit*>(control))
            controls[key] = str(notes->toPlainText());
        else if (auto* tick = qobject_cast<QCheckBox*>(control))
            controls[key] = tick->isChecked();
    }
    return controls;
}

// Drives the real page and dialog instead of building an order by hand: load the page, open the
// dialog, tick, fill the fields, describe the result. Without --confirm it rejects the dialog and
// returns that description. With --confirm it clicks the button, waits for the page's action and
// adds the order read from the database as "saved".
ordered_json dialogJson(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments,
                            {QStringLiteral("project"), QStringLiteral("tick"), QStringLiteral("set"),
                             QStringLiteral("shot"), QStringLiteral("theme")},
                            {QStringLiteral("confirm")});
    const QString projectId = args.requireOption(QStringLiteral("project"));
    // Checked against the database before a shell state or a window exists, so a wrong id fails
    // with the plain message of requireStoredProject().
    requireStoredProject(projectId);
    probeApplyThemeOption(args);
    const ShellWorkspace workspace = loadProbeWorkspace(ZarnovaShellState::workspaceFile());
    probeProject(workspace, projectId);
    // Declared before the page, which is built on it, so the state is destroyed after the page.
    ZarnovaShellState state{ShellModules::standard()};
    fillProbeState(state, workspace, projectId);
    state.documentFolders = workspace.documentFolders;
    state.documents = workspace.documents;
    state.setShown(true);
    // The page reports errors as snack messages, not as exceptions. They are collected from here
    // on, before the page is built, and turned into a ZarnError after the confirmation.
    QStringList failures;
    QObject::connect(&state, &ZarnovaShellState::snackError, &state,
                     [&failures](const QString& text, int) { failures.append(text); });

    PrintOrdersPage page(state);
    // Opening the dialog waits until the page has finished loading, as the page's data arrives
    // while the event loop turns.
    ZarnSettle::until([&] { return !page.loading(); });
    // The QPointer turns null if the dialog is destroyed while events are processed, which the
    // wait below tests before asking for visibility.
    QPointer<PrintOrderDialog> dialog = page.createOrder();
    ZarnSettle::until([&] { return dialog && dialog->isVisible(); });
    for (const QString& tick : args.options(QStringLiteral("tick"))) {
        // "all" ticks the sheets on offer and nothing else. The prefix test is needed because
        // print.fold, print.cut and print.markups can be check boxes of the same dialog and belong
        // to --set.
        if (tick == QLatin1String("all")) {
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
                if (box->objectName().startsWith(QLatin1String("print.plan.")) ||
                    box->objectName().startsWith(QLatin1String("print.document.")))
                    box->setChecked(true);
            }
            continue;
        }
        // For "plan:p1" the colon is at 4, the kind is "plan" and the box is named print.plan.p1.
        // Only the first colon counts, so an id may contain more of them.
        const qsizetype colon = tick.indexOf(QLatin1Char(':'));
        const QString kind = tick.left(colon);
        // The colon must be tested as well as the kind: with no colon left(-1) returns the whole
        // text, and a bare "plan" would otherwise pass as a valid kind.
        if (colon <= 0 || (kind != QLatin1String("plan") && kind != QLatin1String("document")))
            throw ZarnError(QStringLiteral("--tick erwartet plan:<id>, document:<id> oder all: %1").arg(tick));
        auto* box =
            dialog->findChild<QCheckBox*>(QStringLiteral("print.") + kind + QLatin1Char('.') + tick.mid(colon + 1));
        if (!box)
            throw ZarnError(QStringLiteral("Der Dialog bietet %1 nicht an.").arg(tick));
        box->setChecked(true);
    }
    // Fields are filled after the sheets are ticked and in the order given, so a repeated key ends
    // with its last value.
    for (const QString& assignment : args.options(QStringLiteral("set")))
        setControl(*dialog, assignment);

    // Read after all ticks and fields are set, so "ticked" shows what the dialog itself holds as
    // selected and not what the command line asked for.
    const PrintOrderDraft draft = dialog->draft();
    ordered_json candidates = ordered_json::array();
    for (const PrintPlanCandidate& plan : draft.candidates.plans)
        candidates.push_back({{"key", str(QStringLiteral("print.plan.") + plan.plan.planId)},
                              {"title", str(plan.title())},
                              {"subtitle", str(plan.subtitle())},
                              {"ticked", draft.selection.contains(plan.key())}});
    for (const PrintDocumentCandidate& document : draft.candidates.documents)
        candidates.push_back({{"key", str(QStringLiteral("print.document.") + document.document.id)},
                              {"title", str(document.title())},
                              {"subtitle", str(document.subtitle())},
                              {"ticked", draft.selection.contains(document.key())}});
    // Everything is read while the dialog is still open, before it is rejected or confirmed.
    // "size" becomes an array of two numbers, width and height, because its elements are not key
    // and value pairs.
    ordered_json result = {
        {"project", str(projectId)},
        {"size", {dialog->width(), dialog->height()}},
        {"counter", str(dialog->counterText())},
        {"candidates", candidates},
        {"controls", controlsJson(*dialog)},
        {"confirm",
         {{"text", str(dialog->confirmButton()->text())}, {"enabled", dialog->confirmButton()->isEnabled()}}}};
    // Taken after filling and before closing, so the picture shows the same state as the answer.
    if (const std::optional<QString> shot = args.option(QStringLiteral("shot")))
        dialog->grab().save(*shot, "PNG");
    // Without --confirm no order is created: the dialog is closed as cancelled and the description
    // is the whole answer.
    if (!args.flag(QStringLiteral("confirm"))) {
        dialog->reject();
        return result;
    }
    // click() on a disabled button does nothing, so without this test the wait below would have no
    // action to wait for.
    if (!dialog->confirmButton()->isEnabled())
        throw ZarnError(QStringLiteral("„Auftrag anlegen“ ist gesperrt: nichts ist ausgewählt."));
    // The counter is remembered before the click. An action that ends within click() itself is
    // then still seen as a rise; read afterwards, it would be missed.
    const int before = page.actionsEnded();
    dialog->confirmButton()->click();
    ZarnSettle::until([&] { return page.actionsEnded() > before; }, 60000);
    // Any message collected since the connection counts, including one from loading the page.
    // Several are joined, one per line.
    if (!failures.isEmpty())
        throw ZarnError(failures.join(QLatin1Char('\n')));
    // A new repository reads the order from storage, so "saved" shows what was written and not
    // what the dialog held.
    PrintOrderRepository repository;
    const QList<PrintOrder> orders = repository.list(projectId);
    if (orders.isEmpty())
        throw ZarnError(QStringLiteral("Der Auftrag wurde nicht gespeichert."));
    // Taking the first entry relies on the repository listing the newest order first.
    result["saved"] = orderJson(orders.first());
    return result;
}

// Builds the archive in memory, writes it to the given path and reports what went in. The proposed
// name is only reported; the file lands where the caller said.
ordered_json exportJson(const ZarnToolArgs& args, const QString& projectId)
{
    // Position 0 holds the command word "export", so the target path is position 1.
    const QString out = args.positional(1, QStringLiteral("<out.zip>"));
    PrintOrderRepository repository;
    const PrintOrder order = storedOrder(repository, projectId, args.requireOption(QStringLiteral("order")));
    // For a project without a number this carries the id in its place, which then also goes into
    // the archive and the proposed name.
    const StoredProject project = storedProject(projectId);
    const PrintOrderArchive archive = PrintOrderExport::build(order, project.number, project.name);
    QString error;
    if (!ZarnPlatform::writeFileAtomically(out, archive.bytes, &error))
        throw ZarnError(QStringLiteral("Export fehlgeschlagen: ") + error);
    ordered_json entries = ordered_json::array();
    for (const QString& entry : archive.entries)
        entries.push_back(str(entry));
    return {{"order", str(order.displayId())},
            {"proposedName", str(PrintOrderExport::suggestedFileName(order, project.number))},
            {"file", str(out)},
            {"bytes", archive.bytes.size()},
            {"entries", entries}};
}

// Writes no file: the order sheet's HTML is returned as text inside the JSON answer. It uses the
// same order, number and name as the export.
ordered_json sheetJson(const ZarnToolArgs& args, const QString& projectId)
{
    PrintOrderRepository repository;
    const PrintOrder order = storedOrder(repository, projectId, args.requireOption(QStringLiteral("order")));
    const StoredProject project = storedProject(projectId);
    return {{"order", str(order.displayId())},
            {"html", str(PrintOrderSheet::html(order, project.number, project.name))}};
}

// Entry point of the command; the words start at the subcommand. The project is checked once here,
// so the branches below can rely on it being in the database.
ordered_json printOrder(const QStringList& arguments)
{
    // Branches off before parsing because the dialog has its own options, such as --tick and
    // --set, which the list below does not know. The word "dialog" is cut off, so dialogJson()
    // sees options only.
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("dialog"))
        return dialogJson(arguments.mid(1));
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments, {QStringLiteral("project"), QStringLiteral("provider"), QStringLiteral("contact"),
                    QStringLiteral("delivery"), QStringLiteral("address"), QStringLiteral("date"),
                    QStringLiteral("notes"), QStringLiteral("by"), QStringLiteral("order")});
    const QString command = args.positional(0, QStringLiteral("<create|status|list|dialog|export|sheet>"));
    const QString projectId = args.requireOption(QStringLiteral("project"));
    requireStoredProject(projectId);
    PrintOrderRepository repository;
    if (command == QLatin1String("create")) {
        PrintOrderRepository::NewOrder order;
        order.projectId = projectId;
        order.provider = args.option(QStringLiteral("provider")).value_or(QString()).trimmed();
        order.contact = args.option(QStringLiteral("contact")).value_or(QString()).trimmed();
        // Left out, the delivery is "pickup"; the value is passed on as typed, without a check
        // against the names in the usage text.
        order.deliveryType = args.option(QStringLiteral("delivery")).value_or(QStringLiteral("pickup"));
        order.deliveryAddress = args.option(QStringLiteral("address")).value_or(QString()).trimmed();
        if (const std::optional<QString> date = args.option(QStringLiteral("date")))
            order.requestedDate = ZarnDateTime::parse(*date);
        order.notes = args.option(QStringLiteral("notes")).value_or(QString()).trimmed();
        order.createdBy = args.option(QStringLiteral("by")).value_or(QString()).trimmed();
        // Position 0 is "create", so sheets start at 1 and i - 1 numbers them from 0. One badly
        // written sheet throws before create() is called, so no partial order is stored.
        for (int i = 1; i < args.positional().size(); ++i)
            order.items.append(itemOf(args.positional()[i], i - 1));
        return orderJson(repository.create(order));
    }
    if (command == QLatin1String("status")) {
        const QString orderId = args.positional(1, QStringLiteral("<order id>"));
        const QString status = args.positional(2, QStringLiteral("<status>"));
        // The name is tested before parsePrintOrderStatus() sees it, so an unknown word ends in an
        // error and changes nothing.
        if (!isPrintOrderStatusName(status))
            throw ZarnError(QStringLiteral("Unbekannter Status: %1").arg(status));
        // The stored order is not edited in place: copyWith() yields a copy with the new status
        // and the current UTC time, which is saved and also printed.
        const PrintOrder changed =
            storedOrder(repository, projectId, orderId).copyWith(parsePrintOrderStatus(status), ZarnClock::nowUtc());
        repository.save(changed);
        return orderJson(changed);
    }
    if (command == QLatin1String("export"))
        return exportJson(args, projectId);
    if (command == QLatin1String("sheet"))
        return sheetJson(args, projectId);
    if (command == QLatin1String("list")) {
        ordered_json orders = ordered_json::array();
        for (const PrintOrder& order : repository.list(projectId))
            orders.push_back(orderJson(order));
        return {{"project", str(projectId)}, {"orders", orders}};
    }
    throw ZarnError(QStringLiteral("Unbekannter Befehl: print-order %1").arg(command));
}

} // namespace

// Registers one command with its usage, description and handler. The usage text is written by
// hand, so a new option must be added both here and in the option lists of printOrder() or
// dialogJson().
QList<ZarnToolCommand> probePrintOrderCommands()
{
    return {
        {QStringLiteral("print-order"),
         QStringLiteral("print-order create --project <id> [--provider <text>] [--contact <text>] [--delivery "
                        "<pickup|shipping|site>] [--address <text>] [--date <ISO>] [--notes <text>] [--by <name>] "
                        "[<plan|document>:<id>:<title>[:<copies>] …] | status --project <id> <order id> <status> | "
                        "list --project <id> | dialog --project <id> [--tick plan:<id>|document:<id>|all]… [--set "
                        "<Schlüssel>=<Text>]… [--confirm] [--theme light|dark] [--shot <png>] | export --project <id> "
                        "--order <id> "
                        "<out.zip> | sheet --project <id> --order <id>"),
         QStringLiteral("Druck- und Plotaufträge eines Projekts: anlegen, Status setzen, auflisten; der Dialog "
                        "„Neuen Druck- & Plotauftrag erstellen“ mit Auswahl und Feldern (--confirm legt an), das ZIP "
                        "mit Bestellblatt und Druckdateien, das Bestellblatt als HTML"),
         printOrder},
    };
}
