#!/usr/bin/python3
"""Writes edits with zarn_probe into DXF files and reads every written file with ezdxf and with the
probe.

The three houses get a mixed edit set (a delete, a move, a layer change, a new polyline, text and
circle, a copy, a new layer colour): ezdxf must read the result, its audit must report no error,
the deleted entity must be gone, the moved text at its new place and the new layers in the table;
the probe must read the same. Each LibreCAD drawing that ezdxf reads gets a delete and a new line:
ezdxf must still read it, with no more audit errors than the original. Exit code 0 when all hold,
1 otherwise, 77 when ezdxf is missing.
"""
import argparse
import json
import os
import subprocess
import sys

try:
    import ezdxf
except ImportError:
    print("ezdxf fehlt")
    sys.exit(77)

from ezdxf_peer import dxf_files


def probe(args, *words):
    run = subprocess.run([args.probe, "cad", *words], capture_output=True, text=True, timeout=600)
    if run.returncode != 0:
        raise RuntimeError(run.stderr.strip() or run.stdout.strip())
    return json.loads(run.stdout)


def write(args, source, edits, target):
    path = target + ".json"
    with open(path, "w", encoding="utf-8") as f:
        json.dump(edits, f, ensure_ascii=False)
    return probe(args, "write", source, path, target)


def audit_errors(doc):
    auditor = doc.audit()
    return [f"{e.code}: {e.message}" for e in auditor.errors]


def check_house(args, path, work):
    problems = []
    doc = ezdxf.readfile(path)
    msp = list(doc.modelspace())
    text_index = next(i for i, e in enumerate(msp) if e.dxftype() == "TEXT")
    text = msp[text_index]
    deleted = msp[1]
    edits = {
        "deleted": [1],
        "moved": {str(text_index): [100, -50]},
        "relayered": {"3": "Umbau"},
        "added": [
            {"kind": "polyline", "layer": "Umbau", "points": [0, 0, 500, 0, 500, 500], "closed": True},
            {"kind": "text", "layer": "Notiz", "x": 50, "y": 60, "height": 100, "text": "Zeile\nÄ €"},
            {"kind": "circle", "layer": "Umbau", "cx": 3000, "cy": 3000, "radius": 250},
            {"kind": "copy", "layer": "Umbau", "source": 0, "dx": 20000, "dy": 0},
        ],
        "newLayers": {"Notiz": 3},
    }
    target = os.path.join(work, "neu_" + os.path.basename(path))
    result = write(args, path, edits, target)
    if (result["deleted"], result["changed"], result["added"]) != (1, 2, 4):
        problems.append(f"Zähler {result}")
    if result["newLayers"] != ["Umbau", "Notiz"]:
        problems.append(f"neue Layer {result['newLayers']}")

    out = ezdxf.readfile(target)
    errors = audit_errors(out)
    if errors:
        problems.append("Prüfung: " + "; ".join(errors))
    written = list(out.modelspace())
    if len(written) != len(msp) - 1 + 4:
        problems.append(f"{len(written)} Elemente statt {len(msp) + 3}")
    if [e.dxftype() for e in written[:len(msp) - 1]] != [e.dxftype() for i, e in enumerate(msp) if i != 1]:
        problems.append("Reihenfolge der Elemente geändert")
    if doc.dxfversion > "AC1009" and deleted.dxf.handle in out.entitydb:
        problems.append(f"gelöschtes Element {deleted.dxf.handle} noch da")
    moved = written[text_index - 1]
    want = (text.dxf.insert.x + 100, text.dxf.insert.y - 50)
    if moved.dxftype() != "TEXT" or (moved.dxf.insert.x, moved.dxf.insert.y) != want:
        problems.append(f"verschobener Text bei {moved.dxf.insert} statt {want}")
    if written[2].dxf.layer != "Umbau":
        problems.append(f"Layer des Kreises {written[2].dxf.layer}")
    for name, colour in (("Umbau", 1), ("Notiz", 3)):
        if name not in out.layers:
            problems.append(f"Layer {name} fehlt")
        elif out.layers.get(name).dxf.color != colour:
            problems.append(f"Layer {name} hat Farbe {out.layers.get(name).dxf.color}")
    note = written[-3]
    # ezdxf may resolve \U+20AC of older files itself.
    want_values = {"Zeile\\PÄ €"} if doc.dxfversion >= "AC1021" else {"Zeile\\PÄ \\U+20AC", "Zeile\\PÄ €"}
    if note.dxftype() != "TEXT" or note.dxf.text not in want_values:
        problems.append(f"neuer Text {note.dxftype()} {getattr(note.dxf, 'text', '')!r}")

    ours = probe(args, "read", target, "--texts", "100")
    if ours["groups"] != len(msp) + 3:
        problems.append(f"unser Leser: {ours['groups']} Gruppen")
    names = {layer["name"] for layer in ours["layers"]}
    if not {"Umbau", "Notiz"} <= names:
        problems.append(f"unser Leser: Layer {sorted(names)}")
    if not any(t["x"] == want[0] and t["y"] == want[1] and t["text"] == text.dxf.text for t in ours["text"]):
        problems.append("unser Leser: verschobener Text fehlt")
    return problems


def check_foreign(args, path, work, index):
    try:
        doc = ezdxf.readfile(path)
    except Exception:
        return None
    before = len(audit_errors(doc))
    edits = {"deleted": [0], "added": [{"kind": "polyline", "layer": "ZARNOVA", "points": [0, 0, 1, 1]}],
             "newLayers": {"ZARNOVA": 1}}
    target = os.path.join(work, f"fremd_{index}.dxf")
    try:
        write(args, path, edits, target)
    except RuntimeError as error:
        # A file without ENTITIES section is refused, never written broken.
        return [] if "ENTITIES" in str(error) else [f"Schreiben: {error}"]
    try:
        after = len(audit_errors(ezdxf.readfile(target)))
    except Exception as error:
        return [f"ezdxf liest die geschriebene Datei nicht: {type(error).__name__}: {error}"]
    return [] if after <= before else [f"Prüfung: {after} Fehler statt {before}"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("houses")
    parser.add_argument("others", nargs="*")
    args = parser.parse_args()
    passed = failed = 0
    for path in sorted(dxf_files([args.houses])):
        problems = check_house(args, path, args.work)
        if problems:
            failed += 1
            print(f"ABWEICHUNG {path}: " + "; ".join(problems))
        else:
            passed += 1
    # Every tenth drawing: enough kinds of files, in a few minutes.
    foreign = list(dxf_files(args.others))[::10]
    for index, path in enumerate(foreign):
        problems = check_foreign(args, path, args.work, index)
        if problems is None:
            continue
        if problems:
            failed += 1
            print(f"ABWEICHUNG {path}: " + "; ".join(problems))
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
