#!/usr/bin/env python3
"""Checks the build's literal conversion against GCC's own: every C++ file of
a GCC build folder is compiled to assembly twice, once from its converted copy
(as the build does) and once from the source with -fexec-charset=GB18030, and
the string constants of the two are compared. Only a test's own assertion
texts may differ (GoogleTest quotes the source of an expression, escapes and
all). Usage: tools/compare_literal_bytes.py [build folder, default build/test]
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

build = sys.argv[1] if len(sys.argv) > 1 else "build/test"
source_root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
commands = json.load(open(os.path.join(build, "compile_commands.json")))


def compile_flags(command, copy):
    flags, skip = [], False
    for arg in shlex.split(command):
        if skip:
            skip = False
        elif arg in ("-o", "-MF", "-MT"):
            skip = True
        elif arg not in ("-c", "-MD", "-g", copy) and not arg.startswith("-fsanitize"):
            flags.append(arg)
    return flags


def string_constants(directory, flags, path, extra):
    run = subprocess.run(flags + extra + ["-g0", "-S", "-o", "-", path], cwd=directory,
                         capture_output=True, text=True, errors="replace")
    if run.returncode:
        return None
    return sorted(line.strip() for line in run.stdout.splitlines()
                  if re.match(r"\s*\.(string|ascii)\b", line) and source_root not in line)


def compare(entry):
    copy = entry["file"]
    if "/gbk/" not in copy:
        return None
    original = os.path.join(source_root, copy.split("/gbk/", 1)[1])
    flags = compile_flags(entry["command"], copy)
    converted = string_constants(entry["directory"], flags, copy, [])
    by_gcc = string_constants(entry["directory"], flags, original,
                              ["-finput-charset=UTF-8", "-fexec-charset=GB18030"])
    if converted is None or by_gcc is None:
        return (original, "does not compile (rebuild the folder first)")
    if converted != by_gcc:
        return (original, "differs")
    return None


with ThreadPoolExecutor(os.cpu_count()) as pool:
    findings = [f for f in pool.map(compare, commands) if f]
checked = sum(1 for e in commands if "/gbk/" in e["file"])
program_findings = [f for f in findings if "/tests/" not in f[0]]
for path, what in findings:
    print(("test (assertion texts): " if "/tests/" in path else "PROGRAM: ") + os.path.relpath(path, source_root), what)
print(f"{checked} files compared, {len(program_findings)} outside tests/ differ")
sys.exit(1 if program_findings else 0)
