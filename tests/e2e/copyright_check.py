#!/usr/bin/env python3
"""Checks a package's machine-readable copyright file against resources/CREDITS.md: every
photograph's author, licence and source, the songs' composers, the flag's source and the
program's licence, as the paragraph that governs each embedded file says them.

Usage: copyright_check.py COPYRIGHT CREDITS_MD
Prints one line per problem and exits with 1 when there is any."""
import fnmatch
import re
import sys

FORMAT = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
# The licence names of the credits as the copyright format spells them.
SHORT_NAMES = {"CC0-1.0": "CC0-1.0", "CC-BY-4.0": "CC-BY-4.0", "CC-BY-SA-4.0": "CC-BY-SA-4.0",
               "GPL-2.0-or-later": "GPL-2+", "GPL-3.0-or-later": "GPL-3+"}


def paragraphs(text):
    """The paragraphs as dictionaries of fields, continuation lines joined by newlines."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields, name = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + line.strip()
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        result.append(fields)
    return result


def governing(file_paragraphs, path):
    """The last Files paragraph that matches the path, as the format rules."""
    found = None
    for p in file_paragraphs:
        if any(fnmatch.fnmatchcase(path, pattern) for pattern in p["Files"].split()):
            found = p
    return found


def table_rows(credits, header):
    """The rows (lists of cells) of every table whose header starts with the given cells."""
    rows, inside = [], False
    for line in credits.split("\n"):
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else None
        if cells is None:
            inside = False
        elif cells[:len(header)] == header:
            inside = True
        elif inside and not set(line) <= set("|- "):
            rows.append(cells)
    return rows


def main(copyright_path, credits_path):
    text = open(copyright_path, encoding="utf-8").read()
    credits = open(credits_path, encoding="utf-8").read()
    problems = []
    all_paragraphs = paragraphs(text)
    if all_paragraphs[0].get("Format") != FORMAT:
        problems.append("the first paragraph does not name the copyright format")
    files = [p for p in all_paragraphs if "Files" in p]
    texts = {p["License"].split("\n")[0] for p in all_paragraphs
             if "Files" not in p and "License" in p and "\n" in p["License"]}
    for p in files:
        name = p.get("License", "")
        if "\n" not in name and name not in texts:
            problems.append(f"licence {name!r} of {p['Files']!r} has no text")
        if not p.get("Copyright"):
            problems.append(f"{p['Files']!r} names no copyright holder")

    def expect(path, licence, words, what):
        p = governing(files, path)
        if p is None:
            problems.append(f"no paragraph covers {path}")
            return None
        if p.get("License", "").split("\n")[0] != licence:
            problems.append(f"{path}: licence {p.get('License')!r}, the credits say {licence}")
        said = " ".join(p.get(field, "") for field in ("Copyright", "Comment")).replace("\n", " ")
        for word in words:
            if word not in said:
                problems.append(f"{path}: {what} {word!r} is not named")
        return p

    # The program itself.
    program = governing(files, "saver/main.cpp")
    if program is None or program.get("License") != "GPL-3+":
        problems.append("the program's own files are not under GPL-3+")

    # Every photograph, and the thumbnails made from the same one.
    photo_header = ["n", "Subject", "Package", "Original file", "Author", "Licence"]
    for section, folder in (("Slideshow photographs of the screen saver", "saver"),
                            ("Side-panel photographs of subscribe", "subscribe")):
        part = credits.split("## " + section, 1)[1].split("\n## ", 1)[0]
        rows = table_rows(part, photo_header)
        if not rows:
            problems.append(f"no photographs read from the credits' section {section!r}")
        for n, _subject, package, original, author, licence in rows:
            authors = [re.sub(r",\s*\d{4}$", "", a.strip()) for a in author.split(";")]
            path = f"resources/{folder}/JPG/IMAGE{n}.jpg"
            p = expect(path, SHORT_NAMES[licence], authors + [original, package], "source or author")
            if folder == "saver":
                thumbnails = [f"resources/saver/BMP/MINI{n}.bmp"]
                if n == "1":
                    thumbnails += ["resources/saver/BMP/PREVL.bmp", "resources/saver/BMP/PREVS.bmp"]
                for thumbnail in thumbnails:
                    if governing(files, thumbnail) is not p:
                        problems.append(f"{thumbnail} is not credited as {path}")

    # The artwork: photographs credited by their source, the flag by the program that draws it.
    for file, _what, source, licence in table_rows(credits, ["File", "What", "Source", "Licence"]):
        path = "resources/" + file.strip("`")
        if path.endswith(".jpg"):
            m = re.match(r"crop of (\S+) \(([^)]+)\), (.+), \d{4}$", source)
            expect(path, SHORT_NAMES[licence], [m.group(1), m.group(2), m.group(3)], "source or author")
        elif "Flag" in source:
            expect(path, SHORT_NAMES[licence], ["FlagRenderer"], "source")

    # The songs: the composition's composer (or its tradition).
    songs = table_rows(credits, ["File", "Composition", "Composer", "Format"])
    if len(songs) < 1:
        problems.append("no songs read from the credits")
    for file, _composition, composer, _format in songs:
        expect("resources/" + file.strip("`"), "GPL-3+", [composer.split(" (")[0]], "composer")

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
