#!/usr/bin/env python3
"""The X83 file of `bench_ava ava_import --write-x83` read with the standard library's iterparse,
each item cleared once read: the other side of a whole-process pairing with `--parse-x83`.

    python3 bench/ava_import_iterparse.py FILE
"""
import sys
import xml.etree.ElementTree as ET


def main(path):
    items = 0
    for _, element in ET.iterparse(path):
        if element.tag.endswith('}Item'):
            items += 1
            element.clear()
    print(items)


if __name__ == '__main__':
    main(sys.argv[1])
