#!/usr/bin/env python3
"""Turns the content and interface resource folders into the BinaryData sources.

Writes, into the output folder:
  BinaryData.h                 the declarations of both sets
  BinaryData_<set>.cpp         the name tables and the lookup of one set
  BinaryData_<set>_<i>.cpp     the bytes of the i-th file given for that set

Each file becomes a read-only byte array named after its file name (blanks and dots become
"_", any other character that is not an ASCII letter, digit or "_" is dropped, a leading digit
gets a "_" in front). The lookup hashes the name (h = h * 31 + signed byte, modulo 2^32),
switches on the hash and then compares the name itself, so a string that merely shares a hash
never returns a resource. Two files of one set with the same hash, or two files anywhere with
the same resource name, stop the build.

Files are written only when their text changes, so an unchanged resource is not recompiled.

Usage:
  generate_binary_data.py --out-dir DIR [--content FILE ...] [--ui FILE ...] [--ui-order LIST]

A set is ordered by the bytes of its file names; an order list (one file name per line, "#"
starts a comment) puts the names it lists first, in its order.
"""

import argparse
import os
import sys

SET_NAMES = ("content", "ui")
LOOKUP_NAMES = {"content": "getContentResource", "ui": "getUiResource"}

# Names the generated header already uses or that the compiler reserves.
RESERVED_NAMES = {
    "getContentResource", "getUiResource", "contentResourceNames", "contentOriginalFilenames",
    "contentResourceCount", "uiResourceNames", "uiOriginalFilenames", "uiResourceCount",
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
    "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
    "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
    "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
    "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
    "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
}


class GeneratorError (Exception):
    pass


def resource_name_for (file_name):
    """The identifier a file's bytes are stored under."""
    name = []
    for ch in file_name:
        if ch in " .":
            name.append ("_")
        elif ("a" <= ch <= "z") or ("A" <= ch <= "Z") or ("0" <= ch <= "9") or ch == "_":
            name.append (ch)
    result = "".join (name)
    if result and "0" <= result[0] <= "9":
        result = "_" + result
    return result


def name_hash (name):
    """The lookup hash: h * 31 + byte, bytes taken as signed 8-bit values, modulo 2^32."""
    h = 0
    for b in name.encode ("utf-8"):
        signed = b - 256 if b >= 128 else b
        h = (h * 31 + signed) & 0xFFFFFFFF
    return h


def read_order_list (path):
    if not path:
        return []
    names = []
    with open (path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith ("#"):
                names.append (line)
    return names


def order_entries (entries, order_list):
    """Listed names first (in list order), then the rest by the bytes of their file names."""
    position = {name: i for i, name in enumerate (order_list)}
    listed = sorted ((e for e in entries if e["file_name"] in position),
                     key=lambda e: position[e["file_name"]])
    rest = sorted ((e for e in entries if e["file_name"] not in position),
                   key=lambda e: e["file_name"].encode ("utf-8"))
    return listed + rest


def make_entries (set_name, paths):
    entries = []
    for index, path in enumerate (paths):
        file_name = os.path.basename (path)
        name = resource_name_for (file_name)
        if not name:
            raise GeneratorError (f"'{file_name}' gives an empty resource name")
        if name in RESERVED_NAMES:
            raise GeneratorError (f"'{file_name}' gives the reserved name '{name}'")
        with open (path, "rb") as f:
            data = f.read()
        if len (data) >= 2 ** 31 - 1:
            raise GeneratorError (f"'{file_name}' is too large for an int size")
        entries.append ({"set": set_name, "index": index, "path": path, "file_name": file_name,
                         "name": name, "hash": name_hash (name), "data": data})
    return entries


def check_unique (all_entries):
    by_name = {}
    for e in all_entries:
        other = by_name.get (e["name"])
        if other is not None:
            raise GeneratorError (f"'{other['path']}' and '{e['path']}' both give the resource "
                                  f"name '{e['name']}'")
        by_name[e["name"]] = e

    for set_name in SET_NAMES:
        by_hash = {}
        for e in (x for x in all_entries if x["set"] == set_name):
            other = by_hash.get (e["hash"])
            if other is not None:
                raise GeneratorError (f"resource names '{other['name']}' and '{e['name']}' of the "
                                      f"{set_name} set share the hash 0x{e['hash']:08x}")
            by_hash[e["hash"]] = e


def c_string (text):
    return '"' + text.replace ("\\", "\\\\").replace ('"', '\\"') + '"'


def byte_literal (data):
    """The bytes as string-literal lines; every byte outside plain printable ASCII is a
    three-digit octal escape, which can never run into the character after it."""
    lines = []
    line = []
    width = 0
    for b in data:
        if 32 <= b < 127 and b not in (34, 63, 92):  # not '"', '?', '\'
            piece = chr (b)
        else:
            piece = "\\%03o" % b
        line.append (piece)
        width += len (piece)
        if width >= 96:
            lines.append ('"' + "".join (line) + '"')
            line = []
            width = 0
    if line or not lines:
        lines.append ('"' + "".join (line) + '"')
    return "\n    ".join (lines)


def write_if_changed (path, text):
    try:
        with open (path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open (tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write (text)
    os.replace (tmp, path)


HEADER_INTRO = """\
// Generated by resources/generate_binary_data.py; do not edit.
#pragma once

namespace BinaryData
{
"""


def header_text (sets):
    out = [HEADER_INTRO]
    for set_name in SET_NAMES:
        for e in sets[set_name]:
            out.append (f"    extern const char* {e['name']};\n")
            out.append (f"    const int {e['name']}Size = {len (e['data'])};\n\n")
    for set_name in SET_NAMES:
        out.append (f"    /** Bytes of the {set_name} resource of that name and, in sizeOut, their count;\n"
                    f"        nullptr and 0 for a null, empty or unknown name. */\n")
        out.append (f"    const char* {LOOKUP_NAMES[set_name]} (const char* resourceName, int& sizeOut);\n\n")
        out.append (f"    extern const char* const {set_name}ResourceNames[];\n")
        out.append (f"    extern const char* const {set_name}OriginalFilenames[];\n")
        out.append (f"    extern const int {set_name}ResourceCount;\n\n")
    out.append ("} // namespace BinaryData\n")
    return "".join (out)


def data_text (e):
    return ("// Generated by resources/generate_binary_data.py; do not edit.\n"
            f"// {e['file_name']}\n"
            "#include \"BinaryData.h\"\n\n"
            "namespace\n{\n"
            f"const char data[{len (e['data']) + 1}] =\n    {byte_literal (e['data'])};\n"
            "} // namespace\n\n"
            f"const char* BinaryData::{e['name']} = data;\n")


def set_text (set_name, entries):
    out = ["// Generated by resources/generate_binary_data.py; do not edit.\n",
           "#include \"BinaryData.h\"\n\n#include <cstdint>\n#include <cstring>\n\n",
           "namespace\n{\n",
           "std::uint32_t hashOf (const char* name) noexcept\n{\n",
           "    std::uint32_t h = 0;\n",
           "    for (; *name != 0; ++name)\n",
           "        h = h * 31u + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*name)));\n",
           "    return h;\n}\n} // namespace\n\n",
           "namespace BinaryData\n{\n"]

    names = "".join (f"    {c_string (e['name'])},\n" for e in entries) or "    nullptr,\n"
    files = "".join (f"    {c_string (e['file_name'])},\n" for e in entries) or "    nullptr,\n"
    out.append (f"const char* const {set_name}ResourceNames[] = {{\n{names}}};\n\n")
    out.append (f"const char* const {set_name}OriginalFilenames[] = {{\n{files}}};\n\n")
    out.append (f"const int {set_name}ResourceCount = {len (entries)};\n\n")

    out.append (f"const char* {LOOKUP_NAMES[set_name]} (const char* resourceName, int& sizeOut)\n{{\n")
    out.append ("    sizeOut = 0;\n\n")
    out.append ("    if (resourceName == nullptr || *resourceName == 0)\n        return nullptr;\n\n")
    out.append ("    const char* expectedName = nullptr;\n")
    out.append ("    const char* data = nullptr;\n")
    out.append ("    int size = 0;\n\n")
    out.append ("    switch (hashOf (resourceName))\n    {\n")
    for e in sorted (entries, key=lambda x: x["hash"]):
        out.append (f"        case 0x{e['hash']:08x}u: expectedName = {c_string (e['name'])}; "
                    f"data = {e['name']}; size = {e['name']}Size; break;\n")
    out.append ("        default: break;\n    }\n\n")
    out.append ("    // Another string can share a name's hash: only the name itself finds the entry.\n")
    out.append ("    if (expectedName == nullptr || std::strcmp (expectedName, resourceName) != 0)\n")
    out.append ("        return nullptr;\n\n")
    out.append ("    sizeOut = size;\n    return data;\n}\n} // namespace BinaryData\n")
    return "".join (out)


def main (argv):
    parser = argparse.ArgumentParser (description="Generates the BinaryData sources.")
    parser.add_argument ("--out-dir", required=True)
    parser.add_argument ("--content", nargs="*", default=[])
    parser.add_argument ("--ui", nargs="*", default=[])
    parser.add_argument ("--content-order", default="")
    parser.add_argument ("--ui-order", default="")
    args = parser.parse_args (argv)

    try:
        raw = {"content": make_entries ("content", args.content),
               "ui": make_entries ("ui", args.ui)}
        check_unique (raw["content"] + raw["ui"])
        sets = {"content": order_entries (raw["content"], read_order_list (args.content_order)),
                "ui": order_entries (raw["ui"], read_order_list (args.ui_order))}
    except (GeneratorError, OSError) as error:
        print (f"generate_binary_data: error: {error}", file=sys.stderr)
        return 1

    os.makedirs (args.out_dir, exist_ok=True)
    write_if_changed (os.path.join (args.out_dir, "BinaryData.h"), header_text (sets))
    for set_name in SET_NAMES:
        write_if_changed (os.path.join (args.out_dir, f"BinaryData_{set_name}.cpp"),
                          set_text (set_name, sets[set_name]))
        for e in raw[set_name]:
            write_if_changed (os.path.join (args.out_dir, f"BinaryData_{set_name}_{e['index']}.cpp"),
                              data_text (e))
    return 0


if __name__ == "__main__":
    sys.exit (main (sys.argv[1:]))
