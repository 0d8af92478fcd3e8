#!/usr/bin/python3
"""A DLL's VERSIONINFO resource, read back with pefile, against the project's version: the fixed
file and product versions, and the strings FileVersion, ProductVersion, FileDescription,
ProductName, OriginalFilename (the DLL's own file name), CompanyName and LegalCopyright (the
copyright line of LICENSE).

usage: check_version_resource.py DLL VERSION (VERSION as CMake's PROJECT_VERSION, e.g. 1.0.0)
"""

import os
import sys

import pefile


def strings(pe):
    found = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                for key, value in table.entries.items():
                    found[key.decode()] = value.decode()
    return found


def copyright_line():
    """The line of the project's LICENSE that names its holders."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, "LICENSE")) as stream:
        return next(line.strip() for line in stream if line.startswith("Copyright"))


def main():
    dll, version = sys.argv[1], sys.argv[2]
    pe = pefile.PE(dll, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    problems = []
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        print(f"{dll}: no VERSIONINFO resource")
        return 1
    fixed = pe.VS_FIXEDFILEINFO[0]
    parts = [int(p) for p in version.split(".")] + [0]
    wanted_ms, wanted_ls = parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]
    for what, ms, ls in (("file", fixed.FileVersionMS, fixed.FileVersionLS),
                         ("product", fixed.ProductVersionMS, fixed.ProductVersionLS)):
        if (ms, ls) != (wanted_ms, wanted_ls):
            problems.append(f"fixed {what} version {ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")
    found = strings(pe)
    wanted = {"FileVersion": version, "ProductVersion": version, "ProductName": "qvtiff",
              "OriginalFilename": os.path.basename(dll), "CompanyName": "the qvtiff authors",
              "LegalCopyright": copyright_line() + " (MIT licence)"}
    for key, value in wanted.items():
        if found.get(key) != value:
            problems.append(f"{key} is {found.get(key)!r}, not {value!r}")
    if not found.get("FileDescription"):
        problems.append("no FileDescription")
    for p in problems:
        print(f"{dll}: {p}")
    if not problems:
        print(f"{dll}: " + ", ".join(f"{k} {found[k]!r}" for k in sorted(found)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
