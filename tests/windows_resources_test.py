#!/usr/bin/env python3
"""The resources that Windows reads from each program before and around its start.

Each program, built or inside a package's zip, must embed:

- an application manifest (resource type 24, id 1) that is well-formed XML, asks for
  "asInvoker" without UI access (so that Windows Vista and later never virtualize the program's
  writes into the Windows directory), names every Windows from Vista to 10 and 11 as supported,
  and holds nothing else: no dependency, no code page, no long-path or DPI setting, nothing that
  would change how the program starts or reads its files;
- a version resource whose numbers and strings give the project's version, its product name,
  the program's own file name and description, and the licence's copyright line.

  python3 tests/windows_resources_test.py --version 1.0.0 --product NAME --license LICENSE
      PROGRAM.exe|PACKAGE.zip...

Needs Debian's python3-pefile.
"""
import argparse
import os
import sys
import zipfile
import xml.etree.ElementTree as ElementTree

try:
    import pefile
except ImportError:
    sys.exit("pefile is missing: install Debian's python3-pefile (tools/install-deps.sh)")

RT_MANIFEST = 24
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
# trustInfo is read in both namespaces; asm.v2 is the one that Windows XP reads without fault.
TRUST_NAMESPACES = ("urn:schemas-microsoft-com:asm.v2", "urn:schemas-microsoft-com:asm.v3")

SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Windows Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}

# Every element a manifest may hold, by local name: the execution level and the supported
# Windows versions, and the elements that enclose them.
ALLOWED_ELEMENTS = {"assembly", "trustInfo", "security", "requestedPrivileges",
                    "requestedExecutionLevel", "compatibility", "application", "supportedOS"}


def local_name(tag):
    return tag.rsplit("}", 1)[-1]


def namespace(tag):
    return tag[1:].split("}", 1)[0] if tag.startswith("{") else ""


def manifests(pe):
    """The data of every RT_MANIFEST resource, by resource id."""
    found = {}
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id != RT_MANIFEST:
            continue
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                rva, size = language.data.struct.OffsetToData, language.data.struct.Size
                found[entry.id] = pe.get_data(rva, size)
    return found


def manifest_faults(pe):
    found = manifests(pe)
    if set(found) != {CREATEPROCESS_MANIFEST_RESOURCE_ID}:
        return [f"manifest resources {sorted(found)}, expected exactly id 1"]
    try:
        root = ElementTree.fromstring(found[CREATEPROCESS_MANIFEST_RESOURCE_ID])
    except ElementTree.ParseError as error:
        return [f"manifest is not well-formed XML: {error}"]

    faults = []
    if root.tag != f"{{{ASM_V1}}}assembly" or root.get("manifestVersion") != "1.0":
        faults.append(f"manifest root {root.tag} {root.attrib}, expected an asm.v1 assembly 1.0")
    for element in root.iter():
        if local_name(element.tag) not in ALLOWED_ELEMENTS:
            faults.append(f"manifest holds <{local_name(element.tag)}>, which it must not")

    levels = [element for element in root.iter()
              if local_name(element.tag) == "requestedExecutionLevel"
              and namespace(element.tag) in TRUST_NAMESPACES]
    if len(levels) != 1:
        faults.append(f"{len(levels)} requestedExecutionLevel elements in trustInfo, expected 1")
    else:
        if levels[0].get("level") != "asInvoker":
            faults.append(f"execution level {levels[0].get('level')!r}, expected 'asInvoker'")
        if levels[0].get("uiAccess", "false") != "false":
            faults.append("uiAccess is not false")

    supported = [element.get("Id", "").lower() for element in
                 root.iter(f"{{{COMPATIBILITY}}}supportedOS")]
    for guid, windows in SUPPORTED_OS.items():
        if guid not in supported:
            faults.append(f"{windows} is not among the supported systems")
    for guid in supported:
        if guid not in SUPPORTED_OS:
            faults.append(f"unknown supportedOS {guid}")
    return faults


def version_faults(pe, program, args):
    strings = {}
    for info in pe.FileInfo[0] if getattr(pe, "FileInfo", None) else []:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({key.decode(): value.decode() for key, value in
                                table.entries.items()})
    if not strings:
        return ["no version resource"]

    faults = []
    stem = program[:-len(".exe")]
    expected = {
        "FileVersion": args.version,
        "ProductVersion": args.version,
        "ProductName": args.product,
        "OriginalFilename": program,
        "LegalCopyright": args.copyright,
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            faults.append(f"{key} {strings.get(key)!r}, expected {value!r}")
    if not strings.get("FileDescription", "").startswith(stem + ": "):
        faults.append(f"FileDescription {strings.get('FileDescription')!r} does not name {stem}")

    numbers = [int(part) for part in args.version.split(".")]
    numbers += [0] * (4 - len(numbers))
    fixed = pe.VS_FIXEDFILEINFO[0]
    for field in ("FileVersion", "ProductVersion"):
        packed = [getattr(fixed, field + "MS") >> 16, getattr(fixed, field + "MS") & 0xFFFF,
                  getattr(fixed, field + "LS") >> 16, getattr(fixed, field + "LS") & 0xFFFF]
        if packed != numbers:
            faults.append(f"fixed {field} {packed}, expected {numbers}")
    return faults


def programs(path):
    """(name, image bytes) of a program, or of every program in a zip."""
    if path.lower().endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            members = [name for name in archive.namelist() if name.lower().endswith(".exe")]
            if not members:
                yield path, None
            for name in members:
                yield name, archive.read(name)
    else:
        with open(path, "rb") as f:
            yield path, f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True, help="project(VERSION)")
    parser.add_argument("--product", required=True, help="the project's name")
    parser.add_argument("--license", required=True, help="LICENSE, for its copyright line")
    parser.add_argument("path", nargs="+", help="a program, or a zip whose programs are checked")
    args = parser.parse_args()
    with open(args.license, encoding="utf-8") as f:
        args.copyright = next(line.strip() for line in f if line.startswith("Copyright "))

    failed = False
    for path in args.path:
        for name, image in programs(path):
            if image is None:
                print(f"{name}: no program in it")
                failed = True
                continue
            pe = pefile.PE(data=image)
            program = os.path.basename(name)
            faults = manifest_faults(pe) + version_faults(pe, program, args)
            for fault in faults:
                print(f"{name}: {fault}")
            if not faults:
                print(f"{name}: manifest asInvoker, Vista to 10/11; version {args.version}")
            failed = failed or bool(faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
