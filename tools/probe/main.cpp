// zarn_probe: drives the real code of one room per subcommand and prints JSON, so a feature can
// be checked from outside. Honours APPDATA like the program. Never shipped.
#include "zarn_tool.h"

#include "core/platform/web_view_environment.h"

#include <QApplication>

// Each room's file gives its commands.
QList<ZarnToolCommand> probePlanCommands();
// Declared here by hand, without headers. A name that is declared but not listed in rooms below
// still compiles, yet its commands cannot be reached. A listed name without a definition fails at
// link time.
QList<ZarnToolCommand> probePlanStoreCommands();
QList<ZarnToolCommand> probePlanReadingCommands();
QList<ZarnToolCommand> probePlanTextCommands();
QList<ZarnToolCommand> probeTextRuleCommands();
QList<ZarnToolCommand> probeRoomContourCommands();
QList<ZarnToolCommand> probePlanImportCommands();
QList<ZarnToolCommand> probeViewerCommands();
QList<ZarnToolCommand> probeShellCommands();
QList<ZarnToolCommand> probeDirectoryCommands();
QList<ZarnToolCommand> probeCompaniesCommands();
QList<ZarnToolCommand> probePdfCommands();
QList<ZarnToolCommand> probeWorkspaceCommands();
QList<ZarnToolCommand> probeIssueCommands();
QList<ZarnToolCommand> probeReportCommands();
QList<ZarnToolCommand> probeReportScreenCommands();
QList<ZarnToolCommand> probeDefectReportCommands();
QList<ZarnToolCommand> probeSiteRecordCommands();
QList<ZarnToolCommand> probeScheduleCommands();
QList<ZarnToolCommand> probeDocumentsCommands();
QList<ZarnToolCommand> probePrintOrderCommands();
QList<ZarnToolCommand> probeCompanyProfileCommands();
QList<ZarnToolCommand> probeUserProfileCommands();
QList<ZarnToolCommand> probeProjectMailCommands();
QList<ZarnToolCommand> probeProjectStartCommands();
QList<ZarnToolCommand> probeCostCommands();
QList<ZarnToolCommand> probeAvaCommands();
QList<ZarnToolCommand> probeAvaPageCommands();
QList<ZarnToolCommand> probeAvaLvCommands();
QList<ZarnToolCommand> probeTenderingCommands();
QList<ZarnToolCommand> probeWeatherCommands();
QList<ZarnToolCommand> probeCloudCommands();
QList<ZarnToolCommand> probeDashboardCommands();
QList<ZarnToolCommand> probeStandardsCommands();
QList<ZarnToolCommand> probeLvEditorCommands();
QList<ZarnToolCommand> probeInvoiceCommands();
QList<ZarnToolCommand> probeInvoiceActionCommands();
QList<ZarnToolCommand> probeFeeCommands();
QList<ZarnToolCommand> probeIfcCommands();
QList<ZarnToolCommand> probeCadCommands();
QList<ZarnToolCommand> probeBimCommands();
QList<ZarnToolCommand> probeBim3dCommands();
QList<ZarnToolCommand> probeBcfCommands();
QList<ZarnToolCommand> probeEstimateCommands();
QList<ZarnToolCommand> probeLvCommands();
QList<ZarnToolCommand> probeOfferCommands();
QList<ZarnToolCommand> probeOfferStageCommands();
QList<ZarnToolCommand> probeAvaAwardCommands();
QList<ZarnToolCommand> probeAvaExecutionCommands();
QList<ZarnToolCommand> probeAccountingCommands();
QList<ZarnToolCommand> probeControllingCommands();
QList<ZarnToolCommand> probeQrCommands();
QList<ZarnToolCommand> probeCostsPanelCommands();
QList<ZarnToolCommand> probeTemplateCommands();
QList<ZarnToolCommand> probeWorkflowCommands();
QList<ZarnToolCommand> probeControllingPanelCommands();
QList<ZarnToolCommand> probeDamageCommands();
QList<ZarnToolCommand> probeInvoiceEditorCommands();
QList<ZarnToolCommand> probeCostStructureCommands();
QList<ZarnToolCommand> probeLayoutCommands();
QList<ZarnToolCommand> probePrintLayoutCommands();
QList<ZarnToolCommand> probeHelpCommands();
QList<ZarnToolCommand> probeAskCommands();
QList<ZarnToolCommand> probeDemoCommands();
QList<ZarnToolCommand> probeSupportCommands();
QList<ZarnToolCommand> probeTrainingCommands();
QList<ZarnToolCommand> probePerfCommands();

namespace {

using RoomCommands = QList<ZarnToolCommand> (*)();

// One line per room (kept so by hand: the formatter packs longer lists).
// clang-format off
const RoomCommands rooms[] = {
    probePlanCommands,
    probePlanStoreCommands,
    probePlanReadingCommands,
    probePlanTextCommands,
    probeTextRuleCommands,
    probeRoomContourCommands,
    probePlanImportCommands,
    probeViewerCommands,
    probeShellCommands,
    probePdfCommands,
    probeDirectoryCommands,
    probeCompaniesCommands,
    probeWorkspaceCommands,
    probeIssueCommands,
    probeReportCommands,
    probeReportScreenCommands,
    probeDefectReportCommands,
    probeSiteRecordCommands,
    probeScheduleCommands,
    probeDocumentsCommands,
    probePrintOrderCommands,
    probeCompanyProfileCommands,
    probeUserProfileCommands,
    probeProjectMailCommands,
    probeProjectStartCommands,
    probeCostCommands,
    probeAvaCommands,
    probeAvaPageCommands,
    probeAvaLvCommands,
    probeTenderingCommands,
    probeWeatherCommands,
    probeCloudCommands,
    probeDashboardCommands,
    probeStandardsCommands,
    probeLvEditorCommands,
    probeInvoiceCommands,
    probeInvoiceActionCommands,
    probeFeeCommands,
    probeIfcCommands,
    probeCadCommands,
    probeBimCommands,
    probeBim3dCommands,
    probeBcfCommands,
    probeEstimateCommands,
    probeLvCommands,
    probeOfferCommands,
    probeOfferStageCommands,
    probeAvaAwardCommands,
    probeAvaExecutionCommands,
    probeAccountingCommands,
    probeControllingCommands,
    probeQrCommands,
    probeCostsPanelCommands,
    probeTemplateCommands,
    probeWorkflowCommands,
    probeControllingPanelCommands,
    probeDamageCommands,
    probeInvoiceEditorCommands,
    probeCostStructureCommands,
    probeLayoutCommands,
    probePrintLayoutCommands,
    probeHelpCommands,
    probeAskCommands,
    probeDemoCommands,
    probeSupportCommands,
    probeTrainingCommands,
    probePerfCommands,
};
// clang-format on

// Standard error carries the command's German message only: the libraries' notes are dropped.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug, info and warning messages end here without a trace, including warnings Qt itself
    // gives about a wrong call, so remove this filter for a while when a command misbehaves
    // silently. After a fatal message Qt aborts the process once this handler returns.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        ZarnTool::fail(message);
}

} // namespace

// The order of the steps carries meaning: message handler, environment, words, application,
// commands. Moving the application further up would undo the environment and the words step.
int main(int argc, char** argv)
{
    // Installed first, so that messages from the construction of the application pass the filter
    // too.
    qInstallMessageHandler(quietMessages);
    // Fonts, PDF writing and the dialogs need an application with widgets, never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Like the platform default above, this runs while no application exists yet. Qt reads
    // QT_QPA_PLATFORM in the QApplication constructor, so a value set later would have no effect.
    // A platform named by the caller is kept, while an empty variable counts as not set.
    ZarnPlatform::prepareWebViewEnvironment();
    // Taken before the application sees them: on X11 it takes options such as "--name" for itself.
    QStringList words;
    // Starts at 1 to leave out the program name: "zarn_probe accounting log" gives the two words
    // "accounting" and "log". Without arguments the list stays empty and goes to dispatch like
    // that.
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    // Lives until main returns, so the commands run while it exists. The accounting panel command,
    // for one, checks for a QApplication before it builds widgets.
    QApplication app(argc, argv);
    // The room functions in the table are called on each start, whichever command is asked for.
    // They should therefore do no more than describe their commands, as probeAccountingCommands
    // does, and leave database or widget work to the handlers. The joined list keeps the order of
    // the table.
    QList<ZarnToolCommand> commands;
    for (RoomCommands room : rooms)
        commands += room();
    // The exit code is what dispatch returns. No event loop is started here, so a command that
    // waits for queued signals has to process the events itself, as settle() in the accounting
    // room does.
    return ZarnTool::dispatch(QStringLiteral("zarn_probe"), commands, words);
}
