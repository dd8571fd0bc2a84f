// Fees: the page's document roads for an offer or an invoice with a scripted host.
#include "probe_clock.h"
#include "probe_fee.h"
#include "probe_theme.h"
#include "zarn_tool.h"

#include "core/data/zarn_database.h"
#include "core/domain/project_standard_profile.h"
#include "core/fees/fee_invoice_status.h"
#include "core/fees/fee_repository.h"
#include "core/format/zarn_json.h"
#include "core/reports/report_files.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"
#include "core/util/zarn_path.h"
#include "fees/fee_invoice_view.h"
#include "fees/fee_page.h"
#include "fees/fee_page_state.h"
#include "support/fee_road_host.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace {

using ZarnJson::str;

// This is the one place where a stored row becomes the page's project; every command here that
// opens a page or its state goes through it. An unknown id throws, and so does an empty one that
// matches no row.
FeeProject projectOf(const QString& projectId)
{
    const ZarnRows rows = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT id, name, number, currency, country_profile FROM projects WHERE id = ?"), {projectId});
    if (rows.isEmpty())
        throw ZarnError(QStringLiteral("Das Projekt „%1“ gibt es nicht.").arg(projectId));
    const ZarnRow& row = rows.front();
    const QString country = row.text(QStringLiteral("country_profile"));
    // The values are assigned by position: id, number, name, although the query selects the name
    // before the number. The fields are all texts, so a swapped pair would compile unnoticed. The
    // currency is derived from the stored currency together with the country profile.
    return {row.text(QStringLiteral("id")), row.text(QStringLiteral("number")), row.text(QStringLiteral("name")),
            UnifiedCore::ProjectStandardProfile::currencyOf(row.text(QStringLiteral("currency")), country), country};
}

// The scripted answer has three values: mail gives true, pdf gives false, and close gives no
// value, as if the question had been dismissed. Anything else is an error, so a typing mistake
// cannot pass for a closed dialog.
std::optional<bool> answerOf(const ZarnToolArgs& args)
{
    const QString answer = args.requireOption(QStringLiteral("answer"));
    if (answer == u"mail")
        return true;
    if (answer == u"pdf")
        return false;
    if (answer == u"close")
        return std::nullopt;
    throw ZarnError(QStringLiteral("--answer erwartet mail, pdf oder close, nicht „%1“.").arg(answer));
}

// What the road left: the project's report files, the host's record and the reload.
ordered_json outcome(const FeeScriptedHost& host, const FeePageState& state, int loadsBefore)
{
    // The listing shows what the folder holds after the road, including files that were there
    // before it. Sorting by name keeps the order stable, and a folder that does not exist gives an
    // empty list.
    const QString folder = ReportFiles::projectDirectory(state.project().number, state.project().id);
    ordered_json files = ordered_json::array();
    // Paths are given from the reports folder down, so the result does not depend on where the
    // data folder lies.
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        files.push_back(str(QStringLiteral("Berichte/") + QFileInfo(folder).fileName() + u'/' + name));
    ordered_json dialogs = ordered_json::array();
    // Title and address are what the host was asked with, but the text is put together here from
    // the file name. A changed wording in the real dialog would therefore not show up in this
    // result.
    for (const FeeScriptedHost::Asked& asked : host.dialogs)
        dialogs.push_back({{"title", str(asked.title)},
                           {"text", str(QStringLiteral("Gespeichert als ") + QFileInfo(asked.path).fileName() +
                                        QStringLiteral("\nim Projektordner unter Berichte."))},
                           {"email", str(asked.email)}});
    ordered_json snacks = ordered_json::array();
    for (const auto& [text, error] : host.snacks)
        snacks.push_back({{"text", str(text)}, {"error", error}});
    ordered_json opened = ordered_json::array();
    for (const QString& path : host.opened)
        opened.push_back(str(QFileInfo(path).fileName()));
    // Only loads started after the caller took its count matter: with 1 before the road and 2
    // after it, the page has reloaded.
    return {{"files", files},
            {"dialogs", dialogs},
            {"snacks", snacks},
            {"opened", opened},
            {"reloaded", state.loadsStarted() > loadsBefore}};
}

ordered_json road(const QStringList& arguments)
{
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt der Weg: offer oder invoice."));
    // The first argument picks the road and the rest are parsed as options. Both roads share one
    // option list, and each asks for the ones it needs.
    const QString kind = arguments.first();
    const ZarnToolArgs args = ZarnToolArgs::parse(
        arguments.mid(1),
        {QStringLiteral("agreement"), QStringLiteral("invoice"), QStringLiteral("answer"), QStringLiteral("now")},
        {QStringLiteral("no-ask")});
    const auto clock = fixedClock(args);
    FeeRepository repository(ZarnDatabase::instance());
    // The host is declared before the page state that uses it, so it is destroyed after it.
    FeeScriptedHost host;
    if (kind == u"offer") {
        const std::optional<FeeAgreement> agreement =
            repository.agreement(args.requireOption(QStringLiteral("agreement")).trimmed());
        if (!agreement)
            throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
        // The answer must be in place before the road starts, because the host is asked while the
        // road runs.
        host.answer = answerOf(args);
        FeePageState state(projectOf(agreement->projectId), host);
        if (!feeLoad(state))
            throw ZarnError(QStringLiteral("Die Honorare wurden nicht geladen."));
        // The count is taken once the first load has finished; otherwise that load itself would be
        // reported as a reload.
        const int loads = state.loadsStarted();
        // The road is started inside feeRoad, which also waits for its end; false means that it
        // did not end.
        if (!feeRoad(state, [&] { state.offerPdf(*agreement); }))
            throw ZarnError(QStringLiteral("Der Weg des Angebots endete nicht."));
        ordered_json result = outcome(host, state, loads);
        // The agreement is read again because the copy above still holds the status from before
        // the road.
        const std::optional<FeeAgreement> after = repository.agreement(agreement->id);
        result["status"] = str(after ? FeeAgreementStatusLabel::name(after->status) : QString());
        return result;
    }
    if (kind == u"invoice") {
        const QString id = args.requireOption(QStringLiteral("invoice")).trimmed();
        const std::optional<ZarnRow> invoice = repository.invoice(id);
        if (!invoice)
            throw ZarnError(QStringLiteral("Es gibt keine Honorarrechnung mit der Kennung „%1“.").arg(id));
        // With --no-ask no --answer is needed, and the host keeps its default. Without it a
        // missing --answer is an error.
        const bool ask = !args.flag(QStringLiteral("no-ask"));
        if (ask)
            host.answer = answerOf(args);
        const std::optional<FeeAgreement> agreement =
            repository.agreement(invoice->text(QStringLiteral("agreement_id")));
        // If the invoice's agreement cannot be found, the project id is empty and projectOf ends
        // the command with its own error.
        FeePageState state(projectOf(agreement ? agreement->projectId : QString()), host);
        if (!feeLoad(state))
            throw ZarnError(QStringLiteral("Die Honorare wurden nicht geladen."));
        const int loads = state.loadsStarted();
        if (!feeRoad(state, [&] { state.invoicePdf(id, ask); }))
            throw ZarnError(QStringLiteral("Der Weg der Rechnung endete nicht."));
        ordered_json result = outcome(host, state, loads);
        // Status, file path and reference come from a fresh read, so they show what the road
        // stored. An invoice that is gone gives empty texts.
        const std::optional<ZarnRow> after = repository.invoice(id);
        result["status"] = str(after ? after->text(QStringLiteral("status")) : QString());
        result["pdfPath"] = str(after ? after->text(QStringLiteral("pdf_path")) : QString());
        result["reference"] = str(after ? after->text(QStringLiteral("reference")) : QString());
        return result;
    }
    throw ZarnError(QStringLiteral("Unbekannter Weg „%1“: offer oder invoice.").arg(kind));
}

// fee invoice-action: one entry of the invoice list's menu with a scripted reason.
ordered_json invoiceAction(const QStringList& arguments)
{
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments, {QStringLiteral("id"), QStringLiteral("reason"), QStringLiteral("now")});
    const auto clock = fixedClock(args);
    const QString id = args.requireOption(QStringLiteral("id")).trimmed();
    const QString key = args.positional(0, QStringLiteral("pdf|sent|paid|cancel"));
    // The action is checked before the database is used, so a misspelt one changes nothing.
    if (!QStringList{QStringLiteral("pdf"), QStringLiteral("sent"), QStringLiteral("paid"), QStringLiteral("cancel")}
             .contains(key))
        throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: pdf, sent, paid oder cancel.").arg(key));
    FeeRepository repository(ZarnDatabase::instance());
    const std::optional<ZarnRow> invoice = repository.invoice(id);
    if (!invoice)
        throw ZarnError(QStringLiteral("Es gibt keine Honorarrechnung mit der Kennung „%1“.").arg(id));
    FeeScriptedHost host;
    // If the action leads to the send question, it is answered as closed.
    host.answer = std::nullopt;
    const QString reason = args.option(QStringLiteral("reason")).value_or(QString()).trimmed();
    // A reason that is missing or only blanks leaves the host's own default in place.
    if (!reason.isEmpty())
        host.reason = reason;
    // The project comes straight from the invoice row here, not by way of the agreement as on the
    // invoice road.
    FeePageState state(projectOf(invoice->text(QStringLiteral("project_id"))), host);
    if (!feeLoad(state))
        throw ZarnError(QStringLiteral("Die Honorare wurden nicht geladen."));
    bool ended = false;
    // Both handlers are connected before the action starts, because a signal sent during the call
    // would otherwise be lost and the wait would fail.
    QObject::connect(&state, &FeePageState::actionEnded, [&ended] { ended = true; });
    // Only pdf runs a document road. For sent, paid and cancel the flag starts as true, so the
    // wait does not depend on a road that they do not start.
    bool roadDone = key != u"pdf";
    QObject::connect(&state, &FeePageState::roadEnded, [&roadDone] { roadDone = true; });
    state.invoiceAction(id, key);
    // The end of the action alone is not enough: a document road may still be running, and a
    // reload may still be under way.
    if (!feeSettle([&] { return ended && roadDone && !state.reloading(); }))
        throw ZarnError(QStringLiteral("Die Aktion endete nicht."));
    ordered_json messages = ordered_json::array();
    for (const auto& [text, error] : host.snacks)
        messages.push_back({{"text", str(text)}, {"error", error}});
    return {{"status", str(repository.invoice(id)->text(QStringLiteral("status")))}, {"messages", messages}};
}

// fee invoices: the tab "Rechnungen" as the page loads it: the bold line, the empty text, and per
// entry the painted line with the menu entries of its status.
ordered_json invoices(const ZarnToolArgs& args)
{
    const auto clock = fixedClock(args);
    FeeScriptedHost host;
    FeePageState state(projectOf(args.requireOption(QStringLiteral("project")).trimmed()), host);
    if (!feeLoad(state))
        throw ZarnError(QStringLiteral("Die Honorare wurden nicht geladen."));
    // The open items are computed from the same loaded invoices as the rows below, so the bold
    // line and the list agree.
    const FeeOpenItems open = FeeInvoiceStatus::openItems(state.invoices(), state.project().currency);
    // The day is read once, after the clock was set, so that every row is judged against the same
    // date.
    const QDate today = ZarnClock::today();
    ordered_json rows = ordered_json::array();
    for (const ZarnRow& invoice : state.invoices()) {
        const FeeInvoiceLine line = FeeInvoiceLine::of(invoice, today);
        ordered_json menu = ordered_json::array();
        // The menu follows the status of the computed line, the same one that is reported in the
        // row.
        for (const FeeInvoiceAction& action : FeeInvoiceStatus::actions(line.status))
            menu.push_back(str(action.text));
        // The chip colour is written as eight upper-case digits, alpha first and without the
        // leading sign: "#ff1a2b3c" becomes "FF1A2B3C".
        rows.push_back({{"id", str(line.id)},
                        {"number", str(line.number)},
                        {"status", str(line.status)},
                        {"chip", str(line.chip)},
                        {"chipColor", str(line.chipColor.name(QColor::HexArgb).toUpper().mid(1))},
                        {"title", str(line.title)},
                        {"subtitle", str(line.subtitle)},
                        {"gross", str(line.gross)},
                        {"menu", menu}});
    }
    ordered_json shot;
    if (const std::optional<QString> path = args.option(QStringLiteral("shot"))) {
        // The rows need no widgets, so an application with windows is required only when a picture
        // is wanted.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            throw ZarnError(QStringLiteral("Das Bild braucht eine Anwendung mit Fenstern."));
        probeApplyThemeOption(args);
        // The picture comes from a separate page that loads the project again with a state of its
        // own, which is why it needs its own wait before it is drawn.
        FeePage page({state.project(), FeePageState::invoicesTab});
        // The fixed size keeps pictures of different runs comparable.
        page.resize(1000, 600);
        page.show();
        if (!feeSettle([&] { return !page.state().reloading(); }))
            throw ZarnError(QStringLiteral("Die Honorare wurden nicht geladen."));
        QCoreApplication::processEvents();
        if (!page.grab().save(*path, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(*path));
        shot = str(*path);
    }
    return {{"shot", shot},
            {"open", str(open.line(state.project().currency))},
            {"empty", rows.empty()
                          ? ordered_json(str(QStringLiteral(
                                "Noch keine Rechnungen. Rechnungen entstehen aus einem beauftragten Honorar.")))
                          : ordered_json()},
            {"rows", rows}};
}

// fee cards: the tab "Honorare" as the page shows it: each agreement card's money line.
ordered_json cards(const ZarnToolArgs& args)
{
    // Here the amounts are read from the page's labels, so a window application is needed even
    // without --shot.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw ZarnError(QStringLiteral("Die Seite braucht eine Anwendung mit Fenstern."));
    const auto clock = fixedClock(args);
    // The theme is applied before the page is built, so that the page is created under it.
    probeApplyThemeOption(args);
    FeePage page({projectOf(args.requireOption(QStringLiteral("project")).trimmed()), FeePageState::agreementsTab});
    page.resize(1000, 600);
    page.show();
    if (!feeSettle([&] { return !page.state().reloading(); }))
        throw ZarnError(QStringLiteral("Die Honorare wurden nicht geladen."));
    // Events still pending after the load are handled first, so that labels and layout are up to
    // date when they are read and drawn.
    QCoreApplication::processEvents();
    const QString prefix = QStringLiteral("fee.agreement.amount.");
    ordered_json amounts = ordered_json::object();
    // Each label is looked up by the agreement's code. An agreement without such a label is left
    // out, so a missing key means that the page shows no money line for it.
    for (const FeeAgreement& agreement : page.state().agreements())
        if (const auto* label = page.findChild<QLabel*>(prefix + agreement.code))
            amounts[agreement.code.toStdString()] = str(label->text());
    ordered_json shot;
    if (const std::optional<QString> path = args.option(QStringLiteral("shot"))) {
        if (!page.grab().save(*path, "PNG"))
            throw ZarnError(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1").arg(*path));
        shot = str(*path);
    }
    return {{"currency", str(page.state().project().currency)}, {"amounts", amounts}, {"shot", shot}};
}

} // namespace

// This makes the file-local lookup available to the offer PDF, which fills its templates with the
// same project data that the page uses.
FeeProject probeFeeProject(const QString& projectId)
{
    return projectOf(projectId);
}

ordered_json probeFeeRoad(const QStringList& arguments)
{
    return road(arguments);
}

ordered_json probeFeeInvoiceAction(const QStringList& arguments)
{
    return invoiceAction(arguments);
}

ordered_json probeFeeInvoices(const ZarnToolArgs& args)
{
    return invoices(args);
}

ordered_json probeFeeCards(const ZarnToolArgs& args)
{
    return cards(args);
}
