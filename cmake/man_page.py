#!/usr/bin/env python3
"""Writes the program's man page (gzip-compressed) from its own --help and --version.

  man_page.py PROGRAM OUTPUT.6.gz NAME_LINE ABOUT PACKAGE_DIR

The usage line becomes SYNOPSIS, the paragraph under it DESCRIPTION, after ABOUT; the option list OPTIONS,
the "Controls" block CONTROLS and the "Exit status" paragraph EXIT STATUS; FILES names the
preference file the help gives as default and the installed package. Run with HOME=~ so the
default preference path reads as a reader's, not the builder's.
"""
import gzip
import re
import subprocess
import sys


def roff(text):
    """Plain text as a roff line: backslashes escaped, dashes as minus signs, no leading dot."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    if text[:1] in (".", "'"):
        text = "\\&" + text
    return text


def items(lines):
    """Two-column lines ("  TERM   text", text continued further indented) as (term, text)."""
    out = []
    for line in lines:
        m = re.match(r"^  (\S.*?)(?:\s{2,}(\S.*))?$", line)
        if m and not line.startswith("   "):
            out.append([m.group(1), m.group(2) or ""])
        elif out and line.strip():
            out[-1][1] += " " + line.strip()
    return out


def main():
    program, output, name_line, about, package_dir = sys.argv[1:6]
    help_text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    version = subprocess.run([program, "--version"], check=True, capture_output=True, text=True).stdout.split()
    if len(version) != 2:
        sys.exit("man_page.py: --version printed no 'NAME VERSION' line")

    # Blocks are separated by blank lines; a block whose first line is "Heading:" or
    # "Heading (...): text" is a headed one.
    blocks = [b.splitlines() for b in re.split(r"\n\s*\n", help_text.strip("\n"))]
    usage = blocks.pop(0)[0]
    if not usage.startswith("usage: "):
        sys.exit("man_page.py: --help does not start with its usage line")
    description, options, headed = [], [], {}
    for block in blocks:
        head = re.match(r"^([A-Z][a-z]+(?: [a-z]+)*)(?: \([^)]*\))?:\s*(.*)$", block[0])
        if head:
            rest = ([head.group(2)] if head.group(2) else []) + block[1:]
            headed[head.group(1).lower()] = rest
        elif block[0].startswith("  -"):
            options += block
        else:
            description.append(" ".join(line.strip() for line in block))
    for needed in ("controls", "exit status"):
        if needed not in headed:
            sys.exit("man_page.py: --help has no '%s' block" % needed.capitalize())
    prefs = re.search(r"\(default: ([^)]+)\)", help_text)
    if not prefs:
        sys.exit("man_page.py: --help names no default preference file")

    prog, ver = version
    out = [
        '.TH %s 6 "" "%s %s" "Games"' % (prog.upper(), prog, ver),
        ".SH NAME",
        "%s \\- %s" % (prog, roff(name_line)),
        ".SH SYNOPSIS",
        ".B %s" % roff(prog),
        roff(usage[len("usage: ") + len(prog) :].strip()),
        ".SH DESCRIPTION",
        roff(about),
    ]
    for para in description:
        out += [".PP", roff(para)]
    out.append(".SH OPTIONS")
    for term, text in items(options):
        out += [".TP", ".B %s" % roff(term), roff(text)]
    out.append(".SH CONTROLS")
    for term, text in items(headed["controls"]):
        out += [".TP", ".B %s" % roff(term), roff(text)]
    out += [
        ".SH FILES",
        ".TP",
        ".I %s" % roff(prefs.group(1)),
        "The preferences: the sound and vibration switches, the tool picked, the consent answer "
        "(kept only to honour it). Remove the folder to start afresh.",
        ".TP",
        ".I %s" % roff(package_dir),
        "The app package as the DEB installs it (share/buzzbox under another install's prefix): "
        "pictures, sounds and the local pages the app opens.",
        ".SH EXIT STATUS",
        roff(" ".join(line.strip() for line in headed["exit status"])),
        ".SH SEE ALSO",
        ".BR xdg\\-open (1)",
    ]
    text = "\n".join(out) + "\n"
    # mtime 0 and no file name: the same page gives the same bytes.
    with open(output, "wb") as f:
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, compresslevel=9, mtime=0) as z:
            z.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
