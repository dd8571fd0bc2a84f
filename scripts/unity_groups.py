#!/usr/bin/env python3
"""Splits a target's sources into compile batches so that no two files that define the same name
at file scope (globally or in an unnamed namespace) share a batch.

Usage: unity_groups.py [--in-order] SIZE FILE...  ->  one line "GROUP<TAB>FILE" per file.
With --in-order the batches take the files in their order (a library's files of one folder share
their headers); without, each file has a home batch by its name.

The names are read from the formatted source as clang-format writes it: declarations at file
scope start in the first column, inside `namespace {` as well. A name this misses shows as a
"redefinition" error in a batch; the configure step after renaming it splits them again.
"""
import hashlib
import itertools
import os
import re
import sys

NAMED_NAMESPACE = re.compile(r"^(?:inline\s+)?namespace\s+[\w:]+\s*\{")
UNNAMED_NAMESPACE = re.compile(r"^namespace\s*\{")
NAMESPACE_END = re.compile(r"^\}\s*//\s*namespace")
SKIPPED = re.compile(
    r"^(TEST|TEST_F|TEST_P|TYPED_TEST|INSTANTIATE_|BENCHMARK|Q_[A-Z_]+\(|extern\s+\"C\"|friend\b|return\b|"
    r"public:|private:|protected:|template\s*<[^>]*>\s*$)"
)
TYPE = re.compile(r"^(?:template\s*<.*>\s*)?(?:struct|class|union|enum(?:\s+class|\s+struct)?)\s+(\w+)(?!\s*::)\s*(final\b)?\s*(;)?")
ALIAS = re.compile(r"^using\s+(\w+)\s*=")
USING_DECLARATION = re.compile(r"^using\s+(?!namespace\b)[\w:]+::(\w+)\s*;")
USING_PREFIX = "using "
USING_DIRECTIVE = re.compile(r"^using\s+namespace\s+([\w:]+)\s*;")
NAMESPACE_MEMBERS = {}
OTHER = re.compile(r"^(?:template\s*<.*>\s*)?[\w:<>,\*&\s]+?[\s\*&]([A-Za-z_]\w*)\s*(?:\(|=|\{|\[|;)")
MACRO = re.compile(r"^#\s*define\s+(\w+)")
UNDEF = re.compile(r"^#\s*undef\s+(\w+)")
ABSOLUTE_INCLUDE = re.compile(r'^#\s*include\s+"(/[^"]+)"')


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE_DIRS = [os.path.join(ROOT, d) for d in ("app", "tests", "bench", "tools/common", "tools/probe")]
PROJECT_INCLUDE = re.compile(r'^#\s*include\s+"([^"/][^"]*)"')
_headers = {}


def find_header(name, directory):
    for base in [directory] + INCLUDE_DIRS:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return candidate
    return None


def header_names(header):
    """What a project header (and the project headers it includes) defines at file scope: a file
    that defines one of these names clashes with any file of its batch that includes the header."""
    if header not in _headers:
        _headers[header] = set()  # an include cycle ends here
        uses = set()
        names = names_of(header, uses)
        _headers[header] = names | uses
    return _headers[header]


def record_name(line, names, uses):
    """Adds the name a declaration line at file scope defines; False when it defines none."""
    match = TYPE.match(line)
    if match:
        if not match.group(3):
            names.add(match.group(1))
        return True
    match = ALIAS.match(line)
    if match:
        names.add(match.group(1))
        return True
    match = USING_DECLARATION.match(line)
    if match:
        names.add(USING_PREFIX + match.group(0).split()[1].rstrip(";"))
        uses.add(match.group(1))
        return True
    if line.startswith("using "):
        return False
    match = OTHER.match(line)
    if match and match.group(1) not in ("main", "operator"):
        names.add(match.group(1))
        return True
    return False


def names_of(path, uses, seen=None):
    """The names `path` defines; the names it takes by a using-declaration go into `uses`."""
    seen = seen if seen is not None else set()
    if path in seen:
        return set()
    seen.add(path)
    names = set()
    macros = set()
    stack = []
    try:
        lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    except OSError:
        return names
    for line in lines:
        included = ABSOLUTE_INCLUDE.match(line)
        if included:
            names |= names_of(included.group(1), uses, seen)
            continue
        included = PROJECT_INCLUDE.match(line)
        if included:
            header = find_header(included.group(1), os.path.dirname(path))
            if header:
                uses |= header_names(header)
            continue
        macro = MACRO.match(line)
        if macro:
            macros.add(macro.group(1))
            continue
        undefined = UNDEF.match(line)
        if undefined:
            macros.discard(undefined.group(1))
            continue
        if UNNAMED_NAMESPACE.match(line):
            stack.append(False)
            continue
        if NAMED_NAMESPACE.match(line):
            words = line.split()
            stack.append((words[1] if words[0] == "namespace" else words[2]).rstrip("{"))
            continue
        directive = USING_DIRECTIVE.match(line)
        if directive and not any(stack):
            # The namespace's names become names of every file after this one in the batch, taken
            # as by a using-declaration each: another file that takes one of them from elsewhere
            # would call the wrong function, or an ambiguous one.
            space = directive.group(1).split("::")[-1]
            members = NAMESPACE_MEMBERS.get(space, set())
            uses |= members
            names |= {f"{USING_PREFIX}{space}::{member}" for member in members if not member.startswith("#")}
            continue
        if NAMESPACE_END.match(line):
            if stack:
                stack.pop()
            continue
        if not line or line[0] in " \t#/{})" or SKIPPED.match(line):
            continue
        if any(stack):
            # A member of a named namespace, recorded for the files that take the namespace whole.
            inner = [n for n in stack if n]
            member = set()
            if record_name(line, member, set()):
                NAMESPACE_MEMBERS.setdefault(inner[-1].split("::")[-1], set()).update(member)
            continue
        record_name(line, names, uses)
    # A macro left defined reaches the files after it in the batch.
    return names | {"#" + m for m in macros}


def stable_hash(text):
    return int(hashlib.sha1(text.encode()).hexdigest()[:8], 16)


def split(names, uses):
    """(definitions, header names, {name: qualified} of the using-declarations) of one file."""
    declared = {n.rsplit("::", 1)[-1]: n for n in names if n.startswith(USING_PREFIX)}
    # A name the file's own headers declare is defined here for them: the same entity, no clash.
    plain = {n for n in names if not n.startswith(USING_PREFIX)} - uses
    return plain, uses - set(declared), declared


def clashes(batch, file):
    """Where one file defines a name that another defines, takes from a header or by a
    using-declaration; or takes a name by a using-declaration that another takes from a header or
    from somewhere else by its using-declaration."""
    defined, headers, declared = file
    b_defined, b_headers, b_declared = batch[1], batch[2], batch[3]
    if defined & (b_defined | b_headers | set(b_declared)) or b_defined & (headers | set(declared)):
        return True
    if set(declared) & b_headers or set(b_declared) & headers:
        return True
    return any(b_declared.get(name, q) != q for name, q in declared.items())


def main():
    args = sys.argv[1:]
    in_order = args[0] == "--in-order"
    if in_order:
        args = args[1:]
    size = int(args[0])
    files = args[1:]
    # Each file has a home batch by its name, so an edit or a new file moves few others; a file
    # that clashes there takes the next batch with room. The first files (the support files shared
    # by several targets) always go into batch 0. In order, the home is the file's place in the list.
    count = max(1, -(-len(files) // size))
    batches = [[[], set(), set(), {}] for _ in range(count)]  # [files, defined, headers, declared]
    shared = fixed_count(files)
    for position, path in enumerate(files):
        uses = set()
        file = split(names_of(path, uses), uses)
        if in_order:
            home = min(position // size, count - 1)
        else:
            home = 0 if position < shared else stable_hash(os.path.basename(path)) % count
        order = list(range(home, len(batches))) + list(range(0, home))
        for index in order:
            if len(batches[index][0]) < size and not clashes(batches[index], file):
                break
        else:
            batches.append([[], set(), set(), {}])
            index = len(batches) - 1
        batch = batches[index]
        batch[0].append(path)
        batch[1].update(file[0])
        batch[2].update(file[1])
        batch[3].update(file[2])
    number = 0
    for batch in batches:
        if not batch[0]:
            continue
        for path in sorted(batch[0], key=files.index):
            print(f"{number}\t{path}")
        number += 1


def fixed_count(files):
    shared = ("/tests/support/", "/bench/bench_cases.cpp")
    return sum(1 for _ in itertools.takewhile(lambda f: any(s in f for s in shared), files))


if __name__ == "__main__":
    main()
