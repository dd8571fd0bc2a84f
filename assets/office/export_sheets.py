# Exports each worksheet of a workbook to a PDF of its own through LibreOffice, for the program's
# print view of a workbook. Arguments: the soffice program, the URL of a private profile folder,
# the workbook (a private copy), the sheet folder and the manifest path. The workbook is opened
# read-only and hidden and never saved. The manifest is written last, only when every sheet was
# exported: one line per sheet, its number, a TAB and the Base64 of its UTF-8 name, CR LF.
import base64
import os
import secrets
import subprocess
import sys
import time

try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
except ImportError:
    sys.stderr.write("Die Python-Anbindung von LibreOffice (python3-uno) fehlt.\n")
    sys.exit(1)

CONNECT_SECONDS = 90


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def fail(message):
    sys.stderr.write(message + "\n")
    sys.exit(1)


def connect(office, pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + CONNECT_SECONDS
    while True:
        if office.poll() is not None:
            fail("LibreOffice wurde beendet, bevor die Arbeitsmappe geöffnet werden konnte.")
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except NoConnectException:
            if time.monotonic() > deadline:
                fail("LibreOffice hat nicht geantwortet.")
            time.sleep(0.1)


def export(desktop, source, folder, manifest):
    # UpdateDocMode 0: links are not updated; MacroExecutionMode 0: no macro runs.
    doc = desktop.loadComponentFromURL(
        uno.systemPathToFileUrl(os.path.abspath(source)), "_blank", 0,
        (prop("Hidden", True), prop("ReadOnly", True), prop("UpdateDocMode", 0), prop("MacroExecutionMode", 0)))
    if doc is None:
        fail("Die Arbeitsmappe kann nicht geöffnet werden.")
    try:
        if not doc.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
            fail("Die Datei ist keine Arbeitsmappe.")
        sheets = doc.Sheets
        count = sheets.Count
        if count == 0:
            fail("Die Arbeitsmappe enthält keine Tabellenblätter.")
        lines = []
        for number in range(1, count + 1):
            # The sheet to export becomes visible first: the last visible sheet cannot be hidden.
            sheets.getByIndex(number - 1).IsVisible = True
            for other in range(count):
                if other != number - 1:
                    sheets.getByIndex(other).IsVisible = False
            target = os.path.abspath(os.path.join(folder, "sheet_%03d.pdf" % number))
            sheet = sheets.getByIndex(number - 1)
            # The sheet as the selection, so that the export holds its print pages alone.
            data = uno.Any("[]com.sun.star.beans.PropertyValue", (prop("Selection", sheet),))
            doc.storeToURL(uno.systemPathToFileUrl(target), (prop("FilterName", "calc_pdf_Export"), prop("FilterData", data)))
            name = sheets.getByIndex(number - 1).Name
            lines.append("%d\t%s\r\n" % (number, base64.b64encode(name.encode("utf-8")).decode("ascii")))
        with open(manifest, "wb") as out:
            out.write("".join(lines).encode("utf-8"))
    finally:
        doc.close(True)


def main(argv):
    if len(argv) != 6:
        fail("Aufruf: export_sheets.py <soffice> <Profil-URL> <Arbeitsmappe> <Blattordner> <sheets.txt>")
    soffice, profile, source, folder, manifest = argv[1:]
    pipe = "zarnova_%d_%s" % (os.getpid(), secrets.token_hex(8))
    office = subprocess.Popen(
        [soffice, "--headless", "--invisible", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
         "-env:UserInstallation=" + profile, "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desktop = None
    try:
        context = connect(office, pipe)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        export(desktop, source, folder, manifest)
    finally:
        if desktop is not None:
            try:
                desktop.terminate()
            except Exception:
                pass
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()


if __name__ == "__main__":
    try:
        main(sys.argv)
    except SystemExit:
        raise
    except Exception as error:
        fail("%s: %s" % (type(error).__name__, getattr(error, "Message", None) or error))
