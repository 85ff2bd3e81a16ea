#!/usr/bin/python3
"""Writes a program's manual page from its own --help and --version.

With --commands, every command listed under "commands:" gets its own entry from "PROGRAM COMMAND
--help", so the page follows the command table without edits. The page is written gzip-compressed
with no name or time stamp in the header, as Debian wants it.
"""

import argparse
import gzip
import os
import re
import subprocess
import sys

# Headings of --help that are sections of a manual page of their own.
SECTIONS = {"commands": "COMMANDS", "options": "OPTIONS", "exit status": "EXIT STATUS"}


def run(program, *args):
    # The program sees none of the caller's CaptionDesk settings and needs no display.
    env = {k: v for k, v in os.environ.items() if not k.startswith("CAPTIONDESK_")}
    env["QT_QPA_PLATFORM"] = "offscreen"
    result = subprocess.run([program, *args], env=env, capture_output=True, timeout=60)
    if result.returncode != 0:
        sys.exit(f"{program} {' '.join(args)} exited {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode("utf-8")


def escape(line):
    line = line.replace("\\", "\\e").replace("-", "\\-")
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def preformatted(lines):
    # Kept as --help lays it out: the columns carry meaning.
    return [".nf"] + [escape(line) for line in lines] + [".fi"]


def paragraphs(text):
    return [p.split("\n") for p in re.split(r"\n\s*\n", text.strip("\n")) if p.strip()]


def is_heading(line):
    return not line.startswith(" ") and line.endswith(":")


def command_entry(program, name, head):
    """One command: its usage as the tag, its summary, then its options and notes as --help shows them."""
    lines = run(program, name, "--help").rstrip("\n").split("\n")
    # "usage: PROGRAM [global options] COMMAND …", the summary, a blank line, the rest.
    summary = lines[1] if len(lines) > 1 else ""
    body = lines[3:] if len(lines) > 3 else []
    words = head.split(None, 1)
    tag = "\\fB" + escape(words[0]) + "\\fR" + (" " + escape(words[1]) if len(words) > 1 else "")
    out = [".TP", tag, escape(summary)]
    if body:
        out += [".RS", ".PP"] + preformatted(body) + [".RE"]
    return out


def command_names(lines):
    """The commands of a "commands:" paragraph: "  NAME …" lines, each followed by its summary."""
    return [line.strip() for line in lines if re.match(r"^  \S", line)]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--section", default="1")
    parser.add_argument("--summary", required=True, help="the one line after the name")
    parser.add_argument("--date", default="", help="the page's date, YYYY-MM-DD")
    parser.add_argument("--see-also", default="", help="other pages, comma-separated: name(1),…")
    parser.add_argument("--commands", action="store_true", help="expand each command from COMMAND --help")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    help_text = run(args.program, "--help").replace(args.program, args.name)
    version = run(args.program, "--version").split()[-1]

    synopsis, description, sections = [], [], []
    current = None  # the open section's lines in sections
    for para in paragraphs(help_text):
        first = para[0]
        if first.lower().startswith("usage:"):
            synopsis += [re.sub(r"^usage:\s*", "", first, flags=re.I)]
            for line in para[1:]:
                if line.startswith(" "):
                    synopsis.append(line[7:] if line.startswith("       ") else line.strip())
                else:
                    description += [".PP", escape(line)]
        elif is_heading(first):
            title = first[:-1]
            known = SECTIONS.get(title.lower())
            if known:
                current = [".SH " + ('"' + known + '"' if " " in known else known)]
                sections.append(current)
                if known == "COMMANDS" and args.commands:
                    for head in command_names(para[1:]):
                        current += command_entry(args.program, head.split()[0], head)
                else:
                    current += preformatted(para[1:])
            else:
                target = current if current is not None else description
                target += [".SS " + escape(title)] + preformatted(para[1:])
        elif first.startswith(" "):
            # An option list with no heading of its own.
            current = [".SH OPTIONS"] + preformatted(para)
            sections.append(current)
        else:
            description += [".PP"] + [escape(line) for line in para]

    page = [
        f'.TH {args.name.upper()} {args.section} "{args.date}" "CaptionDesk {version}" "CaptionDesk"',
        ".SH NAME",
        f"{args.name} \\- {escape(args.summary)}",
        ".SH SYNOPSIS",
    ]
    page += preformatted(synopsis)
    if description:
        page += [".SH DESCRIPTION"] + description
    for section in sections:
        page += section
    refs = [re.match(r"(.+)\((\w+)\)", ref.strip()).groups() for ref in args.see_also.split(",") if ref.strip()]
    refs = [(name, sec) for name, sec in refs if name != args.name]
    if refs:
        page += ['.SH "SEE ALSO"', ",\n".join(f"\\fB{escape(name)}\\fR({sec})" for name, sec in refs)]

    with open(args.output, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as out:
            out.write(("\n".join(page) + "\n").encode("utf-8"))


if __name__ == "__main__":
    main()
