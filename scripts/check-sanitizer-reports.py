#!/usr/bin/env python3
"""Reads the sanitizer reports a sanitized client run left (ASAN_OPTIONS/UBSAN_OPTIONS log_path)
and fails on every one that is ours.

  scripts/check-sanitizer-reports.py REPORT_FOLDER

Ours: every memory error and every case of undefined behaviour, wherever it is found, and every
leak whose allocation stack passes through a frame of this project's code. A leak none of whose
frames is ours was allocated by the engine (Qt WebEngine, Chromium) or another system library on
its own: Chromium leaves its singletons and per-process state to the end of the process by design,
fontconfig and udev keep their caches, and this project's code can neither free them nor cause
them. LeakSanitizer's own suppressions cannot say "no frame of ours" (an entry matches any frame,
so a library entry would hide our leaks made from the engine's callbacks), hence this check.
"""
import pathlib
import re
import sys

# A frame of ours: a line of this project's sources, or an address in one of its programs and
# libraries (all named quelmarsaas*) where a line could not be found.
OUR_FRAME = re.compile(r"^\s*#\d+ 0x[0-9a-f]+ .*(?:(?:^|[\s/])(?:app|engine|shell|policies|site|tests|demo)/[\w./-]+\.(?:cpp|h):\d+"
                       r"|\(\S*quelmarsaas[^/\s]*\+0x)")


def blocks(text):
    """The report's leak entries (or the whole report for any other error)."""
    return re.split(r"\n(?=(?:Direct|Indirect) leak of )", text)


def ours(block):
    return any(OUR_FRAME.search(line) for line in block.splitlines())


def main():
    folder = pathlib.Path(sys.argv[1])
    failures = []
    engine_leaks = 0
    for report in sorted(folder.glob("*")):
        text = report.read_text(errors="replace")
        if "ERROR: LeakSanitizer" not in text:
            failures.append((report, text))
            continue
        # The lines before the first leak entry are the report's heading.
        for block in blocks(text)[1:]:
            if ours(block):
                failures.append((report, block))
            else:
                engine_leaks += 1
    print(f"sanitizer reports: {len(failures)} of ours, {engine_leaks} leaks of the engine and system libraries")
    for report, text in failures:
        print(f"--- {report.name}\n{text.strip()}\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
