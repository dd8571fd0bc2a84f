// The Swiss QR bill: a bill's payload and checks, its payment part page, and the bill of a
// stored fee invoice with the stored company profile.
#include "probe_rows.h"
#include "zarn_tool.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/data/zarn_database.h"
#include "core/fees/fee_pdf.h"
#include "core/fees/fee_repository.h"
#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/reports/report_files.h"
#include "core/reports/report_pdf_kit.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

// A missing key and an explicit null both read as empty text, so optional fields may be left out.
// Other types are refused instead of converted: a postalCode given as the number 8000 throws,
// "8000" passes. The contains check has to come first, because reading an absent key of a const
// JSON object is undefined.
QString textOf(const ordered_json& object, const char* key)
{
    if (!object.contains(key) || object[key].is_null())
        return {};
    if (!object[key].is_string())
        throw ZarnError(QStringLiteral("„%1“ muss ein Text sein.").arg(QString::fromLatin1(key)));
    return ZarnJson::toQString(object[key].get<std::string>());
}

// An address object: the six fields, or name, streetLine, zipCity and country split as the
// program splits free address lines.
QrAddress addressOf(const ordered_json& object, const QString& what)
{
    if (!object.is_object())
        throw ZarnError(QStringLiteral("„%1“ muss ein JSON-Objekt sein.").arg(what));
    // One of the two keys is enough to choose the free line form, and then street, houseNumber,
    // postalCode and town are not read at all. The country is the first argument here but the last
    // one of the six field constructor.
    if (object.contains("streetLine") || object.contains("zipCity"))
        return QrAddress::fromLines(textOf(object, "country"), textOf(object, "name"), textOf(object, "streetLine"),
                                    textOf(object, "zipCity"));
    return QrAddress(textOf(object, "name"), textOf(object, "street"), textOf(object, "houseNumber"),
                     textOf(object, "postalCode"), textOf(object, "town"), textOf(object, "country"));
}

SwissQrBill billOf(const QString& path)
{
    const ordered_json json = ProbeRows::readFile(path);
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Die Rechnung in „%1“ muss ein JSON-Objekt sein.").arg(path));
    // Absent or null means a bill without a debtor. An empty object is different: it gives a
    // debtor whose fields are all empty.
    std::optional<QrAddress> debtor;
    if (json.contains("debtor") && !json["debtor"].is_null())
        debtor = addressOf(json["debtor"], QStringLiteral("debtor"));
    std::optional<double> amount;
    // An open amount stays an empty optional and is thus distinct from 0. An amount in quotes,
    // such as "120.50", is refused.
    if (json.contains("amount") && !json["amount"].is_null()) {
        if (!json["amount"].is_number())
            throw ZarnError(QStringLiteral("„amount“ muss eine Zahl oder null sein."));
        amount = json["amount"].get<double>();
    }
    // A missing creditor becomes a null value, which addressOf rejects with an error naming
    // "creditor", so no bill is built without one. CHF applies only when the currency key is
    // absent; a null currency is passed on as empty text.
    return SwissQrBill(textOf(json, "iban"),
                       addressOf(json.value("creditor", ordered_json()), QStringLiteral("creditor")), debtor, amount,
                       json.contains("currency") ? textOf(json, "currency") : QStringLiteral("CHF"),
                       textOf(json, "reference"), textOf(json, "message"));
}

ordered_json listJson(const QStringList& texts)
{
    ordered_json list = ordered_json::array();
    for (const QString& text : texts)
        list.push_back(str(text));
    return list;
}

ordered_json billJson(const SwissQrBill& bill)
{
    // The type is also what decides on the reference below: with NON it is shown as empty text,
    // otherwise in its formatted form.
    const QString type = bill.referenceType();
    // The problems are reported as data, so a bill that fails its checks can still be inspected;
    // page refuses such a bill instead. Splitting at the line breaks keeps empty elements, so each
    // one stays at its position in the payload.
    return {{"payload", str(bill.payload())},
            {"elements", listJson(bill.payload().split(QStringLiteral("\r\n")))},
            {"referenceType", str(type)},
            {"problems", listJson(bill.validate())},
            {"iban", str(SwissQrBill::formatIban(bill.iban()))},
            {"reference", str(type == u"NON" ? QString() : SwissQrBill::formatReference(bill.reference()))}};
}

ordered_json page(const ZarnToolArgs& args)
{
    const SwissQrBill bill = billOf(args.positional(0, QStringLiteral("<bill.json>")));
    const QString out = args.positional(1, QStringLiteral("<OUT.pdf>"));
    // The checks come before the file is written, so a bill with problems leaves the output path
    // untouched.
    const QStringList problems = bill.validate();
    if (!problems.isEmpty())
        throw ZarnError(QStringLiteral("Die QR-Rechnung ist nicht druckbar: %1").arg(problems.join(u' ')));
    const QString invoiceNo = args.requireOption(QStringLiteral("invoice-no"));
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("honorarrechnung"));
    ReportDocument document =
        kit.document(QStringLiteral("Zahlteil zu Rechnung ") + invoiceNo, kit.signerFor(QStringLiteral("ZARNOVA")));
    document.addSection(FeePdf::qrPage(kit, bill, invoiceNo));
    const QByteArray bytes = document.save();
    ReportFiles::writeBytes(out, bytes);
    // The page count comes from opening the written file again, not from the document in memory.
    // It is 0 if the file cannot be opened.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(out, PdfEngine::Use::reader);
    return {{"file", str(out)}, {"bytes", bytes.size()}, {"pages", pdf ? pdf->pageCount() : 0}};
}

// Goes from the invoice to its agreement through agreement_id, and both must exist before the
// company profile is consulted.
ordered_json forInvoice(const ZarnToolArgs& args)
{
    FeeRepository repository(ZarnDatabase::instance());
    const QString id = args.requireOption(QStringLiteral("invoice"));
    const std::optional<ZarnRow> invoice = repository.invoice(id);
    if (!invoice)
        throw ZarnError(QStringLiteral("Es gibt keine Honorarrechnung mit der Kennung „%1“.").arg(id));
    const std::optional<FeeAgreement> agreement = repository.agreement(invoice->text(QStringLiteral("agreement_id")));
    if (!agreement)
        throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
    const CompanyProfile profile = CompanyProfileRepository().load();
    const bool uses = FeePdf::usesQrBill(profile);
    ordered_json result = {{"invoice", str(id)}, {"usesQrBill", uses}};
    // Here the answer ends with usesQrBill false, and the keys "bill" and "problems" are absent,
    // not null.
    if (!uses)
        return result;
    const FeeQrBill built = FeePdf::qrFor(*agreement, *invoice, profile);
    // A null bill means none could be built. The problems are added in both cases.
    result["bill"] = built.bill ? billJson(*built.bill) : ordered_json(nullptr);
    result["problems"] = listJson(built.problems);
    return result;
}

// The verb is cut off before parsing, so positions count from the word after it: in "page
// --invoice-no 7 a.json b.pdf" position 0 is a.json and position 1 is b.pdf. The verbs share one
// option list, and each reads just the options it needs.
ordered_json qr(const QStringList& arguments)
{
    const QString verbs = QStringLiteral("bill, page, for");
    if (arguments.isEmpty())
        throw ZarnError(QStringLiteral("Es fehlt die Aktion: %1.").arg(verbs));
    const QString verb = arguments.first();
    const ZarnToolArgs args =
        ZarnToolArgs::parse(arguments.mid(1), {QStringLiteral("invoice-no"), QStringLiteral("invoice")});
    if (verb == u"bill")
        return billJson(billOf(args.positional(0, QStringLiteral("<bill.json>"))));
    if (verb == u"page")
        return page(args);
    if (verb == u"for")
        return forInvoice(args);
    // Both texts go into one arg call, so a percent sign with a digit in the typed verb is not
    // taken for a placeholder.
    throw ZarnError(QStringLiteral("Unbekannte Aktion „%1“: %2.").arg(verb, verbs));
}

} // namespace

QList<ZarnToolCommand> probeQrCommands()
{
    return {
        {QStringLiteral("qr"),
         QStringLiteral("qr bill <bill.json> | page --invoice-no <N> <bill.json> <OUT.pdf> | for --invoice <ID>"),
         QStringLiteral(
             "Swiss QR-Rechnung: Nutzdaten, Prüfungen, Zahlteil-Seite und die Rechnung einer Honorarrechnung"),
         qr},
    };
}
