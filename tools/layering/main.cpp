/*
 * Reads the source folder and the include folders from the command line, runs ZarnLayering::check
 * on them and prints the outcome. Violations go to standard output, one per line, and their count
 * to standard error. The exit code is 0 without violations, 1 with some, and 2 for a wrong call or
 * a check that ended in an exception.
 */
#include "zarn_layering.h"

#include <exception>
#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "Aufruf: zarn_layering_check <Quellordner> [--widgets-include-dir <Ordner>] "
                 "[--other-include-dir <Ordner>]...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    ZarnLayering::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that is the last word has no value; it fails this test and, beginning with
        // "--", also the next one, so it ends in the usage text. A second bare word ends there
        // too, because sourceRoot is already set.
        if ((arg == "--widgets-include-dir" || arg == "--other-include-dir") && i + 1 < argc) {
            if (arg == "--widgets-include-dir")
                options.widgetsIncludeDir = argv[++i];
            else
                options.otherIncludeDirs.emplace_back(argv[++i]);
        } else if (arg.rfind("--", 0) != 0 && options.sourceRoot.empty()) {
            options.sourceRoot = arg;
        } else {
            return usage();
        }
    }
    if (options.sourceRoot.empty())
        return usage();

    ZarnLayering::Report report;
    try {
        report = ZarnLayering::check(options);
    } catch (const std::exception& error) {
        std::cerr << "zarn_layering_check: " << error.what() << '\n';
        return 2;
    }
    for (const ZarnLayering::Violation& violation : report.violations)
        std::cout << ZarnLayering::format(violation) << '\n';
    if (!report.violations.empty()) {
        std::cerr << "Schichtenprüfung: " << report.violations.size() << " Verstöße\n";
        return 1;
    }
    std::cout << "Schichtenprüfung: " << report.files << " Dateien, " << report.includes << " Einbindungen im Projekt, "
              << report.rooms << " Räume, keine Verstöße\n";
    return 0;
}
