// Fees: the offer and the invoice as PDF, the invoice with its QR payment page when the stored
// company profile asks for one.
#include "probe_clock.h"
#include "probe_fee.h"
#include "probe_rows.h"
#include "zarn_tool.h"

#include "core/data/site_records/company_profile_repository.h"
#include "core/data/workspace/current_user.h"
#include "core/data/zarn_database.h"
#include "core/fees/fee_documents.h"
#include "core/fees/fee_pdf.h"
#include "core/fees/fee_repository.h"
#include "core/format/zarn_json.h"
#include "core/pdf/pdf_engine.h"
#include "core/reports/report_files.h"
#include "core/reports/report_pdf_kit.h"
#include "core/templates/template_store.h"
#include "core/util/zarn_clock.h"
#include "core/util/zarn_error.h"

namespace {

using ZarnJson::str;

// The six fields of --texts: plain texts, the rich ones as rich template objects.
FeeTexts textsOf(const ZarnToolArgs& args)
{
    // Without --texts the default-constructed texts are returned, and no file is read.
    FeeTexts texts;
    const std::optional<QString> path = args.option(QStringLiteral("texts"));
    if (!path)
        return texts;
    const ordered_json json = ProbeRows::readFile(*path);
    if (!json.is_object())
        throw ZarnError(QStringLiteral("Die Texte in „%1“ müssen ein JSON-Objekt sein.").arg(*path));
    // A missing key and a value that is not a string both count as empty text, without an error.
    auto plain = [&](const char* key) {
        return json.contains(key) && json[key].is_string() ? ZarnJson::toQString(json[key].get<std::string>())
                                                           : QString();
    };
    // Rich texts are stricter than the plain ones: a missing key or null means none, but a value
    // that does not parse as a template stops the command. The value is written back to text first
    // because the parser takes a string.
    auto rich = [&](const char* key) -> std::optional<RichTemplatePdf> {
        if (!json.contains(key) || json[key].is_null())
            return std::nullopt;
        const std::optional<RichTemplate> parsed = RichTemplate::tryParse(ZarnJson::writeString(json[key]));
        if (!parsed)
            throw ZarnError(QStringLiteral("„%1“ ist keine Textvorlage.").arg(QString::fromLatin1(key)));
        return RichTemplatePdf::prepare(*parsed);
    };
    texts.intro = plain("intro");
    texts.closing = plain("closing");
    texts.terms = plain("terms");
    texts.introRich = rich("introRich");
    texts.closingRich = rich("closingRich");
    texts.termsRich = rich("termsRich");
    return texts;
}

// Throwing here lets both PDF commands work with a plain agreement instead of testing for an
// absent one.
FeeAgreement agreementNamed(FeeRepository& repository, const QString& id)
{
    const std::optional<FeeAgreement> agreement = repository.agreement(id);
    if (!agreement)
        throw ZarnError(QStringLiteral("Honorar nicht gefunden."));
    return *agreement;
}

ordered_json written(const QString& out, const QByteArray& bytes, const QStringList& problems)
{
    ReportFiles::writeBytes(out, bytes);
    // The file just written is opened again, so the page count comes from the document on disk. If
    // it cannot be opened, the count is 0 and the command still returns its result.
    const std::unique_ptr<PdfEngine> pdf = PdfEngine::open(out, PdfEngine::Use::reader);
    ordered_json list = ordered_json::array();
    for (const QString& problem : problems)
        list.push_back(str(problem));
    return {{"file", str(out)}, {"bytes", bytes.size()}, {"pages", pdf ? pdf->pageCount() : 0}, {"problems", list}};
}

} // namespace

ordered_json probeFeeOfferPdf(const ZarnToolArgs& args)
{
    // The clock is set first and held until the function returns, so the template values below are
    // computed under it.
    const auto clock = fixedClock(args);
    FeeRepository repository(ZarnDatabase::instance());
    const FeeAgreement agreement =
        agreementNamed(repository, args.requireOption(QStringLiteral("agreement")).trimmed());
    const QString out = args.positional(0, QStringLiteral("<OUT.pdf>"));
    const ZarnRows project = ZarnDatabase::instance().database().rawQuery(
        QStringLiteral("SELECT name, number FROM projects WHERE id = ?"), {agreement.projectId});
    // A missing project row leaves name and number empty here. With --templates the same case is
    // an error, because probeFeeProject throws for an unknown id.
    const QString name = project.isEmpty() ? QString() : project.front().text(QStringLiteral("name"));
    const QString number = project.isEmpty() ? QString() : project.front().text(QStringLiteral("number"));
    const CompanyProfile profile = CompanyProfileRepository().load();
    // --texts is read first, and --templates then replaces introduction and closing. With both
    // given, only the terms of the file remain.
    FeeTexts texts = textsOf(args);
    // The firm's templates filled as the fee page fills them.
    if (args.flag(QStringLiteral("templates"))) {
        const QHash<QString, QString> values = FeeDocuments::baseValues(
            agreement, probeFeeProject(agreement.projectId), profile, CurrentUser::load(), ZarnClock::nowLocal());
        const QString root = TemplateStore::inDataFolder().root();
        const FeeTemplateText intro =
            FeeDocuments::templateText(root, QStringLiteral("honorar_angebot_einleitung"), values, profile.name);
        const FeeTemplateText closing =
            FeeDocuments::templateText(root, QStringLiteral("honorar_angebot_schluss"), values, profile.name);
        // Plain and rich form are replaced together, even when the template has no rich one.
        // Otherwise a rich introduction from --texts could stay beside the template's plain text.
        texts.intro = intro.plain;
        texts.introRich = intro.rich;
        texts.closing = closing.plain;
        texts.closingRich = closing.rich;
    }
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("honorarangebot"), {.profile = profile});
    return written(out, FeePdf::offer(agreement, kit, name, number, texts), {});
}

ordered_json probeFeeInvoicePdf(const ZarnToolArgs& args)
{
    const auto clock = fixedClock(args);
    FeeRepository repository(ZarnDatabase::instance());
    const QString id = args.requireOption(QStringLiteral("invoice")).trimmed();
    const std::optional<ZarnRow> invoice = repository.invoice(id);
    if (!invoice)
        throw ZarnError(QStringLiteral("Es gibt keine Honorarrechnung mit der Kennung „%1“.").arg(id));
    // The agreement is found through the invoice row, so the command needs only the invoice's id.
    const FeeAgreement agreement = agreementNamed(repository, invoice->text(QStringLiteral("agreement_id")));
    const QString out = args.positional(0, QStringLiteral("<OUT.pdf>"));
    // The entries this invoice billed, oldest first.
    const ZarnRows entries = FeeDocuments::billedEntries(repository.timeEntries(agreement.id), id);
    const CompanyProfile profile = CompanyProfileRepository().load();
    // This stays empty, with no bill and no problems, if --no-qr is given or the company profile
    // does not use QR bills.
    FeeQrBill qr;
    if (!args.flag(QStringLiteral("no-qr")) && FeePdf::usesQrBill(profile))
        qr = FeePdf::qrFor(agreement, *invoice, profile);
    const ReportPdfKit kit = ReportPdfKit::load(QStringLiteral("honorarrechnung"), {.profile = profile});
    // Problems with the QR bill do not stop the document: it is written all the same and they are
    // listed in the result.
    return written(out, FeePdf::invoice(agreement, *invoice, kit, qr.bill, textsOf(args), entries), qr.problems);
}
