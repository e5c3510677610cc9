#!/usr/bin/env python3
"""Checks the Windows module with an independent PE reader (pefile).

Usage: check_module.py MODULE.8li RESOURCES.res

- the module is a PE32 DLL for i386;
- its export table holds exactly PluginMain, the name its property list
  gives as the entry point;
- it imports only system DLLs;
- every resource of the plug-in is there under language 1033, and the module
  holds exactly the resources of the .res file, byte for byte.

Exits 0 when every check passes, 1 when one fails, 77 (skipped) when the
module has not been built.
"""
import os
import struct
import sys

SKIP = 77

IMAGE_FILE_MACHINE_I386 = 0x014C
IMAGE_FILE_DLL = 0x2000
PE32_MAGIC = 0x10B
LANGUAGE_EN_US = 1033

RT_ICON, RT_MENU, RT_DIALOG, RT_STRING, RT_GROUP_ICON = 3, 4, 5, 6, 14

# (type, ID) of every resource the plug-in has; string block 1001 holds the
# entries 16001-16007.
EXPECTED = [
    ("PIPL", 16000), ("AETE", 16000),
    (RT_DIALOG, 16000), (RT_DIALOG, 16001),
    (RT_MENU, 16000), (RT_MENU, 16001), (RT_MENU, 16002), (RT_MENU, 16003),
    (RT_STRING, 1001),
    (RT_GROUP_ICON, 16000), (RT_ICON, 1),
]

# DLLs that come with the operating system; the runtimes are linked in, so
# nothing of mingw-w64's own (libstdc++, libgcc, winpthread) may appear.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll", "ntdll.dll",
    "shell32.dll", "ole32.dll", "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "ws2_32.dll",
    "version.dll", "shlwapi.dll", "ucrtbase.dll",
}


class Checks:
    def __init__(self):
        self.failures = 0

    def check(self, condition, text, detail=""):
        print(("ok    " if condition else "FAIL  ") + text + (f": {detail}" if detail and not condition else ""))
        if not condition:
            self.failures += 1
        return condition


def res_resources(path):
    """The resources of a .res file: {(type, id, language): bytes}."""
    data = open(path, "rb").read()
    found = {}
    offset = 0

    def name(at):
        (first,) = struct.unpack_from("<H", data, at)
        if first == 0xFFFF:
            return struct.unpack_from("<H", data, at + 2)[0], at + 4
        end = at
        while struct.unpack_from("<H", data, end)[0] != 0:
            end += 2
        return data[at:end].decode("utf-16-le").upper(), end + 2

    while offset < len(data):
        size, header = struct.unpack_from("<II", data, offset)
        rtype, at = name(offset + 8)
        rid, at = name(at)
        at = (at + 3) & ~3
        (language,) = struct.unpack_from("<H", data, at + 6)
        if size or rtype != 0:
            found[(rtype, rid, language)] = data[offset + header:offset + header + size]
        offset = (offset + header + size + 3) & ~3
    return found


def module_resources(pe):
    found = {}
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for type_entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        rtype = str(type_entry.name).upper() if type_entry.name is not None else type_entry.id
        for id_entry in type_entry.directory.entries:
            rid = str(id_entry.name).upper() if id_entry.name is not None else id_entry.id
            for lang_entry in id_entry.directory.entries:
                entry = lang_entry.data.struct
                found[(rtype, rid, lang_entry.id)] = pe.get_data(entry.OffsetToData, entry.Size)
    return found


def pipl_entry_point(pipl):
    """The zero-terminated name in the 'wx86' property."""
    (count,) = struct.unpack_from("<I", pipl, 6)
    offset = 10
    for _ in range(count):
        _vendor, key, _pid, length = struct.unpack_from("<IIII", pipl, offset)
        if key == 0x77783836:  # 'wx86'
            data = pipl[offset + 16:offset + 16 + length]
            return data[:data.index(b"\0")].decode("ascii")
        offset += 16 + length
    return None


def describe(key):
    rtype, rid, language = key
    return f"type {rtype}, ID {rid}, language {language}"


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_module.py MODULE.8li RESOURCES.res")
    module_path, res_path = sys.argv[1], sys.argv[2]
    if not os.path.exists(module_path):
        print(f"skipped: {module_path} has not been built (build the windows preset first)")
        return SKIP
    import pefile

    checks = Checks()
    pe = pefile.PE(module_path)

    checks.check(pe.FILE_HEADER.Machine == IMAGE_FILE_MACHINE_I386, "machine is i386",
                 hex(pe.FILE_HEADER.Machine))
    checks.check(pe.OPTIONAL_HEADER.Magic == PE32_MAGIC, "PE32 optional header",
                 hex(pe.OPTIONAL_HEADER.Magic))
    checks.check(pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL, "the module is a DLL")

    exports = []
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        exports = [(s.name.decode("ascii") if s.name else f"#{s.ordinal}")
                   for s in pe.DIRECTORY_ENTRY_EXPORT.symbols]
    checks.check(exports == ["PluginMain"], "exports exactly PluginMain", repr(exports))

    imports = [entry.dll.decode("ascii") for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]
    foreign = [dll for dll in imports
               if dll.lower() not in SYSTEM_DLLS and not dll.lower().startswith("api-ms-win-")]
    checks.check(not foreign, "imports only system DLLs (" + ", ".join(imports) + ")",
                 "also " + ", ".join(foreign))

    in_module = module_resources(pe)
    for rtype, rid in EXPECTED:
        key = (rtype, rid, LANGUAGE_EN_US)
        checks.check(key in in_module, f"resource {describe(key)} is present")
    other_languages = [describe(k) for k in in_module if k[2] != LANGUAGE_EN_US]
    checks.check(not other_languages, "every resource has language 1033",
                 ", ".join(other_languages))

    in_res = res_resources(res_path)
    checks.check(set(in_module) == set(in_res), "the module holds the resources of the .res file",
                 "only in the module: " + ", ".join(map(describe, set(in_module) - set(in_res))) +
                 "; only in the .res: " + ", ".join(map(describe, set(in_res) - set(in_module))))
    for key in sorted(set(in_module) & set(in_res), key=str):
        checks.check(in_module[key] == in_res[key], f"same bytes for {describe(key)}",
                     f"{len(in_module[key])} bytes in the module, {len(in_res[key])} in the .res")

    pipl = in_module.get(("PIPL", 16000, LANGUAGE_EN_US))
    if pipl is not None:
        entry_point = pipl_entry_point(pipl)
        checks.check(entry_point in exports, "the property list's entry point is exported",
                     repr(entry_point))

    print(f"{checks.failures} check(s) failed" if checks.failures else "all checks passed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())
