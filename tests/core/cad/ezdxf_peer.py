#!/usr/bin/python3
"""Reads DXF files with ezdxf and with zarn_probe and compares what both see.

Per file: the version, the LAYER names, the per-type counts of model-space entity groups and, for
files of line work only, the bounds within 0.5 % of the larger side. Files ezdxf cannot read are
listed apart; the probe must still read them without an error. Exit code 0 when every compared file
agrees, 1 otherwise, 77 when ezdxf is missing.
"""
import argparse
import json
import math
import os
import subprocess
import sys
from collections import Counter

try:
    import ezdxf
    from ezdxf import bbox
except ImportError:
    print("ezdxf fehlt")
    sys.exit(77)

LINE_WORK = {"LINE", "LWPOLYLINE", "POLYLINE", "CIRCLE", "ARC"}
# Records that belong to the group of the entity before them.
FOLLOWERS = {"VERTEX", "SEQEND", "ATTRIB"}


def dxf_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in os.walk(path):
                for name in sorted(names):
                    if name.lower().endswith(".dxf"):
                        yield os.path.join(root, name)
        else:
            yield path


def probe_read(probe, files):
    """One probe run for all files; results by file path."""
    out = {}
    chunk = 200
    for start in range(0, len(files), chunk):
        part = files[start:start + chunk]
        # Two or more paths, so the probe answers one line per file.
        args = part if len(part) > 1 else part + part
        run = subprocess.run([probe, "cad", "read", *args], capture_output=True, text=True, timeout=600)
        lines = [json.loads(l) for l in run.stdout.splitlines() if l.startswith('{"file"')]
        for path, line in zip(part, lines):
            out[path] = line
    return out


def ezdxf_view(path):
    doc = ezdxf.readfile(path)
    msp = doc.modelspace()
    types = Counter(e.dxftype() for e in msp)
    layers = {layer.dxf.name for layer in doc.layers}
    bounds = None
    if types and set(types) <= LINE_WORK:
        ext = bbox.extents(msp)
        if ext.has_data:
            bounds = (ext.extmin.x, ext.extmin.y, ext.extmax.x, ext.extmax.y)
    return doc.dxfversion, layers, types, bounds


def compare(ours, theirs):
    version, layers, types, bounds = theirs
    problems = []
    got_version = ours["version"] or "AC1009"
    if got_version != version:
        problems.append(f"Version {ours['version']!r} statt {version}")
    our_layers = {l["name"] for l in ours["layers"]}
    missing = layers - our_layers - {"0", "Defpoints"}
    if missing:
        problems.append(f"Layer fehlen: {sorted(missing)}")
    our_types = Counter({t: n for t, n in ours["entityCounts"].items() if t not in FOLLOWERS})
    if our_types != types:
        problems.append(f"Elemente {dict(our_types)} statt {dict(types)}")
    if bounds is not None:
        side = max(bounds[2] - bounds[0], bounds[3] - bounds[1], 1e-9)
        diff = max(abs(a - b) for a, b in zip(ours["bounds"], bounds))
        if diff > 0.005 * side:
            problems.append(f"Ausdehnung {ours['bounds']} statt {list(bounds)}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    files = list(dxf_files(args.paths))
    if not files:
        print("keine DXF-Dateien")
        return 77
    results = probe_read(args.probe, files)
    compared = failed = 0
    unreadable = []
    for path in files:
        ours = results.get(path)
        if ours is None or "error" in ours:
            failed += 1
            print(f"FEHLER {path}: {ours.get('error') if ours else 'keine Antwort'}")
            continue
        try:
            theirs = ezdxf_view(path)
        except Exception as error:  # ezdxf refuses the file: ours must still have read it
            unreadable.append((path, type(error).__name__, ours))
            continue
        compared += 1
        problems = compare(ours, theirs)
        if problems:
            failed += 1
            print(f"ABWEICHUNG {path}: " + "; ".join(problems))
    for path, error, ours in unreadable:
        print(f"ezdxf liest nicht ({error}): {path}: Version {ours['version']!r}, {ours['groups']} Gruppen, "
              f"{ours['polylines']} Linien, {ours['texts']} Texte")
    print(f"{compared} verglichen, {len(unreadable)} nur von uns gelesen")
    print(f"{compared - failed if failed <= compared else 0} passed, {failed} failed")
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
